// The kept trees: the chain tree_cache names for each drive, how a tree half
// gets its lines (that chain, a copy of it, the tree file or a new scan),
// and keeping every chain of a drive right when the shell makes, removes or
// renames a folder.

#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "platform/dos.h"
#include "texts/texts.h"
#include "tree/drive_tree.h"
#include "tree/tree_internal.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

FileEntry* tree_cache[26];
uint8_t tree_stale[26];

void init_tree_cache() {
    for (FileEntry*& p : tree_cache) p = nullptr;
    for (uint8_t& s : tree_stale) s = 0;
    // Tree files left by an earlier run describe folders that may have
    // changed since: they are never trusted.
    delete_tree_files();
}

void drop_tree(int drive) {
    if (drive < 0 || drive > 25) return;
    tree_cache[drive] = nullptr;
    delete_tree_file(drive);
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
