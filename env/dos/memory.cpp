// Memory: 48h allocate and 49h free over an emulated conventional memory.
//
// The budget (--dos-memory KB, in paragraphs) is what DOS would have free;
// blocks are native memory.  48h answers the block's address in ES:BX (AX
// carries a small block number in place of a segment), 49h takes it back
// from ES:BX.  Free memory is counted, not laid out, so the largest free
// block is all that is left.
#include <cstdlib>
#include <cstring>

#include "dos/internal.h"

namespace dos {

namespace {

// Allocations alive at once; more fail with 8.  DOS itself limits blocks
// only by memory (each costs one paragraph of arena header), so this is set
// well above what the budget can hold of small blocks in practice.
constexpr int max_blocks = 8192;

struct Block {
    void* address = nullptr;
    uint32_t paragraphs = 0;
};

Block blocks[max_blocks];
uint32_t budget = 0;  // paragraphs
int next_free = 0;    // where the search for a free slot starts
uint32_t used = 0;

void allocate(TrapRegs* r) {
    uint32_t want = r->bx;
    uint32_t left = budget - used;
    if (left > 0xFFFF) left = 0xFFFF;
    int slot = -1;
    for (int n = 0; n < max_blocks && slot < 0; ++n) {
        int i = (next_free + n) % max_blocks;
        if (!blocks[i].address) slot = i;
    }
    if (want > left || slot < 0) {
        r->bx = uint16_t(slot < 0 ? 0 : left);
        return fail(r, dos_insufficient_memory);
    }
    size_t bytes = want ? size_t(want) * 16 : 16;
    void* p = aligned_alloc(16, bytes);
    if (!p) {
        r->bx = uint16_t(left);
        return fail(r, dos_insufficient_memory);
    }
    std::memset(p, 0, bytes);
    blocks[slot].address = p;
    blocks[slot].paragraphs = want;
    next_free = (slot + 1) % max_blocks;
    used += want;
    r->ax = uint16_t(slot + 1);
    r->es_bx = p;
    ok(r);
}

void release(TrapRegs* r) {
    for (auto& b : blocks) {
        if (b.address && b.address == r->es_bx) {
            free(b.address);
            used -= b.paragraphs;
            b = Block();
            return ok(r);
        }
    }
    fail(r, dos_invalid_block);
}

}  // namespace

bool memory_start(int kb, std::string* error) {
    memory_stop();
    if (kb < 0 || kb > 1024) {
        *error = "--dos-memory: give 0 to 1024 KB";
        return false;
    }
    budget = uint32_t(kb) * 64;
    return true;
}

void memory_stop() {
    for (auto& b : blocks) {
        free(b.address);
        b = Block();
    }
    used = 0;
    next_free = 0;
}

void svc_memory(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x48: return allocate(r);
    case 0x49: return release(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
