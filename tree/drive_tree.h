// Drive trees and their per-drive tree files.
#pragma once

struct FileEntry;

void init_tree_cache();
void delete_tree_files();
void save_tree_file(FileEntry* first);
void drop_tree(int drive);
