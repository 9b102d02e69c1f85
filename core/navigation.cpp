// Moving windows between places.

#include "core/navigation.h"
#include "config/settings.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "core/desktop.h"
#include "core/menus.h"
#include "fileops/engine.h"
#include "fileops/info_dialogs.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "tree/drive_tree.h"
#include "windows/display.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/selection.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Moves windows to other folders and drives, and decides what opening an item or asking for its
// information does. open_item and open_selection work out a target path and pass it to
// change_window_dir, which probes the place with DOS calls and then tries ever higher places until
// load_window_listing succeeds. A new listing replaces the old one only after it has been made, so
// a total failure leaves the window unchanged. In a pair, the tree half's selection sets the
// directory half's folder, and select_tree_path does the reverse. After a folder is renamed, the
// stored paths that lead through it are rewritten.
static void cut_at_last_backslash(char* dir) {
    char* p = find_last_char_dbcs(dir, '\\');
    if (p)
        *p = 0;
    else
        dir[0] = 0;
}

// Returns 1 when some listing was loaded, which may be a higher folder or the drives listing
// instead of the place asked for. With `quiet`, a folder that is gone turns into the drive's root
// without a message, as rereading needs; otherwise the user gets an alert.
int change_window_dir(DirWindow* w, int16_t o, char drive, const char* dir, const char* name, const char* ext,
                      int quiet, int redraw) {
    if (!w) return 0;
    char d[path_size];
    copy_text(d, dir ? dir : "", sizeof d);
    // The root is tried first, to tell a drive that can't be reached from a folder that is
    // missing. The carry flag and ax belong to the latest DOS call, so they are tested before the
    // next one.
    change_to_dir(drive, "");
    if (dos_regs.carry) {
        if (dos_regs.ax != dos_path_not_found) return 0;
        if (!quiet) {
            help_alert(alert_buttons(1), alert_cannot_open_item);
        } else {
            change_to_dir(drive, "");
            d[0] = 0;
        }
    } else {
        change_to_dir(drive, d);
        // A refused password doesn't end the attempt here; the listing is still loaded. Errors
        // other than a missing path return at once with the window unchanged.
        if (dos_regs.carry && dos_regs.ax != dos_invalid_password) {
            if (dos_regs.ax != dos_path_not_found) return 0;
            if (quiet) {
                change_to_dir(drive, "");
                d[0] = 0;
            } else {
                help_alert(alert_buttons(1), alert_cannot_open_item);
                return 0;
            }
        }
    }
    // The old listing stays until a new one is made, so a window whose
    // every place fails still shows what it showed.
    Rect r;
    wm_window_get(w->handle, wf_work_area, &r.x, &r.y, &r.w, &r.h);
    if (load_window_listing(w, 0, o, drive, d, name, ext, &r, redraw)) return 1;
    help_alert(alert_buttons(1), alert_cannot_open_item);
    if (d[0]) {
        // Climbs by stages: "A\B" is followed by "A", then by the root, then by the drives
        // listing. For "A" the cut leaves nothing, so the root comes next.
        cut_at_last_backslash(d);
        if (d[0] && load_window_listing(w, 0, o, drive, d, name, ext, &r, redraw)) return 1;
        if (load_window_listing(w, 0, o, drive, "", name, ext, &r, redraw)) return 1;
    }
    // A tree half has no drives listing of its own.
    if (drive == '@' || (w->kind & kind_tree_half)) return 0;
    return load_window_listing(w, 0, o, '@', "", "*", "*", &r, redraw);
}

