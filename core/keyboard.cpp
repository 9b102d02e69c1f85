// Keyboard input on the desktop and in directory windows.

#include "core/desktop.h"
#include "core/menus.h"
#include "core/navigation.h"
#include "fileops/engine.h"
#include "platform/wm.h"
#include "toolkit/graphics.h"
#include "tree/drive_tree.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/records.h"
#include "windows/selection.h"

#include "resource_names.h"

// What a key asks for, apart from the key itself: several codes share one action, such as an arrow
// key and its Ctrl letter, so handle_key needs a single case for both.
enum KeyAction {
    act_close_all,
    act_open_all,
    act_escape,
    act_close_branch,
    act_open_branch,
    act_quit,
    act_up,
    act_enter,
    act_left,
    act_right,
    act_down,
    act_space,
    act_reread,
    act_home,
    act_end,
    act_move_left,
    act_move_right,
};

struct KeyRow {
    int16_t code;
    KeyAction action;
};

// Searched from the top, and the first row with the code wins. The size must equal the number of
// rows: a larger size would leave zeroed rows, and those read as key code 0 with act_close_all,
// the enumerator of value 0.
static const KeyRow key_table[23] = {
    {key_alt_minus, act_close_all},
    {key_alt_equals, act_open_all},
    {key_esc, act_escape},
    {key_minus, act_close_branch},
    {key_plus, act_open_branch},
    {key_ctrl_q, act_quit},
    {key_ctrl_e, act_up},
    {key_enter, act_enter},
    {key_ctrl_s, act_left},
    {key_ctrl_d, act_right},
    {key_ctrl_x, act_down},
    {key_space, act_space},
    {key_f5, act_reread},
    {key_home, act_home},
    {key_arrow_up, act_up},
    {key_pad_minus, act_close_branch},
    {key_arrow_left, act_left},
    {key_arrow_right, act_right},
    {key_pad_plus, act_open_branch},
    {key_end, act_end},
    {key_arrow_down, act_down},
    {key_ctrl_left, act_move_left},
    {key_ctrl_right, act_move_right},
};

// Centre of a child of the desktop root.
static void cursor_to_desktop_child(int16_t o) {
    // The root (0) and "no child" (-1) leave the cursor where it is, so callers can pass on what
    // the two functions below return.
    if (o <= 0) return;
    int16_t x = 0, y = 0;
    wm_object_offset(desktop_tree, o, &x, &y);
    cursor_x = int16_t(x + desktop_tree[o].w / 2);
    cursor_y = int16_t(y + desktop_tree[o].h / 2);
}

static int16_t desktop_object_at_cursor() { return wm_object_find(desktop_tree, 0, 2, cursor_x, cursor_y); }

// Siblings are linked forwards only, so the one before is found by walking from the first child
// and remembering the last object passed. From the first child, or with the cursor on none, it
// wraps to the last child.
static int16_t previous_desktop_child() {
    int16_t cur = desktop_object_at_cursor();
    int16_t first = desktop_tree[0].first_child;
    if (first < 0) return -1;
    if (cur <= 0 || cur == first) return desktop_tree[0].last_child;
    int16_t prev = first;
    // Bounds the walk to desktop_objects steps, even if the links do not lead back to the root.
    int guard = desktop_objects;
    for (int16_t o = first; o > 0 && guard-- > 0; o = desktop_tree[o].next_link) {
        if (o == cur) return prev;
        prev = o;
        if (desktop_tree[o].next_link == 0) break;
    }
    return desktop_tree[0].last_child;
}

// The last child links back to the root, not to a sibling, so that case wraps to the first child.
static int16_t next_desktop_child() {
    int16_t cur = desktop_object_at_cursor();
    int16_t first = desktop_tree[0].first_child;
    if (cur <= 0 || cur == desktop_tree[0].last_child) return first;
    int16_t n = desktop_tree[cur].next_link;
    return n > 0 ? n : first;
}

// True only over an item: -1 means nothing was hit, and current_box itself is the background
// between or after the items.
static int valid_at(int16_t x, int16_t y) {
    int16_t o = item_at(ContentsTree, current_box, x, y);
    return o != -1 && o != current_box;
}

