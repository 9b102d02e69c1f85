// Window contents: the grid, the layout of item objects, text lines, and
// the title and info line.

#include "windows/display.h"
#include "config/settings.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "core/desktop.h"
#include "imaging/bitmaps.h"
#include "imaging/icons.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "toolkit/mark_drawing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Turns a window's listing into item objects, draws the text ones and composes the title, path and
// info line. fill_window drives the layout: compute_grid sets the shared grid from the window's
// width, layout_window clamps the scroll position and finds the first entry, and the entries on
// show are tied to free objects in ContentsTree. Text lines come back through draw_user_object,
// which recovers the entry from the object and formats it at drawing time. The grid and both
// buffers are shared, so a result must be used or copied before the next call overwrites it.
static char format_buffer[64];
// format_line takes no size and assumes 256 bytes, so this must not be made smaller.
static char line_buffer[256];

// Fields are picked out by byte offset, so country_info must keep its raw layout; the 16-bit date
// format is put together low byte first.
static const uint8_t* country_bytes() { return reinterpret_cast<const uint8_t*>(&country_info); }
static int date_format() { return country_bytes()[0] | (country_bytes()[1] << 8); }
static char thousands_separator() { return char(country_bytes()[7]); }
static char date_separator() { return char(country_bytes()[11]); }
static char time_separator() { return char(country_bytes()[13]); }
static int clock_24() { return country_bytes()[17] & 1; }

static int is_tree_line(const FileEntry* e) { return (e->line_kind & 0x0F) == 1; }
static int is_blank_level(char c) { return c == ' '; }

// Works from the window's outer width and must run again before another window is laid out. Icon
// example: 640 pixels wide, 8-pixel characters, 96-pixel cells and a gap of 8 give a pitch of 104,
// and (640 - 8) / 104 makes 6 columns.
void compute_grid(DirWindow* w) {
    if (!w) return;
    int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    int16_t ch = screen_metrics.large_cell_h > 0 ? screen_metrics.large_cell_h : 16;
    int16_t x, y, border_w, h;
    wm_window_get(w->handle, wf_current, &x, &y, &border_w, &h);
    if (w->text_view || (w->kind & kind_tree_half)) {
        // Narrow windows still get a cell and a pitch of at least one.
        grid.cell_w = int16_t(border_w - 4 * cw);
        if (grid.cell_w < cw) grid.cell_w = cw;
        grid.cell_h = ch;
        // A line nearly fills the window: at 640 pixels and 8-pixel characters the cell is 608 and
        // the pitch 615, so 632 / 615 gives one column.
        grid.gap_x = int16_t(cw - 1);
        grid.gap_y = 0;
    } else {
        grid.cell_w = desktop_grid.icon_cell_w > 0 ? desktop_grid.icon_cell_w : int16_t(12 * cw);
        grid.cell_h = desktop_grid.icon_cell_h > 0 ? desktop_grid.icon_cell_h : int16_t(3 * ch);
        grid.gap_x = screen_metrics.screen_h > 300 ? 8 : 0;
        grid.gap_y = 2;
    }
    grid.pitch_x = int16_t(grid.cell_w + grid.gap_x);
    grid.pitch_y = int16_t(grid.cell_h + grid.gap_y);
    if (grid.pitch_x < 1) grid.pitch_x = 1;
    if (grid.pitch_y < 1) grid.pitch_y = 1;
    int16_t columns = int16_t((border_w - cw) / grid.pitch_x);
    grid.columns = columns < 1 ? 1 : columns;
}

// The entry after e in display order: in a tree half a '+' line's deeper
// lines are hidden.
static FileEntry* next_shown(const DirWindow* w, FileEntry* e) {
    if (!e) return nullptr;
    if ((w->kind & kind_tree_half) && is_tree_line(e) && e->expand_mark == '+') {
        // Depth is judged by the length of branch: after a '+' line of length 2, lines of length 3
        // or 4 are passed over and the next one of length 2 or less is returned.
        int len = text_length(e->branch);
        FileEntry* n = e->next;
        // Bounds the walk by the pool size, so a chain that loops back on itself cannot hang the
        // program; the list walks in layout_window count down the same way.
        int guard = entry_pool_size;
        while (n && guard-- > 0 && text_length(n->branch) > len) n = n->next;
        return n;
    }
    return e->next;
}

