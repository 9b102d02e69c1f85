// Font files come from the system and may be damaged: any bytes must give
// a font or an error, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gr/psf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gr::PsfFont f;
    std::string error;
    if (gr::psf_parse(data, size, &f, &error)) {
        for (uint32_t cp : {0x41u, 0xE9u, 0x2593u}) {
            int g = gr::psf_glyph_for(f, cp);
            if (g >= 0 && size_t(g + 1) * size_t(f.bytes_per_glyph) > f.bitmaps.size()) __builtin_trap();
        }
    }
    return 0;
}
