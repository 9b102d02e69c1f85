// Object trees: checking, walking, drawing, finding and changing.
#include <cstdlib>
#include <cstring>

#include "host/options.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Works on object trees held as flat arrays whose members are joined by index links, with -1 for
// no link. The op_ entry points take the tree from the Call and pass it through checked_tree,
// which counts up to the fl_last mark and checks link ranges before other helpers index the array.
// Drawing runs from draw_tree through draw_rec to draw_one, which paints by type and then adds
// state marks; change_state repaints through the same path. The range check does not find loops,
// so the walks carry step bounds of their own. Drawing also shares text_log, whose owner draw_tree
// sets and puts back.
int tree_size(const TreeObject* tree) {
    if (!tree) return 0;
    for (int i = 0; i < max_tree_objects; ++i) {
        if (tree[i].object_flags & fl_last) return i + 1;
    }
    return 0;
}

// A null tree gives false, and so does every index when n is 0, so a caller can pass an unchecked
// pointer here.
bool valid_object(const TreeObject* tree, int n, int obj) { return tree && obj >= 0 && obj < n; }

// -1 means no link. A link within range may still form a loop, which this test cannot see.
static bool link_ok(int n, int link) { return link >= -1 && link < n; }

// Siblings are chained by next_link, and the last one links back to the parent. With children 1
// and 2 under 0, the walk from 1 goes to 2, then to 0, whose last_child is 2, so 0 is the parent.
// The root, a bad index and a broken chain all give -1.
int parent_of(const TreeObject* tree, int n, int obj) {
    if (!valid_object(tree, n, obj) || obj == 0) return -1;
    int p = obj;
    // A sound chain cannot be longer than the number of objects, so running out of steps means
    // that the links loop.
    for (int steps = 0; steps < n + 1; ++steps) {
        int next = tree[p].next_link;
        if (next < 0 || next >= n) return -1;
        // Being linked to is not enough, since a sibling is linked to as well; only a parent names
        // p as its last child.
        if (tree[next].last_child == p) return next;
        p = next;
    }
    return -1;
}

// Adds up the positions from the object to the root, each being relative to its parent. The
// outputs are written only on success, so a caller must not read them after false.
bool object_origin(const TreeObject* tree, int n, int obj, int* x, int* y) {
    if (!valid_object(tree, n, obj)) return false;
    int ax = 0, ay = 0;
    int o = obj;
    for (int depth = 0; o >= 0; ++depth) {
        // More levels than objects means that the chain of parents loops.
        if (depth > n) return false;
        ax += tree[o].x;
        ay += tree[o].y;
        o = parent_of(tree, n, o);
    }
    *x = ax;
    *y = ay;
    return true;
}

// The low byte of the type decides whether spec points at the characters themselves or at a record
// that holds the pointer. The result is not a copy, and it is null for types without text or with
// a null spec.
const char* object_text(const TreeObject* o) {
    switch (o->type & 0xFF) {
    case obj_string:
    case obj_button:
    case obj_title: return reinterpret_cast<const char*>(o->spec);
    case obj_text:
    case obj_boxed_text:
    case obj_ftext:
    case obj_boxed_ftext: {
        const TextRecord* t = reinterpret_cast<const TextRecord*>(o->spec);
        return t ? t->text : nullptr;
    }
    case obj_icon:
    case obj_colour_icon: {
        const IconRecord* r = reinterpret_cast<const IconRecord*>(o->spec);
        return r ? r->text : nullptr;
    }
    default: return nullptr;
    }
}

// Text without a terminator in its first max bytes counts as max long; null counts as 0.
static int bounded_len(const char* s, int max) {
    if (!s) return 0;
    const void* z = std::memchr(s, 0, size_t(max));
    return z ? int(static_cast<const char*>(z) - s) : max;
}

// The shown form of a formatted text: the template with the text in its
// '_' places (the rest of the places shown as '_').
std::string shown_text(const TreeObject* o) {
    int base = o->type & 0xFF;
    const char* t = object_text(o);
    if ((base == obj_ftext || base == obj_boxed_ftext) && o->spec) {
        const TextRecord* r = reinterpret_cast<const TextRecord*>(o->spec);
        // A length of zero or less in the record means that it is not given, and the terminator is
        // then looked for within 256 bytes.
        int tl = r->templ ? bounded_len(r->templ, r->templ_len > 0 ? r->templ_len : 256) : 0;
        int xl = bounded_len(r->text, r->text_len > 0 ? r->text_len : 256);
        // Without a template the text is shown as it stands, even where the mask below would hide
        // it.
        if (tl == 0) return std::string(r->text ? r->text : "", size_t(xl));
        std::string out;
        int k = 0;
        // A validation string that starts with 'H' hides the typed characters; places not yet
        // filled still show as '_'.
        bool masked = r->valid && r->valid[0] == 'H';
        for (int i = 0; i < tl; ++i) {
            char c = r->templ[i];
            if (c == '_') {
                if (k < xl)
                    out += masked ? '*' : r->text[k];
                else
                    out += '_';
                ++k;
            } else {
                out += c;
            }
        }
        return out;
    }
    if (!t) return std::string();
    return std::string(t, size_t(bounded_len(t, 256)));
}

