// The desktop used by hand, headless: double clicks on folders, the parent
// item and tree marks, where a click leaves the keyboard cursor, the arrow
// keys at row ends and at the bottom edge, and the close box held down.
// Where the cursor is shows through Enter, which opens what is under it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;

// Panel 0 a tree pair in text view on `path0`, panel 1 a single window on
// `path1`, in icons unless `text1`.
static std::string settings(const std::string& path0, const std::string& path1, int text1 = 0) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path0 +
           "\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=" +
           std::to_string(text1) + "\r\nSortKey=0\r\nPath=" + path1 + "\r\nMask=*.*\r\n";
}

struct Seen {
    int x = 0, y = 0, w = 0, h = 0;
    bool found = false;
};

static Seen text_in(const nlohmann::json& d, const std::string& part, int window) {
    Seen r;
    for (const auto& t : d["texts"])
        if (t.value("string", "").find(part) != std::string::npos && t.value("window", -9) == window) {
            r = {t["rect"][0], t["rect"][1], t["rect"][2], t["rect"][3], true};
            break;
        }
    return r;
}

static const nlohmann::json* window_titled(const nlohmann::json& d, const std::string& part) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(part) != std::string::npos) return &w;
    return nullptr;
}

static std::string title_of(const nlohmann::json& d, int handle) {
    for (const auto& w : d["windows"])
        if (w["handle"] == handle) return w.value("title", "");
    return "(closed)";
}

static std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
static std::string centre(const Seen& s) { return at(s.x + s.w / 2, s.y + s.h / 2); }

// The single window's handle and its dump at start.
struct Start {
    nlohmann::json dump;
    int single = -1;
};

static Start start_of(Desktop& d, const std::string& single_title) {
    Start s;
    EXPECT_EQ(d.run({"wait 2500", "dump start.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    s.dump = d.dump("start.json");
    const nlohmann::json* w = window_titled(s.dump, single_title);
    if (w) s.single = (*w)["handle"];
    return s;
}

TEST(Interaction, DoubleClicksOpenAFolderAndTheParentItemGoesBack) {
    Desktop d;
    d.file(d.home() / "DOCS" / "A.TXT");
    d.file(d.home() / "DOCS" / "INNER" / "B.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\*.*"));
    Start s = start_of(d, " C:\\*.* ");
    ASSERT_GT(s.single, 0) << s.dump["windows"].dump();
    Seen docs = text_in(s.dump, "DOCS", s.single);
    Seen parent = text_in(s.dump, "..", s.single);
    ASSERT_TRUE(docs.found && parent.found) << s.dump["texts"].dump();
    // The parent item is the first cell in every folder.
    ASSERT_EQ(d.run({"wait 2500", "dclick " + centre(docs), "wait 600", "dump in.json",
                     "dclick " + centre(parent), "wait 600", "dump back.json", "dclick " + centre(parent),
                     "wait 600", "dump drives.json", "key Ctrl+Q"}),
              0);
    EXPECT_EQ(title_of(d.dump("in.json"), s.single), " C:\\DOCS\\*.* ");
    EXPECT_EQ(title_of(d.dump("back.json"), s.single), " C:\\*.* ");
    EXPECT_NE(title_of(d.dump("drives.json"), s.single).find("All drives"), std::string::npos);
}

TEST(Interaction, AFolderOpenedInTheDirectoryHalfMovesTheTreeSelection) {
    Desktop d;
    d.file(d.home() / "DOCS" / "INNER" / "B.TXT");
    d.file(d.home() / "DOCS" / "OTHER" / "C.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\*.*"));
    Start s = start_of(d, " C:\\*.* ");
    const nlohmann::json* half = window_titled(s.dump, "C:\\DOCS\\");
    ASSERT_NE(half, nullptr);
    int h = (*half)["handle"];
    Seen inner = text_in(s.dump, "INNER", h);
    ASSERT_TRUE(inner.found);
    std::string click = "dclick " + at(inner.x + 40, inner.y + inner.h / 2);
    // The first double click tops the window, the second opens.
    ASSERT_EQ(d.run({"wait 2500", click, "wait 600", click, "wait 600", "dump in.json", "key Ctrl+Q"}), 0);
    nlohmann::json in = d.dump("in.json");
    EXPECT_EQ(title_of(in, h), " C:\\DOCS\\INNER\\*.* ");
}

TEST(Interaction, ADoubleClickOnATreeMarkTogglesItAndOpensNothing) {
    Desktop d;
    d.file(d.home() / "DOCS" / "SUB" / "A.TXT");
    d.file(d.home() / "DOCS" / "OTHER" / "B.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\SUB\\*.*", "C:\\*.*"));
    Start s = start_of(d, " C:\\*.* ");
    const nlohmann::json* tree = window_titled(s.dump, "Tree of C:");
    const nlohmann::json* half = window_titled(s.dump, "C:\\DOCS\\SUB\\");
    ASSERT_TRUE(tree && half) << s.dump["windows"].dump();
    int t = (*tree)["handle"], h = (*half)["handle"];
    Seen docs = text_in(s.dump, "DOCS", t);
    ASSERT_TRUE(docs.found);
    ASSERT_TRUE(text_in(s.dump, "OTHER", t).found);
    // The mark is the three characters after the branch ones, in front of
    // the name.
    std::string mark = "dclick " + at(docs.x + 36, docs.y + docs.h / 2);
    ASSERT_EQ(d.run({"wait 2500", mark, "wait 600", mark, "wait 600", "dump closed.json", mark, "wait 600",
                     "dump opened.json", "key Ctrl+Q"}),
              0);
    nlohmann::json closed = d.dump("closed.json");
    EXPECT_FALSE(text_in(closed, "OTHER", t).found) << closed["texts"].dump();
    EXPECT_EQ(title_of(closed, h), " C:\\DOCS\\SUB\\*.* ");
    nlohmann::json opened = d.dump("opened.json");
    EXPECT_TRUE(text_in(opened, "OTHER", t).found);
    EXPECT_EQ(title_of(opened, h), " C:\\DOCS\\SUB\\*.* ");
}

