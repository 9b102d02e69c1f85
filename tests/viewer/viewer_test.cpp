// The viewer on files of the stand-in DOS, in the headless window manager:
// scrolling, switching the display, the background count and cleaning up.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "abi/keys.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "toolkit/env_fixture.h"
#include "viewer/state.h"
#include "viewer/viewer.h"

#include "resource_names.h"

namespace {

// Runs the viewer on files in a temporary drive, steering it with window messages and keys, and
// compares its global state with positions worked out from the files' bytes. The work area and the
// menu tree have to be in place before a viewer is opened. Most tests then write and open a file,
// finish the background count and check the top row against the start of the buffer. The viewer is
// closed before the environment is taken down.
class Viewer : public ToolkitEnvTest {
protected:
    Viewer() : ToolkitEnvTest(with_resources()) {}
    // Static because it runs while the base class is being constructed, before there is a Viewer
    // object to call it on.
    static envfix::Setup with_resources() {
        envfix::Setup s = ToolkitEnvTest::setup();
        s.shipped = {".RSC"};
        s.resources = {"TOLBERN.RSC"};
        return s;
    }
    void SetUp() override {
        ToolkitEnvTest::SetUp();
        if (HasFatalFailure()) return;
        wm_window_get(0, wf_work_area, &desktop_work_rect.x, &desktop_work_rect.y, &desktop_work_rect.w,
                      &desktop_work_rect.h);
        void* t = nullptr;
        wm_resource_address(rt_tree, tree_menu, &t);
        menu_tree = static_cast<TreeObject*>(t);
    }
    // Some tests close the viewer themselves, so viewer_close has to accept a call with nothing
    // open.
    void TearDown() override {
        viewer_close();
        ToolkitEnvTest::TearDown();
    }
    // Opens the viewer on a file of drive C and counts it to the end.
    void view(const std::string& name, const std::string& bytes) {
        envfix::root().write(name, bytes);
        ASSERT_EQ(viewer_open(("C:\\" + name).c_str()), 0);
        // An empty file is done at once and would stop here, so this helper needs at least one
        // byte. A failed assertion leaves this function but not the calling test.
        ASSERT_FALSE(viewer.done);
        while (viewer.counting) viewer_count_more();
    }
    // Word 3 carries the window handle and word 4 the detail, such as the arrow or the slider
    // position.
    void send(int16_t type, int16_t word4) {
        int16_t msg[8] = {type, 0, 0, viewer.handle, word4, 0, 0, 0};
        viewer_message(msg);
    }
    // Reads from the start of the buffer, where the top row is expected, and gives fewer
    // characters if the buffer holds less.
    std::string shown(size_t n) const {
        size_t have = size_t(viewer.buffer_end - viewer.buffer);
        return std::string(reinterpret_cast<const char*>(viewer.buffer), std::min(n, have));
    }
    // Up to number 999 each line has ten bytes, so line n starts at byte 10 * n.
    static std::string numbered_lines(int from, int to) {
        std::string s;
        char line[24];
        for (int i = from; i < to; ++i) {
            std::snprintf(line, sizeof line, "line %03d\r\n", i);
            s += line;
        }
        return s;
    }
};

TEST_F(Viewer, PagingStopsOnTheLastPage) {
    view("LINES.TXT", numbered_lines(0, 100));
    ASSERT_TRUE(viewer.text_mode);
    // The number of rows depends on the screen, so the expected positions are built from it. A
    // page moves by rows - 1, which keeps one line in view.
    uint32_t rows = uint32_t(visible_rows());
    ASSERT_LT(rows, 100u);
    ASSERT_EQ(viewer.total_rows, 100u);
    send(msg_arrowed, arrow_line_down);
    send(msg_arrowed, arrow_line_down);
    send(msg_arrowed, arrow_line_down);
    EXPECT_EQ(viewer.top, 3u);
    send(msg_arrowed, arrow_page_up);  // 3 - (rows - 1) is below the first line
    EXPECT_EQ(viewer.top, 0u);
    for (int i = 0; i < 10; ++i) send(msg_arrowed, arrow_page_down);
    EXPECT_EQ(viewer.top, 100 - rows);
    EXPECT_EQ(shown(8), numbered_lines(100 - int(rows), 100).substr(0, 8));
    // At the end, further arrows must neither move the top row nor shift the buffer under it.
    uint32_t position = viewer.buffer_position;
    send(msg_arrowed, arrow_page_down);
    send(msg_arrowed, arrow_line_down);
    EXPECT_EQ(viewer.top, 100 - rows);
    EXPECT_EQ(viewer.buffer_position, position);
    send(msg_arrowed, arrow_page_up);
    EXPECT_EQ(viewer.top, 100 - rows - (rows - 1));
    EXPECT_EQ(shown(8), numbered_lines(100 - int(rows) - (int(rows) - 1), 100).substr(0, 8));
}

// Ten short lines, a line of 5,000 bytes (more than the buffer holds), a
// hundred more short lines.
std::string with_long_line() {
    // The ten lines before it have nine bytes each, so the long line has index 10 and starts at
    // byte 90. "short 10" has index 11.
    std::string s;
    for (int i = 0; i < 10; ++i) s += "short " + std::to_string(i) + "\r\n";
    s += "LONG" + std::string(4996, 'x') + "\r\n";
    for (int i = 10; i < 110; ++i) s += "short " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(Viewer, CtrlTInsideALongLineShowsThatLineAtTheTop) {
    std::string file = with_long_line();
    view("LONG.TXT", file);
    // The premise of the test: the line cannot fit in the buffer, so its start has to be found
    // across more than one read.
    ASSERT_LT(viewer.buffer_size, 5000);
    uint32_t long_start = uint32_t(file.find("LONG"));
    EXPECT_EQ(viewer.total_rows, 111u);
    EXPECT_EQ(viewer.columns, 5000);
    viewer_key(key_ctrl_t, viewer.handle);
    ASSERT_FALSE(viewer.text_mode);
    // Adding 15 rounds up, so a last row of fewer than 16 bytes counts as well.
    EXPECT_EQ(viewer.total_rows, (file.size() + 15) / 16);
    // Hexadecimal rows well inside the long line.
    uint32_t target = long_start / 16 + 120;
    while (viewer.top < target) send(msg_arrowed, arrow_page_down);
    // The target is row 90 / 16 + 120 = 125, at byte 2000. Paging may go past it, so this makes
    // sure the top is still inside the line, which ends at byte 5090.
    ASSERT_LT(viewer.top * 16, long_start + 5000);
    viewer_key(key_ctrl_t, viewer.handle);
    ASSERT_TRUE(viewer.text_mode);
    EXPECT_EQ(viewer.top, 10u);
    EXPECT_EQ(viewer.buffer_position, long_start);
    EXPECT_EQ(shown(4), "LONG");
    // Past the long line and back over it, a line at a time.
    send(msg_arrowed, arrow_line_down);
    EXPECT_EQ(viewer.top, 11u);
    EXPECT_EQ(shown(8), "short 10");
    send(msg_arrowed, arrow_line_up);
    EXPECT_EQ(viewer.top, 10u);
    EXPECT_EQ(shown(4), "LONG");
    send(msg_arrowed, arrow_line_up);
    EXPECT_EQ(shown(7), "short 9");
    // Back in hexadecimal display the top row is the one of that line.
    viewer_key(key_ctrl_t, viewer.handle);
    // "short 9" starts at byte 81, which lies in hexadecimal row 5.
    EXPECT_EQ(viewer.top, uint32_t(file.find("short 9")) / 16);
}

TEST_F(Viewer, GoingFarForwardPassesOverALongLine) {
    std::string file = numbered_lines(0, 5) + std::string(7000, 'y') + "\n" + numbered_lines(6, 40);
    view("FAR.TXT", file);
    viewer_goto(6);
    EXPECT_EQ(viewer.top, 6u);
    EXPECT_EQ(shown(8), "line 006");
    viewer_goto(30);
    EXPECT_EQ(shown(8), "line 030");
    viewer_goto(5);  // back over the long line
    EXPECT_EQ(viewer.buffer_position, 50u);
    viewer_goto(2);  // in the first half: again from the start
    EXPECT_EQ(shown(8), "line 002");
}

TEST_F(Viewer, TheBackgroundCountMatchesOneCountOfTheWholeFile) {
    // CR LF pairs at the edges of the first buffer and of the 512-byte steps.
    std::string file;
    // Line lengths from 37 to 47 and a mixture of CR LF and bare CR put the ends at shifting
    // distances from the edges.
    for (int i = 0; file.size() < 6000; ++i)
        file += std::string(size_t(37 + i % 11), 'w') + (i % 3 ? "\r\n" : "\r");
    envfix::root().write("EDGES.TXT", file);
    ASSERT_EQ(viewer_open("C:\\EDGES.TXT"), 0);
    // The buffer's size depends on the window, so one trial opening supplies it.
    int size = viewer.buffer_size;
    viewer_close();
    // At size - 1 the CR is the buffer's last byte and the LF lies beyond it; at size + 511 the
    // same happens 512 bytes further on. Replacing two bytes by two keeps the file's length.
    for (int at : {size - 2, size - 1, size, size + 510, size + 511}) {
        std::string f = file;
        f.replace(size_t(at), 2, "\r\n");
        ViewerCount whole = {};
        count_bytes(&whole, reinterpret_cast<const uint8_t*>(f.data()), int(f.size()), int(f.size()));
        view("EDGES.TXT", f);
        EXPECT_EQ(viewer.count.bytes, f.size()) << at;
        EXPECT_EQ(viewer.count.lines, whole.lines) << at;
        EXPECT_EQ(viewer.count.words, whole.words) << at;
        viewer_close();
    }
}

TEST_F(Viewer, AFileReadWholeIsCountedToItsLastByte) {
    std::string bin(17, '\x01');
    view("SEVENTN.BIN", bin);
    EXPECT_FALSE(viewer.text_mode);
    EXPECT_EQ(viewer.count.bytes, 17u);
    // 17 bytes need a second row for the last one.
    EXPECT_EQ(viewer.total_rows, 2u);
    EXPECT_EQ(std::string(viewer.info).find("17"), 0u) << viewer.info;
}

TEST_F(Viewer, ASmallWindowKeepsItsBufferWhileCounting) {
    int16_t cw = screen_metrics.large_cell_w, ch = screen_metrics.large_cell_h;
    int16_t x, y, w, h;
    // Finds the outer size whose inside is ten cells by two. Making that the work area forces the
    // viewer into a tiny window.
    wm_window_calc(calc_outer, wp_all, 0, 100, int16_t(10 * cw), int16_t(2 * ch), &x, &y, &w, &h);
    desktop_work_rect = {x, y, w, h};
    envfix::root().write("SMALL.TXT", "first line\r\n" + std::string(3000, 'z'));
    ASSERT_EQ(viewer_open("C:\\SMALL.TXT"), 0);
    EXPECT_EQ(viewer.buffer_size, 25);
    ASSERT_TRUE(viewer.counting);
    while (viewer.counting) viewer_count_more();
    EXPECT_EQ(viewer.count.bytes, 3012u);
    // The count goes through 3,012 bytes, far more than the 25 of the buffer, and must leave the
    // displayed text in place.
    EXPECT_EQ(shown(10), "first line");
}

TEST_F(Viewer, TheSliderReachesTheEndOfAVeryLargeFile) {
    // 80 MiB of zeros: more than 4.3 million rows of 16 bytes.
    std::filesystem::path p = envfix::root() / "ZEROS.BIN";
    // The comma makes sure the file is written before it is resized, as resize_file needs an
    // existing one. The added bytes read as zeros.
    std::filesystem::resize_file((envfix::root().write("ZEROS.BIN", ""), p), 80u << 20);
    ASSERT_EQ(viewer_open("C:\\ZEROS.BIN"), 0);
    while (viewer.counting) viewer_count_idle();
    ASSERT_FALSE(viewer.text_mode);
    // This gives 5,242,880 rows. Multiplied by a slider range of 999 that is more than 32 bits
    // hold, so the position needs wider arithmetic.
    uint32_t rows = (80u << 20) / 16;
    ASSERT_EQ(viewer.total_rows, rows);
    send(msg_vslid, 1000);
    EXPECT_EQ(viewer.top, rows - uint32_t(visible_rows()));
    EXPECT_EQ(viewer.buffer_position, viewer.top * 16);
    EXPECT_FALSE(viewer.at_end);
    send(msg_vslid, 500);
    // The slider runs from 1 to 1000, so 500 stands for 499 of 999 steps. One row is allowed for
    // rounding.
    EXPECT_NEAR(double(viewer.top), double(rows - uint32_t(visible_rows())) * 499 / 999, 1.0);
}

TEST_F(Viewer, FailuresLeaveNoWindowBehind) {
    ASSERT_EQ(viewer_open("C:\\MISSING.TXT"), -6);
    // A failed opening still leaves a window handle, so the caller has to close the viewer. The
    // handle is saved first because closing resets it.
    int16_t handle = viewer.handle;
    EXPECT_GT(handle, 0);
    viewer_close();
    EXPECT_EQ(viewer_handle(), 0);
    int16_t top = -1, a, b, c;
    wm_window_get(0, wf_top, &top, &a, &b, &c);
    EXPECT_NE(top, handle);
    // An empty file: the viewer is done at once.
    envfix::root().write("EMPTY.TXT", "");
    // Opened directly, since view would refuse a viewer that is already done.
    EXPECT_EQ(viewer_open("C:\\EMPTY.TXT"), 0);
    EXPECT_TRUE(viewer.done);
}

}  // namespace
