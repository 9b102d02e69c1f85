// Disk-image drives against the host's FAT tools: images made by mkfs.fat
// and filled by mtools read back through the drive, what the drive writes
// passes fsck.fat -n and lists the same in mdir, damaged images are never
// written, and the format utility runs through 4Bh with its output on
// vector 10h.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "abi/trap.h"
#include "dos/dos.h"
#include "fixture.h"
#include "host/options.h"
#include "tests/support/env_test.h"

namespace {

std::string captured;
TrapVector bios = nullptr;

void hook(TrapRegs* r) {
    if ((r->ax >> 8) == 0x0E) captured.push_back(char(r->ax & 0xFF));
    if (bios) bios(r);
}

struct ExecParams {
    uint16_t environment;
    const uint8_t* tail;
    void* fcb1;
    void* fcb2;
};

// Output and status of a host command (its stderr with the output).
int run(const std::string& cmd, std::string* out = nullptr) {
    std::string text;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

class ImageDriveTest : public EnvTest, public DosCalls {
protected:
    ImageDriveTest() : EnvTest(setup()) {}

    static envfix::Setup setup() {
        envfix::Setup s{.name = "tbimg.",
                        .drives = {{'A', "a.img", host::DriveOption::removable, "", true}, {'C', "c"}}};
        return s;
    }

    std::string image() const { return (envfix::root() / "a.img").string(); }

    void SetUp() override {
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        if (run("command -v mkfs.fat && command -v mcopy && command -v fsck.fat") != 0)
            GTEST_SKIP() << "dosfstools and mtools are needed (tools/ensure-deps installs them)";
    }

    // Makes the image with mkfs.fat (its options and size in KB), then mounts it again.
    void make_image(const std::string& mkfs_args, int kb = 1440) {
        std::remove(image().c_str());
        std::string out;
        ASSERT_EQ(run("mkfs.fat -C " + mkfs_args + " " + quoted(image()) + " " + std::to_string(kb), &out), 0)
            << out;
        remount();
    }
    void remount() {
        dos::stop();
        std::string err;
        ASSERT_TRUE(dos::start(host::options(), &err)) << err;
    }
    // An mtools command on the image (mcopy, mmd, mdir ...).
    std::string mtools(const std::string& args) {
        std::string out;
        EXPECT_EQ(run("MTOOLS_SKIP_CHECK=1 " + args, &out), 0) << args << "\n" << out;
        return out;
    }
    std::string host_file(const std::string& name, const std::string& bytes) {
        envfix::root().write(name, bytes);
        return quoted((envfix::root() / name).string());
    }
    void expect_fsck_clean() {
        std::string out;
        EXPECT_EQ(run("fsck.fat -n " + quoted(image()), &out), 0) << out;
    }

    static std::string read_all(const char* path, uint16_t* error = nullptr) {
        TrapRegs o = call(0x3D00, path);
        if (o.carry) {
            if (error) *error = o.ax;
            return "";
        }
        std::string out;
        std::vector<char> buf(1000);
        for (;;) {
            TrapRegs r = call(0x3F00, buf.data(), uint16_t(buf.size()), o.ax);
            if (r.carry) {
                if (error) *error = r.ax;
                break;
            }
            if (r.ax == 0) break;
            out.append(buf.data(), r.ax);
        }
        call(0x3E00, nullptr, 0, o.ax);
        return out;
    }
    static uint16_t write_file(const char* path, const std::string& bytes) {
        TrapRegs c = call(0x3C00, path, 0);
        if (c.carry) return c.ax;
        for (size_t at = 0; at < bytes.size();) {
            size_t n = std::min<size_t>(bytes.size() - at, 30000);
            TrapRegs w = call(0x4000, bytes.data() + at, uint16_t(n), c.ax);
            if (w.carry) return w.ax;
            if (w.ax < n) {
                call(0x3E00, nullptr, 0, c.ax);
                return 0xFFFF;  // short: the disk is full
            }
            at += n;
        }
        call(0x3E00, nullptr, 0, c.ax);
        return 0;
    }
    std::string image_bytes() { return envfix::root().read("a.img"); }
};

static std::string pattern(size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7 % 251);
    return s;
}

TEST_F(ImageDriveTest, ImagesOfMkfsAndMtoolsReadBack) {
    struct Case {
        const char* mkfs;
        int kb;
        uint16_t clusters_at_least;
    } cases[] = {{"-F 12 -n FLOPPY", 1440, 2800}, {"-F 16 -n BIGGER", 16384, 4085}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mkfs);
        make_image(c.mkfs, c.kb);
        std::string big = pattern(70000, 'a');
        mtools("mcopy -i " + quoted(image()) + " " + host_file("small.txt", "hello image") + " ::SMALL.TXT");
        mtools("mcopy -i " + quoted(image()) + " " + host_file("big.bin", big) + " ::BIG.BIN");
        mtools("mmd -i " + quoted(image()) + " ::DOCS");
        mtools("mcopy -i " + quoted(image()) + " " + host_file("n.txt", "nested") + " ::DOCS/NOTE.TXT");
        mtools("mattrib -i " + quoted(image()) + " +r +h ::SMALL.TXT");
        remount();

        std::vector<std::string> want{
            std::string(c.mkfs).find("FLOPPY") != std::string::npos ? "FLOPPY" : "BIGGER", "SMALL.TXT",
            "BIG.BIN", "DOCS"};
        EXPECT_EQ(list("A:\\*.*", 0x3F), want);
        EXPECT_EQ(list("A:\\*.*", 0x00), std::vector<std::string>{"BIG.BIN"});  // no hidden, no folders
        EXPECT_EQ(list("A:\\*.*", 0x08).size(), 1u);                            // the label alone
        EXPECT_EQ(list("A:\\DOCS\\*.*", 0x10), (std::vector<std::string>{".", "..", "NOTE.TXT"}));
        uint16_t err = 0;
        list("A:\\NOPE.TXT", 0x3F, &err);
        EXPECT_EQ(err, 2);
        list("A:\\*.XYZ", 0x3F, &err);
        EXPECT_EQ(err, 18);
        list("A:\\NOPE\\*.*", 0x3F, &err);
        EXPECT_EQ(err, 3);

        EXPECT_EQ(read_all("A:\\SMALL.TXT"), "hello image");
        EXPECT_EQ(read_all("a:/docs/note.txt"), "nested");
        EXPECT_EQ(read_all("A:\\BIG.BIN"), big);
        EXPECT_EQ(call(0x4300, "A:\\SMALL.TXT").cx & 0x03, 0x03);
        EXPECT_EQ(call(0x3D02, "A:\\SMALL.TXT").ax, 5);  // read-only
        EXPECT_FALSE(call(0x3B00, "A:\\DOCS").carry);
        EXPECT_EQ(read_all("A:NOTE.TXT"), "nested");

        TrapRegs f = call(0x3600, nullptr, 0, 0, 1);
        EXPECT_GE(f.dx, c.clusters_at_least);
        EXPECT_LT(f.bx, f.dx);
        EXPECT_EQ(f.cx, 512);
        // 4408h: the drive is removable.
        EXPECT_EQ(call(0x4408, nullptr, 0, 1).ax, 0);
    }
}

