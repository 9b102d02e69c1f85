// Copying, deleting and new folders on the headless desktop with real
// folders: drops onto folder items and the other panel, whole trees with
// their times and attributes, copies onto themselves and into themselves
// (also through a second drive letter on the same place), deletes with and
// without the count dialog, and the limits of depth.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;
namespace fs = e2e::fs;

// Panel 0 a single window on path0 at the top, panel 1 a single window on
// path1 below it (handle 2; its rows start at y 289, 16 pixels apart).
std::string settings(const std::string& path0, const std::string& path1, const std::string& desktop = "") {
    return "[Desktop]\r\nSaveOnExit=0\r\n" + desktop +
           "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           path0 +
           "\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey="
           "0\r\nPath=" +
           path1 + "\r\nMask=*.*\r\n";
}

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }
int row_y(int n) { return 297 + 16 * n; }
std::string row(int n) { return "click 100 " + std::to_string(row_y(n)); }
const std::string copy_to_other = menu(obj_menu_title_file, obj_menu_copy_to_other);
const std::string delete_item = menu(obj_menu_title_file, obj_menu_delete);

std::string alert_lines(const nlohmann::json& d) {
    return d.is_object() && d["alert"].is_object() ? d["alert"]["lines"].dump() : "";
}

// What a copy must keep of each file: size, time, content and the write bit.
struct Node {
    bool folder;
    uintmax_t size;
    long long mtime;
    bool writable;
    std::string content;
    bool operator==(const Node&) const = default;
};

std::map<std::string, Node> snapshot(const fs::path& root) {
    std::map<std::string, Node> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        stat(e.path().c_str(), &st);
        Node n{e.is_directory(), 0, 0, (st.st_mode & S_IWUSR) != 0, ""};
        if (!n.folder) {
            n.size = e.file_size();
            // DOS keeps times to two seconds.
            n.mtime = (long long)st.st_mtime / 2;
            std::ifstream in(e.path(), std::ios::binary);
            n.content.assign(std::istreambuf_iterator<char>(in), {});
        }
        out[fs::relative(e.path(), root).string()] = n;
    }
    return out;
}

void set_time(const fs::path& p, int days_ago) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * days_ago));
}

