// Drive trees: branch characters, the updates when folders are made,
// removed and renamed, the folder of a selected line, scanning a drive of
// the stand-in DOS, tree files and the tree cache.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "tree/drive_tree.h"
#include "windows/panel_env.h"
#include "windows/records.h"

namespace {

// Tree characters as the fixture sets them: tee T, corner L, leaf o,
// vertical line |.
class Tree : public PanelEnvTest {
protected:
    // A fatal assertion in the base SetUp returns from that function alone, so the check is what
    // keeps this one from setting up windows on a half-made environment.
    void SetUp() override {
        PanelEnvTest::SetUp();
        if (HasFatalFailure()) return;
        // Records 2 and 3 are the panels' tree halves.
        for (int i = 2; i < 4; ++i) {
            window_pool[i].kind = kind_tree_half;
            window_pool[i].handle = int16_t(i + 1);
        }
        // One of the two tree windows gets a listing here. A test that needs a second holder sets
        // record 3 itself.
        window_pool[2].listing = &listing_;
        std::memset(&listing_, 0, sizeof listing_);
    }
    // The windows point at the fixture's own listing_ or at a listing local to a test body, which
    // is gone by now. The pointers are cleared before the base class takes its environment down.
    void TearDown() override {
        for (DirWindow& w : window_pool) w.listing = nullptr;
        PanelEnvTest::TearDown();
    }
    // Lines as "level:name", the root first.
    static void build(DirListing* l, const std::vector<std::string>& lines) {
        // Turns each text into one pool entry and chains them in the given order, which has to be
        // that of the display: a folder directly followed by its subfolders. Branches, marks and
        // the entry count are not set here but left to compute_branches at the end.
        FileEntry* prev = nullptr;
        for (const std::string& s : lines) {
            FileEntry* e = alloc_entry();
            // The digit test keeps "C:\" whole, since it too has a colon in second place. "1:A1"
            // splits into level 1 and the name A1.
            bool leveled = s.size() > 2 && s[1] == ':' && s[0] >= '0' && s[0] <= '9';
            int level = leveled ? s[0] - '0' : 0;
            std::string name = leveled ? s.substr(2) : s;
            std::snprintf(e->name, sizeof e->name, "%s", name.c_str());
            // The level sits in the upper four bits, with 1 in the lower ones: level 2 gives 33,
            // or 21h. The root gets level 0, the same as the folders directly in it, so its place
            // at the head of the chain is what tells it apart.
            e->line_kind = uint8_t(level * 16 + 1);
            e->attributes = attr_folder;
            if (prev)
                prev->next = e;
            else
                l->first_entry = e;
            prev = e;
        }
        compute_branches(l);
    }
    void build(const std::vector<std::string>& lines) { build(&listing_, lines); }
    // Gives one string per line, made of branch, mark and name: "L+A" is a last sibling A with the
    // mark '+'. The strings are copies and stay valid after the entries are freed.
    static std::vector<std::string> shown(const DirListing* l) {
        std::vector<std::string> out;
        for (FileEntry* e = l->first_entry; e; e = e->next)
            out.push_back(std::string(e->branch) + char(e->expand_mark) + e->name);
        return out;
    }
    std::vector<std::string> shown() { return shown(&listing_); }
    // Full paths of the lines of a chain, from their levels.
    static std::vector<std::string> paths(const DirListing* l) {
        // stack holds the names from below the root down to the current line. The root itself is
        // skipped, so a listing of the root alone, or an empty one, gives no paths.
        std::vector<std::string> out, stack;
        const FileEntry* root = l->first_entry;
        for (const FileEntry* e = root ? root->next : nullptr; e; e = e->next) {
            size_t level = size_t(e->line_kind >> 4);
            // Cutting the stack to the level drops the names of the branch just left. After A and
            // A1 it holds two names; B at level 0 cuts it to none and then stands alone, giving
            // C:\B.
            stack.resize(level);
            stack.push_back(e->name);
            std::string p = root->name;
            // The root's name already ends in a backslash, so the first name is joined without
            // one.
            for (size_t i = 0; i < stack.size(); ++i) p += (i ? "\\" : "") + stack[i];
            out.push_back(p);
        }
        // Sorting makes the result independent of the order in which the host file system reports
        // the folders.
        std::sort(out.begin(), out.end());
        return out;
    }
    DirListing listing_;
};

// The root is a line but is not counted as an entry, hence a count of 0 here.
TEST_F(Tree, RootAloneIsALeaf) {
    build({"C:\\"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"oC:\\"}));
    EXPECT_EQ(listing_.entry_count, 0);
}