TEST_F(ImageDriveTest, WhatTheDriveWritesPassesFsckAndListsTheSameInMdir) {
    make_image("-F 12");
    std::string big = pattern(20000, 'k');
    EXPECT_EQ(write_file("A:\\ONE.TXT", "first file"), 0);
    EXPECT_EQ(write_file("A:\\BIG.DAT", big), 0);
    EXPECT_FALSE(call(0x3900, "A:\\SUB").carry);
    EXPECT_FALSE(call(0x3900, "A:\\SUB\\DEEP").carry);
    EXPECT_EQ(call(0x3900, "A:\\SUB").ax, 5);  // exists
    for (int i = 0; i < 40; ++i) {             // more than one cluster of entries in SUB
        std::string name = "A:\\SUB\\F" + std::to_string(i) + ".TXT";
        ASSERT_EQ(write_file(name.c_str(), "n" + std::to_string(i)), 0) << name;
    }
    EXPECT_EQ(write_file("A:\\GONE.TXT", "bye"), 0);
    EXPECT_FALSE(call(0x4100, "A:\\GONE.TXT").carry);
    EXPECT_EQ(call(0x4100, "A:\\GONE.TXT").ax, 2);
    TrapRegs rn{};
    rn.ax = 0x5600;
    rn.ds_dx = const_cast<char*>("A:\\ONE.TXT");
    rn.es_di = const_cast<char*>("A:\\SUB\\MOVED.TXT");
    trap_21(&rn);
    EXPECT_FALSE(rn.carry);
    rn.ax = 0x5600;
    rn.ds_dx = const_cast<char*>("A:\\BIG.DAT");
    rn.es_di = const_cast<char*>("C:\\BIG.DAT");
    trap_21(&rn);
    EXPECT_EQ(rn.ax, 17);
    EXPECT_EQ(call(0x3A00, "A:\\SUB").ax, 5);  // not empty
    EXPECT_FALSE(call(0x3A00, "A:\\SUB\\DEEP").carry);
    // Overwriting makes the file shorter and frees what it held.
    EXPECT_EQ(write_file("A:\\BIG.DAT", "short now"), 0);
    dos::stop();

    expect_fsck_clean();
    std::string root = mtools("mdir -b -i " + quoted(image()) + " ::");
    EXPECT_NE(root.find("BIG.DAT"), std::string::npos) << root;
    EXPECT_NE(root.find("SUB"), std::string::npos) << root;
    EXPECT_EQ(root.find("GONE"), std::string::npos) << root;
    EXPECT_EQ(root.find("ONE.TXT"), std::string::npos) << root;
    std::string sub = mtools("mdir -b -i " + quoted(image()) + " ::SUB");
    EXPECT_NE(sub.find("MOVED.TXT"), std::string::npos) << sub;
    EXPECT_NE(sub.find("F39.TXT"), std::string::npos) << sub;
    EXPECT_EQ(sub.find("DEEP"), std::string::npos) << sub;
    EXPECT_EQ(mtools("mtype -i " + quoted(image()) + " ::SUB/MOVED.TXT"), "first file");
    EXPECT_EQ(mtools("mtype -i " + quoted(image()) + " ::BIG.DAT"), "short now");
}

