// The help file reader on arbitrary files: every string it hands out is
// bounded and terminated, whatever the header, table and offsets say.
#include <cstring>

#include "fuzz/config/fuzz_drive.h"
#include "platform/dos.h"
#include "texts/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("H.RSC", data, size);
    uint16_t h = open_file("C:\\H.RSC", 0);
    if (dos_regs.carry) return 0;
    static const int16_t indices[] = {0, 1, 5, 40, 64, 84, 91, -1, 32767};
    for (int16_t n : indices) {
        const char* s = read_help_string(int16_t(h), n);
        if (std::strlen(s) > 255) __builtin_trap();
    }
    close_file(h);
    return 0;
}