// Expects compute_grid to have run for this window. An empty listing returns null, yet the used
// and visible counts are still at least 1.
FileEntry* layout_window(DirWindow* w, int16_t a, int16_t b) {
    FileEntry* first = w->listing ? w->listing->first_entry : nullptr;
    int guard = entry_pool_size;
    // Hidden entries lose their object too. fill_window sets object_ref again just for entries it
    // gives an object, so -1 means not on show.
    for (FileEntry* e = first; e && guard-- > 0; e = e->next) e->object_ref = -1;
    int n = 0;
    guard = entry_pool_size;
    for (FileEntry* e = first; e && guard-- > 0; e = next_shown(w, e)) ++n;
    int cols = grid.columns > 0 ? grid.columns : 1;
    w->used_columns = int16_t(n < cols ? n : cols);
    // Rounds up for a part-filled last row: 14 entries in 6 columns make 2 full rows with 2 left
    // over, hence 3.
    w->used_rows = int16_t(n / cols + (n % cols ? 1 : 0));
    if (w->used_columns < 1) w->used_columns = 1;
    if (w->used_rows < 1) w->used_rows = 1;
    if (a < 1) a = 1;
    if (a > w->used_columns) a = w->used_columns;
    w->visible_columns = a;
    while (w->first_column > 0 && w->used_columns - w->first_column < a) --w->first_column;
    if (w->first_column < 0) w->first_column = 0;
    if (b < 1) b = 1;
    if (b > w->used_rows) b = w->used_rows;
    // After the list shrinks or the window grows, the position is pulled back: with 3 rows used, 2
    // visible and first_row 2, a single row would show, so first_row becomes 1.
    w->visible_rows = b;
    while (w->first_row > 0 && w->used_rows - w->first_row < b) --w->first_row;
    if (w->first_row < 0) w->first_row = 0;
    // The position as a number of shown entries to pass over: row 2, column 1 in a grid of 6
    // columns skips 13.
    int skip = w->first_row * cols + w->first_column;
    FileEntry* e = first;
    guard = entry_pool_size;
    while (e && skip-- > 0 && guard-- > 0) e = next_shown(w, e);
    return e;
}

// A next_link of -1 marks a free slot. Nothing is reserved here: the slot stays free until it is
// linked into a box.
static int16_t free_item_object() {
    for (int i = first_item_object; i < contents_objects; ++i)
        if (ContentsTree[i].next_link == -1) return int16_t(i);
    return -1;
}

// The last item's next link leads back to the box, which ends the walk. An empty box has
// first_child -1 and skips the loop.
static void free_items_of_box(int16_t box) {
    int16_t o = ContentsTree[box].first_child;
    int guard = contents_objects;
    while (o >= first_item_object && guard-- > 0) {
        // Read before the links are cleared, or the rest of the chain would be lost.
        int16_t next = ContentsTree[o].next_link;
        ContentsTree[o].next_link = ContentsTree[o].first_child = ContentsTree[o].last_child = -1;
        if (next == box) break;
        o = next;
    }
    ContentsTree[box].first_child = ContentsTree[box].last_child = -1;
}

// The assignment is an untyped pointer, so assignment_type has to be asked before it is cast. An
// application has one slot for the program and another for its documents; with no assignment, slot
// 4 is used.
int16_t choose_icon(const FileEntry* e, const void* a) {
    if (!a) return 4;
    if (assignment_type(a) == rule_application) {
        const AppEntry* app = static_cast<const AppEntry*>(a);
        return (e->attributes & attr_program_marker) ? app->slot : app->doc_slot;
    }
    return static_cast<const IconRule*>(a)->slot;
}

// Never returns less than `minimum`, so fill_window can pass in the widest line so far and end
// with the maximum. For a file README.TXT, 3 + 6 is raised to 12, the extension makes 15, and the
// floor of 18 gives 144 pixels at 8 per character.
int line_width(const FileEntry* e, int minimum) {
    int count = 3;
    if (e->attributes & attr_drive_item) {
        count += 3;
    } else {
        for (int i = 0; i < branch_size && e->branch[i]; ++i) {
            char c = e->branch[i];
            if (is_blank_level(c))
                count += 5;
            else if (e->expand_mark == uint8_t(tree_chars[2]))
                count += 5;
            else
                count += 6;
        }
    }
    const char* n = e->name;
    while (*n && *n != '.') {
        ++count;
        ++n;
    }
    // Tree lines count the dot as part of the name; on the others the name fills a fixed column
    // and the dot is not counted.
    if (!is_tree_line(e)) {
        if (count < 12) count = 12;
        if (*n == '.') ++n;
    }
    while (*n++) ++count;
    if (count < 18) count = 18;
    int px = count * (screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8);
    return px > minimum ? px : minimum;
}

