/*
 * Walks the object trees of the loaded resource twice: measure_pass adds up the room their records
 * need, then convert_pass hands it out from a single block while it rewrites types, specs, flags
 * and positions. Both passes follow next_object, and object_size must never count less than
 * convert_object takes. init_fix_up_metrics has to come first, since half_cell shifts and
 * stretches objects, and screen_planes must be set before frames are restyled. The conversion
 * changes the resource in place, so it belongs once after each load. The token reader at the end
 * works independently of all this.
 */
#include "toolkit/fixup.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/control.h"
#include "toolkit/graphics.h"
#include "toolkit/listbox.h"
#include "toolkit/marks.h"
#include "toolkit/objects.h"
#include "toolkit/scroller.h"

int16_t pixel_w_um, pixel_h_um;
int16_t half_cell;
char* control_block;

// Blanks are absent, so blanks inside a token stay part of it. A '-' between two characters here
// would be read by char_in_set as a range.
const char param_separators[] = "\n\t;,;|[]\r";

// Whole type words the passes look at.
enum : uint16_t {
    // The high byte holds the extended kind and the low byte the basic one. make_user_object
    // replaces only the low byte: 0x071A keeps its 0x07 and loses 0x1A.
    tw_user = 0x0018,
    tw_image = 0x0017,
    tw_icon = 0x001F,
    tw_radio = 0x071A,
    tw_check = 0x081A,
    tw_scroller = 0x0F19,
    tw_list = 0x111C,
    tw_help = 0x261A,
};

// The `spec` word of a dialog frame that gets the raised colour look.
constexpr uintptr_t plain_frame_spec = 0x1141;
// Comes to 0x3100B: in the layout style_scroll_part writes, border 3 in the high word and colour
// 11 in the low four bits.
constexpr uintptr_t raised_frame_spec = (uintptr_t(3) << 16) | 0x100B;

// Ends a walk whose links run in a ring. Both passes use the same limit, so they stop at the same
// object.
constexpr int max_walk_steps = 32767;

void init_fix_up_metrics() {
    int16_t block[gr_work_out_words] = {0};
    gr_inquire_extended(0, block);
    pixel_w_um = block[3];
    pixel_h_um = block[4];
    // Must be saved now, because the second inquiry overwrites block.
    int16_t largest = block[48];
    gr_inquire_extended(1, block);
    gr_set_font(1);
    int16_t cw, ch, cell_w, cell_h;
    gr_set_char_height(largest, &cw, &ch, &cell_w, &cell_h);
    half_cell = int16_t(cell_h / 2);
}

// ---------------------------------------------------------------- the walk

// Every object of a tree from the root, hidden subtrees included.
static int16_t next_object(const TreeObject* tree, int16_t o) {
    // Parents come before their children. With root 0, its children 1 and 3, and 2 under 1, the
    // order is 0, 1, 2, 3.
    if (tree[o].first_child > 0) return tree[o].first_child;
    int16_t cur = o;
    for (int steps = 0; steps < max_walk_steps; ++steps) {
        int16_t n = tree[cur].next_link;
        if (n < 0) return -1;
        // The last child links back to its parent, so a match means n is the parent, already
        // visited, and the climb goes on from there. The root's negative link ends the walk.
        if (tree[n].last_child != cur) return n;
        cur = n;
    }
    return -1;
}

// Lives for a whole pass over all trees, not for one tree, so the first-time work happens once per
// pass.
struct PassState {
    bool radio_seen;
    bool check_seen;
};

// Has to mirror convert_object: a new kind that takes room there needs its size here, or the
// records run past the block. Counting too much only leaves room unused at the end.
static int32_t object_size(const TreeObject* o, PassState* st) {
    uint16_t tw = o->type;
    switch (tw) {
    case tw_user:
    case tw_check: return int32_t(block_part(sizeof(UserBlock)));
    case tw_radio: {
        int32_t n = int32_t(block_part(sizeof(UserBlock)));
        // The bitmaps are shared, so two radio buttons cost two UserBlock parts but only one
        // RadioBitmaps part.
        if (!st->radio_seen) n += int32_t(block_part(sizeof(RadioBitmaps)));
        st->radio_seen = true;
        return n;
    }
    case tw_scroller:
    case tw_list: return int32_t(block_part(sizeof(ControlRecord)));
    case 0x001C:
    case 0x0020:
    case 0x141C:
    case 0x151C:
    case 0x1D1C: return 0;
    default: return (tw >> 8) >= ext_user_area ? int32_t(block_part(sizeof(UserBlock))) : 0;
    }
}