TEST_F(Tree, BranchesMarksAndColumns) {
    build({"C:\\", "0:A", "1:A1", "1:A2", "2:A2X", "0:B"});
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "-C:\\",
                           "T-A",      // A has a later sibling B and children
                           "|ToA1",    // A's column continues; A1 has a sibling
                           "|L-A2",    // last child of A, with a child
                           "| LoA2X",  // A2 has no later sibling: blank column
                           "LoB",      // last line of the root
                       }));
    EXPECT_EQ(listing_.entry_count, 5);
}

// compute_branches runs a second time over a chain whose mark was changed by hand. It may replace
// the branches but must leave '+' alone, or folders would unfold at each update.
TEST_F(Tree, CollapsedFolderKeepsItsMark) {
    build({"C:\\", "0:A", "1:A1"});
    listing_.first_entry->next->expand_mark = '+';
    compute_branches(&listing_);
    EXPECT_EQ(shown()[1], "L+A");
}

// One update on a fresh tree. The path is the folder to be made, removed or renamed, and both
// trees are written out in full so that a wrong branch on a neighbouring line shows up too.
struct UpdateCase {
    const char* what;
    std::vector<std::string> lines;
    char op;  // a add, r remove, n rename to NEW
    std::string path;
    std::vector<std::string> expected;  // empty: unchanged
};

TEST_F(Tree, AddRemoveAndRename) {
    // Eleven names, D0 to D10, would need level 10, while the deepest level a tree holds is 9.
    std::string deep = "C:";
    for (int i = 0; i < 11; ++i) deep += "\\D" + std::to_string(i);
    // A new folder is expected ahead of its existing siblings, so adding N beside X gives N the
    // tee and leaves X the corner. Removal must also mend the lines around the gap: when B goes, A
    // turns from tee to corner, and a parent that loses its last child becomes a leaf.
    const UpdateCase cases[] = {
        {"a folder in a leaf", {"C:\\", "0:A"}, 'a', "C:\\A\\N", {"-C:\\", "L-A", " LoN"}},
        {"first among listed subfolders",
         {"C:\\", "0:A", "1:X"},
         'a',
         "C:\\A\\N",
         {"-C:\\", "L-A", " ToN", " LoX"}},
        {"in the root of an empty drive", {"C:\\"}, 'a', "C:\\N", {"-C:\\", "LoN"}},
        {"in the root beside others", {"C:\\", "0:A"}, 'a', "C:\\N", {"-C:\\", "ToN", "LoA"}},
        {"below a collapsed folder",
         {"C:\\", "0:A", "1:X"},
         'a',
         "C:\\A\\X\\N",
         {"-C:\\", "L-A", " L-X", "  LoN"}},
        {"parent not in the tree", {"C:\\", "0:A"}, 'a', "C:\\Q\\N", {}},
        {"a name longer than DOS allows", {"C:\\", "0:A"}, 'a', "C:\\A\\ABCDEFGHIJKLMN", {}},
        {"too deep", {"C:\\", "0:A"}, 'a', deep, {}},
        {"another drive", {"C:\\", "0:A"}, 'a', "D:\\A\\N", {}},
        {"the last of several", {"C:\\", "0:A", "1:A1", "0:B"}, 'r', "C:\\B", {"-C:\\", "L-A", " LoA1"}},
        {"the only child", {"C:\\", "0:A", "1:A1"}, 'r', "C:\\A\\A1", {"-C:\\", "LoA"}},
        {"a middle sibling", {"C:\\", "0:A", "0:B", "0:C"}, 'r', "C:\\B", {"-C:\\", "ToA", "LoC"}},
        {"a folder of the same name elsewhere",
         {"C:\\", "0:A", "1:X", "0:X"},
         'r',
         "C:\\X",
         {"-C:\\", "L-A", " LoX"}},
        {"not in the tree", {"C:\\", "0:A"}, 'r', "C:\\A\\Q", {}},
        {"the root", {"C:\\", "0:A"}, 'r', "C:\\", {}},
        {"renamed", {"C:\\", "0:A", "1:A1"}, 'n', "C:\\A\\A1", {"-C:\\", "L-A", " LoNEW"}},
        {"renamed too deep", {"C:\\", "0:A"}, 'n', deep, {}},
    };
    for (const UpdateCase& c : cases) {
        // The chain of the round before has been returned to the pool, so the old pointer must not
        // be followed.
        listing_.first_entry = nullptr;
        build(c.lines);
        // Taken before the update, because a case with an empty expected list has to leave the
        // tree exactly as it was.
        std::vector<std::string> before = shown();
        if (c.op == 'a') tree_add_folder(c.path.c_str());
        if (c.op == 'r') tree_remove_folder(c.path.c_str());
        if (c.op == 'n') tree_rename_folder(c.path.c_str(), "NEW");
        EXPECT_EQ(shown(), c.expected.empty() ? before : c.expected) << c.what;
        // The count has to follow the chain in refused updates as well. The root's line is the one
        // subtracted.
        EXPECT_EQ(listing_.entry_count, int(shown().size()) - 1) << c.what;
        free_entries_plain(listing_.first_entry);
    }
}

