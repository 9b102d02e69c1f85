// The environment a toolkit test draws into: a 640 x 480 x 16 screen,
// headless, with the window manager started, the program registered and
// its graphics workstation open, and the screen metrics worked out.  The
// stand-in DOS has drive C on a temporary folder (memory for the fix-up).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "host/options.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "wm/wm_trap.h"

class ToolkitEnvTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tbtoolkitXXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        host::Options& o = host::mutable_options();
        o.headless = true;
        o.drives.clear();
        host::DriveOption c;
        c.letter = 'C';
        c.host_path = dir.string();
        o.drives.push_back(c);
        std::string error;
        gr::ScreenMode mode{640, 480, 16};
        ASSERT_TRUE(gr::screen_open(mode, &error)) << error;
        display::Options d;
        d.kind = display::Kind::headless;
        ASSERT_TRUE(display::open(d, &error)) << error;
        ASSERT_TRUE(dos::start(o, &error)) << error;
        ASSERT_TRUE(wm::start(o, &error)) << error;
        int16_t info[12] = {24};
        wm_open_application(info);
        int16_t cw, ch, bw, bh;
        gr_handle = wm_graphics_handle(&cw, &ch, &bw, &bh);
        open_workstation();
        ASSERT_NE(gr_handle, 0);
        init_screen_metrics();
        init_fix_up_metrics();
    }

    void TearDown() override {
        gr_close_workstation();
        wm_close_application();
        wm::stop();
        gr::driver_reset();
        dos::stop();
        display::close();
        gr::screen_close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    int pixel(int x, int y) {
        gr::Screen& s = gr::screen();
        return s.pixels[size_t(y) * size_t(s.w) + size_t(x)];
    }
    void clear_screen(int colour) {
        gr::Screen& s = gr::screen();
        for (int i = 0; i < s.w * s.h; ++i) s.pixels[i] = uint8_t(colour);
    }
};
