/*
 * Runs three modal dialogs: one picks an icon for a file's rule, one edits or adds an application
 * entry, and one asks for a title and opens a plain window under it. The two icon dialogs share a
 * picker, a small scroll bar whose position stands for an icon slot; a press goes through
 * picker_click to a change, through picker_step to a bounded position, and then to the thumb and
 * the icon shown. setup_picker has to run before set_picker_position, which reads the heights it
 * sets. Accepted texts go to the shared string pool, and the icon windows are refreshed before the
 * dialog's area is given back.
 */
#include "aux/icon_dialogs.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "imaging/icons.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Parts of a picker, from its box.
enum : int16_t { picker_up = 1, picker_down = 2, picker_track = 3, picker_thumb = 4 };

// Pixels the thumb's rectangle is widened by when a click on the track is
// tested against it, and the track narrowed by while the thumb is dragged.
constexpr int16_t thumb_margin = 3;
// wm_slide_box answers 0 to 1000.
constexpr int32_t slide_range = 1000;

// Ten types of three characters and the closing NUL. As masks, ten types take at most 59
// characters: ten times five, and nine commas.
constexpr int types_size = 31;
constexpr int masks_size = 128;
constexpr int name_field_size = 13;
constexpr int program_field_size = 65;
constexpr int title_field_size = 41;
// A new plain window: every part but the info line and the sideways bar.
constexpr int16_t title_window_parts = wp_title_bar | wp_sizer | wp_vbar;

// The window the new-window dialog opened (the window of kind 4), 0 when
// none is open.
int16_t title_window;

// The icon displays of the dialogs.  Their texts point at the resource's
// own strings, never at the shared name buffer.
static IconRecord dialog_icons[2];

static TreeObject* tree_at(int16_t index);
static const char* own_resource_string(int16_t n);
static void show_icon(TreeObject* tree, int16_t obj, int slot, IconRecord* record, const char* text);
static void show_icon_pair(TreeObject* tree, int16_t obj, int slot);
static void style_picker(TreeObject* tree, int16_t b);
static void draw_object(TreeObject* tree, int16_t obj);
static void open_dialog(TreeObject* tree, Rect* area);
static void close_dialog();
static int rounded(int32_t a, int32_t b, int32_t d);
static int move_picker(TreeObject* tree, int16_t b, int16_t obj, int* p, int count);
static int assign_icon(IconRule* rule, const char* name, int position);
static int needs_room(const char* old_text, const char* text);
static void window_folder(const DirWindow* w, char* out, int size);

