// Files, folders, drives: the calls of the file operations and their
// errors, and register values that must fail rather than crash.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "fixture.h"

using FilesTest = DosTest;

// Calls the DOS file, folder and drive functions through trap 21h and compares their registers
// with what the host's folders hold. In the fixture's call, the arguments after the function
// number are the DS:DX pointer, CX, BX and DX. A failure sets carry and leaves the error in AX,
// which open returns negated. The write and folder helpers prepare the host side, and host turns a
// relative name into a real path. Two tests restart DOS to compare a listing kept up to date with
// one read afresh.
constexpr uint16_t attr_read_only_bit = 0x01;

TEST_F(FilesTest, CreateWriteSeekRead) {
    TrapRegs r = call(0x3C00, "C:\\NOTES.TXT", 0);
    ASSERT_FALSE(r.carry);
    uint16_t h = r.ax;
    r = call(0x4000, "hello world", 11, h);
    EXPECT_EQ(r.ax, 11);
    r = call(0x4200, nullptr, 0, h, 6);  // method 0, offset 6
    EXPECT_EQ(r.ax, 6);
    // The position is 6, so "hello world" is cut to "hello ".
    r = call(0x4000, nullptr, 0, h);  // a write of 0 bytes ends the file here
    EXPECT_FALSE(r.carry);
    // CX:DX is FFFFFFFEh, or -2 from the end: 6 - 2 = 4. The new position comes back in DX:AX.
    r = call(0x4202, nullptr, 0xFFFF, h, 0xFFFE);  // method 2, offset -2
    EXPECT_EQ(r.dx << 16 | r.ax, 4);
    char buf[8] = {};
    r = call(0x3F00, buf, 7, h);
    // Seven bytes are asked for but only two lie before the end; a short read is no error.
    EXPECT_EQ(r.ax, 2);
    EXPECT_STREQ(buf, "o ");
    EXPECT_FALSE(call(0x3E00, nullptr, 0, h).carry);
    std::ifstream in(host("c/NOTES.TXT"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "hello ");
    // A write lands where the reads left the position, and moves it on.
    int h2 = open("C:\\NOTES.TXT", 2);
    ASSERT_GT(h2, 0);
    EXPECT_EQ(call(0x3F00, buf, 2, uint16_t(h2)).ax, 2);
    // The two reads left the position at 2, so "XY" replaces "ll"; the empty write then cuts the
    // file at 4, which leaves "heXY".
    EXPECT_EQ(call(0x4000, "XY", 2, uint16_t(h2)).ax, 2);
    EXPECT_FALSE(call(0x4000, nullptr, 0, uint16_t(h2)).carry);
    close(h2);
    std::ifstream again(host("c/NOTES.TXT"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "heXY");
}

// What DOS makes in a folder it has listed is known at once, in its
// place, and as a fresh reading of the folder has it.
TEST_F(FilesTest, NamesMadeHereAreListedAsAReadingListsThem) {
    folder("c/made");
    write("c/made/b.txt");
    write("c/made/long name.txt");
    // A real name that looks like an alias has to be listed as it stands.
    write("c/made/abc~1.txt");
    EXPECT_EQ(list("C:\\MADE\\*.*", 0x10),
              (std::vector<std::string>{".", "..", "ABC~1.TXT", "B.TXT", "LONGNA~1.TXT"}));
    close(call(0x3C00, "C:\\MADE\\A.TXT", 0).ax);
    EXPECT_FALSE(call(0x3900, "C:\\MADE\\C").carry);
    // 5Ah adds the name it makes to the folder in this buffer, so room must be left after it. The
    // folder is 8 characters, and unique + 8 below is the bare name.
    char unique[64] = "C:\\MADE\\";
    TrapRegs u = call(0x5A00, unique, 0);
    ASSERT_FALSE(u.carry);
    close(u.ax);
    close(call(0x3C00, "C:\\MADE\\ABC~2.TXT", 0).ax);  // looks like an alias
    std::vector<std::string> hosts = {"abc~1.txt", "b.txt",    "long name.txt", "A.TXT",
                                      "C",         unique + 8, "ABC~2.TXT"};
    // The listing follows the host names in byte order, where capitals come before small letters:
    // A.TXT and C precede abc~1.txt. So the names are sorted first and turned into DOS names
    // afterwards.
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> expected = {".", ".."};
    for (std::string h : hosts) {
        for (char& c : h) c = char(toupper(c));
        expected.push_back(h == "LONG NAME.TXT" ? "LONGNA~1.TXT" : h);
    }
    EXPECT_EQ(list("C:\\MADE\\*.*", 0x10), expected);
    EXPECT_GT(open(unique), 0);
    // The restart makes DOS read the folder again, and the fresh listing must equal the one it had
    // kept in step.
    dos::stop();
    start();
    EXPECT_EQ(list("C:\\MADE\\*.*", 0x10), expected);
}

// A listing DOS keeps in step with its own creates, renames and deletes
// answers as a reading of the folder does, also for names gone or never
// there; a name another program makes meanwhile is found all the same.
TEST_F(FilesTest, ListingsFollowDosOwnChangesAndStillSeeOthers) {
    folder("c/kept");
    write("c/kept/long name.txt");
    for (int i = 0; i < 300; ++i) write("c/kept/n" + std::to_string(i) + ".txt");
    // 300 numbered files, the long name, "." and "..".
    ASSERT_EQ(list("C:\\KEPT\\*.*", 0x10).size(), 303u);
    auto rename = [](const std::string& from, const std::string& to) {
        TrapRegs r{};
        r.ax = 0x5600;
        r.ds_dx = const_cast<char*>(from.c_str());
        r.es_di = const_cast<char*>(to.c_str());
        trap_21(&r);
        return r.carry ? r.ax : 0;
    };
    // This variable does not get in the way of dos::stop() below, as a name before :: is looked up
    // only among namespaces and types.
    auto dos = [](const std::string& name) { return "C:\\KEPT\\" + name; };
    // What the folder should lack and hold at the end, kept apart from what DOS reports.
    std::vector<std::string> gone, there = {"LONGNA~1.TXT"};
    for (int i = 0; i < 300; ++i) {
        std::string n = "N" + std::to_string(i) + ".TXT";
        // A third of the files is deleted, a third stays and gains an R file beside it, and a
        // third is renamed to M.
        if (i % 3 == 0) {
            EXPECT_FALSE(call(0x4100, dos(n).c_str()).carry) << n;
            gone.push_back(n);
        } else if (i % 3 == 1) {
            // As the shell copies: a temporary beside it, renamed onto a new name.
            char unique[64] = "C:\\KEPT\\";
            TrapRegs u = call(0x5A00, unique, 0);
            ASSERT_FALSE(u.carry);
            close(u.ax);
            std::string r = "R" + std::to_string(i) + ".TXT";
            // Asking for the name while it is missing comes first on purpose: the rename has to
            // undo whatever DOS remembers of its absence.
            EXPECT_EQ(open(dos(r).c_str()), -2) << r;
            EXPECT_EQ(rename(unique, dos(r)), 0) << r;
            // Error 5, as the new name exists; the N file stays, so both names go into the list.
            EXPECT_EQ(rename(dos(n), dos(r)), 5) << n;  // taken now
            there.push_back(r);
            there.push_back(n);
        } else {
            std::string m = "M" + std::to_string(i) + ".TXT";
            EXPECT_EQ(rename(dos(n), dos(m)), 0) << n;
            gone.push_back(n);
            there.push_back(m);
        }
    }
    EXPECT_FALSE(call(0x3900, dos("SUB").c_str()).carry);
    EXPECT_EQ(rename(dos("SUB"), dos("SUB2")), 0);
    there.push_back("SUB2");
    gone.push_back("SUB");
    // Past the time stamps' step, so that the folder's state shows the change.
    usleep(30000);
    // Written by the host behind DOS's back, so the kept listing must notice that the folder
    // changed.
    write("c/kept/other.txt");
    there.push_back("OTHER.TXT");
    for (const std::string& n : gone) EXPECT_EQ(open(dos(n).c_str()), -2) << n;
    for (const std::string& n : there)
        if (n != "SUB2") {
            // SUB2 is a folder and cannot be opened as a file, so it is passed over.
            int h = open(dos(n).c_str());
            EXPECT_GT(h, 0) << n;
            close(h);
        }
    std::vector<std::string> kept = list("C:\\KEPT\\*.*", 0x10);
    // The contents are compared without regard to order; kept itself stays unsorted, so that the
    // last check can compare the order as well.
    std::vector<std::string> sorted = kept, expected = there;
    std::sort(sorted.begin(), sorted.end());
    expected.insert(expected.end(), {".", ".."});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    dos::stop();
    start();
    EXPECT_EQ(list("C:\\KEPT\\*.*", 0x10), kept);
}

TEST_F(FilesTest, UntrustedRegistersFailWithDosErrors) {
    write("c/a.txt", "abc");
    int h = open("C:\\A.TXT");
    ASSERT_GT(h, 0);
    char buf[4];
    // The registers begin with AX, BX, CX, DX, and the first pointer is DS:DX. In the first read
    // case BX = 900 is the handle and CX = 4 the count.
    struct Case {
        const char* what;
        TrapRegs regs;
        uint16_t error;
    } cases[] = {
        {"unknown function", {0xFF00, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 1},
        {"close of a handle never opened",
         {0x3E00, 17, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
         6},
        {"read from a handle out of range",
         {0x3F00, 900, 4, 0, 0, 0, 0, 0, 0, buf, nullptr, nullptr, nullptr},
         6},
        {"read into a null buffer",
         {0x3F00, uint16_t(h), 4, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
         5},
        {"write to a read-only handle",
         {0x4000, uint16_t(h), 1, 0, 0, 0, 0, 0, 0, buf, nullptr, nullptr, nullptr},
         5},
        {"open with access code 3",
         {0x3D03, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>("C:\\A.TXT"), nullptr, nullptr, nullptr},
         12},
        {"open of a null path", {0x3D00, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 3},
        {"seek method 3", {0x4203, uint16_t(h), 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 1},
        {"current folder into null", {0x4700, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 5},
        {"current folder of no drive", {0x4700, 0, 0, 17, 0, 0, 0, 0, 0, nullptr, nullptr, buf, nullptr}, 15},
        {"free of an unknown block", {0x4900, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, buf}, 9},
        {"exec subfunction 5", {0x4B05, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 1},
        {"attributes subfunction 9",
         {0x4309, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<char*>("C:\\A.TXT"), nullptr, nullptr, nullptr},
         1},
    };
    // By reference, because the trap writes its result into the same registers that hold the
    // request.
    for (auto& c : cases) {
        trap_21(&c.regs);
        EXPECT_TRUE(c.regs.carry) << c.what;
        EXPECT_EQ(c.regs.ax, c.error) << c.what;
    }
    // No registers at all: the call only has to return.
    trap_21(nullptr);
    close(h);
}

TEST_F(FilesTest, HostSpecialFilesAreNeverOpened) {
    // Opening a pipe on the host can block until another program opens its other end, so DOS has
    // to refuse it before trying.
    ASSERT_EQ(mkfifo(host("c/pipe").c_str(), 0666), 0);
    for (int mode : {0, 1, 2}) EXPECT_EQ(open("C:\\PIPE", mode), -5);
    EXPECT_EQ(call(0x3C00, "C:\\PIPE", 0).ax, 5);
    TrapRegs r = call(0x4300, "C:\\PIPE");
    // Bit 04h is the system attribute, by which a program can tell the pipe from a plain file.
    EXPECT_EQ(r.cx & 0x04, 0x04);
}

TEST_F(FilesTest, RenameWithinOneDriveOnly) {
    write("c/a.txt");
    write("c/b.txt");
    auto rename = [](const char* from, const char* to) {
        TrapRegs r{};
        r.ax = 0x5600;
        r.ds_dx = const_cast<char*>(from);
        r.es_di = const_cast<char*>(to);
        trap_21(&r);
        return r.carry ? r.ax : 0;
    };
    // Error 17 is "not the same device". Each refused rename here has to leave A.TXT alone, since
    // the last one still needs it.
    EXPECT_EQ(rename("C:\\A.TXT", "D:\\A.TXT"), 17);
    EXPECT_EQ(rename("C:\\A.TXT", "C:\\B.TXT"), 5);
    EXPECT_EQ(rename("C:\\NONE.TXT", "C:\\C.TXT"), 2);
    // The bar is not allowed in a DOS name, which counts as a bad path, error 3.
    EXPECT_EQ(rename("C:\\A.TXT", "C:\\BAD|NAME"), 3);
    EXPECT_EQ(rename("C:\\A.TXT", "C:\\C.TXT"), 0);
    EXPECT_EQ(access(host("c/C.TXT").c_str(), F_OK), 0);
}

TEST_F(FilesTest, FoldersFailAsDosFails) {
    folder("c/full");
    write("c/full/f");
    folder("c/empty");
    folder("c/here");
    EXPECT_EQ(call(0x3A00, "C:\\FULL").ax, 5);
    // 41h deletes files only, so a folder gives access denied even when it is empty.
    EXPECT_EQ(call(0x4100, "C:\\EMPTY").ax, 5);
    EXPECT_EQ(call(0x3900, "C:\\EMPTY").ax, 5);
    EXPECT_EQ(call(0x3A00, "C:\\NONE").ax, 3);
    EXPECT_EQ(call(0x3B00, "C:\\FULL\\F").ax, 3);  // a file is no folder to enter
    EXPECT_EQ(call(0x3B00, "C:\\NONE").ax, 3);
    ASSERT_FALSE(call(0x3B00, "C:\\HERE").carry);
    // The current folder cannot be removed: error 16.
    EXPECT_EQ(call(0x3A00, "C:\\HERE").ax, 16);
    // Works only because the delete and the second creation above left EMPTY in place.
    EXPECT_FALSE(call(0x3A00, "C:\\EMPTY").carry);
    EXPECT_FALSE(call(0x3900, "C:\\NEWDIR").carry);
    struct stat st;
    EXPECT_EQ(stat(host("c/NEWDIR").c_str(), &st), 0);
    EXPECT_NE(stat(host("c/empty").c_str(), &st), 0);
}

TEST_F(FilesTest, UniqueTemporaryFile) {
    folder("c/tmp");
    // One path ends in a backslash and the other does not; DOS has to add the missing one.
    char a[256] = "C:\\TMP\\", b[256] = "C:\\TMP";
    TrapRegs r = call(0x5A00, a, 0);
    ASSERT_FALSE(r.carry);
    close(r.ax);
    r = call(0x5A00, b, 0);
    ASSERT_FALSE(r.carry);
    close(r.ax);
    // "C:\\TMP\\" is 7 characters and the name made is 8; the second path also gets its backslash,
    // so both come to 15.
    EXPECT_EQ(strlen(a), 15u);
    EXPECT_EQ(strlen(b), 15u);
    EXPECT_STRNE(a, b);
    EXPECT_GT(open(a), 0);
    EXPECT_GT(open(b), 0);
    std::string deep(250, 'A');
    std::vector<char> room(deep.begin(), deep.end());
    // The added zeros end the string and leave space behind it.
    room.resize(300, 0);
    EXPECT_EQ(call(0x5A00, room.data(), 0).ax, 3);
    // A refused call must not have written a name into the buffer.
    EXPECT_EQ(strlen(room.data()), 250u);
}

TEST_F(FilesTest, OpenHandlesAreLimited) {
    write("c/a.txt");
    std::vector<int> handles;
    int h;
    while ((h = open("C:\\A.TXT")) > 0 && handles.size() < 100) handles.push_back(h);
    // Error 4 is "too many open files". The limit of 100 in the loop ends the test if DOS never
    // refuses.
    EXPECT_EQ(h, -4);
    // This matches the 20 handles of a DOS program less its five standard devices.
    EXPECT_EQ(handles.size(), 15u);
    for (int x : handles) close(x);
    // Closing has to give the handles back, or this open would fail as well.
    h = open("C:\\A.TXT");
    EXPECT_GT(h, 0);
    close(h);
}

TEST_F(FilesTest, AttributesAndFileTime) {
    write("c/a.txt");
    // A new file carries the archive bit, 20h; with read-only set below it becomes 21h.
    EXPECT_EQ(call(0x4300, "C:\\A.TXT").cx, 0x20);
    EXPECT_FALSE(call(0x4301, "C:\\A.TXT", 0x01).carry);
    EXPECT_EQ(call(0x4300, "C:\\A.TXT").cx, 0x21);
    EXPECT_EQ(open("C:\\A.TXT", 2), -5);
    EXPECT_EQ(call(0x4100, "C:\\A.TXT").ax, 5);
    // 10h is the folder bit, which cannot be given to a file.
    EXPECT_EQ(call(0x4301, "C:\\A.TXT", 0x10).ax, 5);
    EXPECT_FALSE(call(0x4301, "C:\\A.TXT", 0x00).carry);
    int h = open("C:\\A.TXT", 2);
    ASSERT_GT(h, 0);
    // Time is hours, minutes and half seconds, so 15 stands for 30 seconds. The date counts years
    // from 1980, so 30 stands for 2010.
    uint16_t t = 13 << 11 | 14 << 5 | 15, d = 30 << 9 | 6 << 5 | 7;  // 2010-06-07 13:14:30
    EXPECT_FALSE(call(0x5701, nullptr, t, uint16_t(h), d).carry);
    TrapRegs r = call(0x5700, nullptr, 0, uint16_t(h));
    EXPECT_EQ(r.cx, t);
    EXPECT_EQ(r.dx, d);
    close(h);
}

TEST_F(FilesTest, DrivesFreeSpaceAndLabels) {
    // Function 0Eh counts drives from 0, so 3 is D:. It returns the number of drive letters in AL.
    TrapRegs r = call(0x0E00, nullptr, 0, 0, 3);
    EXPECT_EQ(r.ax & 0xFF, 26);
    EXPECT_EQ(call(0x1900).ax & 0xFF, 3);
    call(0x0E00, nullptr, 0, 0, 16);  // Q: is no drive: D: stays
    EXPECT_EQ(call(0x1900).ax & 0xFF, 3);
    call(0x0E00, nullptr, 0, 0, 2);

    // The 44h calls count drives from 1, as 36h does below, so here 3 is C: and not D:.
    EXPECT_EQ(call(0x4408, nullptr, 0, 3).ax, 1);  // C: fixed
    EXPECT_EQ(call(0x4408, nullptr, 0, 4).ax, 0);  // D: removable
    // Bit 1000h marks a network drive; C: has to appear as local.
    EXPECT_EQ(call(0x4409, nullptr, 0, 3).dx & 0x1000, 0);
    EXPECT_EQ(call(0x4408, nullptr, 0, 2).ax, 15);  // B:
    EXPECT_TRUE(call(0x4409, nullptr, 0, 17).carry);

    // AX is sectors per cluster, BX free clusters, CX bytes per sector and DX clusters in total.
    r = call(0x3600, nullptr, 0, 0, 3);
    ASSERT_NE(r.ax, 0xFFFF);
    // Programs multiply the three to get the size of the drive, so a large host disk has to be
    // reported small enough for 32 bits.
    EXPECT_LE(uint64_t(r.ax) * r.cx * r.dx, 0xFFFFFFFFull);
    EXPECT_LE(r.bx, r.dx);
    // At most 64 sectors of 512 bytes per cluster, a power of two, as DOS
    // gives them: bytes per cluster still fit 16 bits.
    EXPECT_GE(r.ax, 1);
    EXPECT_LE(r.ax, 64);
    // A power of two shares no bit with the number below it: 64 & 63 is 0.
    EXPECT_EQ(r.ax & (r.ax - 1), 0);
    EXPECT_EQ(r.cx, 512);
    EXPECT_LE(uint32_t(r.ax) * r.cx, 0xFFFFu);
    EXPECT_EQ(call(0x3600, nullptr, 0, 0, 17).ax, 0xFFFF);

    auto label = [](int drive) {
        // An extended FCB: FFh first, attribute 08h for a volume label at byte 6, the drive at
        // byte 7, counted from 1, and the name from byte 8.
        uint8_t dta[128] = {}, fcb[40] = {0xFF, 0, 0, 0, 0, 0, 0x08, uint8_t(drive)};
        std::memset(fcb + 8, '?', 11);
        // The result goes to this buffer in the same layout, which is why the label is read from
        // byte 8; it is padded with spaces to 11 characters.
        call(0x1A00, dta);
        TrapRegs q = call(0x1100, fcb);
        if ((q.ax & 0xFF) == 0xFF) return std::string("(none)");
        return std::string(reinterpret_cast<char*>(dta + 8), 11);
    };
    EXPECT_EQ(label(4), "BACKUP     ");
    EXPECT_EQ(label(3), "C          ");
    EXPECT_EQ(label(17), "(none)");
}

// DOS keeps the read-only bit of a folder without effect: files can still
// be made in it, and the host's permissions stay as they were.
TEST_F(FilesTest, ReadOnlyOnAFolderLeavesItWritable) {
    folder("c/box");
    struct stat before, after;
    ASSERT_EQ(stat(host("c/box").c_str(), &before), 0);
    EXPECT_FALSE(call(0x4301, "C:\\BOX", attr_read_only_bit).carry);
    ASSERT_EQ(stat(host("c/box").c_str(), &after), 0);
    // Had the bit reached the host's permissions, creating the file below could fail.
    EXPECT_EQ(after.st_mode, before.st_mode);
    TrapRegs r = call(0x3C00, "C:\\BOX\\NEW.TXT", 0);
    ASSERT_FALSE(r.carry);
    close(r.ax);
    EXPECT_FALSE(call(0x4301, "C:\\BOX", 0).carry);
    ASSERT_EQ(stat(host("c/box").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // A file's read-only bit still maps to its write bits.
    EXPECT_FALSE(call(0x4301, "C:\\BOX\\NEW.TXT", attr_read_only_bit).carry);
    EXPECT_EQ(call(0x4300, "C:\\BOX\\NEW.TXT").cx & attr_read_only_bit, attr_read_only_bit);
}

// 56h renames a folder in its own parent only (error 5 elsewhere); files
// move freely within the drive.
TEST_F(FilesTest, RenameMovesFilesButNotFolders) {
    folder("c/a");
    folder("c/a/sub");
    folder("c/b");
    write("c/a/f.txt");
    auto rename = [](const char* from, const char* to) {
        TrapRegs r{};
        r.ax = 0x5600;
        r.ds_dx = const_cast<char*>(from);
        r.es_di = const_cast<char*>(to);
        trap_21(&r);
        return r.carry ? r.ax : 0;
    };
    // The cases run in order. The refused ones must leave SUB where it was, because the fifth
    // renames it.
    struct Case {
        const char *from, *to;
        uint16_t error;
    } cases[] = {
        {"C:\\A\\SUB", "C:\\B\\SUB", 5},     {"C:\\A\\SUB", "C:\\SUB", 5},
        {"C:\\A\\SUB", "C:\\A\\SUB\\X", 5},  {"C:\\A\\SUB", "C:\\A\\..\\B\\NEWNAME", 5},
        {"C:\\A\\SUB", "C:\\A\\NEWNAME", 0}, {"C:\\A\\F.TXT", "C:\\B\\F.TXT", 0},
    };
    // The fourth case starts with the same parent as text, but "A\\..\\B" leads to another folder,
    // so the parents have to be compared after the path is resolved.
    for (const Case& c : cases) EXPECT_EQ(rename(c.from, c.to), c.error) << c.from << " -> " << c.to;
    struct stat st;
    EXPECT_EQ(stat(host("c/a/NEWNAME").c_str(), &st), 0);
    EXPECT_EQ(stat(host("c/b/F.TXT").c_str(), &st), 0);
    EXPECT_NE(stat(host("c/b/SUB").c_str(), &st), 0);
}

// 42h never fails for a position: one before the start wraps to a 32-bit
// position beyond the end, where a read gives 0 bytes; the file is unchanged.
TEST_F(FilesTest, SeekBeforeTheStartWrapsAsDosDoes) {
    write("c/ten.txt", "0123456789");
    int h = open("C:\\TEN.TXT", 2);
    ASSERT_GT(h, 0);
    struct Case {
        uint16_t ax, cx, dx;
        uint32_t at;
    } cases[] = {
        {0x4201, 0xFFFF, 0xFFF0, 0xFFFFFFF0u},  // current 0, back 16
        {0x4202, 0xFFFF, 0xFFF6, 0},            // end 10, back 10
        {0x4202, 0xFFFF, 0xFFF5, 0xFFFFFFFFu},  // end 10, back 11
        {0x4200, 0xFFFF, 0xFFFF, 0xFFFFFFFFu},  // method 0 is unsigned
    };
    for (const Case& c : cases) {
        // Each case starts from position 0, so that method 1 gives 0 - 16 = FFFFFFF0h whatever the
        // case before it did.
        call(0x4200, nullptr, 0, uint16_t(h), 0);
        TrapRegs r = call(c.ax, nullptr, c.cx, uint16_t(h), c.dx);
        EXPECT_FALSE(r.carry) << std::hex << c.ax << " " << c.dx;
        EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, c.at) << std::hex << c.ax << " " << c.dx;
    }
    char buf[4];
    // The last case left the position at FFFFFFFFh, far past the 10 bytes of the file.
    TrapRegs r = call(0x3F00, buf, 4, uint16_t(h));
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0);
    r = call(0x4000, "abcd", 4, uint16_t(h));  // no room left below 4 GB
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0);
    close(h);
    struct stat st;
    ASSERT_EQ(stat(host("c/ten.txt").c_str(), &st), 0);
    // Neither the seeks nor the write may have stretched the file.
    EXPECT_EQ(st.st_size, 10);
}
