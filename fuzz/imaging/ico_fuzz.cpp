// The icon file reader on arbitrary files, for both screen heights.
#include "config/file_io.h"
#include "fuzz/config/fuzz_drive.h"
#include "imaging/icons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("F.ICO", data, size);
    for (int16_t height : {480, 200}) {
        screen_metrics.screen_h = height;
        int h = fio_open("C:\\F.ICO", 0);
        if (h && read_ico_file(h, 10)) fio_close(h);
    }
    free_icons();
    return 0;
}
