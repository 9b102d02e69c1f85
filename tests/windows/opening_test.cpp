// Opening items and following renamed folders: a folder that has gone
// leaves the window's path and scroll alone however often it is tried, a
// window keeps its listing when no new one can be made, a renamed folder's
// path is replaced only as a whole component, and program-icon rules are
// for files only.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/desktop.h"
#include "core/navigation.h"
#include "windows/listing.h"
#include "windows/panel_env.h"

namespace {

struct ReplaceCase {
    const char* spec;
    const char* old_path;
    const char* new_path;
    int answer;
    const char* after;
};

TEST(ReplaceLeadingPath, OnlyWholeLeadingFoldersAreReplaced) {
    const ReplaceCase cases[] = {
        {"C:\\A\\X\\*.*", "C:\\A", "C:\\B", 1, "C:\\B\\X\\*.*"},
        {"C:\\A\\*.*", "C:\\A", "C:\\B", 1, "C:\\B\\*.*"},
        {"C:\\A", "C:\\A", "C:\\B", 1, "C:\\B"},
        // No component boundary after the old name: C:\AB is another folder.
        {"C:\\AB\\X\\*.*", "C:\\A", "C:\\B", 0, "C:\\AB\\X\\*.*"},
        {"C:\\ABC\\*.*", "C:\\AB", "C:\\X", 0, "C:\\ABC\\*.*"},
        // Another drive, or a folder above the old one.
        {"D:\\A\\X\\*.*", "C:\\A", "C:\\B", 0, "D:\\A\\X\\*.*"},
        {"C:\\*.*", "C:\\A", "C:\\B", 0, "C:\\*.*"},
        // Case is ignored; password parts are stepped over and kept.
        {"c:\\a\\x\\*.*", "C:\\A", "C:\\B", 1, "C:\\B\\x\\*.*"},
        {"C:\\A;PW\\X\\*.*", "C:\\A", "C:\\B", 1, "C:\\B;PW\\X\\*.*"},
        {"C:\\A;PW\\X\\*.*", "C:\\A;PW", "C:\\B", 1, "C:\\B;PW\\X\\*.*"},
        {"C:\\A;PW", "C:\\A", "C:\\B", 1, "C:\\B;PW"},
        // A closing backslash on the old path names the same folder.
        {"C:\\A\\X\\*.*", "C:\\A\\", "C:\\B", 1, "C:\\B\\X\\*.*"},
        {"C:\\A\\X\\*.*", "C:\\A\\X", "C:\\A\\LONGERNAME", 1, "C:\\A\\LONGERNAME\\*.*"},
    };
    for (const ReplaceCase& c : cases) {
        char spec[256];
        std::strcpy(spec, c.spec);
        EXPECT_EQ(replace_leading_path(spec, sizeof spec, c.old_path, c.new_path), c.answer) << c.spec;
        EXPECT_STREQ(spec, c.after) << c.spec << " with " << c.old_path << " -> " << c.new_path;
    }
}

TEST(ReplaceLeadingPath, AResultTooLongFallsBackToTheDriveRoot) {
    // 250 characters that a longer new name would push past 256 bytes.
    std::string spec = "C:\\A";
    while (spec.size() < 240) spec += "\\ABCDEFGH";
    spec += "\\*.*";
    char buffer[256];
    std::strcpy(buffer, spec.c_str());
    EXPECT_EQ(replace_leading_path(buffer, sizeof buffer, "C:\\A", "C:\\ABCDEFGH.XYZ"), -1);
    EXPECT_STREQ(buffer, "C:\\*.*");
    // A small buffer falls back the same way.
    char small[16] = "C:\\A\\X\\*.*";
    EXPECT_EQ(replace_leading_path(small, sizeof small, "C:\\A", "C:\\LONGNAME"), -1);
    EXPECT_STREQ(small, "C:\\*.*");
}

class Opening : public PanelEnvTest {
protected:
    void SetUp() override {
        PanelEnvTest::SetUp();
        if (HasFatalFailure()) return;
        folder_rule = {nullptr, 0, rule_folders, folder_pattern, 0};
        rule_list = &folder_rule;
        app_list = nullptr;
        w = &window_pool[0];
        w->handle = wm_window_create(0x1FF, 0, 20, 640, 460);
        w->box_object = 2;
        w->text_view = 1;
        std::strcpy(w->mask, "*.*");
        wm_window_open(w->handle, 0, 40, 600, 400);
        w->in_use = 1;
        current_window = uint8_t(w->handle);
        current_box = 2;
    }
    void TearDown() override {
        if (w->listing) free_listing(w->listing);
        w->listing = nullptr;
        rule_list = nullptr;
        PanelEnvTest::TearDown();
    }
    int16_t object_of(const char* name) {
        for (FileEntry* e = w->listing ? w->listing->first_entry : nullptr; e; e = e->next)
            if (std::strcmp(e->name, name) == 0) return e->object_ref;
        return -1;
    }
    std::string spec() { return w->listing ? w->listing->path_spec : "(none)"; }

