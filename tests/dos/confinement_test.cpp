// A DOS path never reaches outside its mount: symbolic links whose target
// stays inside behave as the target; links that lead out, or dangle, are
// neither listed, opened, nor created, made or renamed through.  Host names
// that are DOS device names get aliases.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "fixture.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string read_all(const char* path) {
    int h = DosTest::open(path);
    if (h < 0) return "error " + std::to_string(-h);
    char buf[64] = {};
    TrapRegs r = DosTest::call(0x3F00, buf, sizeof buf - 1, uint16_t(h));
    DosTest::close(h);
    return r.carry ? "read error" : std::string(buf, r.ax);
}

bool has(const std::vector<std::string>& v, const char* s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TrapRegs rename_dos(const char* from, const char* to) {
    TrapRegs r{};
    r.ax = 0x5600;
    r.ds_dx = const_cast<char*>(from);
    r.es_di = const_cast<char*>(to);
    trap_21(&r);
    return r;
}

}  // namespace

class ConfinementTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        if (HasFatalFailure()) return;
        write("outside/secret.txt", "host secret");
        write("c/sub/a.txt", "inside");
        link("../outside", "c/etclink");
        link(host("outside"), "c/abslink");
        link("..", "c/up");
        link("missing.txt", "c/dangle.txt");
        link(host("outside/new.txt"), "c/planted.txt");
        link(host("outside/new.txt"), "c/PLANT2.TXT");
        link("sub", "c/inlink");
        link(host("c/sub"), "c/absin");
        link("sub/a.txt", "c/filelink.txt");
        link("..", "c/sub/back");  // leads to the drive's root: inside
    }
    void link(const std::string& target, const std::string& rel) {
        ASSERT_EQ(symlink(target.c_str(), host(rel).c_str()), 0) << rel;
    }
};

TEST_F(ConfinementTest, LinksInsideBehaveAsTheirTargetsAndOthersAreNotListed) {
    auto names = list("C:\\*.*", 0x16);
    for (const char* shown : {"SUB", "INLINK", "ABSIN", "FILELINK.TXT"})
        EXPECT_TRUE(has(names, shown)) << shown;
    for (const char* hidden : {"ETCLINK", "ABSLINK", "UP", "DANGLE.TXT", "PLANTED.TXT", "PLANT2.TXT"})
        EXPECT_FALSE(has(names, hidden)) << hidden;
    // A link to a folder inside lists as a folder, with its target's names.
    uint8_t rec[43] = {};
    call(0x1A00, rec);
    ASSERT_FALSE(call(0x4E00, "C:\\INLINK", 0x16).carry);
    EXPECT_EQ(rec[21] & 0x10, 0x10);
    EXPECT_EQ(list("C:\\INLINK\\*.*", 0), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(read_all("C:\\FILELINK.TXT"), "inside");
    EXPECT_EQ(read_all("C:\\ABSIN\\A.TXT"), "inside");  // absolute, pointing inside
    EXPECT_EQ(read_all("C:\\SUB\\BACK\\SUB\\A.TXT"), "inside");
}

// A rename anywhere on the system while a link's ".." is resolved makes
// the kernel ask for another try; a link inside still reads as its target.
TEST_F(ConfinementTest, LinksInsideHoldWhileOthersRenameElsewhere) {
    write("elsewhere/a", "x");
    std::atomic<bool> done{false};
    std::thread renamer([&] {
        std::string a = host("elsewhere/a"), b = host("elsewhere/b");
        while (!done.load()) {
            std::rename(a.c_str(), b.c_str());
            std::rename(b.c_str(), a.c_str());
        }
    });
    // Each round the folder changes on the host, so that it is read again
    // and its link looked at anew.
    int unlisted = 0, unread = 0;
    std::string marker = host("c/sub/m");
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            write("c/sub/m");
        else
            std::remove(marker.c_str());
        if (!has(list("C:\\SUB\\*.*", 0x10), "BACK")) ++unlisted;
        if (read_all("C:\\SUB\\BACK\\SUB\\A.TXT") != "inside") ++unread;
    }
    done = true;
    renamer.join();
    EXPECT_EQ(unlisted, 0);
    EXPECT_EQ(unread, 0);
}

