// What the panels draw, read from the pixels of the headless screen: the
// keyboard cursor frame of icons, selected text and tree lines, alerts on
// the two-colour screen, the side pictures of 200-line screens, and the
// columns of dates and large sizes.

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/pixels.h"

namespace {

using e2e::Desktop;
using e2e::Shot;

struct Seen {
    int x = 0, y = 0, w = 0, h = 0;
    bool found = false;
};

// The text run that shows exactly `text` in window `window`.
static Seen run_of(const nlohmann::json& d, const std::string& text, int window) {
    Seen r;
    if (!d.contains("texts")) return r;
    for (const auto& t : d["texts"])
        if (t.value("string", "") == text && t.value("window", -9) == window) {
            r = {t["rect"][0], t["rect"][1], t["rect"][2], t["rect"][3], true};
            return r;
        }
    return r;
}

// The first text run in window `window` that holds `part`.
static Seen run_holding(const nlohmann::json& d, const std::string& part, int window) {
    Seen r;
    if (!d.contains("texts")) return r;
    for (const auto& t : d["texts"])
        if (t.value("string", "").find(part) != std::string::npos && t.value("window", -9) == window) {
            r = {t["rect"][0], t["rect"][1], t["rect"][2], t["rect"][3], true};
            return r;
        }
    return r;
}

static int handle_titled(const nlohmann::json& d, const std::string& part) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(part) != std::string::npos) return w["handle"];
    return -1;
}

