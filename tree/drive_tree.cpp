// Drive trees: scanning a drive's folders into tree lines, the branch
// characters, the per-drive tree files, and keeping kept trees up to date
// when the shell makes, removes or renames a folder.

#include "tree/drive_tree.h"

#include <cstdio>
#include <cstring>

#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

constexpr int tree_levels = 10;             // folders of level 0 to 9
constexpr int tree_record_bytes = 46;
constexpr int tree_block_records = 100;

FileEntry* tree_cache[26];
// A drive whose kept tree missed an update (the pool ran out while a line
// was added): no chain of it may be written to its tree file again until
// the drive has been scanned anew.
static uint8_t tree_stale[26];

static uint8_t level_records[tree_levels + 1][search_record_size];
static uint8_t tree_block[tree_block_records * tree_record_bytes];

static struct {
    int level;
    int deeper_found;
    int success;
    int loud;
    int box_shown;
    Rect box_rect;
    FileEntry* spare;
    FileEntry* previous;
} scan;

static int level_of(const FileEntry* e) { return e->line_kind >> 4; }
static char tee() { return tree_chars[0]; }
static char corner() { return tree_chars[1]; }
static char leaf() { return tree_chars[2]; }
static char vertical() { return tree_chars[3]; }

static void tree_file_name(int drive, char* out) {
    copy_text(out, start_dir, path_size);
    char name[16];
    std::snprintf(name, sizeof name, "tolbtree.$$%c", 'A' + drive);
    append_text_bounded(out, name, path_size);
}

void init_tree_cache() {
    for (FileEntry*& p : tree_cache) p = nullptr;
    for (uint8_t& s : tree_stale) s = 0;
    // Tree files left by an earlier run describe folders that may have
    // changed since: they are never trusted.
    delete_tree_files();
}

void delete_tree_files() {
    char name[path_size];
    for (int d = 0; d < 26; ++d) {
        tree_file_name(d, name);
        file_attributes(name, 1, 0);
        delete_file(name);
    }
}

static void delete_tree_file(int drive) {
    char name[path_size];
    tree_file_name(drive, name);
    file_attributes(name, 1, 0);
    delete_file(name);
}

void drop_tree(int drive) {
    if (drive < 0 || drive > 25) return;
    tree_cache[drive] = nullptr;
    delete_tree_file(drive);
}

