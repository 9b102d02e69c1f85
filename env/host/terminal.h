// The terminal view: a host text program in a pseudo-terminal, emulated by
// libvterm and drawn over the whole screen with the environment's large
// font, while the desktop is away.  A task's view lives on in the
// background with its screen kept, and is shown again when switched to.
#pragma once

#include <string>
#include <vector>

namespace host {

// Runs argv (argv[0] a host path, no shell) in `cwd`, passing keys on,
// until it ends and a key (or a click) is pressed.  Returns its exit
// status, or -1 when it could not be started.
int run_in_terminal(const std::vector<std::string>& argv, const std::string& cwd);

// A task's view: the program starts at once, in a terminal one row
// shorter than the screen (the bottom row is the status line), and runs
// in the background until shown.  Null when it could not be started.
struct TerminalView;
TerminalView* terminal_open(const std::vector<std::string>& argv, const std::string& cwd);
int terminal_pid(const TerminalView* v);
// Takes at most `max_bytes` of the program's output into the view's
// screen (drawn when shown); false once the terminal has hung up.
bool terminal_read(TerminalView* v, size_t max_bytes);
// All that is still buffered, once the program has ended.
void terminal_drain(TerminalView* v);
void terminal_key(TerminalView* v, int key, int shift);
// Draws the whole view over the screen with `status` in the bottom row;
// from then on output is drawn as it comes, until terminal_hide.
void terminal_show(TerminalView* v, const std::string& status);
void terminal_status(TerminalView* v, const std::string& status);
void terminal_hide(TerminalView* v);
// Frees the view and closes the terminal (its program is hung up on).
void terminal_close(TerminalView* v);

// The text the view on the screen shows now, rows ending with '\n' (for tests; empty
// when no view is running).
std::string terminal_text();

// The line shown under a program that has ended.
inline constexpr const char* terminal_ended_line = " Finished. Press a key to go back to the desktop. ";

}  // namespace host
