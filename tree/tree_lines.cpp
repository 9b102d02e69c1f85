// The layout of tree lines: the branch characters drawn before each folder
// and its expand mark, and the folder path a selected line stands for.

#include "config/settings.h"
#include "core/desktop.h"
#include "tree/drive_tree.h"
#include "tree/tree_internal.h"
#include "windows/records.h"
#include "windows/text_utils.h"

static char tee() { return tree_chars[0]; }
static char corner() { return tree_chars[1]; }
static char leaf() { return tree_chars[2]; }
static char vertical() { return tree_chars[3]; }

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
