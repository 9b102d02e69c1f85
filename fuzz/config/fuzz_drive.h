// Drive C of the stand-in DOS on a temporary folder, started once per
// fuzzing process; each input is written to a file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "dos/dos.h"
#include "host/options.h"
#include "toolkit/graphics.h"

namespace fuzz_drive {

inline const std::filesystem::path& folder() {
    static std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tbfuzzXXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) abort();
        std::filesystem::path d = buf.data();
        host::Options& o = host::mutable_options();
        host::DriveOption c;
        c.letter = 'C';
        c.host_path = d.string();
        o.drives = {c};
        o.config_dir = d.string();
        std::string error;
        if (!dos::start(o, &error)) abort();
        copy_text(start_dir, "C:\\", start_dir_size);
        start_drive = 2;
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        atexit([] {
            dos::stop();
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return d;
    }();
    return dir;
}

inline void write(const char* name, const uint8_t* data, size_t size) {
    std::ofstream f(folder() / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzz_drive
