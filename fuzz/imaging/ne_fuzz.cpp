// Icons taken from arbitrary executables.
#include "fuzz/config/fuzz_drive.h"
#include "imaging/icons.h"

// Reads an icon from the input at screen heights 480 and 200, then frees the icons between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("F.EXE", data, size);
    for (int16_t height : {480, 200}) {
        screen_metrics.screen_h = height;
        read_exe_icon("C:\\F.EXE", 20);
    }
    free_icons();
    return 0;
}
