// Mouse input on the desktop and in directory windows.

#include "core/mouse.h"

#include "core/desktop.h"
#include "core/menus.h"
#include "core/navigation.h"
#include "fileops/engine.h"
#include "platform/wm.h"
#include "windows/display.h"
#include "windows/records.h"
#include "windows/selection.h"

// Turns a click into selecting, dragging or opening, and reads the open windows again after a
// change. A click first settles which window is current, then moves the keyboard cursor to the
// item, and then selects; a button still held starts a drag, and a double click opens the
// selection. The menu states are refreshed once the current window is known. The handle kept here
// names one window that reread_all_windows leaves out.
int16_t refresh_skip;

int handle_click(int16_t clicks, int16_t x, int16_t y, int16_t buttons, int16_t shift) {
    int16_t h = wm_window_find(x, y);
    // Has to come before make_current, while current_window still names the window being left.
    if (h != current_window) deselect_all(current_window);
    DirWindow* w = find_window(h);
    if (h != 0 && !w) {
        // A window without a directory record only becomes current.
        make_current(h, 0);
        refresh_menu_states(menu_tree);
        return 0;
    }
    if (h == 0) {
        refresh_menu_states(menu_tree);
        int16_t o = wm_object_find(desktop_tree, 0, 2, x, y);
        if (o <= 0) {
            wm_window_update(update_begin);
            int16_t mx, my, mb, ms;
            // Waits for the left button to come up, so one press on the empty desktop isn't taken
            // for several. The count ends the wait if the release is not seen.
            int guard = 1000000;
            do {
                wm_mouse_state(&mx, &my, &mb, &ms);
            } while ((mb & 1) && guard-- > 0);
            wm_window_update(update_end);
            return 0;
        }
        if (current_window != 0) {
            cursor_on();
            make_current(0, 0);
            top_window(0, 0);
            home_cursor();
            // The states above were those of the window left; the desktop
            // has no directory window for the window commands.
            refresh_menu_states(menu_tree);
        } else {
            int16_t ox = 0, oy = 0;
            wm_object_offset(desktop_tree, o, &ox, &oy);
            cursor_x = int16_t(ox + desktop_tree[o].w / 2);
            cursor_y = int16_t(oy + desktop_tree[o].h / 2);
        }
        Rect clip = {desktop_tree[0].x, desktop_tree[0].y, desktop_tree[0].w, desktop_tree[0].h};
        select_item_at(0, desktop_tree, 0, x, y, shift, &clip, 0, 0);
        return 0;
    }

    make_current(h, 0);
    Rect work;
    wm_window_get(h, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    int16_t o = item_at(ContentsTree, current_box, x, y);
    // A pitch of 0 would divide by zero in the snapping below, so 1 is the least.
    int16_t px = grid.pitch_x > 0 ? grid.pitch_x : 1;
    int16_t py = grid.pitch_y > 0 ? grid.pitch_y : 1;
    if (o != -1 && o != current_box && y < work.y + work.h - py / 2) {
        // Snaps to the middle of the grid cell: with work.x 10, pitch 80 and x 100, 90 / 80 gives
        // cell 1, so the cursor goes to 80 + 10 + 40 = 130.
        cursor_x = int16_t((x - work.x) / px * px + work.x + px / 2);
        cursor_y = int16_t((y - work.y) / py * py + work.y + py / 2);
    }
    int result = 0;
    if (clicks == 1) {
        select_item_at(current_window, ContentsTree, current_box, x, y, shift, &work, 0, 1);
        int16_t mx, my, mb, ms;
        wm_mouse_state(&mx, &my, &mb, &ms);
        // The button is read again after selecting; if it is still down, the click has become a
        // drag. Targets -1 and 0 mean there is nothing to drop on.
        if (mb & 1) {
            int16_t dx = x, dy = y, object = 0;
            int16_t t = drag_from(current_window, ContentsTree, current_box, &dx, &dy, shift, &work, &object);
            if (t != -1 && t != 0) {
                drop_items(h, t, object, dx, dy);
                deselect_all(h);
                reread_all_windows(0);
            }
        }
    } else {
        int r = select_item_at(current_window, ContentsTree, current_box, x, y, shift, &work, 1, 1);
        if (r == 0 && o != current_box && o != -1) result = open_selection();
    }
    refresh_menu_states(menu_tree);
    return result;
}

void reread_all_windows(int redraw) {
    make_current(current_window, 0);
    // reread_window works on the current window, so each window is made current in turn. Window
    // and box are saved here and put back at the end.
    uint8_t window = current_window;
    uint8_t box = current_box;
    for (int i = 0; i < window_pool_size; ++i) {
        DirWindow* w = &window_pool[i];
        if (!w->in_use || w->handle <= 0 || w->handle == refresh_skip) continue;
        make_current(w->handle, 0);
        reread_window(redraw);
    }
    make_current(window, 0);
    current_box = box;
}
