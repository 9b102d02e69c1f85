#include "texts/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/desktop.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "host/options.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "toolkit/env_fixture.h"
#include "wm/wm_trap.h"

#include "resource_names.h"

namespace {

// A help file in the environment's resource layout: the 36-byte header
// (word 5 the table offset, word 15 the count), the table of 32-bit
// offsets, then the strings.  `tail` is appended without a terminator.
std::string help_file(const std::vector<std::string>& strings, const std::string& tail = "") {
    int count = int(strings.size()) + (tail.empty() ? 0 : 1);
    std::string out(36, '\0');
    auto put16 = [&](size_t at, int v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char((v >> 8) & 0xFF);
    };
    put16(10, 36);
    put16(30, count);
    size_t text_at = 36 + 4 * size_t(count);
    std::string texts;
    for (int i = 0; i < count; ++i) {
        uint32_t at = uint32_t(text_at + texts.size());
        for (int k = 0; k < 4; ++k) out.push_back(char((at >> (8 * k)) & 0xFF));
        if (i < int(strings.size()))
            texts += strings[size_t(i)] + '\0';
        else
            texts += tail;
    }
    return out + texts;
}

// The shared environment of the toolkit tests (stand-in DOS with drive C
// on a temporary folder, the screen, the headless window manager, so that
// alerts answer with their default), with the state the texts read.
class TextsTest : public ToolkitEnvTest {
protected:
    void SetUp() override {
        ToolkitEnvTest::SetUp();
        if (HasFatalFailure()) return;
        copy_text(start_dir, "C:\\", start_dir_size);
        pending_refresh = 0;
        current_window = 0;
    }

    void put(const std::string& name, const std::string& bytes) { envfix::root().write(name, bytes); }

