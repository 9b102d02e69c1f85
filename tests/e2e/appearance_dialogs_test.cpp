// The appearance dialogs used by hand, headless: a colour scheme chosen in
// its list, an icon picked for one file, a program entry with document
// types, each followed into the settings file and through a restart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/trap.h"
#include "e2e/harness.h"
#include "e2e/pixels.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }
const std::string save = menu(obj_menu_title_options, obj_menu_save_settings);

// Two small icon windows on C:\ that leave the bottom right of the desktop
// bare, and two schemes that give the desktop different fills.
std::string settings(const std::string& icons = "") {
    return "[Desktop]\r\nSaveOnExit=0\r\n\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=0,60,450,400,0\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=C:\\*.*\r\nMask=*.*\r\n\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=500,60,450,400,0\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=C:\\*.*\r\nMask=*.*\r\n\r\n"
           "[Icons]\r\n" +
           icons +
           "\r\n"
           "[Colours]\r\nCount=2\r\nCurrent=0\r\n"
           "Scheme0=\"Meadow\" Background=3,7,0,0\r\n"
           "Scheme1=\"Night\" Background=1,7,0,0\r\n\r\n";
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool found = false;
    std::string at() const { return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

Box rect_of(const nlohmann::json& r) { return Box{r[0], r[1], r[2], r[3], true}; }

// An object of a dialog (window -1) by its index and base type.
Box dialog_object(const nlohmann::json& d, int index, int type) {
    for (const auto& o : d["objects"])
        if (o.value("window", 0) == -1 && o.value("index", -1) == index &&
            (o.value("type", -1) & 0xFF) == type)
            return rect_of(o["rect"]);
    return Box{};
}

// The desktop object showing the named item in the first window.
Box item_object(const nlohmann::json& d, const std::string& name) {
    for (const auto& o : d["objects"])
        if (o.value("window", 0) > 0 && o.value("text", "") == name) return rect_of(o["rect"]);
    return Box{};
}

// How many pixels differ between two shots inside the box.
int differing(const e2e::Shot& a, const e2e::Shot& b, const Box& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

std::string ini_of(const Desktop& d) { return d.read(d.config() / "TOLBERN.INI"); }

// A dialog's text object by its text.
Box dialog_text(const nlohmann::json& d, const std::string& text) {
    for (const auto& o : d["objects"])
        if (o.value("window", 0) == -1 && o.value("tree", 0) > 0 && o.value("text", "") == text)
            return rect_of(o["rect"]);
    return Box{};
}

// A click in a dialog: the mouse gets there first, and the next click
// comes after the double-click time.
void click(std::vector<std::string>& script, const Box& b) {
    script.push_back("move " + b.at());
    script.push_back("wait 100");
    script.push_back("click " + b.at());
    script.push_back("wait 600");
}

TEST(AppearanceDialogs, ASchemeChosenColoursTheDesktopAndIsSaved) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", settings());
    const std::string colours = menu(obj_menu_title_options, obj_menu_colour_schemes);
    ASSERT_EQ(d.run({"wait 2500", colours, "wait 100", "dump list.json", "key Esc", "key Ctrl+Q"}), 0);
    nlohmann::json list = d.dump("list.json");
    Box meadow = dialog_text(list, "Meadow"), night = dialog_text(list, "Night");
    Box ok = dialog_text(list, "OK"), cancel = dialog_text(list, "Cancel");
    ASSERT_TRUE(meadow.found && night.found && ok.found && cancel.found) << list["objects"].dump();

    std::vector<std::string> script = {"wait 2500", "snap before.png", colours, "wait 100"};
    click(script, night);
    click(script, ok);
    script.push_back("snap after.png");
    // Another scheme tried and cancelled: the stored one comes back.
    script.push_back(colours);
    script.push_back("wait 100");
    click(script, meadow);
    click(script, cancel);
    script.push_back("snap cancelled.png");
    script.push_back(save);
    script.push_back("key Ctrl+Q");
    ASSERT_EQ(d.run(script), 0) << d.read(d.root() / "out.txt");

    e2e::Shot before, after, cancelled;
    ASSERT_TRUE(before.read(d.path("before.png")));
    ASSERT_TRUE(after.read(d.path("after.png")));
    ASSERT_TRUE(cancelled.read(d.path("cancelled.png")));
    Box bare{before.w - 40, before.h - 40, 30, 30, true};
    EXPECT_EQ(differing(before, after, bare), bare.w * bare.h) << "the desktop keeps its old fill";
    EXPECT_EQ(differing(after, cancelled, bare), 0) << "Cancel left the scheme it previewed";
    EXPECT_NE(ini_of(d).find("Current=1\r\n"), std::string::npos) << ini_of(d);
}

TEST(AppearanceDialogs, AnIconPickedForAFileIsItsOwnRuleAfterARestart) {
    Desktop d;
    d.file(d.home() / "NOTES.XYZ");
    d.file(d.home() / "OTHER.XYZ");
    d.file(d.config() / "TOLBERN.INI", settings());
    const std::vector<std::string> open = {"wait 2500", "click-text \"NOTES.XYZ\"",
                                           "wait 400",  menu(obj_menu_title_options, obj_menu_icon),
                                           "wait 100",  "dump dialog.json"};
    std::vector<std::string> look = open;
    look.push_back("key Esc");
    look.push_back("key Ctrl+Q");
    ASSERT_EQ(d.run(look), 0) << d.read(d.root() / "out.txt");
    nlohmann::json dialog = d.dump("dialog.json");
    Box up = dialog_object(dialog, obj_entry_icon_picker_up, obj_boxchar);
    ASSERT_TRUE(up.found) << dialog["objects"].dump();

    // The generic document icon is the last position: one step up is the
    // document icon before it.
    std::vector<std::string> pick = open;
    click(pick, up);
    for (const char* s : {"key Enter", "wait 300", "snap picked.png", "dump picked.json"}) pick.push_back(s);
    pick.push_back(save);
    pick.push_back("key Ctrl+Q");
    ASSERT_EQ(d.run(pick), 0) << d.read(d.root() / "out.txt");
    std::string ini = ini_of(d);
    size_t rule = ini.find("0:NOTES.XYZ=");
    ASSERT_NE(rule, std::string::npos) << ini;
    EXPECT_NE(ini.find(".ICF\r\n", rule), std::string::npos) << ini;

    nlohmann::json picked = d.dump("picked.json");
    e2e::Shot shot;
    ASSERT_TRUE(shot.read(d.path("picked.png")));
    Box notes = item_object(picked, "NOTES.XYZ"), other = item_object(picked, "OTHER.XYZ");
    ASSERT_TRUE(notes.found && other.found) << picked["objects"].dump();
    // The two icons differ; their labels are as long, so compare only the
    // pictures above them.
    notes.h = other.h = notes.h / 2;
    int n = 0;
    for (int y = 0; y < notes.h; ++y)
        for (int x = 0; x < notes.w; ++x)
            n += shot.at(notes.x + x, notes.y + y) != shot.at(other.x + x, other.y + y);
    EXPECT_GT(n, 0) << "NOTES.XYZ still shows the icon of other files";

    // Read back at the next start and written again unchanged.
    ASSERT_EQ(d.run({"wait 2500", save, "key Ctrl+Q"}), 0);
    EXPECT_NE(ini_of(d).find(ini.substr(rule, ini.find("\r\n", rule) - rule)), std::string::npos)
        << ini_of(d);
}

TEST(AppearanceDialogs, AProgramEntryWithDocumentTypesSurvivesARestart) {
    Desktop d;
    d.file(d.home() / "#WRITE.EXE");
    d.file(d.home() / "LETTER.XYZ");
    d.file(d.config() / "TOLBERN.INI", settings());
    const std::string info = menu(obj_menu_title_file, obj_menu_information);
    // The name and path start as the entry's own; Tab twice reaches the
    // document types.
    ASSERT_EQ(d.run({"wait 2500", "dump start.json", "click-text \"#WRITE.EXE\"", "wait 400", info,
                     "wait 100", "dump new.json", "key Tab", "key Tab", "type xyzTXT", "key Enter",
                     "wait 300", "dump stored.json", save, "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json fresh = d.dump("new.json");
    EXPECT_TRUE(Desktop::shows(fresh, "#WRITE.EXE"));
    EXPECT_TRUE(Desktop::shows(fresh, "C:\\#WRITE.EXE"));
    std::string ini = ini_of(d);
    EXPECT_NE(ini.find("4:#WRITE.EXE=GENERIC.ICO;C:\\#WRITE.EXE;*.XYZ,*.TXT\r\n"), std::string::npos) << ini;
    // The listing keeps the file's own name.
    EXPECT_TRUE(Desktop::shows(d.dump("stored.json"), "#WRITE.EXE"));

    // The next start knows the entry: its dialog shows the types again.
    ASSERT_EQ(d.run({"wait 2500", "click-text \"#WRITE.EXE\"", "wait 400", info, "wait 100",
                     "dump again.json", "key Esc", "wait 100", save, "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_TRUE(Desktop::shows(d.dump("again.json"), "XYZTXT")) << d.dump("again.json")["texts"].dump();
    EXPECT_NE(ini_of(d).find("4:#WRITE.EXE=GENERIC.ICO;C:\\#WRITE.EXE;*.XYZ,*.TXT\r\n"), std::string::npos)
        << ini_of(d);
}

}  // namespace
