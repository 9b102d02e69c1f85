// The settings, help, task-list and icon files as a user may find them
// damaged, oversized, read-only or unreadable: what the screen says and
// that no file is lost.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;
namespace fs = e2e::fs;

fs::path shipped() { return fs::path(TB_BINARY_DIR) / "share" / "tolbern"; }

std::string alert_lines(const nlohmann::json& d) {
    return d.is_object() && d["alert"].is_object() ? d["alert"]["lines"].dump() : "";
}

// Mode 000 keeps out only other users when the tests run as root: the
// program then runs as nobody, who owns the test's folder.  False when
// that cannot be arranged.
bool make_unreadable(Desktop& d, const fs::path& file) {
    fs::permissions(file, fs::perms::none);
    if (geteuid() != 0) return true;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
    std::string chown = "chown -R 65534:65534 '" + d.root().string() + "'";
    if (std::system(chown.c_str()) != 0) return false;
    d.run_as("setpriv --reuid=65534 --regid=65534 --clear-groups");
    return true;
}

// Quitting from the File menu saves the settings and the task list.
const std::vector<std::string> quit_and_look = {"wait 2500",       "menu 4 33", "wait 100",
                                                "dump alert.json", "key Enter", "wait 100",
                                                "dump after.json", "key Enter"};

TEST(SettingsFiles, DamagedHelpFileStopsTheStartAndWritesNothing) {
    Desktop d;
    fs::path share = d.root() / "share";
    fs::copy(shipped(), share);
    // Header and size as they were; every string empty.
    std::string help = d.read(share / "TOLBHELP.RSC");
    size_t data = size_t(uint8_t(help[16]) | uint8_t(help[17]) << 8);
    help.replace(data, help.size() - data, std::string(help.size() - data, '\0'));
    d.file(share / "TOLBHELP.RSC", help);
    int status = d.run({"wait 100", "dump alert.json", "key Enter"}, "--share-dir " + share.string());
    EXPECT_EQ(status, 1);
    EXPECT_NE(alert_lines(d.dump("alert.json")).find("TOLBHELP.RSC?"), std::string::npos);
    EXPECT_EQ(d.read(d.config() / "TOLBERN.INI"), d.read(share / "TOLBERN.INI"));
}

TEST(SettingsFiles, ReadOnlySettingsFileIsReportedAndKept) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", d.read(shipped() / "TOLBERN.INI"));
    fs::permissions(d.config() / "TOLBERN.INI", fs::perms::owner_read | fs::perms::group_read);
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(d.config())) before.push_back(e.path());
    EXPECT_EQ(d.run(quit_and_look), 0) << d.read(d.root() / "out.txt");
    std::string lines = alert_lines(d.dump("alert.json"));
    EXPECT_NE(lines.find("TOLBERN.INI"), std::string::npos) << lines;
    EXPECT_NE(lines.find("cannot be written"), std::string::npos) << lines;
    EXPECT_EQ(d.read(d.config() / "TOLBERN.INI"), d.read(shipped() / "TOLBERN.INI"));
    std::vector<fs::path> after;
    for (const auto& e : fs::directory_iterator(d.config()))
        if (e.path().filename() != "TOLBTASK.INI") after.push_back(e.path());
    EXPECT_EQ(after, before) << "no stray file";
    EXPECT_EQ(fs::status(d.config() / "TOLBERN.INI").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(SettingsFiles, OversizedSettingsFileIsRefusedAndLeftAlone) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", d.read(shipped() / "TOLBERN.INI"));
    const uintmax_t size = uintmax_t(3) << 30;
    fs::resize_file(d.config() / "TOLBERN.INI", size);
    EXPECT_EQ(d.run({"wait 100", "dump alert.json", "key Enter"}), 1);
    std::string lines = alert_lines(d.dump("alert.json"));
    EXPECT_NE(lines.find("too large"), std::string::npos) << lines;
    EXPECT_NE(lines.find("TOLBERN.INI"), std::string::npos) << lines;
    EXPECT_EQ(fs::file_size(d.config() / "TOLBERN.INI"), size);
}

TEST(SettingsFiles, DamagedDefaultIconIsNamedAsDamaged) {
    Desktop d;
    d.file(d.start() / "FOLDER.ICO", "not an icon");
    EXPECT_EQ(d.run({"wait 100", "dump alert.json", "key Enter"}), 1);
    std::string lines = alert_lines(d.dump("alert.json"));
    EXPECT_NE(lines.find("damaged"), std::string::npos) << lines;
    EXPECT_NE(lines.find("FOLDER.ICO"), std::string::npos) << lines;
}

TEST(SettingsFiles, UnreadableExtraIconIsLeftOut) {
    Desktop d;
    d.file(d.start() / "AAAA.ICO", d.read(shipped() / "GENERIC.ICO"));
    if (!make_unreadable(d, d.start() / "AAAA.ICO")) GTEST_SKIP() << "cannot make a file unreadable";
    EXPECT_EQ(d.run({"wait 2500", "dump desk.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    EXPECT_EQ(alert_lines(desk), "") << alert_lines(desk);
    EXPECT_TRUE(desk["menu"]["visible"].get<bool>());
}

// Retry on a task-list file that cannot be read asks once more; when the
// retry fails the same way the shell goes on without it, at the start and
// again when it ends.  Only without a task manager is the file read at the
// start.
TEST(SettingsFiles, UnreadableTaskListFileIsRetriedOnce) {
    Desktop d;
    d.file(d.config() / "TOLBTASK.INI", "[Tasks]\r\nMemory=64\r\n");
    if (!make_unreadable(d, d.config() / "TOLBTASK.INI")) GTEST_SKIP() << "cannot make a file unreadable";
    int status = d.run({"wait 2500", "dump start.json", "key Enter", "wait 500", "dump desk.json",
                        "menu 4 33", "wait 100", "dump quit.json", "key Enter"},
                       "--no-tasks");
    EXPECT_EQ(status, 0) << d.read(d.root() / "out.txt");
    for (const char* dump : {"start.json", "quit.json"}) {
        std::string lines = alert_lines(d.dump(dump));
        EXPECT_NE(lines.find("Put in the disk"), std::string::npos) << dump << ": " << lines;
    }
    nlohmann::json desk = d.dump("desk.json");
    EXPECT_EQ(alert_lines(desk), "");
    EXPECT_TRUE(desk["menu"]["visible"].get<bool>());
}

}  // namespace
