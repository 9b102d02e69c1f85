// Drive-tree files on arbitrary contents: a file is either taken as a sound
// chain of folder lines or dropped, and every line taken is bounded.
#include <cstring>

#include "fuzz/config/fuzz_drive.h"
#include "tests/support/panels.h"
#include "tree/drive_tree.h"
#include "tree/tree_internal.h"
#include "windows/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz_drive::folder();
        envfix::start_panels();
        return true;
    }();
    (void)ready;
    fuzz_drive::write("TOLBTREE.$$C", data, size);
    DirListing* l = alloc_listing();
    if (!l) __builtin_trap();
    if (read_tree_file(l, 2, 0)) {
        int previous = -1;
        for (FileEntry* e = l->first_entry; e; e = e->next) {
            if (memchr(e->name, 0, sizeof e->name) == nullptr) __builtin_trap();
            if (memchr(e->branch, 0, sizeof e->branch) == nullptr) __builtin_trap();
            if (e == l->first_entry) continue;
            // A line is at most one level below the one before it.
            int level = e->line_kind >> 4;
            if (level > previous + 1) __builtin_trap();
            previous = level;
        }
        compute_branches(l);
    } else if (std::filesystem::exists(fuzz_drive::folder() / "TOLBTREE.$$C")) {
        // A file that is not taken is dropped.
        __builtin_trap();
    }
    free_listing(l);
    for (FileEntry*& p : tree_cache) p = nullptr;
    init_entry_pool();
    return 0;
}
