// DOS paths stay inside their mount; long paths fail cleanly.
#include "fixture.h"

using PathsTest = DosTest;

TEST_F(PathsTest, NoPathNamesAFileOutsideItsMount) {
    write("outside.txt");
    write("c/inside.txt");
    folder("c/sub");
    struct Case {
        const char* path;
        uint16_t error;  // 0: opens C:\INSIDE.TXT
    } cases[] = {
        {"C:\\..\\INSIDE.TXT", 0},    {"C:\\SUB\\..\\..\\..\\INSIDE.TXT", 0},
        {"..\\..\\inside.txt", 0},    {"C:/../inside.txt", 0},
        {"C:\\..\\outside.txt", 2},   {"C:\\SUB\\..\\..\\OUTSIDE.TXT", 2},
        {"C:\\c\\inside.txt", 3},     {"D:\\..\\C\\INSIDE.TXT", 3},
        {"C:\\SUB\\\\INSIDE.TXT", 3}, {"\\\\host\\share\\x", 3},
        {"Q:\\INSIDE.TXT", 3},
    };
    for (const auto& c : cases) {
        int h = open(c.path);
        if (c.error == 0) {
            EXPECT_GT(h, 0) << c.path;
            close(h);
        } else {
            EXPECT_EQ(h, -int(c.error)) << c.path;
        }
    }
    std::string hp;
    ASSERT_TRUE(dos::host_path_of("C:\\..\\..", &hp));
    EXPECT_EQ(hp, host("c"));
    EXPECT_FALSE(dos::host_path_of("C:\\..\\outside.txt", &hp));
}

TEST_F(PathsTest, CurrentFolderMayBeLongerThan64Characters) {
    // 28 levels of eight characters: "C:\" and 251 more, within 255.
    std::string rel = "c", dos_path = "C:";
    for (int i = 0; i < 28; ++i) {
        rel += "/folders" + std::to_string(i % 10);
        dos_path += "\\FOLDERS" + std::to_string(i % 10);
        folder(rel);
    }
    ASSERT_EQ(dos_path.size(), 254u);
    TrapRegs r = call(0x3B00, dos_path.c_str());
    ASSERT_FALSE(r.carry);
    char buf[256];
    std::memset(buf, 'Z', sizeof buf);
    r = TrapRegs{};
    r.ax = 0x4700;
    r.ds_si = buf;
    trap_21(&r);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(std::string(buf), dos_path.substr(3));

    // One level more would pass 255 bytes: error 3, both ways.
    folder(rel + "/deeper");
    EXPECT_EQ(call(0x3B00, "DEEPER").ax, 3);
    EXPECT_TRUE(call(0x3B00, "DEEPER").carry);
    EXPECT_EQ(call(0x3900, "NEWONE").ax, 3);
    EXPECT_EQ(open("DEEPER\\X"), -3);
    std::string too_long(300, 'A');
    EXPECT_EQ(open(too_long.c_str()), -3);
}

TEST_F(PathsTest, EachDriveHasItsOwnCurrentFolder) {
    folder("c/work");
    folder("d/save");
    EXPECT_FALSE(call(0x3B00, "C:\\WORK").carry);
    EXPECT_FALSE(call(0x3B00, "D:\\SAVE").carry);
    write("d/save/file.txt");
    int h = open("D:FILE.TXT");
    EXPECT_GT(h, 0);
    close(h);
    char buf[256];
    TrapRegs r{};
    r.ax = 0x4700;
    r.dx = 4;  // D:
    r.ds_si = buf;
    trap_21(&r);
    EXPECT_STREQ(buf, "SAVE");
    r.ax = 0x4700;
    r.dx = 0;
    trap_21(&r);
    EXPECT_STREQ(buf, "WORK");
}

TEST_F(PathsTest, StartFolderBecomesTheCurrentFolder) {
    folder("c/start here");
    folder("elsewhere");
    dos::stop();
    opts.start_dir = host("c/start here");
    start();
    char buf[256];
    TrapRegs r{};
    r.ax = 0x4700;
    r.ds_si = buf;
    trap_21(&r);
    EXPECT_STREQ(buf, "STARTH~1");
    EXPECT_EQ(call(0x1900).ax & 0xFF, 2);

    // Outside every mount it gets a letter of its own, from Z: down.
    dos::stop();
    opts.start_dir = host("elsewhere");
    start();
    EXPECT_EQ(call(0x1900).ax & 0xFF, 25);
    std::string hp;
    ASSERT_TRUE(dos::host_path_of("Z:\\", &hp));
}

