// The path texts of passwords and typed names: a password follows the last
// component only, reaches DOS padded to eight, and never swallows the
// folder passwords before it; only legal 8.3 names pass the dialogs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileops/info_dialogs.h"
#include "fileops/passwords.h"
#include "platform/dos.h"

namespace {

// `out` also serves for the return value: strip_password must give its length, so the cases hold
// no separate number.
struct StripCase {
    const char* in;
    const char* out;
};

TEST(StripPassword, RemovesOnlyTheLastComponentsPassword) {
    // The cut falls at the first semicolon after the last backslash, so "FILE;X;Y" becomes "FILE"
    // and not "FILE;X". In "C:\A;PW      \FILE.TXT" the semicolon stands before that backslash and
    // the path stays whole.
    const StripCase cases[] = {
        {"C:\\A\\FILE.TXT;SECRET  ", "C:\\A\\FILE.TXT"},
        {"C:\\A;PW      \\FILE.TXT", "C:\\A;PW      \\FILE.TXT"},
        {"C:\\A;PW      \\FILE.TXT;FPW     ", "C:\\A;PW      \\FILE.TXT"},
        {"C:\\A;PW      ", "C:\\A"},
        {"FILE.TXT;X", "FILE.TXT"},
        {"C:\\A\\FILE.TXT", "C:\\A\\FILE.TXT"},
        {"C:\\A\\FILE;X;Y", "C:\\A\\FILE"},
        {"", ""},
    };
    for (const StripCase& c : cases) {
        // strip_password edits the text in place, so each case starts from its own copy in a
        // full-size buffer.
        char path[dos_path_size];
        std::strcpy(path, c.in);
        EXPECT_EQ(strip_password(path), int(std::strlen(c.out))) << c.in;
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

struct AppendCase {
    const char* in;
    const char* password;
    const char* out;
};

TEST(AppendPassword, PadsToEightAndReplacesTheLastComponentsPassword) {
    // The password field has a fixed width: "PW" gains six spaces, "NINECHARS" loses its ninth
    // letter, and an empty password still adds ';' and eight spaces.
    const AppendCase cases[] = {
        {"C:\\A\\FILE.TXT", "PW", "C:\\A\\FILE.TXT;PW      "},
        {"C:\\A\\FILE.TXT;OLD     ", "NEW", "C:\\A\\FILE.TXT;NEW     "},
        {"C:\\A;PW      \\FILE.TXT", "FPW", "C:\\A;PW      \\FILE.TXT;FPW     "},
        {"C:\\A", "EIGHTCHR", "C:\\A;EIGHTCHR"},
        {"C:\\A", "NINECHARS", "C:\\A;NINECHAR"},
        {"C:\\A", "", "C:\\A;        "},
    };
    for (const AppendCase& c : cases) {
        char path[dos_path_size];
        std::strcpy(path, c.in);
        EXPECT_EQ(append_password(path, c.password), 1) << c.in;
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST(AppendPassword, APathWithoutRoomIsRefusedWithinItsBuffer) {
    char path[dos_path_size];
    // One character more than leaves room for ';' and eight.
    std::string full = "C:\\" + std::string(dos_max_path - 9 - 3 + 1, 'A');
    // The text is 3 + (dos_max_path - 11) = dos_max_path - 8 characters long; ';' and eight more
    // would make dos_max_path + 1.
    std::strcpy(path, full.c_str());
    EXPECT_EQ(append_password(path, "PW"), 0);
    // A refusal leaves the caller's path as it was, with no half-written password.
    EXPECT_EQ(std::string(path), full);
    // One character less, and the nine added ones end exactly at dos_max_path.
    full.pop_back();
    std::strcpy(path, full.c_str());
    EXPECT_EQ(append_password(path, "PW"), 1);
    EXPECT_EQ(int(std::strlen(path)), dos_max_path);
}

TEST(PasswordMode, RepeatsTheLevelInThreeNibblesWithBit15) {
    // Level 5 gives 0x0555, and bit 15 makes it 0x8555; level 0 leaves bit 15 alone.
    EXPECT_EQ(password_mode(1), 0x8111);
    EXPECT_EQ(password_mode(5), 0x8555);
    EXPECT_EQ(password_mode(13), 0x8DDD);
    EXPECT_EQ(password_mode(0), 0x8000);
}

TEST(LegalName, OnlyPlainEightDotThreeNamesPass) {
    for (const char* good : {"A", "README.TXT", "ABCDEFGH.IJK", "X.Y", "A_B-C", "NO~1", "$$$.$$$"})
        EXPECT_TRUE(legal_name(good)) << good;
    // Among the refused names, "ABCDEFGHI" has nine letters before the dot, "A.TOOL" four after it
    // and ".TXT" none before it; "A;PW" would bring a password in with the name.
    for (const char* bad : {"", ".", "..", "..\\..\\X", "A\\B", "A/B", "C:X", "A*", "A?.TXT", "ABCDEFGHI",
                            "A.TOOL", "A.B.C", ".TXT", "A B", "A;PW", "A|B", "A>B"})
        EXPECT_FALSE(legal_name(bad)) << bad;
}

}  // namespace