static int drive_of_chain(const FileEntry* first) {
    if (!first) return -1;
    int c = first->name[0];
    if (c >= 'a' && c <= 'z') c -= 32;
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

static void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

static void encode_record(const FileEntry* e, uint8_t* r) {
    std::memset(r, 0, tree_record_bytes);
    r[4] = e->drive_letter;
    r[5] = e->attributes;
    put16(r + 6, e->time);
    put16(r + 8, e->date);
    put16(r + 10, uint16_t(e->size));
    put16(r + 12, uint16_t(e->size >> 16));
    std::memcpy(r + 14, e->name, entry_name_size);
    r[27] = e->line_kind;
    std::memcpy(r + 28, e->branch, branch_size);
    r[39] = e->expand_mark;
}

// A record from a tree file becomes a folder line, whatever the file holds.
static void decode_record(const uint8_t* r, FileEntry* e) {
    e->drive_letter = r[4];
    e->attributes = attr_folder;
    e->time = get16(r + 6);
    e->date = get16(r + 8);
    e->size = 0;
    std::memcpy(e->name, r + 14, entry_name_size);
    e->name[entry_name_size - 1] = 0;
    e->line_kind = r[27];
    std::memcpy(e->branch, r + 28, branch_size);
    e->branch[branch_size - 1] = 0;
    e->expand_mark = r[39];
    e->window_ref = 0;
    e->object_ref = -1;
    e->assignment = nullptr;
}

int save_tree_file(FileEntry* first) {
    int drive = drive_of_chain(first);
    if (drive < 0) return 0;
    // Only the chain the cache names is kept; a copy of it is not written.
    if (tree_cache[drive] && tree_cache[drive] != first) return 0;
    tree_cache[drive] = nullptr;
    // A tree that could not be kept leaves no older file behind either.
    if (tree_stale[drive]) {
        delete_tree_file(drive);
        return 0;
    }
    int n = 0;
    for (const FileEntry* e = first; e && n < entry_pool_size; e = e->next) ++n;
    uint32_t free_bytes = 0, total = 0;
    free_space(start_drive + 1, &total, &free_bytes);
    if (free_bytes < uint32_t(tree_record_bytes * n + 2)) {
        delete_tree_file(drive);
        return 0;
    }
    char name[path_size];
    tree_file_name(drive, name);
    uint16_t h = create_file(name, 0x02);
    if (dos_regs.carry) {
        delete_tree_file(drive);
        return 0;
    }
    int ok = 1;
    uint8_t count[2];
    put16(count, uint16_t(n));
    if (write_file(h, count, 2) != 2 || dos_regs.carry) ok = 0;
    int in_block = 0;
    int written = 0;
    for (const FileEntry* e = first; e && ok && written < n; e = e->next, ++written) {
        encode_record(e, tree_block + in_block * tree_record_bytes);
        if (++in_block == tree_block_records || written + 1 == n) {
            int bytes = in_block * tree_record_bytes;
            if (write_file(h, tree_block, uint16_t(bytes)) != bytes || dos_regs.carry) ok = 0;
            in_block = 0;
        }
    }
    close_file(h);
    if (!ok) {
        file_attributes(name, 1, 0);
        delete_file(name);
    }
    return ok;
}

// Checks that a chain read from a file keeps the level rules: the root
// first at level 0 with an empty branch, then each line at most one level
// deeper than the line before, its branch one character longer than its level.
static int chain_is_sound(const FileEntry* first, int drive) {
    if (!first || (first->line_kind & 0x0F) != 1 || level_of(first) != 0 || first->branch[0]) return 0;
    char root[4] = {char('A' + drive), ':', '\\', 0};
    if (std::strcmp(first->name, root) != 0) return 0;
    int prev = -1;
    for (const FileEntry* e = first->next; e; e = e->next) {
        int l = level_of(e);
        if ((e->line_kind & 0x0F) != 1 || l >= tree_levels || l > prev + 1 || !e->name[0]) return 0;
        if (text_length(e->branch) != l + 1) return 0;
        prev = l;
    }
    return 1;
}

// Reads a drive's tree file into the listing.  A file that disagrees with
// its size, or whose lines break the level rules, is dropped, and so is one
// that cannot be read whole: the drive is then scanned again.
static int read_tree_file(DirListing* l, int drive, int loud) {
    char name[path_size];
    tree_file_name(drive, name);
    int h = fio_open(name, 0);
    if (!h) return 0;
    uint8_t count[2];
    if (!fio_read_exact(h, count, 2)) {
        fio_close(h);
        delete_tree_file(drive);
        return 0;
    }
    int n = get16(count);
    int32_t size_check = fio_seek(h, 0, 2);
    fio_seek(h, 2, 0);
    if (n == 0 || n > entry_pool_size || size_check != 2 + tree_record_bytes * n) {
        fio_close(h);
        delete_tree_file(drive);
        return 0;
    }
    FileEntry* last = nullptr;
    FileEntry* first = nullptr;
    int lines = 0;
    int left = n;
    int ok = 1;
    while (left > 0 && ok) {
        int now = left < tree_block_records ? left : tree_block_records;
        int bytes = now * tree_record_bytes;
        if (!fio_read_exact(h, tree_block, bytes)) {
            ok = 0;
            break;
        }
        for (int i = 0; i < now; ++i) {
            const uint8_t* r = tree_block + i * tree_record_bytes;
            if (r[14] == 0) continue;
            FileEntry* e = alloc_entry();
            if (!e) {
                if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
                ok = 0;
                break;
            }
            decode_record(r, e);
            e->next = nullptr;
            if (last)
                last->next = e;
            else
                first = e;
            last = e;
            ++lines;
        }
        left -= now;
    }
    fio_close(h);
    if (ok && !chain_is_sound(first, drive)) ok = 0;
    if (!ok) {
        free_entries_plain(first);
        delete_tree_file(drive);
        return 0;
    }
    first->attributes = 0;
    l->first_entry = first;
    l->entry_count = int16_t(lines - 1);
    return 1;
}

void compute_branches(DirListing* l) {
    FileEntry* root = l->first_entry;
    if (!root) return;
    root->branch[0] = 0;
    root->expand_mark = root->expand_mark == '+' ? '+' : '-';
    if (!root->next) {
        root->expand_mark = uint8_t(leaf());
        l->entry_count = 0;
        return;
    }
    // Lines of the tree in an array for the sibling look-ahead.
    FileEntry* lines[entry_pool_size];
    int n = 0;
    for (FileEntry* e = root->next; e && n < entry_pool_size; e = e->next) lines[n++] = e;
    // has_later[i]: line i has a later sibling.
    static uint8_t has_later[entry_pool_size];
    for (int i = 0; i < n; ++i) {
        int l0 = level_of(lines[i]);
        has_later[i] = 0;
        for (int j = i + 1; j < n; ++j) {
            int lj = level_of(lines[j]);
            if (lj < l0) break;
            if (lj == l0) {
                has_later[i] = 1;
                break;
            }
        }
    }
    int ancestor[tree_levels];
    for (int& a : ancestor) a = -1;
    for (int i = 0; i < n; ++i) {
        FileEntry* e = lines[i];
        int lv = level_of(e);
        if (lv >= tree_levels) lv = tree_levels - 1;
        ancestor[lv] = i;
        // A collapsed folder that still has subfolders stays collapsed.
        int children = i + 1 < n && level_of(lines[i + 1]) > lv;
        e->expand_mark = uint8_t(children ? (e->expand_mark == '+' ? '+' : '-') : leaf());
        for (int j = 0; j < lv; ++j) {
            int a = ancestor[j];
            e->branch[j] = (a >= 0 && has_later[a]) ? vertical() : ' ';
        }
        e->branch[lv] = has_later[i] ? tee() : corner();
        e->branch[lv + 1] = 0;
    }
    l->entry_count = int16_t(n);
}

static void progress(int16_t count) {
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_folder_scan, &t);
    TreeObject* box = static_cast<TreeObject*>(t);
    if (!box) return;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(count));
    set_object_text(box, obj_folder_scan_folder_count, text);
    Rect& r = scan.box_rect;
    if (!scan.box_shown) {
        wm_dialog_center(box, &r.x, &r.y, &r.w, &r.h);
        wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        wm_object_draw(box, 0, 8, r.x, r.y, r.w, r.h);
        scan.box_shown = 1;
    } else {
        wm_object_draw(box, obj_folder_scan_folder_count, 0, r.x, r.y, r.w, r.h);
    }
}