// The old objects are freed first so that their slots can be taken again. If the pool runs dry,
// the remaining entries keep object_ref -1. The result tells scroll_rows whether the text also
// shifted sideways, in which case pixels already on screen cannot be reused.
int fill_window(DirWindow* w, const Rect* work) {
    if (!w || !work) return 0;
    TreeObject* box = &ContentsTree[w->box_object];
    box->x = work->x;
    box->y = work->y;
    box->w = work->w;
    box->h = work->h;
    free_items_of_box(w->box_object);
    compute_grid(w);
    FileEntry* e = layout_window(w, int16_t(work->w / grid.pitch_x), int16_t(work->h / grid.pitch_y));
    // One more than fits, so that a column or row cut by the window's edge has objects too, but no
    // more than remain beyond the scroll position.
    int cols_make = w->visible_columns + 1;
    if (cols_make > w->used_columns - w->first_column) cols_make = w->used_columns - w->first_column;
    int rows_make = w->visible_rows + 1;
    if (rows_make > w->used_rows - w->first_row) rows_make = w->used_rows - w->first_row;
    int widest = grid.cell_w;
    int tree = (w->kind & kind_tree_half) != 0;
    int text = tree || w->text_view;
    int out_of_objects = 0;
    for (int row = 0; row < rows_make && e && !out_of_objects; ++row) {
        for (int col = 0; col < cols_make && e; ++col) {
            int16_t o = free_item_object();
            if (o < 0) {
                out_of_objects = 1;
                break;
            }
            TreeObject* t = &ContentsTree[o];
            t->first_child = t->last_child = -1;
            t->x = int16_t(col * grid.pitch_x + grid.gap_x);
            t->y = int16_t(row * grid.pitch_y + grid.gap_y);
            t->w = grid.cell_w;
            t->h = grid.cell_h;
            t->object_state = 0xC0;
            // The highest slot carries the array's end mark whichever box it is linked into, so it
            // must be set again whenever the flags are rewritten.
            t->object_flags = o == contents_objects - 1 ? fl_last : 0;
            wm_object_add(ContentsTree, w->box_object, o);
            e->object_ref = o;
            // Lets format_line and draw_user_object find the window from the entry alone.
            e->window_ref = w->handle;
            // Drive items keep the assignment they already have; the others are looked up again on
            // each fill.
            if (!(e->attributes & attr_drive_item)) e->assignment = find_assignment(e);
            if (text) {
                t->type = obj_user;
                // Points into the entry itself, so the entry must stay where it is for as long as
                // the object is in use.
                t->spec = reinterpret_cast<uintptr_t>(&e->drive_letter);
                make_user_object(ContentsTree, o, reinterpret_cast<char*>(&object_user_block[o]));
                // The extra row below visible_rows is left out, so it cannot affect the horizontal
                // slider.
                if (tree && row < w->visible_rows) widest = line_width(e, widest);
            } else {
                t->type = obj_colour_icon;
                int16_t slot = choose_icon(e, e->assignment);
                object_icon_slot[o] = slot;
                IconRecord* block = &icon_block_table[o];
                fill_icon_block(block, slot);
                block->text = e->name;
                t->spec = reinterpret_cast<uintptr_t>(block);
            }
            e = next_shown(w, e);
        }
        // Passes over the columns outside the window to reach the same first column one row down:
        // with 6 used and 5 made, one entry is skipped.
        int skip = w->used_columns - cols_make;
        while (e && skip-- > 0) e = next_shown(w, e);
    }
    int changed = 0;
    int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    if (tree) {
        int16_t old_first = w->first_char;
        int16_t wide = int16_t(widest / cw);
        // When the widest line shrinks, the text moves back by the same amount: from 40 to 30
        // characters, a first_char of 12 becomes 2.
        if (wide < w->widest_chars) {
            w->first_char = int16_t(w->first_char - (w->widest_chars - wide));
            if (w->first_char < 0) w->first_char = 0;
        }
        w->widest_chars = wide;
        w->visible_chars = int16_t(grid.cell_w / cw);
        // The share of the widest line that fits, in thousandths: a 240-pixel cell against 320
        // pixels gives 750. At 1000 everything fits and the sideways shift is dropped.
        int16_t size = widest > 0 ? scaled_div(grid.cell_w, 1000, widest) : 1000;
        if (size > 1000) size = 1000;
        if (size >= 1000) w->first_char = 0;
        // Nothing to scroll: the position is 0 (never a division by zero).
        int16_t pos = w->visible_chars < w->widest_chars
                          ? scaled_div(w->first_char, 1000, w->widest_chars - w->visible_chars)
                          : 0;
        changed = w->first_char != old_first;
        wm_window_set(w->handle, wf_hslide_size, size, 0, 0, 0);
        wm_window_set(w->handle, wf_hslide, pos, 0, 0, 0);
    }
    // The vertical slider is set just for the top window, or for half of a pair whose partner is
    // on top.
    int16_t top, a1, a2, a3;
    wm_window_get(0, wf_top, &top, &a1, &a2, &a3);
    if (top == w->handle || (top != 0 && top == w->partner && (w->kind & (kind_dir_half | kind_tree_half)))) {
        wm_window_set(w->handle, wf_vslide_size, slider_size(w->visible_rows, w->used_rows), 0, 0, 0);
        wm_window_set(w->handle, wf_vslide, slider_position(w->first_row, w->visible_rows, w->used_rows), 0,
                      0, 0);
    }
    return changed;
}