TEST_F(ImageDriveTest, AFullDiskGivesAShortCountAndStaysSound) {
    make_image("-F 12");
    std::string huge = pattern(1500000, 'z');
    EXPECT_EQ(write_file("A:\\HUGE.BIN", huge), 0xFFFF);
    EXPECT_EQ(call(0x3600, nullptr, 0, 0, 1).bx, 0);
    EXPECT_EQ(write_file("A:\\MORE.BIN", "x"), 0xFFFF);
    dos::stop();
    expect_fsck_clean();
    remount();
    EXPECT_FALSE(call(0x4100, "A:\\HUGE.BIN").carry);
    EXPECT_GT(call(0x3600, nullptr, 0, 0, 1).bx, 2800);
    dos::stop();
    expect_fsck_clean();
}

TEST_F(ImageDriveTest, DamagedImagesAreReadSafelyAndNeverWritten) {
    // Byte offsets of a 1.44 MB FAT12 image from mkfs.fat: the first table
    // at 512, the root at 512 * 19, data at 512 * 33.
    struct Damage {
        const char* what;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        bool mounts;
    } cases[] = {
        {"no boot signature", {{510, 0}}, false},
        {"impossible sector size", {{11, 0x00}, {12, 0x03}}, false},
        // FILE.TXT starts at cluster 2 (table bytes 3-5); 2 -> 3 -> 2 loops.
        {"looping chain", {{512 + 3, 0x03}, {512 + 4, 0x20}, {512 + 5, 0x00}}, true},
        // 2 -> 0xF00, outside a disk of 2847 clusters.
        {"chain outside the disk", {{512 + 3, 0x00}, {512 + 4, 0x0F}}, true},
        // The entry's first cluster (bytes 26-27 of the first root entry) is 1.
        {"impossible first cluster", {{512 * 19 + 26, 0x01}, {512 * 19 + 27, 0x00}}, true},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        make_image("-F 12");
        mtools("mcopy -i " + quoted(image()) + " " + host_file("f.txt", pattern(1500, 'q')) + " ::FILE.TXT");
        std::string bytes = image_bytes();
        for (auto [at, v] : d.bytes) bytes[at] = char(v);
        envfix::root().write("a.img", bytes);
        remount();

        uint16_t err = 0;
        std::vector<std::string> names = list("A:\\*.*", 0x3F, &err);
        if (!d.mounts) {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(err, 21);  // not ready: no usable file system
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"FILE.TXT"});
            err = 0;
            std::string got = read_all("A:\\FILE.TXT", &err);
            EXPECT_TRUE(err == 30 || got.size() <= 1500) << err;
        }
        // Nothing writes to it.
        EXPECT_NE(write_file("A:\\NEW.TXT", "x"), 0);
        EXPECT_TRUE(call(0x4100, "A:\\FILE.TXT").carry);
        EXPECT_TRUE(call(0x3900, "A:\\DIR").carry);
        dos::stop();
        EXPECT_EQ(image_bytes(), bytes);
    }
}

