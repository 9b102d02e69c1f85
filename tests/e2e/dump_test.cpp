// The script harness and the dump against what the desktop shows: texts
// after scrolling, collapsing and selecting, the items of the windows with
// their states, `drag`, the close box held and clicked, and a pair rebuilt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;
using nlohmann::json;

// Panel 0 a tree pair on `path0` in text view, panel 1 a single window on
// `path1` in icon view.
static std::string settings(const std::string& path0, const std::string& path1) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path0 +
           "\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=" +
           path1 + "\r\nMask=*.*\r\n";
}

static int handle_titled(const json& d, const std::string& part) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(part) != std::string::npos) return w["handle"];
    return -1;
}

static std::vector<std::string> texts_of(const json& d, int window) {
    std::vector<std::string> out;
    for (const auto& t : d["texts"])
        if (t["window"] == window) out.push_back(t["string"]);
    return out;
}

static bool any_has(const std::vector<std::string>& v, const std::string& needle) {
    for (const std::string& s : v)
        if (s.find(needle) != std::string::npos) return true;
    return false;
}

// The item objects of a window whose text holds `name`, with their states.
static std::vector<json> items_named(const json& d, int window, const std::string& name) {
    std::vector<json> out;
    for (const auto& o : d["objects"])
        if (o["window"] == window && o["text"].get<std::string>().find(name) != std::string::npos)
            out.push_back(o);
    return out;
}

static bool selected(const json& d, int window, const std::string& name) {
    std::vector<json> items = items_named(d, window, name);
    return !items.empty() && (items[0]["state"].get<int>() & 1);
}

static json rect_of(const json& d, const std::string& title) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(title) != std::string::npos) return w["rect"];
    return json();
}

class DumpOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.DAT", i);
            d.file(d.home() / "MANY" / name, "ab");
        }
        d.file(d.home() / "AA" / "B1" / "C1" / "X.DAT");
        d.file(d.home() / "AA" / "B2" / "Y.DAT");
        d.file(d.home() / "DD" / "Z.DAT");
    }
    Desktop d;
};

