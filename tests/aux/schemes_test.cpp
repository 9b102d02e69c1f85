/*
 * Checks how colour schemes are cut out of the settings file and applied to the window manager's
 * look. The fixture writes its own settings file before loading it, and the tests then read scheme
 * texts, apply them directly or through finish_schemes, and look at the entries of wm::look.
 * Entries are preset to known values, so that an untouched one can be told from a changed one.
 */
#include "aux/schemes.h"

#include <cstring>

#include "config/desktop.h"
#include "config/shell_files.h"
#include "imaging/icons.h"

namespace {

// Scheme3 stands before Scheme2 and lies outside Count. Scheme2 comes last, so that reading too
// far would pick up the Background under [Notes].
const char schemes_ini[] =
    "[Desktop]\r\nSound=1\r\n\r\n"
    "[Colours]\r\nCount=3\r\nCurrent=0\r\n"
    "Scheme0=\"Standard\" Background=13,1,1,7\r\n  Frame=8,1,1,7\r\n"
    "Scheme1=\"Ocean\" Background=4,0,1,6 Unknown=9,9,9,9\r\n"
    "Scheme3=\"Open Frame=2,2,2,2\r\n"
    "Scheme2=\"Last\" Title=3,3,3,3\r\n\r\n"
    "[Notes]\r\nBackground=1,1,1,1\r\n";

class Schemes : public ShellFiles {
protected:
    void SetUp() override {
        ShellFiles::SetUp();
        put("TOLBERN.INI", schemes_ini);
        ASSERT_EQ(load_settings(), 1);
    }
    void TearDown() override {
        free_icons();
        ShellFiles::TearDown();
    }
};

TEST_F(Schemes, TextRunsToTheNextSchemeOrSection) {
    char text[scheme_text_size];
    read_scheme(0, text);
    EXPECT_STREQ(text, "\"Standard\" Background=13,1,1,7\r\n  Frame=8,1,1,7\r\n");
    read_scheme(2, text);
    EXPECT_STREQ(text, "\"Last\" Title=3,3,3,3\r\n\r\n");
    read_scheme(5, text);
    EXPECT_STREQ(text, "");
    // A name without its closing quote still ends at the next scheme.
    read_scheme(3, text);
    EXPECT_STREQ(text, "\"Open Frame=2,2,2,2\r\n");
}

TEST_F(Schemes, OnlyNamedElementsChange) {
    wm::look.v[8][0] = 0;
    wm::look.v[9][0] = 99;
    // Title has two values instead of four and must not be taken over.
    apply_scheme_text("\"x\" Nothing=1,2,3,4 Frame=5,6,7,8 Title=1,2");
    EXPECT_EQ(wm::look.v[8][0], 0);
    EXPECT_EQ(wm::look.v[9][0], 5);
    EXPECT_EQ(wm::look.v[9][3], 8);
    EXPECT_NE(wm::look.v[10][1], 2);
}

TEST_F(Schemes, CurrentSchemeOutOfRangeAppliesTheFirst) {
    // With three schemes the valid numbers are 0 to 2, so 3 is the first one too high.
    for (int16_t n : {int16_t(-1), int16_t(3), int16_t(40)}) {
        wm::look.v[8][0] = 0;
        current_scheme = n;
        finish_schemes();
        EXPECT_EQ(wm::look.v[8][0], 13) << n;
    }
    current_scheme = 1;
    finish_schemes();
    EXPECT_EQ(wm::look.v[8][0], 4);
    // The last scheme does not reach into the next section.
    wm::look.v[8][0] = 0;
    // Scheme2 names only Title, so Background keeps its preset 0.
    apply_scheme(2);
    EXPECT_EQ(wm::look.v[8][0], 0);
    EXPECT_EQ(wm::look.v[10][0], 3);
    // A count above ten is cut to ten.
    scheme_count = 12;
    finish_schemes();
    EXPECT_EQ(scheme_count, 10);
}

}  // namespace
