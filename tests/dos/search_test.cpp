// 4Eh/4Fh: attribute masks, the record, wildcards, errors and searches
// that run side by side.
#include <sys/time.h>

#include <algorithm>
#include <ctime>

#include "abi/dos_search.h"
#include "fixture.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

using SearchTest = DosTest;

TEST_F(SearchTest, AttributeMasksAsDosAppliesThem) {
    opts.dotfiles = true;
    dos::stop();
    start();
    folder("c/sub");
    folder("c/sub/inner");
    write("c/sub/plain.txt");
    write("c/sub/locked.txt");
    chmod(host("c/sub/locked.txt").c_str(), 0444);
    write("c/sub/.hidden");
    ASSERT_EQ(mkfifo(host("c/sub/pipe").c_str(), 0644), 0);
    using V = std::vector<std::string>;
    struct Case {
        uint16_t mask;
        V names;
    } cases[] = {
        {0x00, {"LOCKED.TXT", "PLAIN.TXT"}},
        {0x01, {"LOCKED.TXT", "PLAIN.TXT"}},
        {0x02, {"HIDDEN~1", "LOCKED.TXT", "PLAIN.TXT"}},
        {0x04, {"LOCKED.TXT", "PIPE", "PLAIN.TXT"}},
        {0x10, {".", "..", "INNER", "LOCKED.TXT", "PLAIN.TXT"}},
        {0x12, {".", "..", "HIDDEN~1", "INNER", "LOCKED.TXT", "PLAIN.TXT"}},
        {0x16, {".", "..", "HIDDEN~1", "INNER", "LOCKED.TXT", "PIPE", "PLAIN.TXT"}},
        {0x08, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(list("C:\\SUB\\*.*", c.mask)), c.names) << "mask " << c.mask;
    // No "." and ".." in a root; the volume label only alone, from the root.
    EXPECT_EQ(sorted(list("C:\\*.*", 0x10)), V{"SUB"});
    EXPECT_EQ(list("D:\\*.*", 0x08), V{"BACKUP"});

    uint8_t rec[43];
    call(0x1A00, rec);
    ASSERT_FALSE(call(0x4E00, "C:\\SUB\\LOCKED.TXT", 0).carry);
    EXPECT_EQ(rec[21], 0x21);
    ASSERT_FALSE(call(0x4E00, "C:\\SUB\\PIPE", 0x04).carry);
    EXPECT_EQ(rec[21], 0x04);
}

TEST_F(SearchTest, RecordHoldsPackedTimeSizeAndName) {
    write("c/data.bin", "12345");
    tm t{};
    t.tm_year = 101;
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    t.tm_isdst = -1;
    timeval tv[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    ASSERT_EQ(utimes(host("c/data.bin").c_str(), tv), 0);
    uint8_t rec[43];
    std::memset(rec, 0xEE, sizeof rec);
    call(0x1A00, rec);
    ASSERT_FALSE(call(0x4E00, "C:\\DATA.BIN", 0).carry);
    EXPECT_EQ(rec[21], 0x20);
    EXPECT_EQ(rec[22] | rec[23] << 8, 4 << 11 | 5 << 5 | 3);
    EXPECT_EQ(rec[24] | rec[25] << 8, 21 << 9 | 2 << 5 | 3);
    EXPECT_EQ(rec[26] | rec[27] << 8 | rec[28] << 16 | rec[29] << 24, 5);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 30), "DATA.BIN");
}

TEST_F(SearchTest, WildcardsMatchAsDosMatches) {
    for (const char* n : {"a.txt", "ab.txt", "abc.doc", "readme"}) write(std::string("c/") + n);
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        V names;
    } cases[] = {
        {"C:\\*.TXT", {"A.TXT", "AB.TXT"}},
        {"C:\\a?.*", {"A.TXT", "AB.TXT"}},
        {"C:\\*", {"README"}},
        {"C:\\*.", {"README"}},
        {"C:\\ABC.DOC", {"ABC.DOC"}},
        {"C:\\????????.???", {"A.TXT", "AB.TXT", "ABC.DOC", "README"}},
        {"C:\\*.*", {"A.TXT", "AB.TXT", "ABC.DOC", "README"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(list(c.pattern, 0)), c.names) << c.pattern;

    struct Error {
        const char* pattern;
        uint16_t code;
    } errors[] = {{"C:\\NOSUCH\\*.*", 3}, {"C:\\*.XYZ", 18}, {"C:\\NOFILE.TXT", 2}, {"Q:\\*.*", 3}};
    for (const auto& e : errors) {
        uint16_t code = 0;
        EXPECT_TRUE(list(e.pattern, 0, &code).empty()) << e.pattern;
        EXPECT_EQ(code, e.code) << e.pattern;
    }
    uint8_t blank[43] = {};
    call(0x1A00, blank);
    TrapRegs r = call(0x4F00);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 18);
    EXPECT_TRUE(call(0x4E00, nullptr, 0).carry);
}

