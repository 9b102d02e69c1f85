// The shipped data files on drive C of the stand-in DOS, with a headless
// screen, the window manager started and TOLBERN.RSC loaded: what the
// settings, icon and scheme code meets at start-up.
#pragma once

#include <cstdlib>

#include "config/dos_drive.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "display/display.h"
#include "gr/device.h"
#include "platform/wm.h"
#include "toolkit/graphics.h"
#include "wm/wm_internal.h"
#include "wm/wm_trap.h"

class ShellFiles : public DosDriveTest {
protected:
    ShellFiles() : DosDriveTest(setup()) {}

    // The screen is opened once and stays open for the whole run.
    static envfix::Setup setup() {
        envfix::Setup s = DosDriveTest::setup();
        s.shipped = {"*"};
        s.display = envfix::Display::headless;
        s.keep_screen = true;
        s.wm = true;
        s.resources = {"TOLBERN.RSC"};
        return s;
    }

    static std::filesystem::path share() { return envfix::share_dir(); }

    void SetUp() override {
        DosDriveTest::SetUp();
        if (HasFatalFailure()) return;
        fio_select_drive(2);
        record_start_dir();
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        screen_metrics.small_cell_w = 8;
        screen_metrics.small_cell_h = 8;
        launch_pending = 0;
    }
};
