// The event loop and the dispatcher of window-manager messages.

#include <cstring>

#include "aux/icon_dialogs.h"
#include "aux/saver.h"
#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/menus.h"
#include "core/mouse.h"
#include "core/navigation.h"
#include "fileops/passwords.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "viewer/viewer.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/selection.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Waits for window-manager events and turns each message, key, click or timer expiry into changes
// to the directory windows. The loop fills msg_buffer, dispatch_message acts on it, and
// send_to_self refills the same buffer to feed made-up messages through the same handlers.
// current_window, current_box and the shared grid describe one window at a time, so make_current
// has to run before code that relies on them. The keyboard cursor is a screen position rather than
// an object number: its mark is taken off before events are handled and drawn again afterwards. A
// non-zero result from a handler ends the loop, and shut_down follows.
int16_t msg_buffer[msg_words];
int8_t saver_delay;
int16_t cursor_enabled;
int16_t cursor_x;
int16_t cursor_y;
uint8_t last_made_current;
// Set by go_to_parent when it climbed more than one level, and used up by the next msg_closed.
int16_t ignore_next_close;
// Handle of a window whose pair is to be split again at the end of the current loop pass; 0 means
// none.
uint8_t pending_refresh;

// True for either half of a tree and directory pair; a null record gives 0, so callers can pass a
// find_window result directly.
static int is_pair(const DirWindow* w) { return w && (w->kind & (kind_dir_half | kind_tree_half)); }

// A window without a directory record (the window title window, or a stale
// message for a viewer that has closed) is closed and deleted; the window
// on top becomes current.
static void close_plain_window(int16_t handle) {
    wm_window_close(handle);
    wm_window_delete(handle);
    // The handle may be given to the next window opened.
    if (handle == title_window) title_window = 0;
    // Closing a window that was not current leaves the current one as it is.
    if (current_window != handle) return;
    int16_t top = 0, a, b, c;
    wm_window_get(0, wf_top, &top, &a, &b, &c);
    make_current(top > 0 ? top : 0, 0);
}

// Returns 0 when start_up fails, in which case shut_down is not called, and 1 after a normal run.
int event_loop() {
    if (!start_up()) return 0;
    refresh_menu_states(menu_tree);
    cursor_on();
    home_cursor();
    show_busy(0);
    ignore_next_close = 0;
    int quit = 0;
    int16_t mask = ev_keyboard | ev_button | ev_message;
    // The saver runs only on a timer expiry that finds this set. Other events clear it, and the
    // next expiry merely sets it again, so after activity two expiries in a row are needed. With a
    // saver_delay of 2 that is two waits of 60000 each. At start-up it is already set, so the
    // first expiry is enough.
    int saver_armed = 1;
    while (!quit) {
        // A delay below 0 (never written by the shell) is off, like 0.
        int32_t t = saver_delay > 0 ? int32_t(saver_delay) * 30000 : 0;
        // Without a delay the timer has to leave the mask, because a wait with a time of 0 would
        // return at once and the loop would spin. The time is passed as two words: a delay of 5
        // gives 150000, which is 2 in the high word and 18928 in the low one.
        if (t != 0)
            mask |= ev_timer;
        else
            mask &= ~ev_timer;
        // A remembered password lives only until the next event.
        forget_remembered_password();
        int16_t mx = 0, my = 0, buttons = 0, shift = 0, key = 0, clicks = 0;
        int16_t events =
            wm_wait_events(mask, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg_buffer, int16_t(t & 0xFFFF),
                           int16_t((t >> 16) & 0xFFFF), &mx, &my, &buttons, &shift, &key, &clicks);
        wm_window_update(update_begin);
        // The mark has to go before any handler moves the cursor or redraws, since it is found
        // again only through the cursor's present position.
        draw_cursor_mark(0);
        if (events == ev_timer) {
            if (saver_armed) {
                run_screen_saver();
                home_cursor();
            }
            saver_armed = 1;
        } else {
            saver_armed = 0;
        }
        // All waiting messages first; a key or click that came with them is
        // kept and handled afterwards.
        int16_t more = events;
        // Each message must be dispatched before the next wait overwrites msg_buffer. The inner
        // wait has a time of 0, so it returns at once when no message is left, and it uses its own
        // variables so that the key and click of the first wait survive.
        while (more & ev_message) {
            quit = dispatch_message();
            if (quit) break;
            int16_t px, py, pb, ps, pk, pc;
            more = wm_wait_events(ev_message | ev_timer, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg_buffer, 0,
                                  0, &px, &py, &pb, &ps, &pk, &pc);
        }
        if (!quit && (events & ev_keyboard)) quit = handle_key(key);
        if (!quit && (events & ev_button)) quit = handle_click(clicks, mx, my, buttons, shift);
        // The request is cleared even when the window has gone or is no longer half of a pair, so
        // it is tried once.
        if (pending_refresh) {
            DirWindow* w = find_window(pending_refresh);
            if (is_pair(w)) {
                make_current(w->handle, 0);
                menu_command(obj_menu_title_view, obj_menu_split);
            }
            pending_refresh = 0;
        }
        if (!quit) draw_cursor_mark(1);
        wm_window_update(update_end);
    }
    shut_down();
    return 1;
}