// Rebuilds objects without asking for a redraw, and leaves the shared grid as the last window
// filled it.
void refresh_icon_windows() {
    uint8_t saved_box = current_box;
    for (int i = 0; i < window_pool_size; ++i) {
        DirWindow* w = &window_pool[i];
        if (w->handle <= 0 || !w->in_use || (w->kind & kind_tree_half) || w->text_view) continue;
        Rect r;
        wm_window_get(w->handle, wf_work_area, &r.x, &r.y, &r.w, &r.h);
        fill_window(w, &r);
    }
    current_box = saved_box;
}

// A separator goes in wherever a multiple of three digits remains: 1234567 gets one after the 1
// (six left) and after the 4 (three left). A zero separator leaves the digits ungrouped.
const char* format_size(uint32_t v) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(v));
    int n = text_length(digits);
    char sep = thousands_separator();
    int j = 0;
    for (int i = 0; i < n && j < int(sizeof format_buffer) - 1; ++i) {
        format_buffer[j++] = digits[i];
        int left = n - i - 1;
        if (sep && left > 0 && left % 3 == 0) format_buffer[j++] = sep;
    }
    format_buffer[j] = 0;
    return format_buffer;
}

const char* format_date(uint16_t d) {
    int day = d & 31;
    int month = (d >> 5) & 15;
    // Two digits from 2000 on as before it: the column keeps its width.
    int year = (((d >> 9) & 127) + 80) % 100;
    const char* m = month >= 1 && month <= 12 ? month_names[month - 1] : "???";
    char s = date_separator();
    switch (date_format()) {
    case 1: std::snprintf(format_buffer, sizeof format_buffer, "%02d%c%s%c%02d", day, s, m, s, year); break;
    case 2: std::snprintf(format_buffer, sizeof format_buffer, "%02d%c%s%c%02d", year, s, m, s, day); break;
    default: std::snprintf(format_buffer, sizeof format_buffer, "%s%c%02d%c%02d", m, s, day, s, year); break;
    }
    return format_buffer;
}

const char* format_time(uint16_t t) {
    int hours = (t >> 11) & 31;
    int minutes = (t >> 5) & 63;
    char s = time_separator();
    if (clock_24()) {
        // Two blanks take the place of the am or pm text.
        std::snprintf(format_buffer, sizeof format_buffer, "%02d%c%02d %s", hours, s, minutes, "  ");
        return format_buffer;
    }
    // Decided before the hour is reduced: 0 becomes 12 am, 12 stays 12 pm and 15 becomes 3 pm.
    int pm = hours >= 12;
    if (hours > 12) hours -= 12;
    if (hours == 0) hours = 12;
    std::snprintf(format_buffer, sizeof format_buffer, "%02d%c%02d %s", hours, s, minutes,
                  pm ? pm_text : am_text);
    return format_buffer;
}

