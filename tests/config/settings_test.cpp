/*
 * Runs the INI reader and writer against real files on the temporary drive C. A test writes the
 * starting bytes with put, hands an open handle to the function under test and, after a change,
 * compares the whole file through get. Changing a value replaces the file under its path, so such
 * tests also list the folder to see that nothing else stays behind. get_value_in and set_value_in
 * return 0 for success, while fio_replace and copy_section return 1.
 */
#include "config/settings.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "config/dos_drive.h"
#include "config/file_io.h"

namespace {

class SettingsFile : public DosDriveTest {
protected:
    int open(const char* name, int mode = 2) {
        std::string path = std::string("C:\\") + name;
        return fio_open(path.c_str(), mode);
    }
};

// The value is compared only when result is 0. In these cases -2 means that the section was not
// found, and -3 that the section is there without the key.
struct GetCase {
    const char* what;
    const char* file;
    const char* section;
    const char* key;
    int result;
    const char* value;
};

const GetCase get_cases[] = {
    {"plain value", "[A]\r\nK=v1\r\n[B]\r\nK=v2\r\n", "B", "K", 0, "v2"},
    {"value ends at LF too", "[A]\nK=v1\nL=2\n", "A", "K", 0, "v1"},
    {"header on the last line without line end", "[A]\r\nK=1\r\n[B]", "B", "K", -3, ""},
    {"key found only in a later section", "[A]\r\nX=1\r\n[B]\r\nK=2\r\n", "A", "K", -3, ""},
    {"no such section", "[A]\r\nK=1\r\n", "C", "K", -2, ""},
    {"value without CR is the bytes read", "[A]\r\nK=tail", "A", "K", 0, "tail"},
    {"names match with case", "[A]\r\nk=1\r\nK=2\r\n", "A", "K", 0, "2"},
    {"empty file", "", "A", "K", -2, ""},
    {"CR alone ends lines", "[A]\rK=v1\rL=2\r[B]\rK=v2\r", "B", "K", 0, "v2"},
    {"CR alone after the header", "[A]\rL=2\r", "A", "L", 0, "2"},
    {"mixed line ends", "[A]\nX=1\r\n[B]\rK=3\n", "B", "K", 0, "3"},
    {"a '[' inside a line ends no section", "[A]\r\nX=a[b]\r\nK=4\r\n", "A", "K", 0, "4"},
    {"a header inside a line is none", "[A]\r\nX=[B]\r\nK=1\r\n[B]\r\nK=2\r\n", "B", "K", 0, "2"},
};

TEST_F(SettingsFile, GetValueCases) {
    for (const GetCase& c : get_cases) {
        put("S.INI", c.file);
        int h = open("S.INI", 0);
        ASSERT_NE(h, 0) << c.what;
        char buf[64] = "unchanged";
        EXPECT_EQ(get_value_in(h, c.section, c.key, buf, sizeof buf), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(buf, c.value) << c.what;
        }
    }
}

TEST_F(SettingsFile, LongValueIsCutAndTerminated) {
    put("S.INI", "[A]\r\nK=" + std::string(300, 'x') + "\r\n");
    char buf[8];
    // Filled with a visible character so that a missing terminator would show: seven of the 300
    // characters fit, and the eighth byte must be the zero.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(get_value_in(open("S.INI", 0), "A", "K", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "xxxxxxx");
}

// Lines of any length: a match is found however far it lies and across
// the window's refills.
TEST_F(SettingsFile, FindTextReadsLinesOfAnyLength) {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line number " + std::to_string(i) + "\r\n";
    std::string far = lines + "[Far]\r\n" + std::string(300, 'y') + "\r\n";
    std::string file = far + "[Beyond]\r\n" + std::string(5000, 'z') + "[Mid]\r[Last]";
    put("S.INI", file);
    int h = open("S.INI", 0);
    // The result is the offset just after the header's line end: the 40 lines take 630 bytes and
    // [Far] with CR LF takes 7, giving 637. [Last] has no line end, so its result is the file
    // size.
    EXPECT_EQ(find_section(h, "Far"), int32_t(lines.size() + 7));
    EXPECT_EQ(find_section(h, "Beyond"), int32_t(far.size() + 10));
    EXPECT_EQ(find_section(h, "Last"), int32_t(file.size()));
    // Headers count only at the start of a line.
    EXPECT_EQ(find_section(h, "Mid"), -1);
    // Unlike find_section, find_text matches inside a line and returns where the match starts.
    // Moving the key one byte at a time lets it straddle a block edge in this range: an edge at
    // 256 would split it when it starts at 253, 254 or 255.
    for (int at = 250; at < 260; ++at) {
        put("S.INI", std::string(size_t(at), 'q') + "Key=1");
        fio_seek(h = open("S.INI", 0), 0, 0);
        EXPECT_EQ(find_text(h, "Key="), at) << at;
        fio_close(h);
    }
}

struct SetCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A written line ends in CR LF whatever the file uses elsewhere, and the other lines keep their
// own ends. A key missing from its section goes right after the header, so X=1 moves down. A
// missing section goes to the end of the file, after a CR LF if the last line lacks one.
const SetCase set_cases[] = {
    {"existing key replaced, all else kept", "; top\r\n[A]\r\nK=old value\r\nL=2\r\n[B]\r\nK=b\r\n", "A", "K",
     "new", "; top\r\n[A]\r\nK=new\r\nL=2\r\n[B]\r\nK=b\r\n"},
    {"key only in another section becomes the first line", "[A]\r\nX=1\r\n[B]\r\nK=b\r\n", "A", "K", "9",
     "[A]\r\nK=9\r\nX=1\r\n[B]\r\nK=b\r\n"},
    {"missing section appended", "[A]\r\nX=1\r\n", "B", "K", "v", "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
    {"no line end before an appended section", "[A]\r\nX=1", "B", "K", "v", "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
    {"empty file", "", "B", "K", "v", "[B]\r\nK=v\r\n"},
    {"last line without line end replaced", "[A]\r\nK=1", "A", "K", "22", "[A]\r\nK=22\r\n"},
    {"header on the last line gets its first key", "[A]\r\nX=1\r\n[B]\r\n", "B", "K", "v",
     "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
    {"CR alone: only the key's line replaced", "[A]\rK=1\rL=2\r", "A", "K", "9", "[A]\rK=9\r\nL=2\r"},
    {"CR alone: new key after the header", "[A]\rX=1\r", "A", "K", "9", "[A]\rK=9\r\nX=1\r"},
    {"LF alone: the next line kept", "[A]\nK=1\nL=2\n", "A", "K", "9", "[A]\nK=9\r\nL=2\n"},
};

TEST_F(SettingsFile, SetValueCases) {
    for (const SetCase& c : set_cases) {
        put("S.INI", c.before);
        int h = open("S.INI");
        ASSERT_NE(h, 0) << c.what;
        EXPECT_EQ(set_value_in(h, "C:\\S.INI", c.section, c.key, c.value), 0) << c.what;
        EXPECT_EQ(get("S.INI"), c.after) << c.what;
        EXPECT_EQ(files(), std::vector<std::string>{"S.INI"}) << c.what << ": no temporary file is left";
    }
}

// A change keeps every other line byte for byte, however long.
TEST_F(SettingsFile, SetValueKeepsLongLinesWhole) {
    const std::string top =
        "; " + std::string(1000, 'c') + "\r\n[A]\r\nLong=" + std::string(700, 'v') + "\r\n";
    const std::string tail = "[B]\r\nK=" + std::string(300, 'w') + "\r\n";
    put("S.INI", top + "K=1\r\n" + tail);
    EXPECT_EQ(set_value_in(open("S.INI"), "C:\\S.INI", "A", "K", "5"), 0);
    EXPECT_EQ(get("S.INI"), top + "K=5\r\n" + tail);
    char value[64];
    EXPECT_EQ(get_value_in(open("S.INI", 0), "A", "Long", value, sizeof value), 0);
    EXPECT_EQ(std::string(value), std::string(63, 'v'));
    EXPECT_EQ(get_value_in(open("S.INI", 0), "B", "K", value, sizeof value), 0);
    EXPECT_EQ(std::string(value), std::string(63, 'w'));
}

// Replacing a read-only file fails and leaves it and its folder as they were.
TEST_F(SettingsFile, ReadOnlyTargetIsNotReplaced) {
    put("S.INI", "[A]\r\nK=1\r\n");
    std::filesystem::permissions(dir / "S.INI", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(set_value_in(open("S.INI", 0), "C:\\S.INI", "A", "K", "2"), -2);
    EXPECT_EQ(get("S.INI"), "[A]\r\nK=1\r\n");
    EXPECT_EQ(files(), std::vector<std::string>{"S.INI"});
    std::filesystem::permissions(dir / "S.INI", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST_F(SettingsFile, FailingWriteKeepsTheOldFile) {
    // The file is 4012 bytes long, so a new copy of it cannot be completed under a limit of 1024.
    // It has to be written before the limit is set.
    std::string before = "[A]\r\nK=1\r\n" + std::string(4000, 'z') + "\r\n";
    put("S.INI", before);
    int h = open("S.INI");
    ASSERT_NE(h, 0);
    // A full disk: no file may grow beyond 1 KB.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Passing the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored the write returns an error instead, which set_value_in has to report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    int result = set_value_in(h, "C:\\S.INI", "A", "K", "2");
    // The limit and the signal setting hold for the whole process, so both are put back before the
    // checks, whose own output could otherwise be cut short.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(get("S.INI"), before);
    EXPECT_EQ(files(), std::vector<std::string>{"S.INI"});
}

// A missing source must fail without harming the target or leaving a second copy of it. On success
// the source takes the target's name, so NEW.TMP is gone from the folder.
TEST_F(SettingsFile, ReplaceFailureRestoresTheTarget) {
    put("S.INI", "old");
    EXPECT_EQ(fio_replace("C:\\NOSUCH.TMP", "C:\\S.INI"), 0);
    EXPECT_EQ(get("S.INI"), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"S.INI"});
    put("NEW.TMP", "new");
    EXPECT_EQ(fio_replace("C:\\NEW.TMP", "C:\\S.INI"), 1);
    EXPECT_EQ(get("S.INI"), "new");
    EXPECT_EQ(files(), std::vector<std::string>{"S.INI"});
}

TEST_F(SettingsFile, CopySectionKeepsOnlyItsBody) {
    put("OLD.INI",
        "[A]\r\nX=1\r\n[Colours]\r\nCount=2\r\nScheme0=\"a\" Frame=1,2,3,4\r\n\r\n[Notes]\r\nmine\r\n");
    put("NEW.INI", "[A]\r\nX=2\r\n");
    int o = open("OLD.INI", 0), n = open("NEW.INI");
    // The handle starts at the beginning of the file, so without this seek the copied sections
    // would overwrite [A].
    fio_seek(n, 0, 2);
    EXPECT_EQ(copy_section("Colours", o, n), 1);
    // A section absent from the old file counts as success and leaves a bare header. Notes must
    // still be found after this search has failed, so a search cannot depend on where the last one
    // stopped.
    EXPECT_EQ(copy_section("Missing", o, n), 1);
    EXPECT_EQ(copy_section("Notes", o, n), 1);
    fio_close(o);
    fio_close(n);
    EXPECT_EQ(get("NEW.INI"),
              "[A]\r\nX=2\r\n[Colours]\r\nCount=2\r\nScheme0=\"a\" "
              "Frame=1,2,3,4\r\n\r\n[Missing]\r\n[Notes]\r\nmine\r\n");

    // A section whose last line has no line end gets one before the next
    // header, which would otherwise become part of that line.
    put("OLD.INI", "[Colours]\r\nCount=2");
    put("NEW.INI", "");
    o = open("OLD.INI", 0);
    n = open("NEW.INI");
    EXPECT_EQ(copy_section("Colours", o, n), 1);
    EXPECT_EQ(copy_section("Notes", o, n), 1);
    fio_close(o);
    fio_close(n);
    EXPECT_EQ(get("NEW.INI"), "[Colours]\r\nCount=2\r\n[Notes]\r\n");
}

TEST_F(SettingsFile, WritersReportFullWrites) {
    int h = fio_create("C:\\W.INI");
    ASSERT_NE(h, 0);
    EXPECT_EQ(write_section_header(h, "S"), 0);
    EXPECT_EQ(write_key_value(h, "K", "V"), 0);
    fio_close(h);
    EXPECT_EQ(get("W.INI"), "[S]\r\nK=V\r\n");
}

TEST_F(SettingsFile, StartDirEndsInOneBackslash) {
    // Drives count from 0 for A, so 2 is C. The root already ends in a backslash and must not get
    // a second one.
    fio_select_drive(2);
    record_start_dir();
    EXPECT_EQ(start_drive, 2);
    EXPECT_STREQ(start_dir, "C:\\");
    std::filesystem::create_directories(dir / "WORK" / "SUB");
    ASSERT_EQ(fio_change_dir("C:\\WORK\\SUB\\"), 1);
    record_start_dir();
    EXPECT_STREQ(start_dir, "C:\\WORK\\SUB\\");
}

// The size includes the terminator, so six bytes hold five characters. Appending returns 1 if the
// whole text fits; otherwise it keeps what fits and returns 0, as with ghij, of which only the g
// has room.
TEST(BoundedText, CopyAndAppendStopAtTheBuffer) {
    char small[6];
    copy_text(small, "abcdefgh", sizeof small);
    EXPECT_STREQ(small, "abcde");
    char buf[8] = "abc";
    EXPECT_EQ(append_text_bounded(buf, "def", sizeof buf), 1);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(append_text_bounded(buf, "ghij", sizeof buf), 0);
    EXPECT_STREQ(buf, "abcdefg");
}

}  // namespace
