// Finding files by name across a drive: the dialog, the walk over the
// drive's folders, the result list and going to a chosen result.

#include "core/find.h"

#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "core/desktop.h"
#include "core/navigation.h"
#include "fileops/info_dialogs.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"
#include "tree/drive_tree.h"
#include "windows/display.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/selection.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// The shown text of a result is "..." and the end of a long path, "\" and
// the name: at most 45 characters, of which the path takes 41.
constexpr int shown_path_max = 41;
constexpr int tree_levels = 10;

SearchResult* spare_results;
int out_of_memory;

static struct {
    TreeObject* dialog;
    TreeObject* progress;
    Rect progress_rect;
    uint16_t folders;
    uint16_t files;
    uint8_t file_record[search_record_size];
    uint8_t level_records[tree_levels][search_record_size];
} search;

static TreeObject* tree_at(int16_t index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

// Null until the resource fix-up has made the list box a control.
static ControlRecord* result_box(TreeObject* dialog) {
    if (ext_type_of(dialog, obj_find_files_list) != ext_control) return nullptr;
    return reinterpret_cast<ControlRecord*>(control_record_of(dialog, obj_find_files_list));
}

static void set_state(TreeObject* tree, int16_t obj, uint16_t bits, int on) {
    if (on)
        tree[obj].object_state |= bits;
    else
        tree[obj].object_state &= uint16_t(~bits);
}

static void set_default(TreeObject* tree, int16_t obj, int on) {
    if (on)
        tree[obj].object_flags |= fl_default;
    else
        tree[obj].object_flags &= uint16_t(~fl_default);
}

static void draw_object(TreeObject* tree, int16_t obj) {
    Rect r;
    absolute_rect(tree, 0, &r);
    wm_object_draw(tree, obj, 8, r.x, r.y, r.w, r.h);
}

// ------------------------------------------------------------- results

// The full path of a result, rebuilt from the hidden start in front of a
// shortened text.
static void result_path(const char* text, char* out, int size) {
    if (text[0] != '.') {
        copy_text(out, text, size);
        return;
    }
    int e = uint8_t(text[-1]);
    const char* hidden = text - 1 - e;
    int n = e < size - 1 ? e : size - 1;
    std::memcpy(out, hidden, size_t(n));
    out[n] = 0;
    if (n < size - 1) copy_text(out + n, text + 3, size - n);
}

// A result record for the file name in folder path, from spare_results
// when one there has room, else from DOS memory; null when there is none.
static SearchResult* make_result(const char* path, const char* name) {
    int path_len = text_length(path);
    int name_len = text_length(name);
    int need = path_len + name_len + 6;
    SearchResult* r = nullptr;
    for (SearchResult** p = &spare_results; *p; p = reinterpret_cast<SearchResult**>(&(*p)->item.next)) {
        if ((*p)->block_size >= need) {
            r = *p;
            *p = reinterpret_cast<SearchResult*>(r->item.next);
            break;
        }
    }
    if (!r) {
        r = static_cast<SearchResult*>(alloc_memory(int32_t(sizeof(SearchResult))));
        if (!r) return nullptr;
        r->block = static_cast<char*>(alloc_memory(need));
        if (!r->block) {
            free_memory(r);
            return nullptr;
        }
        r->block_size = int16_t(need);
    }
    r->item = ListItem{};
    int keep = shown_path_max - name_len;
    char* text = r->block;
    if (path_len > keep) {
        int e = path_len - keep;
        std::memcpy(text, path, size_t(e));
        text[e] = char(e);
        text += e + 1;
        std::memcpy(text, "...", 3);
        std::memcpy(text + 3, path + e, size_t(keep));
        text[3 + keep] = 0;
    } else {
        copy_text(text, path, need);
    }
    int len = text_length(text);
    if (len == 0 || text[len - 1] != '\\') text[len++] = '\\';
    copy_text(text + len, name, need - int(text - r->block) - len);
    r->item.text = text;
    return r;
}

static void free_chain(SearchResult* r) {
    while (r) {
        SearchResult* next = reinterpret_cast<SearchResult*>(r->item.next);
        free_memory(r->block);
        free_memory(r);
        r = next;
    }
}

static ListHeader* result_list(TreeObject* dialog) {
    ControlRecord* box = dialog ? result_box(dialog) : nullptr;
    return box ? box->list.list : nullptr;
}

void free_results() {
    ListHeader* h = result_list(tree_at(tree_find_files));
    if (h) {
        free_chain(reinterpret_cast<SearchResult*>(h->first));
        *h = ListHeader{};
    }
    free_chain(spare_results);
    spare_results = nullptr;
}

// The list's results become spare records and the list is emptied.
static void keep_results_spare(ListHeader* h) {
    while (h->first) {
        ListItem* i = h->first;
        unlink_item(h, i);
        i->next = spare_results ? &spare_results->item : nullptr;
        spare_results = reinterpret_cast<SearchResult*>(i);
    }
    *h = ListHeader{};
}

// ---------------------------------------------------------- the search

static void show_count(int16_t obj, const char* format, int value) {
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    set_object_text(search.progress, obj, text);
    const Rect& r = search.progress_rect;
    wm_object_draw(search.progress, obj, 0, r.x, r.y, r.w, r.h);
}

static void search_folder_files(char* path, const char* pattern, ListHeader* list) {
    // path holds the drive part, "C:\"; the current folder goes after it.
    get_current_dir(0, path + 3);
    char spec[dos_path_size];
    copy_text(spec, pattern, sizeof spec);
    set_transfer_address(search.file_record);
    for (int ok = find_first(spec, 0); ok; ok = find_next()) {
        const char* name = reinterpret_cast<const char*>(search.file_record + 30);
        SearchResult* r = make_result(path, name);
        if (!r) {
            out_of_memory = 1;
            return;
        }
        insert_item(list, list->last, &r->item);
        ++search.files;
        show_count(obj_find_progress_file_count, "%4d", search.files);
    }
}

// Enters folder name of the current folder; a password prompt that was
// cancelled or a folder that has gone leaves the current folder as it was.
static int enter(const char* name) {
    char folder[entry_name_size];
    copy_text(folder, name, sizeof folder);
    change_dir(folder);
    return !dos_regs.carry;
}

static void leave() {
    char up[4];
    copy_text(up, "..", sizeof up);
    change_dir(up);
}

// One folder entered: count it and list its matches.
static void search_here(char* path, const char* pattern, ListHeader* list) {
    ++search.folders;
    show_count(obj_find_progress_folder_count, "%3d", search.folders);
    search_folder_files(path, pattern, list);
}

static FileEntry* skip_subtree(FileEntry* e, int depth) {
    while (e && (e->line_kind >> 4) > depth) e = e->next;
    return e;
}

FileEntry* search_folders(char* path, const char* pattern, FileEntry* e, ListHeader* list) {
    if (!e) return e;
    int depth = e->line_kind >> 4;
    while (e && (e->line_kind >> 4) == depth && !out_of_memory) {
        FileEntry* n = e->next;
        // A folder that cannot be entered is left out with everything below
        // it; the rest of the drive is still searched.
        if (!enter(e->name)) {
            e = skip_subtree(n, depth);
            continue;
        }
        search_here(path, pattern, list);
        if (n && (n->line_kind >> 4) > depth && !out_of_memory) n = search_folders(path, pattern, n, list);
        e = n;
        leave();
    }
    return e;
}

// The same walk straight from DOS, for a drive whose tree does not fit in
// the entry pool: the folders of the current one at level, in DOS order.
static void search_dos_level(char* path, const char* pattern, ListHeader* list, int level) {
    uint8_t* rec = search.level_records[level];
    char spec[dos_path_size];
    copy_text(spec, "*.*", sizeof spec);
    set_transfer_address(rec);
    for (int ok = find_first(spec, attr_folder); ok && !out_of_memory;
         set_transfer_address(rec), ok = find_next()) {
        const char* name = reinterpret_cast<const char*>(rec + 30);
        if (!(rec[21] & attr_folder) || name[0] == '.') continue;
        if (!enter(name)) continue;
        search_here(path, pattern, list);
        if (level + 1 < tree_levels && !out_of_memory) search_dos_level(path, pattern, list, level + 1);
        leave();
    }
}

// The drive's tree lines: the kept chain when a listing holds one, else the
// tree read or scanned into l; null when it does not fit.
static FileEntry* drive_lines(DirListing* l, int drive) {
    if (tree_cache[drive]) return tree_cache[drive];
    return open_tree(l, 0) ? l->first_entry : nullptr;
}

int run_search(TreeObject* tree) {
    DirListing* l = alloc_listing();
    if (!l) {
        item_label_alert(alert_buttons(1, 1), alert_no_memory, obj_menu_find_files);
        return 0;
    }
    char field[16];
    get_object_text(tree, obj_find_files_pattern, field, sizeof field);
    char drive_text[4];
    get_object_text(tree, obj_find_files_drive, drive_text, sizeof drive_text);
    if (!field[0]) {
        help_alert(alert_buttons(1), alert_no_search_name);
        free_listing(l);
        return 0;
    }
    int letter = drive_text[0];
    if (letter >= 'a' && letter <= 'z') letter -= 32;
    int drive = letter - 'A';
    int saved_drive = get_current_drive();
    int ok_drive = letter >= 'A' && letter <= 'Z' && drive < select_drive(saved_drive);
    if (ok_drive) {
        select_drive(drive);
        ok_drive = get_current_drive() == drive;
        if (!ok_drive) select_drive(saved_drive);
    }
    if (!ok_drive) {
        help_alert(alert_buttons(1), alert_no_such_drive);
        free_listing(l);
        return 0;
    }
    std::snprintf(l->path_spec, path_size, "%c:\\*.*", letter);
    FileEntry* lines = drive_lines(l, drive);
    if (!lines && get_current_drive() != drive) {
        item_label_alert(alert_buttons(1, 1), alert_no_memory, obj_menu_find_files);
        free_listing(l);
        return 0;
    }

    search.dialog = tree;
    search.progress = tree_at(tree_find_progress);
    search.folders = 0;
    search.files = 0;
    Rect& pr = search.progress_rect;
    if (search.progress) {
        set_object_text(search.progress, obj_find_progress_folder_count, "  0");
        set_object_text(search.progress, obj_find_progress_file_count, "   0");
        wm_dialog_center(search.progress, &pr.x, &pr.y, &pr.w, &pr.h);
        wm_object_draw(search.progress, 0, 8, pr.x, pr.y, pr.w, pr.h);
    }

    // The field holds only what was typed: padded to the 8 + 3 form first.
    char padded[12];
    int n = 0;
    for (; field[n] && n < 11; ++n) padded[n] = field[n];
    for (; n < 11; ++n) padded[n] = ' ';
    padded[11] = 0;
    char pattern[13];
    field_to_name(padded, pattern);

    char path[dos_path_size];
    std::snprintf(path, sizeof path, "%c:\\", letter);
    change_dir(path);
    ControlRecord* box = result_box(tree);
    ListHeader* list = box ? box->list.list : nullptr;
    if (list) keep_results_spare(list);
    out_of_memory = 0;
    if (list && search.progress) {
        if (lines) {
            search_folders(path, pattern, lines, list);
        } else {
            // The root first, then the walk below it.
            search_here(path, pattern, list);
            search_dos_level(path, pattern, list, 0);
        }
    }
    if (out_of_memory) item_label_alert(alert_buttons(1, 1), alert_no_memory, obj_menu_find_files);

    // The progress box sits inside the dialog's area: drawing the dialog
    // covers it.
    if (box) attach_list(tree, obj_find_files_list, 0);
    set_state(tree, obj_find_files_search, st_selected, 0);
    set_default(tree, obj_find_files_go_to, search.files > 0);
    set_default(tree, obj_find_files_search, search.files == 0);
    draw_object(tree, 0);
    free_listing(l);
    return search.files;
}

// --------------------------------------------------------- the dialog

// A double click on a row acts as the go-to button.
static void on_result_row(ControlRecord* record, ListItem*, EventParams*, int16_t clicks) {
    if (clicks < 2) return;
    TreeObject* tree = record->tree;
    set_state(tree, obj_find_files_go_to, st_disabled, 0);
    set_state(tree, obj_find_files_go_to, st_selected, 1);
}

static void prepare_dialog(TreeObject* tree, DirWindow* w) {
    set_state(tree, obj_find_files_go_to, st_disabled, 1);
    set_default(tree, obj_find_files_go_to, 0);
    set_default(tree, obj_find_files_search, 1);
    char drive[2] = {0, 0};
    if (w && w->listing) {
        const char* spec = w->listing->path_spec;
        // The drives listing is "@:\*.*": no drive to offer.
        char c = spec[0] == '@' ? spec[1] : spec[0];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) drive[0] = c;
    } else if (!w) {
        drive[0] = start_dir[0];
    }
    set_object_text(tree, obj_find_files_drive, drive);
    set_object_text(tree, obj_find_files_pattern, "");
    ControlRecord* box = result_box(tree);
    if (!box) return;
    box->list.on_select = on_result_row;
    if (!box->list.list) {
        box->list.list = static_cast<ListHeader*>(alloc_memory(int32_t(sizeof(ListHeader))));
        if (box->list.list) *box->list.list = ListHeader{};
    }
    if (box->list.list) attach_list(tree, obj_find_files_list, 0);
}

