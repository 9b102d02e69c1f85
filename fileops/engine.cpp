// Copying, deleting and new folders.  Every operation counts first and then
// works; folder trees are walked level by level with a fixed stack of
// search records, no recursion.  A copy is written under a temporary name
// beside its target and only put in its place once it is complete, so no
// error ever costs the old target.

#include "fileops/engine.h"

#include "config/desktop.h"
#include "config/file_io.h"
#include "core/desktop.h"
#include "core/mouse.h"
#include "core/navigation.h"
#include "fileops/info_dialogs.h"
#include "platform/dos.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"
#include "tree/drive_tree.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

namespace {

// One set of walking and item code serves all three kinds. op_count changes nothing on disk; it
// only adds to the counters that the dialogs start from.
enum : int { op_count = 0, op_delete = 1, op_copy = 2 };

// There is one search record per level: the starting folder is level 0 and level 9 is the deepest
// that is searched. A folder found at level 9 ends the walk with an alert.
constexpr int walk_levels = 10;
constexpr uint16_t walk_attributes = 0x16;  // hidden, system and folders
constexpr int32_t copy_block_max = 65520;
constexpr int32_t copy_block_reserve = 512;
constexpr int counter_size = 12;  // ten digits, NUL and a spare

// Offsets in a DOS search record.
constexpr int rec_attributes = 21;
constexpr int rec_time = 22;
constexpr int rec_date = 24;
constexpr int rec_size = 26;
constexpr int rec_name = 30;

// DOS continues a search from the record at the current transfer address. With a record for each
// level, going back to a parent folder only needs the address set to that level's record before
// find_next().
uint8_t search_stack[walk_levels][search_record_size];
// Shared by the walk and the item routines. Between steps both paths hold folder + "\*.*"; a step
// puts a name in the place of the mask and restores the mask afterwards. dest_path has a meaning
// only during a copy.
char source_path[dos_path_size];
char dest_path[dos_path_size];
// Left behind by an op_count pass and taken over as the starting values of files_left and
// folders_left, so the counting pass must directly precede the delete or copy it belongs to.
uint32_t count_files, count_folders, count_bytes;
uint32_t files_left, folders_left;
void* copy_buffer;
uint16_t copy_size;

// The count dialog while it serves as the progress display.
TreeObject* progress;
// Set by start_progress() and valid only while progress is not null.
Rect progress_rect;
int16_t progress_files_obj, progress_folders_obj;

// Starting item of a delete without dialog, painted over when done.
int16_t blank_object = -1;

// Put together byte by byte, so neither alignment nor host byte order matters: the bytes 34 12
// give 0x1234.
uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t long_at(const uint8_t* p) { return uint32_t(word_at(p)) | uint32_t(word_at(p + 2)) << 16; }

// The alert of the last DOS call's error, when it failed.
int report_error() {
    // Answering 1 on success lets callers write ok = report_error() as check and report in one. It
    // reads dos_regs, so no other DOS call may come between the one being checked and this.
    if (!dos_regs.carry) return 1;
    wm_error_alert(int16_t(dos_regs.ax));
    return 0;
}

// For codes that do not come from dos_regs, such as fio_last_error() or a refusal decided here.
// The constant 0 lets callers return it or assign it to ok.
int report_code(int16_t code) {
    wm_error_alert(code);
    return 0;
}

int too_deep() {
    // Serves for two limits: folders beyond the levels of the walk, and paths that would outgrow
    // their buffer.
    help_alert(alert_buttons(1), alert_folders_too_deep);
    return 0;
}

char* mask_of(char* path) {
    // The result points at the separator itself, or at the closing NUL when there is none. The
    // search has to know double-byte characters, because the second byte of one can have the value
    // of a backslash.
    char* slash = find_last_char_dbcs(path, '\\');
    return slash ? slash : path + text_length(path);
}

// The path steps.  Each checks the room left before it appends and answers
// 0 when the result would not fit.
int mask_into_path(char* path) {
    // The 5 is the four characters of the mask plus NUL. In "A:\TOOLS\READ.ME" the last separator
    // is at offset 8, so 13 bytes are needed and the result is "A:\TOOLS\*.*".
    char* m = mask_of(path);
    if (m - path + 5 > dos_max_path) return 0;
    move_bytes(m, "\\*.*", 5);
    return 1;
}

int name_into_path(char* path, const char* name) {
    // Everything from the last separator on is replaced, be it a mask or an earlier name:
    // "C:\DATA\*.*" with "A.TXT" becomes "C:\DATA\A.TXT". When the answer is 0 the path is
    // unchanged.
    char* m = mask_of(path);
    int n = text_length(name);
    if (m - path + 1 + n > dos_max_path) return 0;
    m[0] = '\\';
    move_bytes(m + 1, name, n + 1);
    return 1;
}

// Puts "\*.*" after the whole path, which names a folder.
int append_mask(char* path) {
    int n = text_length(path);
    if (n + 4 > dos_max_path) return 0;
    move_bytes(path + n, "\\*.*", 5);
    return 1;
}

// "C:\A\*.*" with "B" becomes "C:\A\B\*.*". If the name fits but the mask does not, the path is
// left as "C:\A\B", so a caller must give up on 0.
int enter_subfolder(char* path, const char* name) { return name_into_path(path, name) && append_mask(path); }

// Two cuts are needed: "C:\A\B\*.*" first loses its mask, then the mask takes the place of "\B",
// which gives "C:\A\*.*". The path must end in the mask on entry.
void leave_subfolder(char* path) {
    *mask_of(path) = 0;
    mask_into_path(path);
}

// The one spelling of a place, so that paths through other drive letters,
// cases and password parts compare equal: DOS's truename, or, when DOS
// cannot resolve the path, the path in upper case without its password
// parts (";..." up to the next separator).
void canonical_path(const char* path, char* out) {
    if (true_name(path, out)) {
        to_upper(out);
        return;
    }
    int j = 0;
    int skipping = 0;
    for (int i = 0; path[i] && j < dos_max_path; ++i) {
        char c = path[i] == '/' ? '\\' : path[i];
        // Tested before the character is copied, so the separator that ends a password part is
        // itself kept: "c:/a;pw/b" comes out as "C:\A\B".
        if (c == '\\') skipping = 0;
        if (c == ';') skipping = 1;
        if (!skipping) out[j++] = c;
    }
    out[j] = 0;
    to_upper(out);
}

int same_path(const char* a, const char* b) {
    char ca[dos_path_size], cb[dos_path_size];
    canonical_path(a, ca);
    canonical_path(b, cb);
    // The length includes the NUL, so a path that is only the beginning of the other does not
    // count as equal.
    return compare_bytes(ca, cb, text_length(ca) + 1) == 0;
}

// The folder part of a path (up to its last separator), canonical.
void canonical_folder(const char* path, char* out) {
    // A mask or file name goes together with its separator: a canonical "C:\DATA\*.*" gives
    // "C:\DATA", and "C:\*.*" gives "C:". The result never ends in the separator it was cut at,
    // which copy_into_itself() relies on.
    canonical_path(path, out);
    *mask_of(out) = 0;
}

void format_counter(char* out, uint32_t n) {
    char digits[counter_size];
    int i = 0;
    // Digits are produced lowest first and turned round below: 305 is stored as 5, 0, 3. Testing
    // at the end of the loop makes 0 come out as "0" and not as an empty text.
    do {
        digits[i++] = char('0' + n % 10);
        n /= 10;
    } while (n && i < counter_size - 1);
    int j = 0;
    while (i) out[j++] = digits[--i];
    out[j] = 0;
}

void show_counter(int16_t obj, uint32_t n, int redraw) {
    // Without a dialog the object numbers passed in may be unset or left from an earlier
    // operation, so nothing may be touched. redraw is 0 while the dialog is being filled before it
    // is first shown.
    if (!progress) return;
    char text[counter_size];
    format_counter(text, n);
    set_object_text(progress, obj, text);
    if (redraw)
        wm_object_draw(progress, obj, 0, progress_rect.x, progress_rect.y, progress_rect.w, progress_rect.h);
}

void redraw_progress() {
    if (progress)
        wm_object_draw(progress, 0, 8, progress_rect.x, progress_rect.y, progress_rect.w, progress_rect.h);
}

// Paints the item's area over (colour 0) for a delete without dialog,
// through the window's visible rectangles.
void blank_item(int16_t obj) {
    DirWindow* w = find_window(current_window);
    // Object 0 is refused as well as -1: operate_on_drive() points every entry at object 0, the
    // root of the contents tree, which is no single item to paint over.
    if (obj <= 0 || obj >= contents_objects || !w) return;
    Rect area;
    absolute_rect(ContentsTree, obj, &area);
    int hidden = 0;
    // The pointer is hidden only if it was shown, and shown again only if hidden here, so the two
    // calls stay balanced.
    if (last_mouse_form == pointer_show) {
        wm_mouse_form(pointer_hide, nullptr);
        hidden = 1;
    }
    Rect work, v;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    wm_window_get(w->handle, wf_first_rect, &v.x, &v.y, &v.w, &v.h);
    // An empty rectangle marks the end of the list; the guard ends the loop after 1000 rectangles
    // even if none arrives.
    int guard = 1000;
    while (v.w > 0 && v.h > 0 && guard-- > 0) {
        // Starts as the whole item and is narrowed by the visible rectangle and then by the work
        // area, so other windows and this window's frame are not painted on.
        Rect clip = area;
        if (rect_intersect(&v, &clip) && rect_intersect(&work, &clip)) {
            gr_set_fill_colour(0);
            fill_rect(mode_replace, 1, 1, clip.x, clip.y, clip.w, clip.h);
        }
        wm_window_get(w->handle, wf_next_rect, &v.x, &v.y, &v.w, &v.h);
    }
    if (hidden) wm_mouse_form(pointer_show, nullptr);
}

TreeObject* resource_tree(int16_t index) {
    // Stays null when the lookup sets nothing; callers test for that before they use the tree.
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

// The last component of a path.
const char* last_part(const char* path) {
    const char* slash = find_last_char_dbcs(path, '\\');
    return slash ? slash + 1 : path;
}

// The name-conflict dialog: 6 stop, 7 skip, 8 go on with the name in out.
int16_t ask_new_name(const char* source, const char* proposed, char* out) {
    TreeObject* tree = resource_tree(tree_name_conflict);
    // Without the dialog no name can be obtained, so the answer is stop and out is left unset.
    if (!tree) return obj_name_conflict_stop;
    char field[entry_name_size];
    name_to_field(last_part(source), field);
    set_object_text(tree, obj_name_conflict_source_name, field);
    name_to_field(proposed, field);
    // An empty proposal leaves the field blank; it is used when the item would land on itself and
    // no name can sensibly be suggested.
    set_object_text(tree, obj_name_conflict_new_name, proposed[0] ? field : "");
    int16_t exit;
    for (;;) {
        // The top bit is masked off so that the result can be used as an object index.
        exit = int16_t(run_dialog(tree, obj_name_conflict_new_name, help_name_conflict, 1) & 0x7FFF);
        // The button that ended the dialog is still marked selected and would be drawn pressed the
        // next time.
        if (exit > 0) tree[exit].object_state &= uint16_t(~st_selected);
        redraw_progress();
        if (exit != obj_name_conflict_go_on) break;
        get_object_text(tree, obj_name_conflict_new_name, field, sizeof field);
        field_to_name(field, out);
        // An empty name also leaves the loop. What it means is up to the caller: copy_file()
        // passes over the file, while the folder branch of process_entries() ends the operation.
        if (!out[0] || legal_name(out)) break;
        help_alert_text(alert_buttons(1), alert_bad_name, out);
    }
    return exit;
}

// Answers 1 when a file of that path exists, 0 when not, -1 after
// reporting another error.
int file_exists(const char* path) {
    // Existence is tested by opening for reading. Only "file not found" counts as absent; an error
    // such as a missing path or a refused open is reported and must not be taken for a free name.
    uint16_t h = open_file(path, 0);
    if (!dos_regs.carry) {
        close_file(h);
        return 1;
    }
    if (dos_regs.ax == dos_file_not_found) return 0;
    report_error();
    return -1;
}

}  // namespace

// Copies s to t with the source's time, date and attributes.  1 goes on
// with the next item, 0 ends the operation.
int copy_file(const char* s, char* t, uint16_t time, uint16_t date, uint8_t attributes) {
    // Still needed after the loop, where it decides between replacing and renaming. A newly chosen
    // name goes round again, because it may be taken too. The name is written into t itself, so t
    // must be a full path buffer.
    int exists;
    for (;;) {
        exists = file_exists(t);
        if (exists < 0) return 0;
        if (!exists) break;
        int self = same_path(s, t);
        // With confirm_replace off an existing target is overwritten without a question, but a
        // file copied onto itself still needs another name.
        if (!confirm_replace && !self) break;
        char name[entry_name_size];
        int16_t exit = ask_new_name(s, self ? "" : last_part(t), name);
        // Skipping answers 1, as a finished copy does, so the operation goes on with the next
        // item; stop answers 0 and ends it.
        if (exit == obj_name_conflict_skip) return 1;
        if (exit != obj_name_conflict_go_on) return 0;
        if (!name[0]) return 1;
        char* last = const_cast<char*>(last_part(t));
        char current[entry_name_size];
        move_bytes(current, last, entry_name_size);
        to_upper(current);
        to_upper(name);
        if (compare_bytes(current, name, text_length(name) + 1) == 0) {
            // The same name overwrites, except over the source itself.
            if (self) continue;
            break;
        }
        if (!name_into_path(t, name)) return too_deep();
    }

    // Read past the file layer's copies of small files: each block is
    // read once, straight into the transfer buffer.
    int in = open_file(s, 0);
    if (dos_regs.carry) return report_error();
    char temp[dos_path_size];
    // The temporary file lies in the target's own folder, so the finished copy can be put in place
    // by renaming and its data need not be moved again.
    int out = fio_create_beside(t, temp, sizeof temp);
    if (!out) {
        report_error();
        fio_close(in);
        return 0;
    }
    int ok = 1;
    for (;;) {
        int n = read_file(uint16_t(in), copy_buffer, copy_size);
        if (dos_regs.carry) {
            ok = report_error();
            break;
        }
        if (n == 0) break;
        int written = fio_write(out, copy_buffer, n);
        if (written < 0) {
            ok = report_error();
            break;
        }
        // A full disk shows as a short count without an error, so there is no DOS code to report
        // and it gets its own alert.
        if (written < n) {
            help_alert(alert_buttons(1), alert_target_disk_full);
            ok = 0;
            break;
        }
    }
    if (ok) {
        // Has to follow the last write, which would otherwise stamp the file with the present
        // time, and needs the handle still open.
        set_file_time(uint16_t(out), time, date);
        ok = report_error();
    }
    // Reached after success and failure alike. Both handles must be closed before the file is
    // renamed or deleted by its path.
    fio_close(out);
    fio_close(in);
    // A new file is already a plain archive file; only other attributes
    // cost a call.
    uint16_t kept = uint16_t(attributes & (attr_read_only | attr_hidden | attr_system | attr_archive));
    if (ok && (kept & uint16_t(~attr_archive))) {
        file_attributes(temp, 1, kept);
        ok = report_error();
    }
    if (ok) {
        // Errors of these two calls are fetched with fio_last_error(), hence report_code() in
        // place of report_error().
        ok = exists ? fio_replace(temp, t) : fio_rename(temp, t);
        if (!ok) report_code(int16_t(fio_last_error()));
    }
    if (!ok) {
        // The attributes are cleared first because the copy may already be read-only, and DOS
        // refuses to delete a read-only file.
        file_attributes(temp, 1, 0);
        fio_delete(temp);
    }
    return ok;
}

namespace {

// One file found in a walk or selected in a listing: source and
// destination are folder + "\*.*" and come back so.
int handle_file(int kind, const char* name, uint32_t size, uint16_t time, uint16_t date, uint8_t attributes) {
    // Counting needs no path, so it returns before source_path is changed and before the progress
    // counters are touched.
    if (kind == op_count) {
        ++count_files;
        count_bytes += size;
        return 1;
    }
    if (!name_into_path(source_path, name)) return too_deep();
    int ok = 1;
    if (kind == op_delete) {
        delete_file(source_path);
        ok = report_error();
    } else {
        if (!name_into_path(dest_path, name)) {
            mask_into_path(source_path);
            return too_deep();
        }
        ok = copy_file(source_path, dest_path, time, date, attributes);
        // copy_file() may have put another name into dest_path; restoring the mask drops whichever
        // name is there.
        mask_into_path(dest_path);
    }
    mask_into_path(source_path);
    // The test keeps the unsigned counter from wrapping when more files turn up than were counted.
    // Skipped files count down too.
    if (files_left) --files_left;
    show_counter(progress_files_obj, files_left, 1);
    return ok;
}

// 1 when a window shows the folder of path (folder + "\*.*").
int folder_is_shown(const char* path) {
    char folder[dos_path_size], shown[dos_path_size];
    canonical_folder(path, folder);
    for (int i = 0; i < window_pool_size; ++i) {
        DirWindow* w = &window_pool[i];
        // A listing that starts with '@' shows drives and has no folder path to compare.
        if (!w->in_use || !w->listing || w->listing->path_spec[0] == '@') continue;
        canonical_folder(w->listing->path_spec, shown);
        if (compare_bytes(folder, shown, text_length(folder) + 1) == 0) return 1;
    }
    return 0;
}

int folder_done(int kind) {
    if (kind == op_count) {
        ++count_folders;
        return 1;
    }
    int ok = 1;
    if (kind == op_delete) {
        // The walk comes here once a folder's entries are done, so children go before their
        // parents. A folder that a window shows is not removed; it is reported with DOS's error
        // for the current folder.
        if (folder_is_shown(source_path)) {
            ok = report_code(dos_current_folder);
        } else {
            *mask_of(source_path) = 0;
            ok = remove_dir(source_path);
            if (!ok) report_error();
            // remove_dir() needed the path without its mask. The mask goes back on because
            // leave_subfolder() takes off first the mask and then the folder name.
            append_mask(source_path);
        }
    }
    if (folders_left) --folders_left;
    show_counter(progress_folders_obj, folders_left, 1);
    return ok;
}

// Makes the destination folder of a walk (dest_path holds its path);
// an existing one is merged.
int make_dest_folder() {
    if (make_dir(dest_path)) return 1;
    // DOS answers access denied when the name is already there, so this code is taken as leave to
    // merge.
    if (dos_regs.ax == dos_access_denied) return 1;
    return report_error();
}

// Walks the folder of source_path (folder + "\*.*") level by level.
// quiet: a password prompt the user cancelled (86) ends the walk without
// a report.
int walk_folder(int kind, int quiet) {
    void* saved = get_transfer_address();
    int d = 0;
    int ok = 1;
    set_transfer_address(search_stack[0]);
    int found = find_first(source_path, walk_attributes);
    // Each round starts from the result of the last search at level d. A hit is handled, or
    // entered if it is a folder; a miss means the level is finished, so folder_done() runs and the
    // walk goes back up to continue the parent's search.
    for (;;) {
        if (!found) {
            // A finished search ends with "no more files", and a first search without a match can
            // give "file not found"; both are normal ends. Any other code is a real error. ax must
            // still be that of the search call.
            if (dos_regs.ax != dos_no_more_files && dos_regs.ax != dos_file_not_found) {
                ok = quiet && dos_regs.ax == dos_invalid_password ? 0 : report_error();
                break;
            }
            if (!folder_done(kind)) {
                ok = 0;
                break;
            }
            if (d == 0) break;
            leave_subfolder(source_path);
            if (kind == op_copy) leave_subfolder(dest_path);
            --d;
            set_transfer_address(search_stack[d]);
            found = find_next();
            continue;
        }
        const uint8_t* rec = search_stack[d];
        const char* name = reinterpret_cast<const char*>(rec + rec_name);
        uint8_t attributes = rec[rec_attributes];
        if (attributes & attr_folder) {
            // Passes over the "." and ".." entries, which would lead back into the same folder or
            // its parent. An ordinary folder name does not begin with a dot.
            if (name[0] != '.') {
                // The walk keeps to ten levels; a deeper folder is an error,
                // never passed over without a word.
                if (d >= walk_levels - 1) {
                    ok = too_deep();
                    break;
                }
                if (!enter_subfolder(source_path, name)) {
                    ok = too_deep();
                    break;
                }
                if (kind == op_copy) {
                    // The order matters: the folder must be made while dest_path ends in its name,
                    // before the mask is appended for the files inside it.
                    if (!name_into_path(dest_path, name) || !make_dest_folder() || !append_mask(dest_path)) {
                        ok = 0;
                        break;
                    }
                }
                ++d;
                set_transfer_address(search_stack[d]);
                found = find_first(source_path, walk_attributes);
                continue;
            }
        } else if (!handle_file(kind, name, long_at(rec + rec_size), word_at(rec + rec_time),
                                word_at(rec + rec_date), attributes)) {
            ok = 0;
            break;
        }
        // Set again at every step, since find_next() continues from whichever record the transfer
        // address names.
        set_transfer_address(search_stack[d]);
        found = find_next();
    }
    set_transfer_address(saved);
    if (kind == op_delete && !progress) blank_item(blank_object);
    return ok;
}

int takes_part(const FileEntry* e) {
    // The -1 test must come first, as object_ref is used as an index right after it. The entry for
    // the parent folder never takes part, even when selected.
    return e->object_ref != -1 && (ContentsTree[e->object_ref].object_state & st_selected) &&
           !(e->attributes & attr_parent_item);
}

// A copy of the folder P into D is refused when D lies inside one of the
// selected folders, however drive letters, case and password parts spell
// the two.
int copy_into_itself(const char* from, FileEntry* first, const char* to) {
    char p[dos_path_size], t[dos_path_size];
    canonical_folder(from, p);
    canonical_folder(to, t);
    int n = text_length(p);
    // t must continue with a separator, so "C:\AB" is not taken to lie inside "C:\A". When both
    // are the same folder t[n] is NUL and the copy is allowed; clashes are then settled by asking
    // for new names.
    if (compare_bytes(p, t, n) != 0 || t[n] != '\\') return 0;
    const char* f = t + n + 1;
    const char* end = find_char(f, '\\');
    // Only the first component below the source folder counts. Copying from "C:\A" to "C:\A\B\C"
    // leaves "B\C", so len is 1 and the copy is refused if folder B is selected.
    int len = end ? int(end - f) : text_length(f);
    for (FileEntry* e = first; e; e = e->next) {
        if (!takes_part(e) || !(e->attributes & attr_folder)) continue;
        char name[entry_name_size];
        move_bytes(name, e->name, entry_name_size);
        to_upper(name);
        if (text_length(name) == len && compare_bytes(name, f, len) == 0) return 1;
    }
    return 0;
}

// 1 when the folder of path (folder + "\*.*") is itself named name: a
// folder dropped onto a folder of its own name is merged into it.
int last_folder_named(const char* path, const char* name) {
    char folder[dos_path_size], wanted[entry_name_size];
    canonical_folder(path, folder);
    move_bytes(wanted, name, entry_name_size);
    wanted[entry_name_size - 1] = 0;
    to_upper(wanted);
    const char* last = last_part(folder);
    return compare_bytes(last, wanted, text_length(wanted) + 1) == 0;
}

void start_progress(int kind) {
    progress = nullptr;
    // With the confirmation switched off progress stays null. That one pointer also silences the
    // counters and, for a delete, turns on painting over the items.
    if (kind == op_copy ? !confirm_copy : !confirm_delete) return;
    TreeObject* tree = resource_tree(kind == op_copy ? tree_copy_count : tree_delete_count);
    if (!tree) return;
    progress_files_obj = kind == op_copy ? obj_copy_count_file_count : obj_delete_count_file_count;
    progress_folders_obj = kind == op_copy ? obj_copy_count_folder_count : obj_delete_count_folder_count;
    progress = tree;
    show_counter(progress_files_obj, count_files, 0);
    show_counter(progress_folders_obj, count_folders, 0);
    wm_dialog_center(tree, &progress_rect.x, &progress_rect.y, &progress_rect.w, &progress_rect.h);
}

void end_progress() {
    // Makes the call harmless on each way out of process_entries(), whether or not a dialog was
    // opened.
    if (!progress) return;
    wm_dialog_area(3, 0, 0, 0, 0, progress_rect.x, progress_rect.y, progress_rect.w, progress_rect.h);
    progress = nullptr;
    repair_behind_dialog();
}

}  // namespace

int process_entries(int kind, const char* source, FileEntry* first, const char* dest, int16_t x, int16_t y) {
    show_busy(1);
    // Taken from the preceding op_count pass. In such a pass itself these values go unused.
    files_left = count_files;
    folders_left = count_folders;
    if (kind == op_count) {
        count_files = count_folders = count_bytes = 0;
    } else {
        start_progress(kind);
        if (progress) {
            int16_t go = kind == op_copy ? obj_copy_count_copy : obj_delete_count_delete;
            int16_t exit =
                int16_t(run_dialog(progress, go, kind == op_copy ? help_copy : help_delete, 0) & 0x7FFF);
            if (exit > 0) progress[exit].object_state &= uint16_t(~st_selected);
            if (exit != go) {
                end_progress();
                show_busy(0);
                return 0;
            }
            show_busy(1);
        }
    }
    if (kind == op_copy) {
        int32_t block = fio_largest_free();
        // The cap keeps the size within the 16 bits of copy_size. With 100000 bytes free the
        // buffer gets 65520 - 512 = 65008; with 1000 free only 488 would remain, less than the 512
        // demanded, and the copy is refused.
        if (block > copy_block_max) block = copy_block_max;
        block -= copy_block_reserve;
        copy_buffer = block >= copy_block_reserve ? fio_alloc(block) : nullptr;
        if (!copy_buffer) {
            end_progress();
            show_busy(0);
            return report_code(dos_insufficient_memory);
        }
        copy_size = uint16_t(block);
    }
    int ok = 1;
    FileEntry* next = nullptr;
    for (FileEntry* e = first; e && ok; e = next) {
        next = e->next;
        if (!takes_part(e)) continue;
        // Both paths are built afresh for each entry, because copying a folder leaves dest_path
        // inside the folder it made. Setting the mask also replaces a narrower one in source, so
        // walks see all files.
        move_bytes(source_path, source, text_length(source) + 1);
        if (!mask_into_path(source_path)) {
            ok = too_deep();
            break;
        }
        if (kind == op_copy) {
            move_bytes(dest_path, dest, text_length(dest) + 1);
            if (!mask_into_path(dest_path)) {
                ok = too_deep();
                break;
            }
            if (!progress) {
                Rect r;
                absolute_rect(ContentsTree, e->object_ref, &r);
                wm_move_box(r.w, r.h, r.x, r.y, x, y);
            }
        }
        if (e->attributes & attr_folder) {
            if (!enter_subfolder(source_path, e->name)) {
                ok = too_deep();
                break;
            }
            if (kind == op_copy && !last_folder_named(dest_path, e->name)) {
                char name[entry_name_size];
                move_bytes(name, e->name, entry_name_size);
                // Ends when a folder was made or an existing one may be merged into. Only if the
                // folder found there is the source itself does it ask for a name and try again.
                for (;;) {
                    if (!name_into_path(dest_path, name)) {
                        ok = too_deep();
                        break;
                    }
                    if (make_dir(dest_path)) break;
                    if (dos_regs.ax != dos_access_denied) {
                        ok = report_error();
                        break;
                    }
                    char src_folder[dos_path_size], dst_folder[dos_path_size];
                    canonical_folder(source, src_folder);
                    // dest_path ends in the folder's name, so this gives its parent. Copying B
                    // from "C:\A" into "C:\A" finds "C:\A\B" taken and gets "C:\A" on both sides,
                    // so another name is needed.
                    canonical_folder(dest_path, dst_folder);
                    if (compare_bytes(src_folder, dst_folder, text_length(src_folder) + 1) != 0) break;
                    // A copy into the folder that holds it: another name.
                    int16_t exit = ask_new_name(e->name, "", name);
                    // Unlike for a file, skip and an empty name end the whole operation here, just
                    // as stop does.
                    if (exit != obj_name_conflict_go_on || !name[0]) {
                        ok = 0;
                        break;
                    }
                }
                // The breaks above leave only the naming loop; this one passes a failure on to the
                // loop over the entries.
                if (!ok) break;
                if (!append_mask(dest_path)) {
                    ok = too_deep();
                    break;
                }
            }
            blank_object = e->object_ref;
            ok = walk_folder(kind, 0);
        } else {
            ok = handle_file(kind, e->name, e->size, e->time, e->date, e->attributes);
            if (ok && kind == op_delete && !progress) blank_item(e->object_ref);
        }
    }
    if (kind == op_copy) {
        fio_free(copy_buffer);
        copy_buffer = nullptr;
    }
    end_progress();
    show_busy(0);
    return ok;
}

int count_tree(const char* path, uint32_t* files, uint32_t* folders, uint32_t* bytes) {
    // path must already end in a mask, as walk_folder() expects. The starting folder is counted
    // too, so a folder with one subfolder gives 2. After a failure the results hold what was
    // counted up to then.
    count_files = count_folders = count_bytes = 0;
    int ok = 0;
    int n = text_length(path);
    if (n <= dos_max_path) {
        move_bytes(source_path, path, n + 1);
        ok = walk_folder(op_count, 1);
    }
    *files = count_files;
    *folders = count_folders;
    *bytes = count_bytes;
    return ok;
}

int operate_on_listing(int kind, DirListing* l, const char* dest, int16_t x, int16_t y) {
    if (!l) return 0;
    if (kind == op_copy && copy_into_itself(l->path_spec, l->first_entry, dest)) {
        help_alert(alert_buttons(1), alert_copy_into_itself);
        return 0;
    }
    process_entries(op_count, l->path_spec, l->first_entry, dest, x, y);
    // Even an empty folder counts as one, so two zeros mean there is nothing to work on and no
    // dialog is opened.
    if (count_files == 0 && count_folders == 0) return 0;
    return process_entries(kind, l->path_spec, l->first_entry, dest, x, y);
}

namespace {

// Runs the operation on the whole root of a drive: its entries all point at
// object 0 of the contents tree, selected for the duration.
int operate_on_drive(int kind, char drive, const char* dest) {
    DirListing* l = new_listing(drive, "", "*", "*");
    if (!l) return 0;
    // A window outside the pool, present only because read_listing() takes its listing from one.
    DirWindow tmp = {};
    tmp.listing = l;
    tmp.in_use = 0;
    int ok = 0;
    if (read_listing(&tmp)) {
        for (FileEntry* e = l->first_entry; e; e = e->next) e->object_ref = 0;
        uint16_t state = ContentsTree[0].object_state;
        ContentsTree[0].object_state |= st_selected;
        ok = operate_on_listing(kind, l, dest, 0, 0);
        // Puts the whole state back, not just the selected bit, so a root that was selected before
        // stays so.
        ContentsTree[0].object_state = state;
    }
    free_entries_plain(l->first_entry);
    // The entries are already freed; with the pointer cleared free_listing() finds none to free
    // again.
    l->first_entry = nullptr;
    free_listing(l);
    return ok;
}

}  // namespace

void refresh_drive_windows(DirWindow* w) {
    if (!w || !w->listing) return;
    char drive = w->listing->path_spec[0];
    // In a listing of drives the letter stands behind the '@'.
    if (drive == '@') drive = w->listing->path_spec[1];
    show_busy(1);
    uint8_t window = current_window;
    for (int n = window_pool_size - 1; n >= 0; --n) {
        DirWindow* v = window_at_position(n);
        if (!v || !v->in_use || v->handle <= 0 || v->handle == refresh_skip || !v->listing) continue;
        char c = v->listing->path_spec[0];
        if (c == '@') continue;
        // Clearing bit 0x20 makes the letters compare without regard to case: 'c' is 0x63 and
        // becomes 0x43, 'C'.
        if ((c & 0xDF) != (drive & 0xDF)) continue;
        make_current(v->handle, 0);
        reread_window(1);
    }
    make_current(window, 0);
    show_busy(0);
}

int drop_items(int16_t source, int16_t target, int16_t object, int16_t x, int16_t y) {
    DirWindow* s = find_window(source);
    DirWindow* t = find_window(target);
    if (!s || !t || !s->listing || !t->listing) return 0;
    int drives = t->listing->path_spec[0] == '@';
    if (drives && object <= 3) return 0;
    FileEntry* item = nullptr;
    // A drop on the background or on a plain file goes into the folder the window shows. The tests
    // below are ordered so that a later match wins, a drive item over all others.
    int type = rule_files;
    if (object > 0) {
        item = find_entry_by_object(t->listing->first_entry, object);
        if (item) type = item->assignment ? assignment_type(item->assignment) : rule_files;
        if (item && (item->attributes & attr_folder) && !item->assignment) type = rule_folders;
        if (item && (item->attributes & attr_drive_item)) type = rule_drive;
    }
    if (s->kind & kind_tree_half) {
        set_tree_listing_dir(s->listing);
        if (s->listing->first_entry && !s->listing->first_entry->name[0]) {
            help_alert(alert_buttons(1), alert_copy_into_itself);
            refresh_drive_windows(s);
            return 0;
        }
    }
    if (t->kind & kind_tree_half) set_tree_listing_dir(t->listing);

    char dest[dos_path_size];
    if (type == rule_drive && item) {
        dest[0] = char(item->drive_letter);
        move_bytes(dest + 1, ":\\*.*", 6);
    } else if (type == rule_files || type == rule_folders || type == rule_exe_icon) {
        move_bytes(dest, t->listing->path_spec, dos_path_size);
        dest[dos_max_path] = 0;
        // Cutting at the star keeps the separator: "C:\DATA\*.*" becomes "C:\DATA\", then
        // "C:\DATA\SUB\" for a drop on folder SUB, and finally gets "*.*" again. A drop on the
        // parent entry adds no name.
        char* star = find_char(dest, '*');
        if (star) *star = 0;
        if (type == rule_folders && item && !(item->attributes & attr_parent_item)) {
            int n = text_length(dest) + text_length(item->name) + 4;
            if (n > dos_max_path) return too_deep();
            append_text(dest, item->name);
            append_text(dest, "\\");
        }
        if (text_length(dest) + 3 > dos_max_path) return too_deep();
        append_text(dest, "*.*");
    } else {
        return 0;
    }

    int ok = 0;
    if (s->listing->path_spec[0] == '@') {
        for (FileEntry* e = s->listing->first_entry; e; e = e->next) {
            if (!takes_part(e)) continue;
            ok = operate_on_drive(op_copy, char(e->drive_letter), dest);
            refresh_drive_windows(t);
            if (!ok) break;
        }
    } else {
        ok = operate_on_listing(op_copy, s->listing, dest, x, y);
    }
    if (!pending_refresh) {
        refresh_skip = 0;
    } else {
        // Switches between 1 and 2 and derives the handle that refresh_drive_windows() leaves out:
        // 1 becomes 2 and skips handle 4, 2 becomes 1 and skips handle 3. It must be set before
        // the refresh below.
        pending_refresh = uint8_t(pending_refresh % 2 + 1);
        refresh_skip = int16_t(pending_refresh + 2);
    }
    // The target's drive may be given by the drop item, not the window.
    if (type == rule_drive && item) {
        // One window on the drive is enough, since refresh_drive_windows() takes only the letter
        // from it and rereads the other windows of that drive itself.
        for (int i = 0; i < window_pool_size; ++i) {
            DirWindow* v = &window_pool[i];
            if (v->in_use && v->listing && (v->listing->path_spec[0] & 0xDF) == (item->drive_letter & 0xDF)) {
                refresh_drive_windows(v);
                break;
            }
        }
    } else {
        refresh_drive_windows(t);
    }
    if (ok && s != t) deselect_all(source);
    return ok;
}

int delete_selection() {
    DirWindow* w = find_window(current_window);
    if (!w || !w->listing) return 0;
    if (w->listing->path_spec[0] != '@') {
        int ok = operate_on_listing(op_delete, w->listing, "", 0, 0);
        // Goes by the counts and not by ok, because a delete that failed halfway has still changed
        // the folder.
        if (count_files || count_folders) refresh_drive_windows(w);
        return ok;
    }
    int ok = 0;
    for (FileEntry* e = w->listing->first_entry; e; e = e->next) {
        if (!takes_part(e)) continue;
        char letter[2] = {char(e->drive_letter), 0};
        // Any answer but the first button passes over this drive only; the other selected drives
        // are still asked about. The result returned is that of the last drive confirmed.
        if (help_alert_text(alert_buttons(2, 1), alert_delete_whole_drive, letter) != 1) continue;
        ok = operate_on_drive(op_delete, letter[0], "");
        reread_all_windows(1);
    }
    return ok;
}

int new_folder(DirWindow* w) {
    if (!w || !w->listing) return 0;
    char path[dos_path_size];
    move_bytes(path, w->listing->path_spec, dos_path_size);
    path[dos_max_path] = 0;
    int slashes = 0;
    // The separator before the mask counts too: "C:\*.*" has one and "C:\A\*.*" two. Ten are
    // allowed, so the deepest folder made here is the tenth below the root, in step with
    // walk_levels.
    for (const char* p = path; *p; ++p) slashes += *p == '\\';
    if (slashes > 10) return too_deep();
    TreeObject* tree = resource_tree(tree_new_folder);
    if (!tree) return 0;
    set_object_text(tree, obj_new_folder_name, "");
    int ok = 0;
    for (;;) {
        int16_t exit = int16_t(run_dialog(tree, obj_new_folder_name, help_new_folder, 1) & 0x7FFF);
        if (exit > 0) tree[exit].object_state &= uint16_t(~st_selected);
        if (exit != obj_new_folder_make) break;
        char field[entry_name_size], name[entry_name_size];
        get_object_text(tree, obj_new_folder_name, field, sizeof field);
        field_to_name(field, name);
        // An empty name counts as giving up and makes no folder.
        if (!name[0]) break;
        if (!legal_name(name)) {
            help_alert_text(alert_buttons(1), alert_bad_name, name);
            continue;
        }
        if (!name_into_path(path, name)) return too_deep();
        if (make_dir(path)) {
            ok = 1;
            break;
        }
        // Returns the path to folder + mask before another try; the first button of the alert goes
        // back to the dialog, any other answer gives up.
        mask_into_path(path);
        if (help_alert(alert_buttons(2, 1), alert_cannot_make_folder) != 1) break;
    }
    if (ok) refresh_drive_windows(w);
    return ok;
}
