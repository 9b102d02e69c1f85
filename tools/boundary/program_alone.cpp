// The program linked with no environment at all, every object of it pulled
// in.  The trap entries are its only way into the environment, so with them
// stubbed here it links; an undefined reference is a call across the
// boundary.
#include "abi/trap.h"

extern "C" void trap_ef(TrapRegs*) {}
extern "C" void trap_21(TrapRegs*) {}
extern "C" void trap_67(TrapRegs*) {}
extern "C" void trap_2f(TrapRegs*) {}
extern "C" void trap_10(TrapRegs*) {}

int main() { return event_loop(); }