const char* find_files_dialog(DirWindow* w) {
    TreeObject* tree = tree_at(tree_find_files);
    if (!tree) return nullptr;
    prepare_dialog(tree, w);
    Rect r;
    wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
    wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    int16_t start = obj_find_files_pattern;
    const char* result = nullptr;
    for (;;) {
        int16_t exit;
        while ((exit = dialog_loop(tree, start)) == -1) show_help(help_lists);
        exit = int16_t(exit & 0x7FFF);
        if (tree[obj_find_files_cancel].object_state & st_selected) {
            set_state(tree, obj_find_files_cancel, st_selected, 0);
            break;
        }
        if (tree[obj_find_files_search].object_state & st_selected) {
            wm_mouse_form(pointer_busy, nullptr);
            int found = run_search(tree);
            set_state(tree, obj_find_files_search, st_selected, 0);
            wm_mouse_form(pointer_arrow, nullptr);
            start = found ? obj_find_files_row_1 : obj_find_files_pattern;
        } else if (tree[obj_find_files_go_to].object_state & st_selected) {
            set_state(tree, obj_find_files_go_to, st_selected, 0);
            ListHeader* h = result_list(tree);
            ListItem* item = nullptr;
            if (h)
                for (ListItem* i = h->first; i && !item; i = i->next)
                    if (i->state & st_selected) item = i;
            if (item) {
                result = item->text;
                break;
            }
            start = obj_find_files_go_to;
        } else if (exit > 0 && ext_type_of(tree, exit) == ext_row) {
            // A row was chosen: the go-to button can act on it now.
            set_state(tree, obj_find_files_go_to, st_disabled, 0);
            start = obj_find_files_go_to;
        }
        draw_object(tree, obj_find_files_go_to);
        draw_object(tree, obj_find_files_search);
    }
    wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    repair_behind_dialog();
    free_chain(spare_results);
    spare_results = nullptr;
    return result;
}