// Colour word and thickness of an object.
struct Look {
    int border = 1, text = 1, fill = 0, pattern = 0;
    bool replace = false;
    int thickness = 0;
};

// Bits 12-15 hold the border colour, 8-11 the text colour, 7 the replace flag, 4-6 the pattern,
// 0-3 the fill and 16-23 the thickness. 0x00FF1171 gives border 1, text 1, no replace, pattern 7,
// fill 1 and thickness -1.
static Look look_of_word(uint32_t word) {
    Look l;
    l.border = (word >> 12) & 15;
    l.text = (word >> 8) & 15;
    l.replace = (word >> 7) & 1;
    l.pattern = (word >> 4) & 7;
    l.fill = word & 15;
    // The cast to a signed byte turns 0xFF into -1, which draw_border needs to tell an outside
    // border from an inside one.
    l.thickness = int8_t((word >> 16) & 0xFF);
    return l;
}

// On a screen of two colours every colour but 0 becomes 1; on others the index passes unchanged.
static int mono(int c) { return gr::screen().colours == 2 ? (c ? 1 : 0) : c; }

// Pattern 0 is hollow and paints nothing, 7 is a solid fill, and 1 to 6 select a fill style.
static void fill_pattern(const Rect& r, int colour, int pattern, const Rect& clip) {
    if (pattern == 0) return;
    gr::Fill f;
    f.colour = mono(colour);
    if (pattern >= 7) {
        f.interior = 1;
    } else {
        f.interior = 2;
        f.style = pattern;
    }
    gr::fill_rect(r, f, clip);
}

// A positive thickness frames the rectangle itself, a negative one goes round the outside, and 0
// draws nothing.
static void draw_border(const Rect& r, int thickness, int colour, const Rect& clip) {
    if (thickness == 0) return;
    if (thickness > 0) {
        gr::frame_rect(r, thickness, mono(colour), gr::Mode::replace, clip);
    } else {
        int t = -thickness;
        // With thickness -2 a rectangle at 10,10 of 20 by 8 is framed as one at 8,8 of 24 by 12.
        Rect o{r.x - t, r.y - t, r.w + 2 * t, r.h + 2 * t};
        gr::frame_rect(o, t, mono(colour), gr::Mode::replace, clip);
    }
}

// A button's '_' marks its Alt+letter: the mark is not shown, the letter
// after it is underlined.  "__" stands for one '_'.
static std::string without_shortcut_mark(const std::string& s, int* underline) {
    std::string out;
    *underline = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 1 < s.size()) {
            // The position is that in the output, taken before the letter is added, and only the
            // first mark counts: "Save _As" becomes "Save As" with underline 5.
            if (s[i + 1] != '_' && *underline < 0) *underline = int(out.size());
            ++i;
        }
        // After a mark this adds the character that follows it. A '_' at the very end has nothing
        // to mark and is kept.
        out.push_back(s[i]);
    }
    return out;
}

// Sets one line of text, centred vertically; just is 1 for right, 2 for centred and otherwise
// left. Text wider than the rectangle sticks out of it, and only the clip cuts it.
static void draw_text_in(const Rect& r, const std::string& s, gr::Font font, int just, int colour,
                         bool replace, int background, const Rect& clip, int underline = -1) {
    if (s.empty()) return;
    int len = int(s.size());
    // The cut comes before the width is measured, so that the alignment fits the characters really
    // drawn.
    if (len > 255) len = 255;
    int w = gr::text_width(len, font);
    int x = r.x;
    if (just == 1)
        x = r.right() - w;
    else if (just == 2)
        x = r.x + (r.w - w) / 2;
    int y = r.y + (r.h - gr::font_cell_h(font)) / 2;
    // A run wholly outside the clip is not drawn, nor reported to the dump.
    if (gr::intersect(Rect{x, y, w, gr::font_cell_h(font)}, clip).empty()) return;
    gr::text(x, y, s.data(), len, font, mono(colour), background,
             replace ? gr::Mode::replace : gr::Mode::transparent, clip);
    if (underline >= 0 && underline < len) {
        // The mark's place is the letter's index times the width of one character, which holds
        // only for fonts of fixed width.
        int cw = gr::text_width(1, font);
        // Below the baseline, clear of the button's frame.
        int ch = gr::font_cell_h(font);
        // A 16-row cell puts the line on row 14, an 8-row cell on row 7, its last.
        int uy = y + (ch >= 14 ? ch - 2 : ch - 1);
        gr::hline(x + underline * cw, x + underline * cw + cw - 1, uy, mono(colour), gr::Mode::replace,
                  0xFFFF, clip);
    }
}

