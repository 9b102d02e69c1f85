// The settings reader and writer on arbitrary files: lookups, a change of
// one key and a section copy must stay inside their buffers and end.
#include <cstring>

#include "config/file_io.h"
#include "config/settings.h"
#include "fuzz/config/fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("S.INI", data, size);
    static const char* const names[][2] = {
        {"Desktop", "Sound"}, {"Window1", "Path"}, {"Colours", "Scheme0"}, {"Icons", "0"}, {"A", "K"},
    };
    char value[32];
    for (const auto& n : names) {
        int h = fio_open("C:\\S.INI", 0);
        if (h) get_value_in(h, n[0], n[1], value, sizeof value);
    }
    int h = fio_open("C:\\S.INI", 2);
    if (h) set_value_in(h, "C:\\S.INI", "Colours", "Current", "3");
    int old_file = fio_open("C:\\S.INI", 0);
    int new_file = fio_create("C:\\N.INI");
    if (old_file && new_file) copy_section("Colours", old_file, new_file);
    if (old_file) fio_close(old_file);
    if (new_file) fio_close(new_file);
    return 0;
}