// Handles the message in msg_buffer and returns non-zero to end the program, which only a menu
// choice can cause. The record and the rectangle are fetched first; w is null for the desktop and
// for windows without a directory record.
int dispatch_message() {
    int16_t type = msg_buffer[0];
    int16_t handle = msg_buffer[3];
    DirWindow* w = find_window(handle);
    // Swallowed before anything else happens, so neither the selection nor the cursor changes.
    if (type == msg_closed && ignore_next_close) {
        ignore_next_close = 0;
        return 0;
    }
    // Menu choices, redraws and horizontal slides are left out and keep the selection.
    if (type == msg_topped || type == msg_closed || type == msg_fulled || type == msg_arrowed ||
        type == msg_vslid || type == msg_sized || type == msg_moved)
        deselect_all(current_window);
    int quit = 0;
    int changed = 0;
    Rect r = {msg_buffer[4], msg_buffer[5], msg_buffer[6], msg_buffer[7]};
    switch (type) {
    case msg_menu_selected: quit = menu_command(msg_buffer[3], msg_buffer[4]); break;
    case msg_redraw: redraw_window(handle, r.x, r.y, r.w, r.h); break;
    case msg_topped:
        cursor_on();
        make_current(handle, 0);
        if (w) {
            // The partner is raised first and the window of the message last, so both halves come
            // forward together and the chosen one ends on top.
            if (is_pair(w)) {
                DirWindow* p = find_window(w->partner);
                if (p) {
                    raise_box(p);
                    top_window(p->handle, 0);
                }
            }
            raise_box(w);
            top_window(w->handle, is_pair(w) ? 1 : 0);
            make_current(w->handle, 0);
        } else if (handle != 0) {
            top_window(handle, 0);
        }
        if (current_window == 0) top_window(0, 0);
        home_cursor();
        // The click that brought the window to the top also counts as a click inside it, provided
        // the point in words 4 and 5 lies in the window that is now current.
        if (wm_window_find(msg_buffer[4], msg_buffer[5]) == current_window && current_window != 0)
            handle_click(1, msg_buffer[4], msg_buffer[5], 0, 0);
        changed = 1;
        break;
    case msg_closed:
        if (w)
            go_to_parent(handle);
        else if (handle != 0)
            close_plain_window(handle);
        // The cursor is sent home only when neither the window of the message nor the one now
        // current is a tree half.
        if (!(w && (w->kind & kind_tree_half))) {
            DirWindow* c = find_window(current_window);
            if (!(c && (c->kind & kind_tree_half))) home_cursor();
        }
        changed = 1;
        break;
    case msg_fulled:
        cursor_on();
        if (w) {
            // Both halves change size together. toggle_full ends by making its window current, so
            // the partner goes first and the window of the message is left current.
            if (is_pair(w)) {
                DirWindow* p = find_window(w->partner);
                if (p) {
                    raise_box(p);
                    wm_window_set(p->handle, wf_inactive, 0, 0, 0, 0);
                    compute_grid(p);
                    toggle_full(p->handle);
                }
            }
            raise_box(w);
            wm_window_set(w->handle, wf_inactive, 0, 0, 0, 0);
            compute_grid(w);
            toggle_full(w->handle);
        }
        home_cursor();
        changed = 1;
        break;
    case msg_arrowed: arrow(handle, msg_buffer[4]); break;
    case msg_hslid: slider_moved(handle, msg_buffer[4], 0); break;
    case msg_vslid: slider_moved(handle, msg_buffer[4], 1); break;
    case msg_sized:
    case msg_moved:
        if (w)
            window_sized(w, &r);
        else if (handle != 0 && r.w > 0 && r.h > 0)
            wm_window_set(handle, wf_current, r.x, r.y, r.w, r.h);
        home_cursor();
        changed = 1;
        break;
    // Returns early because the common ending would switch the cursor back on, while the desktop
    // no longer has the top window.
    case msg_untopped:
        cursor_on();
        home_cursor();
        cursor_off();
        return 0;
    default: break;
    }
    if (type == msg_arrowed || type == msg_vslid) {
        // Scrolling can leave no item under the cursor. An object number up to current_box is the
        // window's box or something before it, not an item in it, so the cursor goes home then
        // too.
        int16_t o = item_at(ContentsTree, current_box, cursor_x, cursor_y);
        if (o <= 0 || o <= current_box) home_cursor();
        changed = 1;
    }
    if (changed) record_panel_layout();
    msg_buffer[0] = 0;
    if (type != msg_redraw) refresh_menu_states(menu_tree);
    cursor_on();
    return quit;
}

