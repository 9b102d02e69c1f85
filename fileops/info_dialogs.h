// Information, preferences and parameter dialogs.
#pragma once

struct FileEntry;

int preferences();
// The information dialogs; the file and folder ones also rename (the
// entry takes the new name) and answer 0 when cancelled.
int file_information(const char* path_spec, FileEntry* e);
int folder_information(const char* path_spec, FileEntry* e);
int drive_information(char drive);
// The parameters dialog of a program (program path given) or the run
// dialog (none).  Copies out the program path and the parameters, each
// within its size (an out pointer may be null), and *app = 1 for an APP
// program.  0 when cancelled.
int ask_parameters(const char* program, const char* parameters, char* out_program, int program_size,
                   char* out_parameters, int parameters_size, int* app);