// Two windows hold separate chains of the same drive, and the cache shares its chain with the
// first window. An update has to reach both chains, and the shared one must be changed once
// although it can be found in two places; a second insertion there would make the two displays
// differ.
TEST_F(Tree, EveryCopyHeldByTheTreeWindowsIsUpdated) {
    DirListing other;
    std::memset(&other, 0, sizeof other);
    window_pool[3].listing = &other;
    build({"C:\\", "0:A"});
    build(&other, {"C:\\", "0:A"});
    // Index 2 is drive C, counting from A as 0.
    tree_cache[2] = listing_.first_entry;
    tree_add_folder("C:\\A\\N");
    EXPECT_EQ(shown(&other), shown());
    EXPECT_EQ(other.entry_count, 2);
    tree_rename_folder("C:\\A\\N", "M");
    EXPECT_EQ(shown(&other), shown());
    tree_remove_folder("C:\\A\\M");
    EXPECT_EQ(shown(&other), (std::vector<std::string>{"-C:\\", "LoA"}));
    EXPECT_EQ(other.entry_count, 1);
    // The cache would otherwise keep pointing at entries that the next lines give back to the
    // pool.
    tree_cache[2] = nullptr;
    free_entries_plain(other.first_entry);
    free_entries_plain(listing_.first_entry);
}

// The directory taken from a selected line is the one that contains the folder, not the folder
// itself: selecting DEEP gives C:\A\A1\*.*. The root has no folder above it and gives its own
// path, as does a tree with nothing selected.
TEST_F(Tree, FolderOfTheSelectedLine) {
    build({"C:\\", "0:A", "1:A1", "2:DEEP", "0:B"});
    // Lines scrolled out or hidden have no object; object 6 is line B's.
    FileEntry* line[5];
    int i = 0;
    for (FileEntry* e = listing_.first_entry; e; e = e->next) line[i++] = e;
    // Ties line n to its object and selects that object, after clearing what the previous row left
    // behind. A negative n stops after the clearing, so no line is selected.
    auto select = [&](int n) {
        for (int k = 0; k < 5; ++k) line[k]->object_ref = -1;
        for (int k = first_item_object; k < first_item_object + 5; ++k) ContentsTree[k].object_state = 0;
        if (n < 0) return;
        line[n]->object_ref = int16_t(first_item_object + n);
        ContentsTree[first_item_object + n].object_state = st_selected;
    };
    struct Row {
        int selected;
        const char* spec;
    } rows[] = {{0, "C:\\*.*"},        {1, "C:\\*.*"}, {2, "C:\\A\\*.*"},
                {3, "C:\\A\\A1\\*.*"}, {4, "C:\\*.*"}, {-1, "C:\\*.*"}};
    for (const Row& r : rows) {
        select(r.selected);
        set_tree_listing_dir(&listing_);
        EXPECT_STREQ(listing_.path_spec, r.spec) << r.selected;
    }
    free_entries_plain(listing_.first_entry);
}