int format_line(const FileEntry* e, char* out) {
    const int size = 256;
    int n = 0;
    if (is_tree_line(e)) {
        n = std::snprintf(out, size, " %s", e->branch[0] ? "" : "  ");
        // A pass adds at most five characters, so stopping eight short of the end keeps the
        // remaining size positive.
        for (int i = 0; i < branch_size - 1 && e->branch[i] && n < size - 8; ++i) {
            char c = e->branch[i];
            if (is_blank_level(c))
                n += std::snprintf(out + n, size_t(size - n), "  ");
            else
                n += std::snprintf(out + n, size_t(size - n), "%c%c   ", c, tree_chars[2]);
        }
        n += std::snprintf(out + n, size_t(size - n), "%-12s", e->name);
        return n < size ? n : size - 1;
    }
    // These names are shown whole, before the split at the dot below could take them apart.
    if (e->attributes & (attr_drive_item | attr_parent_item)) {
        n = std::snprintf(out, size, "   %s", e->name);
        return n < size ? n : size - 1;
    }
    char base[entry_name_size], ext[4];
    const char* dot = find_char(e->name, '.');
    int blen = dot ? int(dot - e->name) : text_length(e->name);
    if (blen > 8) blen = 8;
    std::memcpy(base, e->name, size_t(blen));
    base[blen] = 0;
    copy_text(ext, dot ? dot + 1 : "", sizeof ext);
    n = std::snprintf(out, size, "    %-9s %-3s", base, ext);
    char size_text[20];
    // Copied out at once, because format_date below writes into the same buffer.
    copy_text(size_text, (e->attributes & attr_folder) ? "" : format_size(e->size), sizeof size_text);
    // Room for the largest DOS size with separators, 4,294,967,295, and a
    // blank before it.
    n += std::snprintf(out + n, size_t(size - n), "%14s  ", size_text);
    n += std::snprintf(out + n, size_t(size - n), "%s ", format_date(e->date));
    // In the directory half of a pair the line ends after the date. An entry whose window is not
    // found gets the full line.
    DirWindow* w = find_window(e->window_ref);
    if (w && (w->kind & kind_dir_half)) return n;
    n += std::snprintf(out + n, size_t(size - n), " %s ", format_time(e->time));
    // A hidden, read-only file with the archive bit set reads ra-h.
    n += std::snprintf(out + n, size_t(size - n), "  %c%c%c%c ", (e->attributes & attr_read_only) ? 'r' : 'w',
                       (e->attributes & attr_archive) ? 'a' : '-', (e->attributes & attr_folder) ? 'd' : '-',
                       (e->attributes & attr_hidden) ? 'h' : '-');
    return n < size ? n : size - 1;
}

// Repeats the widths format_line uses, 2 for a blank level and 5 for the others, so both must
// change together. One blank and one drawn level give 1 + 2 + 5: the name starts at column 8 and
// the picture at 5.
int side_picture_column(const FileEntry* e) {
    if (!is_tree_line(e) || !e->branch[0]) return 0;
    // The three blanks before the name, as format_line lays the line out.
    int column = 1;
    for (int i = 0; i < branch_size - 1 && e->branch[i]; ++i) column += is_blank_level(e->branch[i]) ? 2 : 5;
    return column - 3;
}

static MemoryForm* side_picture(const FileEntry* e) {
    if (is_tree_line(e)) {
        if (e->expand_mark == uint8_t(tree_chars[2])) return folder_bitmaps[0];
        if (e->expand_mark == '+') return folder_bitmaps[1];
        if (e->expand_mark == '-') return folder_bitmaps[2];
        return nullptr;
    }
    if (e->attributes & attr_drive_item) return nullptr;
    if (e->attributes & (attr_folder | attr_parent_item)) return folder_bitmaps[0];
    return folder_bitmaps[4];
}