TEST_F(SearchTest, SearchesSurviveOtherCallsAndKeepTheirOrder) {
    folder("c/sub");
    for (int i = 0; i < 30; ++i) write("c/file" + std::to_string(i) + ".dat");
    for (int i = 0; i < 5; ++i) write("c/sub/s" + std::to_string(i));
    std::vector<std::string> expected = list("C:\\*.DAT", 0);
    ASSERT_EQ(expected.size(), 30u);
    EXPECT_EQ(list("C:\\*.DAT", 0), expected);

    uint8_t outer[43], inner[43];
    std::vector<std::string> got, sub;
    call(0x1A00, outer);
    TrapRegs r = call(0x4E00, "C:\\*.DAT", 0);
    while (!r.carry) {
        got.emplace_back(reinterpret_cast<char*>(outer + 30));
        // Between two steps: another search, an open, a delete of a name
        // already returned.
        call(0x1A00, inner);
        if (sub.empty())
            for (TrapRegs s = call(0x4E00, "C:\\SUB\\*.*", 0); !s.carry; s = call(0x4F00))
                sub.emplace_back(reinterpret_cast<char*>(inner + 30));
        close(open("C:\\SUB\\S0"));
        std::string done = "C:\\" + got.back();
        call(0x4100, done.c_str());
        call(0x1A00, outer);
        r = call(0x4F00);
    }
    EXPECT_EQ(r.ax, 18);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sub.size(), 5u);
    EXPECT_TRUE(list("C:\\*.DAT", 0).empty());
}

// A root search whose mask holds the volume bit among others returns the
// label first, then the rest; subfolders and other masks have no label.
TEST_F(SearchTest, VolumeLabelComesFirstInARootSearchThatAsksForIt) {
    folder("d/sub");
    write("d/sub/f.txt");
    write("d/a.txt");
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        uint16_t mask;
        V names;
    } cases[] = {
        {"D:\\*.*", 0x3F, {"BACKUP", "A.TXT", "SUB"}},
        {"D:\\*.*", 0x18, {"BACKUP", "A.TXT", "SUB"}},
        {"D:\\*.*", 0x10, {"A.TXT", "SUB"}},
        {"D:\\*.*", 0x08, {"BACKUP"}},
        {"D:\\A*.*", 0x3F, {"A.TXT"}},
        {"D:\\SUB\\*.*", 0x3F, {".", "..", "F.TXT"}},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.pattern, c.mask), c.names) << c.pattern << " " << c.mask;
    uint8_t rec[43];
    call(0x1A00, rec);
    ASSERT_FALSE(call(0x4E00, "D:\\*.*", 0x3F).carry);
    EXPECT_EQ(rec[21], 0x08);
    ASSERT_FALSE(call(0x4F00).carry);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 30)), "A.TXT");
}

// Bytes 17-19 of the record number the folder searched: one number for one
// host folder however the path reaches it, another for every other folder.
TEST_F(SearchTest, RecordNumbersTheHostFolderSearched) {
    folder("c/a/inner");
    folder("c/b");
    write("c/a/f.txt");
    std::filesystem::create_directory_symlink("a", host("c/link"));
    std::filesystem::create_directory_symlink("..", host("c/a/up"));
    auto number = [](const char* pattern) {
        uint8_t rec[43] = {};
        call(0x1A00, rec);
        EXPECT_FALSE(call(0x4E00, pattern, 0x10).carry) << pattern;
        uint32_t n = search_folder_number(rec);
        EXPECT_FALSE(call(0x4F00).carry) << pattern;
        EXPECT_EQ(search_folder_number(rec), n) << pattern;
        return n;
    };
    uint32_t a = number("C:\\A\\*.*");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(number("C:\\LINK\\*.*"), a);
    EXPECT_EQ(number("C:\\A\\UP\\A\\*.*"), a);
    EXPECT_EQ(number("C:\\A\\UP\\*.*"), number("C:\\*.*"));
    EXPECT_NE(number("C:\\B\\*.*"), a);
    EXPECT_NE(number("C:\\A\\INNER\\*.*"), a);
    EXPECT_NE(number("C:\\*.*"), a);
}
