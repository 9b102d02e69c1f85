// 8.3 names and aliases: what each host name is called, and that the
// alias stays the same in every call for the whole run.
#include <algorithm>
#include <random>
#include <set>

#include "fixture.h"

namespace {

// The dot is allowed because whole names are checked, and bytes from 80h up because code-page
// letters may stand in an alias. The parameter is unsigned so that those bytes do not turn
// negative.
bool legal_alias_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == '#' ||
           c == '~' || c == '.' || c >= 0x80;
}

}  // namespace

using NamesTest = DosTest;

TEST_F(NamesTest, HostNamesGetTheirDosNames) {
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"long file name.text", "LONGFI~1.TEX"},
        {"a b.txt", "AB~1.TXT"},
        {"x&y|z;w.txt", "X_Y_Z_~1.TXT"},
        {"it's $HOME.sh", "IT_S_H~1.SH"},
        {"caf\xC3\xA9.txt", "CAF\x90.TXT"},            // code page 850 upper case
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1.TXT"},  // no code-page equivalent
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"tolbtree.$$c", "TOLBTREE.$$C"},
        {"a$b c.txt", "A_BC~1.TXT"},
    };
    // All the files lie in one folder, so their shortened stems must differ, or some would be
    // numbered ~2 and miss the expected name.
    for (const Case& c : cases) write(std::string("c/") + c.host);
    // 16h asks for hidden files, system files and folders besides the plain ones.
    auto names = list("C:\\*.*", 0x16);
    for (const Case& c : cases)
        EXPECT_NE(std::find(names.begin(), names.end(), c.dos), names.end()) << c.host << " -> " << c.dos;
    for (const std::string& n : names) {
        // Names without a tilde are skipped because they may keep characters an alias may not
        // have, such as the '$' in TOLBTREE.$$C.
        if (n.find('~') == std::string::npos) continue;
        for (unsigned char ch : n) EXPECT_TRUE(legal_alias_char(ch)) << n;
    }
    // The shell's own names with '$' go both ways.
    TrapRegs r = call(0x3C00, "C:\\TOLBERN.$$$", 0);
    ASSERT_FALSE(r.carry);
    close(r.ax);
    EXPECT_EQ(list("C:\\TOLBERN.$$$", 0), std::vector<std::string>{"TOLBERN.$$$"});
}

// The three host names fold to the same DOS name. One gets README.TXT and the others are numbered,
// so the host file system must tell case apart.
TEST_F(NamesTest, NamesDifferingOnlyInCaseGetDistinctStableNames) {
    write("c/readme.txt", "lower");
    write("c/README.TXT", "upper");
    write("c/ReadMe.Txt", "mixed");
    auto names = list("C:\\*.*", 0);
    std::sort(names.begin(), names.end());
    // Decided by host byte order: "README.TXT" < "ReadMe.Txt" < "readme.txt".
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "README~1.TXT", "README~2.TXT"}));
    // Reads a file through its DOS name, which shows which host file stands behind it. Reading one
    // byte less than the buffer holds keeps a zero at the end.
    auto content = [](const char* dos_name) {
        int h = open(dos_name);
        char buf[16] = {};
        call(0x3F00, buf, sizeof buf - 1, uint16_t(h));
        close(h);
        return std::string(buf);
    };
    EXPECT_EQ(content("C:\\README.TXT"), "upper");
    EXPECT_EQ(content("C:\\readme~1.txt"), "mixed");
    EXPECT_EQ(content("C:\\README~2.TXT"), "lower");
}

