// 4Bh running host programs with their output through vector 10h,
// interrupt vectors, the expanded-memory driver and the multiplex.
#include <climits>

#include "fixture.h"

namespace {

// Runs host scripts through DOS function 4Bh, then exercises the expanded-memory driver and the
// multiplex. The exec test saves the vector 10h handler in bios and installs a hook that gathers
// characters in captured and passes each call on. The old handler has to be read before the hook
// goes in, and is put back before the failing runs. The memory test ends by restarting DOS with no
// pages, as the option is set between stop and start.
std::string captured;
// Null until the test has read vector 10h; the hook checks it before chaining.
TrapVector bios = nullptr;

// A program's video hook: records teletype characters, chains the rest.
void hook(TrapRegs* r) {
    // AH = 0Eh is the BIOS teletype call, with the character in AL.
    if ((r->ax >> 8) == 0x0E) captured.push_back(char(r->ax & 0xFF));
    if (bios) bios(r);
}

// A DOS command tail: length byte, text, carriage return. The length leaves out the return, and
// 128 bytes hold at most 126 characters of text.
struct Tail {
    uint8_t bytes[128];
    explicit Tail(const char* text) {
        size_t n = strlen(text);
        bytes[0] = uint8_t(n);
        std::memcpy(bytes + 1, text, n);
        bytes[n + 1] = '\r';
    }
};

// The block ES:BX points to for 4Bh. An environment of 0 means the parent's; the tail must stay
// alive during the call.
struct ExecParams {
    uint16_t environment;
    const uint8_t* tail;
    void* fcb1;
    void* fcb2;
};

}  // namespace

using ExecTest = DosTest;

TEST_F(ExecTest, ProgramRunsWithoutShellAndItsOutputGoesToVector10) {
    // Prints each argument followed by a bar, then the working folder, and exits with 3, so that
    // arguments, folder and exit code can be told apart.
    write("c/show.sh", "#!/bin/sh\nprintf '%s|' \"$@\"\necho\npwd\nexit 3\n");
    chmod(host("c/show.sh").c_str(), 0755);
    folder("c/papers");
    write("c/papers/doc.txt");
    ASSERT_FALSE(call(0x3B00, "C:\\PAPERS").carry);

    TrapRegs v = call(0x3510);
    bios = reinterpret_cast<TrapVector>(v.es_bx);
    ASSERT_NE(bios, nullptr);
    captured.clear();
    call(0x2510, reinterpret_cast<void*>(&hook));

    // The &, $ and ; must arrive as plain text, the quotes must join two words, and the DOS path
    // must become a host path.
    Tail tail(" a&b \"two words\" $HOME;x C:\\PAPERS\\DOC.TXT");
    ExecParams p{0, tail.bytes, nullptr, nullptr};
    TrapRegs r{};
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>("C:\\SHOW.SH");
    r.es_bx = &p;
    trap_21(&r);
    ASSERT_FALSE(r.carry) << r.ax;
    char work[PATH_MAX];
    // pwd may print the folder with links resolved, so the expected path is resolved too.
    ASSERT_NE(realpath(host("c/papers").c_str(), work), nullptr);
    EXPECT_EQ(captured, "a&b|two words|$HOME;x|" + std::string(work) + "/doc.txt|\r\n" + work + "\r\n");
    // 4Dh gives the exit code of the last program in AL.
    EXPECT_EQ(call(0x4D00).ax & 0xFF, 3);
    // The BIOS service behind the hook saw the carriage returns too.
    EXPECT_NE(dos::video_text().find("a&b|two words"), std::string::npos);

    // With no command interpreter on the host, "/C" runs the program named
    // after it, still without a shell.
    captured.clear();
    Tail via(" /C C:\\SHOW.SH x>y");
    ExecParams q{0, via.bytes, nullptr, nullptr};
    r = TrapRegs{};
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>("C:\\COMMAND.COM");
    r.es_bx = &q;
    trap_21(&r);
    ASSERT_FALSE(r.carry) << r.ax;
    // Only the argument is compared; the working folder follows it in the output.
    EXPECT_EQ(captured.substr(0, 5), "x>y|\r");

    call(0x2510, reinterpret_cast<void*>(bios));
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>("C:\\PAPERS\\DOC.TXT");  // not executable
    trap_21(&r);
    EXPECT_TRUE(r.carry);
    // The file exists but has no execute permission, and gets the same error 2 as a missing one.
    EXPECT_EQ(r.ax, 2);
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>("C:\\NOPE.EXE");
    trap_21(&r);
    EXPECT_EQ(r.ax, 2);
}