// Messages go by handle: the viewer's own window to the viewer, the
// desktop and the directory windows to the dispatcher; menu choices by
// their type.  Anything else is dropped, so the two handlers can never hand
// a message back and forth.
int send_to_self(int16_t type, int16_t handle, const Rect* rect) {
    // A null rect sends zeros in words 4 to 7.
    msg_buffer[0] = type;
    msg_buffer[1] = app_id;
    msg_buffer[2] = 0;
    msg_buffer[3] = handle;
    msg_buffer[4] = rect ? rect->x : 0;
    msg_buffer[5] = rect ? rect->y : 0;
    msg_buffer[6] = rect ? rect->w : 0;
    msg_buffer[7] = rect ? rect->h : 0;
    // dispatch_message switches the cursor on or off itself, so the caller's setting is put back
    // afterwards whatever the handler did.
    int16_t saved = cursor_enabled;
    cursor_enabled = 0;
    int result = 0;
    if (type != msg_menu_selected && viewer_handle() > 0 && handle == viewer_handle())
        result = viewer_message(msg_buffer);
    else if (type == msg_menu_selected || handle == 0 || find_window(handle))
        result = dispatch_message();
    cursor_enabled = saved;
    return result;
}

// With relayout the window's contents are filled again for its work area, which is needed after a
// size change; without it only the grid is worked out. A handle without a record still becomes
// current, but current_box keeps its old value. The handle is stored in one byte, so it must not
// exceed 255.
void make_current(int16_t handle, int relayout) {
    DirWindow* w = find_window(handle);
    if (w) {
        if (relayout) {
            Rect r;
            wm_window_get(handle, wf_work_area, &r.x, &r.y, &r.w, &r.h);
            fill_window(w, &r);
        } else {
            compute_grid(w);
        }
        current_box = uint8_t(w->box_object);
    }
    current_window = uint8_t(handle);
    last_made_current = uint8_t(handle);
}

// Clears st_selected on the window's items; a handle without a directory record is ignored.
void deselect_all(int16_t handle) {
    DirWindow* w = find_window(handle);
    if (!w) return;
    Rect r;
    wm_window_get(handle, wf_work_area, &r.x, &r.y, &r.w, &r.h);
    Rect changed;
    set_all_states(handle, w->box_object, -1, &r, &changed, st_selected, 0, 1);
}

