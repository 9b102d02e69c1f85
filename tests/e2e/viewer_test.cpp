// File > View on the headless desktop: a text file and a binary file, seen
// through the screen dump, and a menu command that ends the viewer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;

// Panel 0 on C:\DOCS in text lines, panel 1 on C:\.
std::string settings() {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=C:\\DOCS\\*.*\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=C:\\*.*\r\nMask=*.*\r\n";
}

const nlohmann::json* window_titled(const nlohmann::json& d, const std::string& title) {
    for (const auto& w : d["windows"])
        if (w.value("title", "") == title) return &w;
    return nullptr;
}

// The texts drawn in a window, top to bottom.
std::vector<std::string> texts_in(const nlohmann::json& d, int handle) {
    std::vector<std::pair<int, std::string>> rows;
    for (const auto& t : d["texts"])
        if (t.value("window", -2) == handle) rows.push_back({t["rect"][1].get<int>(), t["string"]});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

// Views the file listed as `listed` in panel 0 and dumps the screen.
nlohmann::json view(Desktop& d, const std::string& listed, const std::vector<std::string>& after = {}) {
    d.file(d.config() / "TOLBERN.INI", settings());
    std::vector<std::string> script = {"wait 2500", "click-text \"" + listed + "\"", "menu 4 23", "wait 100",
                                       "dump view.json"};
    script.insert(script.end(), after.begin(), after.end());
    if (after.empty())
        script.insert(script.end(), {"menu 6 49", "wait 100", "dump after.json", "key Ctrl+Q"});
    EXPECT_EQ(d.run(script), 0) << d.read(d.root() / "out.txt");
    return d.dump("view.json");
}

TEST(Viewer, ATextFileShowsItsLinesAndCounts) {
    Desktop d;
    d.file(d.home() / "DOCS" / "NOTES.TXT", "First line\r\nsecond\tand a tab\nthird\rfourth\r\n");
    nlohmann::json v = view(d, "NOTES     TXT");
    const nlohmann::json* w = window_titled(v, " C:\\DOCS\\NOTES.TXT ");
    ASSERT_NE(w, nullptr) << v["windows"].dump();
    EXPECT_EQ((*w)["info"], "43 bytes, 4 lines, 8 words");
    std::vector<std::string> rows = texts_in(v, (*w)["handle"].get<int>());
    std::vector<std::string> lines;
    for (const std::string& r : rows)
        if (r.find("C:\\DOCS") == std::string::npos && r.find("bytes") == std::string::npos)
            lines.push_back(r);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "First line");
    EXPECT_EQ(lines[1], "second  and a tab");
    EXPECT_EQ(lines[2], "third");
    EXPECT_EQ(lines[3], "fourth");
    // Closed, the panels are back and the viewer's window is gone.
    nlohmann::json after = d.dump("after.json");
    EXPECT_EQ(window_titled(after, " C:\\DOCS\\NOTES.TXT "), nullptr);
    EXPECT_NE(window_titled(after, " C:\\DOCS\\*.* "), nullptr);
}

TEST(Viewer, ABinaryFileShowsHexadecimalRows) {
    Desktop d;
    std::string bin;
    for (int i = 0; i < 20; ++i) bin += char(i < 10 ? 0 : 'A' + i);
    d.file(d.home() / "DOCS" / "DATA.BIN", bin);
    nlohmann::json v = view(d, "DATA      BIN");
    const nlohmann::json* w = window_titled(v, " C:\\DOCS\\DATA.BIN ");
    ASSERT_NE(w, nullptr) << v["windows"].dump();
    EXPECT_EQ((*w)["info"], "20 bytes");
    std::vector<std::string> rows = texts_in(v, (*w)["handle"].get<int>());
    std::vector<std::string> hex;
    for (const std::string& r : rows)
        if (r.rfind("0000", 0) == 0) hex.push_back(r);
    ASSERT_EQ(hex.size(), 2u);
    EXPECT_EQ(hex[0], "000000  00 00 00 00 00 00 00 00-00 00 4B 4C 4D 4E 4F 50  ..........KLMNOP");
    EXPECT_EQ(hex[1], "000010  51 52 53 54" + std::string(12, ' ') + "-" + std::string(24, ' ') + " QRST" +
                          std::string(12, ' '));
}

TEST(Viewer, ADesktopMenuCommandEndsTheViewerWithItsResult) {
    Desktop d;
    d.file(d.home() / "DOCS" / "NOTES.TXT", "text\r\n");
    // Quit chosen while the viewer is open ends the viewer and the desktop:
    // nothing is left for the script to close.
    view(d, "NOTES     TXT", {"menu 4 33"});
}

}  // namespace
