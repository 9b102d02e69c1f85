// The two panels on real folders: where they open, what their titles and
// info lines say, masks, and a folder larger than the entry pool.

#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;

// A settings file with panel 0 as a tree pair on `path0` and panel 1 as a
// single window on `path1`.
static std::string settings(const std::string& path0, const std::string& path1,
                            const std::string& mask1 = "*.*", int view1 = 1) {
    std::string s =
        "[Desktop]\r\nSaveOnExit=0\r\n"
        "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
        "Path=" +
        path0 +
        "\r\nMask=*.*\r\n"
        "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=" +
        std::to_string(view1) + "\r\nSortKey=0\r\nPath=" + path1 + "\r\nMask=" + mask1 + "\r\n";
    return s;
}

static const nlohmann::json* window_titled(const nlohmann::json& d, const std::string& part) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(part) != std::string::npos) return &w;
    return nullptr;
}

TEST(Panels, OpenWhereTheSettingsLeftThem) {
    Desktop d;
    d.file(d.home() / "DOCS" / "A.TXT", "hello");
    d.file(d.home() / "DOCS" / "B.TXT", "hello world");
    d.file(d.home() / "DOCS" / "SUB" / "C.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "dump desk.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    const nlohmann::json* docs = window_titled(desk, "C:\\DOCS\\");
    ASSERT_NE(docs, nullptr) << desk["windows"].dump();
    std::string info = (*docs)["info"];
    EXPECT_NE(info.find("Folders: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Files: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("16"), std::string::npos) << info;  // 5 + 11 bytes
    // The tree half beside it.
    EXPECT_NE(window_titled(desk, "Tree of C:"), nullptr);
    // Text view lines name the files.
    EXPECT_TRUE(Desktop::shows(desk, "A         TXT"));
    EXPECT_TRUE(Desktop::shows(desk, "SUB"));
}

TEST(Panels, AFolderOf738FilesShowsItsCounts) {
    Desktop d;
    for (int i = 0; i < 738; ++i) d.file(d.home() / "MANY" / ("F" + std::to_string(i) + ".DAT"), "ab");
    // 738 files and the parent item fill the whole entry pool: the panel read
    // first shows them all, the other one is told that the pool ran out.
    std::string ini = settings("C:\\MANY\\*.*", "C:\\*.*");
    ini.replace(ini.find("Kind=1"), 6, "Kind=0");
    d.file(d.config() / "TOLBERN.INI", ini);
    ASSERT_EQ(
        d.run({"wait 2500", "dump first.json", "key Enter", "wait 100", "dump desk.json", "key Ctrl+Q"}), 0)
        << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    const nlohmann::json* many = window_titled(desk, "C:\\MANY\\");
    ASSERT_NE(many, nullptr) << desk["windows"].dump();
    std::string info = (*many)["info"];
    EXPECT_NE(info.find("Files: 738"), std::string::npos) << info;
    EXPECT_NE(info.find("1,476"), std::string::npos) << info;
}

TEST(Panels, AMaskKeepsFoldersAndTheParent) {
    Desktop d;
    d.file(d.home() / "MIX" / "KEEP.TXT");
    d.file(d.home() / "MIX" / "DROP.DAT");
    d.file(d.home() / "MIX" / "INNER" / "X.DAT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\MIX\\*.*", "*.TXT"));
    ASSERT_EQ(d.run({"wait 2500", "dump desk.json", "key Ctrl+Q"}), 0);
    nlohmann::json desk = d.dump("desk.json");
    EXPECT_TRUE(Desktop::shows(desk, "KEEP"));
    EXPECT_TRUE(Desktop::shows(desk, "INNER"));
    EXPECT_TRUE(Desktop::shows(desk, ".."));
    EXPECT_FALSE(Desktop::shows(desk, "DROP"));
}

TEST(Panels, AFolderLargerThanThePoolWarnsOnce) {
    Desktop d;
    for (int i = 0; i < 800; ++i) d.file(d.home() / "HUGE" / ("H" + std::to_string(i) + ".DAT"));
    d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\HUGE\\*.*"));
    ASSERT_EQ(
        d.run({"wait 2500", "dump first.json", "key Enter", "wait 100", "dump after.json", "key Ctrl+Q"}), 0)
        << d.read(d.root() / "out.txt");
    nlohmann::json first = d.dump("first.json");
    ASSERT_TRUE(first["alert"].is_object()) << first.dump();
    EXPECT_NE(first["alert"]["lines"].dump().find("too many files"), std::string::npos);
    nlohmann::json after = d.dump("after.json");
    EXPECT_TRUE(after["alert"].is_null());
}

TEST(Panels, AVanishedFolderFallsBackToTheDrivesListing) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", settings("C:\\GONE\\*.*", "C:\\ALSOGONE\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "dump desk.json", "key Ctrl+Q"}), 0);
    nlohmann::json desk = d.dump("desk.json");
    // The pair falls back to the start drive's root, the single window to
    // the list of drives.
    EXPECT_NE(window_titled(desk, "All drives"), nullptr) << desk["windows"].dump();
}

}  // namespace