// Draws only where the damaged area overlaps the visible rectangles of the window, walking the
// window manager's list until an empty rectangle ends it.
void redraw_window(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h) {
    TreeObject* tree = nullptr;
    int16_t start = 0;
    Rect area = {x, y, w, h};
    if (handle == 0) {
        tree = desktop_tree;
    } else if (DirWindow* d = find_window(handle)) {
        tree = ContentsTree;
        start = d->box_object;
    } else {
        // A window without a directory record has nothing to draw: its work
        // area is only cleared.
        Rect work;
        wm_window_get(handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
        if (!rect_intersect(&work, &area)) return;
    }
    int hidden = 0;
    // The pointer is hidden only if it was showing, and shown again only if it was hidden here, so
    // a caller that has already hidden it is not disturbed.
    if (last_mouse_form == pointer_show) {
        wm_mouse_form(pointer_hide, nullptr);
        hidden = 1;
    }
    Rect v;
    wm_window_get(handle, wf_first_rect, &v.x, &v.y, &v.w, &v.h);
    // Bounds the walk, so a list that never delivers an empty rectangle cannot hang the program.
    int guard = 1000;
    while (v.w > 0 && v.h > 0 && guard-- > 0) {
        Rect clip = v;
        // The overlap is written into the second argument, hence the copy: v stays as the list
        // gave it.
        if (rect_intersect(&area, &clip)) {
            // The window's box is hollow: its background is painted first.
            if (handle != 0) {
                gr_set_fill_colour(0);
                fill_rect(mode_replace, 1, 1, clip.x, clip.y, clip.w, clip.h);
            }
            if (tree) wm_object_draw(tree, start, 8, clip.x, clip.y, clip.w, clip.h);
        }
        wm_window_get(handle, wf_next_rect, &v.x, &v.y, &v.w, &v.h);
    }
    if (hidden) wm_mouse_form(pointer_show, nullptr);
}

static int same_rect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Switches between three layouts. A window not at full size becomes full; a full one returns to
// its previous rectangle; if that is the same rectangle, as when it has been full all along, a
// half-panel place is computed. full_window holds the handle only in the first case and -1
// otherwise.
void toggle_full(int16_t h) {
    full_window = -1;
    Rect present, previous, full;
    wm_window_get(h, wf_current, &present.x, &present.y, &present.w, &present.h);
    wm_window_get(h, wf_previous, &previous.x, &previous.y, &previous.w, &previous.h);
    wm_window_get(h, wf_full, &full.x, &full.y, &full.w, &full.h);
    DirWindow* w = find_window(h);
    if (!same_rect(present, full)) {
        full_window = h;
        wm_window_set(h, wf_fulled, full.x, full.y, full.w, full.h);
    } else if (!same_rect(previous, present)) {
        wm_window_set(h, wf_current, previous.x, previous.y, previous.w, previous.h);
    } else {
        // Records 0 and 2 are weighed against record 1, the others against record 0. A window
        // without a record counts as index 0.
        int index = w ? int(w - window_pool) : 0;
        DirWindow* o = (index == 0 || index == 2) ? &window_pool[1] : &window_pool[0];
        Rect orect = {0, 0, 0, 0};
        if (o->handle > 0) wm_window_get(o->handle, wf_current, &orect.x, &orect.y, &orect.w, &orect.h);
        int16_t y = panel_half_rect.y;
        // When the other window starts at the same height or higher, this one takes the lower
        // half. With bar_h 16 and a desktop height of 380 that gives 16 + 8 + 182 + 4 = 210.
        if (y >= orect.y)
            y = int16_t(screen_metrics.bar_h + screen_metrics.bar_h / 2 +
                        (desktop_work_rect.h - screen_metrics.bar_h) / 2 + screen_metrics.bar_h / 4);
        // The halves of a pair take their column and width from the split rectangles, but the
        // height is that of a half panel in each case.
        Rect base = panel_half_rect;
        if (w && (w->kind & kind_dir_half))
            base = split_right_rect;
        else if (w && (w->kind & kind_tree_half))
            base = split_left_rect;
        wm_window_set(h, wf_current, base.x, y, base.w, panel_half_rect.h);
    }
    make_current(h, 1);
}

// Climbs one folder, or several while the mouse button stays down, and from a root goes to the
// drives listing. The loop only edits path_spec, path and the title; the directory itself is read
// once at the end. Called on a tree half, it works on the partner's listing and finally puts the
// tree back on top.
void go_to_parent(int16_t h) {
    DirWindow* w = find_window(h);
    if (!w) return;
    DirWindow* tree = nullptr;
    int steps = 0;
    int drives = 0;
    GridMetrics saved_grid = grid;
    for (;;) {
        ++steps;
        DirWindow* owner = (w->kind & kind_tree_half) ? find_window(w->partner) : w;
        if (!owner || !owner->listing) break;
        char* spec = owner->listing->path_spec;
        char* path = owner->path;
        char dir[path_size];
        dir[0] = 0;
        split_path(spec, nullptr, dir, nullptr, nullptr);
        w->first_row = 0;
        // No folder left means the listing is at a root, so the next step up is the list of
        // drives. A split pair is joined first, and spec and path must then be taken from the
        // record join_pair returned.
        if (!dir[0]) {
            if (is_pair(owner)) {
                DirWindow* joined = join_pair(owner);
                if (joined) {
                    owner = joined;
                    joined->rejoin_pair = 1;
                    spec = owner->listing ? owner->listing->path_spec : spec;
                    path = owner->path;
                }
            }
            const char* all_drives = get_resource_string(str_all_drives);
            copy_text(path, all_drives ? all_drives : "", path_size);
            if (text_length(spec) >= 3) copy_text(spec + 3, "*.*", path_size - 3);
            drives = 1;
        } else {
            char* p = find_last_char_dbcs(spec, '\\');
            if (p) *p = 0;
            p = find_last_char_dbcs(spec, '\\');
            if (p) p[1] = 0;
            append_text_bounded(spec, "*.*", path_size);
            p = find_last_char_dbcs(path, '\\');
            if (p) *p = 0;
            p = find_last_char_dbcs(path, '\\');
            if (p) p[1] = 0;
        }
        // From here on w is the directory half, so further steps no longer pass through the tree.
        if (w->kind & kind_tree_half) {
            tree = w;
            w = owner;
            make_current(w->handle, 0);
            saved_grid = grid;
        } else {
            w = owner;
        }
        compose_window_texts(w);
        set_window_text(w->handle, wf_title, w->title);
        if (drives) break;
        // Holding the left button repeats the step after a pause of 750. It is tested before and
        // after the pause, so a release in between stops the climb; held through two pauses, it
        // climbs three levels.
        int16_t mx, my, mb, ms;
        wm_mouse_state(&mx, &my, &mb, &ms);
        if (!(mb & 1)) break;
        wm_wait_timer(750, 0);
        wm_mouse_state(&mx, &my, &mb, &ms);
        if (!(mb & 1)) break;
    }
    // When the directory half was the one closed, its tree still marks the old folder. The tree is
    // made current for select_tree_path, then the directory half again before its listing is read.
    if (!tree && (w->kind & kind_dir_half)) {
        DirWindow* p = find_window(w->partner);
        if (p) {
            make_current(p->handle, 0);
            select_tree_path(w->path);
            make_current(w->handle, 0);
        }
    }
    if (steps > 1) ignore_next_close = 1;
    if (w->listing) {
        char drive = 0;
        char dir[path_size], name[entry_name_size], ext[4];
        dir[0] = name[0] = ext[0] = 0;
        split_path(w->listing->path_spec, &drive, dir, name, ext);
        // The '@' selects the drives listing in place of a real drive letter.
        if (drives) drive = '@';
        change_window_dir(w, 0, drive, dir, name, ext, 0, 1);
    }
    // The directory half is topped before the tree, leaving the tree uppermost and current.
    if (tree) {
        grid = saved_grid;
        make_current(tree->handle, 0);
        select_tree_path(w->path);
        raise_box(w);
        top_window(w->handle, 0);
        raise_box(tree);
        top_window(tree->handle, 1);
    }
    record_panel_layout();
}

// Runs one menu item and returns its result, non-zero to quit; view items always give 0. An
// unknown title returns before the menu title is reset.
int menu_command(int16_t title, int16_t item) {
    uint8_t remembered = current_window;
    make_current(current_window, 0);
    int result = 0;
    switch (title) {
    case obj_menu_title_tolbern: result = info_menu(item); break;
    case obj_menu_title_file: result = file_menu(item); break;
    case obj_menu_title_options:
        result = options_menu(item);
        refresh_menu_states(menu_tree);
        break;
    case obj_menu_title_view:
        // A non-zero result means the view changed, so the window is read again and the layout
        // recorded.
        if (view_menu(item)) {
            show_busy(1);
            reread_window(1);
            show_busy(0);
            record_panel_layout();
        }
        refresh_menu_states(menu_tree);
        result = 0;
        break;
    case obj_menu_title_help: result = help_menu(item); break;
    default: return 0;
    }
    wm_menu_title_normal(menu_tree, title, 1);
    // These four items can leave a different window current, so the remembered one is not put back
    // after them.
    if (item != obj_menu_open && item != obj_menu_find_files && item != obj_menu_close &&
        item != obj_menu_split)
        make_current(remembered, 0);
    return result;
}

// Only the flag changes here. While it is 0, draw_cursor_mark neither draws nor removes anything,
// so a mark already on screen stays.
void cursor_on() { cursor_enabled = 1; }
void cursor_off() { cursor_enabled = 0; }

// Adds or removes the focus mark on the object under the cursor, and only while the current window
// is also the top one. The object's own state is checked first, so repeated calls draw nothing
// more.
void draw_cursor_mark(int on) {
    if (!cursor_enabled) return;
    int16_t top, a, b, c;
    wm_window_get(current_window, wf_top, &top, &a, &b, &c);
    if (top != current_window) return;
    Rect r;
    wm_window_get(current_window, wf_work_area, &r.x, &r.y, &r.w, &r.h);
    TreeObject* tree;
    int16_t o;
    if (current_window == 0) {
        tree = desktop_tree;
        o = wm_object_find(desktop_tree, 0, 2, cursor_x, cursor_y);
    } else {
        tree = ContentsTree;
        o = item_at(ContentsTree, current_box, cursor_x, cursor_y);
    }
    if (o <= 0) return;
    uint16_t st = tree[o].object_state;
    if (on && !(st & st_focused)) {
        wm_object_change(tree, o, 0, r.x, r.y, r.w, r.h, int16_t(st | st_focused), 1);
    } else if (!on && (st & st_focused)) {
        // Removal takes two changes: the first redraws the object with st_unfocusing set in place
        // of st_focused, the second clears both bits without drawing.
        uint16_t s1 = uint16_t((st | st_unfocusing) & ~st_focused);
        wm_object_change(tree, o, 0, r.x, r.y, r.w, r.h, int16_t(s1), 1);
        wm_object_change(tree, o, 0, r.x, r.y, r.w, r.h, int16_t(st & ~(st_focused | st_unfocusing)), 0);
    }
}

// Puts the cursor in the middle of desktop object 1 when the desktop is on top, otherwise in the
// middle of the first grid cell of the top window.
void home_cursor() {
    int16_t top, a, b, c;
    wm_window_get(0, wf_top, &top, &a, &b, &c);
    if (top == 0) {
        int16_t x = 0, y = 0;
        wm_object_offset(desktop_tree, 1, &x, &y);
        cursor_x = int16_t(x + desktop_tree[1].w / 2);
        cursor_y = int16_t(y + desktop_tree[1].h / 2);
        return;
    }
    Rect r;
    wm_window_get(top, wf_work_area, &r.x, &r.y, &r.w, &r.h);
    // The shared grid must already belong to the top window. A work area at 8, 40 with a pitch of
    // 96 by 20 puts the cursor at 56, 50.
    cursor_x = int16_t(r.x + grid.pitch_x / 2);
    cursor_y = int16_t(r.y + grid.pitch_y / 2);
}

void set_window_text(int16_t handle, int16_t field, const char* text) {
    wm_window_set_text(handle, field, text);
}