// Scanning drive C of the stand-in DOS, and the tree files in its root.
class Scan : public Tree {
protected:
    // Opens drive C the way a window would: the path names the drive and open_tree fills the
    // listing from the cache, the tree file or a scan. The caller has to release the result with
    // free_listing, which may write the tree file.
    DirListing* tree() {
        DirListing* l = alloc_listing();
        std::strcpy(l->path_spec, "C:\\*.*");
        EXPECT_EQ(open_tree(l, 0), 1);
        return l;
    }
    // The tests take an empty path to mean that the file does not exist.
    std::filesystem::path tree_file() { return host_file("TOLBTREE.$$C"); }
    struct Rec {
        const char* name;
        int level;
        const char* branch;
        char mark;
    };
    // Writes the low and high byte of the count, then records of 46 bytes. The count is passed
    // apart from the records so that a test can make the two disagree.
    void write_tree_file(int count, const std::vector<Rec>& recs) {
        std::string bytes;
        bytes += char(count & 0xFF);
        bytes += char(count >> 8);
        for (const Rec& r : recs) {
            std::string rec(46, '\0');
            rec[5] = 0x10;
            // The texts are cut to the room before the next field: a name has bytes 14 to 26, a
            // branch bytes 28 to 38. A name of 13 or more letters therefore fills its field
            // without a closing zero.
            std::memcpy(&rec[14], r.name, std::min<size_t>(std::strlen(r.name), 13));
            rec[27] = char(r.level * 16 + 1);
            std::memcpy(&rec[28], r.branch, std::min<size_t>(std::strlen(r.branch), 11));
            rec[39] = r.mark;
            bytes += rec;
        }
        // The stream is a temporary and is closed at the end of this statement, so the file is
        // complete before open_tree reads it.
        std::ofstream(dir / "TOLBTREE.$$C", std::ios::binary) << bytes;
    }
};

// Files get no line, so FILE.TXT is absent and six folders are counted. The cache takes the
// listing's own chain, not a copy, which makes this listing the owner of the tree.
TEST_F(Scan, FoldersTwoLevelsDeepAndTheirSiblings) {
    folder("A/A1/A1X");
    folder("A/A2");
    folder("B/B1");
    file("A/FILE.TXT");
    DirListing* l = tree();
    EXPECT_EQ(paths(l), (std::vector<std::string>{"C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A1X", "C:\\A\\A2",
                                                  "C:\\B", "C:\\B\\B1"}));
    EXPECT_EQ(l->entry_count, 6);
    EXPECT_EQ(dir_totals.folders, 6u);
    EXPECT_EQ(tree_cache[2], l->first_entry);
    free_listing(l);
}

TEST_F(Scan, ADriveWithoutFoldersIsTheRootAlone) {
    file("ONLY.TXT");
    DirListing* l = tree();
    EXPECT_EQ(shown(l), (std::vector<std::string>{"oC:\\"}));
    EXPECT_EQ(l->entry_count, 0);
    free_listing(l);
}

// Twelve nested folders, L0 to L11, of which levels 0 to 9 give ten lines. The cut is silent:
// open_tree still reports success.
TEST_F(Scan, FoldersDeeperThanTenLevelsAreLeftOut) {
    std::string p;
    for (int i = 0; i < 12; ++i) p += (i ? "/" : "") + std::string("L") + std::to_string(i);
    folder(p);
    DirListing* l = tree();
    EXPECT_EQ(l->entry_count, 10);
    int deepest = 0;
    for (FileEntry* e = l->first_entry; e; e = e->next) deepest = std::max(deepest, e->line_kind >> 4);
    EXPECT_EQ(deepest, 9);
    free_listing(l);
}