    IconRule folder_rule{};
    char folder_pattern[2] = "*";
    DirWindow* w = nullptr;
};

TEST_F(Opening, AVanishedFolderLeavesPathAndScrollHoweverOftenItIsTried) {
    folder("DOCS/GONE");
    folder("DOCS/OTHER");
    // The directory half of a pair keeps its path for the tree; its tree
    // partner is not open here.
    w->kind = kind_dir_half;
    ASSERT_EQ(change_window_dir(w, 0, 'C', "DOCS", "*", "*", 0, 0), 1);
    std::string path = w->path;
    std::string title = w->title;
    int16_t gone = object_of("GONE");
    ASSERT_GE(gone, first_item_object);
    std::filesystem::remove_all(dir / "DOCS" / "GONE");
    w->first_row = 0;
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(open_item(gone), 0);
        ASSERT_EQ(spec(), "C:\\DOCS\\*.*") << "try " << i;
        ASSERT_EQ(std::string(w->path), path) << "try " << i;
        ASSERT_EQ(std::string(w->title), title) << "try " << i;
    }
    // A folder beside it still opens at the right place.
    int16_t other = object_of("OTHER");
    ASSERT_GE(other, first_item_object);
    open_item(other);
    EXPECT_EQ(spec(), "C:\\DOCS\\OTHER\\*.*");
    EXPECT_EQ(std::string(w->path), "C:\\DOCS\\OTHER\\");
}

TEST_F(Opening, AWindowKeepsItsListingWhenNoNewOneCanBeMade) {
    folder("DOCS/SUB");
    ASSERT_EQ(change_window_dir(w, 0, 'C', "DOCS", "*", "*", 0, 0), 1);
    DirListing* shown = w->listing;
    int count = shown->entry_count;
    // Every other listing record is taken.
    std::vector<DirListing*> taken;
    while (DirListing* l = alloc_listing()) taken.push_back(l);
    EXPECT_EQ(change_window_dir(w, 0, 'C', "DOCS\\SUB", "*", "*", 0, 0), 0);
    EXPECT_EQ(w->listing, shown);
    EXPECT_EQ(spec(), "C:\\DOCS\\*.*");
    EXPECT_EQ(w->listing->entry_count, count);
    EXPECT_EQ(reread_window(0), 0);
    EXPECT_EQ(w->listing, shown);
    for (DirListing* l : taken) free_listing(l);
    // With a record free again the window moves.
    EXPECT_EQ(change_window_dir(w, 0, 'C', "DOCS\\SUB", "*", "*", 0, 0), 1);
    EXPECT_EQ(spec(), "C:\\DOCS\\SUB\\*.*");
}

TEST_F(Opening, ProgramIconRulesAreForFilesOnly) {
    char exe_pattern[2] = "*";
    IconRule exe_rule = {nullptr, 0, rule_exe_icon, exe_pattern, 3};
    exe_rule.next = &folder_rule;
    rule_list = &exe_rule;
    FileEntry folder_entry{};
    std::strcpy(folder_entry.name, "TOOLS");
    folder_entry.attributes = attr_folder;
    FileEntry file_entry{};
    std::strcpy(file_entry.name, "TOOLS.EXE");
    EXPECT_EQ(find_assignment(&folder_entry), &folder_rule);
    EXPECT_EQ(find_assignment(&file_entry), &exe_rule);
}

}  // namespace
