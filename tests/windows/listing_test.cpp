// Masks, the display order of entries and the sort of a listing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "windows/listing.h"
#include "windows/records.h"

namespace {

struct MaskCase {
    const char* patterns;
    const char* name;
    int expected;
};

TEST(MaskMatches, PatternsAndLists) {
    const MaskCase cases[] = {
        {"*.EXE", "PROG.EXE", 1},   {"*.EXE", "PROG", 0},       {"*.", "README", 1},
        {"A*.*", "AB.TXT", 1},      {"A*", "AB.TXT", 0},        {"*.E*", "X.EXE", 1},
        {"*.*", "ANYTHING.X", 1},   {"*", "NOEXT", 1},          {"*", "WITH.EXT", 1},
        {"?B.TXT", "AB.TXT", 1},    {"?B.TXT", "B.TXT", 0},     {"*.TXT,*.DOC", "A.DOC", 1},
        {"*.TXT,*.DOC", "A.BAT", 0}, {"*.EXE,*.BAT,*.COM", "GO.COM", 1},
        // A name may carry a password after ';'.
        {"*.TXT", "A.TXT;SECRET", 1}, {"A.TXT", "A.TXT;PW", 1},
        // A lone '*' at the end of a list never reads past it.
        {"*.DOC,*", "X.Y", 1},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(mask_matches(c.patterns, c.name), c.expected) << c.patterns << " / " << c.name;
}

class Entries : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(window_pool, 0, sizeof window_pool);
        window_pool[0].handle = 1;
        current_window = 1;
        pool_.assign(16, FileEntry{});
    }
    FileEntry* make(const char* name, uint8_t attr, uint32_t size, uint16_t date, uint16_t time) {
        FileEntry* e = &pool_[used_++];
        std::memset(e, 0, sizeof *e);
        std::strncpy(e->name, name, sizeof e->name - 1);
        e->attributes = attr;
        e->size = size;
        e->date = date;
        e->time = time;
        return e;
    }
    std::vector<std::string> sorted(std::vector<FileEntry*> entries, int16_t key) {
        window_pool[0].sort_key = key;
        for (size_t i = 0; i < entries.size(); ++i) sort_slots[i] = entries[i];
        FileEntry* first = sort_listing(int(entries.size()), entries.empty() ? nullptr : entries[0]);
        std::vector<std::string> names;
        for (FileEntry* e = first; e; e = e->next) names.push_back(e->name);
        return names;
    }
    std::vector<FileEntry> pool_;
    size_t used_ = 0;
};

static uint16_t date_of(int year, int month, int day) { return uint16_t(((year - 1980) << 9) | (month << 5) | day); }

TEST_F(Entries, ParentFirstThenFoldersThenByKey) {
    FileEntry* parent = make("..", attr_parent_item | attr_folder, 0, 0, 0);
    FileEntry* folder = make("ZDIR", attr_folder, 0, 0, 0);
    FileEntry* b = make("B.TXT", 0, 10, date_of(1995, 1, 1), 0);
    FileEntry* a = make("A.DOC", 0, 20, date_of(2044, 2, 1), 0);
    FileEntry* high = make("\x82X.TXT", 0, 20, date_of(1980, 1, 1), 0);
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

TEST_F(Entries, ShellSortAgreesWithTheComparison) {
    std::vector<FileEntry*> all;
    const char* names[] = {"M", "C", "X", "A", "Q", "B", "Z", "K", "D", "E", "F"};
    for (const char* n : names) all.push_back(make(n, 0, 0, 0, 0));
    std::vector<std::string> got = sorted(all, 0);
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);
}

TEST(PathSpec, BuildAndSplit) {
    char out[256];
    ASSERT_EQ(build_path_spec('C', "DOS\\BIN", "*", "*", out), 1);
    EXPECT_STREQ(out, "C:\\DOS\\BIN\\*.*");
    ASSERT_EQ(build_path_spec('D', "", "*", "*", out), 1);
    EXPECT_STREQ(out, "D:\\*.*");
    std::string long_folder(240, 'A');
    EXPECT_EQ(build_path_spec('C', long_folder.c_str(), "*", "*", out), 0);

    char drive = 0, folder[256], name[13], ext[4];
    split_path("C:\\DOS\\BIN\\*.EXE", &drive, folder, name, ext);
    EXPECT_EQ(drive, 'C');
    EXPECT_STREQ(folder, "DOS\\BIN");
    EXPECT_STREQ(name, "*");
    EXPECT_STREQ(ext, "EXE");
    split_path("C:\\*.*", &drive, folder, name, ext);
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(name, "*");
}

}  // namespace
