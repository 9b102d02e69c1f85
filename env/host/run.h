// Ending a run from anywhere in the environment.
#pragma once

namespace host {

// Closes the display, the screen and the log and ends the process with
// `status`: 3 when a headless script has run out of input.
[[noreturn]] void end_run(int status);

void close_log();

}  // namespace host
