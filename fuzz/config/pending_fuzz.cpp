// The pending-launch copy on arbitrary contents: a change while a launch
// is pending goes to the copy alone, and reading the copy never touches the
// settings file.
#include <cstring>
#include <iterator>
#include <string>

#include "config/settings.h"
#include "fuzz/config/fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char settings[] = "[Colours]\r\nCount=2\r\nCurrent=0\r\n";
    fuzz_drive::write("TOLBERN.INI", reinterpret_cast<const uint8_t*>(settings), sizeof settings - 1);
    fuzz_drive::write("TOLBERN.$$$", data, size);
    char value[64];
    launch_pending = 1;
    get_profile_value(file_settings, "Colours", "Current", value, sizeof value);
    int changed = set_profile_value(file_settings, "Colours", "Current", "7");
    launch_pending = 0;
    std::string main_file;
    {
        std::ifstream f(fuzz_drive::folder() / "TOLBERN.INI", std::ios::binary);
        main_file.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (main_file != settings) __builtin_trap();
    if (changed == 0) {
        std::ifstream f(fuzz_drive::folder() / "TOLBERN.$$$", std::ios::binary);
        std::string copy(std::istreambuf_iterator<char>(f), {});
        if (copy.find("Current=7\r\n") == std::string::npos) __builtin_trap();
    }
    return 0;
}
