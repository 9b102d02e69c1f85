// The headless script runner (--headless --script FILE) and the JSON dump
// of what the screen shows.  See docs/SCRIPTING.md for the commands.
#pragma once

#include <string>

namespace script {

// Reads the script and feeds its commands to the display's input queue
// whenever the program waits for input.  False with *error when the file
// cannot be read.
bool start(const std::string& path, std::string* error);
// The same from text in memory (tests).
void start_text(const std::string& text);
bool started();
void stop();

// True once every line has been taken and the program waited for more.
bool ran_out();
// When set (the default), running out ends the process with status 3.
void set_end_on_ran_out(bool end);
// When cleared, snap and dump are refused instead of writing files (for
// scripts from untrusted input, such as the fuzzer's).
void set_files_allowed(bool allowed);

// Executes one command line now; false when it is not understood.
bool run_command(const std::string& line);

// The screen dump as JSON text.
std::string dump_json();

}  // namespace script
