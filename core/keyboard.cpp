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

enum KeyAction {
    key_close_all, key_open_all, key_escape, key_close_branch, key_open_branch, key_quit,
    key_up, key_enter, key_left, key_right, key_down, key_space, key_reread, key_home,
    key_end, key_move_left, key_move_right,
};

struct KeyRow {
    int16_t code;
    KeyAction action;
};

static const KeyRow key_table[23] = {
    {int16_t(0x8200), key_close_all}, {int16_t(0x8300), key_open_all}, {0x011B, key_escape},
    {0x0C2D, key_close_branch},       {0x0D2B, key_open_branch},       {0x1011, key_quit},
    {0x1205, key_up},                 {0x1C0D, key_enter},             {0x1F13, key_left},
    {0x2004, key_right},              {0x2D18, key_down},              {0x3920, key_space},
    {0x3F00, key_reread},             {0x4700, key_home},              {0x4800, key_up},
    {0x4A2D, key_close_branch},       {0x4B00, key_left},              {0x4D00, key_right},
    {0x4E2B, key_open_branch},        {0x4F00, key_end},               {0x5000, key_down},
    {0x7300, key_move_left},          {0x7400, key_move_right},
};

// Centre of a child of the desktop root.
static void cursor_to_desktop_child(int16_t o) {
    if (o <= 0) return;
    int16_t x = 0, y = 0;
    wm_object_offset(desktop_tree, o, &x, &y);
    cursor_x = int16_t(x + desktop_tree[o].w / 2);
    cursor_y = int16_t(y + desktop_tree[o].h / 2);
}

static int16_t desktop_object_at_cursor() { return wm_object_find(desktop_tree, 0, 2, cursor_x, cursor_y); }

static int16_t previous_desktop_child() {
    int16_t cur = desktop_object_at_cursor();
    int16_t first = desktop_tree[0].first_child;
    if (first < 0) return -1;
    if (cur <= 0 || cur == first) return desktop_tree[0].last_child;
    int16_t prev = first;
    int guard = desktop_objects;
    for (int16_t o = first; o > 0 && guard-- > 0; o = desktop_tree[o].next_link) {
        if (o == cur) return prev;
        prev = o;
        if (desktop_tree[o].next_link == 0) break;
    }
    return desktop_tree[0].last_child;
}

static int16_t next_desktop_child() {
    int16_t cur = desktop_object_at_cursor();
    int16_t first = desktop_tree[0].first_child;
    if (cur <= 0 || cur == desktop_tree[0].last_child) return first;
    int16_t n = desktop_tree[cur].next_link;
    return n > 0 ? n : first;
}

static int valid_at(int16_t x, int16_t y) {
    int16_t o = item_at(ContentsTree, current_box, x, y);
    return o != -1 && o != current_box;
}

int16_t handle_key(int16_t key) {
    Rect w;
    wm_window_get(current_window, 4, &w.x, &w.y, &w.w, &w.h);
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
    if (row) {
        int16_t px = grid.pitch_x, py = grid.pitch_y;
        switch (row->action) {
        case key_up:
            if (on_desktop) {
                cursor_to_desktop_child(previous_desktop_child());
            } else if (cursor_y - py < w.y) {
                if (valid_at(cursor_x, cursor_y)) {
                    deselect_all(current_window);
                    arrow(current_window, 2);
                }
            } else {
                cursor_y = int16_t(cursor_y - py);
            }
            break;
        case key_down:
            if (on_desktop) {
                cursor_to_desktop_child(next_desktop_child());
            } else if (cursor_y + py > w.y + w.h) {
                deselect_all(current_window);
                arrow(current_window, 3);
                if (!valid_at(cursor_x, cursor_y)) cursor_y = int16_t(cursor_y - py);
            } else if (valid_at(cursor_x, int16_t(cursor_y + py))) {
                cursor_y = int16_t(cursor_y + py);
            }
            break;
        case key_left:
            if (on_desktop) {
                cursor_to_desktop_child(previous_desktop_child());
            } else if (is_tree) {
                arrow(current_window, 6);
            } else if (cursor_x - px - px / 2 < w.x) {
                if (valid_at(cursor_x, cursor_y)) {
                    int16_t old_y = cursor_y;
                    cursor_off();
                    handle_key(0x4800);
                    cursor_on();
                    if (cursor_y != old_y) {
                        int16_t x = int16_t(w.x + px / 2 + (grid.columns - 1) * px);
                        if (valid_at(x, cursor_y)) cursor_x = x;
                    }
                }
            } else {
                cursor_x = int16_t(cursor_x - px);
            }
            break;
        case key_right:
            if (on_desktop) {
                cursor_to_desktop_child(next_desktop_child());
            } else if (is_tree) {
                arrow(current_window, 7);
            } else if (cursor_x + px + px / 2 > w.x + w.w) {
                cursor_x = int16_t(w.x + px / 2);
                handle_key(0x5000);
            } else if (valid_at(int16_t(cursor_x + px), cursor_y)) {
                cursor_x = int16_t(cursor_x + px);
            }
            break;
        case key_space:
            select_item_at(current_window, tree, box, cursor_x, cursor_y, 2, &w, 1, 0);
            break;
        case key_enter:
            if (select_item_at(current_window, tree, box, cursor_x, cursor_y, 0, &w, 1, 0) == 0)
                result = int16_t(open_selection());
            break;
        case key_open_branch:
        case key_close_branch:
        case key_open_all:
        case key_close_all:
            if (is_tree) {
                int open = row->action == key_open_branch || row->action == key_open_all;
                int all = row->action == key_open_all || row->action == key_close_all;
                tree_key(open ? '+' : '-', current_window, current_box, cursor_x, cursor_y, all);
            }
            break;
        case key_reread:
            if (is_tree && W->listing) drop_tree(W->listing->path_spec[0] - 'A');
            if (W) refresh_drive_windows(W);
            break;
        case key_home:
            if (W && W->first_row != 0) {
                W->first_row = 0;
                fill_window(W, &w);
                send_to_self(20, W->handle, &w);
            }
            home_cursor();
            break;
        case key_end:
            if (on_desktop) {
                cursor_to_desktop_child(desktop_tree[0].last_child);
            } else {
                int16_t first = int16_t(W->used_rows - W->visible_rows);
                W->first_row = first > 0 ? first : 0;
                fill_window(W, &w);
                send_to_self(20, W->handle, &w);
            }
            break;
        case key_move_left:
        case key_move_right:
            if (W) {
                Rect r;
                wm_window_get(W->handle, 5, &r.x, &r.y, &r.w, &r.h);
                r.x = int16_t(r.x + (row->action == key_move_left ? -screen_metrics.large_cell_w : screen_metrics.large_cell_w));
                window_sized(W, &r);
            }
            break;
        case key_quit:
            result = int16_t(file_menu(obj_menu_quit));
            break;
        case key_escape:
            deselect_all(current_window);
            break;
        }
    }
    refresh_menu_states(menu_tree);
    return result;
}
