// On a two-colour screen registration asks for the alternative resource
// file, and every colour but white shows black.
#include <gtest/gtest.h>

#include "gr/device.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"

namespace {

class WmMono : public EnvTest {
protected:
    WmMono() : EnvTest({.display = envfix::Display::headless, .mode = {640, 200, 2}, .wm = true}) {}
};

TEST_F(WmMono, TwoColourScreen) {
    EXPECT_EQ(envfix::app_info()[1], 0);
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
}

}  // namespace
