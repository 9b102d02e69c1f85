// Information, preferences and parameter dialogs.
#pragma once

struct FileEntry;

int preferences();
// The information dialogs; the file and folder ones also rename (the
// entry takes the new name) and answer 0 when cancelled.
int file_information(const char* path_spec, FileEntry* e);
int folder_information(const char* path_spec, FileEntry* e);
int drive_information(char drive);
