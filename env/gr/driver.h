// The graphics driver: the operations of trap 0xEF with CX = 0x473.
#pragma once

#include "abi/trap.h"

// Carries out the operation in pb->control[0] on the workstation in
// control[6].  Calls on a handle that is not open do nothing and return no
// words.
void gr_driver_call(GrParamBlock* pb);

namespace gr {

// The window manager's own workstation: open whenever the screen is.
constexpr int physical_handle = 1;
// Virtual workstations opened with operation 100 get handles 2 .. 9.
constexpr int max_workstations = 9;

// Closes every virtual workstation (the shell ended).
void driver_reset();

}  // namespace gr
