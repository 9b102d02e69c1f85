// A window moving between folders: change_window_dir, reread_window and
// load_window_listing on folders of the stand-in DOS, including folders that
// vanished, paths too long for a listing and folders that cannot be entered.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/navigation.h"
#include "windows/listing.h"
#include "windows/panel_env.h"

namespace {

class Navigation : public PanelEnvTest {
protected:
    void SetUp() override {
        PanelEnvTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the window calls below would run on an environment that is not there.
        if (HasFatalFailure()) return;
        w = &window_pool[0];
        w->handle = wm_window_create(0x1FF, 0, 20, 640, 460);
        w->box_object = 2;
        w->text_view = 1;
        std::strcpy(w->mask, "*.*");
        wm_window_open(w->handle, 0, 40, 600, 400);
        w->in_use = 1;
        current_window = uint8_t(w->handle);
        current_box = 2;
        // Counted once the window is open but before it has a listing, so later drops in the pool
        // can be matched to listed entries.
        free_before = free_entry_count();
    }
    void TearDown() override {
        if (w->listing) free_listing(w->listing);
        w->listing = nullptr;
        PanelEnvTest::TearDown();
    }
    int go(const std::string& d, int quiet = 0) {
        return change_window_dir(w, 0, 'C', d.c_str(), "*", "*", quiet, 0);
    }
    // A missing listing gives readable text, so a failed comparison prints it instead of following
    // a null pointer.
    std::string spec() { return w->listing ? w->listing->path_spec : "(none)"; }
    int listed() { return w->listing ? w->listing->entry_count : 0; }
    DirWindow* w = nullptr;
    int free_before = 0;
};

TEST_F(Navigation, AFolderOpensAndAVanishedOneLeavesTheWindow) {
    file("DOCS/A.TXT", "hello");
    folder("DOCS/SUB");
    ASSERT_EQ(go("DOCS"), 1);
    EXPECT_EQ(spec(), "C:\\DOCS\\*.*");
    // Two items were made but three are listed: a folder below the root carries one extra entry,
    // as the empty KEEP in the last test shows.
    EXPECT_EQ(listed(), 3);
    EXPECT_NE(std::string(w->title).find("C:\\DOCS\\*.*"), std::string::npos) << w->title;
    EXPECT_EQ(std::string(w->path), "C:\\DOCS\\");
    EXPECT_EQ(go("GONE"), 0);
    EXPECT_EQ(spec(), "C:\\DOCS\\*.*");
    EXPECT_EQ(listed(), 3);
}

TEST_F(Navigation, RereadingAVanishedFolderShowsTheRootQuietly) {
    folder("TEMP/INNER");
    ASSERT_EQ(go("TEMP\\INNER"), 1);
    // TEMP goes as well as INNER, so the parent is no place to fall back to and only the root is
    // left.
    std::filesystem::remove_all(dir / "TEMP");
    EXPECT_EQ(reread_window(0), 1);
    EXPECT_EQ(spec(), "C:\\*.*");
    // Holds only if the old listing's entries went back to the pool.
    EXPECT_EQ(free_entry_count(), free_before - listed());
}

TEST_F(Navigation, APathTooLongForAListingShowsTheParent) {
    std::string host, dos;
    // 27 names of 8 characters and 26 separators make 242 characters; the parent, 9 shorter, has
    // 233.
    for (int i = 0; i < 27; ++i) {
        host += std::string(i ? "/" : "") + "ABCDEFGH";
        dos += std::string(i ? "\\" : "") + "ABCDEFGH";
    }
    folder(host);
    ASSERT_GT(dos.size(), 239u);
    ASSERT_EQ(go(dos), 1);
    std::string parent = dos.substr(0, dos.rfind('\\'));
    EXPECT_EQ(spec(), "C:\\" + parent + "\\*.*");
    EXPECT_EQ(listed(), 2);
}

TEST_F(Navigation, AFolderThatCannotBeEnteredGoesUpAfterItsRead) {
    folder("KEEP");
    Rect r;
    wm_window_get(w->handle, 4, &r.x, &r.y, &r.w, &r.h);
    // Called directly, so the loader itself has to deal with the missing GONE and still answer 1.
    ASSERT_EQ(load_window_listing(w, 0, 0, 'C', "KEEP\\GONE", "*", "*", &r, 0), 1);
    // The window went up one level, with nothing lost from the pool.
    EXPECT_EQ(spec(), "C:\\KEEP\\*.*");
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(free_entry_count(), free_before - 1);
}

}  // namespace