TEST_F(ExecTest, ExpandedMemoryDriver) {
    TrapRegs v = call(0x3567);
    ASSERT_NE(v.es_bx, nullptr);
    // Programs detect the driver by this device name at offset 10 of the handler's segment.
    EXPECT_EQ(std::memcmp(static_cast<char*>(v.es_bx) + 10, "EMMXXXX0", 8), 0);
    // The driver returns its status in AH, hence the shifts by 8 below; 0 is success.
    auto ems = [](uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
        TrapRegs r{};
        r.ax = ax;
        r.bx = bx;
        r.dx = dx;
        trap_67(&r);
        return r;
    };
    EXPECT_EQ(ems(0x4000).ax >> 8, 0);
    EXPECT_EQ(ems(0x4600).ax & 0xFF, 0x40);
    TrapRegs frame = ems(0x4100);
    ASSERT_NE(frame.es_bx, nullptr);
    EXPECT_EQ(ems(0x5801).cx, 4);
    TrapRegs counts = ems(0x4200);
    EXPECT_EQ(counts.dx, 256);
    EXPECT_EQ(counts.bx, 256);
    // One page more than the 256 that exist.
    EXPECT_EQ(ems(0x4300, 257).ax >> 8, 0x87);
    TrapRegs a = ems(0x4300, 6);
    ASSERT_EQ(a.ax >> 8, 0);
    EXPECT_EQ(ems(0x4200).bx, 250);
    // Data written through the frame stays with its logical page.
    auto* f = static_cast<uint8_t*>(frame.es_bx);
    // AL is the page of the frame, BX the logical page, DX the handle.
    EXPECT_EQ(ems(0x4400, 0, a.dx).ax >> 8, 0);
    f[0] = 0x11;
    EXPECT_EQ(ems(0x4400, 5, a.dx).ax >> 8, 0);
    f[0] = 0x55;
    EXPECT_EQ(ems(0x4400, 0, a.dx).ax >> 8, 0);
    EXPECT_EQ(f[0], 0x11);
    // The frame has pages 0 to 3, and the handle has logical pages 0 to 5, so 4 here and 6 below
    // are each one too far.
    EXPECT_EQ(ems(0x4404, 0, a.dx).ax >> 8, 0x8B);
    EXPECT_EQ(ems(0x4400, 6, a.dx).ax >> 8, 0x8A);
    EXPECT_EQ(ems(0x4500, 0, 31).ax >> 8, 0x83);
    EXPECT_EQ(ems(0x4500, 0, a.dx).ax >> 8, 0);
    // Freeing the handle returns its 6 pages: 250 + 6 = 256.
    EXPECT_EQ(ems(0x4200).bx, 256);
    EXPECT_EQ(ems(0x7700).ax >> 8, 0x84);

    // The device answers for its name.
    int h = open("EMMXXXX0");
    ASSERT_GT(h, 0);
    EXPECT_EQ(call(0x4400, nullptr, 0, uint16_t(h)).dx & 0x80, 0x80);
    // 4407h asks for output status; FFh is ready.
    EXPECT_EQ(call(0x4407, nullptr, 0, uint16_t(h)).ax & 0xFF, 0xFF);
    close(h);

    // No pages: no driver.
    dos::stop();
    opts.ems_pages = 0;
    start();
    v = call(0x3567);
    EXPECT_NE(std::memcmp(static_cast<char*>(v.es_bx) + 10, "EMMXXXX0", 8), 0);
    EXPECT_EQ(open("EMMXXXX0"), -2);
}

TEST_F(ExecTest, NoTaskManagerIsInstalledWithNoTasks) {
    // Set without a restart, so the multiplex has to look at the option when it is called.
    opts.tasks = false;
    for (uint16_t ax : {0x2700, 0x2701, 0x2702, 0x2707, 0x2714}) {
        TrapRegs r{};
        r.ax = ax;
        r.cx = r.dx = 0x1234;
        trap_2f(&r);
        EXPECT_EQ(r.ax, ax);  // AL = 0 for 2700h; nothing else answers
        EXPECT_EQ(r.cx, 0x1234);
        EXPECT_EQ(r.dx, 0x1234);
    }
    opts.tasks = true;
}
