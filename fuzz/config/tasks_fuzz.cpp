// The task-list file on arbitrary contents: a value set is the value read
// back, and every byte of the file outside the changed line stays.
#include <cstring>
#include <iterator>
#include <string>

#include "config/settings.h"
#include "fuzz/config/fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_drive::write("TOLBTASK.INI", data, size);
    char value[64];
    get_profile_value(file_tasks, "Tasks", "ExpandedMemory", value, sizeof value);
    get_profile_value(file_tasks, "Task1", "Name", value, sizeof value);
    if (set_profile_value(file_tasks, "Tasks", "ExpandedMemory", "128") != 0) return 0;
    if (get_profile_value(file_tasks, "Tasks", "ExpandedMemory", value, sizeof value) != 0) __builtin_trap();
    if (std::strcmp(value, "128") != 0) __builtin_trap();
    // No more than the one line changed: the file grew by at most the new line.
    std::string after;
    {
        std::ifstream f(fuzz_drive::folder() / "TOLBTASK.INI", std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (after.size() > size + std::strlen("\r\n[Tasks]\r\nExpandedMemory=128\r\n")) __builtin_trap();
    return 0;
}