    // read_help_string on the file written as TOLBHELP.RSC.
    std::string read_string(int16_t n) {
        uint16_t h = open_file("C:\\TOLBHELP.RSC", 0);
        EXPECT_EQ(dos_regs.carry, 0);
        std::string s = read_help_string(int16_t(h), n);
        close_file(h);
        return s;
    }
};

TEST_F(TextsTest, HelpStringsAreBoundedAndTerminated) {
    std::string long_tail(300, 'x');
    put("TOLBHELP.RSC", help_file({"zero", "one"}, long_tail));
    EXPECT_EQ(read_string(0), "zero");
    EXPECT_EQ(read_string(1), "one");
    // The last string runs to the end of the file without a terminator.
    EXPECT_EQ(read_string(2), std::string(255, 'x'));
    EXPECT_EQ(read_string(3), "");
    EXPECT_EQ(read_string(-1), "");
}

TEST_F(TextsTest, DamagedHelpFilesGiveEmptyStrings) {
    std::string good = help_file({"zero", "one"});
    put("TOLBHELP.RSC", good.substr(0, 20));  // header cut short
    EXPECT_EQ(read_string(0), "");
    std::string far_entry = good;
    far_entry[36] = char(0xFF);
    far_entry[37] = char(0xFF);
    far_entry[38] = char(0x7F);
    put("TOLBHELP.RSC", far_entry);  // string offset past the end
    EXPECT_EQ(read_string(0), "");
    EXPECT_EQ(read_string(1), "one");
    std::string far_table = good;
    far_table[10] = char(0xF0);
    far_table[11] = char(0xFF);
    put("TOLBHELP.RSC", far_table);  // table past the end
    EXPECT_EQ(read_string(1), "");
}

TEST_F(TextsTest, MissingHelpFileShowsNothing) {
    char out[alert_buffer_size] = "old";
    EXPECT_EQ(fetch_help_string(str_disk_messages, 0, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(help_alert(1, 65), 0);
    EXPECT_EQ(help_alert_text(0x0101, 73, "C:\\TOLBERN.RSC"), 0);
    show_help(43);
}

std::vector<std::string> alert_strings() {
    std::vector<std::string> s(90);
    s[84] = "[1][Out of entries][ OK ]";
    s[85] = "[1][Cannot write|%s][ OK |Cancel]";
    s[78] = "[2][%s has %d tasks][Yes|No]";
    return s;
}

TEST_F(TextsTest, InsertedValuesAreCopiedBoundedAndCleaned) {
    put("TOLBHELP.RSC", help_file(alert_strings()));
    // The value lives in name_buffer, which fetching the template overwrites.
    copy_text(name_buffer, "C:\\A[1]|B.TXT", name_buffer_size);
    EXPECT_EQ(help_alert_text(0x0101, 85, name_buffer), 1);
    EXPECT_STREQ(alert_buffer, "[1][Cannot write|C:\\A(1)/B.TXT][ OK |Cancel]");

    std::string long_name = "C:\\" + std::string(240, 'D');
    EXPECT_EQ(help_alert_text(1, 85, long_name.c_str()), 1);
    std::string shown = alert_buffer;
    EXPECT_EQ(shown, "[1][Cannot write|C:\\" + std::string(alert_value_max - 6, 'D') + "...][ OK |Cancel]");

    EXPECT_EQ(help_alert_text2(1, 78, "EDIT", "3"), 1);
    EXPECT_STREQ(alert_buffer, "[2][EDIT has 3 tasks][Yes|No]");
}

TEST_F(TextsTest, EntryPoolAlertIsShownOnceUntilTheLoopHasHandledIt) {
    put("TOLBHELP.RSC", help_file(alert_strings()));
    current_window = 2;
    EXPECT_EQ(help_alert(1, alert_entry_pool_full), 1);
    EXPECT_EQ(pending_refresh, 2);
    current_window = 3;
    EXPECT_EQ(help_alert(1, alert_entry_pool_full), 0);
    EXPECT_EQ(pending_refresh, 2);
    pending_refresh = 0;  // the event loop has handled it
    EXPECT_EQ(help_alert(1, alert_entry_pool_full), 1);
    EXPECT_EQ(pending_refresh, 3);
    // An index equal to the count of strings gives no alert.
    EXPECT_EQ(help_alert(1, 90), 0);
    show_help(-1);
}

TEST(FormatAlert, Conversions) {
    struct Case {
        const char* templ;
        const char* a;
        const char* b;
        int value_max;
        const char* out;
    } cases[] = {
        {"[1][%s][OK]", "x", nullptr, 60, "[1][x][OK]"},
        {"[1][100%% of %d][OK]", "7", nullptr, 60, "[1][100% of 7][OK]"},
        {"[1][%ld %c][OK]", "12", "Q", 60, "[1][12 Q][OK]"},
        {"[1][%s %s %s][OK]", "a", "b", 60, "[1][a b ][OK]"},  // more conversions than values
        {"[1][%x %][OK]", "a", nullptr, 60, "[1][%x %][OK]"},  // not a conversion
        {"[1][%s][OK]", "ABCDEFGHIJ", nullptr, 8, "[1][ABCDE...][OK]"},
        {"[1][%s][OK]", "ABCDEFGH", nullptr, 8, "[1][ABCDEFGH][OK]"},
    };
    for (const Case& c : cases) {
        const char* values[2] = {c.a, c.b};
        char out[alert_buffer_size];
        format_alert(out, sizeof out, c.templ, values, 2, c.value_max);
        EXPECT_STREQ(out, c.out) << c.templ;
    }
    // The result always fits its buffer.
    std::string big(400, 'T');
    const char* values[1] = {"v"};
    char out[alert_buffer_size];
    format_alert(out, sizeof out, big.c_str(), values, 1, 60);
    EXPECT_EQ(std::string(out), std::string(alert_buffer_size - 1, 'T'));
}

TEST(HelpIndex, ContextHelpByTree) {
    EXPECT_EQ(help_index_of_tree(8), 42);
    EXPECT_EQ(help_index_of_tree(26), -1);
    EXPECT_EQ(help_index_of_tree(33), 91);
    EXPECT_EQ(help_index_of_tree(35), 90);
    EXPECT_EQ(help_index_of_tree(3), 50);
}

}  // namespace
