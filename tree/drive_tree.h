// Drive trees and their per-drive tree files.
#pragma once

struct FileEntry;
struct DirWindow;

void init_tree_cache();
void delete_tree_files();
void save_tree_file(FileEntry* first);
void drop_tree(int drive);
// Fills a tree half's listing with the drive's tree lines.
int read_tree_listing(DirWindow* w);