// Returns what opening the selection or the quit command gave, and 0 for every other key. It calls
// itself with an up or down arrow when a sideways move runs over the edge of a row.
int16_t handle_key(int16_t key) {
    Rect w;
    wm_window_get(current_window, wf_work_area, &w.x, &w.y, &w.w, &w.h);
    DirWindow* W = find_window(current_window);
    int on_desktop = current_window == 0 || !W;
    TreeObject* tree = on_desktop ? desktop_tree : ContentsTree;
    int16_t box = on_desktop ? 0 : current_box;
    int16_t result = 0;
    int is_tree = W && (W->kind & kind_tree_half);

    const KeyRow* row = nullptr;
    for (const KeyRow& r : key_table)
        if (r.code == key) {
            row = &r;
            break;
        }
    // A window without a directory record has no cursor to move.
    if (row && current_window != 0 && !W && row->action != act_quit) row = nullptr;
    if (row) {
        int16_t px = grid.pitch_x, py = grid.pitch_y;
        switch (row->action) {
        case act_up:
            if (on_desktop) {
                cursor_to_desktop_child(previous_desktop_child());
            } else if (cursor_y - py < w.y) {
                // On the top row the content scrolls instead of the cursor moving. With w.y 40 and
                // a pitch of 16, a cursor at 48 scrolls, while one at 64 moves to 48.
                if (valid_at(cursor_x, cursor_y)) {
                    deselect_all(current_window);
                    arrow(current_window, arrow_line_up);
                }
            } else {
                cursor_y = int16_t(cursor_y - py);
            }
            break;
        case act_down:
            if (on_desktop) {
                cursor_to_desktop_child(next_desktop_child());
            } else if (cursor_y + py > w.y + w.h) {
                deselect_all(current_window);
                arrow(current_window, arrow_line_down);
                // The row scrolled in may be shorter than the cursor's column; the cursor then
                // goes up one row to get back onto an item.
                if (!valid_at(cursor_x, cursor_y)) cursor_y = int16_t(cursor_y - py);
            } else if (valid_at(cursor_x, int16_t(cursor_y + py))) {
                cursor_y = int16_t(cursor_y + py);
            }
            break;
        case act_left:
            if (on_desktop) {
                cursor_to_desktop_child(previous_desktop_child());
            } else if (is_tree) {
                arrow(current_window, arrow_column_left);
            } else if (cursor_x - px - px / 2 < w.x) {
                // In the first column, left means the last column of the row above.
                if (valid_at(cursor_x, cursor_y)) {
                    int16_t old_y = cursor_y;
                    cursor_off();
                    handle_key(key_arrow_up);
                    cursor_on();
                    // An unchanged cursor_y means the cursor did not change rows, so its column is
                    // kept too.
                    if (cursor_y != old_y) {
                        // Centre of the last column: with w.x 0, a pitch of 100 and 4 columns, 0 +
                        // 50 + 300 = 350.
                        int16_t x = int16_t(w.x + px / 2 + (grid.columns - 1) * px);
                        if (valid_at(x, cursor_y)) cursor_x = x;
                    }
                }
            } else {
                cursor_x = int16_t(cursor_x - px);
            }
            break;
        case act_right:
            if (on_desktop) {
                cursor_to_desktop_child(next_desktop_child());
            } else if (is_tree) {
                arrow(current_window, arrow_column_right);
            } else if (cursor_x + px + px / 2 > w.x + w.w) {
                // The column is set before the step down, so that the valid_at checks in that step
                // test the first column of the next row, not the last, which a short row lacks.
                cursor_x = int16_t(w.x + px / 2);
                handle_key(key_arrow_down);
            } else if (valid_at(int16_t(cursor_x + px), cursor_y)) {
                cursor_x = int16_t(cursor_x + px);
            }
            break;
        case act_space: select_item_at(current_window, tree, box, cursor_x, cursor_y, 2, &w, 1, 0); break;
        case act_enter:
            // Opening happens only when the selection call returns 0.
            if (select_item_at(current_window, tree, box, cursor_x, cursor_y, 0, &w, 1, 0) == 0)
                result = int16_t(open_selection());
            break;
        case act_open_branch:
        case act_close_branch:
        case act_open_all:
        case act_close_all:
            if (is_tree) {
                // Four actions become a sign and a flag: act_close_all gives '-' with all set,
                // act_open_branch '+' without it.
                int open = row->action == act_open_branch || row->action == act_open_all;
                int all = row->action == act_open_all || row->action == act_close_all;
                tree_key(open ? '+' : '-', current_window, current_box, cursor_x, cursor_y, all);
            }
            break;
        case act_reread:
            // The drive's kept tree goes before the refresh, so that the refresh does not find the
            // old one. Drives count from 0: 'C' gives 2.
            if (is_tree && W->listing) drop_tree(W->listing->path_spec[0] - 'A');
            if (W) refresh_drive_windows(W);
            break;
        case act_home:
            if (W && W->first_row != 0) {
                W->first_row = 0;
                fill_window(W, &w);
                send_to_self(msg_redraw, W->handle, &w);
            }
            home_cursor();
            break;
        case act_end:
            if (on_desktop) {
                cursor_to_desktop_child(desktop_tree[0].last_child);
            } else {
                // The first row that puts the last one at the bottom: 30 used and 12 visible give
                // 18. A listing that fits gives zero or less and stays at 0.
                int16_t first = int16_t(W->used_rows - W->visible_rows);
                W->first_row = first > 0 ? first : 0;
                fill_window(W, &w);
                send_to_self(msg_redraw, W->handle, &w);
            }
            break;
        case act_move_left:
        case act_move_right:
            if (W) {
                Rect r;
                // Moving needs the window's outer rectangle; w holds only its work area.
                wm_window_get(W->handle, wf_current, &r.x, &r.y, &r.w, &r.h);
                r.x = int16_t(r.x + (row->action == act_move_left ? -screen_metrics.large_cell_w
                                                                  : screen_metrics.large_cell_w));
                window_sized(W, &r);
            }
            break;
        case act_quit: result = int16_t(file_menu(obj_menu_quit)); break;
        case act_escape: deselect_all(current_window); break;
        }
    }
    // Runs for unknown keys as well, since it stands outside the table lookup.
    refresh_menu_states(menu_tree);
    return result;
}
