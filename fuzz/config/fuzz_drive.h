// Drive C of the stand-in DOS on a temporary folder, started once per
// fuzzing process; each input is written to a file there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "config/settings.h"
#include "tests/support/env_fixture.h"
#include "toolkit/graphics.h"

namespace fuzz_drive {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        envfix::start_once(envfix::Setup{.name = "tbfuzz", .drives = {{'C'}}, .config = ""});
        copy_text(start_dir, "C:\\", start_dir_size);
        start_drive = 2;
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        return envfix::root().path();
    }();
    return dir;
}

inline void write(const char* name, const uint8_t* data, size_t size) {
    std::ofstream f(folder() / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzz_drive