static std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// A double click on a folder icon of a window that is not on top tops it
// and turns the keyboard cursor on; the cursor frame goes round the cell
// and leaves the label alone, also on the ".." of the folder opened next.
TEST(Drawing, TheCursorFrameGoesRoundTheIconCellNotThroughItsLabel) {
    Desktop d;
    d.file(d.home() / "DOCS" / "A.TXT", "hello");
    d.file(d.home() / "DOCS" / "SUB" / "C.TXT");
    ASSERT_EQ(d.run({"wait 2500", "dump start.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    nlohmann::json start = d.dump("start.json");
    int root = handle_titled(start, " C:\\*.* ");
    Seen docs = run_of(start, "DOCS", root);
    ASSERT_TRUE(docs.found) << start["texts"].dump();

    ASSERT_EQ(d.run({"wait 2500", "dclick " + at(docs.x + docs.w / 2, docs.y - 12), "wait 600",
                     "snap topped.png", "dclick " + at(docs.x + docs.w / 2, docs.y - 12), "wait 600",
                     "snap opened.png", "dump opened.json", "key Ctrl+Q"}),
              0);
    // Labels are centred in cells twelve small characters wide.
    auto check = [](const Shot& s, const Seen& label, int chars, bool selected, const char* what) {
        SCOPED_TRACE(what);
        int cell_w = 12 * (label.w / chars);
        int cell_x = label.x + label.w / 2 - cell_w / 2;
        int bottom = label.y + label.h - 1;  // the label's last row, blank under these letters
        EXPECT_EQ(s.colours_in_row(cell_x, bottom, cell_w), 1) << "the frame crosses the label";
        EXPECT_EQ(s.colours_in_row(cell_x, bottom + 1, cell_w), 1) << "the cell's last row";
        EXPECT_EQ(s.colours_in_row(cell_x, bottom + 2, cell_w), 2) << "no frame below the cell";
        // The small letters start on the label's first row: the selected
        // band takes the row above too, so their tops do not run into the
        // background.
        if (selected) {
            EXPECT_EQ(s.black(label.x, label.y - 1, label.w, 1), label.w) << "the row above the letters";
        }
    };
    Shot topped, opened;
    ASSERT_TRUE(topped.read(d.path("topped.png")));
    check(topped, docs, 4, true, "DOCS, selected");
    ASSERT_TRUE(opened.read(d.path("opened.png")));
    Seen parent = run_of(d.dump("opened.json"), "..", root);
    ASSERT_TRUE(parent.found);
    check(opened, parent, 2, false, "the parent item of the folder opened");
}

static std::string text_panels(const std::string& path0, const std::string& path1) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path0 +
           "\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path1 + "\r\nMask=*.*\r\n";
}

// A click selects a text line, and a folder opened in the directory half
// selects its line in the tree half: both show inverted, black behind white
// letters, where an unselected line is mostly white.
TEST(Drawing, SelectedTextAndTreeLinesShowInverted) {
    Desktop d;
    d.file(d.home() / "DOCS" / "A.TXT", "hello");
    d.file(d.home() / "DOCS" / "B.TXT", "hello");
    d.file(d.home() / "OTHER" / "C.TXT");
    d.file(d.config() / "TOLBERN.INI", text_panels("C:\\*.*", "C:\\DOCS\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "dump start.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    nlohmann::json start = d.dump("start.json");
    int single = handle_titled(start, "C:\\DOCS\\");
    int dir_half = handle_titled(start, " C:\\*.* ");
    int tree = handle_titled(start, "Tree of C:");
    Seen file = run_holding(start, "A         TXT", single);
    Seen other = run_holding(start, "OTHER", dir_half);
    Seen tree_other = run_holding(start, "OTHER", tree);
    ASSERT_TRUE(file.found && other.found && tree_other.found) << start["texts"].dump();
    auto mostly_black = [](const Shot& s, const Seen& r) {
        return s.black(r.x, r.y, r.w, r.h) * 2 > r.w * r.h;
    };

    std::string click_file = "click " + at(file.x + 40, file.y + file.h / 2);
    std::string click_other = "click " + at(other.x + 40, other.y + other.h / 2);
    ASSERT_EQ(d.run({"wait 2500", "snap before.png", click_file, "wait 600", click_file, "wait 600",
                     "snap file.png", click_other, "wait 600", click_other, click_other, "wait 600",
                     "snap tree.png", "key Ctrl+Q"}),
              0);
    Shot before, file_shot, tree_shot;
    ASSERT_TRUE(before.read(d.path("before.png")));
    ASSERT_TRUE(file_shot.read(d.path("file.png")));
    ASSERT_TRUE(tree_shot.read(d.path("tree.png")));
    EXPECT_FALSE(mostly_black(before, file));
    EXPECT_FALSE(mostly_black(before, tree_other));
    EXPECT_TRUE(mostly_black(file_shot, file)) << "the clicked line";
    EXPECT_TRUE(mostly_black(tree_shot, tree_other)) << "the tree line of the folder opened";
}

// On the two-colour screen an alert's button is white with black text, not
// a black box: its label shows both colours, mostly white.
TEST(Drawing, AlertButtonsAreReadableOnTwoColours) {
    Desktop d;
    for (int i = 0; i < 800; ++i) d.file(d.home() / "HUGE" / ("H" + std::to_string(i) + ".DAT"));
    d.file(d.config() / "TOLBERN.INI", text_panels("C:\\*.*", "C:\\HUGE\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "snap alert.png", "dump alert.json", "key Enter", "key Ctrl+Q"},
                    "--screen 640x200x2"),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json alert = d.dump("alert.json");
    ASSERT_TRUE(alert["alert"].is_object()) << alert.dump();
    std::string button = alert["alert"]["buttons"][0];
    Seen label = run_of(alert, button, -1);
    ASSERT_TRUE(label.found) << alert["texts"].dump();
    Shot s;
    ASSERT_TRUE(s.read(d.path("alert.png")));
    int black = s.black(label.x, label.y, label.w, label.h);
    EXPECT_GT(black, 0);
    EXPECT_LT(black * 2, label.w * label.h) << "a black button";
}

// The rows of a picture source (`picture W H`, then a map where K is black).
static std::vector<std::string> picture_rows(const std::string& name) {
    std::ifstream in(std::string(TB_SOURCE_DIR) + "/resources/pictures/" + name + ".txt");
    std::vector<std::string> rows;
    std::string line;
    bool map = false;
    while (std::getline(in, line)) {
        if (line.rfind("picture", 0) == 0)
            map = true;
        else if (map && !line.empty() && line[0] != '#')
            rows.push_back(line);
    }
    return rows;
}

// Where along the rows of a line the picture shows pixel for pixel, or -1.
static int picture_x(const Shot& s, const Seen& line, const std::vector<std::string>& rows) {
    for (int x = line.x - 24; x < line.x + line.w; ++x) {
        bool same = true;
        for (int r = 0; same && r < int(rows.size()); ++r)
            for (int c = 0; same && c < int(rows[r].size()); ++c)
                same = (s.at(x + c, line.y + r) == 0) == (rows[r][size_t(c)] == 'K');
        if (same) return x;
    }
    return -1;
}

// The 8-pixel lines of the 200-line screen show the side pictures drawn for
// them, whole and within their line.
TEST(Drawing, TwoHundredLineScreensShowTheEightLinePictures) {
    Desktop d;
    d.file(d.home() / "DOCS" / "A.TXT", "hello");
    d.file(d.home() / "DOCS" / "SUB" / "DEEP" / "C.TXT");
    d.file(d.config() / "TOLBERN.INI", text_panels("C:\\DOCS\\*.*", "C:\\DOCS\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "snap desk.png", "dump desk.json", "key Ctrl+Q"}, "--screen 640x200x2"), 0)
        << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    Shot s;
    ASSERT_TRUE(s.read(d.path("desk.png")));
    int single = handle_titled(desk, "C:\\DOCS\\");
    int tree = handle_titled(desk, "Tree of C:");
    struct Row {
        const char* text;
        int window;
        const char* picture;
    } rows[] = {
        {"SUB", single, "FOLDER8.BMO"},
        {"A         TXT", single, "GENERIC8.BMO"},
        {"SUB", tree, "FOLDMNS8.BMO"},  // its subfolder is shown
        {"DEEP", tree, "FOLDER8.BMO"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Seen line = run_holding(desk, r.text, r.window);
        ASSERT_TRUE(line.found) << desk["texts"].dump();
        std::vector<std::string> picture = picture_rows(r.picture);
        ASSERT_EQ(picture.size(), 8u);
        EXPECT_GE(picture_x(s, line, picture), 0) << r.picture;
    }
}

// Dates from 2000 on keep a two-digit year, and a size of 4,294,967,295
// bytes leaves the columns after it where a small file's are.
TEST(Drawing, ListingColumnsHoldLateDatesAndTheLargestSize) {
    Desktop d;
    d.file(d.home() / "DATA" / "SMALL.TXT", "x");
    d.file(d.home() / "DATA" / "HUGE.BIN", "");
    ASSERT_EQ(truncate(d.path("home/DATA/HUGE.BIN").c_str(), off_t(4294967295LL)), 0);
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 24;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    utimbuf when{std::mktime(&noon), std::mktime(&noon)};
    for (const char* f : {"home/DATA/SMALL.TXT", "home/DATA/HUGE.BIN"})
        ASSERT_EQ(utime(d.path(f).c_str(), &when), 0);
    d.file(d.config() / "TOLBERN.INI", text_panels("C:\\*.*", "C:\\DATA\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "dump desk.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    int window = handle_titled(desk, "C:\\DATA\\");
    std::string huge, small;
    for (const auto& t : desk["texts"]) {
        if (t.value("window", -9) != window) continue;
        std::string line = t.value("string", "");
        if (line.find("HUGE") != std::string::npos) huge = line;
        if (line.find("SMALL") != std::string::npos) small = line;
    }
    ASSERT_FALSE(huge.empty() || small.empty()) << desk["texts"].dump();
    EXPECT_NE(huge.find(" 4,294,967,295 "), std::string::npos) << huge;
    size_t date = small.find("24");
    ASSERT_NE(date, std::string::npos) << small;
    EXPECT_EQ(huge.find("24"), date) << huge << "\n" << small;
    EXPECT_EQ(small.substr(date, 6), "24" + small.substr(date + 2, 1) + "26 ") << small;
    EXPECT_EQ(huge.size(), small.size());
}

}  // namespace
