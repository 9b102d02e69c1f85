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
    static void SetUpTestSuite() {
        std::string error;
        if (!gr::screen_is_open()) {
            gr::ScreenMode m{640, 480, 16};
            ASSERT_TRUE(gr::screen_open(m, &error)) << error;
            display::Options d;
            d.kind = display::Kind::headless;
            ASSERT_TRUE(display::open(d, &error)) << error;
        }
    }

    static std::filesystem::path share() {
        const char* env = std::getenv("TB_SHARE_DIR");
        return env && *env ? std::filesystem::path(env)
                           : std::filesystem::path(TB_BINARY_DIR) / "share/tolbern";
    }

    void SetUp() override {
        DosDriveTest::SetUp();
        for (auto& e : std::filesystem::directory_iterator(share()))
            std::filesystem::copy_file(e.path(), dir / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        fio_select_drive(2);
        record_start_dir();
        std::string error;
        host::Options o;
        ASSERT_TRUE(wm::start(o, &error)) << error;
        int16_t info[12] = {24};
        wm_open_application(info);
        ASSERT_NE(wm_resource_load("TOLBERN.RSC"), 0);
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        screen_metrics.small_cell_w = 8;
        screen_metrics.small_cell_h = 8;
        launch_pending = 0;
    }

    void TearDown() override {
        wm::stop();
        DosDriveTest::TearDown();
    }
};