// The mark has a fixed size: it starts two pixels in at half height, goes down 3 and then up 7. It
// does not shrink with the object.
static void draw_check(const Rect& r, int colour, const Rect& clip) {
    int x = r.x + 2, y = r.y + r.h / 2;
    gr::line(x, y, x + 3, y + 3, mono(colour), gr::Mode::replace, 0xFFFF, 1, clip);
    gr::line(x + 3, y + 3, x + 9, y - 4, mono(colour), gr::Mode::replace, 0xFFFF, 1, clip);
}

// Callers pass clipped coordinates; the framebuffer is written directly
// and the screen's generation bumped once.
static void touch(int x, int y) {
    gr::Screen& sc = gr::screen();
    // Writing the pixel's own value back changes nothing on the screen. The point must lie on the
    // screen, since the pixel is read here without a check.
    gr::set_pixel(x, y, sc.pixels[size_t(y) * sc.w + x], gr::Mode::replace, Rect{x, y, 1, 1});
}

// One-plane bits (icons of type 31 and bit images, in device format once
// the program has fixed its resources up): 1 bits in fg, 0 bits in bg in
// replace mode or left alone otherwise.
static void draw_mono_bits(const void* bits, int w, int h, int x, int y, int fg, int bg, gr::Mode mode,
                           const Rect& clip) {
    if (!bits || w <= 0 || h <= 0) return;
    // The loops below write straight into the framebuffer, so the area must be cut to the screen
    // as well as to the clip.
    Rect area = gr::intersect(gr::intersect(Rect{x, y, w, h}, clip), screen_rect());
    if (area.empty()) return;
    MemoryForm f{};
    f.address = const_cast<void*>(bits);
    f.width = int16_t(w);
    f.height = int16_t(h);
    // Rows are whole 16-bit words, so the width is rounded up: 20 pixels take 2 words.
    f.width_words = int16_t((w + 15) / 16);
    f.standard = 0;
    f.planes = 1;
    static std::vector<uint16_t> scratch;
    FormView v;
    if (!form_view(&f, &scratch, &v)) return;
    gr::Screen& sc = gr::screen();
    uint8_t fc = uint8_t(mono(fg)), bc = uint8_t(mono(bg));
    bool replace = mode == gr::Mode::replace;
    for (int yy = area.y; yy < area.bottom(); ++yy) {
        uint8_t* dst = sc.pixels + size_t(yy) * sc.w;
        // Rows count from the image's top, not the clipped area's, so a partly covered image keeps
        // its lines in place.
        const uint16_t* row = v.words + size_t(yy - y) * v.ww;
        for (int xx = area.x; xx < area.right();) {
            int k = xx - x;
            uint16_t word = row[k >> 4];
            // Ends the run at the next word of the image. With x 10 and xx 15, k is 5 and the run
            // ends at 26, which is x + 16.
            int end = xx + (16 - (k & 15));
            if (end > area.right()) end = area.right();
            // An empty word has nothing to paint in transparent mode and is passed over whole; in
            // replace mode its 0 bits must still be written.
            if (word == 0 && !replace) {
                xx = end;
                continue;
            }
            for (; xx < end; ++xx) {
                // The highest bit of a word is its leftmost pixel.
                int bit = 15 - ((xx - x) & 15);
                if ((word >> bit) & 1)
                    dst[xx] = fc;
                else if (replace)
                    dst[xx] = bc;
            }
        }
    }
    touch(area.x, area.y);
}

// Type 33: pixel values of the image's planes, where the mask's bit is 0;
// a selected icon shows the inverted values.
static void draw_colour_icon(const IconRecord* ic, int x, int y, bool selected, const Rect& clip) {
    const MemoryForm* mask = static_cast<const MemoryForm*>(ic->mask);
    const MemoryForm* image = static_cast<const MemoryForm*>(ic->image);
    static std::vector<uint16_t> image_scratch, mask_scratch;
    FormView iv, mv;
    if (!form_view(image, &image_scratch, &iv)) return;
    // A mask that cannot be read or is smaller than the image is left out, and the image is then
    // drawn as a full rectangle. The size test also keeps the mask lookups below within the mask.
    bool has_mask = form_view(mask, &mask_scratch, &mv) && mv.w >= iv.w && mv.h >= iv.h;
    // The smaller of the form's and the record's size is used, so that no pixel is read beyond the
    // image.
    int w = iv.w < ic->icon_w ? iv.w : ic->icon_w;
    int h = iv.h < ic->icon_h ? iv.h : ic->icon_h;
    int ox = x + ic->icon_x, oy = y + ic->icon_y;
    Rect area = gr::intersect(gr::intersect(Rect{ox, oy, w, h}, clip), screen_rect());
    if (area.empty()) return;
    // Has one bit for each plane, at most four: 4 planes give 15, so a selected icon shows value 5
    // as 10.
    int all = (1 << (iv.planes < 4 ? iv.planes : 4)) - 1;
    gr::Screen& sc = gr::screen();
    for (int yy = area.y; yy < area.bottom(); ++yy) {
        uint8_t* dst = sc.pixels + size_t(yy) * sc.w;
        for (int xx = area.x; xx < area.right(); ++xx) {
            if (has_mask && (mv.value(xx - ox, yy - oy) & 1)) continue;
            int v = iv.value(xx - ox, yy - oy);
            // The inversion is done on the plane value, before it is turned into a screen colour.
            if (selected) v ^= all;
            dst[xx] = uint8_t(gr::colour_of_value(v));
        }
    }
    touch(area.x, area.y);
}