// Nine folders in icons, five to a row, after the parent item:
//   ..  A1  A2  A3  A4
//   A5  A6  A7  A8  A9
static void nine_folders(Desktop& d) {
    for (int i = 1; i <= 9; ++i) d.file(d.home() / ("A" + std::to_string(i)) / "X.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\*.*"));
}

TEST(Interaction, RightAndLeftWrapAtTheEndsOfARow) {
    struct Case {
        std::vector<std::string> keys;
        const char* opens;
    };
    const Case cases[] = {
        {{"Right", "Right", "Right", "Right"}, " C:\\A4\\*.* "},
        // Right on the last cell goes to the first of the next row.
        {{"Right", "Right", "Right", "Right", "Right"}, " C:\\A5\\*.* "},
        // Left on the first cell of a row goes to the last of the row above.
        {{"Down", "Left"}, " C:\\A4\\*.* "},
        {{"Down", "Right", "Left"}, " C:\\A5\\*.* "},
        // On the first row there is no row above: the cursor stays.
        {{"Right", "Left", "Left"}, "All drives"},
    };
    for (const Case& c : cases) {
        Desktop d;
        nine_folders(d);
        std::vector<std::string> lines = {"wait 2500"};
        for (const std::string& k : c.keys) lines.push_back("key " + k);
        lines.insert(lines.end(), {"key Enter", "wait 300", "dump after.json", "key Ctrl+Q"});
        ASSERT_EQ(d.run(lines), 0);
        nlohmann::json after = d.dump("after.json");
        EXPECT_NE(window_titled(after, c.opens), nullptr)
            << c.keys.size() << " keys: " << after["windows"].dump();
    }
}

// Thirty folders in icons make six rows, three and a part of them shown.
static void thirty_folders(Desktop& d) {
    for (int i = 10; i < 40; ++i) d.file(d.home() / ("B" + std::to_string(i)) / "X.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\*.*"));
}

