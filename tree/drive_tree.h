// Drive trees and their per-drive tree files.
#pragma once

struct FileEntry;
struct DirWindow;
struct DirListing;

// First line of the chain some listing holds for each drive, or null.
extern FileEntry* tree_cache[26];

void init_tree_cache();
void delete_tree_files();
void drop_tree(int drive);
int open_tree(DirListing* l, int loud);
// Keeps a drive's chain in its tree file; 1 when written.
int save_tree_file(FileEntry* first);
void compute_branches(DirListing* l);
void set_tree_listing_dir(DirListing* l);
void tree_add_folder(const char* path);
void tree_remove_folder(const char* path);
void tree_rename_folder(const char* path, const char* new_name);
// Fills a tree half's listing with the drive's tree lines.
int read_tree_listing(DirWindow* w);
