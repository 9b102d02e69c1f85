// The environment and main() linked with no program, every object pulled
// in.  event_loop() is the one program function the environment calls by
// name (draw entries and vectors arrive as pointers), so with it stubbed
// here it links; an undefined reference is a call across the boundary.
#include "abi/trap.h"

int event_loop() { return 0; }