// The character word holds the foreground in bits 12-15, the background in 8-11 and a character in
// the low byte. The image is placed by icon_x and icon_y and the label by text_x and text_y, both
// from the object's corner.
static void draw_icon(const TreeObject* o, int x, int y, const Rect& clip) {
    const IconRecord* ic = reinterpret_cast<const IconRecord*>(o->spec);
    if (!ic) return;
    bool selected = o->object_state & st_selected;
    int fg = (ic->char_word >> 12) & 15, bg = (ic->char_word >> 8) & 15;
    if ((o->type & 0xFF) == obj_colour_icon) {
        draw_colour_icon(ic, x, y, selected, clip);
    } else {
        // A selected one-plane icon swaps its two colours; this is why draw_states does not invert
        // icons again.
        int f = selected ? bg : fg, b = selected ? fg : bg;
        // The mask goes first in the background colour, and the image is laid over it. In the
        // other order the mask would paint over the image.
        draw_mono_bits(ic->mask, ic->icon_w, ic->icon_h, x + ic->icon_x, y + ic->icon_y, b, b,
                       gr::Mode::transparent, clip);
        draw_mono_bits(ic->image, ic->icon_w, ic->icon_h, x + ic->icon_x, y + ic->icon_y, f, b,
                       gr::Mode::transparent, clip);
        char ch = char(ic->char_word & 0xFF);
        // The character is placed from the image's corner, not the object's; 0 means that there is
        // none.
        if (ch)
            gr::text(x + ic->icon_x + ic->char_x, y + ic->icon_y + ic->char_y, &ch, 1, gr::Font::small,
                     mono(f), 0, gr::Mode::transparent, clip);
    }
    if (ic->text && ic->text_w > 0 && ic->text_h > 0) {
        Rect tr{x + ic->text_x, y + ic->text_y, ic->text_w, ic->text_h};
        int tl = bounded_len(ic->text, 128);
        gr::Fill f;
        f.colour = selected ? 1 : 0;
        // The small glyphs start on the cell's first row; a selected label
        // takes one more row above them, where there is room below the
        // image, so their tops stand clear of the background.
        Rect band = tr;
        if (ic->text_y > ic->icon_y + ic->icon_h) band = Rect{tr.x, tr.y - 1, tr.w, tr.h + 1};
        gr::fill_rect(band, f, clip);
        // Done before the label is drawn, so that the new label is not among the texts forgotten.
        texts_forget(gr::intersect(band, clip));
        draw_text_in(tr, std::string(ic->text, size_t(tl)), gr::Font::small, 2, selected ? 0 : 1, false, 0,
                     clip);
    }
}

// Hands the drawing to the program's own function, with the rectangle and clip in screen
// coordinates. It gets the old and the new state, which are equal in a plain draw and may differ
// when change_state calls. The result is the set of states still to be marked; without a function
// it is 0.
static int call_user(TreeObject* tree, int obj, const Rect& r, const Rect& clip, int prev_state) {
    TreeObject* o = &tree[obj];
    const UserBlock* ub = reinterpret_cast<const UserBlock*>(o->spec);
    if (!ub || !ub->draw) return 0;
    DrawParams p;
    p.tree = tree;
    p.object = int16_t(obj);
    p.prev_state = int16_t(prev_state);
    p.state = int16_t(o->object_state);
    p.x = int16_t(r.x);
    p.y = int16_t(r.y);
    p.w = int16_t(r.w);
    p.h = int16_t(r.h);
    p.clip_x = int16_t(clip.x);
    p.clip_y = int16_t(clip.y);
    p.clip_w = int16_t(clip.w);
    p.clip_h = int16_t(clip.h);
    p.parm = ub->parm;
    return ub->draw(&p);
}

