// The bitmap reader on arbitrary files.
#include "fuzz/config/fuzz_drive.h"
#include "imaging/bitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("F.BMP", data, size);
    free_bitmap(load_bitmap("F.BMP", 0));
    return 0;
}