int32_t measure_pass(TreeObject* const* trees, int tree_count) {
    PassState st = {false, false};
    int32_t total = 0;
    for (int t = tree_count - 1; t >= 0; --t) {
        const TreeObject* tree = trees[t];
        if (!tree) continue;
        int steps = 0;
        for (int16_t o = 0; o >= 0 && steps < max_walk_steps; o = next_object(tree, o), ++steps)
            total += object_size(&tree[o], &st);
    }
    return total;
}

char* make_user_object(TreeObject* tree, int16_t obj, char* place) {
    UserBlock* u = reinterpret_cast<UserBlock*>(place);
    u->draw = draw_entry;
    // The old spec must be saved before the spec is pointed at the block, as the drawing code can
    // then reach it only through parm.
    u->parm = tree[obj].spec;
    tree[obj].type = uint16_t((tree[obj].type & 0xFF00) | obj_user);
    tree[obj].spec = reinterpret_cast<uintptr_t>(u);
    return place + block_part(sizeof(UserBlock));
}

void style_scroll_part(TreeObject* tree, int16_t obj, int16_t colour, int16_t border) {
    TreeObject* o = &tree[obj];
    o->object_flags |= fl_look_colour;
    if (colour == 11 && border == 0) o->object_flags |= fl_look_3d;
    uint32_t spec = uint32_t(o->spec);
    spec = (spec & ~uint32_t(0xF)) | uint32_t(colour & 0xF);
    // The border is ORed in, so bits already in the high word stay. Spec 0x1141 with colour 11 and
    // border 1 becomes 0x1114B.
    spec |= uint32_t(uint16_t(border)) << 16;
    o->spec = (o->spec & ~uintptr_t(0xFFFFFFFFu)) | uintptr_t(spec);
}

// A one-plane raster of w x h pixels at bits, converted in place.
static void convert_bits(void* bits, int16_t w, int16_t h) {
    if (!bits || w <= 0 || h <= 0) return;
    MemoryForm form;
    init_memory_form_full(&form, bits, w, h, 1, 1);
    form_to_device(&form);
}

static char* convert_object(TreeObject* tree, int16_t obj, char* place, PassState* st) {
    TreeObject* o = &tree[obj];
    if (obj == 0 && o->spec == plain_frame_spec && screen_metrics.screen_planes >= 4) {
        o->spec = raised_frame_spec;
        o->object_flags |= fl_look_3d | fl_look_colour;
        o->object_state &= uint16_t(~st_shadowed);
    }
    // These add to the stored values, so a second conversion would shift the object again. With
    // half_cell 8, y 40 becomes 48.
    if (o->object_flags & fl_nudge_y) o->y = int16_t(o->y + half_cell);
    if (o->object_flags & fl_nudge_h) o->h = int16_t(o->h + half_cell);

    switch (o->type) {
    case tw_user: return make_user_object(tree, obj, place);
    case tw_icon: {
        IconRecord* icon = reinterpret_cast<IconRecord*>(o->spec);
        if (icon) {
            convert_bits(icon->mask, icon->icon_w, icon->icon_h);
            convert_bits(icon->image, icon->icon_w, icon->icon_h);
        }
        return place;
    }
    case tw_radio:
        place = make_user_object(tree, obj, place);
        // The first radio button's bitmaps lie directly behind its user block, in the extra room
        // object_size counted for it.
        if (!st->radio_seen) {
            prepare_radio_bitmaps(reinterpret_cast<RadioBitmaps*>(place));
            place += block_part(sizeof(RadioBitmaps));
        }
        st->radio_seen = true;
        return place;
    case tw_check:
        place = make_user_object(tree, obj, place);
        if (!st->check_seen) init_mark_size();
        st->check_seen = true;
        return place;
    case tw_scroller: return build_value_scroller(tree, obj, place);
    case tw_list: return build_list_box(tree, obj, place);
    case tw_help: o->object_flags &= uint16_t(~fl_hidden); return place;
    // Listed so that the high-byte test in the default case cannot turn these into user objects.
    case tw_image:
    case 0x001C:
    case 0x0020:
    case 0x0A19:
    case 0x141C:
    case 0x151C:
    case 0x1D1C:
    case 0x231E:
    case 0x2414: return place;
    default:
        if ((o->type >> 8) >= ext_user_area) return make_user_object(tree, obj, place);
        return place;
    }
}

