// Any bytes given to the resource loader: refused or loaded, never read
// past the input, and everything a loaded block points at can be read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "res/loader.h"

// Loads the input as a resource block and reads what its trees and free strings point at, so that
// a bad pointer or length faults here. Each input is tried as it stands and, if long enough, again
// with its size field corrected. The bytes read are summed into this volatile, which keeps the
// compiler from dropping the reads.
static volatile unsigned sink;

static void try_load(const uint8_t* data, size_t size) {
    std::string error;
    void* block = res::load_bytes(data, size, &error);
    // A refusal is a normal result, and there is then no block to unload.
    if (!block) return;
    // Touch everything a caller may reach, so a wrong pointer shows.
    unsigned sum = 0;
    for (int t = 0; t < res::count(block, res::type_tree); ++t) {
        auto* tree = static_cast<TreeObject*>(res::address(block, res::type_tree, t));
        // The loop has no count of its own: it ends only at an object flagged fl_last, so it
        // relies on the loader accepting no tree without one.
        for (int i = 0;; ++i) {
            const TreeObject& o = tree[i];
            switch (o.type & 0xFF) {
            case obj_text:
            case obj_boxed_text:
            case obj_ftext:
            case obj_boxed_ftext: {
                auto* r = reinterpret_cast<const TextRecord*>(o.spec);
                for (int k = 0; k < r->text_len; ++k) sum += uint8_t(r->text[k]);
                for (const char* p = r->valid; *p; ++p) sum += uint8_t(*p);
                break;
            }
            case obj_button:
            case obj_string:
            case obj_title:
                for (const char* p = reinterpret_cast<const char*>(o.spec); *p; ++p) sum += uint8_t(*p);
                break;
            case obj_icon: {
                auto* r = reinterpret_cast<const IconRecord*>(o.spec);
                // Rows are rounded up to whole 16-bit words: a 32 by 32 icon has 2 words, or 4
                // bytes, a row and 128 bytes in each of mask and image.
                int bytes = (r->icon_w + 15) / 16 * 2 * r->icon_h;
                for (int k = 0; k < bytes; ++k)
                    sum += static_cast<const uint8_t*>(r->mask)[k] + static_cast<const uint8_t*>(r->image)[k];
                break;
            }
            case obj_image: {
                auto* r = reinterpret_cast<const BitImage*>(o.spec);
                for (int k = 0; k < r->width_bytes * r->height; ++k)
                    sum += static_cast<const uint8_t*>(r->data)[k];
                break;
            }
            default: break;
            }
            if (o.object_flags & fl_last) break;
        }
    }
    for (int i = 0; i < res::count(block, res::type_free_string); ++i)
        for (const char* p = static_cast<const char*>(res::address(block, res::type_free_string, i)); *p; ++p)
            sum += uint8_t(*p);
    res::unload(block);
    sink = sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_load(data, size);
    // Again with the stated size made right, so that mutations reach the
    // checks behind it.
    if (size >= 36 && size <= 0xFFFFFFFFu) {
        std::vector<uint8_t> copy(data, data + size);
        // Written low byte first: a size of 300 is stored as 44, 1, 0, 0. The length test above
        // keeps these four bytes inside the copy.
        copy[24] = uint8_t(size);
        copy[25] = uint8_t(size >> 8);
        copy[26] = uint8_t(size >> 16);
        copy[27] = uint8_t(size >> 24);
        try_load(copy.data(), copy.size());
    }
    return 0;
}
