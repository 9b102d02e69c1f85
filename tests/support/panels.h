// The panels' pools, tree characters and start folder as start-up leaves
// them, drive C selected: what the panel tests and benchmarks begin from
// once the environment runs.  Kept out of the fixture's objects so that
// only what uses the panels links the directory windows.
#pragma once

#include <cstring>

#include "config/settings.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "tree/drive_tree.h"
#include "windows/records.h"

namespace envfix {

inline void start_panels() {
    static FileEntry pool[entry_pool_size];
    static IconRecord blocks[contents_objects];
    entry_pool = pool;
    icon_block_table = blocks;
    std::memset(window_pool, 0, sizeof window_pool);
    init_window_pool();
    init_listing_pool();
    init_entry_pool();
    // Tee, corner, leaf, vertical line.
    tree_chars[0] = 'T';
    tree_chars[1] = 'L';
    tree_chars[2] = 'o';
    tree_chars[3] = '|';
    std::strcpy(start_dir, "C:\\");
    start_drive = 2;
    std::memset(&dir_totals, 0, sizeof dir_totals);
    current_window = 0;
    select_drive(2);
    init_tree_cache();
}

// The tree cache points into the pool; it is left empty for the next start.
inline void stop_panels() {
    for (FileEntry*& p : tree_cache) p = nullptr;
}

}  // namespace envfix
