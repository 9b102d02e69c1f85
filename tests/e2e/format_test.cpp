// Formatting a disk from the headless desktop: an image drive formatted
// with a label through the File menu, its prompts in the output window
// and its window refreshed; a folder drive refused; and with DOS memory
// short the utility handed over and the desktop back after it.

#include <gtest/gtest.h>

#include <algorithm>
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

// The texts of a dump in reading order.
std::vector<std::string> reading_order(const nlohmann::json& d) {
    std::vector<std::pair<std::pair<int, int>, std::string>> runs;
    for (const auto& t : d["texts"]) runs.push_back({{t["rect"][1], t["rect"][0]}, t.value("string", "")});
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.second);
    return out;
}

// The rows of the utility's screen once it has formatted a disk labelled
// `label` and was told not to format another; the serial number differs.
std::vector<std::string> finished_rows(const std::string& label) {
    return {"Insert new diskette for drive A:",
            "and press ENTER when ready...",
            "Formatting 1.44M",
            "Format complete.",
            "Volume label (11 characters, ENTER for none)? " + label,
            "   1,457,664 bytes total disk space",
            "   1,454,592 bytes available on disk",
            "         512 bytes in each allocation unit.",
            "       2,841 allocation units available on disk.",
            "Volume Serial Number is",
            "Format another (Y/N)?N"};
}

// The dump's texts are the rows (a serial number line only by its start).
void expect_rows(const nlohmann::json& d, std::vector<std::string> want) {
    std::vector<std::string> got = reading_order(d);
    for (std::string& g : got)
        if (g.rfind("Volume Serial Number is ", 0) == 0) g = "Volume Serial Number is";
    EXPECT_EQ(got, want);
}

// With the task manager the environment runs its utility in the same view
// in place of a task; without, the desktop hands it over and starts again.
TEST(Formatting, WithDosMemoryShortTheUtilityIsHandedOverAndTheDesktopComesBack) {
    struct Case {
        const char* tasks;
        bool old_disk;  // an image with a file, in a window on A:; else no image yet
    } cases[] = {{"--no-tasks", false}, {"--tasks", false}, {"--tasks", true}, {"--no-tasks", true}};
    bool tools = have("mkfs.fat") && have("mcopy") && have("fsck.fat") && have("mdir");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tasks) + (c.old_disk ? " old disk" : " no image"));
        if (c.old_disk && !tools) continue;
        Desktop d;
        std::string out;
        if (c.old_disk) {
            ASSERT_EQ(host_command("mkfs.fat -C -n OLDDISK " + d.path("A.IMG") + " 1440", &out), 0) << out;
            d.file("old.txt", "old contents");
            ASSERT_EQ(host_command("MTOOLS_SKIP_CHECK=1 mcopy -i " + d.path("A.IMG") + " " +
                                       d.path("old.txt") + " ::OLD.TXT",
                                   &out),
                      0)
                << out;
        }
        d.file(d.config() / "TOLBERN.INI", settings(c.old_disk ? "A:" : "C:"));
        ASSERT_EQ(d.run(format_item("Floppy A:") +
                            std::vector<std::string>{"dump insert.json", "key Enter", "wait 100",
                                                     "dump label.json", "type LOW", "key Enter", "key N",
                                                     "wait 100", "dump ended.json", "key Enter", "wait 2500",
                                                     "dump after.json", "key Ctrl+Q"},
                        image_option(d) + " --dos-memory 64 " + c.tasks),
                  0)
            << d.read(d.root() / "log.txt");
        // The desktop has gone: the utility's screen is all there is, every
        // row of it, and it waits for a key once the utility has ended.
        expect_rows(d.dump("insert.json"),
                    {"Insert new diskette for drive A:", "and press ENTER when ready..."});
        expect_rows(d.dump("label.json"),
                    {"Insert new diskette for drive A:", "and press ENTER when ready...", "Formatting 1.44M",
                     "Format complete.", "Volume label (11 characters, ENTER for none)?"});
        nlohmann::json ended = d.dump("ended.json");
        std::vector<std::string> rows = finished_rows("LOW");
        rows.push_back(" Finished. Press a key to go back to the desktop. ");
        expect_rows(ended, rows);
        EXPECT_TRUE(ended["windows"].empty());

        // The desktop is back, with no complaint, and a window on the drive
        // shows the empty disk.
        nlohmann::json after = d.dump("after.json");
        EXPECT_EQ(after["windows"].size(), 2u) << after["windows"].dump();
        EXPECT_TRUE(after["alert"].is_null()) << after["alert"].dump();
        EXPECT_TRUE(Desktop::shows(after, "Floppy A:"));
        if (c.old_disk) {
            EXPECT_FALSE(Desktop::shows(after, "OLD "));
            EXPECT_EQ(info_of(after, " A:\\*.* "), "") << after["windows"].dump();
        }

        if (!tools) continue;
        EXPECT_EQ(host_command("fsck.fat -n " + d.path("A.IMG"), &out), 0) << out;
        ASSERT_EQ(host_command("MTOOLS_SKIP_CHECK=1 mdir -i " + d.path("A.IMG") + " ::", &out), 0) << out;
        EXPECT_NE(out.find("Volume in drive : is LOW"), std::string::npos) << out;
    }
}

// A screen of 25 rows holds every row of the utility; after a second disk
// has scrolled its screen, its last rows are there too, above the line
// shown at the end.
TEST(Formatting, TheHandedOverUtilityShowsEveryRowOnAScreenOfTwentyFiveRows) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", settings("C:"));
    ASSERT_EQ(d.run(format_item("Floppy A:") +
                        std::vector<std::string>{"key Enter", "wait 100", "type ONE", "key Enter", "key Y",
                                                 "key Enter", "wait 100", "type TWO", "key Enter", "key N",
                                                 "wait 100", "dump ended.json", "key Enter", "wait 2500",
                                                 "key Ctrl+Q"},
                    image_option(d) + " --dos-memory 64 --no-tasks --screen 640x350x16"),
              0)
        << d.read(d.root() / "log.txt");
    std::vector<std::string> got = reading_order(d.dump("ended.json"));
    std::vector<std::string> tail = finished_rows("TWO");
    tail.push_back(" Finished. Press a key to go back to the desktop. ");
    ASSERT_GE(got.size(), tail.size());
    got.erase(got.begin(), got.end() - std::ptrdiff_t(tail.size()));
    for (std::string& g : got)
        if (g.rfind("Volume Serial Number is ", 0) == 0) g = "Volume Serial Number is";
    EXPECT_EQ(got, tail);
    // 25 rows of 14 pixels: the line at the end on the bottom row, the
    // utility's last row just above it.
    nlohmann::json ended = d.dump("ended.json");
    int bottom = 0, last_row = 0;
    for (const auto& t : ended["texts"]) {
        if (t.value("string", "").rfind(" Finished.", 0) == 0) bottom = t["rect"][1];
        if (t.value("string", "") == "Format another (Y/N)?N") last_row = t["rect"][1];
    }
    EXPECT_EQ(bottom, 336);
    EXPECT_EQ(last_row, 322);
}

}  // namespace