static void remove_progress() {
    if (!scan.box_shown) return;
    const Rect& r = scan.box_rect;
    wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    scan.box_shown = 0;
}

static int search_folders(uint8_t* record, int first) {
    set_transfer_address(record);
    if (first) {
        char pattern[8];
        copy_text(pattern, "*.*", sizeof pattern);
        return find_first(pattern, 0x10);
    }
    return find_next();
}

static const char* record_name(const uint8_t* r) { return reinterpret_cast<const char*>(r + 30); }

// Scans the current folder at scan.level; the caller's folder is restored
// by the caller, so every level comes back to where it started.
static void scan_folder_level() {
    if (scan.loud && scan.level <= 3) progress(int16_t(dir_totals.folders));
    uint8_t* rec = level_records[scan.level];
    for (int ok = search_folders(rec, 1); ok && scan.success; ok = search_folders(rec, 0)) {
        if (!(rec[21] & 0x10)) continue;
        const char* name = record_name(rec);
        if (name[0] == '.') continue;
        FileEntry* e = scan.spare;
        copy_text(e->name, name, entry_name_size);
        e->attributes = attr_folder;
        e->time = uint16_t(rec[22] | (rec[23] << 8));
        e->date = uint16_t(rec[24] | (rec[25] << 8));
        e->size = 0;
        e->line_kind = uint8_t(scan.level * 16 + 1);
        e->next = nullptr;
        ++dir_totals.folders;
        scan.previous = e;
        scan.spare = alloc_entry();
        if (!scan.spare) {
            if (scan.loud) {
                wm_mouse_form(pointer_show, nullptr);
                help_alert(alert_buttons(1), alert_entry_pool_full);
                wm_mouse_form(pointer_hide, nullptr);
            }
            scan.success = 0;
            return;
        }
        e->next = scan.spare;
        char folder[entry_name_size];
        copy_text(folder, name, sizeof folder);
        change_dir(folder);
        if (dos_regs.carry) continue;
        if (scan.level < tree_levels - 1) {
            ++scan.level;
            scan_folder_level();
            --scan.level;
        } else {
            uint8_t* deep = level_records[tree_levels];
            for (int d = search_folders(deep, 1); d; d = search_folders(deep, 0))
                if ((deep[21] & 0x10) && record_name(deep)[0] != '.') {
                    scan.deeper_found = 1;
                    break;
                }
        }
        char up[4];
        copy_text(up, "..", sizeof up);
        change_dir(up);
    }
}

