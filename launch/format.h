// Formatting a disk with captured output: the format utility runs as a DOS
// child while the BIOS video vector is hooked, and what it writes shows in
// a nine-line output window.
#pragma once

#include <cstdint>

// The largest free DOS block the utility needs to run as a child; with
// less it is handed to the environment and the shell ends.
constexpr uint32_t format_child_memory = 87040;

// Formats the drive of `object`, the selected drive item of the current
// window, after asking.  0, or non-zero when the utility was handed over
// and the event loop must end.
int format_drive(int16_t object);

// 0 opens the output window; a code whose high byte is 1 closes it; any
// other code shows its low byte as a character.  Does nothing while
// resource tree format_output cannot be had.
void output_window(uint16_t code);

// Install and remove the handler of vector 10h that feeds output_window,
// through the DOS get-vector and set-vector functions.  The handler passes
// cursor moves and carriage returns on to the previous vector and drops
// every other video call.
void hook_video();
void unhook_video();
