// Copying, deleting, new folders and dropping items.
#pragma once

#include <cstdint>

struct DirWindow;
struct DirListing;
struct FileEntry;

int drop_items(int16_t source, int16_t target, int16_t object, int16_t x, int16_t y);
void refresh_drive_windows(DirWindow* w);
int new_folder(DirWindow* w);
int delete_selection();

// Kind 0 counts, 1 deletes, 2 copies the selected entries of the listing
// into dest (folder + "\*.*"); x, y is the drop point.  1 when the work ran
// to its end.
int operate_on_listing(int kind, DirListing* l, const char* dest, int16_t x, int16_t y);
int process_entries(int kind, const char* source, FileEntry* first, const char* dest, int16_t x, int16_t y);
// The count pass over one folder tree (path: folder + "\*.*"); the folder
// itself is among the folders.  0 when the walk failed: the failure was
// reported, except a password prompt the user cancelled.
int count_tree(const char* path, uint32_t* files, uint32_t* folders, uint32_t* bytes);
// t is a dos_path_size buffer: a new name from the conflict dialog goes
// into it.  1 goes on with the next item, 0 ends the operation.
int copy_file(const char* s, char* t, uint16_t time, uint16_t date, uint8_t attributes);
