// Program launching: the shared command buffers and the hand-over.
#pragma once

#include <cstdint>

struct DirWindow;

constexpr int cmd_buffer_size = 128;
constexpr int tail_buffer_size = 128;

extern char cmd_buffer[cmd_buffer_size];
extern char tail_buffer[tail_buffer_size];  // length byte, then the text

// Selects the drive and changes to its folder "X:\dir"; the DOS carry
// word tells whether the folder change worked.  Drive 0 sets the error;
// '@' selects the start drive.  0 when selecting the drive failed.
int change_to_dir(char drive, const char* dir);
// Tells the environment to run nothing after the shell ends.
int shell_run_nothing();
// Starts a file by its rule; non-zero when a program was handed over.
int launch_file(void* rule, int matches, char drive, const char* dir, const char* name);
// The File menu's editor, started in w's folder, or in start_dir when no
// directory window is current (w none).
int run_named_program(DirWindow* w);
int run_command_interpreter();