// The high byte of the object type selects the drawing: 7 and 8 are radio button and check box, 0
// is a file or tree line, and other values draw nothing. The previous clip rectangle is put back
// on every way out.
int16_t draw_user_object(DrawParams* p) {
    Rect saved;
    get_clip_rect(&saved);
    Rect clip = {p->clip_x, p->clip_y, p->clip_w, p->clip_h};
    set_clip_rect(&clip);
    int ext = p->tree ? (p->tree[p->object].type >> 8) : 0;
    if (ext == 7 || ext == 8) {
        draw_mark_text(p);
        if (ext == 7)
            draw_radio_button(p);
        else
            draw_check_box(p);
        set_clip_rect(&saved);
        return 0;
    }
    if (ext != 0) {
        set_clip_rect(&saved);
        return 0;
    }
    // Undoes what fill_window stored: the parameter points at drive_letter, so stepping back by
    // that field's offset gives the entry. Both places must use the same field.
    const FileEntry* e = reinterpret_cast<const FileEntry*>(reinterpret_cast<const char*>(p->parm) -
                                                            offsetof(FileEntry, drive_letter));
    if (p->state & (st_focused | st_unfocusing)) draw_focus_frame(p->x, p->y, p->w, p->h);
    // A change of selection inverts the line in place; XOR undoes itself, so one fill serves to
    // select and to deselect. Equal states mean a full redraw, the only case that formats the
    // text.
    if ((p->prev_state ^ p->state) & st_selected) {
        set_mode_and_colour(0, mode_xor, 1);
        fill_rect(mode_xor, 1, 1, p->x, p->y, p->w, p->h);
    } else if (p->prev_state == p->state) {
        int len = format_line(e, line_buffer);
        MemoryForm* pic = side_picture(e);
        DirWindow* w = find_window(e->window_ref);
        int first = (w && (w->kind & kind_tree_half)) ? w->first_char : 0;
        if (pic) {
            int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
            // The picture moves left with the text: at column 5 with first_char 7 it starts two
            // characters before the line, where the clip cuts it off.
            int16_t px = int16_t(p->x + (side_picture_column(e) - first) * cw);
            // The picture stays within the line; scrolled off, it is cut.
            Rect line = {p->x, p->y, p->w, p->h};
            Rect pclip = clip;
            if (rect_intersect(&line, &pclip)) {
                set_clip_rect(&pclip);
                draw_bitmap(pic, px, p->y);
                set_clip_rect(&clip);
            }
        }
        if (first < len) {
            int count = widen_text(text_input, line_buffer + first);
            if (count > text_input_words) count = text_input_words;
            // Text goes on after the picture and in transparent mode, so its blanks do not wipe
            // the picture out.
            set_mode_and_colour(1, mode_transparent, 1);
            draw_text_run(text_kind_large, p->x, p->y, int16_t(count));
        }
        if (p->state & st_selected) {
            set_mode_and_colour(0, mode_xor, 1);
            fill_rect(mode_xor, 1, 1, p->x, p->y, p->w, p->h);
        }
    }
    set_clip_rect(&saved);
    // The selection is drawn here in both cases; handing it back would have
    // the window manager invert the line a second time.
    return int16_t(p->state & ~st_selected);
}

// Keeps the first four characters and as many trailing path parts as fit beside the eight
// characters of head and dots. At a width of 20, " C:\WORK\DEEP\SRC\*.* " becomes " C:\...\SRC\*.*
// ". If no part fits, just the head and dots remain.
void shorten_title(char* text, int16_t handle) {
    int16_t x, y, ww, h;
    wm_window_get(handle, wf_work_area, &x, &y, &ww, &h);
    int cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    int width = ww / cw - 2;
    int len = text_length(text);
    if (len <= width || width <= 0) return;
    const char* tail = text;
    while (tail && text_length(tail) + 8 > width) {
        const char* sep = find_char_dbcs(tail, '\\');
        tail = sep ? sep + 1 : nullptr;
    }
    // Built aside because tail points into text, which is about to be overwritten.
    char out[512];
    std::snprintf(out, sizeof out, "%.4s...\\%s", text, tail ? tail : "");
    copy_text(text, out, title_size);
}

// One value for a resource template: a text, or an unsigned 32-bit number.
struct TemplateArg {
    // Decides the kind of value: number is used only when this is null.
    const char* text;
    uint32_t number;
};

