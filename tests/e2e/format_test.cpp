// Formatting a disk from the headless desktop: an image drive formatted
// with a label through the File menu, its prompts in the output window
// and its window refreshed; a folder drive refused; and with DOS memory
// short the utility handed over and the desktop back after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;

// Window 1 on `folder`; panel 2, not given, lists all drives.
std::string settings(const std::string& folder) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           folder + "\\*.*\r\nMask=*.*\r\n";
}

constexpr int menu_bar_height = 20;

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0;
}

int host_command(const std::string& cmd, std::string* out) {
    std::string all;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    int status = pclose(p);
    *out = all;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Selects the drive item `item` and chooses Format disk; the alert is
// answered with Format.
std::vector<std::string> format_item(const std::string& item) {
    return {"wait 2500", "click-text \"" + item + "\"",
            "wait 600",  menu(obj_menu_title_file, obj_menu_format_disk),
            "wait 100",  "dump asked.json",
            "key Enter", "wait 100"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The texts a dump shows in dialogs and boxes: not in windows, not in the
// menu bar.
std::string box_texts(const nlohmann::json& d) {
    std::string all;
    for (const auto& t : d["texts"])
        if (t.value("window", 0) < 0 && t["rect"][1] >= menu_bar_height) all += t.value("string", "") + "\n";
    return all;
}

// The information line of the window titled `title`.
std::string info_of(const nlohmann::json& d, const std::string& title) {
    for (const auto& w : d["windows"])
        if (w.value("title", "") == title) return w.value("info", "");
    return "";
}

std::string image_option(const Desktop& d) { return "--drive A=" + d.path("A.IMG") + ",removable"; }

TEST(Formatting, AnImageDriveIsFormattedWithALabelAndItsWindowShowsTheEmptyDisk) {
    if (!have("mkfs.fat") || !have("mcopy") || !have("fsck.fat"))
        GTEST_SKIP() << "dosfstools and mtools are needed (tools/ensure-deps installs them)";
    Desktop d;
    std::string out;
    ASSERT_EQ(host_command("mkfs.fat -C -n OLDDISK " + d.path("A.IMG") + " 1440", &out), 0) << out;
    d.file("old.txt", "old contents");
    ASSERT_EQ(
        host_command(
            "MTOOLS_SKIP_CHECK=1 mcopy -i " + d.path("A.IMG") + " " + d.path("old.txt") + " ::OLD.TXT", &out),
        0)
        << out;
    d.file(d.config() / "TOLBERN.INI", settings("A:"));
    ASSERT_EQ(
        d.run(std::vector<std::string>{"wait 2500", "dump before.json"} + format_item("Floppy A:") +
                  std::vector<std::string>{
                      "dump insert.json", "key Enter", "wait 100", "dump label.json", "type My Disk",
                      "key Enter", "wait 100", "dump another.json", "key N", "wait 2500", "dump after.json",
                      "click-text \"Floppy A:\"", "wait 600", menu(obj_menu_title_file, obj_menu_information),
                      "wait 100", "dump info.json", "key Esc", "wait 300", "key Ctrl+Q"},
              image_option(d)),
        0)
        << d.read(d.root() / "log.txt");

    EXPECT_NE(info_of(d.dump("before.json"), " A:\\*.* ").find("Files: 1"), std::string::npos);
    nlohmann::json asked = d.dump("asked.json");
    ASSERT_TRUE(asked["alert"].is_object());
    EXPECT_EQ(asked["alert"]["lines"][0], "Format the disk in drive A:?");
    std::string insert = box_texts(d.dump("insert.json"));
    EXPECT_NE(insert.find("Insert new diskette for drive A:"), std::string::npos) << insert;
    EXPECT_NE(insert.find("and press ENTER when ready..."), std::string::npos) << insert;
    EXPECT_TRUE(Desktop::shows(d.dump("label.json"), "Volume label (11 characters, ENTER for none)?"));
    EXPECT_TRUE(Desktop::shows(d.dump("another.json"), "bytes available on disk"));
    EXPECT_TRUE(Desktop::shows(d.dump("another.json"), "Format another (Y/N)?"));

    // The output window has gone and the window on A: shows the empty disk.
    nlohmann::json after = d.dump("after.json");
    EXPECT_EQ(box_texts(after), "");
    EXPECT_FALSE(Desktop::shows(after, "OLD "));
    // An empty folder's information line is empty.
    EXPECT_EQ(info_of(after, " A:\\*.* "), "") << after["windows"].dump();
    EXPECT_TRUE(Desktop::shows(d.dump("info.json"), "MY DISK")) << box_texts(d.dump("info.json"));

    EXPECT_EQ(host_command("fsck.fat -n " + d.path("A.IMG"), &out), 0) << out;
    ASSERT_EQ(host_command("MTOOLS_SKIP_CHECK=1 mdir -i " + d.path("A.IMG") + " ::", &out), 0) << out;
    EXPECT_NE(out.find("Volume in drive : is MY DISK"), std::string::npos) << out;
    EXPECT_NE(out.find("No files"), std::string::npos) << out;
}

// Formatting is offered on removable drives; this one is a host folder.
TEST(Formatting, AFolderDriveIsRefusedAndLeftAsItWas) {
    Desktop d;
    d.file(d.root() / "stick" / "KEEP.TXT", "kept");
    d.file(d.config() / "TOLBERN.INI", settings("B:"));
    ASSERT_EQ(d.run(format_item("Floppy B:") + std::vector<std::string>{"dump refused.json", "wait 2500",
                                                                        "dump after.json", "key Ctrl+Q"},
                    "--drive B=" + d.path("stick") + ",removable"),
              0)
        << d.read(d.root() / "log.txt");
    std::string shown = box_texts(d.dump("refused.json"));
    EXPECT_NE(shown.find("Drive B: is a folder of the host, not a disk."), std::string::npos) << shown;
    EXPECT_EQ(box_texts(d.dump("after.json")), "");
    EXPECT_NE(info_of(d.dump("after.json"), " B:\\*.* ").find("Files: 1"), std::string::npos);
    EXPECT_EQ(d.read(d.root() / "stick" / "KEEP.TXT"), "kept");
}

TEST(Formatting, WithDosMemoryShortTheUtilityIsHandedOverAndTheDesktopComesBack) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", settings("C:"));
    // The image does not exist yet: the utility makes it.
    ASSERT_EQ(d.run(format_item("Floppy A:") +
                        std::vector<std::string>{"key Enter", "wait 100", "type LOW", "key Enter", "key N",
                                                 "wait 100", "dump ended.json", "key Enter", "wait 2500",
                                                 "dump after.json", "key Ctrl+Q"},
                    image_option(d) + " --dos-memory 64 --no-tasks"),
              0)
        << d.read(d.root() / "log.txt");
    // The desktop had gone: the utility's screen is all there is, and it
    // waits for a key once the utility has ended.
    nlohmann::json ended = d.dump("ended.json");
    EXPECT_FALSE(Desktop::shows(ended, "Floppy A:"));
    EXPECT_TRUE(Desktop::shows(ended, "Finished. Press a key to go back to the desktop."));
    nlohmann::json after = d.dump("after.json");
    EXPECT_EQ(after["windows"].size(), 2u) << after["windows"].dump();
    EXPECT_TRUE(Desktop::shows(after, "Floppy A:"));

    if (!have("fsck.fat") || !have("mdir")) GTEST_SKIP() << "fsck.fat and mdir are needed to check the image";
    std::string out;
    EXPECT_EQ(host_command("fsck.fat -n " + d.path("A.IMG"), &out), 0) << out;
    ASSERT_EQ(host_command("MTOOLS_SKIP_CHECK=1 mdir -i " + d.path("A.IMG") + " ::", &out), 0) << out;
    EXPECT_NE(out.find("Volume in drive : is LOW"), std::string::npos) << out;
}

}  // namespace
