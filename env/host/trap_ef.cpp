// Interrupt 0xEF: the window manager (CX = 200) and the graphics driver
// (CX = 0x473).  Every call also lets the display take host events, so the
// window stays alive while the program is busy.
#include "abi/trap.h"
#include "display/display.h"
#include "gr/driver.h"
#include "host/options.h"
#include "wm/wm_trap.h"

extern "C" void trap_ef(TrapRegs* r) {
    if (!r) return;
    display::pump();
    if (r->cx == trap_cx_gr)
        gr_driver_call(static_cast<GrParamBlock*>(r->ds_dx));
    else if (r->cx == trap_cx_wm)
        wm_trap(static_cast<WmParamBlock*>(r->es_bx));
    else
        host::log("interrupt 0xEF with CX = %#x refused", r->cx);
}