char* convert_pass(TreeObject* const* trees, int tree_count, char* block) {
    PassState st = {false, false};
    char* place = block;
    for (int t = tree_count - 1; t >= 0; --t) {
        TreeObject* tree = trees[t];
        if (!tree) continue;
        int steps = 0;
        for (int16_t o = 0; o >= 0 && steps < max_walk_steps; o = next_object(tree, o), ++steps)
            place = convert_object(tree, o, place, &st);
    }
    return place;
}

static uint16_t header_word(const char* base, int offset) {
    return uint16_t(uint8_t(base[offset]) | (uint8_t(base[offset + 1]) << 8));
}

char* fix_up_resource() {
    const char* base = static_cast<const char*>(trap_get_ptr(&wm_global[wm_global_resource_word]));
    if (!base) return nullptr;
    int tree_count = int16_t(header_word(base, 22));
    int image_count = int16_t(header_word(base, 32));
    if (tree_count < 0) tree_count = 0;
    TreeObject* const* trees = reinterpret_cast<TreeObject* const*>(base + header_word(base, 18));

    int32_t total = measure_pass(trees, tree_count);
    // A resource without controls still gets a block, which keeps a null result for failure alone.
    if (total < 16) total = 16;
    if (uint32_t(total) > largest_free_memory()) return nullptr;
    char* block = static_cast<char*>(alloc_memory(total));
    if (!block) return nullptr;
    std::memset(block, 0, size_t(total));
    // Nothing before this point writes to the resource, and nothing after it can fail, so trees
    // are never left half converted.
    convert_pass(trees, tree_count, block);

    for (int i = 0; i < image_count; ++i) {
        void* address = nullptr;
        if (!wm_resource_address(rt_free_image, int16_t(i), &address) || !address) continue;
        BitImage* image = static_cast<BitImage*>(address);
        convert_bits(image->data, int16_t(image->width_bytes * 8), image->height);
    }
    control_block = block;
    return block;
}

// --------------------------------------------------------- parameter texts

int char_in_set(int ch, const char* set) {
    int8_t c = int8_t(ch);
    for (const char* p = set; *p; ++p) {
        // "a-z" is a range with both ends included; a '-' at the start or end of the set stands
        // for itself. Characters compare as signed bytes, so codes from 128 up sort below 0.
        if (p[1] == '-' && p[2]) {
            if (int8_t(p[0]) <= c && c <= int8_t(p[2])) return 1;
            p += 2;
            continue;
        }
        if (int8_t(*p) == c) return 1;
    }
    return 0;
}

const char* read_token_at(char* buf, int size, const char* text, const char** separator) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // Leading tabs are skipped although a tab also separates: "a\t\tb" gives two tokens, while
    // "a,,b" gives three, the middle one empty. Characters that do not fit in buf are still read
    // past, so the next token starts in the right place.
    int n = 0;
    for (; *p && !char_in_set(*p, param_separators); ++p)
        if (n < size - 1) buf[n++] = *p;
    if (size > 0) buf[n] = 0;
    if (*p == 0) {
        *separator = nullptr;
        return p;
    }
    *separator = p;
    // The caller must step over the newline itself; reading again from it yields an empty token
    // and the same position.
    return *p == '\n' ? p : p + 1;
}

const char* read_token(char* buf, int size, const char* text) {
    const char* separator;
    return read_token_at(buf, size, text, &separator);
}

int16_t draw_entry(DrawParams* params) {
    // Called on the environment's own stack, which is usable here: no
    // switch to a private stack is needed.
    return draw_user_object(params);
}
