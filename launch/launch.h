// Program launching: deciding how an opened file is started, the shared
// command buffers, and the hand-over to the environment, a task manager or
// a DOS child.
//
// Every write into the command and tail buffers is bounded.  A command or
// a tail that would not fit is refused with alert_command_too_long, a name
// that a command line could take for an instruction with
// alert_unsafe_name; the operation that wrote answers 0 and nothing runs.
// No password part of a path ever reaches a recorded command.
#pragma once

#include <cstdint>

struct DirWindow;

constexpr int cmd_buffer_size = 128;
constexpr int tail_buffer_size = 128;
constexpr int arg_buffer_size = 256;
// DOS passes at most 126 characters of tail text, before its CR.
constexpr int max_tail_text = 126;

// The program to run: a name or a full path, at most 127 characters.
extern char cmd_buffer[cmd_buffer_size];
// A length byte, then the text.  While a launch is prepared the text is
// NUL-terminated; start_program ends it with CR and sets the length.
extern char tail_buffer[tail_buffer_size];
// Parameters or a document path built while a launch is prepared.
extern char arg_buffer[arg_buffer_size];

// Selects the drive and changes to its folder "X:\dir"; the DOS carry
// word tells whether the folder change worked.  Drive 0 sets the error;
// '@' selects the start drive.  0 when selecting the drive failed.
int change_to_dir(char drive, const char* dir);
// Tells the environment to run nothing after the shell ends.
int shell_run_nothing();

// out (size bytes) = "X:" "\" dir "\" name, with no separator doubled.  0
// (out then empty) when it does not fit.
int build_path(const char* dir, const char* name, char* out, int size, char drive);
// cmd_buffer = COMSPEC.  With a tail, the tail text becomes
// "/C X:\dir\program args" (the program without its drive); without one the
// interpreter's own folder becomes current.  0 when there is no COMSPEC or
// the text does not fit.
int prepare_comspec(const char* program, const char* args, char drive, const char* dir, int with_tail);
// out (cmd_buffer_size bytes) = the path of QOR.BAT, a blank, with_dir's
// directory, and the application without its extension; dir is emptied and
// *drive becomes QOR.BAT's drive.  0 when QOR.BAT is not found.
int prepare_qor_bat(char* out, char* dir, const char* app, char* drive, int with_dir);
// Ends the tail (a blank in front of a text when graphic is 0, then CR)
// and runs cmd_buffer: as a task with a task manager, else handed over
// (mode non-zero) or as a DOS child (mode 0).  Non-zero when the
// environment took the program and the shell must end; launch_pending
// holds the answer.
int start_program(int graphic, int mode);
// DOS load and execute of program with the length-prefixed tail; scratch
// (44 bytes) serves as both file control blocks.  0, or minus the DOS
// error code.
int dos_exec(const char* program, const uint8_t* tail, void* scratch);

// Starts a file by its rule (an IconRule of type 0 or 5), or opens a
// document with its application (an AppEntry: its program with the
// document's full path as the tail); matches is 1 when the name matches the
// rule's pattern or the application's document types; name may end in
// ";password".  Non-zero when a program was handed over.
int launch_file(void* rule, int matches, char drive, const char* dir, const char* name);
// The File menu's editor, started in w's folder, or in start_dir when no
// directory window is current (w none).
int run_named_program(DirWindow* w);
// The command interpreter, started in its own folder.
int run_command_interpreter();

// The open-with dialog: cmd_buffer = the folder and program the user
// named (".EXE" added to a name without one), *app = 1 for an APP
// program.  0 when cancelled.
int ask_open_with(int* app);