// Large folders, names sharing long prefixes, names that are prefixes of
// others: the order is still the host byte order, and aliases are numbered
// in it.
TEST_F(NamesTest, ManyNamesComeInHostByteOrder) {
    folder("c/many");
    folder("c/long");
    std::set<std::string> natural;
    // The fixed seed gives the same names in every run, so a failure can be repeated.
    std::mt19937 random(12345);
    auto next = [&](uint32_t n) { return uint32_t(random() % n); };
    // The pools hold only characters a DOS name may have, so these names need no alias. The first
    // has characters that sort on both sides of the dot, and the two letters of the second often
    // make one name the start of another.
    const std::string pools[] = {"#-09@AZ_", "AB", "ABCDEFGH"};
    // The set drops duplicates, so the loop goes by its size and not by the number of names drawn.
    while (natural.size() < 600) {
        const std::string& pool = pools[next(3)];
        std::string stem, ext;
        for (uint32_t i = 0, n = 1 + next(8); i < n; ++i) stem += pool[next(uint32_t(pool.size()))];
        // The condition looks at the pool's length, so it holds for the first pool as well as the
        // last: both have eight characters.
        if (pool.size() == 8 && stem.size() < 8) stem = pool;  // eight shared bytes, then the extension
        for (uint32_t i = 0, n = next(4); i < n; ++i) ext += pool[next(uint32_t(pool.size()))];
        natural.insert(ext.empty() ? stem : stem + "." + ext);
    }
    for (const std::string& n : natural) write("c/many/" + n);
    // The set sorts whole names by byte, dot included: "A#" comes before "A.B" and "A0" after it,
    // since '#' is 23h, '.' 2Eh and '0' 30h. Comparing stem and extension apart would give another
    // order.
    EXPECT_EQ(list("C:\\MANY\\*.*", 0), std::vector<std::string>(natural.begin(), natural.end()));

    std::set<std::string> hosts;
    while (hosts.size() < 150) hosts.insert("long name " + std::to_string(next(100000)));
    // Each file holds its own host name, so its content tells later which file an alias opened.
    for (const std::string& n : hosts) write("c/long/" + n, n);
    std::vector<std::string> aliases;
    // The stem gives way to the digits so that the alias stays at eight characters: LONGNA~1,
    // LONGN~10, LONG~100.
    for (size_t k = 1; k <= hosts.size(); ++k) {
        std::string digits = std::to_string(k);
        aliases.push_back(std::string("LONGNA").substr(0, 7 - digits.size()) + "~" + digits);
    }
    EXPECT_EQ(list("C:\\LONG\\*.*", 0), aliases);
    auto content = [](const std::string& dos_name) {
        int h = open(dos_name.c_str());
        char buf[32] = {};
        call(0x3F00, buf, sizeof buf - 1, uint16_t(h));
        close(h);
        return std::string(buf);
    };
    // The list above compares only aliases. Reading the first and the last file shows that the
    // numbers also follow the order of the host names.
    EXPECT_EQ(content("C:\\LONG\\" + aliases.front()), *hosts.begin());
    EXPECT_EQ(content("C:\\LONG\\" + aliases.back()), *hosts.rbegin());
}

// One alias is used for finding, entering, opening, renaming and deleting, and each call must
// reach the same host item.
TEST_F(NamesTest, AliasIsTheSameInEveryCall) {
    folder("c/Program Files");
    write("c/Program Files/settings file.json", "{}");
    EXPECT_EQ(list("C:\\*.*", 0x10), (std::vector<std::string>{"PROGRA~1"}));
    // A new name that sorts first does not move the aliases given out.
    folder("c/Program Archive");
    // "Program Archive" sorts before "Program Files" but was made after the first listing, so it
    // gets number 2.
    EXPECT_EQ(list("C:\\PROGRA~1", 0x10), (std::vector<std::string>{"PROGRA~1"}));
    EXPECT_EQ(list("C:\\PROGRA~2", 0x10), (std::vector<std::string>{"PROGRA~2"}));

    // The names without a path further down, SETTIN~1.JSO and CONFIG.JSN, depend on this folder
    // being current.
    EXPECT_FALSE(call(0x3B00, "C:\\progra~1").carry);
    int h = open("SETTIN~1.JSO");
    ASSERT_GT(h, 0);
    close(h);
    TrapRegs r{};
    r.ax = 0x5600;
    r.ds_dx = const_cast<char*>("C:\\PROGRA~1\\SETTIN~1.JSO");
    r.es_di = const_cast<char*>("C:\\PROGRA~1\\CONFIG.JSN");
    trap_21(&r);
    EXPECT_FALSE(r.carry);
    // Looking on the host shows that the rename went into the folder with the long name and did
    // not create one called PROGRA~1.
    EXPECT_EQ(access(host("c/Program Files/CONFIG.JSN").c_str(), F_OK), 0);
    EXPECT_FALSE(call(0x4100, "CONFIG.JSN").carry);
}

TEST_F(NamesTest, AliasNumbersAreNeverGivenTwice) {
    for (int i = 0; i < 10; ++i) write("c/longname file " + std::to_string(i) + ".txt");
    auto names = list("C:\\LONG*.*", 0);
    ASSERT_EQ(names.size(), 10u);
    // The stem shortens for two digits; the numbers go on.
    EXPECT_EQ(std::count(names.begin(), names.end(), "LONGNA~9.TXT"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "LONGN~10.TXT"), 1);
    // Number 1 is now free, yet the next new file must get 11, since ten numbers have been given
    // out.
    EXPECT_FALSE(call(0x4100, "C:\\LONGNA~1.TXT").carry);
    write("c/longname file new.txt");
    names = list("C:\\LONG*.*", 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "LONGNA~1.TXT"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "LONGN~11.TXT"), 1);
}