// t starts as null, so a lookup that stores nothing comes back as null, which the dialogs test
// before they touch the tree.
static TreeObject* tree_at(int16_t index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

// Gives an empty string instead of null when the lookup fails, so the result can go straight into
// an icon record or an object's text.
static const char* own_resource_string(int16_t n) {
    void* address = nullptr;
    if (wm_resource_address(rt_free_string, n, &address) && address) return static_cast<const char*>(address);
    return "";
}

// Turns obj into a colour icon, keeping the extended type in the high byte. The tree holds the
// record's address afterwards, so the record must outlive the call; this is why the callers pass
// static ones. Nothing is drawn here.
static void show_icon(TreeObject* tree, int16_t obj, int slot, IconRecord* record, const char* text) {
    tree[obj].type = uint16_t((tree[obj].type & 0xFF00) | obj_colour_icon);
    fill_icon_block(record, slot);
    record->text = const_cast<char*>(text);
    tree[obj].spec = reinterpret_cast<uintptr_t>(record);
}

// The document icon must be the object right after the program icon in the tree. Its slot is
// looked up from the program's slot; a slot outside the table gets the generic document icon.
static void show_icon_pair(TreeObject* tree, int16_t obj, int slot) {
    int doc = slot >= 0 && slot < icon_slot_count ? icon_slots[slot].doc_slot : generic_icf_slot;
    show_icon(tree, obj, slot, &dialog_icons[0], own_resource_string(str_label_program));
    show_icon(tree, int16_t(obj + 1), doc, &dialog_icons[1], own_resource_string(str_label_document));
}

// The parts are found by their offset from the box b, so in the tree they must follow the box
// directly, in the order of the picker_ constants.
static void style_picker(TreeObject* tree, int16_t b) {
    style_scroll_part(tree, int16_t(b + picker_up), 11, 0);
    style_scroll_part(tree, int16_t(b + picker_down), 11, 0);
    style_scroll_part(tree, int16_t(b + picker_thumb), 11, 0);
    style_scroll_part(tree, int16_t(b + picker_track), 9, 0);
}

// Clips to the object's own rectangle, so what an object uncovers when it moves is not repainted.
// For a moved thumb the track has to be drawn.
static void draw_object(TreeObject* tree, int16_t obj) {
    Rect r;
    absolute_rect(tree, obj, &r);
    wm_object_draw(tree, obj, 8, r.x, r.y, r.w, r.h);
}

// Centring comes first because it fills in area, which the other two calls use. The caller must
// give the area back at the end, through close_dialog or with wm_dialog_area(3, ...).
static void open_dialog(TreeObject* tree, Rect* area) {
    wm_dialog_center(tree, &area->x, &area->y, &area->w, &area->h);
    wm_dialog_area(0, 0, 0, 0, 0, area->x, area->y, area->w, area->h);
    wm_object_draw(tree, 0, 8, area->x, area->y, area->w, area->h);
}

// The whole work area is given back: a changed icon may show in any window.
static void close_dialog() {
    Rect d = desktop_work_rect;
    wm_dialog_area(3, 0, 0, 0, 0, d.x, d.y, d.w, d.h);
}

// a * b / d to the nearest whole number, for a, b >= 0 and d > 0.
static int rounded(int32_t a, int32_t b, int32_t d) {
    // Adding d to the doubled product adds one half before the division cuts off: 1 * 5 / 2
    // becomes (10 + 2) / 4 = 3. The 64-bit product keeps large values from overflowing.
    return int((2 * int64_t(a) * b + d) / (2 * int64_t(d)));
}

// ------------------------------------------------------------ positions

int is_specific_rule(const IconRule* rule) {
    // The first character decides: "*.TXT" is a rule for many names, "README.TXT" for one. A null
    // rule or an empty pattern gives 0.
    return rule && rule->pattern && rule->pattern[0] && rule->pattern[0] != '*' && rule->pattern[0] != '?';
}

// Positions run without a gap over two separate groups of slots. With ico_count 10 and icf_count
// 5, positions 0 to 10 are slots 3 to 13, and positions 11 to 15 are the five slots ending at
// generic_icf_slot.
int position_to_slot(int p) {
    if (p <= ico_count) return p + 3;
    return p - ico_count - icf_count + generic_icf_slot;
}

// The inverse of position_to_slot: with the same counts, generic_icf_slot gives 1 * 5 + 10 = 15,
// the last position. A slot in neither group gives 0, so keep both functions in step when the slot
// layout changes.
int slot_to_position(int s) {
    if (s > generic_icf_slot - icf_count) return s + icf_count + ico_count - generic_icf_slot;
    // The drive icons (slots 0 to 2) are not among the positions.
    if (s < ico_count + first_ico_slot) return s >= 3 ? s - 3 : 0;
    return 0;
}

// -------------------------------------------------------------- pickers

void setup_picker(TreeObject* tree, int16_t b, int visible, int count) {
    // The buttons take h + 2 pixels at either end and the track what is left. A box 100 high with
    // h = 16 has buttons of 18 and a track of 64 from y 18 to the lower button at 82.
    int16_t h = screen_metrics.bar_h;
    int16_t box_h = tree[b].h;
    int16_t track_h = int16_t(box_h - 2 * h - 4);
    if (track_h < 1) track_h = 1;
    tree[b + picker_up].y = 0;
    tree[b + picker_up].h = int16_t(h + 2);
    tree[b + picker_track].y = int16_t(h + 2);
    tree[b + picker_track].h = track_h;
    tree[b + picker_down].y = int16_t(box_h - h - 2);
    tree[b + picker_down].h = int16_t(h + 2);
    tree[b + picker_thumb].y = 0;
    int thumb_h = track_h;
    // The thumb takes the visible share of the track but stays large enough to grab: one of ten on
    // a track of 64 would be 6 pixels and becomes 16 / 2 + 2 = 10. The limit to the track comes
    // last, so on a very short track it wins over the minimum.
    if (visible < count && count > 0) {
        thumb_h = rounded(track_h, visible, count);
        if (thumb_h < h / 2 + 2) thumb_h = h / 2 + 2;
        if (thumb_h > track_h) thumb_h = track_h;
    }
    tree[b + picker_thumb].h = int16_t(thumb_h);
}

void set_picker_position(TreeObject* tree, int16_t b, int p, int count) {
    // With one position there is nowhere to move, and count - 1 would be a division by zero below.
    if (count <= 1) return;
    int travel = tree[b + picker_track].h - tree[b + picker_thumb].h;
    if (p < 0) p = 0;
    if (p > count - 1) p = count - 1;
    // The thumb's y counts from the top of the track. With 54 pixels of travel and ten positions,
    // position 3 lands at 3 * 54 / 9 = 18.
    tree[b + picker_thumb].y = int16_t(travel > 0 ? rounded(p, travel, count - 1) : 0);
}

// The lower bound is applied last, so a count of 0 gives position 0 and not -1. A change of 0 just
// brings p into range.
int picker_step(int p, int change, int count) {
    int n = p + change;
    if (n > count - 1) n = count - 1;
    if (n < 0) n = 0;
    return n;
}

int picker_click(TreeObject* tree, int16_t b, int16_t obj, int p, int count) {
    // The answer is a change to p, not a new position, and may lead past either end; move_picker
    // bounds it. An object that is no part of the picker gives 0.
    if (obj == b + picker_up || obj == b + picker_down) {
        tree[obj].object_state &= uint16_t(~st_selected);
        draw_object(tree, obj);
        return obj == b + picker_up ? -1 : 1;
    }
    if (obj == b + picker_track || obj == b + picker_thumb) tree[obj].object_state &= uint16_t(~st_selected);
    if (obj == b + picker_track) {
        int16_t mx, my, buttons, shift;
        wm_mouse_state(&mx, &my, &buttons, &shift);
        Rect thumb;
        absolute_rect(tree, int16_t(b + picker_thumb), &thumb);
        thumb.x = int16_t(thumb.x - thumb_margin);
        thumb.w = int16_t(thumb.w + 2 * thumb_margin);
        int on_thumb = mx >= thumb.x && mx < thumb.x + thumb.w && my >= thumb.y && my < thumb.y + thumb.h;
        // A click below the thumb steps forward. Anything else off the thumb steps back, including
        // a click level with it but outside the widened rectangle.
        if (!on_thumb) return thumb.y + thumb.h <= my ? 1 : -1;
        // The press counts as one on the thumb, so the drag below takes over.
        obj = int16_t(b + picker_thumb);
    }
    if (obj == b + picker_thumb) {
        TreeObject* track = &tree[b + picker_track];
        // The mouse is taken for the length of the drag and must be given back by the matching
        // call with 2, on every way out.
        wm_window_update(3);
        track->x = int16_t(track->x + thumb_margin);
        track->w = int16_t(track->w - 2 * thumb_margin);
        int16_t at = wm_slide_box(tree, int16_t(b + picker_track), int16_t(b + picker_thumb), 1);
        // Undoes the narrowing; otherwise the track would lose six pixels with each drag.
        track->x = int16_t(track->x - thumb_margin);
        track->w = int16_t(track->w + 2 * thumb_margin);
        wm_window_update(2);
        if (at < 0) at = 0;
        if (at > slide_range) at = slide_range;
        // The thumb's place is turned into a position and then into a change, since the caller
        // adds p again: 500 with 11 positions is position 5, and from p = 2 the answer is 3.
        return (count > 1 ? rounded(at, count - 1, slide_range) : 0) - p;
    }
    return 0;
}

// Applies a press on obj to the picker; 1 when the position changed (the
// thumb is then placed and the track redrawn; the caller shows the icon).
static int move_picker(TreeObject* tree, int16_t b, int16_t obj, int* p, int count) {
    // At either end a further step is cut back to the same position, so nothing is redrawn and the
    // answer is 0.
    int next = picker_step(*p, picker_click(tree, b, obj, *p, count), count);
    if (next == *p) return 0;
    *p = next;
    set_picker_position(tree, b, next, count);
    draw_object(tree, int16_t(b + picker_track));
    return 1;
}

// ---------------------------------------------------------- icon dialog

// A rule for many names gets a rule of its own for this name; a rule for
// this one name is changed in place.
static int assign_icon(IconRule* rule, const char* name, int position) {
    int slot = position_to_slot(position);
    // A drive rule with a pattern is also changed in place, even when the pattern starts with a
    // wildcard.
    if (is_specific_rule(rule) || (rule->type == rule_drive && rule->pattern && rule->pattern[0])) {
        rule->slot = uint8_t(slot);
        return 1;
    }
    IconRule* own = add_rule();
    char* pattern = own ? pool_string(name) : nullptr;
    // Without room for the pattern the rule just added is taken out again, so no rule without a
    // pattern stays in the table.
    if (!pattern) {
        if (own) remove_rule(own);
        help_alert(alert_buttons(1), alert_entries_full);
        return 0;
    }
    own->pattern = pattern;
    // The new rule inherits the type and the flags of the one it overrides, but it is the user's
    // own and must not count as built in.
    own->flags = uint8_t(rule->flags & ~rule_builtin);
    own->type = rule->type;
    own->slot = uint8_t(slot);
    return 1;
}

// Returns 1 when an icon was changed, and 0 on cancel, on an unchanged picker, or when there is no
// entry, tree or assignment. For an application the answer is that of app_entry_dialog.
int icon_dialog(FileEntry* e, int16_t object) {
    TreeObject* tree = tree_at(tree_entry_icon);
    if (!tree || !e) return 0;
    void* a = find_assignment(e);
    if (!a) return 0;
    // An application's icons are its entry's.
    if (assignment_type(a) == rule_application) return app_entry_dialog(e);
    IconRule* rule = static_cast<IconRule*>(a);

    const int16_t b = obj_entry_icon_picker;
    int count = ico_count + icf_count + 1;
    int p = slot_to_position(rule->slot);
    if (p > count - 1) p = count - 1;
    const int start_position = p;
    style_picker(tree, b);
    setup_picker(tree, b, 1, count);
    set_picker_position(tree, b, p, count);
    show_icon(tree, obj_entry_icon_icon, rule->slot, &dialog_icons[0], "");
    Rect area;
    open_dialog(tree, &area);

    int16_t start = obj_entry_icon_ok;
    int choice;
    for (;;) {
        int16_t r = dialog_loop(tree, start);
        // The help request has to be tested before the mask below, which would turn -1 into object
        // 32767.
        if (r == -1) {
            show_help(help_program_entry);
            continue;
        }
        start = int16_t(r & 0x7FFF);
        // A negative answer means neither button ended the loop, so the press may belong to the
        // picker; 1 is OK.
        choice = exit_choice(tree, obj_entry_icon_ok, obj_entry_icon_cancel);
        if (choice >= 0) break;
        if (move_picker(tree, b, start, &p, count)) {
            show_icon(tree, obj_entry_icon_icon, position_to_slot(p), &dialog_icons[0], "");
            draw_object(tree, obj_entry_icon_icon);
        }
        // The next round starts from this object, so after a press on the track or thumb it goes
        // back to the OK button.
        if (start == b + picker_track || start == b + picker_thumb) start = obj_entry_icon_ok;
    }
    // OK with the picker where it started keeps the icon: the slot of a
    // drive icon has no position of its own.
    int changed = choice == 1 && p != start_position && assign_icon(rule, e->name, p);
    if (changed) {
        if (object > 0 && object < contents_objects)
            ContentsTree[object].object_state &= uint16_t(~st_selected);
        refresh_icon_windows();
    }
    close_dialog();
    return changed;
}

// ---------------------------------------------------- application entries

void masks_from_types(const char* types, char* out, int size) {
    // The types stand in fixed groups of three characters: "txtdocc" gives "*.TXT,*.DOC,*.C".
    // Working on a copy leaves the caller's text as it was.
    char upper[types_size + 1];
    copy_text(upper, types, sizeof upper);
    to_upper(upper);
    int n = int(strlen(upper));
    int j = 0;
    out[0] = 0;
    for (int i = 0; i < n; i += 3) {
        char group[4] = {0, 0, 0, 0};
        int k = 0;
        for (int g = i; g < i + 3 && g < n; ++g)
            if (upper[g] != ' ') group[k++] = upper[g];
        // A group of blanks names no type.
        if (!k) continue;
        // Counts the comma, the "*." and the letters, and keeps a byte for the NUL. A mask that
        // does not fit whole is left out along with those after it.
        if (j + (j ? 1 : 0) + 2 + k >= size) break;
        j += snprintf(out + j, size_t(size - j), "%s*.%s", j ? "," : "", group);
    }
}

void types_from_masks(const char* masks, char* out, int size) {
    // Splits at stars, dots and commas, so "*.TXT,*.C" gives "TXT  C". A null masks gives an empty
    // text.
    int j = 0;
    out[0] = 0;
    const char* s = masks ? masks : "";
    while (*s) {
        while (*s == '*' || *s == '.' || *s == ',') ++s;
        int n = 0;
        while (s[n] && s[n] != '*' && s[n] != '.' && s[n] != ',') ++n;
        if (!n) break;
        // Only whole types go in.
        if (j + (n > 3 ? n : 3) >= size) break;
        // Shorter types are padded with blanks on the left to three places, which keeps the groups
        // aligned for masks_from_types; that function drops the blanks again.
        j += snprintf(out + j, size_t(size - j), "%3.*s", n, s);
        s += n;
    }
}

// Pool bytes a text takes unless it is the same as the one it replaces.
static int needs_room(const char* old_text, const char* text) {
    if (old_text && std::strcmp(old_text, text) == 0) return 0;
    return int(strlen(text)) + 1;
}

// Changes app, or adds an entry when app is null. Returns the entry, or null after an alert when
// the pool or the table has no room.
AppEntry* store_app_entry(AppEntry* app, const char* name, const char* program_path, const char* types,
                          int slot) {
    char masks[masks_size];
    masks_from_types(types, masks, sizeof masks);
    // Everything is checked before anything changes: the pool is never
    // compacted, so a failed edit must leave the old entry whole.
    int room = needs_room(app ? app->name : nullptr, name) +
               needs_room(app ? app->doc_patterns : nullptr, masks) +
               needs_room(app ? app->program_path : nullptr, program_path);
    AppEntry* entry = nullptr;
    // An entry is added only once the texts are known to fit, so a full pool leaves no empty entry
    // behind.
    if (room <= pattern_pool_size - pattern_used) entry = app ? app : add_app_entry();
    if (!entry) {
        help_alert(alert_buttons(1), alert_entries_full);
        return nullptr;
    }
    if (!app) {
        entry->flags = 0;
        entry->type = rule_application;
    }
    // Unchanged texts keep their pool string, since replaced ones are not reclaimed. For a new
    // entry this reads the fields as add_app_entry left them, so they must be null or proper
    // strings there.
    if (needs_room(entry->name, name)) entry->name = pool_string(name);
    if (needs_room(entry->doc_patterns, masks)) entry->doc_patterns = pool_string(masks);
    if (needs_room(entry->program_path, program_path)) entry->program_path = pool_string(program_path);
    // Keeps the index into icon_slots below within the table. The document icon follows from the
    // program's slot and is not chosen separately.
    if (slot < first_ico_slot || slot >= icon_slot_count) slot = first_ico_slot;
    entry->slot = uint8_t(slot);
    entry->doc_slot = icon_slots[slot].doc_slot;
    return entry;
}

// The folder a window shows, with its closing backslash; empty for the
// drives listing.
static void window_folder(const DirWindow* w, char* out, int size) {
    out[0] = 0;
    if (!w || !w->listing || w->listing->path_spec[0] == '@') return;
    copy_text(out, w->listing->path_spec, size);
    // The search knows double-byte characters, whose second byte can have the value of a
    // backslash. "C:\DOC\*.*" is cut to "C:\DOC\".
    char* cut = find_last_char_dbcs(out, '\\');
    if (cut) cut[1] = 0;
}

// Edits the application entry assigned to e, or starts a new one filled in from e's name and the
// current window's folder; e may be null. Returns 1 when the entry was stored.
int app_entry_dialog(FileEntry* e) {
    TreeObject* tree = tree_at(tree_application_entry);
    if (!tree) return 0;
    DirWindow* w = find_window(current_window);
    void* a = e ? find_assignment(e) : nullptr;
    AppEntry* app = assignment_type(a) == rule_application ? static_cast<AppEntry*>(a) : nullptr;

    const int16_t b = obj_application_entry_picker;
    // At least one position, so the picker has a valid place for its thumb even without program
    // icons.
    int count = ico_count > 0 ? ico_count : 1;
    int p = 0;
    char types[types_size];
    if (app) {
        set_object_text(tree, obj_application_entry_name, app->name ? app->name : "");
        set_object_text(tree, obj_application_entry_program_path, app->program_path ? app->program_path : "");
        types_from_masks(app->doc_patterns, types, sizeof types);
        // Used only to bring the stored slot into the picker's range.
        p = picker_step(app->slot - first_ico_slot, 0, count);
    } else {
        char path[path_size];
        window_folder(w, path, sizeof path);
        if (e) append_text(path, e->name);
        set_object_text(tree, obj_application_entry_name, e ? e->name : "");
        set_object_text(tree, obj_application_entry_program_path, path);
        types[0] = 0;
    }
    set_object_text(tree, obj_application_entry_document_types, types);
    style_picker(tree, b);
    setup_picker(tree, b, 1, count);
    set_picker_position(tree, b, p, count);
    // Positions here cover the program icons alone and start at first_ico_slot. This is not the
    // numbering of position_to_slot, so the two must not be mixed.
    show_icon_pair(tree, obj_application_entry_program_icon, p + first_ico_slot);
    Rect area;
    open_dialog(tree, &area);

    int16_t start = obj_application_entry_name;
    int choice;
    for (;;) {
        int16_t r = dialog_loop(tree, start);
        if (r == -1) {
            show_help(help_program_entry);
            continue;
        }
        int16_t obj = int16_t(r & 0x7FFF);
        choice = exit_choice(tree, obj_application_entry_ok, obj_application_entry_cancel);
        if (choice >= 0) break;
        if (move_picker(tree, b, obj, &p, count)) {
            show_icon_pair(tree, obj_application_entry_program_icon, p + first_ico_slot);
            draw_object(tree, obj_application_entry_program_icon);
            draw_object(tree, obj_application_entry_document_icon);
        }
    }
    int stored = 0;
    if (choice == 1) {
        char name[name_field_size], program[program_field_size];
        get_object_text(tree, obj_application_entry_name, name, sizeof name);
        get_object_text(tree, obj_application_entry_program_path, program, sizeof program);
        get_object_text(tree, obj_application_entry_document_types, types, sizeof types);
        // A null app makes this an addition. When it fails, the alert has been shown already, and
        // the dialog closes with 0.
        AppEntry* entry = store_app_entry(app, name, program, types, p + first_ico_slot);
        if (entry) {
            stored = 1;
            if (e) e->assignment = entry;
            refresh_icon_windows();
        }
    }
    close_dialog();
    return stored;
}

// --------------------------------------------------------- title dialog

int window_title_dialog() {
    // The answer is 0 only when the tree is missing; a cancelled dialog or a window that did not
    // open still gives 1.
    TreeObject* tree = tree_at(tree_window_title);
    if (!tree) return 0;
    set_object_text(tree, obj_window_title_title, own_resource_string(str_window_title_default));
    Rect area;
    open_dialog(tree, &area);
    while (dialog_loop(tree, obj_window_title_title) == -1) show_help(help_new_window);
    if (exit_choice(tree, obj_window_title_ok, obj_window_title_cancel) == 1) {
        char title[title_field_size];
        get_object_text(tree, obj_window_title_title, title, sizeof title);
        // The window manager keeps the title's address.
        const char* kept = pool_string(title);
        // A title that found no room in the pool opens no window and brings the alert.
        // title_window changes only when a window was opened.
        int16_t h = kept ? open_plain_window(title_window_parts, kept, nullptr, nullptr) : 0;
        if (h > 0)
            title_window = h;
        else if (!kept)
            help_alert(alert_buttons(1), alert_entries_full);
    }
    // No icon has changed here, so giving back the dialog's own rectangle is enough.
    wm_dialog_area(3, 0, 0, 0, 0, area.x, area.y, area.w, area.h);
    return 1;
}
