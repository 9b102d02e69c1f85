// Moving windows between places.

#include "config/settings.h"
#include "core/navigation.h"

#include <cstring>

#include "core/desktop.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "windows/display.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

static void cut_at_last_backslash(char* dir) {
    char* p = find_last_char_dbcs(dir, '\\');
    if (p)
        *p = 0;
    else
        dir[0] = 0;
}

int change_window_dir(DirWindow* w, int16_t o, char drive, const char* dir, const char* name, const char* ext,
                      int quiet, int redraw) {
    if (!w) return 0;
    char d[path_size];
    copy_text(d, dir ? dir : "", sizeof d);
    char caller_dir[path_size];
    copy_text(caller_dir, d, sizeof caller_dir);
    change_to_dir(drive, "");
    if (dos_regs.carry) {
        if (dos_regs.ax != 3) return 0;
        if (!quiet) {
            help_alert(1, 75);
        } else {
            change_to_dir(drive, "");
            d[0] = 0;
        }
    } else {
        change_to_dir(drive, d);
        if (dos_regs.carry && dos_regs.ax != 86) {
            if (dos_regs.ax != 3) return 0;
            if (quiet) {
                change_to_dir(drive, "");
                d[0] = 0;
            } else {
                help_alert(1, 75);
                return 0;
            }
        }
    }
    free_listing(w->listing);
    w->listing = nullptr;
    Rect r;
    wm_window_get(w->handle, 4, &r.x, &r.y, &r.w, &r.h);
    if (!load_window_listing(w, 0, o, drive, d, name, ext, &r, redraw)) {
        help_alert(1, 75);
        cut_at_last_backslash(d);
        load_window_listing(w, 0, o, drive, d, name, ext, &r, redraw);
    }
    return 1;
}

int load_window_listing(DirWindow* w, int open, int16_t o, char drive, const char* dir, const char* name,
                        const char* ext, const Rect* rect, int redraw) {
    if (!w) return 0;
    wm_mouse_form(2, nullptr);
    DirListing* l = new_listing(drive, dir, name, ext);
    if (!l) {
        wm_mouse_form(0, nullptr);
        return 0;
    }
    w->listing = l;
    int read = read_listing(w);
    int could_not_enter = read == 0 && l->path_spec[0] != '@' && !(w->kind & kind_tree_half) &&
                          l->first_entry == nullptr;
    compose_window_texts(w);
    set_window_text(w->handle, 2, w->title);
    set_window_text(w->handle, 3, w->info_line);
    Rect r = *rect;
    DirWindow* p = (w->kind & kind_tree_half) ? find_window(w->partner) : nullptr;
    if (!p || (p->kind & (kind_dir_half | kind_tree_half))) {
        align_to_grid(&r.x, &r.y);
        // Objects 0 to 5 are the root and the boxes: never cleared here.
        if (o > 5) {
            Rect c;
            wm_window_get(current_window, 4, &c.x, &c.y, &c.w, &c.h);
            wm_object_change(ContentsTree, o, 0, c.x, c.y, c.w, c.h,
                             int16_t(ContentsTree[o].object_state & ~st_selected), 1);
        }
        if (open) {
            wm_window_open(w->handle, r.x, r.y, r.w, r.h);
            w->in_use = 1;
            raise_box(w);
        }
        last_made_current = uint8_t(w->handle);
    }
    make_current(w->handle, 1);
    if (redraw && !open) send_to_self(20, w->handle, &r);
    wm_mouse_form(0, nullptr);
    // A folder that could not be entered: the window goes up a level, now
    // that the read is over.
    if (could_not_enter && w->in_use) go_to_parent(w->handle);
    return 1;
}

int reread_window(int redraw) {
    DirWindow* w = find_window(current_window);
    if (!w || !w->listing) return 0;
    current_box = uint8_t(w->box_object);
    char drive = 0;
    char dir[path_size], name[entry_name_size], ext[4];
    split_path(w->listing->path_spec, &drive, dir, name, ext);
    return change_window_dir(w, 0, drive, dir, name, ext, 1, redraw);
}