int load_window_listing(DirWindow* w, int open, int16_t o, char drive, const char* dir, const char* name,
                        const char* ext, const Rect* rect, int redraw) {
    if (!w) return 0;
    wm_mouse_form(pointer_busy, nullptr);
    // Made before the old listing is freed, so a failure here costs the window nothing. The
    // pointer shape has to be put back on this way out too.
    DirListing* l = new_listing(drive, dir, name, ext);
    if (!l) {
        wm_mouse_form(pointer_arrow, nullptr);
        return 0;
    }
    free_listing(w->listing);
    w->listing = l;
    read_listing(w);
    // Copied right after the read, because the flag is global and the calls below may lead to
    // another read.
    int could_not_enter = listing_not_entered;
    compose_window_texts(w);
    set_window_text(w->handle, wf_title, w->title);
    set_window_text(w->handle, wf_info, w->info_line);
    Rect r = *rect;
    DirWindow* p = (w->kind & kind_tree_half) ? find_window(w->partner) : nullptr;
    // A tree half whose partner is not yet marked as a half skips this part: it is neither aligned
    // nor opened here.
    if (!p || (p->kind & (kind_dir_half | kind_tree_half))) {
        align_to_grid(&r.x, &r.y);
        // Objects 0 to 5 are the root and the boxes: never cleared here.
        if (o > 5) {
            Rect c;
            wm_window_get(current_window, wf_work_area, &c.x, &c.y, &c.w, &c.h);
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
    // A window that is just being opened gets no redraw message from here; that is for windows
    // already on the screen.
    if (redraw && !open) send_to_self(msg_redraw, w->handle, &r);
    wm_mouse_form(pointer_arrow, nullptr);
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
    // The path is split into local buffers because loading frees the listing that path_spec
    // belongs to. Object 0 is passed since there is no item to deselect.
    split_path(w->listing->path_spec, &drive, dir, name, ext);
    return change_window_dir(w, 0, drive, dir, name, ext, 1, redraw);
}

void cursor_to_object(DirWindow* w, int16_t o) {
    Rect work;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    Rect changed;
    // The other items lose their selection before this one gets it, so o ends up as the single
    // selected item of its box.
    set_all_states(w->handle, w->box_object, o, &work, &changed, st_selected, 0, 1);
    set_item_state(w->handle, w->box_object, o, &work, st_selected, 1, 1, 1);
    const TreeObject* b = &ContentsTree[w->box_object];
    const TreeObject* t = &ContentsTree[o];
    // Item positions are relative to the box, so the box's own position is added: box 8, item 40
    // and width 16 give 56.
    cursor_x = int16_t(b->x + t->x + t->w / 2);
    cursor_y = int16_t(b->y + t->y + t->h / 2);
}

// Row of an entry among the shown lines of a tree half (lines below a '+'
// line are hidden), or -1.
static int shown_row(const DirWindow* w, const FileEntry* target) {
    int n = 0;
    int guard = entry_pool_size;
    for (FileEntry* e = w->listing->first_entry; e && guard-- > 0; ++n) {
        if (e == target) return n;
        FileEntry* next = e->next;
        // Everything with a longer branch text belongs below this line. After a '+' line with
        // branch length 4, lines of length 8, 8 and 4 follow: the two 8s are passed over and the 4
        // is the next row.
        if (e->expand_mark == '+') {
            int len = text_length(e->branch);
            while (next && text_length(next->branch) > len) next = next->next;
        }
        e = next;
    }
    return -1;
}

void select_tree_path(const char* path) {
    DirWindow* w = find_window(current_window);
    if (!w || !(w->kind & kind_tree_half) || !w->listing || !path) return;
    Rect work;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    // The horizontal position is kept, as it is used again if the path is found. The tree is
    // filled from its first row to start from a known state.
    int16_t c = w->first_char;
    w->first_row = 0;
    fill_window(w, &work);
    FileEntry* first = w->listing->first_entry;
    FileEntry* e = first;
    int found = 0;
    int ran_out_early = 0;
    const char* p = path;
    while (e && *p) {
        char comp[path_size];
        int len = 0;
        while (p[len] && p[len] != '\\' && len < path_size - 2) ++len;
        std::memcpy(comp, p, size_t(len));
        comp[len] = 0;
        p += len;
        if (*p == '\\') ++p;
        // A drive's entry in the tree is named with a backslash, so "C:" becomes "C:\" before the
        // comparison, which is exact.
        if (len == 2 && comp[1] == ':') {
            comp[2] = '\\';
            comp[3] = 0;
        }
        if (!comp[0]) break;
        // Forward among e and its later siblings to the entry of that name,
        // skipping other entries with everything below them; the search
        // ends with the parent's subtree.
        int depth = text_length(e->branch);
        FileEntry* at = e;
        found = 0;
        // A shorter branch means the parent's subtree is over. Longer ones are lines below a
        // sibling and are passed without comparing names.
        while (at && text_length(at->branch) >= depth) {
            if (text_length(at->branch) == depth && std::strcmp(at->name, comp) == 0) {
                found = 1;
                break;
            }
            at = at->next;
        }
        if (!found) break;
        e = at;
        FileEntry* child = e->next;
        int more = *p != 0;
        // Goes down a level only if there is more path, this line is not collapsed and the next
        // line lies below it. Otherwise the walk ends here with the deepest folder that is shown.
        if (e->expand_mark != '+' && child && text_length(child->branch) > text_length(e->branch) && more) {
            e = child;
            continue;
        }
        ran_out_early = !more && e->expand_mark == '+';
        break;
    }
    int n = 0;
    if (found && e) {
        // If the last folder of the path is collapsed, the view moves two characters back: 5
        // becomes 3. If a name wasn't found, the first entry is taken and the view starts at
        // column 0.
        w->first_char = ran_out_early && c >= 2 ? int16_t(c - 2) : c;
        n = shown_row(w, e);
        if (n < 0) n = 0;
    } else {
        e = first;
        w->first_char = 0;
    }
    // Rows are laid out by the grid's columns per row.
    int cols = grid.columns > 0 ? grid.columns : 1;
    // Row 7 of the list with 3 columns gives grid row 2 and column 1.
    w->first_row = int16_t(n / cols);
    w->first_column = int16_t(n % cols);
    fill_window(w, &work);
    send_to_self(msg_redraw, w->handle, &work);
    // Object numbers are assigned when the window is filled, so this has to follow fill_window. An
    // entry without an object in view leaves the cursor where it was.
    if (e && e->object_ref >= first_item_object) cursor_to_object(w, e->object_ref);
}

int open_item(int16_t o) {
    DirWindow* w = find_window(current_window);
    FileEntry* e = nullptr;
    int matches = 0;
    void* a = w ? entry_for_object(w, o, &e, &matches) : nullptr;
    char drive = 0;
    char dir[path_size], name[entry_name_size], ext[4];
    dir[0] = name[0] = ext[0] = 0;
    if (e && w && w->listing) {
        // A tree listing's path has to be set from the selected line before it is split, or the
        // entry's name would be joined to the wrong folder.
        if (w->kind & kind_tree_half) set_tree_listing_dir(w->listing);
        split_path(w->listing->path_spec, &drive, dir, name, ext);
    }
    if (!a || !e) return 0;
    switch (assignment_type(a)) {
    case rule_files:
    case rule_exe_icon:
    case rule_application: return launch_file(a, matches, drive, dir, e->name);
    case rule_folders: {
        if ((e->attributes & attr_parent_item) && w) {
            // The parent entry does the same as choosing Close in the View menu.
            view_menu(obj_menu_close);
            return 0;
        }
        int len = text_length(dir);
        int with_separator = len ? len + 1 : 0;
        // Leaves room for the new name: a path of 238 characters gives 239 + 13 = 252 and passes,
        // one of 239 is refused.
        if (with_separator + 13 >= 253) {
            help_alert(alert_buttons(1), alert_cannot_open_item);
            return 0;
        }
        // The root's path is empty and gets no separator: "DOS" opened from the root gives "DOS",
        // from "A" it gives "A\DOS".
        if (len) {
            dir[len++] = '\\';
            dir[len] = 0;
        }
        append_text_bounded(dir, e->name, sizeof dir);
        // The window's path and its tree follow only a folder that is shown:
        // one that has gone leaves both as they were.
        int16_t first_row = w->first_row;
        // The new folder starts at its first row. The old row is put back if the change fails,
        // because the window then still shows the old folder.
        w->first_row = 0;
        if (!change_window_dir(w, o, drive, dir, name, ext, 0, 1)) {
            w->first_row = first_row;
            return 0;
        }
        if (w->kind & kind_dir_half) {
            // select_tree_path works on the current window, so the tree half is made current for
            // it and this half again afterwards.
            make_current(w->partner, 0);
            select_tree_path(w->path);
            make_current(w->handle, 0);
        }
        home_cursor();
        return 0;
    }
    case rule_drive: {
        const char* p = static_cast<IconRule*>(a)->pattern;
        char d = p ? p[0] : 0;
        if (change_window_dir(w, o, d, "", "*", "*", 0, 1)) home_cursor();
        return 0;
    }
    default: return 0;
    }
}

int open_selection() {
    DirWindow* w = find_window(current_window);
    if (!w) return 0;
    int16_t s = first_selected(w->box_object, 0);
    // An ordinary window or a directory half opens the item itself. What follows is for a tree
    // half, or for a window that has to become a pair again first.
    if (!(w->kind & kind_tree_half) && !w->rejoin_pair) return open_item(s);
    FileEntry* e = s && w->listing ? find_entry_by_object(w->listing->first_entry, s) : nullptr;
    int split = 0;
    if (w->rejoin_pair) {
        DirWindow* now = split_window(w);
        if (!now) return 0;
        w = now;
        split = 1;
    }
    if (!split) {
        DirWindow* d = find_window(w->partner);
        if (!d || !d->listing || !w->listing) return 0;
        make_current(d->handle, 0);
        // The directory half's place comes from the tree's selection.
        DirListing lent = *d->listing;
        // The copy joins the directory half's listing data with the tree's entries, so the folder
        // can be worked out from the tree's selection. Only the finished path goes back; the
        // directory half keeps its own entries.
        lent.first_entry = w->listing->first_entry;
        set_tree_listing_dir(&lent);
        copy_text(d->listing->path_spec, lent.path_spec, path_size);
        char drive = 0;
        char dir[path_size], name[entry_name_size], ext[4];
        split_path(d->listing->path_spec, &drive, dir, name, ext);
        // The name of a drive's root has a colon in second place and adds nothing to the path. Any
        // other folder is appended to its parent's path.
        if (e && e->name[1] != ':') {
            int len = text_length(dir);
            if (len && len + 1 < path_size) {
                dir[len++] = '\\';
                dir[len] = 0;
            }
            append_text_bounded(dir, e->name, sizeof dir);
        }
        d->first_row = 0;
        copy_text(name, "*", sizeof name);
        copy_text(ext, "*", sizeof ext);
        change_window_dir(d, current_box, drive, dir, name, ext, 0, 1);
        // The directory half is raised first and the tree second, so the tree half ends up current
        // and the user can go on moving in it.
        raise_box(d);
        top_window(d->handle, 0);
        raise_box(w);
        top_window(w->handle, 1);
    }
    make_current(w->handle, 0);
    if (split) home_cursor();
    return 0;
}

// Steps over a password part (';' up to the next backslash or the end).
static const char* skip_password(const char* p) {
    // In "A;PW\B" a pointer at the ';' moves on to the backslash. Double-byte characters are
    // stepped over whole, as their second byte can have the same value as a backslash.
    if (*p != ';') return p;
    while (*p && *p != '\\') p += is_lead_byte(uint8_t(*p)) && p[1] ? 2 : 1;
    return p;
}

static int upper_ascii(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Returns 1 when the start of spec was replaced, 0 when it didn't match and -1 when the result was
// too long and the drive's root was stored instead. Passwords in either path are left out of the
// comparison.
int replace_leading_path(char* spec, int size, const char* old_path, const char* new_path) {
    if (!spec || !old_path || !new_path || !old_path[0]) return 0;
    const char* s = spec;
    const char* p = old_path;
    int old_len = text_length(old_path);
    // "C:\A\" and "C:\A" name the same folder.
    if (old_len > 3 && old_path[old_len - 1] == '\\') --old_len;
    const char* old_end = old_path + old_len;
    while (p < old_end) {
        p = skip_password(p);
        if (p >= old_end) break;
        s = skip_password(s);
        if (is_lead_byte(uint8_t(*p)) && p + 1 < old_end) {
            // Both bytes of a double-byte character must agree exactly; changing the case of its
            // second byte would make it another character.
            if (s[0] != p[0] || s[1] != p[1]) return 0;
            s += 2;
            p += 2;
            continue;
        }
        if (!*s || upper_ascii(uint8_t(*s)) != upper_ascii(uint8_t(*p))) return 0;
        ++s;
        ++p;
    }
    // Only a whole component matches: C:\A is no prefix of C:\AB.
    const char* after = skip_password(s);
    // The password is skipped just for this test. s still points at it, so it is carried over:
    // with "C:\A" renamed to "C:\Z", "C:\A;X\*.*" becomes "C:\Z;X\*.*". An old path that ends in a
    // backslash, such as "C:\", is already a whole component.
    if (*after && *after != '\\' && old_path[old_len - 1] != '\\') return 0;
    char out[path_size];
    int new_len = text_length(new_path);
    // Without this, a new path ending in a backslash and a rest starting with one would give two
    // in a row.
    if (new_len > 3 && new_path[new_len - 1] == '\\' && *s == '\\') --new_len;
    int rest = text_length(s);
    // Strictly less, so the closing zero fits too. The result is built in a separate buffer
    // because s points into spec.
    if (new_len + rest < size && new_len + rest < path_size) {
        std::memcpy(out, new_path, size_t(new_len));
        std::memcpy(out + new_len, s, size_t(rest + 1));
        copy_text(spec, out, size);
        return 1;
    }
    // Too long for the buffer: the drive's root with the same mask.
    const char* mask = find_last_char_dbcs(spec, '\\');
    mask = mask ? mask + 1 : "*.*";
    // A mask of up to 12 characters is kept, the length of a name such as "README12.TXT"; a longer
    // one becomes "*.*".
    if (text_length(mask) > 12) mask = "*.*";
    char root[3 + entry_name_size];
    std::snprintf(root, sizeof root, "%c:\\%s", spec[0], mask);
    copy_text(spec, root, size);
    return -1;
}

// The folder a window shows, without a closing backslash ("C:" for a root).
static void folder_of(const char* path, char* out) {
    copy_text(out, path, path_size);
    char* p = find_last_char_dbcs(out, '\\');
    if (p) *p = 0;
}

static void folder_renamed(DirWindow* w, const char* old_name, const char* new_name) {
    char old_path[path_size];
    // The halves of a pair take the folder from their listing's path, other windows from their own
    // path field.
    folder_of((w->kind & (kind_dir_half | kind_tree_half)) ? w->listing->path_spec : w->path, old_path);
    if (text_length(old_path) + 1 + text_length(old_name) >= path_size) return;
    char new_path[path_size];
    copy_text(new_path, old_path, sizeof new_path);
    append_text_bounded(old_path, "\\", sizeof old_path);
    append_text_bounded(old_path, old_name, sizeof old_path);
    append_text_bounded(new_path, "\\", sizeof new_path);
    append_text_bounded(new_path, new_name, sizeof new_path);
    tree_rename_folder(old_path, new_name);
    // The panels' own windows follow; the current one shows the parent.
    for (int i = 0; i < 2; ++i) {
        DirWindow* other = &window_pool[i];
        if (other == w || !other->in_use || !other->listing) continue;
        replace_leading_path(other->listing->path_spec, path_size, old_path, new_path);
    }
    refresh_drive_windows(w);
}

int show_item_info(int16_t o) {
    DirWindow* w = find_window(current_window);
    FileEntry* e = nullptr;
    void* a = w ? entry_for_object(w, o, &e, nullptr) : nullptr;
    if (!a || !e || !w->listing) return 0;
    if (w->kind & kind_tree_half) set_tree_listing_dir(w->listing);
    switch (assignment_type(a)) {
    case rule_files:
    case rule_exe_icon:
        // The windows are read again only if the dialog reports a change.
        if (file_information(w->listing->path_spec, e)) refresh_drive_windows(w);
        return 0;
    case rule_folders: {
        if (e->attributes & attr_parent_item) {
            void* t = nullptr;
            wm_resource_address(rt_tree, tree_parent_information, &t);
            TreeObject* tree = static_cast<TreeObject*>(t);
            if (!tree) return 0;
            run_dialog(tree, 0, -1, 1);
            tree[obj_parent_information_ok].object_state = 0;
            return 0;
        }
        char old_name[entry_name_size];
        // The old name is saved first, as e->name holds the new one once the dialog has renamed
        // the folder. folder_renamed needs both.
        copy_text(old_name, e->name, sizeof old_name);
        if (folder_information(w->listing->path_spec, e) == folder_renamed_answer)
            folder_renamed(w, old_name, e->name);
        return 0;
    }
    case rule_drive: drive_information(char(e->drive_letter)); return 0;
    default: return 0;
    }
}