static int build_tree(DirListing* l, int drive, int loud) {
    dir_totals.folders = 0;
    FileEntry* root = alloc_entry();
    if (!root) {
        if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
        return 0;
    }
    tree_cache[drive] = l->first_entry = root;
    root->line_kind = 1;
    std::snprintf(root->name, entry_name_size, "%c:\\", 'A' + drive);
    scan.spare = alloc_entry();
    if (!scan.spare) {
        free_entry(root);
        tree_cache[drive] = l->first_entry = nullptr;
        if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
        return 0;
    }
    root->next = scan.spare;
    scan.previous = root;
    wm_mouse_form(pointer_hide, nullptr);
    scan.level = 0;
    scan.deeper_found = 0;
    scan.success = 1;
    scan.loud = loud;
    scan.box_shown = 0;
    scan_folder_level();
    remove_progress();
    wm_mouse_form(pointer_show, nullptr);
    if (!scan.success) {
        free_entries_plain(l->first_entry);
        l->first_entry = nullptr;
        drop_tree(drive);
        return 0;
    }
    if (scan.deeper_found) help_alert(alert_buttons(1), alert_tree_too_deep);
    scan.previous->next = nullptr;
    free_entry(scan.spare);
    scan.spare = nullptr;
    compute_branches(l);
    dir_totals.folders = uint32_t(l->entry_count);
    tree_stale[drive] = 0;
    return 1;
}

int open_tree(DirListing* l, int loud) {
    int c = l->path_spec[0];
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c < 'A' || c > 'Z') return 0;
    int drive = c - 'A';
    select_drive(int16_t(drive));
    if (get_current_drive() != drive) {
        // The window goes up once the read is over (load_window_listing),
        // never while its listing is being filled.
        listing_not_entered = 1;
        return 0;
    }
    char root[8];
    std::snprintf(root, sizeof root, "%c:\\", c);
    change_dir(root);
    dir_totals.files = 0;
    dir_totals.bytes = 0;
    FileEntry* cached = tree_cache[drive];
    if (cached && cached == l->first_entry) {
        int n = 0;
        for (FileEntry* e = cached; e && n <= entry_pool_size; e = e->next) ++n;
        l->entry_count = int16_t(n - 1);
        dir_totals.folders = uint32_t(l->entry_count);
        return 1;
    }
    free_entries(l->first_entry);
    l->first_entry = nullptr;
    l->entry_count = 0;
    std::snprintf(l->path_spec, path_size, "%c:\\*.*", c);
    if (cached) {
        // A copy: the cache keeps naming the other listing's chain.  A copy
        // cut short by the pool is given back whole rather than shown as a
        // smaller tree.
        FileEntry* last = nullptr;
        int n = 0;
        int guard = entry_pool_size;
        for (FileEntry* s = cached; s && guard-- > 0; s = s->next) {
            FileEntry* e = alloc_entry();
            if (!e) {
                if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
                free_entries_plain(l->first_entry);
                l->first_entry = nullptr;
                return 0;
            }
            *e = *s;
            e->next = nullptr;
            e->object_ref = -1;
            if (last)
                last->next = e;
            else
                l->first_entry = e;
            last = e;
            ++n;
        }
        l->entry_count = int16_t(n - 1);
        dir_totals.folders = uint32_t(l->entry_count);
        return 1;
    }
    if (!tree_stale[drive] && read_tree_file(l, drive, loud)) {
        tree_cache[drive] = l->first_entry;
        dir_totals.folders = uint32_t(l->entry_count);
        return 1;
    }
    return build_tree(l, drive, loud);
}

