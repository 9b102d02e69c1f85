// State and helpers the tree files share among themselves; the rest of the
// program sees drive_tree.h only.
#pragma once

#include <cstdint>

#include "windows/records.h"

constexpr int tree_levels = 10;  // folders of level 0 to 9

// A drive whose kept tree missed an update (the pool ran out while a line
// was added): no chain of it may be written to its tree file again until
// the drive has been scanned anew.
extern uint8_t tree_stale[26];

inline int level_of(const FileEntry* e) { return e->line_kind >> 4; }

// tree_file.cpp
void delete_tree_file(int drive);
int drive_of_chain(const FileEntry* first);
int read_tree_file(DirListing* l, int drive, int loud);

// tree_scan.cpp
int build_tree(DirListing* l, int drive, int loud);