// Links inside the drive that lead back to a folder above, to the folder
// itself or to a sibling: each gets its line, none is entered again.
TEST_F(Scan, AFolderReachedTwiceIsEnteredOnce) {
    folder("A/A1");
    folder("B");
    // Link targets are relative to the folder holding the link. LOOP in A leads to the drive's
    // root, SELF to A, and TWIN in B to A as well, so entering TWIN would list A1 a second time.
    std::filesystem::create_directory_symlink("..", dir / "A/LOOP");
    std::filesystem::create_directory_symlink(".", dir / "A/SELF");
    std::filesystem::create_directory_symlink("../A", dir / "B/TWIN");
    DirListing* l = tree();
    EXPECT_EQ(paths(l), (std::vector<std::string>{"C:\\A", "C:\\A\\A1", "C:\\A\\LOOP", "C:\\A\\SELF", "C:\\B",
                                                  "C:\\B\\TWIN"}));
    free_listing(l);
}

TEST_F(Scan, ATreeIsKeptInItsFileAndReadBack) {
    folder("A/A1");
    folder("B");
    DirListing* l = tree();
    // Marks whichever folder the scan put first. A new scan would not bring back this '+', so
    // finding it later proves that the file was read.
    l->first_entry->next->expand_mark = '+';
    std::vector<std::string> before = shown(l);
    free_listing(l);
    // Freeing the listing that owns the cached chain writes the tree file and empties the cache,
    // which forces the next open to go to the file.
    EXPECT_EQ(tree_cache[2], nullptr);
    ASSERT_FALSE(tree_file().empty());
    // Read from the file, not scanned: a folder made behind its back is
    // not there, and the collapsed mark is.
    folder("NEW");
    l = tree();
    EXPECT_EQ(shown(l), before);
    EXPECT_EQ(l->entry_count, 3);
    free_listing(l);
    // Tree files of an earlier run are never trusted.
    init_tree_cache();
    EXPECT_TRUE(tree_file().empty());
}

// A record with an empty name counts towards the four in the header but gives no line. The folder
// REAL exists on the drive and not in the file, so its absence shows that the file was accepted.
TEST_F(Scan, DeletedRecordsAreSkipped) {
    folder("REAL");
    write_tree_file(4, {{"C:\\", 0, "", '-'}, {"A", 0, "T", 'o'}, {"", 0, "", 0}, {"B", 0, "L", 'o'}});
    DirListing* l = tree();
    EXPECT_EQ(shown(l), (std::vector<std::string>{"-C:\\", "ToA", "LoB"}));
    EXPECT_EQ(l->entry_count, 2);
    free_listing(l);
}

TEST_F(Scan, ADamagedFileIsDroppedAndTheDriveScanned) {
    folder("REAL");
    // Each case breaks one rule. The skipped level, for example, has a branch of three characters
    // as level 2 requires, so the missing level 1 is the reason for refusal; "LL" at level 0 is
    // one character too long.
    struct Damage {
        const char* what;
        int count;
        std::vector<Rec> recs;
    } cases[] = {
        {"count larger than the file", 5, {{"C:\\", 0, "", '-'}, {"A", 0, "L", 'o'}}},
        {"count smaller than the file", 1, {{"C:\\", 0, "", '-'}, {"A", 0, "L", 'o'}}},
        {"empty", 0, {}},
        {"a level skipped", 3, {{"C:\\", 0, "", '-'}, {"A", 0, "L", '-'}, {"B", 2, "  L", 'o'}}},
        {"a branch not one longer than the level", 2, {{"C:\\", 0, "", '-'}, {"A", 0, "LL", 'o'}}},
        {"a level above nine", 2, {{"C:\\", 0, "", '-'}, {"A", 12, "L", 'o'}}},
        {"the root of another drive", 2, {{"D:\\", 0, "", '-'}, {"A", 0, "L", 'o'}}},
        {"the root deleted", 2, {{"", 0, "", 0}, {"A", 0, "L", 'o'}}},
    };
    for (const Damage& d : cases) {
        write_tree_file(d.count, d.recs);
        DirListing* l = tree();
        // REAL is on the drive and in none of the files, so it can have come from a scan alone.
        EXPECT_EQ(paths(l), (std::vector<std::string>{"C:\\REAL"})) << d.what;
        EXPECT_TRUE(tree_file().empty()) << d.what;
        // The chain is taken out of the cache and freed by hand. Left to free_listing, it would be
        // written to the tree file, and left in the cache, it would be copied by the next case in
        // place of reading the damaged file.
        tree_cache[2] = nullptr;
        free_entries_plain(l->first_entry);
        l->first_entry = nullptr;
        free_listing(l);
    }
}

