// The menus on the headless desktop: which items are enabled and checked
// for what is selected, the View commands, the help and about dialogs,
// the mask dialog by keys, and the commands that need a directory window
// when none is current.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;

// Panel 0 a tree pair on `path0`, panel 1 a single window on `path1`, both
// in text lines.  On the 640 x 480 screen the single window is handle 2,
// its rows start at y 289 (the parent item) and run 16 pixels apart.  The
// single window is `width` per mille of the screen wide; at 700 it leaves
// the desktop's first object (at 500, 290) free.
std::string settings(const std::string& path0, const std::string& path1, int width = 950) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path0 +
           "\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521," +
           std::to_string(width) + ",440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\nPath=" + path1 +
           "\r\nMask=*.*\r\n";
}

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }
std::string row(int n, const std::string& mods = "") {
    return "click 100 " + std::to_string(297 + 16 * n) + (mods.empty() ? "" : " " + mods);
}

struct Item {
    bool enabled = false, checked = false;
    std::string text;
};

std::map<int, Item> items(const nlohmann::json& d) {
    std::map<int, Item> out;
    for (const auto& i : d["menu"]["items"])
        out[i["index"]] = {i.value("enabled", false), i.value("checked", false), i.value("text", "")};
    return out;
}

const nlohmann::json* window_titled(const nlohmann::json& d, const std::string& part) {
    for (const auto& w : d["windows"])
        if (w.value("title", "").find(part) != std::string::npos) return &w;
    return nullptr;
}

std::string title_of(const nlohmann::json& d, int handle) {
    for (const auto& w : d["windows"])
        if (w["handle"] == handle) return w.value("title", "");
    return "(closed)";
}

std::vector<int> rect_of(const nlohmann::json& d, int handle) {
    for (const auto& w : d["windows"])
        if (w["handle"] == handle) return w["rect"].get<std::vector<int>>();
    return {};
}

bool shows_in(const nlohmann::json& d, const std::string& part, int window) {
    for (const auto& t : d["texts"])
        if (t.value("string", "").find(part) != std::string::npos && t.value("window", -9) == window)
            return true;
    return false;
}

// C:\DOCS holds a folder, a file, a '#'-named file with no application
// entry and a .DOC file.
void docs(Desktop& d) {
    d.file(d.home() / "DOCS" / "INNER" / "X.TXT");
    d.file(d.home() / "DOCS" / "A.TXT", "aaaaaaaaaa");
    d.file(d.home() / "DOCS" / "#README.TXT");
    d.file(d.home() / "DOCS" / "C.DOC", "cc");
    d.file(d.home() / "B.TXT");
}

const int file_items[] = {obj_menu_open,   obj_menu_information,   obj_menu_format_disk,
                          obj_menu_delete, obj_menu_copy_to_other, obj_menu_password,
                          obj_menu_icon,   obj_menu_view_file};
const int view_items[] = {obj_menu_close,     obj_menu_full_size, obj_menu_read_again, obj_menu_split,
                          obj_menu_as_text,   obj_menu_as_icons,  obj_menu_sort_name,  obj_menu_sort_type,
                          obj_menu_sort_size, obj_menu_sort_date, obj_menu_mask,       obj_menu_start_saver};

struct StateCase {
    const char* dump;
    const char* what;
    std::vector<int> disabled;
    std::vector<int> enabled;
    std::vector<int> checked;
};

