// INT 67h: an expanded-memory driver "EMMXXXX0" with a fixed number of
// 16 KB pages: 40h status, 41h page frame, 42h page counts, 43h allocate,
// 44h map, 45h release, 46h version, 5801h number of mappable pages.
//
// The page frame is native memory of four physical pages; mapping copies
// the old logical page out of the frame and the new one in, so data in the
// frame always belongs to the page mapped there.
#include "ems/ems.h"

#include <cstring>
#include <memory>
#include <vector>

#include "abi/trap.h"

namespace ems {

namespace {

constexpr int page_bytes = 16384;
constexpr int physical_pages = 4;
constexpr int max_handles = 32;  // handle 0 is the system's, never given out
constexpr int max_pages = 2048;  // 32 MB

enum : uint8_t {
    st_ok = 0x00,
    st_invalid_handle = 0x83,
    st_unknown_function = 0x84,
    st_no_handles = 0x85,
    st_too_few_total = 0x87,
    st_too_few_free = 0x88,
    st_zero_pages = 0x89,
    st_bad_logical = 0x8A,
    st_bad_physical = 0x8B,
};

struct EmsHandle {
    bool used = false;
    std::vector<std::unique_ptr<uint8_t[]>> pages;
};

struct Mapping {
    int handle = -1;
    int page = -1;
};

int total_pages = 0;
int free_pages = 0;
EmsHandle handles[max_handles];
Mapping mapped[physical_pages];
alignas(16) uint8_t frame[physical_pages * page_bytes];
uint8_t header[18];

void unmap(int phys) {
    Mapping& m = mapped[phys];
    if (m.handle >= 0)
        std::memcpy(handles[m.handle].pages[size_t(m.page)].get(), frame + phys * page_bytes, page_bytes);
    m = Mapping();
}

void set_status(TrapRegs* r, uint8_t s) { r->ax = uint16_t(s << 8 | (r->ax & 0xFF)); }

EmsHandle* handle_of(uint16_t dx) {
    if (dx == 0 || dx >= max_handles || !handles[dx].used) return nullptr;
    return &handles[dx];
}

void allocate(TrapRegs* r) {
    int n = r->bx;
    if (n == 0) return set_status(r, st_zero_pages);
    if (n > total_pages) return set_status(r, st_too_few_total);
    if (n > free_pages) return set_status(r, st_too_few_free);
    for (int h = 1; h < max_handles; ++h) {
        if (handles[h].used) continue;
        handles[h].used = true;
        for (int i = 0; i < n; ++i) handles[h].pages.emplace_back(new uint8_t[page_bytes]());
        free_pages -= n;
        r->dx = uint16_t(h);
        return set_status(r, st_ok);
    }
    set_status(r, st_no_handles);
}

void map(TrapRegs* r) {
    int phys = r->ax & 0xFF;
    EmsHandle* h = handle_of(r->dx);
    if (!h) return set_status(r, st_invalid_handle);
    if (phys >= physical_pages) return set_status(r, st_bad_physical);
    if (r->bx == 0xFFFF) {
        unmap(phys);
        return set_status(r, st_ok);
    }
    if (r->bx >= h->pages.size()) return set_status(r, st_bad_logical);
    unmap(phys);
    // A logical page mapped at another physical page moves here.
    for (int p = 0; p < physical_pages; ++p)
        if (mapped[p].handle == int(r->dx) && mapped[p].page == r->bx) unmap(p);
    std::memcpy(frame + phys * page_bytes, h->pages[r->bx].get(), page_bytes);
    mapped[phys].handle = r->dx;
    mapped[phys].page = r->bx;
    set_status(r, st_ok);
}

void release(TrapRegs* r) {
    EmsHandle* h = handle_of(r->dx);
    if (!h) return set_status(r, st_invalid_handle);
    for (auto& m : mapped)
        if (m.handle == int(r->dx)) m = Mapping();
    free_pages += int(h->pages.size());
    *h = EmsHandle();
    set_status(r, st_ok);
}

}  // namespace

bool start(int pages, std::string* error) {
    stop();
    if (pages < 0 || pages > max_pages) {
        *error = "--ems-pages: give 0 to " + std::to_string(max_pages) + " pages";
        return false;
    }
    total_pages = free_pages = pages;
    std::memset(header, 0, sizeof header);
    if (pages) std::memcpy(header + 10, "EMMXXXX0", 8);
    return true;
}

void stop() {
    for (auto& h : handles) h = EmsHandle();
    for (auto& m : mapped) m = Mapping();
    total_pages = free_pages = 0;
    std::memset(header, 0, sizeof header);
}

bool installed() { return total_pages > 0; }

const void* driver_header() { return header; }

}  // namespace ems

extern "C" void trap_67(TrapRegs* r) {
    using namespace ems;
    if (!r) return;
    if (!installed()) return set_status(r, st_unknown_function);
    switch (r->ax >> 8) {
    case 0x40: return set_status(r, st_ok);
    case 0x41:
        r->bx = 0xE000;
        r->es_bx = frame;
        return set_status(r, st_ok);
    case 0x42:
        r->bx = uint16_t(free_pages);
        r->dx = uint16_t(total_pages);
        return set_status(r, st_ok);
    case 0x43: return allocate(r);
    case 0x44: return map(r);
    case 0x45: return release(r);
    case 0x46:
        r->ax = 0x0040;  // version 4.0, status 0
        return;
    case 0x58:
        if ((r->ax & 0xFF) == 0x01) {
            r->cx = physical_pages;
            return set_status(r, st_ok);
        }
        break;
    }
    set_status(r, st_unknown_function);
}