TEST_F(ImageDriveTest, FormatUtilityRunsThroughExecWithItsOutputOnVector10) {
    std::remove(image().c_str());  // a missing image is made at 1.44 MB
    remount();
    uint16_t err = 0;
    list("A:\\*.*", 0x3F, &err);
    EXPECT_EQ(err, 21);

    TrapRegs v = call(0x3510);
    bios = reinterpret_cast<TrapVector>(v.es_bx);
    captured.clear();
    call(0x2510, reinterpret_cast<void*>(&hook));
    dos::type_keys("\rmy disk\rn");
    uint8_t tail[] = {5, 'A', ':', ' ', '/', 'V', '\r'};
    ExecParams p{0, tail, nullptr, nullptr};
    TrapRegs r{};
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>("C:\\FORMAT.COM");
    r.es_bx = &p;
    trap_21(&r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(call(0x4D00).ax & 0xFF, 0);
    for (const char* text : {"Insert new diskette for drive A:\r\nand press ENTER when ready...",
                             "Format complete.", "Volume label (11 characters, ENTER for none)? MY DISK\r\n",
                             "   1,457,664 bytes total disk space\r\n",
                             // Six clusters whose table entry two sectors share are never used.
                             "   1,454,592 bytes available on disk", "Format another (Y/N)?N"})
        EXPECT_NE(captured.find(text), std::string::npos) << text << "\n" << captured;
    EXPECT_EQ(list("A:\\*.*", 0x3F), std::vector<std::string>{"MY DISK"});
    EXPECT_EQ(write_file("A:\\AFTER.TXT", "formatted"), 0);

    // A folder drive is refused and left alone; Esc at the prompt cancels.
    envfix::root().write("c/keep.txt", "keep");
    captured.clear();
    uint8_t folder_tail[] = {2, 'C', ':', '\r'};
    p.tail = folder_tail;
    r.ax = 0x4B00;
    trap_21(&r);
    EXPECT_EQ(call(0x4D00).ax & 0xFF, 4);
    EXPECT_NE(captured.find("Drive C: is a folder of the host, not a disk."), std::string::npos) << captured;
    EXPECT_EQ(envfix::root().read("c/keep.txt"), "keep");
    dos::type_keys("\x1b");
    p.tail = tail;
    r.ax = 0x4B00;
    trap_21(&r);
    EXPECT_EQ(call(0x4D00).ax & 0xFF, 3);
    EXPECT_EQ(read_all("A:\\AFTER.TXT"), "formatted");
    call(0x2510, reinterpret_cast<void*>(bios));
    dos::stop();

    EXPECT_EQ(image_bytes().size(), 1474560u);
    expect_fsck_clean();
    std::string out = mtools("mdir -i " + quoted(image()) + " ::");
    EXPECT_NE(out.find("Volume in drive : is MY DISK"), std::string::npos) << out;
    EXPECT_NE(out.find("AFTER"), std::string::npos) << out;
}

// What fsck.fat -n says of an image that a killed writer left, less what
// a lost tail of the file being written explains: clusters no entry
// claims, a chain longer than its file, the second table not yet written.
static std::string beyond_a_lost_tail(const std::string& fsck_output) {
    static const char* const harmless[] = {"fsck.fat ",
                                           "Leaving filesystem unchanged.",
                                           "Reclaimed ",
                                           "  File size is ",
                                           "  Truncating file to ",
                                           "FATs differ but appear to be intact.",
                                           "Using first FAT.",
                                           "  Using first FAT.",
                                           "/"};
    std::string rest, line;
    std::istringstream in(fsck_output);
    while (std::getline(in, line)) {
        bool known = line.empty() || line.find(" files, ") != std::string::npos;
        for (const char* h : harmless) known = known || line.rfind(h, 0) == 0;
        // A chain shorter than its size would have lost data of the file.
        if (line.rfind("  File size is ", 0) == 0 && line.find("length is > ") == std::string::npos)
            known = false;
        if (!known) rest += line + "\n";
    }
    return rest;
}

// A process copying onto the image is killed outright at several points of
// its writes.  fsck.fat -n then finds at most what a lost tail of the file
// being written leaves (the writes go data, table, entry), the drive mounts
// the image sound and writable, and every other file reads back whole.
// TOLBERN_KILL_RUNS=200 runs it that many times instead of five.
TEST_F(ImageDriveTest, AWriterKilledInTheMiddleLosesAtMostTheFileBeingWritten) {
    make_image("-F 12");
    constexpr int names = 8;
    constexpr size_t file_size = 90000;  // 8 of them fit on the disk
    auto name_of = [](int i) { return "A:\\COPY" + std::to_string(i) + ".BIN"; };
    std::vector<int> delays{3, 11, 23, 37, 61};
    if (const char* runs = getenv("TOLBERN_KILL_RUNS")) {
        delays.clear();
        for (int i = 0, n = atoi(runs); i < n; ++i) delays.push_back(1 + i * 37 % 89);
    }
    int killed_while_running = 0, fsck_findings = 0, torn_files = 0;
    for (size_t run_no = 0; run_no < delays.size(); ++run_no) {
        int delay_ms = delays[run_no];
        SCOPED_TRACE("run " + std::to_string(run_no) + ", " + std::to_string(delay_ms) + " ms");
        remount();  // the drive reads what the last writer left
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Copies on and on, each name always with the same bytes; a
            // copy over an existing file shortens it first.
            for (int i = 0;; i = (i + 1) % names)
                if (write_file(name_of(i).c_str(), pattern(file_size, char('a' + i))) != 0) _exit(2);
        }
        usleep(useconds_t(delay_ms) * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) ++killed_while_running;

        dos::stop();
        std::string out;
        int fsck = run("fsck.fat -n " + quoted(image()), &out);
        EXPECT_TRUE(fsck == 0 || fsck == 1) << out;
        EXPECT_EQ(beyond_a_lost_tail(out), "") << out;
        fsck_findings += fsck != 0;
        // Clusters lost by the kills pile up; a checker gives them back
        // before they leave the writer no room.
        unsigned used = 0, total = 0;
        size_t at = out.find(" files, ");
        if (at != std::string::npos && sscanf(out.c_str() + at, " files, %u/%u", &used, &total) == 2 &&
            total - used < 4 * file_size / 512) {
            EXPECT_LE(run("fsck.fat -a " + quoted(image()), &out), 1) << out;
        }
        remount();
        int torn = 0;
        for (int i = 0; i < names; ++i) {
            uint16_t err = 0;
            std::string got = read_all(name_of(i).c_str(), &err);
            if (err == 2) continue;  // not copied yet
            if (err != 0 || got != pattern(file_size, char('a' + i))) {
                ++torn;
                // Our own mount finds nothing to keep it from writing: the
                // torn file is copied again, so the next run starts whole.
                EXPECT_EQ(write_file(name_of(i).c_str(), pattern(file_size, char('a' + i))), 0);
                EXPECT_TRUE(read_all(name_of(i).c_str()) == pattern(file_size, char('a' + i)));
            }
        }
        EXPECT_LE(torn, 1);
        torn_files += torn;
        EXPECT_EQ(write_file("A:\\PROBE.TXT", "probe"), 0);
        EXPECT_FALSE(call(0x4100, "A:\\PROBE.TXT").carry);
    }
    EXPECT_GT(killed_while_running, 0);  // the writer never ended on its own
    if (delays.size() > 5)
        printf("%zu kills: %d while writing, %d with fsck findings, %d torn files\n", delays.size(),
               killed_while_running, fsck_findings, torn_files);
}

