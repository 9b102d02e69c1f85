// On a two-colour screen registration asks for the alternative resource
// file, and every colour but white shows black.
#include <gtest/gtest.h>

#include "gr/device.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"
#include "wm/wm_internal.h"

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

// Whatever colours a scheme gives an element, each text, border and mark
// drawn on one of its fills shows the other colour than that fill.
TEST_F(WmMono, EveryTextOfTheAppearanceTableStandsOutFromItsFill) {
    struct Pair {
        int entry, text, fill_entry, fill;
    } pairs[] = {
        {wm::look_desktop, 2, wm::look_desktop, 0},     {wm::look_frame, 2, wm::look_frame, 1},
        {wm::look_frame, 3, wm::look_frame, 1},         {wm::look_title, 2, wm::look_title, 0},
        {wm::look_title, 3, wm::look_frame, 1},         {wm::look_menu, 1, wm::look_menu, 0},
        {wm::look_menu, 3, wm::look_menu, 2},           {wm::look_dialog, 1, wm::look_dialog, 0},
        {wm::look_dialog, 2, wm::look_dialog, 0},       {wm::look_button, 1, wm::look_button, 0},
        {wm::look_button, 2, wm::look_button, 0},       {wm::look_button, 3, wm::look_button, 0},
        {wm::look_highlight, 1, wm::look_highlight, 0},
    };
    wm::Appearance keep = wm::look;
    for (const Pair& p : pairs)
        for (int fill = 0; fill < 16; ++fill)
            for (int text = 0; text < 16; ++text) {
                wm::look.v[p.fill_entry][p.fill] = int16_t(fill);
                wm::look.v[p.entry][p.text] = int16_t(text);
                ASSERT_NE(wm::colour_of(p.entry, p.text), wm::colour_of(p.fill_entry, p.fill))
                    << "entry " << p.entry << " value " << p.text << ": colour " << text << " on " << fill;
            }
    wm::look = keep;
    // Light fills show white, so the default buttons are black on white.
    wm::appearance_reset();
    EXPECT_EQ(wm::colour_of(wm::look_button, 0), 0);
    EXPECT_EQ(wm::colour_of(wm::look_button, 2), 1);
    wm::look = keep;
}

}  // namespace
