// A screen snapshot of a headless run read back as pixels, for checks of
// what the desktop drew.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;

    bool read(const std::string& path) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
        img.format = PNG_FORMAT_RGB;
        rgb.assign(PNG_IMAGE_SIZE(img), 0);
        if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return false;
        w = int(img.width);
        h = int(img.height);
        return true;
    }
    // 0xRRGGBB; outside the screen, white.
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFF;
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // How many pixels of the rectangle are black.
    int black(int x, int y, int rw, int rh) const {
        int n = 0;
        for (int yy = y; yy < y + rh; ++yy)
            for (int xx = x; xx < x + rw; ++xx) n += at(xx, yy) == 0;
        return n;
    }
    // The distinct colours of one row between x and x + rw.
    int colours_in_row(int x, int y, int rw) const {
        std::vector<uint32_t> seen;
        for (int xx = x; xx < x + rw; ++xx) {
            uint32_t c = at(xx, y);
            bool known = false;
            for (uint32_t s : seen) known = known || s == c;
            if (!known) seen.push_back(c);
        }
        return int(seen.size());
    }
};

}  // namespace e2e