// Adds the state marks over an object already painted. The order counts: greying comes after the
// inversion, cross and check mark, and so covers them too.
static void draw_states(const Rect& r, int states, int base, const Rect& clip) {
    if (states & st_outlined) {
        // Reaches three pixels beyond the object, within the four that draw_rec and change_state
        // allow for.
        Rect o{r.x - 3, r.y - 3, r.w + 6, r.h + 6};
        gr::frame_rect(o, 1, 1, gr::Mode::replace, clip);
    }
    if (states & st_shadowed) {
        gr::Fill f;
        f.colour = 1;
        gr::fill_rect(Rect{r.right(), r.y + 2, 2, r.h}, f, clip);
        gr::fill_rect(Rect{r.x + 2, r.bottom(), r.w, 2}, f, clip);
    }
    // Icons show selection through their colours and bit images are inverted in draw_one, so
    // inverting them here would undo it or double it.
    if ((states & st_selected) && base != obj_icon && base != obj_colour_icon && base != obj_ibox &&
        base != obj_image) {
        gr::invert_rect(r, clip);
    }
    if (states & st_crossed) {
        gr::line(r.x, r.y, r.right() - 1, r.bottom() - 1, 0, gr::Mode::xor_, 0xFFFF, 1, clip);
        gr::line(r.x, r.bottom() - 1, r.right() - 1, r.y, 0, gr::Mode::xor_, 0xFFFF, 1, clip);
    }
    if (states & st_checked) draw_check(r, 1, clip);
    if (states & st_disabled) grey_out(r, clip);
    // The focus mark; the redraw that removes it paints it over in white,
    // for objects whose background is not painted again.  An icon's label
    // reaches the cell's second row from the bottom, so its mark goes round
    // the cell one pixel outside rather than through the label.
    bool icon = base == obj_icon || base == obj_colour_icon;
    Rect mark = icon ? Rect{r.x - 1, r.y - 1, r.w + 2, r.h + 2} : Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    if (states & st_focused)
        dotted_frame(mark, colour_of(look_highlight, 2), clip);
    else if (states & st_unfocusing)
        dotted_frame(mark, 0, clip);
}

// Paints one object without its children, with x and y as its final screen position. It does not
// look at fl_hidden, which callers must test first. prev_state matters only to obj_user.
void draw_one(TreeObject* tree, int, int obj, int x, int y, const Rect& clip, int prev_state) {
    TreeObject* o = &tree[obj];
    int base = o->type & 0xFF;
    Rect r{x, y, o->w, o->h};
    if (r.w < 0 || r.h < 0) return;
    uint16_t flags = o->object_flags;
    int states = o->object_state;
    bool colour_look = flags & fl_look_colour;
    switch (base) {
    case obj_box:
    case obj_ibox:
    case obj_boxchar: {
        // For the box types spec is not a pointer but the colour word itself, with the thickness
        // above it.
        Look l = look_of_word(uint32_t(o->spec));
        if (base == obj_ibox) l.pattern = 0;
        // The colour look replaces fill, border and pattern; the text colour and the thickness
        // still come from the object.
        if (colour_look) {
            l.fill = colour_of(look_dialog, 0);
            l.border = colour_of(look_dialog, 1);
            l.pattern = base == obj_ibox ? 0 : look.v[look_dialog][3] & 7;
        }
        if (l.pattern) {
            fill_pattern(r, l.fill, l.pattern, clip);
            // A fill hides whatever text was there, so the log must drop it. A see-through box
            // leaves both the picture and the log alone.
            texts_forget(gr::intersect(r, clip));
        } else if (base != obj_ibox && l.replace) {
            gr::Fill f;
            f.colour = 0;
            gr::fill_rect(r, f, clip);
            texts_forget(gr::intersect(r, clip));
        }
        // The light and dark edges come before the border, so an inside border is drawn over them.
        if (flags & fl_look_3d) {
            gr::hline(r.x, r.right() - 1, r.y, 0, gr::Mode::replace, 0xFFFF, clip);
            gr::vline(r.x, r.y, r.bottom() - 1, 0, gr::Mode::replace, 0xFFFF, clip);
            gr::hline(r.x, r.right() - 1, r.bottom() - 1, mono(9), gr::Mode::replace, 0xFFFF, clip);
            gr::vline(r.right() - 1, r.y, r.bottom() - 1, mono(9), gr::Mode::replace, 0xFFFF, clip);
        }
        draw_border(r, l.thickness, l.border, clip);
        if (base == obj_boxchar) {
            // The top byte of spec is the character to show; 0 shows none.
            char ch = char((uint32_t(o->spec) >> 24) & 0xFF);
            if (ch) draw_text_in(r, std::string(1, ch), gr::Font::large, 2, l.text, false, 0, clip);
        }
        break;
    }
    case obj_text:
    case obj_boxed_text:
    case obj_ftext:
    case obj_boxed_ftext: {
        const TextRecord* t = reinterpret_cast<const TextRecord*>(o->spec);
        if (!t) break;
        Look l = look_of_word(t->colour);
        // The record has a thickness field of its own, which replaces what look_of_word took from
        // the colour.
        l.thickness = t->thickness;
        if (base == obj_boxed_text || base == obj_boxed_ftext) {
            // Hollow is white in replace mode and see-through otherwise, as for boxes.
            if (l.pattern) {
                fill_pattern(r, l.fill, l.pattern, clip);
            } else if (l.replace) {
                gr::Fill f;
                f.colour = 0;
                gr::fill_rect(r, f, clip);
            }
            if (l.pattern || l.replace) texts_forget(gr::intersect(r, clip));
            draw_border(r, l.thickness, l.border, clip);
        }
        gr::Font font = t->font == 5 ? gr::Font::small : gr::Font::large;
        draw_text_in(r, shown_text(o), font, t->just, l.text, l.replace, l.fill, clip);
        break;
    }
    case obj_button: {
        // A plain button gets 1, an exit or default button 2, and one that is both gets 3.
        int thick = 1 + ((flags & fl_exit) ? 1 : 0) + ((flags & fl_default) ? 1 : 0);
        int fill = 0, border = 1, text = 1;
        if (colour_look || (flags & fl_look_3d)) {
            fill = colour_of(look_button, 0);
            border = colour_of(look_button, 1);
            text = colour_of(look_button, 2);
        }
        gr::Fill f;
        f.colour = mono(fill);
        gr::fill_rect(r, f, clip);
        texts_forget(gr::intersect(r, clip));
        if (flags & fl_look_3d) {
            int shade = colour_of(look_button, 3);
            gr::hline(r.x + 1, r.right() - 2, r.bottom() - 2, mono(shade), gr::Mode::replace, 0xFFFF, clip);
            gr::vline(r.right() - 2, r.y + 1, r.bottom() - 2, mono(shade), gr::Mode::replace, 0xFFFF, clip);
        }
        draw_border(r, 1, border, clip);
        // The first pixel of the border lies inside the rectangle and the rest outside: a
        // thickness of 3 adds a frame of 2 around it.
        if (thick > 1) draw_border(r, -(thick - 1), border, clip);
        const char* s = object_text(o);
        if (s) {
            int underline;
            // The mark is removed before the text is measured, so that it does not push the
            // centred label aside.
            std::string label =
                without_shortcut_mark(std::string(s, size_t(bounded_len(s, 128))), &underline);
            draw_text_in(r, label, gr::Font::large, 2, text, false, 0, clip, underline);
        }
        break;
    }
    case obj_string:
    case obj_title: {
        const char* s = object_text(o);
        if (!s) break;
        int colour = 1;
        if (base == obj_title || colour_look) colour = colour_of(look_menu, 1);
        draw_text_in(r, std::string(s, size_t(bounded_len(s, 256))), gr::Font::large, 0, colour, false, 0,
                     clip);
        break;
    }
    case obj_image: {
        const BitImage* b = reinterpret_cast<const BitImage*>(o->spec);
        // Rows are read as 16-bit words, so an odd number of bytes per row is not drawn. A colour
        // of 0 is taken as 1.
        if (!b || !b->data || b->width_bytes <= 0 || b->height <= 0 || (b->width_bytes & 1)) break;
        draw_mono_bits(b->data, b->width_bytes * 8, b->height, x + b->x, y + b->y, b->colour ? b->colour : 1,
                       0, gr::Mode::transparent, clip);
        if (states & st_selected) gr::invert_rect(r, clip);
        break;
    }
    case obj_icon:
    case obj_colour_icon: draw_icon(o, x, y, clip); break;
    case obj_user: {
        // The program's function may change the log's owner while it draws, so the owner is put
        // back afterwards.
        int keep = text_log.owner;
        states = call_user(tree, obj, r, clip, prev_state) & 0xFF;
        text_log.owner = keep;
        // The states are those the function returned, not the object's own. The focus marks are
        // taken out, so none is drawn on these objects.
        draw_states(r, states & ~(st_focused | st_unfocusing), base, clip);
        return;
    }
    default: return;
    }
    draw_states(r, states, base, clip);
}