// Formats a resource template safely: each conversion takes the next value
// whatever its letter says (%s, %d, %u, %ld, %lu), numbers print unsigned,
// and the result is cut to `size`.
static void format_template(char* out, int size, int string, const TemplateArg* args, int count) {
    const char* t = get_resource_string(string);
    char tmpl[160];
    copy_text(tmpl, t ? t : "", sizeof tmpl);
    int j = 0, used = 0;
    for (int i = 0; tmpl[i] && j < size - 1; ++i) {
        if (tmpl[i] != '%') {
            out[j++] = tmpl[i];
            continue;
        }
        // Only 'l' may stand before the letter. With a width, an unknown letter or no value left,
        // the percent sign is copied and the rest follows as plain text.
        int k = i + 1;
        while (tmpl[k] == 'l') ++k;
        char conv = tmpl[k];
        char piece[40];
        if (conv == '%') {
            copy_text(piece, "%", sizeof piece);
        } else if ((conv == 's' || conv == 'd' || conv == 'u') && used < count) {
            const TemplateArg& a = args[used++];
            if (a.text)
                copy_text(piece, a.text, sizeof piece);
            else
                std::snprintf(piece, sizeof piece, "%lu", static_cast<unsigned long>(a.number));
        } else {
            out[j++] = tmpl[i];
            continue;
        }
        for (int q = 0; piece[q] && j < size - 1; ++q) out[j++] = piece[q];
        i = k;
    }
    out[j] = 0;
}

// Reads dir_totals, so it must run while those totals belong to this window. The texts are emptied
// first, so an early return leaves nothing stale behind.
void compose_window_texts(DirWindow* w) {
    if (!w) return;
    w->title[0] = w->path[0] = w->info_line[0] = 0;
    char scratch[512];
    scratch[0] = 0;
    DirListing* l = w->listing;
    if (w->kind & kind_tree_half) {
        const char* tree_of = get_resource_string(str_tree_of);
        std::snprintf(w->path, path_size, "%s%c: ", tree_of ? tree_of : "", l ? l->path_spec[0] : '?');
        if (dir_totals.folders) {
            TemplateArg a = {nullptr, dir_totals.folders};
            format_template(w->info_line, info_line_size, str_info_folders, &a, 1);
        }
        copy_text(w->title, w->path, title_size);
        return;
    }
    if (l && l->path_spec[0] == '@') {
        const char* all_drives = get_resource_string(str_all_drives);
        copy_text(w->title, all_drives ? all_drives : "", title_size);
        copy_text(w->path, all_drives ? all_drives : "", path_size);
        return;
    }
    char info[512];
    info[0] = 0;
    if (dir_totals.folders) {
        TemplateArg a = {nullptr, dir_totals.folders};
        format_template(info, sizeof info, str_info_folders, &a, 1);
    }
    if (dir_totals.files) {
        char part[256];
        char bytes[20];
        copy_text(bytes, format_size(dir_totals.bytes), sizeof bytes);
        static_assert(str_sort_date == str_sort_name + 1 && str_sort_size == str_sort_name + 2 &&
                          str_sort_type == str_sort_name + 3,
                      "the sort key names are one run in key order");
        const char* key = get_resource_string(int16_t(
            str_sort_name +
            (w->sort_key >= sort_by_name && w->sort_key <= last_user_sort_key ? w->sort_key : sort_by_name)));
        char keyname[32];
        copy_text(keyname, key ? key : "", sizeof keyname);
        // Values are taken in turn, so this order must match the conversions in the template. A
        // directory half passes the first two and leaves out the sort key.
        TemplateArg a[3] = {{bytes, 0}, {nullptr, dir_totals.files}, {keyname, 0}};
        format_template(part, sizeof part, (w->kind & kind_dir_half) ? str_info_files : str_info_files_sorted,
                        a, (w->kind & kind_dir_half) ? 2 : 3);
        append_text_bounded(info, part, sizeof info);
    }
    copy_text(w->info_line, info, info_line_size);
    if (l) {
        int j = 0;
        int skipping = 0;
        // Copies up to the '*' and drops each stretch from a ';' to the next backslash:
        // C:\SRC;1\*.* becomes C:\SRC\.
        for (int i = 0; l->path_spec[i] && l->path_spec[i] != '*' && j < path_size - 1; ++i) {
            char c = l->path_spec[i];
            if (c == ';') {
                skipping = 1;
                continue;
            }
            if (skipping && c != '\\') continue;
            skipping = 0;
            w->path[j++] = c;
        }
        w->path[j] = 0;
    }
    // With the leading blank, the four characters shorten_title keeps are the blank, drive letter,
    // colon and backslash.
    std::snprintf(scratch, sizeof scratch, " %s%s ", w->path, w->mask);
    shorten_title(scratch, w->handle);
    copy_text(w->title, scratch, title_size);
}
