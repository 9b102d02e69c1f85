// Whether a text is drawn at the screen's top left in the large font.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gr/device.h"

namespace envfix {

// Drawing the text again over itself changes nothing when it is there.
inline bool drawn_at_top_left(const char* s) {
    const gr::Screen& scr = gr::screen();
    int n = int(std::strlen(s)), h = gr::font_cell_h(gr::Font::large);
    std::vector<uint8_t> before(scr.pixels, scr.pixels + size_t(scr.w) * size_t(h));
    gr::text(0, 0, s, n, gr::Font::large, 8, 1, gr::Mode::replace, {0, 0, scr.w, scr.h});
    return std::equal(before.begin(), before.end(), scr.pixels);
}

}  // namespace envfix