// Walks the subtree of `start` with a step bound, so that a looping tree
// cannot hang the caller.
struct Walk {
    TreeObject* tree;
    int n;
    int steps;
    Rect clip;
};

// Draws an object and then its children, so that children lie over their parent and later siblings
// over earlier ones. x and y are the parent's origin. A hidden object hides its whole subtree.
static void draw_rec(Walk& w, int obj, int x, int y, int depth) {
    // The count is shared by the whole walk. A sound tree of 3 objects needs at most 3 steps and
    // may use 14.
    if (++w.steps > w.n * 2 + 8) return;
    TreeObject* o = &w.tree[obj];
    if (o->object_flags & fl_hidden) return;
    int ox = x + o->x, oy = y + o->y;
    // Outlines, shadows and outside borders reach a few pixels beyond.
    int reach = 4;
    if ((o->type & 0xFF) == obj_box || (o->type & 0xFF) == obj_boxchar || (o->type & 0xFF) == obj_ibox) {
        int t = int8_t((uint32_t(o->spec) >> 16) & 0xFF);
        // A box with a thickness of -8 paints 8 pixels outside itself, so the area tested against
        // the clip must grow with it.
        if (-t > reach) reach = -t;
    }
    Rect area{ox - reach, oy - reach, o->w + 2 * reach, o->h + 2 * reach};
    // Only this object is left out when it misses the clip; its children are still visited, as
    // they may lie outside it.
    if (!gr::intersect(area, w.clip).empty()) draw_one(w.tree, w.n, obj, ox, oy, w.clip, o->object_state);
    if (depth <= 0) return;
    int c = o->first_child;
    // The last child links back to its parent, so reaching obj again is the normal end of the
    // list.
    while (c >= 0 && c != obj) {
        if (c >= w.n || w.steps > w.n * 2 + 8) return;
        draw_rec(w, c, ox, oy, depth - 1);
        c = w.tree[c].next_link;
    }
}

