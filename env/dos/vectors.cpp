// Interrupt vectors (25h set, 35h get) and trap_10, which raises the
// current vector 10h.  Vector 10h starts at the BIOS video service of
// video.cpp; a program's hook replaces it with 25h and chains to the old
// one by calling it.
#include "dos/internal.h"
#include "ems/ems.h"

namespace dos {

namespace {

TrapVector vectors[256];

}  // namespace

void vectors_start() {
    for (auto& v : vectors) v = nullptr;
    vectors[0x10] = bios_video;
}

void teletype(uint8_t c) {
    TrapRegs r{};
    r.ax = uint16_t(0x0E00 | c);
    trap_10(&r);
}

void svc_vectors(TrapRegs* r) {
    int n = r->ax & 0xFF;
    if ((r->ax >> 8) == 0x25) {
        vectors[n] = reinterpret_cast<TrapVector>(r->ds_dx);
        return ok(r);
    }
    if ((r->ax >> 8) == 0x35) {
        // Vector 67h leads to the expanded-memory driver's header, whose
        // device name stands at offset 10.
        r->es_bx = n == 0x67 ? const_cast<void*>(ems::driver_header()) : reinterpret_cast<void*>(vectors[n]);
        return ok(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos

extern "C" void trap_10(TrapRegs* r) {
    if (!r) return;
    if (TrapVector v = dos::vectors[0x10]) v(r);
}
