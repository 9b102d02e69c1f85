// A headless screen and a started window manager for tests that go
// through the program's bindings.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "display/display.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"
#include "wm/wm_internal.h"
#include "wm/wm_trap.h"

class WmTest : public EnvTest {
protected:
    explicit WmTest(envfix::Setup s = setup()) : EnvTest(std::move(s)) {}

    // The screen is opened once and stays open for the whole run.
    static envfix::Setup setup() {
        return envfix::Setup{.display = envfix::Display::headless, .keep_screen = true, .wm = true};
    }

    void SetUp() override {
        display::set_input_source(nullptr);
        display::InputEvent e;
        while (display::poll(&e)) {}
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        wm::input_reset();
        app_id = envfix::app_id();
        resource_choice = envfix::app_info()[1];
        last_mouse_form = 257;
    }

    static void push(display::InputEvent::Kind k, int x, int y, int buttons, uint64_t t = 0) {
        display::InputEvent e;
        e.kind = k;
        e.x = x;
        e.y = y;
        e.buttons = buttons;
        e.time_ms = t;
        display::push(e);
    }
    static void click(int x, int y) {
        push(display::InputEvent::mouse_move, x, y, 0);
        push(display::InputEvent::mouse_down, x, y, 1);
        push(display::InputEvent::mouse_up, x, y, 0);
    }
    static void key(int code) {
        display::InputEvent e;
        e.kind = display::InputEvent::key_down;
        e.key = code;
        display::push(e);
    }

    // Waits for messages only, with a timer so that the wait always ends.
    static int wait_message(int16_t* msg, int ms = 50) {
        int16_t mx, my, b, s, k, c;
        return wm_wait_events(0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, int16_t(ms), 0, &mx, &my, &b,
                              &s, &k, &c);
    }
    static void drain_messages() {
        int16_t msg[8];
        while (wait_message(msg, 0) & 0x10) {}
    }

    int app_id = 0;
    int resource_choice = -1;
};