// C:\SRC: rows 0 "..", 1 SUB (empty), 2 TREE, 3 A.TXT.  TREE holds files
// of several sizes, a hidden one, a read-only one and nested folders, all
// with old times.
void source_tree(Desktop& d) {
    fs::path src = d.home() / "SRC";
    fs::create_directories(src / "SUB");
    d.file(src / "A.TXT", "alpha");
    d.file(src / "TREE" / "BIG.BIN", std::string(200000, 'b'));
    d.file(src / "TREE" / "EMPTY.DAT", "");
    d.file(src / "TREE" / ".HIDDEN", "secret");
    d.file(src / "TREE" / "RO.TXT", "keep me");
    d.file(src / "TREE" / "L1" / "L2" / "DEEP.TXT", "deep");
    fs::create_directories(src / "TREE" / "L1" / "NOTHING");
    int age = 3;
    for (const auto& e : fs::recursive_directory_iterator(src / "TREE"))
        if (!e.is_directory()) set_time(e.path(), age++);
    fs::permissions(src / "TREE" / "RO.TXT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST(FileOps, DropsAndCopiesKeepTreesWhole) {
    for (int confirm = 0; confirm < 2; ++confirm) {
        SCOPED_TRACE(confirm ? "with the count dialog" : "without the count dialog");
        Desktop d;
        source_tree(d);
        fs::create_directories(d.home() / "DST");
        d.file(d.config() / "TOLBERN.INI",
               settings("C:\\DST\\*.*", "C:\\SRC\\*.*", confirm ? "ConfirmCopy=1\r\n" : "ConfirmCopy=0\r\n"));
        std::vector<std::string> script = {
            "wait 2500",
            // A.TXT dragged onto the folder item SUB.
            "drag 100 " + std::to_string(row_y(3)) + " 100 " + std::to_string(row_y(1)), "wait 300"};
        if (confirm) script.insert(script.end(), {"dump asked.json", "key Enter", "wait 300"});
        script.insert(script.end(), {row(2), "wait 600", copy_to_other, "wait 300"});
        if (confirm) script.insert(script.end(), {"key Enter", "wait 300"});
        // A.TXT dragged onto the other panel's empty space.
        script.insert(script.end(), {"drag 100 " + std::to_string(row_y(3)) + " 600 200", "wait 300"});
        if (confirm) script.insert(script.end(), {"key Enter", "wait 300"});
        script.insert(script.end(), {"dump done.json", "key Ctrl+Q"});
        // Hidden files are the host's dot files, shown with --dotfiles.
        ASSERT_EQ(d.run(script, "--dotfiles"), 0) << d.read(d.root() / "out.txt");

        EXPECT_EQ(d.read(d.home() / "SRC" / "SUB" / "A.TXT"), "alpha");
        EXPECT_EQ(d.read(d.home() / "DST" / "A.TXT"), "alpha");
        if (confirm) {
            nlohmann::json asked = d.dump("asked.json");
            EXPECT_FALSE(asked["dialog"].is_null());
            EXPECT_TRUE(Desktop::shows(asked, "Files to copy:"));
        }
        std::map<std::string, Node> from = snapshot(d.home() / "SRC" / "TREE");
        std::map<std::string, Node> to = snapshot(d.home() / "DST" / "TREE");
        // The hidden file is copied under its DOS name, which the host does
        // not hide.
        ASSERT_TRUE(from.count(".HIDDEN"));
        EXPECT_EQ(from.size(), to.size());
        for (const auto& [name, node] : from) {
            if (name == ".HIDDEN") continue;
            ASSERT_TRUE(to.count(name)) << name;
            EXPECT_TRUE(to[name] == node) << name;
        }
        bool hidden_copied = false;
        for (const auto& [name, node] : to)
            if (node.content == "secret") hidden_copied = true;
        EXPECT_TRUE(hidden_copied);
        // No temporary file is left beside the copies.
        for (const auto& e : fs::directory_iterator(d.home() / "DST"))
            EXPECT_TRUE(e.path().filename() == "TREE" || e.path().filename() == "A.TXT") << e.path();
        nlohmann::json done = d.dump("done.json");
        EXPECT_TRUE(done["dialog"].is_null());
        EXPECT_EQ(alert_lines(done), "");
    }
}

// Both panels on C:\SRC: a copy of A.TXT lands on itself.  Whatever is
// typed, the source is never emptied.
TEST(FileOps, ACopyOntoItselfAsksAndNeverTruncates) {
    struct Case {
        std::vector<std::string> answer;
        const char* note;
    } cases[] = {
        {{"key Enter"}, "left empty: skipped"},
        {{"type A.TXT", "key Enter", "wait 300", "dump again.json", "key Alt+S"},
         "its own name: asked again"},
        {{"type B.TXT", "key Enter"}, "a new name: copied beside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Desktop d;
        source_tree(d);
        d.file(d.config() / "TOLBERN.INI", settings("C:\\SRC\\*.*", "C:\\SRC\\*.*", "ConfirmReplace=0\r\n"));
        std::vector<std::string> script = {"wait 2500",   row(3),     "wait 600",
                                           copy_to_other, "wait 300", "dump conflict.json"};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        script.insert(script.end(), {"wait 300", "dump done.json", "key Ctrl+Q"});
        ASSERT_EQ(d.run(script), 0) << d.read(d.root() / "out.txt");
        nlohmann::json conflict = d.dump("conflict.json");
        EXPECT_TRUE(Desktop::shows(conflict, "Name already in use"));
        EXPECT_EQ(d.read(d.home() / "SRC" / "A.TXT"), "alpha");
        if (c.answer[0] == "type A.TXT") {
            EXPECT_TRUE(Desktop::shows(d.dump("again.json"), "Name already in use"));
        }
        bool beside = fs::exists(d.home() / "SRC" / "B.TXT");
        EXPECT_EQ(beside, c.answer[0] == "type B.TXT");
        if (beside) {
            EXPECT_EQ(d.read(d.home() / "SRC" / "B.TXT"), "alpha");
        }
        EXPECT_TRUE(d.dump("done.json")["dialog"].is_null());
    }
}

// An existing target is replaced only by a complete copy; with the
// question on, Skip keeps it.
TEST(FileOps, AnExistingTargetIsReplacedOrKept) {
    struct Case {
        const char* replace;
        std::vector<std::string> answer;
        const char* expect;
    } cases[] = {
        {"ConfirmReplace=0\r\n", {}, "alpha"},
        {"ConfirmReplace=1\r\n", {"key Enter"}, "alpha"},
        {"ConfirmReplace=1\r\n", {"key Alt+S"}, "old target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.replace) + std::to_string(c.answer.size()));
        Desktop d;
        source_tree(d);
        d.file(d.home() / "DST" / "A.TXT", "old target");
        d.file(d.config() / "TOLBERN.INI", settings("C:\\DST\\*.*", "C:\\SRC\\*.*", c.replace));
        std::vector<std::string> script = {"wait 2500", row(3), "wait 600", copy_to_other, "wait 300"};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        script.insert(script.end(), {"wait 300", "dump done.json", "key Ctrl+Q"});
        ASSERT_EQ(d.run(script), 0) << d.read(d.root() / "out.txt");
        EXPECT_EQ(d.read(d.home() / "DST" / "A.TXT"), c.expect);
        int files = 0;
        for (const auto& e : fs::directory_iterator(d.home() / "DST")) files += e.is_regular_file();
        EXPECT_EQ(files, 1) << "no temporary or set-aside file stays";
    }
}

// A folder copied into its own subfolder is refused whatever the spelling
// of the paths; a folder copied into the folder that holds it asks for a
// new name; a target folder of the same name is merged.
TEST(FileOps, CopiesIntoThemselvesAreRefusedAndSameNamesMerge) {
    {
        Desktop d;
        source_tree(d);
        d.file(d.config() / "TOLBERN.INI", settings("c:\\src\\tree\\l1\\*.*", "C:\\SRC\\*.*"));
        ASSERT_EQ(d.run({"wait 2500", row(2), "wait 600", copy_to_other, "wait 300", "dump refused.json",
                         "key Enter", "wait 300", "key Ctrl+Q"}),
                  0)
            << d.read(d.root() / "out.txt");
        EXPECT_NE(alert_lines(d.dump("refused.json")).find("cannot go into itself"), std::string::npos)
            << alert_lines(d.dump("refused.json"));
        EXPECT_FALSE(fs::exists(d.home() / "SRC" / "TREE" / "L1" / "TREE"));
    }
    {
        // TREE onto C:\SRC itself: the conflict dialog; a new name copies it.
        Desktop d;
        source_tree(d);
        d.file(d.config() / "TOLBERN.INI", settings("C:\\SRC\\*.*", "C:\\SRC\\*.*"));
        ASSERT_EQ(d.run({"wait 2500", row(2), "wait 600", copy_to_other, "wait 300", "dump asked.json",
                         "type TREE2", "key Enter", "wait 600", "key Ctrl+Q"}),
                  0)
            << d.read(d.root() / "out.txt");
        EXPECT_TRUE(Desktop::shows(d.dump("asked.json"), "Name already in use"));
        EXPECT_EQ(d.read(d.home() / "SRC" / "TREE2" / "L1" / "L2" / "DEEP.TXT"), "deep");
    }
    // Into C:\DST, which has a TREE, and dropped onto that TREE's item
    // itself (window 1's row 1): both merge into C:\DST\TREE.
    for (const std::string& how : {copy_to_other, std::string("drag 100 329 100 100")}) {
        SCOPED_TRACE(how);
        Desktop d;
        source_tree(d);
        d.file(d.home() / "DST" / "TREE" / "MINE.TXT", "mine");
        d.file(d.home() / "DST" / "TREE" / "L1" / "OWN.TXT", "own");
        d.file(d.config() / "TOLBERN.INI", settings("C:\\DST\\*.*", "C:\\SRC\\*.*"));
        ASSERT_EQ(d.run({"wait 2500", row(2), "wait 600", how, "wait 600", "key Ctrl+Q"}), 0)
            << d.read(d.root() / "out.txt");
        EXPECT_EQ(d.read(d.home() / "DST" / "TREE" / "MINE.TXT"), "mine");
        EXPECT_EQ(d.read(d.home() / "DST" / "TREE" / "L1" / "OWN.TXT"), "own");
        EXPECT_EQ(d.read(d.home() / "DST" / "TREE" / "L1" / "L2" / "DEEP.TXT"), "deep");
        EXPECT_FALSE(fs::exists(d.home() / "DST" / "TREE" / "TREE"));
    }
}

// A second drive letter on C:'s folder, or on a folder inside it: the
// copy checks know the place whichever letter names it.  A file copied
// onto itself asks for another name and keeps its contents; a folder into
// itself is refused; a folder onto the folder that holds it asks for a name.
TEST(FileOps, TwoLettersOnOnePlaceAreOnePlace) {
    struct Case {
        const char* note;
        const char* drive_d;  // below the home folder; "" the home folder itself
        const char* target;   // panel 0, where the copy goes
        const char* source;   // panel 1, where the item is picked
        int item_row;         // its row there (a root has no ".." row)
        std::vector<std::string> answer;
    } cases[] = {
        {"file onto itself, D: on C:'s folder", "", "C:\\SRC\\*.*", "D:\\SRC\\*.*", 3, {"key Enter"}},
        {"file onto itself, D: on C:\\SRC", "SRC", "C:\\SRC\\*.*", "D:\\*.*", 2, {"key Enter"}},
        {"folder into itself, D: on C:'s folder",
         "",
         "D:\\SRC\\TREE\\L1\\*.*",
         "C:\\SRC\\*.*",
         2,
         {"key Enter"}},
        {"folder into itself, D: on the folder", "SRC/TREE", "D:\\*.*", "C:\\SRC\\*.*", 2, {"key Enter"}},
        {"folder onto its parent", "", "D:\\SRC\\*.*", "C:\\SRC\\*.*", 2, {"type TREE2", "key Enter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Desktop d;
        source_tree(d);
        d.file(d.config() / "TOLBERN.INI", settings(c.target, c.source, "ConfirmReplace=0\r\n"));
        std::vector<std::string> script = {"wait 2500",   row(c.item_row), "wait 600",
                                           copy_to_other, "wait 300",      "dump asked.json"};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        script.insert(script.end(), {"wait 600", "dump done.json", "key Ctrl+Q"});
        ASSERT_EQ(d.run(script, "--drive 'D=" + (d.home() / c.drive_d).string() + "'"), 0)
            << d.read(d.root() / "out.txt");
        nlohmann::json asked = d.dump("asked.json");
        std::string note = c.note;
        if (note.rfind("file", 0) == 0) {
            EXPECT_TRUE(Desktop::shows(asked, "Name already in use"));
            EXPECT_EQ(d.read(d.home() / "SRC" / "A.TXT"), "alpha");
        } else if (note.rfind("folder into", 0) == 0) {
            EXPECT_NE(alert_lines(asked).find("cannot go into itself"), std::string::npos)
                << alert_lines(asked);
            EXPECT_FALSE(fs::exists(d.home() / "SRC" / "TREE" / "L1" / "TREE"));
            EXPECT_FALSE(fs::exists(d.home() / "SRC" / "TREE" / "TREE"));
        } else {
            EXPECT_TRUE(Desktop::shows(asked, "Name already in use"));
            EXPECT_EQ(d.read(d.home() / "SRC" / "TREE2" / "L1" / "L2" / "DEEP.TXT"), "deep");
        }
        EXPECT_EQ(snapshot(d.home() / "SRC" / "TREE").size(), 8u) << "the source tree is whole";
        nlohmann::json done = d.dump("done.json");
        EXPECT_TRUE(done["dialog"].is_null());
        EXPECT_EQ(alert_lines(done), "");
    }
}

TEST(FileOps, DeleteAsksOnlyWhenConfirmationIsOn) {
    for (int confirm = 0; confirm < 2; ++confirm) {
        SCOPED_TRACE(confirm ? "confirmed" : "unconfirmed");
        Desktop d;
        source_tree(d);
        fs::permissions(d.home() / "SRC" / "TREE" / "RO.TXT", fs::perms::owner_write, fs::perm_options::add);
        d.file(d.config() / "TOLBERN.INI",
               settings("C:\\*.*", "C:\\SRC\\*.*", confirm ? "ConfirmDelete=1\r\n" : "ConfirmDelete=0\r\n"));
        // The clicks are apart by more than the double-click time.
        std::vector<std::string> script = {
            "wait 2500", row(2),      "wait 600", "click 100 " + std::to_string(row_y(3)) + " shift",
            "wait 600",  delete_item, "wait 300", "dump asked.json"};
        if (confirm) script.insert(script.end(), {"key Enter", "wait 300"});
        script.insert(script.end(), {"wait 300", "dump done.json", "key Ctrl+Q"});
        // With --dotfiles the hidden file is deleted too, so TREE can go.
        ASSERT_EQ(d.run(script, "--dotfiles"), 0) << d.read(d.root() / "out.txt");
        nlohmann::json asked = d.dump("asked.json");
        EXPECT_EQ(!asked["dialog"].is_null(), confirm == 1);
        EXPECT_EQ(Desktop::shows(asked, "Files to delete:"), confirm == 1);
        if (confirm) {
            // Six files (the hidden one too) and four folders: TREE, L1, L2, NOTHING.
            bool counts = false;
            for (const auto& o : asked["objects"])
                if (o.value("index", -1) == obj_delete_count_file_count &&
                    o.value("text", "").find('6') != std::string::npos)
                    counts = true;
            EXPECT_TRUE(counts) << asked["objects"].dump();
        }
        EXPECT_FALSE(fs::exists(d.home() / "SRC" / "TREE"));
        EXPECT_FALSE(fs::exists(d.home() / "SRC" / "A.TXT"));
        EXPECT_TRUE(fs::exists(d.home() / "SRC" / "SUB"));
        EXPECT_FALSE(Desktop::shows(d.dump("done.json"), "A.TXT"));
    }
}

// The name field takes file-name characters alone; a name without a base
// part is refused with an alert and the dialog comes back.
TEST(FileOps, NewFolderTakesOnlyLegalNames) {
    struct Case {
        const char* typed;
        const char* made;  // "" for nothing
    } cases[] = {
        {"NEWDIR.X", "NEWDIR.X"},
        {"A*B:C?\\D", "ABCD"},
        {".TXT", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Desktop d;
        fs::create_directories(d.home() / "SRC");
        d.file(d.config() / "TOLBERN.INI", settings("C:\\*.*", "C:\\SRC\\*.*"));
        std::vector<std::string> script = {"wait 2500",
                                           "click 600 " + std::to_string(row_y(4)),
                                           "wait 600",
                                           menu(obj_menu_title_file, obj_menu_new_folder),
                                           "wait 300",
                                           "dump asked.json",
                                           std::string("type ") + c.typed,
                                           "key Enter",
                                           "wait 600",
                                           "dump done.json"};
        if (!c.made[0]) script.insert(script.end(), {"key Enter", "wait 300", "key Esc", "wait 300"});
        script.push_back("key Ctrl+Q");
        ASSERT_EQ(d.run(script), 0) << d.read(d.root() / "out.txt");
        EXPECT_TRUE(Desktop::shows(d.dump("asked.json"), "New folder"));
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(d.home() / "SRC")) made.push_back(e.path().filename());
        nlohmann::json done = d.dump("done.json");
        if (c.made[0]) {
            EXPECT_EQ(made, std::vector<std::string>{c.made});
            EXPECT_TRUE(Desktop::shows(done, std::string(c.made).substr(0, 4)));
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_NE(alert_lines(done).find("is not a name DOS can take"), std::string::npos)
                << alert_lines(done);
        }
    }
}

// Ten levels below the start are walked; a folder deeper than that is an
// error that is reported, never a copy that silently leaves it out.
TEST(FileOps, FoldersBeyondTenLevelsAreReported) {
    Desktop d;
    fs::path deep = d.home() / "SRC" / "TREE";
    for (int i = 1; i <= 11; ++i) deep /= "D" + std::to_string(i);
    d.file(deep / "LAST.TXT", "last");
    fs::create_directories(d.home() / "DST");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\DST\\*.*", "C:\\SRC\\*.*", "ConfirmDelete=0\r\n"));
    ASSERT_EQ(d.run({"wait 2500", row(1), "wait 600", copy_to_other, "wait 300", "dump copied.json",
                     "key Enter", "wait 300", row(1), "wait 600", delete_item, "wait 300",
                     "dump deleted.json", "key Enter", "wait 300", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_NE(alert_lines(d.dump("copied.json")).find("ten levels"), std::string::npos)
        << alert_lines(d.dump("copied.json"));
    EXPECT_FALSE(fs::exists(d.home() / "DST" / fs::relative(deep, d.home() / "SRC") / "LAST.TXT"));
    EXPECT_NE(alert_lines(d.dump("deleted.json")), "");
    EXPECT_EQ(d.read(deep / "LAST.TXT"), "last");
}

}  // namespace

namespace {

// A disk too small for the copy: alert 72, no partial file, and the old
// target as it was.  Needs a small file system of its own (tmpfs, root).
TEST(FileOps, AFullDiskKeepsTheOldTarget) {
    Desktop d;
    fs::path disk = d.root() / "disk";
    fs::create_directories(disk);
    std::string mount = "mount -t tmpfs -o size=128k tmpfs '" + disk.string() + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "a size-limited tmpfs needs root; the full-disk copy is not tested";
    struct Unmount {
        fs::path p;
        ~Unmount() { std::system(("umount '" + p.string() + "'").c_str()); }
    } unmount{disk};
    d.file(disk / "A.TXT", "old target");
    fs::create_directories(d.home() / "SRC");
    d.file(d.home() / "SRC" / "A.TXT", std::string(400000, 'n'));
    d.file(d.config() / "TOLBERN.INI", settings("D:\\*.*", "C:\\SRC\\*.*", "ConfirmReplace=0\r\n"));
    ASSERT_EQ(d.run({"wait 2500", row(1), "wait 600", copy_to_other, "wait 300", "dump full.json",
                     "key Enter", "wait 300", "key Ctrl+Q"},
                    "--drive D=" + disk.string()),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_NE(alert_lines(d.dump("full.json")).find("target disk is full"), std::string::npos)
        << alert_lines(d.dump("full.json"));
    EXPECT_EQ(d.read(disk / "A.TXT"), "old target");
    int files = 0;
    for (const auto& e : fs::directory_iterator(disk)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace
