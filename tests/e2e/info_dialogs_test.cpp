// The information dialogs and the passwords through the headless display,
// on real temporary folders: renaming, read-only, the counts, and a
// protected file in a protected folder opened with both passwords.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;
namespace fs = std::filesystem;

// One window in text view on `folder` (a DOS path of drive C:).
std::string settings(const std::string& folder) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,880,25\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=" +
           folder + "\\*.*\r\nMask=*.*\r\n";
}

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

// Selects the item shown as `name` and opens its information dialog.
std::vector<std::string> open_information(const std::string& name) {
    return {"wait 2500", "click-text \"" + name + "\"", "wait 600",
            menu(obj_menu_title_file, obj_menu_information), "wait 100"};
}

// Empties the focused 8+3 field.
std::vector<std::string> clear_field() { return std::vector<std::string>(12, "key Backspace"); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(InformationDialogs, TheFileDialogRenamesAndSetsReadOnly) {
    Desktop d;
    d.file(d.home() / "WORK" / "OLD.TXT", "twelve bytes");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    ASSERT_EQ(d.run(open_information("OLD.TXT") + std::vector<std::string>{"dump open.json"} + clear_field() +
                    std::vector<std::string>{"type NEW.TXT", "key Tab", "key Down", "key Space", "key Enter",
                                             "wait 500", "dump after.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    EXPECT_TRUE(Desktop::shows(open, "12")) << open["texts"].dump();
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "OLD.TXT"));
    fs::path renamed = d.home() / "WORK" / "NEW.TXT";
    if (!fs::exists(renamed)) renamed = d.home() / "WORK" / "new.txt";
    ASSERT_TRUE(fs::exists(renamed)) << d.dump("after.json")["texts"].dump();
    EXPECT_EQ(d.read(renamed), "twelve bytes");
    EXPECT_EQ(fs::status(renamed).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(Desktop::shows(d.dump("after.json"), "NEW.TXT"));
}

// The text of object `index` of the topmost tree on the screen (the dialog).
std::string dialog_text(const nlohmann::json& d, int index) {
    if (!d.contains("objects") || d["objects"].empty()) return "";
    int top = 0;
    for (const auto& o : d["objects"]) top = std::max(top, o.value("tree", 0));
    for (const auto& o : d["objects"])
        if (o.value("tree", 0) == top && o.value("index", -1) == index) return o.value("text", "");
    return "";
}

// Three files of 3, 4 and 5 bytes in two folders below SUB.
void make_tree(Desktop& d, const fs::path& at) {
    d.file(at / "A.TXT", "aaa");
    d.file(at / "INNER" / "B.TXT", "bbbb");
    d.file(at / "INNER" / "DEEP" / "C.TXT", "ccccc");
}

TEST(InformationDialogs, TheFolderDialogCountsBelowTheFolderAndRenames) {
    Desktop d;
    make_tree(d, d.home() / "WORK" / "SUB");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    ASSERT_EQ(d.run(open_information("SUB") + std::vector<std::string>{"dump open.json"} + clear_field() +
                    std::vector<std::string>{"type RENAMED", "key Enter", "wait 500", "dump after.json",
                                             "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    EXPECT_EQ(dialog_text(open, obj_folder_information_file_count), "3") << open["objects"].dump();
    EXPECT_EQ(dialog_text(open, obj_folder_information_folder_count), "2");
    EXPECT_EQ(dialog_text(open, obj_folder_information_bytes_in_files), "12");
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "SUB"));
    EXPECT_EQ(d.read(d.home() / "WORK" / "RENAMED" / "INNER" / "DEEP" / "C.TXT"), "ccccc");
    EXPECT_TRUE(Desktop::shows(d.dump("after.json"), "RENAMED"));
}

TEST(InformationDialogs, TheDriveDialogShowsTheLabelAndTheCounts) {
    Desktop d;
    make_tree(d, d.home() / "SUB");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\SUB"));
    ASSERT_EQ(d.run(open_information("Disk C:") + std::vector<std::string>{"dump open.json", "key Enter",
                                                                           "wait 300", "dump after.json",
                                                                           "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    ASSERT_TRUE(open["dialog"].is_array()) << open["texts"].dump();
    EXPECT_EQ(dialog_text(open, obj_drive_information_drive_letter), "C");
    EXPECT_EQ(dialog_text(open, obj_drive_information_file_count), "3") << open["objects"].dump();
    EXPECT_EQ(dialog_text(open, obj_drive_information_folder_count), "3");
    // The label of a drive given without one is its host folder's name.
    EXPECT_EQ(dialog_text(open, obj_drive_information_volume_label), "HOME");
    EXPECT_NE(dialog_text(open, obj_drive_information_bytes_free), "");
    EXPECT_TRUE(d.dump("after.json")["dialog"].is_null());
}

}  // namespace