// Checks only that links stay within the array; loops and wrong parents pass.
static bool tree_links_ok(const TreeObject* tree, int n) {
    for (int i = 0; i < n; ++i) {
        if (!link_ok(n, tree[i].next_link) || !link_ok(n, tree[i].first_child) ||
            !link_ok(n, tree[i].last_child))
            return false;
    }
    return true;
}

// Starts from the origin of the parent, since draw_rec adds each object's own position. For the
// root that is 0,0. A depth of 0 draws only the start object.
void draw_tree(TreeObject* tree, int n, int start, int depth, const Rect& clip, int owner) {
    int px = 0, py = 0;
    int parent = parent_of(tree, n, start);
    if (parent >= 0 && !object_origin(tree, n, parent, &px, &py)) return;
    Rect c = gr::intersect(clip, screen_rect());
    if (c.empty()) return;
    // Drawings can nest through a program's own drawing function, so the outer owner is kept and
    // put back.
    int keep = text_log.owner;
    text_log.owner = owner;
    Walk w{tree, n, 0, c};
    draw_rec(w, start, px, py, depth);
    text_log.owner = keep;
}

// Returns the deepest object under the point, or -1. A child is searched only where the point also
// lies in its parent, so parts that stick out of the parent are not found.
static int find_rec(const TreeObject* tree, int n, int obj, int x, int y, int depth, int px, int py,
                    int* steps) {
    if (++*steps > n * 2 + 8) return -1;
    const TreeObject* o = &tree[obj];
    if (o->object_flags & fl_hidden) return -1;
    int ox = px + o->x, oy = py + o->y;
    if (!contains(Rect{ox, oy, o->w, o->h}, x, y)) return -1;
    int found = obj;
    if (depth > 0) {
        int c = o->first_child;
        while (c >= 0 && c != obj && c < n && *steps <= n * 2 + 8) {
            int f = find_rec(tree, n, c, x, y, depth - 1, ox, oy, steps);
            // A later sibling is drawn over earlier ones, so its hit replaces theirs and the
            // topmost object wins.
            if (f >= 0) found = f;
            c = tree[c].next_link;
        }
    }
    return found;
}

int find_object(const TreeObject* tree, int n, int start, int depth, int x, int y) {
    int px = 0, py = 0;
    int parent = parent_of(tree, n, start);
    if (parent >= 0 && !object_origin(tree, n, parent, &px, &py)) return -1;
    int steps = 0;
    return find_rec(tree, n, start, x, y, depth, px, py, &steps);
}

// Checks the tree argument of an operation; 0 when refused.
static int checked_tree(Call& c, TreeObject** tree, int obj) {
    *tree = static_cast<TreeObject*>(c.addr_in[0]);
    // The count must come first, because the link and object checks below are measured against it.
    int n = tree_size(*tree);
    if (n == 0) {
        refuse(c.name, *tree ? "tree without a last object" : "no tree");
        return 0;
    }
    if (!tree_links_ok(*tree, n)) {
        refuse(c.name, "tree links outside the tree");
        return 0;
    }
    if (!valid_object(*tree, n, obj)) {
        refuse(c.name, "object outside the tree");
        return 0;
    }
    return n;
}

// Takes four inputs from position at: x, y, width and height. A size of zero passes and simply
// leaves nothing to draw.
static bool clip_ok(Call& c, int at, Rect* out) {
    *out = Rect{c.in[at], c.in[at + 1], c.in[at + 2], c.in[at + 3]};
    if (out->w < 0 || out->h < 0) {
        refuse(c.name, "rectangle of negative size");
        return false;
    }
    return true;
}

void op_object_draw(Call& c) {
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    Rect clip;
    // The tree is tested first, so a refused call reports one reason and not two.
    if (!n || !clip_ok(c, 2, &clip)) return;
    trees_note(tree, c.in[0]);
    draw_tree(tree, n, c.in[0], c.in[1], clip, -2);
    c.out[0] = 1;
}

void op_object_find(Call& c) {
    // Set before the checks, so that a refused call reads as nothing found; 0 would name the root.
    c.out[0] = -1;
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    if (!n) return;
    c.out[0] = int16_t(find_object(tree, n, c.in[0], c.in[1], c.in[2], c.in[3]));
}

void op_object_offset(Call& c) {
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    int x, y;
    // On failure the outputs stay as they came in, as x and y are then not set.
    if (!n || !object_origin(tree, n, c.in[0], &x, &y)) return;
    c.out[0] = 1;
    c.out[1] = int16_t(x);
    c.out[2] = int16_t(y);
}

