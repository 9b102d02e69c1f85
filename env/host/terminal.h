// The terminal view: a host text program in a pseudo-terminal, emulated by
// libvterm and drawn over the whole screen with the environment's large
// font, while the desktop is away.
#pragma once

#include <string>
#include <vector>

namespace host {

// Runs argv (argv[0] a host path, no shell) in `cwd`, passing keys on,
// until it ends and a key (or a click) is pressed.  Returns its exit
// status, or -1 when it could not be started.
int run_in_terminal(const std::vector<std::string>& argv, const std::string& cwd);

// The text the view shows now, rows ending with '\n' (for tests; empty
// when no view is running).
std::string terminal_text();

// The line shown under a program that has ended.
inline constexpr const char* terminal_ended_line = " Finished. Press a key to go back to the desktop. ";

}  // namespace host
