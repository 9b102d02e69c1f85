// Masks, the display order of entries and the sort of a listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/desktop.h"
#include "core/desktop.h"
#include "windows/listing.h"
#include "windows/panel_env.h"
#include "windows/records.h"

namespace {

// One row holds a list of patterns separated by commas, a name, and 1 if a pattern of the list
// matches or 0 if none does.
struct MaskCase {
    const char* patterns;
    const char* name;
    int expected;
};

TEST(MaskMatches, PatternsAndLists) {
    // "A*" has no extension part and rejects AB.TXT, while a lone "*" takes names with and without
    // an extension. A '?' needs a character when more text follows, so "?B.TXT" rejects B.TXT, but
    // it may stay empty at the end of the name part, so "A?.TXT" takes A.TXT. In "A.TX,B" the
    // comma ends the first pattern while a T of A.TXT is left, and B fails as well.
    const MaskCase cases[] = {
        {"*.EXE", "PROG.EXE", 1},
        {"*.EXE", "PROG", 0},
        {"*.", "README", 1},
        {"A*.*", "AB.TXT", 1},
        {"A*", "AB.TXT", 0},
        {"*.E*", "X.EXE", 1},
        {"*.*", "ANYTHING.X", 1},
        {"*", "NOEXT", 1},
        {"*", "WITH.EXT", 1},
        {"?B.TXT", "AB.TXT", 1},
        {"?B.TXT", "B.TXT", 0},
        {"A?.TXT", "A.TXT", 1},
        {"*.TXT,*.DOC", "A.DOC", 1},
        {"*.TXT,*.DOC", "A.BAT", 0},
        {"*.EXE,*.BAT,*.COM", "GO.COM", 1},
        {"*.TX", "A.TXT", 0},
        {"*.TXT", "A.TX", 0},
        {"README", "README", 1},
        {"A*.TXT", "ABC.TXT", 1},
        {"A*.TXT", "BC.TXT", 0},
        {"*.?", "A.B", 1},
        // A pattern ends at ','; a name ends at ';' (a password may follow).
        {"A.TXT,", "A.TXT", 1},
        {"*.TXT", "A.TXT;SECRET", 1},
        {"A.TXT", "A.TXT;PW", 1},
        {"A.TX,B", "A.TXT", 0},
        // A lone '*' at the end of a list never reads past it.
        {"*.DOC,*", "X.Y", 1},
        {"*.DOC,*", "X", 1},
        // An empty list matches nothing but an empty name.
        {"", "A.TXT", 0},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(mask_matches(c.patterns, c.name), c.expected) << c.patterns << " / " << c.name;
}

class Entries : public ::testing::Test {
protected:
    // compare_entries is given two entries and no window, so the sort key comes from the record
    // whose handle is current_window. Handle 1 in record 0 puts window_pool[0].sort_key in force.
    void SetUp() override {
        std::memset(window_pool, 0, sizeof window_pool);
        window_pool[0].handle = 1;
        current_window = 1;
        pool_.assign(16, FileEntry{});
    }
    // Takes the next place in pool_ and clears it before filling it. The entries are handed out as
    // pointers, so pool_ must already be large enough for all calls and must not grow between
    // them.
    FileEntry* make(const char* name, uint8_t attr, uint32_t size, uint16_t date, uint16_t time) {
        FileEntry* e = &pool_[used_++];
        std::memset(e, 0, sizeof *e);
        std::snprintf(e->name, sizeof e->name, "%s", name);
        e->attributes = attr;
        e->size = size;
        e->date = date;
        e->time = time;
        return e;
    }
    std::vector<std::string> sorted(std::vector<FileEntry*> entries, int16_t key) {
        window_pool[0].sort_key = key;
        // sort_listing is given a count and one entry. The others reach it through sort_slots,
        // since make() leaves their next links null. It links them in order and returns the new
        // head, which the loop below follows.
        for (size_t i = 0; i < entries.size(); ++i) sort_slots[i] = entries[i];
        FileEntry* first = sort_listing(int(entries.size()), entries.empty() ? nullptr : entries[0]);
        std::vector<std::string> names;
        for (FileEntry* e = first; e; e = e->next) names.push_back(e->name);
        return names;
    }
    std::vector<FileEntry> pool_;
    size_t used_ = 0;
};

static uint16_t date_of(int year, int month, int day) {
    return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

TEST_F(Entries, ParentFirstThenFoldersThenByKey) {
    FileEntry* parent = make("..", attr_parent_item | attr_folder, 0, 0, 0);
    FileEntry* folder = make("ZDIR", attr_folder, 0, 0, 0);
    FileEntry* b = make("B.TXT", 0, 10, date_of(1995, 1, 1), 0);
    // 2044 is year 64 of the date, and 64 * 512 = 32768 sets the top bit of the 16 bits. Compared
    // as a signed value, this newest date would come out as the oldest.
    FileEntry* a = make("A.DOC", 0, 20, date_of(2044, 2, 1), 0);
    // The X ends the hex escape, so the name begins with the single byte 0x82. The size equals
    // that of A.DOC, which leaves their order under key 2 to the names.
    FileEntry* high = make("\x82X.TXT", 0, 20, date_of(1980, 1, 1), 0);
    // The entries go in with the parent item last and files before the folder, so leaving them as
    // they are satisfies no key.
    std::vector<FileEntry*> all = {b, a, folder, high, parent};
    // Names: bytes above 127 sort before ASCII (signed comparison).
    EXPECT_EQ(sorted(all, 0), (std::vector<std::string>{"..", "ZDIR", "\x82X.TXT", "A.DOC", "B.TXT"}));
    // Date: newest first, also for dates from 2044 on.
    EXPECT_EQ(sorted(all, 1), (std::vector<std::string>{"..", "ZDIR", "A.DOC", "B.TXT", "\x82X.TXT"}));
    // Size: largest first, equal sizes by name.
    EXPECT_EQ(sorted(all, 2), (std::vector<std::string>{"..", "ZDIR", "\x82X.TXT", "A.DOC", "B.TXT"}));
    // Type: by extension, then by name.
    EXPECT_EQ(sorted(all, 3), (std::vector<std::string>{"..", "ZDIR", "A.DOC", "\x82X.TXT", "B.TXT"}));
}

// s2 counts steps of two seconds, 0 to 29, as DOS stores them: time_of(9, 4, 29) is 9:04:58, just
// before 9:05:00.
static uint16_t time_of(int h, int m, int s2) { return uint16_t((h << 11) | (m << 5) | s2); }

// Reduces a comparison result to -1, 0 or 1, so that the tables depend on its sign and not on its
// size.
static int sign(int v) { return (v > 0) - (v < 0); }

// One comparison per row: the sort key and the expected order of a and b.
TEST_F(Entries, CompareEntriesPerKey) {
    // An expected -1 means that a comes first, 1 that b does, and 0 that neither the key nor its
    // tie-breaks tell them apart.
    struct Row {
        int16_t key;
        const char* a;
        uint8_t a_attr;
        uint32_t a_size;
        uint16_t a_date, a_time;
        const char* b;
        uint8_t b_attr;
        uint32_t b_size;
        uint16_t b_date, b_time;
        int expected;
    };
    const uint16_t d94 = date_of(1994, 5, 1), d95 = date_of(1995, 5, 1);
    const Row rows[] = {
        // The parent item and folders first, whatever the key.
        {2, "..", attr_parent_item | attr_folder, 0, 0, 0, "A", attr_folder, 0, 0, 0, -1},
        {1, "Z", attr_folder, 0, d94, 0, "A", 0, 0, d95, 0, -1},
        {0, "A", 0, 0, 0, 0, "Z", attr_folder, 0, 0, 0, 1},
        // Names: signed bytes, so 128..255 before ASCII; a prefix first.
        {0, "\xE1", 0, 0, 0, 0, "A", 0, 0, 0, 0, -1},
        {0, "AB", 0, 0, 0, 0, "ABC", 0, 0, 0, 0, -1},
        {0, "B", 0, 0, 0, 0, "B", 0, 0, 0, 0, 0},
        // Dates: newest first, by date, then hours, minutes, two seconds.
        {1, "A", 0, 0, d95, 0, "B", 0, 0, d94, 0, -1},
        {1, "A", 0, 0, date_of(2050, 1, 1), 0, "B", 0, 0, date_of(1980, 1, 1), 0, -1},
        {1, "A", 0, 0, d94, time_of(9, 0, 0), "B", 0, 0, d94, time_of(10, 0, 0), 1},
        {1, "A", 0, 0, d94, time_of(9, 5, 0), "B", 0, 0, d94, time_of(9, 4, 29), -1},
        {1, "A", 0, 0, d94, time_of(9, 5, 3), "B", 0, 0, d94, time_of(9, 5, 4), 1},
        {1, "A", 0, 0, d94, time_of(9, 5, 3), "B", 0, 0, d94, time_of(9, 5, 3), 0},
        // Sizes: largest first, unsigned; equal sizes by name.
        {2, "A", 0, 3000000000u, 0, 0, "B", 0, 5, 0, 0, -1},
        {2, "B", 0, 7, 0, 0, "A", 0, 7, 0, 0, 1},
        // Types: no extension first, then by extension, then by name.
        {3, "README", 0, 0, 0, 0, "A.BAT", 0, 0, 0, 0, -1},
        {3, "Z.BAT", 0, 0, 0, 0, "A.COM", 0, 0, 0, 0, -1},
        {3, "B.TXT", 0, 0, 0, 0, "A.TXT", 0, 0, 0, 0, 1},
        // Any other key: the first comes first.
        {9, "B", 0, 0, 0, 0, "A", 0, 0, 0, 0, -1},
    };
    for (const Row& r : rows) {
        // Each row uses the first two places of pool_ again. Without this the 18 rows would need
        // 36 places, and the pool has 16.
        used_ = 0;
        FileEntry* a = make(r.a, r.a_attr, r.a_size, r.a_date, r.a_time);
        FileEntry* b = make(r.b, r.b_attr, r.b_size, r.b_date, r.b_time);
        window_pool[0].sort_key = r.key;
        EXPECT_EQ(sign(compare_entries(a, b)), r.expected) << "key " << r.key << ": " << r.a << " / " << r.b;
    }
    used_ = 0;
    FileEntry* c = make("C:", attr_folder | attr_drive_item, 0, 0, 0);
    FileEntry* a = make("A:", attr_folder | attr_drive_item, 0, 0, 0);
    c->drive_letter = 'C';
    a->drive_letter = 'A';
    // Key 4 orders by drive letter. Both entries are folders, so the rule that puts folders first
    // does not decide, and C comes after A.
    window_pool[0].sort_key = 4;
    EXPECT_GT(compare_entries(c, a), 0);
}

// The Shell sort leaves every neighbouring pair in the comparison's order,
// for every key, and loses or repeats no entry.
TEST_F(Entries, ShellSortAgreesWithTheComparison) {
    // The pool is enlarged before the first make(), because a later assign would invalidate the
    // pointers collected in all.
    pool_.assign(300, FileEntry{});
    uint32_t seed = 12345;
    // A small linear congruential generator. The seed wraps at 32 bits, which is defined for
    // unsigned values, and the comma operator returns 15 of the upper bits, 0 to 32767. The lowest
    // bits are left out because they repeat after short periods.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<FileEntry*> all;
    for (int i = 0; i < 300; ++i) {
        char name[13];
        // The calls of next() in one argument list may run in any order, so the names can differ
        // between compilers. The checks below compare entries with each other and expect no
        // particular name.
        std::snprintf(name, sizeof name, "%c%c%u.%c", 'A' + int(next() % 26), 'A' + int(next() % 3),
                      unsigned(next() % 100), 'A' + int(next() % 4));
        uint8_t attr = next() % 7 == 0 ? attr_folder : 0;
        // 300 entries share 50 sizes and 40 dates, so equal values are certain and the tie-breaks
        // are used as well. The date is counted up as a plain number: 39 added to 1 January 1990
        // carries into the month and gives 8 February.
        all.push_back(
            make(name, attr, next() % 50, uint16_t(date_of(1990, 1, 1) + next() % 40), uint16_t(next())));
    }
    for (int16_t key = 0; key <= 3; ++key) {
        window_pool[0].sort_key = key;
        // The slots are loaded from all again for each key, so that no sort starts from the result
        // of the one before.
        for (size_t i = 0; i < all.size(); ++i) sort_slots[i] = all[i];
        FileEntry* first = sort_listing(int(all.size()), all[0]);
        std::vector<FileEntry*> seen;
        for (FileEntry* e = first; e; e = e->next) seen.push_back(e);
        // Ends the test if the chain has the wrong length, since the check of neighbours would not
        // notice a lost entry.
        ASSERT_EQ(seen.size(), all.size()) << "key " << key;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(compare_entries(seen[i - 1], seen[i]), 0) << "key " << key << " at " << i;
        // Sorting by address puts a repeated pointer next to itself. With 300 pointers in the
        // chain and none of them twice, no entry can be missing.
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    }
}

TEST(PathSpec, BuildAndSplit) {
    char out[256];
    ASSERT_EQ(build_path_spec('C', "DOS\\BIN", "*", "*", out), 1);
    EXPECT_STREQ(out, "C:\\DOS\\BIN\\*.*");
    // An empty folder stands for the root, and a single backslash then follows the drive.
    ASSERT_EQ(build_path_spec('D', "", "*", "*", out), 1);
    EXPECT_STREQ(out, "D:\\*.*");
    // With the drive and the mask this would be 3 + 240 + 4 = 247 characters. It is refused with
    // 0, although out has room for 256.
    std::string long_folder(240, 'A');
    EXPECT_EQ(build_path_spec('C', long_folder.c_str(), "*", "*", out), 0);

    char drive = 0, folder[256], name[13], ext[4];
    // split_path undoes build_path_spec: the folder comes back without the backslashes around it,
    // and as an empty string for the root.
    split_path("C:\\DOS\\BIN\\*.EXE", &drive, folder, name, ext);
    EXPECT_EQ(drive, 'C');
    EXPECT_STREQ(folder, "DOS\\BIN");
    EXPECT_STREQ(name, "*");
    EXPECT_STREQ(ext, "EXE");
    split_path("C:\\*.*", &drive, folder, name, ext);
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(name, "*");
}

// Folders read through the stand-in DOS.
class ReadListing : public PanelEnvTest {
protected:
    // The listing is created with the search *.* whatever mask is asked for. The mask goes into
    // the window record, and read_listing applies it to the entries it finds.
    DirWindow* window(const char* folder, const char* mask = "*.*", int16_t key = 0) {
        DirWindow* w = &window_pool[0];
        w->handle = 1;
        w->kind = 0;
        w->sort_key = key;
        std::strcpy(w->mask, mask);
        w->listing = new_listing('C', folder, "*", "*");
        return w;
    }
};

TEST_F(ReadListing, ParentFirstFoldersThenFilesWithTheirTotals) {
    file("DOCS/B.TXT", "12345");
    file("DOCS/A.TXT", "1234567");
    file("DOCS/#PROG.EXE", "123");
    folder("DOCS/SUB");
    folder("DOCS/INNER");
    DirWindow* w = window("DOCS");
    // A read that comes to the end of the folder returns 18; a folder that cannot be entered gives
    // 0.
    EXPECT_EQ(read_listing(w), 18);
    EXPECT_EQ(names(w->listing),
              (std::vector<std::string>{"", "INNER", "SUB", "#PROG.EXE", "A.TXT", "B.TXT"}));
    const FileEntry* parent = w->listing->first_entry;
    EXPECT_EQ(parent->attributes, attr_parent_item | attr_folder);
    // The count includes the parent item: 1 + 2 folders + 3 files.
    EXPECT_EQ(w->listing->entry_count, 6);
    // The listing adds up all three files, 5 + 7 + 3 = 15 bytes, while dir_totals leaves out
    // #PROG.EXE and comes to 12.
    EXPECT_EQ(w->listing->total_bytes, 15u);
    // The parent item is no folder of the count; '#' files are no files.
    EXPECT_EQ(dir_totals.folders, 2u);
    EXPECT_EQ(dir_totals.files, 2u);
    EXPECT_EQ(dir_totals.bytes, 12u);
    const FileEntry* prog = parent->next->next->next;
    EXPECT_TRUE(prog->attributes & attr_program_marker);
    // The folder is entered and its search path rewritten.
    EXPECT_STREQ(w->listing->path_spec, "C:\\DOCS\\*.*");
}

TEST_F(ReadListing, EmptyFolderAndRootBeginWithTheParent) {
    folder("EMPTY");
    DirWindow* w = window("EMPTY");
    read_listing(w);
    // The parent item is the single entry of an empty folder, and the folder total below stays 0
    // all the same.
    EXPECT_EQ(w->listing->entry_count, 1);
    EXPECT_EQ(dir_totals.folders, 0u);
    // The first listing has to give its entries back before w->listing is overwritten, as nothing
    // would lead to them afterwards.
    free_listing(w->listing);
    w->listing = new_listing('C', "", "*", "*");
    read_listing(w);
    ASSERT_NE(w->listing->first_entry, nullptr);
    EXPECT_TRUE(w->listing->first_entry->attributes & attr_parent_item);
    // The one folder counted in the root is EMPTY. The parent item is listed here too, although
    // the root has no folder above it.
    EXPECT_EQ(dir_totals.folders, 1u);
}

TEST_F(ReadListing, AMaskKeepsFoldersAndTheParent) {
    file("MIX/KEEP.TXT");
    file("MIX/DROP.DAT");
    file("MIX/ALSO.DAT");
    // The mask applies to files, so this folder stays in the listing although .DAT does not match
    // *.TXT.
    folder("MIX/INNER.DAT");
    folder("MIX/OTHER");
    // Counted before the read: the parent item, two folders and KEEP.TXT are to take four entries
    // from the pool, the two rejected files none.
    int before = free_entry_count();
    DirWindow* w = window("MIX", "*.TXT");
    read_listing(w);
    EXPECT_EQ(names(w->listing), (std::vector<std::string>{"", "INNER.DAT", "OTHER", "KEEP.TXT"}));
    // Rejected entries are reused, so only the shown ones left the pool.
    EXPECT_EQ(free_entry_count(), before - 4);
}

TEST_F(ReadListing, SortsByTheWindowsOwnKey) {
    file("S/A.SML", "1");
    file("S/Z.BIG", "12345");
    // Key 2 puts the 5 bytes of Z.BIG before the 1 byte of A.SML, the reverse of their order by
    // name. The result therefore shows whether the key came from w or from elsewhere.
    DirWindow* w = window("S", "*.*", 2);
    current_window = 0;  // the desktop: not the window being read
    read_listing(w);
    EXPECT_EQ(names(w->listing), (std::vector<std::string>{"", "Z.BIG", "A.SML"}));
}

TEST_F(ReadListing, AnExhaustedPoolKeepsTheEntriesReadSoFarSorted) {
    // Makes F9.DAT down to F0.DAT. With the parent item this folder needs eleven entries, more
    // than the five that will be left in the pool.
    for (int i = 0; i < 10; ++i) file("MANY/F" + std::to_string(9 - i) + ".DAT");
    std::vector<FileEntry*> taken;
    while (free_entry_count() > 5) taken.push_back(alloc_entry());
    DirWindow* w = window("MANY");
    read_listing(w);
    EXPECT_EQ(w->listing->entry_count, 5);
    std::vector<std::string> got = names(w->listing);
    // Skips the parent item. The four files that were read must be in order although the reading
    // stopped early.
    EXPECT_TRUE(std::is_sorted(got.begin() + 1, got.end()));
    EXPECT_EQ(free_entry_count(), 0);
    free_listing(w->listing);
    // The window must not keep a pointer to the listing just freed.
    w->listing = nullptr;
    EXPECT_EQ(free_entry_count(), 5);
    // Gives back the entries held in taken, so that the pool is not left short for later tests.
    for (FileEntry* e : taken) free_entry(e);
}

TEST_F(ReadListing, AFolderThatCannotBeEnteredGivesItsEntryBack) {
    int before = free_entry_count();
    DirWindow* w = window("GONE");
    EXPECT_EQ(read_listing(w), 0);
    EXPECT_EQ(listing_not_entered, 1);
    // The failed read leaves the listing empty, and the pool must be as full as before, so an
    // entry taken for the parent item has to go back.
    EXPECT_EQ(w->listing->first_entry, nullptr);
    EXPECT_EQ(free_entry_count(), before);
}

TEST_F(ReadListing, EntriesFreedTwiceAreLinkedOnce) {
    file("TWICE/A");
    file("TWICE/B");
    DirWindow* w = window("TWICE");
    read_listing(w);
    FileEntry* chain = w->listing->first_entry;
    // Counted after the read, so the parent item, A and B are the three entries that the first
    // call returns.
    int before = free_entry_count();
    free_entries(chain);
    EXPECT_EQ(free_entry_count(), before + 3);
    free_entries(chain);
    // A chain that starts at an entry already freed adds nothing either.
    free_entries(chain->next);
    EXPECT_EQ(free_entry_count(), before + 3);
    // Every entry is handed out once.
    std::vector<FileEntry*> all;
    while (FileEntry* e = alloc_entry()) all.push_back(e);
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    for (FileEntry* e : all) free_entry(e);
    // The listing still points to entries that are back in the pool. Clearing the link keeps a
    // later walk or free from reaching them through it.
    w->listing->first_entry = nullptr;
}

TEST_F(ReadListing, EnterFolderRewritesTheSearchPath) {
    folder("A/B");
    char spec[256] = "C:\\A\\B\\*.TXT";
    EXPECT_EQ(enter_folder(spec), 1);
    EXPECT_STREQ(spec, "C:\\A\\B\\*.*");
    // The drive letter comes back in upper case, as the path is rewritten once the folder is
    // entered.
    char root[256] = "c:\\*.*";
    EXPECT_EQ(enter_folder(root), 1);
    EXPECT_STREQ(root, "C:\\*.*");
    // When the folder cannot be entered the string stays as it was, so the caller still has the
    // path that failed.
    char gone[256] = "C:\\A\\NONE\\*.*";
    EXPECT_EQ(enter_folder(gone), 0);
    EXPECT_STREQ(gone, "C:\\A\\NONE\\*.*");
}

TEST_F(ReadListing, TheDrivesListingSortsByLetterAndKeepsTheKey) {
    // The pattern of each rule points to one of these one-letter strings, so they must live as
    // long as the rules are in use.
    char letters[3][2] = {"D", "A", "C"};
    IconRule rules[3];
    for (int i = 0; i < 3; ++i) {
        std::memset(&rules[i], 0, sizeof rules[i]);
        rules[i].type = rule_drive;
        rules[i].pattern = letters[i];
        rules[i].slot = uint8_t(i);
        rules[i].next = i < 2 ? &rules[i + 1] : nullptr;
    }
    // The rules are local variables, so the old list has to be put back before the test returns;
    // otherwise rule_list would point to dead storage.
    IconRule* saved = rule_list;
    rule_list = &rules[0];
    DirWindow* w = window("", "*.*", 2);
    // Replaces the path made by new_listing. The drive letter @ makes read_listing list the drives
    // found in rule_list instead of a folder.
    std::strcpy(w->listing->path_spec, "@:\\*.*");
    // Counts the item objects in box 1 of ContentsTree; a link below first_item_object ends the
    // walk.
    auto icons_in_box_1 = [] {
        int n = 0;
        for (int16_t o = ContentsTree[1].first_child; o >= first_item_object; o = ContentsTree[o].next_link)
            ++n;
        return n;
    };
    // Reads the same listing twice. Three drives must leave three icons each time; icons kept from
    // the first read would make six.
    for (int pass = 0; pass < 2; ++pass) {
        read_listing(w);
        std::string order;
        for (FileEntry* e = w->listing->first_entry; e; e = e->next) {
            order += char(e->drive_letter);
            EXPECT_EQ(e->attributes, attr_folder | attr_drive_item);
        }
        // The rules stand in the order D, A, C and the window asks for key 2, so this order shows
        // that the drives were sorted by letter. The window's own key must be 2 again afterwards.
        EXPECT_EQ(order, "ACD");
        EXPECT_EQ(w->sort_key, 2);
        // A second read gives the first read's icons back.
        EXPECT_EQ(icons_in_box_1(), 3);
    }
    rule_list = saved;
}

}  // namespace
