// wm_shell_find over the stand-in DOS: the name as given, the current and
// start folders, then the PATH folders.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Sets up a small C: drive with PROG.EXE in its root, TOOL.EXE in DOS and a WORK folder. One test
// checks the result and the rewritten buffer of wm_shell_find against a table of cases; the other
// copies the built resource file onto the drive, loads it and asks for item addresses. The member
// root is the drive's folder on the host, where the test puts that file.
class WmShell : public WmTest {
protected:
    // setup() has to be static: it runs before the base class is constructed.
    WmShell() : WmTest(setup()) {}
    static envfix::Setup setup() {
        envfix::Setup s = WmTest::setup();
        s.name = "wm_shell_";
        s.drives = {{'C'}};
        s.config = "WORK";
        s.files = {{"PROG.EXE", ""}, {"DOS/TOOL.EXE", ""}, {"WORK/", ""}};
        return s;
    }
    void SetUp() override {
        WmTest::SetUp();
        root = envfix::root().path();
    }
    fs::path root;
};

TEST_F(WmShell, FindSearchesTheFoldersInOrder) {
    struct Case {
        const char* name;
        int found;
        const char* path;
    } cases[] = {
        {"PROG.EXE", 1, "C:\\PROG.EXE"},
        {"tool.exe", 1, "C:\\DOS\\TOOL.EXE"},
        {"C:\\DOS\\TOOL.EXE", 1, "C:\\DOS\\TOOL.EXE"},
        {"NOPE.EXE", 0, "NOPE.EXE"},
        {"DOS", 0, "DOS"},
    };
    for (const Case& c : cases) {
        // The find writes its answer over the name, so each case gets its own buffer with room to
        // grow: tool.exe has 8 characters, its full path 15.
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s", c.name);
        EXPECT_EQ(wm_shell_find(buf) != 0, c.found != 0) << c.name;
        EXPECT_STREQ(buf, c.path) << c.name;
    }
}

// Loading the shell's resource file fills the global array with its
// address; addresses of missing items are null with result 0.
TEST_F(WmShell, ResourceLoadAndAddresses) {
    const char* share = std::getenv("TB_SHARE_DIR");
    fs::path rsc = fs::path(share ? share : TB_BINARY_DIR "/share/tolbern") / "TOLBERN.RSC";
    ASSERT_TRUE(fs::exists(rsc)) << rsc;
    fs::copy_file(rsc, root / "TOLBERN.RSC", fs::copy_options::overwrite_existing);
    EXPECT_EQ(wm_resource_load("C:\\NOSUCH.RSC"), 0);
    ASSERT_NE(wm_resource_load("C:\\TOLBERN.RSC"), 0);
    void* base = trap_get_ptr(wm_global + wm_global_resource_word);
    EXPECT_NE(base, nullptr);
    void* p = nullptr;
    EXPECT_NE(wm_resource_address(0, 0, &p), 0);
    EXPECT_NE(p, nullptr);
    EXPECT_NE(wm_resource_address(5, 38, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(static_cast<const char*>(p), "TOLBERN");
    // p still holds the address of the string checked above, so the null check that follows shows
    // that a failed lookup clears it.
    EXPECT_EQ(wm_resource_address(0, 9999, &p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(wm_resource_address(7, 0, &p), 0);
}

}  // namespace