TEST_F(NamesTest, DotFilesAreHiddenUnlessAsked) {
    write("c/.profile");
    write("c/visible.txt");
    // The mask 16h includes hidden files, so it is the option that keeps .profile out here, not
    // its attribute.
    EXPECT_EQ(list("C:\\*.*", 0x16), (std::vector<std::string>{"VISIBLE.TXT"}));
    dos::stop();
    opts.dotfiles = true;
    start();
    uint8_t rec[43];
    call(0x1A00, rec);
    // The leading dot is dropped and the stem cut to six characters, which makes .profile
    // PROFIL~1.
    ASSERT_FALSE(call(0x4E00, "C:\\PROFIL~1", 0x02).carry);
    // Byte 21 of the find record holds the attributes, and 02h is the hidden bit.
    EXPECT_EQ(rec[21] & 0x02, 0x02);
    EXPECT_EQ(list("C:\\*.*", 0), (std::vector<std::string>{"VISIBLE.TXT"}));
}

TEST_F(NamesTest, NewNameNeverLandsOnAHostFileKnownByAnother) {
    write("c/readme.txt", "first");
    // This listing gives README.TXT to the lower-case file while it is still alone. Without it,
    // byte order would favour the upper-case one.
    EXPECT_EQ(list("C:\\*.*", 0), (std::vector<std::string>{"README.TXT"}));
    write("c/README.TXT", "keep me");
    EXPECT_EQ(list("C:\\README~1.TXT", 0), (std::vector<std::string>{"README~1.TXT"}));
    unlink(host("c/readme.txt").c_str());
    // README.TXT is free as a DOS name, but its host name belongs to README~1.TXT.
    EXPECT_EQ(call(0x3C00, "C:\\README.TXT", 0).ax, 5);
    EXPECT_EQ(call(0x3900, "C:\\README.TXT").ax, 5);
    write("c/other.txt");
    TrapRegs r{};
    r.ax = 0x5600;
    r.ds_dx = const_cast<char*>("C:\\OTHER.TXT");
    r.es_di = const_cast<char*>("C:\\README.TXT");
    trap_21(&r);
    EXPECT_EQ(r.ax, 5);
    // The file is read on the host, after create, mkdir and rename were all refused, to show that
    // none of them touched it.
    std::ifstream in(host("c/README.TXT"));
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "keep me");
}

TEST_F(NamesTest, AliasesHoldAcrossRunsAndAreNeverGivenToAnotherName) {
    write("c/long name one.txt", "one");
    write("c/long name two.txt", "two");
    // The listing gives out the aliases that the next run must find again.
    EXPECT_EQ(list("C:\\LONG*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
    // The host adds a name that sorts first, and takes one away: in a new
    // run the remaining name keeps its alias, and the gone name's alias is
    // given to no other name, not even to a host name that is that alias.
    dos::stop();
    // In byte order this name comes before "long name one.txt", so numbering afresh would hand it
    // LONGNA~1.TXT.
    write("c/long name a.txt", "a");
    // Folded to upper case, this host name is exactly the alias of the file removed below.
    write("c/longna~1.txt", "natural");
    ASSERT_EQ(unlink(host("c/long name one.txt").c_str()), 0);
    start();
    auto read = [](const char* path) {
        int h = open(path);
        if (h < 0) return std::string("missing");
        char buf[16] = {};
        TrapRegs r = call(0x3F00, buf, sizeof buf - 1, uint16_t(h));
        close(h);
        return std::string(buf, r.ax);
    };
    EXPECT_EQ(read("C:\\LONGNA~2.TXT"), "two");
    EXPECT_EQ(read("C:\\LONGNA~1.TXT"), "missing");
    auto names = list("C:\\LONG*.*", 0);
    EXPECT_EQ(names.size(), 3u);
    // Every listed name must open and give one of the three contents, so a listing that shows an
    // alias no open can find fails here.
    for (const std::string& n : names) {
        std::string got = read(("C:\\" + n).c_str());
        EXPECT_TRUE(got == "a" || got == "two" || got == "natural") << n;
    }
    // The name comes back: so does its alias.
    dos::stop();
    write("c/long name one.txt", "one again");
    start();
    EXPECT_EQ(read("C:\\LONGNA~1.TXT"), "one again");
}

// A folder in place of the alias store cannot be opened as a file. The start must succeed all the
// same, with aliases that work within the run.
TEST_F(NamesTest, AStoreThatCannotBeOpenedLeavesAliasesToTheRun) {
    const char* data = getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    dos::stop();
    std::string store = std::string(data) + "/tolbern/.aliases.db";
    // The old store can only be swapped for a folder after the stop, when the run no longer uses
    // it.
    std::filesystem::remove(store);
    std::filesystem::create_directories(store);
    write("c/long name one.txt", "one");
    start();
    EXPECT_EQ(list("C:\\LONG*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT"}));
    int h = open("C:\\LONGNA~1.TXT");
    EXPECT_GT(h, 0);
    close(h);
}