TEST_F(PathsTest, RelativePathsFromTheCurrentFolder) {
    folder("c/a");
    folder("c/a/deep");
    folder("c/a/side");
    write("c/a/side/f.txt");
    write("c/a/top.txt");
    ASSERT_FALSE(call(0x3B00, "C:\\A\\DEEP").carry);
    // Up, across, and up again from where the folder is.
    int h = open("..\\SIDE\\F.TXT");
    EXPECT_GT(h, 0);
    close(h);
    h = open("..\\TOP.TXT");
    EXPECT_GT(h, 0);
    close(h);
    ASSERT_FALSE(call(0x3B00, "..\\SIDE").carry);
    h = open("F.TXT");
    EXPECT_GT(h, 0);
    close(h);
    // The current folder removed behind the desktop's back: a relative open
    // fails cleanly, and the drive's root still works.
    unlink(host("c/a/side/f.txt").c_str());
    rmdir(host("c/a/side").c_str());
    EXPECT_TRUE(call(0x3D00, "F.TXT").carry);
    EXPECT_FALSE(call(0x3B00, "C:\\").carry);
    h = open("A\\TOP.TXT");
    EXPECT_GT(h, 0);
    close(h);
}

// A file used as a folder is a path DOS cannot find: error 3 from every
// call, whether the file stands in the middle or at the end.
TEST_F(PathsTest, AFileUsedAsAFolderIsAMissingPath) {
    write("c/file.txt");
    folder("c/dir");
    write("c/dir/sub");
    const char* paths[] = {"C:\\FILE.TXT\\X", "C:\\FILE.TXT\\", "C:\\DIR\\SUB\\", "C:\\FILE.TXT\\X\\Y.TXT",
                           "C:\\DIR\\SUB\\*.*"};
    struct Call {
        const char* name;
        uint16_t ax;
    } calls[] = {{"open", 0x3D00}, {"create", 0x3C00}, {"delete", 0x4100}, {"attributes", 0x4300},
                 {"find", 0x4E00}, {"mkdir", 0x3900},  {"rmdir", 0x3A00},  {"chdir", 0x3B00}};
    uint8_t rec[43];
    call(0x1A00, rec);
    for (const char* p : paths)
        for (const Call& c : calls) {
            TrapRegs r = call(c.ax, p, c.ax == 0x4E00 ? 0x10 : 0);
            EXPECT_TRUE(r.carry) << c.name << " " << p;
            EXPECT_EQ(r.ax, 3) << c.name << " " << p;
        }
    // The same names where they are folders or files still work.
    EXPECT_FALSE(call(0x4300, "C:\\FILE.TXT").carry);
    EXPECT_EQ(call(0x4300, "C:\\DIR\\NONE").ax, 2);
    EXPECT_FALSE(call(0x3B00, "C:\\DIR\\").carry);
}

// 60h names a place through the lowest letter that reaches it, so that two
// spellings of one file compare equal; the last component need not exist.
TEST_F(PathsTest, TruenameFoldsLettersOfOnePlaceOntoTheLowest) {
    write("c/a/f.txt");
    write("c/long name.txt");
    folder("d/x");
    ASSERT_EQ(symlink("a", host("c/link").c_str()), 0);
    opts.drives.push_back({'E', host("c"), host::DriveOption::fixed, ""});
    opts.drives.push_back({'F', host("c/a"), host::DriveOption::fixed, ""});
    opts.drives.push_back({'G', host("d"), host::DriveOption::fixed, ""});
    opts.drives.push_back({'B', host("b.img"), host::DriveOption::removable, ""});
    dos::stop();
    start();
    struct Case {
        const char* path;
        const char* truename;  // null: fails with error
        uint16_t error;
    } cases[] = {
        {"E:\\A\\F.TXT", "C:\\A\\F.TXT", 0},
        {"F:\\F.TXT", "C:\\A\\F.TXT", 0},
        {"f:\\new.txt", "C:\\A\\NEW.TXT", 0},
        {"F:\\*.*", "C:\\A\\*.*", 0},
        {"F:\\", "C:\\A", 0},
        {"c:\\a\\.\\F.TXT", "C:\\A\\F.TXT", 0},
        {"C:\\LINK\\F.TXT", "C:\\A\\F.TXT", 0},
        {"E:\\A\\..\\LONGNA~1.TXT", "C:\\LONGNA~1.TXT", 0},
        {"G:\\X", "D:\\X", 0},
        {"D:\\X\\..\\Y", "D:\\Y", 0},
        {"b:\\x\\..\\y.txt;pw", "B:\\Y.TXT", 0},
        {"B:\\X\\\\Y", nullptr, 3},
        {"C:\\NONE\\X.TXT", nullptr, 3},
        {"Q:\\X", nullptr, 3},
        {"", nullptr, 3},
    };
    for (const Case& c : cases) {
        char out[256] = "unchanged";
        TrapRegs r{};
        r.ax = 0x6000;
        r.ds_si = const_cast<char*>(c.path);
        r.es_di = out;
        trap_21(&r);
        if (c.truename) {
            EXPECT_FALSE(r.carry) << c.path << " " << r.ax;
            EXPECT_STREQ(out, c.truename) << c.path;
        } else {
            EXPECT_TRUE(r.carry) << c.path;
            EXPECT_EQ(r.ax, c.error) << c.path;
        }
    }
    TrapRegs r{};
    r.ax = 0x6000;
    r.ds_si = const_cast<char*>("C:\\A");
    trap_21(&r);
    EXPECT_EQ(r.ax, 5) << "no buffer";
}