TEST(Menus, ItemStatesFollowWhatIsSelected) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\DOCS\\*.*"));
    // Rows of the single window: 0 .., 1 INNER, 2 #README.TXT, 3 A.TXT.
    // A click on a selected item keeps the selection (it may be dragged),
    // so an empty place is clicked before each new one.
    const std::string empty = "click 300 440";
    ASSERT_EQ(
        d.run({"wait 2500", empty, "wait 600", "dump none.json", row(0), "wait 600", "dump parent.json",
               row(3, "shift"), "wait 600", "dump parent_file.json", empty, "wait 600", row(3), "wait 600",
               "dump file.json", empty, "wait 600", row(1), "wait 600", "dump folder.json", row(3, "shift"),
               "wait 600", "dump two.json", empty, "wait 600", row(2), "wait 600", "dump hash.json",
               // The tree window: the first click tops it, the second
               // selects the root line.
               "click 60 76", "wait 600", "click 60 76", "wait 600", "dump tree.json", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    const StateCase cases[] = {
        {"none.json",
         "nothing selected",
         {obj_menu_open, obj_menu_information, obj_menu_format_disk, obj_menu_delete, obj_menu_copy_to_other,
          obj_menu_password, obj_menu_icon, obj_menu_view_file},
         {obj_menu_new_window, obj_menu_new_folder, obj_menu_find_files, obj_menu_split, obj_menu_mask},
         {obj_menu_as_text, obj_menu_sort_name}},
        {"parent.json",
         "the parent item alone",
         {obj_menu_format_disk, obj_menu_delete, obj_menu_copy_to_other, obj_menu_password, obj_menu_icon,
          obj_menu_view_file},
         {obj_menu_open, obj_menu_information, obj_menu_text_editor},
         {}},
        // Once the parent item is seen the file's list is not applied: the
        // icon item stays; several selected disables the single-item ones.
        {"parent_file.json",
         "the parent item and a file",
         {obj_menu_open, obj_menu_format_disk, obj_menu_information, obj_menu_password, obj_menu_view_file},
         {obj_menu_icon, obj_menu_delete, obj_menu_copy_to_other},
         {}},
        {"file.json",
         "a file",
         {obj_menu_format_disk},
         {obj_menu_open, obj_menu_view_file, obj_menu_icon, obj_menu_information, obj_menu_delete,
          obj_menu_copy_to_other, obj_menu_password},
         {}},
        {"folder.json",
         "a folder",
         {obj_menu_format_disk, obj_menu_view_file},
         {obj_menu_open, obj_menu_information, obj_menu_icon, obj_menu_delete, obj_menu_copy_to_other},
         {}},
        {"two.json",
         "a folder and a file",
         {obj_menu_open, obj_menu_information, obj_menu_format_disk, obj_menu_view_file},
         {obj_menu_delete, obj_menu_copy_to_other, obj_menu_icon},
         {}},
        // No assignment: no list, and nothing crashes.
        {"hash.json",
         "a '#' file without an application entry",
         {},
         {obj_menu_open, obj_menu_view_file, obj_menu_format_disk, obj_menu_icon, obj_menu_information},
         {}},
        {"tree.json",
         "the drive's root line in a tree window",
         {obj_menu_mask, obj_menu_sort_name, obj_menu_sort_type, obj_menu_sort_size, obj_menu_sort_date,
          obj_menu_as_icons, obj_menu_as_text, obj_menu_format_disk, obj_menu_delete, obj_menu_information,
          obj_menu_copy_to_other, obj_menu_password, obj_menu_icon, obj_menu_view_file},
         {obj_menu_open, obj_menu_split, obj_menu_close, obj_menu_full_size},
         {}},
    };
    for (const StateCase& c : cases) {
        nlohmann::json dump = d.dump(c.dump);
        ASSERT_TRUE(dump.is_object()) << c.dump;
        std::map<int, Item> m = items(dump);
        for (int i : c.disabled) EXPECT_FALSE(m[i].enabled) << c.what << ": item " << i;
        for (int i : c.enabled) EXPECT_TRUE(m[i].enabled) << c.what << ": item " << i;
        for (int i : c.checked) EXPECT_TRUE(m[i].checked) << c.what << ": item " << i;
        // Separators are never enabled.
        EXPECT_FALSE(m[obj_menu_view_rule_1].enabled) << c.what;
        EXPECT_FALSE(m[obj_menu_file_rule_2].enabled) << c.what;
    }
    // A pair offers to join, a single window to split.
    EXPECT_EQ(items(d.dump("none.json"))[obj_menu_split].text, "  Split tree and files");
    EXPECT_EQ(items(d.dump("tree.json"))[obj_menu_split].text, "  Join tree and files ");
}

// A document of an application entry is a file like any other to the File
// menu: it can be copied, deleted and inspected, and no drive item applies.
TEST(Menus, ADocumentOfAnApplicationEntryIsAFileToTheMenus) {
    Desktop d;
    d.file(d.home() / "DOCS" / "LETTER.DOC", "dear");
    d.file(d.home() / "OUT" / ".keep", "");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\OUT\\*.*", "C:\\DOCS\\*.*") +
                                           "[Icons]\r\n4:#WRITE=GENERIC.ICO;C:\\BIN\\WRITE.SH;*.DOC\r\n");
    ASSERT_EQ(d.run({"wait 2500", "click 300 440", "wait 600", row(1), "wait 600", "dump doc.json",
                     menu(obj_menu_title_file, obj_menu_copy_to_other), "wait 600", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    std::map<int, Item> m = items(d.dump("doc.json"));
    EXPECT_FALSE(m[obj_menu_format_disk].enabled);
    for (int i : {obj_menu_open, obj_menu_information, obj_menu_delete, obj_menu_copy_to_other})
        EXPECT_TRUE(m[i].enabled) << "item " << i;
    EXPECT_EQ(d.read(d.home() / "OUT" / "LETTER.DOC"), "dear");
}

TEST(Menus, InADrivesListingTheListingItemsAreDisabled) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\*.*"));
    // Going up from C:\ shows the drives; its first cell is drive C.
    ASSERT_EQ(d.run({"wait 2500", "dclick 40 297", "wait 600", "dump none.json", "click 40 297", "wait 600",
                     "dump one.json", "click 300 52", "wait 600", "dump other.json", "key Ctrl+Q"}),
              0);
    nlohmann::json none = d.dump("none.json");
    ASSERT_NE(title_of(none, 2).find("All drives"), std::string::npos) << none["windows"].dump();
    std::map<int, Item> m = items(none);
    for (int i : {obj_menu_close, obj_menu_mask, obj_menu_sort_name, obj_menu_sort_type, obj_menu_sort_size,
                  obj_menu_sort_date, obj_menu_split})
        EXPECT_FALSE(m[i].enabled) << "item " << i;
    EXPECT_TRUE(m[obj_menu_full_size].enabled);
    m = items(d.dump("one.json"));
    EXPECT_TRUE(m[obj_menu_split].enabled) << "one drive selected may be split";
    EXPECT_FALSE(m[obj_menu_close].enabled);
    // From the other panel, copying to a drives listing is disabled.
    m = items(d.dump("other.json"));
    EXPECT_FALSE(m[obj_menu_copy_to_other].enabled);
    EXPECT_TRUE(m[obj_menu_mask].enabled);
}

TEST(Menus, ViewCommandsChangeTheCurrentWindow) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\DOCS\\*.*"));
    const int v = obj_menu_title_view;
    ASSERT_EQ(
        d.run({"wait 2500", "dump start.json", menu(v, obj_menu_as_icons), "wait 300", "dump icons.json",
               menu(v, obj_menu_as_text), menu(v, obj_menu_sort_size), "wait 300", "dump size.json",
               menu(v, obj_menu_sort_type), "wait 300", "dump type.json",
               // The mask by keys: typed in lower case, stored upper.
               menu(v, obj_menu_mask), "wait 100", "dump mask_open.json", "key Backspace", "key Backspace",
               "key Backspace", "type *.txt", "key Enter", "wait 300", "dump masked.json",
               // Esc keeps the mask.
               menu(v, obj_menu_mask), "wait 100", "type ,*.DOC", "key Esc", "wait 300",
               "dump cancelled.json", menu(v, obj_menu_full_size), "wait 300", "dump full.json",
               menu(v, obj_menu_full_size), "wait 300", "dump unfull.json", menu(v, obj_menu_read_again),
               "wait 300", "dump reread.json", menu(v, obj_menu_close), "wait 300", "dump closed.json",
               "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    nlohmann::json start = d.dump("start.json");
    ASSERT_EQ(title_of(start, 2), " C:\\DOCS\\*.* ");
    ASSERT_TRUE(shows_in(start, "A         TXT", 2)) << "text lines show the 8+3 form";

    nlohmann::json icons = d.dump("icons.json");
    EXPECT_FALSE(shows_in(icons, "A         TXT", 2));
    EXPECT_TRUE(shows_in(icons, "A.TXT", 2));
    EXPECT_TRUE(items(icons)[obj_menu_as_icons].checked);
    EXPECT_FALSE(items(icons)[obj_menu_as_text].checked);

    nlohmann::json size = d.dump("size.json");
    EXPECT_TRUE(shows_in(size, "A         TXT", 2));
    EXPECT_TRUE(shows_in(size, "Sorted by size", 2)) << size["texts"].dump();
    EXPECT_TRUE(items(size)[obj_menu_sort_size].checked);
    EXPECT_FALSE(items(size)[obj_menu_sort_name].checked);
    nlohmann::json type = d.dump("type.json");
    EXPECT_TRUE(shows_in(type, "Sorted by type", 2));
    EXPECT_TRUE(items(type)[obj_menu_sort_type].checked);

    nlohmann::json open = d.dump("mask_open.json");
    ASSERT_TRUE(open["dialog"].is_array());
    EXPECT_TRUE(Desktop::shows(open, "*.*")) << "the field starts with the window's mask";
    nlohmann::json masked = d.dump("masked.json");
    EXPECT_TRUE(masked["dialog"].is_null());
    EXPECT_EQ(title_of(masked, 2), " C:\\DOCS\\*.TXT ");
    EXPECT_TRUE(shows_in(masked, "A         TXT", 2));
    EXPECT_FALSE(shows_in(masked, "C         DOC", 2)) << "C.DOC is masked out";
    EXPECT_TRUE(shows_in(masked, "INNER", 2)) << "folders always show";
    EXPECT_EQ(title_of(d.dump("cancelled.json"), 2), " C:\\DOCS\\*.TXT ");

    std::vector<int> before = rect_of(start, 2), full = rect_of(d.dump("full.json"), 2);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_GT(full[3], before[3]) << "full size is taller";
    EXPECT_EQ(rect_of(d.dump("unfull.json"), 2), before);
    EXPECT_EQ(title_of(d.dump("reread.json"), 2), " C:\\DOCS\\*.TXT ");
    // Close climbs one folder, as the close box does.
    EXPECT_EQ(title_of(d.dump("closed.json"), 2), " C:\\*.TXT ");
}

TEST(Menus, SplitAndJoinAndFullSizeOfAPair) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\DOCS\\*.*"));
    const int v = obj_menu_title_view;
    // The pair's directory half is handle 1; a click in its empty part
    // tops it.
    ASSERT_EQ(d.run({"wait 2500", "dump start.json", "click 400 220", "wait 600", menu(v, obj_menu_full_size),
                     "wait 300", "dump pair_full.json", menu(v, obj_menu_full_size), "wait 300",
                     menu(v, obj_menu_split), "wait 300", "dump joined.json", menu(v, obj_menu_split),
                     "wait 300", "dump split.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json start = d.dump("start.json");
    ASSERT_NE(window_titled(start, "Tree of C:"), nullptr);
    std::vector<int> before = rect_of(start, 1);
    std::vector<int> full = rect_of(d.dump("pair_full.json"), 1);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_NE(full, before) << "the window chosen from is toggled, not only its partner";

    nlohmann::json joined = d.dump("joined.json");
    EXPECT_EQ(window_titled(joined, "Tree of C:"), nullptr) << joined["windows"].dump();
    EXPECT_EQ(items(joined)[obj_menu_split].text, "  Split tree and files");
    // The view is kept across the join: text lines still.
    EXPECT_TRUE(items(joined)[obj_menu_as_text].checked);
    nlohmann::json split = d.dump("split.json");
    EXPECT_NE(window_titled(split, "Tree of C:"), nullptr) << split["windows"].dump();
    EXPECT_EQ(items(split)[obj_menu_split].text, "  Join tree and files ");
}

TEST(Menus, HelpAndAboutDialogsShowTheirPages) {
    struct Case {
        int title, item;
        const char* heading;
    };
    const Case cases[] = {
        {obj_menu_title_tolbern, obj_menu_about, "A desktop shell"},
        {obj_menu_title_help, obj_menu_guide_mouse, "Using the mouse"},
        {obj_menu_title_help, obj_menu_guide_keyboard, "Using the keyboard"},
        {obj_menu_title_help, obj_menu_guide_panels, "Panels and trees"},
        {obj_menu_title_help, obj_menu_guide_files, "Files and programs"},
    };
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", "[Desktop]\r\nSaveOnExit=0\r\n");
    std::vector<std::string> lines = {"wait 2500"};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string n = std::to_string(i);
        lines.insert(lines.end(), {menu(cases[i].title, cases[i].item), "wait 100", "dump open" + n + ".json",
                                   "key F1", "wait 100", "dump help" + n + ".json"});
        // A help page is an alert over the dialog: Enter closes it, then
        // the dialog.
        if (cases[i].title == obj_menu_title_help) lines.push_back("key Enter");
        lines.insert(lines.end(), {"wait 100", "key Enter", "wait 300", "dump closed" + n + ".json"});
    }
    lines.push_back("key Ctrl+Q");
    ASSERT_EQ(d.run(lines), 0) << d.read(d.root() / "out.txt");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string n = std::to_string(i);
        nlohmann::json open = d.dump("open" + n + ".json");
        EXPECT_TRUE(open["dialog"].is_array()) << cases[i].heading;
        EXPECT_TRUE(Desktop::shows(open, cases[i].heading)) << Desktop::texts(open).size();
        nlohmann::json help = d.dump("help" + n + ".json");
        if (cases[i].title == obj_menu_title_help)
            EXPECT_TRUE(help["alert"].is_object()) << cases[i].heading << ": F1 shows the page's help";
        else
            EXPECT_TRUE(help["alert"].is_null()) << "the about box has no help";
        nlohmann::json closed = d.dump("closed" + n + ".json");
        EXPECT_TRUE(closed["dialog"].is_null()) << cases[i].heading;
        EXPECT_FALSE(Desktop::shows(closed, cases[i].heading));
    }
}

TEST(Menus, WithoutADirectoryWindowTheWindowCommandsAreDisabledAndHarmless) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\DOCS\\*.*", 700));
    const int f = obj_menu_title_file, v = obj_menu_title_view;
    // A click on a desktop object makes the desktop current.  Then
    // every File command that stays enabled, and the disabled window ones
    // (which the menu must not pass on), are chosen.
    std::vector<std::string> lines = {"wait 2500", "click 515 305", "wait 600", "dump desktop.json"};
    for (int i : {obj_menu_new_folder, obj_menu_new_window})
        lines.insert(lines.end(), {"click 515 305", "wait 600", menu(f, i), "wait 300"});
    // Find offers the start drive; Esc leaves it.
    lines.insert(lines.end(), {"click 515 305", "wait 600", menu(f, obj_menu_find_files), "wait 1000",
                               "dump find.json", "key Esc", "wait 1000"});
    // No editor is on the search path: its alert says so.
    lines.insert(lines.end(), {"click 515 305", "wait 600", menu(f, obj_menu_text_editor), "wait 300",
                               "dump editor.json", "key Enter", "wait 300"});
    // A disabled item leaves its drop-down open: Esc closes it.
    for (int i : view_items)
        lines.insert(lines.end(), {"click 515 305", "wait 600", menu(v, i), "wait 300", "key Esc"});
    lines.insert(lines.end(), {"key F5", "wait 300", "dump after.json", "key Ctrl+Q"});
    ASSERT_EQ(d.run(lines), 0) << d.read(d.root() / "out.txt");

    nlohmann::json desktop = d.dump("desktop.json");
    for (const auto& w : desktop["windows"]) EXPECT_FALSE(w.value("active", true)) << w.dump();
    std::map<int, Item> m = items(desktop);
    EXPECT_FALSE(m[obj_menu_new_folder].enabled);
    for (int i : view_items) EXPECT_FALSE(m[i].enabled) << "item " << i;
    for (int i : file_items) EXPECT_FALSE(m[i].enabled) << "item " << i;
    for (int i : {obj_menu_new_window, obj_menu_find_files, obj_menu_text_editor, obj_menu_quit})
        EXPECT_TRUE(m[i].enabled) << "item " << i;
    EXPECT_FALSE(d.dump("editor.json")["alert"].is_null());
    EXPECT_FALSE(d.dump("find.json")["dialog"].is_null());
    nlohmann::json after = d.dump("after.json");
    EXPECT_EQ(title_of(after, 2), " C:\\DOCS\\*.* ");
    EXPECT_EQ(title_of(after, 1), " C:\\DOCS\\*.* ");
}

TEST(Menus, AHashFileWithoutAnApplicationIsCopiedAndDraggedOverSafely) {
    Desktop d;
    docs(d);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DOCS\\*.*", "C:\\DOCS\\*.*"));
    // Rows of the single window: 0 .., 1 INNER, 2 #README.TXT, 3 A.TXT.
    // Both panels show C:\DOCS, so every copy here is one onto itself: the
    // name-conflict dialog comes up with an empty name, and Enter skips.
    ASSERT_EQ(d.run({"wait 2500", row(2), "wait 600", "dump selected.json",
                     menu(obj_menu_title_file, obj_menu_copy_to_other), "wait 300", "key Enter", "wait 300",
                     "dump copied.json",
                     // A.TXT dragged over the '#' file and dropped on it.
                     "drag 100 345 100 329", "wait 300", "key Enter", "wait 300", "dump dropped.json", row(3),
                     "wait 600", menu(obj_menu_title_file, obj_menu_copy_to_other), "wait 300", "key Enter",
                     "wait 300", "dump file_copied.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_TRUE(items(d.dump("selected.json"))[obj_menu_copy_to_other].enabled);
    for (const char* name : {"copied.json", "file_copied.json"}) {
        nlohmann::json copied = d.dump(name);
        // The copy leaves nothing selected and both panels showing.
        for (const auto& o : copied["objects"])
            if (o.value("window", 0) == 2) {
                EXPECT_FALSE(o.value("state", 0) & 1) << name << ": " << o.dump();
            }
        EXPECT_EQ(title_of(copied, 2), " C:\\DOCS\\*.* ") << name;
        EXPECT_EQ(title_of(copied, 1), " C:\\DOCS\\*.* ") << name;
        EXPECT_FALSE(items(copied)[obj_menu_copy_to_other].enabled) << name << ": nothing is selected now";
    }
    EXPECT_TRUE(shows_in(d.dump("dropped.json"), "#README", 2));
    EXPECT_EQ(d.read(d.home() / "DOCS" / "A.TXT"), "aaaaaaaaaa");
    EXPECT_EQ(d.read(d.home() / "DOCS" / "#README.TXT"), "x");
}

}  // namespace
