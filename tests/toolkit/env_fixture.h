// The environment a toolkit test draws into: a 640 x 480 x 16 screen,
// headless, with the window manager started, the program registered and
// its graphics workstation open, and the screen metrics worked out.  The
// stand-in DOS has drive C on a temporary folder (memory for the fix-up).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "host/options.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "wm/wm_trap.h"

class ToolkitEnvTest : public EnvTest {
protected:
    std::filesystem::path dir;

    explicit ToolkitEnvTest(envfix::Setup s = setup()) : EnvTest(std::move(s)) {}

    static envfix::Setup setup() {
        envfix::Setup s{.name = "tbtoolkit",
                        .drives = {{'C'}},
                        .display = envfix::Display::headless,
                        .wm = true,
                        .workstation = true,
                        .metrics = true};
        s.host.headless = true;
        return s;
    }

    void SetUp() override {
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        dir = envfix::root().path();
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
