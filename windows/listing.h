// Reading a folder into a sorted, masked listing.
#pragma once

#include <cstdint>

struct DirWindow;
struct DirListing;
struct FileEntry;

extern uint8_t search_record[43];
// Set by read_listing when the folder (or a tree's drive) could not be
// entered: the caller then moves the window up a level.
extern int listing_not_entered;

int build_path_spec(char drive, const char* folder, const char* name, const char* ext, char* out);
void split_path(const char* path, char* drive, char* folder, char* name, char* ext);
DirListing* new_listing(char drive, const char* folder, const char* name, const char* ext);
int read_listing(DirWindow* w);
int enter_folder(char* path_spec);
int mask_matches(const char* patterns, const char* name);
int compare_entries(const FileEntry* a, const FileEntry* b);
FileEntry* sort_listing(int count, FileEntry* first);