TEST_F(ConfinementTest, NothingOutsideIsReadOrWrittenThroughALink) {
    struct Case {
        const char* path;
        int error;  // as for a missing item
    } opens[] = {
        {"C:\\ETCLINK\\SECRET.TXT", 3}, {"C:\\ABSLINK\\SECRET.TXT", 3}, {"C:\\UP\\OUTSIDE\\SECRET.TXT", 3},
        {"C:\\DANGLE.TXT", 2},          {"C:\\PLANTED.TXT", 2},         {"C:\\PLANT2.TXT", 2},
    };
    for (const Case& c : opens) {
        EXPECT_EQ(open(c.path), -c.error) << c.path;
        EXPECT_EQ(open(c.path, 2), -c.error) << c.path;
    }
    uint16_t code = 0;
    EXPECT_TRUE(list("C:\\ETCLINK\\*.*", 0x16, &code).empty());
    EXPECT_EQ(code, 3);

    // Creating: never through the link, never a file at its target.
    EXPECT_TRUE(call(0x3C00, "C:\\ETCLINK\\NEW.TXT").carry);
    EXPECT_EQ(call(0x3C00, "C:\\PLANT2.TXT").ax, 5);  // the name the program asks for is the link's
    EXPECT_TRUE(call(0x3900, "C:\\ETCLINK\\MADE").carry);
    EXPECT_TRUE(rename_dos("C:\\SUB\\A.TXT", "C:\\ETCLINK\\A.TXT").carry);
    EXPECT_TRUE(call(0x4100, "C:\\ETCLINK\\SECRET.TXT").carry);
    EXPECT_EQ(slurp(host("outside/secret.txt")), "host secret");
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(host("outside/new.txt"), ec));
    EXPECT_FALSE(std::filesystem::exists(host("c/missing.txt"), ec));
    EXPECT_FALSE(std::filesystem::exists(host("outside/made"), ec));
    EXPECT_FALSE(std::filesystem::exists(host("outside/A.TXT"), ec));
    EXPECT_EQ(slurp(host("c/sub/a.txt")), "inside");

    // A link swapped for one that leads out after its folder was listed is
    // refused when opened.
    ASSERT_EQ(read_all("C:\\INLINK\\A.TXT"), "inside");
    write("outside/a.txt", "host file");
    ASSERT_EQ(unlink(host("c/inlink").c_str()), 0);
    ASSERT_EQ(symlink("../outside", host("c/inlink").c_str()), 0);
    EXPECT_NE(read_all("C:\\INLINK\\A.TXT"), "host file");
    EXPECT_TRUE(call(0x3C00, "C:\\INLINK\\A.TXT").carry);
    EXPECT_EQ(slurp(host("outside/a.txt")), "host file");
}

TEST_F(ConfinementTest, DeviceNamesOnTheHostGetAliases) {
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"emmxxxx0.txt", "EMMXXX~1.TXT"},
        {"nul", "NUL~1"},
        {"Con.txt", "CON~1.TXT"},
        {"clock$", "CLOCK_~1"},
        {"com4.bat", "COM4~1.BAT"},
        {"lpt1.x", "LPT1~1.X"},
        {"aux.c", "AUX~1.C"},
        {"prn", "PRN~1"},
    };
    for (const Case& c : cases) write(std::string("c/") + c.host, c.host);
    auto names = list("C:\\*.*", 0x16);
    for (const Case& c : cases) {
        EXPECT_TRUE(has(names, c.dos)) << c.host;
        EXPECT_EQ(read_all((std::string("C:\\") + c.dos).c_str()), c.host) << c.dos;
    }
    // The device keeps its name; the program cannot make a file that the
    // listing would call otherwise.
    int h = open("C:\\EMMXXXX0.TXT");
    ASSERT_GT(h, 0);
    EXPECT_EQ(call(0x4400, nullptr, 0, uint16_t(h)).dx & 0x80, 0x80);
    close(h);
    EXPECT_EQ(call(0x3C00, "C:\\NUL.TXT").ax, 5);
    EXPECT_EQ(call(0x3900, "C:\\COM1").ax, 5);
    EXPECT_EQ(rename_dos("C:\\SUB\\A.TXT", "C:\\SUB\\LPT2.TXT").ax, 5);
}
