// The output window of a captured format run, fed through output_window
// and through the video hook on vector 10h: what each of its nine lines
// shows after the utility's kinds of output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/trap.h"
#include "dos/dos.h"
#include "launch/format.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "tests/support/env_test.h"
#include "windows/text_utils.h"

namespace {

envfix::Setup format_setup() {
    envfix::Setup s{.display = envfix::Display::headless, .wm = true};
    s.name = "tbformat";
    s.drives = {{'C'}};
    s.shipped = {".RSC"};
    s.resources = {"TOLBERN.RSC"};
    s.host.headless = true;
    return s;
}

class OutputWindow : public EnvTest {
protected:
    OutputWindow() : EnvTest(format_setup()) {}

    // The nine lines as shown, trailing blanks taken off.
    static std::vector<std::string> lines() {
        void* t = nullptr;
        wm_resource_address(rt_tree, tree_format_output, &t);
        std::vector<std::string> out;
        for (int i = 0; i < 9; ++i) {
            char text[80];
            get_object_text(static_cast<TreeObject*>(t), int16_t(obj_format_output_line_1 + i), text,
                            sizeof text);
            std::string s = text;
            s.erase(s.find_last_not_of(' ') + 1);
            out.push_back(s);
        }
        return out;
    }
    static std::vector<std::string> shown(std::vector<std::string> first) {
        first.resize(9);
        return first;
    }
    // Teletype output straight into the window.
    static void teletype(const std::string& s) {
        for (char c : s) output_window(uint16_t(0x0E00 | uint8_t(c)));
    }
    // BIOS calls through vector 10h, as the utility makes them.
    static void bios(uint16_t ax, uint16_t dx = 0) {
        TrapRegs r{};
        r.ax = ax;
        r.dx = dx;
        trap_10(&r);
    }
    static void bios_text(const std::string& s) {
        for (char c : s) bios(uint16_t(0x0E00 | uint8_t(c)));
    }
};

struct Case {
    const char* what;
    const char* output;
    std::vector<std::string> want;
};

TEST_F(OutputWindow, TeletypeOutputFillsTheNineLines) {
    const std::string seventy(70, 'x');
    const std::string nine = "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\n";
    const std::string wrapped = nine + "X", many = nine + "L10\r\n";
    const Case cases[] = {
        {"a line longer than the window shows its first 67", seventy.c_str(), {std::string(67, 'x')}},
        {"backspace at the start of a line does nothing", "\bab\r\n\bcd", {"ab", "cd"}},
        {"backspace goes back over the last character", "ab\bc", {"ac"}},
        {"a carriage return after ':' goes back to the top line and blanks the others",
         "one\r\ntwo\r\nInsert new diskette for drive A:\r\nand press ENTER",
         {"Insert new diskette for drive A:", "and press ENTER"}},
        {"a carriage return after another character stays on the line",
         "  0 percent\r 25 percent\r",
         {" 25 percent"}},
        {"after the ninth line the output goes on at the top",
         wrapped.c_str(),
         {"X", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        // Back on the top line, its carriage return blanks the eight below.
        {"the tenth line starts the window again at the top", many.c_str(), {"L10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output_window(0);
        EXPECT_EQ(lines(), shown({}));
        teletype(c.output);
        EXPECT_EQ(lines(), shown(c.want));
        output_window(0x100);
    }
}

TEST_F(OutputWindow, TheVideoHookFeedsTheWindowAndPassesOnlyCursorAndCarriageReturn) {
    dos::video_text();
    bios(0x0600, 0x184F);  // a clean BIOS screen
    bios(0x0200);
    output_window(0);
    hook_video();
    bios_text("ab");
    bios(0x0200, 0x0000);  // the same row: ignored
    bios_text("c");
    bios(0x0200, 0x0500);  // another row: one line feed
    bios_text("d");
    bios(0x0200, 0x0500);
    bios(0x0601);  // a scroll: one line feed
    bios_text("e\r");
    bios(0x09F0);  // character and attribute
    unhook_video();
    // The column stays where the last line left it: only CR resets it.
    EXPECT_EQ(lines(), shown({"abc", "   d", "\xF0   e"}));
    // Only the carriage return and the cursor moves reached the BIOS.
    EXPECT_EQ(dos::video_text().find_first_not_of("\n "), std::string::npos) << dos::video_text();
    output_window(0x100);

    // Unhooked, the BIOS has the teletype back.
    bios_text("back");
    EXPECT_NE(dos::video_text().find("back"), std::string::npos);
}

}  // namespace
