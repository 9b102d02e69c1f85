// 4Eh/4Fh: attribute masks, the record, wildcards, errors and searches
// that run side by side.
#include <sched.h>
#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <functional>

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

namespace {

// What a walk saw of one entry.
struct Seen {
    std::string path;
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << s.path << " attr " << int(s.attr) << " size " << s.size;
}

// A walk as the drive-tree scan makes it: each folder entered (3Bh) and
// searched as soon as its parent returns it, one record per level.
// before(path) runs between a folder's return and its search.
void walk(const std::string& path, int level, std::vector<Seen>* out,
          const std::function<void(const std::string&)>& before) {
    uint8_t rec[43] = {};
    DosCalls::call(0x1A00, rec);
    for (TrapRegs r = DosCalls::call(0x4E00, "*.*", 0x16); !r.carry;
         DosCalls::call(0x1A00, rec), r = DosCalls::call(0x4F00)) {
        std::string name(reinterpret_cast<char*>(rec + 30));
        Seen s{path + "\\" + name, rec[21], uint16_t(rec[22] | rec[23] << 8),
               uint16_t(rec[24] | rec[25] << 8),
               uint32_t(rec[26] | rec[27] << 8 | rec[28] << 16 | uint32_t(rec[29]) << 24)};
        out->push_back(s);
        if (!(s.attr & 0x10) || name[0] == '.') continue;
        if (before) before(s.path);
        ASSERT_FALSE(DosCalls::call(0x3B00, name.c_str()).carry) << s.path;
        walk(s.path, level + 1, out, before);
        ASSERT_FALSE(DosCalls::call(0x3B00, "..").carry);
    }
}

std::vector<Seen> walk_from(const char* start, const std::function<void(const std::string&)>& before = {}) {
    std::vector<Seen> seen;
    EXPECT_FALSE(DosCalls::call(0x3B00, start).carry);
    walk(start, 0, &seen, before);
    DosCalls::call(0x3B00, "C:\\");
    return seen;
}

}  // namespace

// The stat helpers look ahead into the folders a tree walk returns; what a
// walk sees is what it sees without them, also when a file changes on the
// host between two walks, through DOS between a folder's return and its
// search, or when the folder itself is replaced in that moment.
TEST_F(SearchTest, TreeWalksThatLookAheadAnswerAsWalksThatDoNot) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "no stat helpers on one processor";
    // Enough entries at once to start the helpers.
    folder("c/warm");
    for (int i = 0; i < 300; ++i) write("c/warm/w" + std::to_string(i));
    EXPECT_EQ(list("C:\\WARM\\*.*", 0).size(), 300u);
    // 15 folders, two below each, seven files in each.
    std::vector<std::string> folders;
    std::function<void(const std::string&, int)> make = [&](const std::string& at, int depth) {
        folder(at);
        folders.push_back(at);
        for (int i = 0; i < 7; ++i)
            write(at + "/f" + std::to_string(i) + ".dat", std::string(size_t(i + depth), 'x'));
        if (depth < 3)
            for (int k = 0; k < 2; ++k) make(at + "/d" + std::to_string(k), depth + 1);
    };
    make("c/t", 0);
    // Links are left to the search itself: one to a file inside, listed as
    // that file, and one leading out, not listed.
    std::filesystem::create_symlink("../f3.dat", host("c/t/d0/flink"));
    std::filesystem::create_symlink("/etc/passwd", host("c/t/d0/out"));
    // Listings read a second after their folder's last change are taken as
    // current, and only those are looked ahead into.
    auto settle = [&] {
        timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (const std::string& f : folders) ASSERT_EQ(utimes(host(f).c_str(), old), 0);
    };
    settle();

    // The first walk: the helpers read each folder ahead; then, after a
    // fresh start, a walk that opens a file in each folder before its
    // search, so that nothing fetched ahead is used; then a walk over the
    // known listings.
    unsigned long ahead = dos::looked_ahead_count();
    std::vector<Seen> first = walk_from("C:\\T");
    ASSERT_EQ(first.size(), 15u * (7 + 2) + 14 + 1);  // files, "." and "..", folders, the link
    auto link =
        std::find_if(first.begin(), first.end(), [](const Seen& e) { return e.path == "C:\\T\\D0\\FLINK"; });
    ASSERT_NE(link, first.end());
    EXPECT_EQ(link->size, 3u);
    EXPECT_GT(dos::looked_ahead_count(), ahead);
    dos::stop();
    start();
    EXPECT_EQ(list("C:\\WARM\\*.*", 0).size(), 300u);
    ahead = dos::looked_ahead_count();
    EXPECT_EQ(walk_from("C:\\T", [](const std::string& dir) { close(open((dir + "\\F0.DAT").c_str())); }),
              first);
    EXPECT_EQ(dos::looked_ahead_count(), ahead);
    EXPECT_EQ(walk_from("C:\\T"), first);
    EXPECT_GT(dos::looked_ahead_count(), ahead);

    // Longer files, the folders' times unchanged: the sizes are read anew.
    for (const std::string& f : folders) write(f + "/f0.dat", std::string(100, 'y'));
    settle();
    for (Seen& s : first)
        if (s.path.size() > 7 && s.path.compare(s.path.size() - 7, 7, "\\F0.DAT") == 0) s.size = 100;
    std::vector<Seen> longer = walk_from("C:\\T");
    for (size_t i = 0; i < longer.size() && i < first.size(); ++i) {
        EXPECT_EQ(longer[i].path, first[i].path);
        EXPECT_EQ(longer[i].size, first[i].size) << longer[i];
    }

    // Through DOS, between a folder's return and its search.
    std::vector<Seen> appended = walk_from("C:\\T", [](const std::string& dir) {
        std::string file = dir + "\\F1.DAT";
        int h = open(file.c_str(), 2);
        ASSERT_GE(h, 0) << file;
        call(0x4202, nullptr, 0, uint16_t(h));
        call(0x4000, "zzzzz", 5, uint16_t(h));
        close(h);
    });
    // F1.DAT held 1 + depth bytes; the five appended count below C:\T.
    for (const Seen& s : appended) {
        if (s.path.size() < 7 || s.path.compare(s.path.size() - 7, 7, "\\F1.DAT") != 0) continue;
        uint32_t depth = uint32_t(std::count(s.path.begin(), s.path.end(), '\\')) - 2;
        EXPECT_EQ(s.size, 1 + depth + (depth ? 5 : 0)) << s;
    }

    // On the host, the folder replaced by another of the same name.
    std::vector<Seen> replaced = walk_from("C:\\T", [&](const std::string& dir) {
        if (dir != "C:\\T\\D0\\D1") return;
        std::filesystem::rename(host("c/t/d0/d1"), host("c/old"));
        folder("c/t/d0/d1");
        write("c/t/d0/d1/new.txt", "new");
    });
    std::vector<std::string> inside;
    for (const Seen& s : replaced)
        if (s.path.rfind("C:\\T\\D0\\D1\\", 0) == 0) inside.push_back(s.path.substr(11));
    EXPECT_EQ(inside, (std::vector<std::string>{".", "..", "NEW.TXT"}));
}