int read_tree_listing(DirWindow* w) {
    if (!w || !w->listing) return 0;
    return open_tree(w->listing, 1) ? 18 : 0;
}

void set_tree_listing_dir(DirListing* l) {
    FileEntry* root = l->first_entry;
    if (!root) return;
    const char* names[branch_size + 1];
    for (auto& n : names) n = nullptr;
    FileEntry* sel = nullptr;
    for (FileEntry* e = root; e; e = e->next) {
        int k = text_length(e->branch);
        if (k > branch_size) k = branch_size;
        names[k] = e->name;
        if (e->object_ref >= 0 && e->object_ref < contents_objects &&
            (ContentsTree[e->object_ref].object_state & st_selected)) {
            sel = e;
            break;
        }
    }
    char path[path_size];
    copy_text(path, root->name, sizeof path);
    int k = sel ? text_length(sel->branch) : 0;
    // The folder that holds the selected line: the names of its ancestors.
    for (int i = 1; sel && sel != root && i < k && i <= branch_size; ++i) {
        const char* n = names[i];
        if (!n) break;
        if (path[text_length(path) - 1] != '\\') append_text_bounded(path, "\\", sizeof path);
        append_text_bounded(path, n, sizeof path);
    }
    if (path[text_length(path) - 1] != '\\') append_text_bounded(path, "\\", sizeof path);
    append_text_bounded(path, "*.*", sizeof path);
    copy_text(l->path_spec, path, path_size);
}

// Folders more than ten levels deep are not in any tree.
static int tree_depth_ok(const char* path) {
    int n = 0;
    for (const char* p = path + 2; *p; ++p)
        if (*p == '\\' && p[1]) ++n;
    return n <= tree_levels;
}

// The line of a path in a chain, or null.  Each component is looked for
// among the children of the line matched before it, up to the end of that
// line's subtree.
static FileEntry* find_tree_line(FileEntry* root, const char* path) {
    if (!root || text_length(path) < 3) return root && text_length(path) >= 2 ? root : nullptr;
    const char* p = path + 3;
    FileEntry* at = root;
    int level = 0;
    while (*p) {
        char comp[entry_name_size];
        int n = 0;
        while (*p && *p != '\\') {
            // A component longer than a DOS name is in no tree.
            if (n == entry_name_size - 1) return nullptr;
            comp[n++] = *p++;
        }
        comp[n] = 0;
        if (*p == '\\') ++p;
        if (!comp[0]) break;
        FileEntry* found = nullptr;
        int guard = entry_pool_size;
        for (FileEntry* e = at->next; e && guard-- > 0; e = e->next) {
            int lv = level_of(e);
            if (lv < level) break;
            if (lv == level && std::strcmp(e->name, comp) == 0) {
                found = e;
                break;
            }
        }
        if (!found) return nullptr;
        at = found;
        ++level;
    }
    return at;
}

static int drive_of_path(const char* path) {
    if (!path) return -1;
    int c = path[0];
    if (c >= 'a' && c <= 'z') c -= 32;
    return (c >= 'A' && c <= 'Z' && path[1] == ':') ? c - 'A' : -1;
}