// ------------------------------------------------------- going to it

void go_to_result(const char* text, int16_t o, DirWindow* w) {
    if (!text || !w) return;
    wm_mouse_form(pointer_busy, nullptr);
    char full[dos_path_size];
    result_path(text, full, sizeof full);
    char drive = 0;
    char dir[path_size], name[entry_name_size], ext[4];
    split_path(full, &drive, dir, name, ext);
    if (w->kind & (kind_dir_half | kind_tree_half)) {
        char folder[dos_path_size];
        copy_text(folder, full, sizeof folder);
        char* last = find_last_char_dbcs(folder, '\\');
        if (last) last[1] = 0;
        DirWindow* t = (w->kind & kind_dir_half) ? find_window(w->partner) : w;
        if (t && t != w) {
            raise_box(t);
            top_window(t->handle, 0);
        }
        if (t) {
            make_current(t->handle, 0);
            if (t->listing && (t->listing->path_spec[0] & ~0x20) != (drive & ~0x20))
                change_window_dir(t, o, drive, dir, "*", "*", 0, 1);
            select_tree_path(folder);
            if (t == w) w = find_window(w->partner);
        }
        if (!w) {
            wm_mouse_form(pointer_arrow, nullptr);
            return;
        }
        make_current(w->handle, 0);
        raise_box(w);
        top_window(w->handle, 1);
        o = first_selected(w->box_object, -1);
    }
    change_window_dir(w, o, drive, dir, "*", "*", 0, 1);
    home_cursor();

    char target[entry_name_size];
    copy_text(target, name, sizeof target);
    if (ext[0]) {
        append_text(target, ".");
        append_text(target, ext);
    }
    Rect work;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    w->first_row = 0;
    fill_window(w, &work);
    FileEntry* found = nullptr;
    int count = 0;
    if (w->listing)
        for (FileEntry* e = w->listing->first_entry; e && count <= entry_pool_size; e = e->next, ++count)
            if (std::strcmp(e->name, target) == 0) {
                found = e;
                break;
            }
    // Rows hold the grid's columns per row, which can be one more than the
    // columns fully visible; a name not there leaves the window at its top.
    int cols = grid.columns > 0 ? grid.columns : 1;
    if (found) {
        w->first_row = int16_t(count / cols);
        w->first_column = int16_t(count % cols);
    }
    fill_window(w, &work);
    send_to_self(msg_redraw, w->handle, &work);
    if (found && found->object_ref >= first_item_object) cursor_to_object(w, found->object_ref);
    wm_mouse_form(pointer_arrow, nullptr);
}

void item_label_alert(int16_t first_word, int16_t alert, int16_t item) {
    char label[64];
    const char* s = menu_tree ? object_text(menu_tree, item) : nullptr;
    int n = 0;
    for (; s && *s == ' '; ++s) {}
    int underscore_gone = 0;
    for (; s && *s && *s != '.' && n < int(sizeof label) - 1; ++s) {
        if (*s == '_' && !underscore_gone) {
            underscore_gone = 1;
            continue;
        }
        label[n++] = *s;
    }
    label[n] = 0;
    help_alert_text(first_word, alert, label);
}

int find_files_command(DirWindow* w) {
    const char* text = find_files_dialog(w);
    if (text && w) go_to_result(text, first_selected(w->box_object, -1), w);
    return 0;
}
