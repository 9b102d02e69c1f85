// INT 2Fh, the multiplex interrupt.  No task manager is installed: 2700h
// answers AL = 0, and no other function of any multiplex number answers.
#include "abi/trap.h"

extern "C" void trap_2f(TrapRegs* r) {
    if (!r) return;
    if (r->ax == 0x2700) r->ax = 0x2700;
}