// Runs `work` in a child stopped at each system call; the child is killed
// just before its write number `kill_at` (counted from 1) reaches the
// image, 0 lets it finish.  The image offsets of the writes it came to;
// *traced is false when the host lets no process be traced.
static std::vector<uint64_t> writes_until(const std::function<void()>& work, size_t kill_at, bool* traced) {
    std::vector<uint64_t> at;
    *traced = false;
    pid_t pid = fork();
    if (pid < 0) return at;
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return at;
    }
    *traced = true;
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) break;
        deliver = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);  // the child's own signal goes on to it
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_pwrite64) continue;
        at.push_back(info.entry.args[3]);
        if (at.size() == kill_at) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return at;
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return at;
}

// A copy over an existing file and a new file, killed before each write
// that reaches the table or a folder (every write with
// TOLBERN_KILL_EVERY_WRITE=1): each time the disk checks as sound but for
// what a lost tail leaves, our drive mounts it writable, and the files not
// being written read back whole.
TEST_F(ImageDriveTest, AWriterKilledBeforeAnyOfItsWritesLeavesASoundDisk) {
    make_image("-F 12");
    constexpr size_t file_size = 90000;  // 176 clusters: chains across table sectors
    auto name_of = [](int i) { return "A:\\COPY" + std::to_string(i) + ".BIN"; };
    auto content = [&](int i) { return pattern(file_size, char('a' + i)); };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(write_file(name_of(i).c_str(), content(i)), 0);
    dos::stop();
    std::string start = image_bytes();
    auto work = [&] {
        if (write_file(name_of(1).c_str(), content(1)) != 0) _exit(2);
        if (call(0x4100, name_of(0).c_str()).carry) _exit(2);
        if (write_file(name_of(3).c_str(), content(3)) != 0) _exit(2);
    };
    remount();
    bool traced = false;
    std::vector<uint64_t> all = writes_until(work, 0, &traced);
    if (!traced) GTEST_SKIP() << "the host lets no process be traced";
    ASSERT_GT(all.size(), 100u);
    // The data area starts at sector 33 of a 1.44 MB image.
    bool every = getenv("TOLBERN_KILL_EVERY_WRITE") != nullptr;
    int runs = 0;
    for (size_t n = 1; n <= all.size(); ++n) {
        if (!every && all[n - 1] >= 33 * 512 && n % 50 != 0) continue;
        SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(all.size()) +
                     " at " + std::to_string(all[n - 1]));
        ++runs;
        dos::stop();
        envfix::root().write("a.img", start);
        remount();
        writes_until(work, n, &traced);
        dos::stop();
        std::string out;
        int fsck = run("fsck.fat -n " + quoted(image()), &out);
        EXPECT_TRUE(fsck == 0 || fsck == 1) << out;
        EXPECT_EQ(beyond_a_lost_tail(out), "") << out;
        remount();
        EXPECT_TRUE(read_all(name_of(2).c_str()) == content(2));
        uint16_t err = 0;
        std::string deleted = read_all(name_of(0).c_str(), &err);
        EXPECT_TRUE(err == 2 || deleted == content(0)) << err;  // whole until it is gone
        int torn = 0;
        for (int i : {1, 3}) {  // the files being written
            err = 0;
            std::string got = read_all(name_of(i).c_str(), &err);
            if (err == 2 && i == 3) continue;  // not made yet
            torn += err != 0 || got != content(i);
        }
        EXPECT_LE(torn, 1);
        EXPECT_EQ(write_file("A:\\PROBE.TXT", "probe"), 0);
        EXPECT_EQ(read_all("A:\\PROBE.TXT"), "probe");
        if (HasFailure()) break;  // one broken disk tells enough
    }
    if (every) printf("%d kills, one before each write\n", runs);
}
