// On a two-colour screen registration asks for the alternative resource
// file, and every colour but white shows black.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "gr/device.h"
#include "host/options.h"
#include "platform/wm.h"
#include "wm/wm_trap.h"

namespace {

TEST(WmMono, TwoColourScreen) {
    std::string error;
    gr::ScreenMode m{640, 200, 2};
    ASSERT_TRUE(gr::screen_open(m, &error)) << error;
    display::Options d;
    d.kind = display::Kind::headless;
    ASSERT_TRUE(display::open(d, &error)) << error;
    host::Options o;
    ASSERT_TRUE(wm::start(o, &error)) << error;
    int16_t info[12] = {24};
    wm_open_application(info);
    EXPECT_EQ(info[1], 0);
    int16_t cw, ch, bw, bh;
    wm_graphics_handle(&cw, &ch, &bw, &bh);
    EXPECT_EQ(ch, 8);
    int16_t x, y, w, h;
    wm_window_get(0, 4, &x, &y, &w, &h);
    EXPECT_EQ(y + h, 200);
    int hnd = wm_window_create(0x0FFF, 0, y, 640, h);
    wm_window_open(int16_t(hnd), 10, y + 10, 300, 150);
    const gr::Screen& s = gr::screen();
    for (int i = 0; i < s.w * s.h; ++i) ASSERT_LE(s.pixels[i], 1) << i;
    wm::stop();
}

}  // namespace
