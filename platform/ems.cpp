// Expanded memory and the task manager.  Both belong to outside programs;
// these are the calls the shell makes and what it reads back.
#include "platform/ems.h"

#include <cstring>

// Finds an expanded memory driver, takes four of its pages as one pool, and wraps the task
// manager's multiplex calls. The pool code issues INT 67h through ems_call, which has a register
// block of its own. The device check, ems_total_pages and the task manager calls use the shared
// dos_regs instead, so their answers must be read before the next raise. reserve_pool_pages leaves
// its handle in pool_handle for release_pool_pages to give back.
uint16_t pool_handle = 0;
uint16_t ems_frame_segment = 0;
uint8_t ems_version = 0;
uint16_t ems_mappable_pages = 0;
uint16_t ems_free_pages = 0;

static void* ems_frame = nullptr;

uint16_t raise_ems() { return raise_image(trap_67, 0); }
uint16_t raise_multiplex() { return raise_image(trap_2f, 0); }

int ems_call(EmsRegs* e) {
    TrapRegs r{};
    r.ax = e->ax;
    r.bx = e->bx;
    r.cx = e->cx;
    r.dx = e->dx;
    r.ds = e->ds;
    r.es = e->es;
    trap_67(&r);
    e->ax = r.ax;
    e->bx = r.bx;
    e->cx = r.cx;
    e->dx = r.dx;
    e->es_bx = r.es_bx;
    // The status is the high byte: ax = 0x8400 answers 0x84, while ax = 0x0040 answers 0.
    return e->ax >> 8;
}

int ems_driver_present() {
    dos_regs.ax = 0x3567;
    raise_dos();
    const auto* header = static_cast<const uint8_t*>(dos_regs.es_bx);
    // A character driver's eight-byte name sits 10 bytes into its header. A null vector or another
    // name ends the test before INT 67h is raised.
    if (!header || std::memcmp(header + 10, "EMMXXXX0", 8) != 0) return 0;
    EmsRegs e{};
    e.ax = 0x4000;
    return ems_call(&e) == 0;
}

int reserve_pool_pages(void** out) {
    if (!ems_driver_present()) return 0;
    EmsRegs e{};
    e.ax = 0x4600;
    if (ems_call(&e)) return 0;
    ems_version = uint8_t(e.ax);
    e = EmsRegs{};
    e.ax = 0x4100;
    if (ems_call(&e)) return 0;
    ems_frame_segment = e.bx;
    ems_frame = e.es_bx;
    e = EmsRegs{};
    e.ax = 0x5801;
    if (ems_call(&e) || e.cx == 0) return 0;
    ems_mappable_pages = e.cx;
    e = EmsRegs{};
    e.ax = 0x4200;
    if (ems_call(&e) || e.bx == 0) return 0;
    ems_free_pages = e.bx;
    // The loop below maps pages 0 to 3 one to one, so it needs four mappable and four free pages.
    if (ems_mappable_pages < 4 || ems_free_pages < 4 || !ems_frame) return 0;
    e = EmsRegs{};
    e.ax = 0x4300;
    e.bx = 4;
    if (ems_call(&e) || e.dx == 0) return 0;
    pool_handle = e.dx;
    for (uint16_t i = 0; i < 4; ++i) {
        e = EmsRegs{};
        // For i = 2 this is 0x4402 with bx = 2: logical page 2 goes to physical page 2.
        e.ax = uint16_t(0x4400 | i);
        e.bx = i;
        e.dx = pool_handle;
        if (ems_call(&e)) return 0;  // the handle is released at shut-down
    }
    *out = ems_frame;
    return 1;
}

void release_pool_pages() {
    if (!pool_handle) return;
    EmsRegs e{};
    e.ax = 0x4500;
    e.dx = pool_handle;
    ems_call(&e);
    // Clearing the handle makes a second release do nothing.
    pool_handle = 0;
}

int ems_device_ready() {
    uint16_t handle = open_file("EMMXXXX0", 0);
    if (dos_regs.carry) return 0;
    dos_regs.ax = 0x4400;
    dos_regs.bx = handle;
    raise_dos();
    // Bit 7 of DX marks a character device, so a disk file of the same name is turned down.
    int ready = !dos_regs.carry && (dos_regs.dx & 0x80);
    if (ready) {
        dos_regs.ax = 0x4407;
        dos_regs.bx = handle;
        raise_dos();
        ready = !dos_regs.carry && (dos_regs.ax & 0xFF) != 0;
    }
    close_file(handle);
    return ready;
}

uint16_t ems_total_pages() {
    dos_regs.ax = 0x4200;
    raise_ems();
    return dos_regs.dx;
}

// ------------------------------------------------------------ task manager

static uint16_t multiplex(uint16_t ax) {
    dos_regs.ax = ax;
    return raise_multiplex();
}

static uint16_t multiplex_dx(uint16_t ax, int dx) {
    dos_regs.dx = uint16_t(dx);
    return multiplex(ax);
}

int tm_installed() { return (multiplex(0x2700) & 0xFF) != 0; }

int tm_task_table(TaskTable* out) {
    multiplex(0x2701);
    // With a null out the caller gets the count alone; start_task uses this for its limit.
    if (!out) return dos_regs.cx;
    out->count = dos_regs.cx;
    out->current = dos_regs.bx;
    out->slots = static_cast<const uint8_t*>(dos_regs.ds_si);
    out->names = static_cast<const char*>(dos_regs.es_di);
    return out->count;
}

int tm_get_memory() {
    multiplex(0x2702);
    return dos_regs.dx;
}

void tm_set_memory(int pages) { multiplex_dx(0x2703, pages); }

int tm_set_switching(int on) {
    multiplex_dx(0x2704, on ? 1 : 0);
    return dos_regs.dx;
}

int tm_switch_to(int index) {
    multiplex_dx(0x2706, index);
    return int16_t(dos_regs.dx);
}

int tm_start_task(const char* path, const uint8_t* tail, void* fcb) {
    // The block must outlive the call only; the task manager copies it.
    ExecParams block{0, tail, fcb, fcb};
    // The path pointer takes the place of DX here, so this goes through multiplex and not
    // multiplex_dx.
    dos_regs.ds_dx = const_cast<char*>(path);
    dos_regs.es_bx = &block;
    dos_regs.cx = 0;
    multiplex(0x2707);
    // The cast keeps the sign: 0xFFFF becomes -1, which callers see as failure.
    return int16_t(dos_regs.dx);
}

void tm_close_task(int index) { multiplex_dx(0x2708, index); }

int tm_open_count(int index) { return int16_t(multiplex_dx(0x270C, index)); }

int tm_task_busy(int index) {
    multiplex_dx(0x270D, index);
    return dos_regs.dx;
}

int tm_memory_use(int* total_kb) {
    multiplex(0x2714);
    *total_kb = dos_regs.cx;
    return dos_regs.dx;
}