// Every chain of a drive held by the panels' tree windows.  The cached
// chain is one of them; copies are updated alike, so none goes stale.
static int chains_of_drive(int drive, DirListing** out, int max) {
    int n = 0;
    for (int i = 0; i < window_pool_size && n < max; ++i) {
        DirWindow* w = &window_pool[i];
        if (!(w->kind & kind_tree_half) || !w->listing || !w->listing->first_entry) continue;
        if (drive_of_chain(w->listing->first_entry) == drive) out[n++] = w->listing;
    }
    return n;
}

// After an update: a tree file that is not about to be written again from
// the cached chain would now describe the drive wrongly.  It is dropped,
// and the drive is scanned again when its tree is next shown.
static void tree_file_outdated(int drive) {
    if (!tree_cache[drive]) delete_tree_file(drive);
}

void tree_add_folder(const char* path) {
    int drive = drive_of_path(path);
    if (drive < 0 || !tree_depth_ok(path)) return;
    char parent[path_size];
    copy_text(parent, path, sizeof parent);
    char* cut = find_last_char_dbcs(parent, '\\');
    if (!cut || !cut[1] || text_length(cut + 1) >= entry_name_size) return;
    char name[entry_name_size];
    copy_text(name, cut + 1, sizeof name);
    if (cut == parent + 2)
        cut[1] = 0;
    else
        *cut = 0;
    DirListing* lists[window_pool_size];
    int n = chains_of_drive(drive, lists, window_pool_size);
    int added = 0;
    for (int i = 0; i < n; ++i) {
        FileEntry* p = find_tree_line(lists[i]->first_entry, parent);
        if (!p) continue;
        FileEntry* e = alloc_entry();
        if (!e) {
            help_alert(alert_buttons(1), alert_entry_pool_full);
            // Every kept form of this tree now lacks the folder.
            drop_tree(drive);
            tree_stale[drive] = 1;
            return;
        }
        copy_text(e->name, name, entry_name_size);
        e->attributes = attr_folder;
        int lv = p == lists[i]->first_entry ? 0 : level_of(p) + 1;
        e->line_kind = uint8_t(lv * 16 + 1);
        e->next = p->next;
        p->next = e;
        // The branches of the new line and of its neighbours, the parent's
        // mark and entry_count all follow from the lines as they now stand.
        compute_branches(lists[i]);
        added = 1;
    }
    if (added) ++dir_totals.folders;
    tree_file_outdated(drive);
}

void tree_remove_folder(const char* path) {
    int drive = drive_of_path(path);
    if (drive < 0 || !tree_depth_ok(path)) return;
    DirListing* lists[window_pool_size];
    int n = chains_of_drive(drive, lists, window_pool_size);
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        FileEntry* e = find_tree_line(lists[i]->first_entry, path);
        if (!e || e == lists[i]->first_entry) continue;
        FileEntry* before = lists[i]->first_entry;
        while (before && before->next != e) before = before->next;
        if (!before) continue;
        // Lines below it, should there be any, went with it.
        int lv = level_of(e);
        FileEntry* after = e->next;
        free_entry(e);
        while (after && level_of(after) > lv) {
            FileEntry* next = after->next;
            free_entry(after);
            after = next;
        }
        before->next = after;
        compute_branches(lists[i]);
        removed = 1;
    }
    if (removed && dir_totals.folders) --dir_totals.folders;
    tree_file_outdated(drive);
}

void tree_rename_folder(const char* path, const char* new_name) {
    int drive = drive_of_path(path);
    if (drive < 0 || !new_name || !new_name[0] || !tree_depth_ok(path)) return;
    DirListing* lists[window_pool_size];
    int n = chains_of_drive(drive, lists, window_pool_size);
    for (int i = 0; i < n; ++i) {
        FileEntry* e = find_tree_line(lists[i]->first_entry, path);
        if (e && e != lists[i]->first_entry) copy_text(e->name, new_name, entry_name_size);
    }
    tree_file_outdated(drive);
}