TEST(Interaction, DownAtTheBottomEdgeScrollsOneRow) {
    Desktop d;
    thirty_folders(d);
    Start s = start_of(d, " C:\\*.* ");
    ASSERT_GT(s.single, 0);
    ASSERT_EQ(
        d.run({"wait 2500", "key Down", "key Down", "key Down", "dump edge.json", "key Down", "wait 100",
               "dump scrolled.json", "key Enter", "wait 300", "dump opened.json", "key Ctrl+Q"}),
        0);
    nlohmann::json edge = d.dump("edge.json");
    nlohmann::json scrolled = d.dump("scrolled.json");
    const nlohmann::json* before = window_titled(edge, " C:\\*.* ");
    const nlohmann::json* after = window_titled(scrolled, " C:\\*.* ");
    ASSERT_TRUE(before && after);
    EXPECT_EQ((*before)["vslider"][0], 0);
    // One row of the four that do not fit went out at the top.
    EXPECT_EQ((*after)["vslider"][0], 250);
    // The cursor stayed on the bottom row on the screen, now the fifth row
    // (the parent item and B10 to B13 make the first).
    EXPECT_NE(window_titled(d.dump("opened.json"), " C:\\B29\\*.* "), nullptr)
        << d.dump("opened.json")["windows"].dump();
}

TEST(Interaction, AClickInTheLastHalfRowKeepsTheKeyboardCursor) {
    Desktop d;
    thirty_folders(d);
    Start s = start_of(d, " C:\\*.* ");
    ASSERT_GT(s.single, 0);
    const nlohmann::json* w = window_titled(s.dump, " C:\\*.* ");
    ASSERT_NE(w, nullptr);
    int wy = (*w)["work"][1], wh = (*w)["work"][3];
    Seen b20 = text_in(s.dump, "B20", s.single);  // third row, second column
    ASSERT_TRUE(b20.found);
    int pitch = b20.y - text_in(s.dump, "B15", s.single).y;
    ASSERT_GT(pitch, 0);
    int bottom = wy + wh;
    struct Case {
        int y;
        const char* opens;
    };
    // On the icon of B25, the second cell of the fourth row: in the last
    // half cell row it is selected but Enter still opens the parent item;
    // just above that half row, and in the row above, the cursor follows.
    const Case cases[] = {
        {bottom - pitch / 2 + 2, "All drives"},
        {bottom - pitch / 2 - 2, " C:\\B25\\*.* "},
        {b20.y - 10, " C:\\B20\\*.* "},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(d.run({"wait 2500", "click " + at(b20.x + b20.w / 2, c.y), "wait 600", "key Enter",
                         "wait 300", "dump after.json", "key Ctrl+Q"}),
                  0);
        nlohmann::json after = d.dump("after.json");
        EXPECT_NE(window_titled(after, c.opens), nullptr) << c.y << ": " << after["windows"].dump();
    }
}

TEST(Interaction, TheCloseBoxHeldClimbsALevelEvery750Milliseconds) {
    struct Case {
        int hold_ms;
        const char* shows;
    };
    const Case cases[] = {
        {100, " C:\\A\\B\\*.* "},
        {900, " C:\\A\\*.* "},
        {1600, " C:\\*.* "},
        {2400, "All drives"},
    };
    Desktop d;
    d.file(d.home() / "A" / "B" / "C" / "X.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\A\\B\\C\\*.*"));
    Start s = start_of(d, "C:\\A\\B\\C\\");
    ASSERT_GT(s.single, 0) << s.dump["windows"].dump();
    const nlohmann::json* w = window_titled(s.dump, "C:\\A\\B\\C\\");
    int x = (*w)["rect"][0], y = (*w)["rect"][1];
    std::string closer = at(x + 6, y + 6);
    for (const Case& c : cases) {
        ASSERT_EQ(d.run({"wait 2500", "press " + closer, "wait " + std::to_string(c.hold_ms),
                         "release " + closer, "wait 800", "dump after.json", "key Ctrl+Q"}),
                  0);
        nlohmann::json after = d.dump("after.json");
        EXPECT_NE(title_of(after, s.single).find(c.shows), std::string::npos)
            << c.hold_ms << " ms: " << title_of(after, s.single);
    }
}

}  // namespace
