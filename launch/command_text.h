// Texts of a launch: bounded pieces of command lines, the checks that
// refuse what cannot go into one, and the directory and password forms
// that a recorded command takes.
#pragma once

// Shows alert_command_too_long; answers 0.
int command_too_long();
// 1 when name holds nothing a command line could take for an instruction
// (control characters, quotes, '|', '<', '>', '&', ';'); otherwise
// alert_unsafe_name names it and the answer is 0.
int safe_for_command(const char* name);
// Appends word to `to` (size bytes), in double quotes when it holds a
// blank, so that it stays one word of the tail.  1 when it all fitted.
int append_word(char* to, const char* word, int size);
// Copies a path without the ";password" part of any component; from and
// to may be the same buffer.
void strip_password_parts(const char* from, char* to, int size);
// Copies a directory text without the blank padding of 8+3 fields (blanks
// before a separator, a '.', a ';' or the end); blanks inside a name stay.
void unpad_dir(const char* from, char* to, int size);
// The last path separator of s, or null.
char* last_path_separator(const char* s);
