// Information, preferences and parameter dialogs, and the common way every
// dialog of the program runs with context help.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// Centres and draws the tree in a reserved area and runs the dialog from
// the edit object; help asked for shows help page `help` (-1: none, the
// dialog's help button is hidden) and the dialog goes on.  With release,
// the area is given back and the screen behind it repaired.  The exit
// object.
int16_t run_dialog(TreeObject* tree, int16_t edit, int16_t help, int16_t release);
// run_dialog with release; the exit object's state is cleared afterwards.
int16_t run_dialog_and_clear(TreeObject* tree, int16_t object, int16_t help);
// Handles the messages that follow a dialog's release, so that what it
// covered is drawn again before the command goes on.
void repair_behind_dialog();

struct FileEntry;

int preferences();
// The information dialogs; the file and folder ones also rename (the
// entry takes the new name) and answer 0 when cancelled or failed.  The
// folder dialog answers folder_renamed_answer only when it gave the folder
// a new name, 1 otherwise.
constexpr int folder_renamed_answer = 2;
int file_information(const char* path_spec, FileEntry* e);
int folder_information(const char* path_spec, FileEntry* e);
// Counts the tree under path ("folder\\*.*", the folder itself not
// counted) into the two objects; 0 when the walk failed (reported).
int count_folder(TreeObject* tree, int16_t files_object, int16_t folders_object, const char* path);
// A legal 8.3 name: no separator, wildcard, "." or "..".
int legal_name(const char* name);
int drive_information(char drive);
// The parameters dialog of a program (program path given) or the run
// dialog (none).  Copies out the program path and the parameters, each
// within its size (an out pointer may be null), and *app = 1 for an APP
// program.  0 when cancelled.
int ask_parameters(const char* program, const char* parameters, char* out_program, int program_size,
                   char* out_parameters, int parameters_size, int* app);