// Takes the object out of its parent's list. Its own next_link keeps the old value, so the caller
// must link it in again; its children stay with it.
static void unlink_child(TreeObject* tree, int n, int parent, int obj) {
    TreeObject* p = &tree[parent];
    if (p->first_child == obj) {
        if (p->last_child == obj) {
            p->first_child = p->last_child = -1;
        } else {
            p->first_child = tree[obj].next_link;
        }
        return;
    }
    int c = p->first_child;
    for (int steps = 0; c >= 0 && c < n && steps < n; ++steps) {
        if (tree[c].next_link == obj) {
            // With children 1, 2, 3 under 0, taking out 3 gives 2 the link back to 0, and 2
            // becomes the last child.
            tree[c].next_link = tree[obj].next_link;
            if (p->last_child == obj) p->last_child = int16_t(c);
            return;
        }
        c = tree[c].next_link;
    }
}

// Puts the object at the end of the list, linked back to the parent. It must not be in a list
// already, because its old link is overwritten.
static void append_child(TreeObject* tree, int parent, int obj) {
    TreeObject* p = &tree[parent];
    tree[obj].next_link = int16_t(parent);
    if (p->first_child < 0) {
        p->first_child = p->last_child = int16_t(obj);
    } else {
        // The old last child must be linked on before last_child changes, or its place in the list
        // is lost.
        tree[p->last_child].next_link = int16_t(obj);
        p->last_child = int16_t(obj);
    }
}

void op_object_add(Call& c) {
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    if (!n) return;
    int child = c.in[1];
    // The root cannot be a child, and an object added to itself would link to itself.
    if (!valid_object(tree, n, child) || child == 0 || child == c.in[0]) {
        refuse(c.name, "child outside the tree");
        return;
    }
    append_child(tree, c.in[0], child);
    c.out[0] = 1;
}

// Takes the object out and puts it back among the same siblings. Places count the siblings without
// it: of 1, 2, 3, moving 1 to place 1 gives 2, 1, 3. A negative place means last.
void op_object_order(Call& c) {
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    if (!n) return;
    int obj = c.in[0];
    int parent = parent_of(tree, n, obj);
    if (parent < 0) {
        refuse(c.name, "the root has no place");
        return;
    }
    unlink_child(tree, n, parent, obj);
    int place = c.in[1];
    if (place < 0) {
        append_child(tree, parent, obj);
    } else {
        // place 0 makes it the first child, k puts it after k siblings.
        TreeObject* p = &tree[parent];
        if (p->first_child < 0 || place == 0) {
            // An only child links straight back to the parent and must also be the last child.
            tree[obj].next_link = p->first_child < 0 ? int16_t(parent) : p->first_child;
            if (p->first_child < 0) p->last_child = int16_t(obj);
            p->first_child = int16_t(obj);
        } else {
            int prev = p->first_child;
            // Stops at the last child, so a place beyond the end means the end.
            for (int k = 1; k < place && prev != p->last_child; ++k) prev = tree[prev].next_link;
            // Takes over the link of prev. If prev was last, that is the link back to the parent,
            // which the new last child needs.
            tree[obj].next_link = tree[prev].next_link;
            tree[prev].next_link = int16_t(obj);
            if (p->last_child == prev) p->last_child = int16_t(obj);
        }
    }
    c.out[0] = 1;
}

// The new state is stored even when nothing is redrawn, be it hidden or outside the clip. The
// index must have been checked by the caller.
void change_state(TreeObject* tree, int n, int obj, int state, const Rect& clip, bool redraw) {
    int prev = tree[obj].object_state;
    tree[obj].object_state = uint16_t(state);
    if (!redraw) return;
    int px = 0, py = 0;
    int parent = parent_of(tree, n, obj);
    if (parent >= 0 && !object_origin(tree, n, parent, &px, &py)) return;
    Rect cl = gr::intersect(clip, screen_rect());
    TreeObject* o = &tree[obj];
    if (cl.empty() || (o->object_flags & fl_hidden)) return;
    int base = o->type & 0xFF;
    if (base == obj_user) {
        // The program's function gets the old state too, so it can paint just the difference.
        draw_one(tree, n, obj, px + o->x, py + o->y, cl, prev);
        return;
    }
    // Redraw from the root within the object, so that a state taken away
    // leaves no trace on objects without a fill of their own.
    Rect own{px + o->x - 4, py + o->y - 4, o->w + 8, o->h + 8};
    draw_tree(tree, n, 0, 8, gr::intersect(own, cl), -2);
}

void op_object_change(Call& c) {
    TreeObject* tree;
    int n = checked_tree(c, &tree, c.in[0]);
    Rect clip;
    if (!n || !clip_ok(c, 2, &clip)) return;
    // Inputs 2 to 5 are the clip, 6 the new state and 7 whether to redraw.
    change_state(tree, n, c.in[0], uint16_t(c.in[6]), clip, c.in[7] != 0);
    c.out[0] = 1;
}

// Makes the same tree checks as checked_tree but reports nothing; 0 means that the tree cannot be
// used.
int checked_tree_size(TreeObject* tree) {
    int n = tree_size(tree);
    return n && tree_links_ok(tree, n) ? n : 0;
}

}  // namespace wm