// Scrolled to the end of 60 files the listing's texts are the last ten
// lines the screen shows, no line of the start left over.
TEST_F(DumpOnDesktop, TextsFollowScrollingCollapsingAndSelecting) {
    d.file(d.config() / "TOLBERN.INI", settings("C:\\MANY\\*.*", "C:\\*.*"));
    ASSERT_EQ(
        d.run({"wait 2500", "click 500 38", "wait 700", "press 615 209", "wait 8000", "release 615 209",
               "wait 700", "dump end.json",
               // A file line and a folder icon selected.
               "click 300 108", "wait 700", "dump line.json", "click 177 310", "wait 700", "dump icon.json",
               // The tree: AA's branch open, then B1 closed by keyboard.
               "click 100 38", "wait 700", "dump tree.json", "click 80 108", "wait 700", "key -", "wait 700",
               "dump collapsed.json", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    json end = d.dump("end.json");
    int many = handle_titled(end, "C:\\MANY\\");
    ASSERT_GT(many, 0);
    std::vector<std::string> lines;
    for (const std::string& s : texts_of(end, many))
        if (s.find(" DAT ") != std::string::npos) lines.push_back(s.substr(0, 8));
    std::vector<std::string> want;
    for (int i = 50; i < 60; ++i) want.push_back("    F0" + std::to_string(i));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, want);
    // Every line listed is an item of the window, with the same text.
    EXPECT_EQ(items_named(end, many, "F059").size(), 1u);
    EXPECT_TRUE(items_named(end, many, "F000").empty());

    json tree = d.dump("tree.json");
    int t = handle_titled(tree, "Tree of C:");
    ASSERT_TRUE(any_has(texts_of(tree, t), "C1"));
    json collapsed = d.dump("collapsed.json");
    EXPECT_FALSE(any_has(texts_of(collapsed, t), "C1"));
    EXPECT_TRUE(any_has(texts_of(collapsed, t), "B2"));
    EXPECT_TRUE(items_named(collapsed, t, "C1").empty());

    json line = d.dump("line.json");
    EXPECT_TRUE(selected(line, many, "F052"));
    EXPECT_FALSE(selected(line, many, "F053"));
    json icon = d.dump("icon.json");
    int root = handle_titled(icon, " C:\\*.*");
    ASSERT_GT(root, 0);
    EXPECT_TRUE(selected(icon, root, "AA"));
    EXPECT_FALSE(selected(icon, root, "DD"));
    EXPECT_TRUE(any_has(texts_of(icon, root), "AA"));  // the selected label is still a text
}

// `drag` from an empty place draws a rubber band that selects what it
// meets; from an item it drags the item, which a click does not.
TEST_F(DumpOnDesktop, DragMakesARubberBandAndDragsItems) {
    d.file(d.config() / "TOLBERN.INI", settings("C:\\MANY\\*.*", "C:\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "drag 130 295 300 330", "wait 700", "dump band.json", "click 500 400",
                     "wait 700", "click 500 38", "wait 700", "click 300 92", "wait 700", "dump click.json",
                     "drag 300 92 177 310", "wait 700", "dump dragged.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    json band = d.dump("band.json");
    int root = handle_titled(band, " C:\\*.*");
    ASSERT_GT(root, 0);
    EXPECT_TRUE(selected(band, root, "AA"));
    EXPECT_TRUE(selected(band, root, "DD"));
    EXPECT_FALSE(selected(band, root, "MANY"));
    json click = d.dump("click.json");
    int many = handle_titled(click, "C:\\MANY\\");
    EXPECT_TRUE(selected(click, many, "F000"));
    // Dropped on a folder of the other window, the dragged items are let go.
    json dragged = d.dump("dragged.json");
    EXPECT_FALSE(selected(dragged, many, "F000"));
    EXPECT_FALSE(selected(dragged, root, "AA"));
}

// A hold on the close box climbs a level per 750 ms; the click after it
// climbs one more, as a click does.
TEST_F(DumpOnDesktop, AClickAfterAHeldCloseBoxIsNotLost) {
    d.file(d.config() / "TOLBERN.INI", settings("C:\\MANY\\*.*", "C:\\AA\\B1\\C1\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "click 24 259", "wait 700", "dump click.json", "press 24 259", "wait 1000",
                     "release 24 259", "wait 700", "dump held.json", "click 24 259", "wait 700",
                     "dump after.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_NE(handle_titled(d.dump("click.json"), " C:\\AA\\B1\\*.*"), -1);
    EXPECT_NE(handle_titled(d.dump("held.json"), " C:\\*.*"), -1);
    EXPECT_NE(handle_titled(d.dump("after.json"), "All drives"), -1);
}

// Up to the drives listing and into a drive again: the pair comes back at
// the rectangles it had at start-up.
TEST_F(DumpOnDesktop, ARebuiltPairHasItsStartRectangles) {
    d.file(d.config() / "TOLBERN.INI", settings("C:\\MANY\\*.*", "C:\\*.*"));
    ASSERT_EQ(d.run({"wait 2500", "dump start.json", "click 100 38", "wait 700", "click 24 38", "wait 700",
                     "click 24 38", "wait 700", "dump drives.json", "dclick 60 76", "wait 700",
                     "dump again.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    json start = d.dump("start.json"), drives = d.dump("drives.json"), again = d.dump("again.json");
    ASSERT_NE(handle_titled(drives, "All drives"), -1) << drives["windows"].dump();
    EXPECT_EQ(rect_of(again, "Tree of C:"), rect_of(start, "Tree of C:"));
    EXPECT_EQ(rect_of(again, " C:\\*.*"), rect_of(start, " C:\\MANY\\*.*"));
}

}  // namespace