TEST_F(Scan, RecordsAreTakenAsFolderLinesWithBoundedTexts) {
    write_tree_file(2, {{"C:\\", 0, "", '-'}, {"ABCDEFGHIJKLMNOP", 0, "LLLLLLLLLLLLL", 'o'}});
    DirListing* l = alloc_listing();
    std::strcpy(l->path_spec, "C:\\*.*");
    open_tree(l, 0);
    // A branch longer than its level allows: the file is dropped.
    EXPECT_TRUE(tree_file().empty());
    free_listing(l);
    // Written after the listing is freed, because freeing may write a tree to this same file, and
    // a tree still in the cache would be used before the file.
    write_tree_file(2, {{"C:\\", 0, "", '-'}, {"ABCDEFGHIJKLMNOP", 0, "L", 'o'}});
    l = tree();
    ASSERT_NE(l->first_entry->next, nullptr);
    const FileEntry* a = l->first_entry->next;
    // The file holds the first 13 of the 16 letters with no closing zero. Loading keeps 12, the
    // length of a DOS name with its dot, so the text is properly ended.
    EXPECT_STREQ(a->name, "ABCDEFGHIJKL");
    EXPECT_EQ(a->attributes, attr_folder);
    EXPECT_EQ(a->assignment, nullptr);
    free_listing(l);
}

// Two listings must not share entries, as each is freed on its own. The first remains the owner in
// the cache, and freeing it is what writes the file.
TEST_F(Scan, ASecondListingOfTheDriveGetsACopy) {
    folder("A");
    DirListing* first = tree();
    DirListing* second = tree();
    EXPECT_NE(second->first_entry, first->first_entry);
    EXPECT_EQ(shown(second), shown(first));
    EXPECT_EQ(tree_cache[2], first->first_entry);
    // Freeing the copy neither writes the file nor forgets the original.
    free_listing(second);
    EXPECT_TRUE(tree_file().empty());
    EXPECT_EQ(tree_cache[2], first->first_entry);
    free_listing(first);
    EXPECT_EQ(tree_cache[2], nullptr);
    EXPECT_FALSE(tree_file().empty());
}

// With the listing gone, the tree exists in the file alone. The update has no chain to change
// there, so it removes the file, and the next open has to scan.
TEST_F(Scan, AnUpdateOutdatesAFileNoListingHolds) {
    folder("A");
    DirListing* l = tree();
    free_listing(l);
    ASSERT_FALSE(tree_file().empty());
    tree_add_folder("C:\\A\\N");
    EXPECT_TRUE(tree_file().empty());
}

TEST_F(Scan, APoolThatRunsOutWhileALineIsAddedDropsTheTree) {
    folder("A");
    DirListing* l = tree();
    // Updates look for trees through the windows, so the opened listing takes the place of the
    // fixture's own.
    window_pool[2].listing = l;
    // Drains the pool until alloc_entry returns null, which leaves no entry for the new line.
    std::vector<FileEntry*> taken;
    while (FileEntry* e = alloc_entry()) taken.push_back(e);
    tree_add_folder("C:\\A\\N");
    EXPECT_EQ(tree_cache[2], nullptr);
    // The entries go back before the second scan, which needs them for its own lines.
    for (FileEntry* e : taken) free_entry(e);
    // The tree that lacks the folder is never kept in a file.
    free_listing(l);
    window_pool[2].listing = nullptr;
    EXPECT_TRUE(tree_file().empty());
    // The folder is made on the drive now, so the fresh scan must find N, which the dropped tree
    // lacked.
    folder("A/N");
    l = tree();
    EXPECT_EQ(paths(l), (std::vector<std::string>{"C:\\A", "C:\\A\\N"}));
    free_listing(l);
}

}  // namespace
