// The icon, picture and settings files the build ships, read back from the
// share folder, and the settings file checked against the help strings that
// name its sections and keys.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// An unset variable and one set to the empty string both fall back to the folder in the build
// tree. TB_BINARY_DIR has to be a string literal, because it is joined to the rest of the path by
// literal concatenation.
std::string share_dir() {
    const char* env = std::getenv("TB_SHARE_DIR");
    return env && *env ? env : TB_BINARY_DIR "/share/tolbern";
}

// A file that cannot be opened comes back as an empty vector rather than an error, so the tests
// assert a minimum size before they index the bytes.
Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, so the bytes 42 4D read as 0x4D42. The at() calls throw on an offset past the
// end, which fails the test instead of reading outside the buffer.
unsigned u16(const Bytes& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | (uint32_t(u16(b, at + 2)) << 16); }

// Extensions are compared with their dot and in exact case, so "x.ico" is not found by ".ICO".
// Subfolders are not entered, and a missing share folder throws.
std::vector<fs::path> files_with(const std::set<std::string>& extensions) {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(share_dir()))
        if (extensions.count(e.path().extension().string())) v.push_back(e.path());
    return v;
}

TEST(ShippedIcons, DefaultsArePresent) {
    for (const char* name :
         {"HARDDRV.ICO", "FLOPPY.ICO", "NET.ICO", "FOLDER.ICO", "GENERIC.ICO", "GENERIC.ICF"})
        EXPECT_TRUE(fs::exists(fs::path(share_dir()) / name)) << name;
}

// Every icon file holds 32 and 16 pixel images in 16 and in 2 colours, each
// complete within the file, so every screen finds the image it takes.
TEST(ShippedIcons, EachHasTheFourImages) {
    std::vector<fs::path> icons = files_with({".ICO", ".ICF"});
    // Without a lower limit an empty folder would pass, since the loop below would have nothing to
    // check.
    ASSERT_GE(icons.size(), 6u);
    for (const fs::path& p : icons) {
        SCOPED_TRACE(p.filename().string());
        Bytes f = read_all(p);
        ASSERT_GE(f.size(), 6u);
        ASSERT_EQ(u16(f, 2), 1u);
        unsigned n = u16(f, 4);
        // The entry table follows the 6 header bytes at 16 bytes an entry, so four images need at
        // least 6 + 64 = 70 bytes. This has to hold before the loop indexes f directly.
        ASSERT_GE(f.size(), 6 + 16 * size_t(n));
        std::set<std::pair<int, int>> kinds;
        for (unsigned i = 0; i < n; ++i) {
            size_t e = 6 + 16 * i;
            int h = f[e + 1], colours = f[e + 2];
            uint32_t at = u32(f, e + 12);
            int bits = colours == 16 ? 4 : 1;
            // Info header, 4 bytes for each palette colour, then the colour rows and the mask
            // rows, each row padded to 32 bits. The height also serves as the width, as the images
            // are square. For 32 pixels in 16 colours: 40 + 64 + (16 + 4) * 32 = 744 bytes.
            size_t need =
                40 + 4 * size_t(colours) + (((h * bits + 31) / 32) * 4 + ((h + 31) / 32) * 4) * size_t(h);
            ASSERT_LE(at + need, f.size());
            // The height field in an icon's info header counts the colour rows and the mask rows
            // together, hence twice the image height.
            EXPECT_EQ(int(u32(f, at + 8)), 2 * h);
            EXPECT_EQ(int(u16(f, at + 14)), bits);
            kinds.insert({h, colours});
        }
        // Comparing whole sets refuses an extra size or colour depth as well as a missing one.
        EXPECT_EQ(kinds, (std::set<std::pair<int, int>>{{16, 2}, {16, 16}, {32, 2}, {32, 16}}));
    }
}

TEST(ShippedPictures, SidePicturesAreThreeCellsWideAndOnePlane) {
    // The 11-row pictures fit the 14-pixel line, those of the 200-line
    // screen its 8-pixel line.
    struct Row {
        const char* name;
        uint32_t rows;
    } pictures[] = {
        {"FOLDER.BMO", 11},  {"FOLDPLUS.BMO", 11}, {"FOLDMNUS.BMO", 11}, {"OFOLDER.BMO", 11},
        {"GENERIC.BMO", 11}, {"GENERIC.BMF", 11},  {"FOLDER8.BMO", 8},   {"FOLDPLS8.BMO", 8},
        {"FOLDMNS8.BMO", 8}, {"OFOLDER8.BMO", 8},  {"GENERIC8.BMO", 8},  {"GENERIC8.BMF", 8},
    };
    for (const Row& p : pictures) {
        const char* name = p.name;
        SCOPED_TRACE(name);
        Bytes f = read_all(fs::path(share_dir()) / name);
        // 14 bytes of file header and 40 of info header; the fields read below all lie within
        // them.
        ASSERT_GE(f.size(), 54u);
        EXPECT_EQ(u16(f, 0), 0x4D42u);
        EXPECT_EQ(u32(f, 18), 24u);
        EXPECT_EQ(u32(f, 22), p.rows);
        EXPECT_EQ(u16(f, 28), 1u);
        // 24 pixels at one bit take 3 bytes, padded to 4 a row, so 11 rows add 44 bytes to the
        // pixel offset stored at byte 10. Equality also refuses bytes after the last row.
        EXPECT_EQ(f.size(), u32(f, 10) + 4 * size_t(u32(f, 22)));
    }
}

TEST(ShippedPictures, DesktopAndSaverPicturesAreSixteenColours) {
    std::vector<fs::path> pictures = files_with({".BMP"});
    EXPECT_GE(pictures.size(), 3u);
    for (const fs::path& p : pictures) {
        SCOPED_TRACE(p.filename().string());
        Bytes f = read_all(p);
        ASSERT_GE(f.size(), 54u);
        EXPECT_EQ(u16(f, 0), 0x4D42u);
        EXPECT_EQ(u16(f, 28), 4u);
        // Read as unsigned, so a negative height, which marks a picture stored top row first,
        // becomes a huge number and fails the limit of 480.
        uint32_t w = u32(f, 18), h = u32(f, 22);
        EXPECT_LE(w, 640u);
        EXPECT_LE(h, 480u);
        // Rows are padded to 32 bits: at 640 pixels (2560 + 31) / 32 gives 80 words, or 320 bytes
        // a row.
        EXPECT_EQ(f.size(), u32(f, 10) + ((w * 4 + 31) / 32) * 4 * size_t(h));
    }
}

// ---- The default settings file ----

std::map<int, std::string> help_names() {
    YAML::Node doc = YAML::LoadFile(TB_SOURCE_DIR "/resources/help/settings_names.yaml");
    std::map<int, std::string> names;
    // Keyed by the string's own index, not its place in the list. The tests look names up with
    // operator[], so an index the file lacks reads as an empty string.
    for (const auto& s : doc["strings"]) names[s["i"].as<int>()] = s["text"].as<std::string>();
    return names;
}

struct Settings {
    std::string raw;
    std::vector<std::string> lines;  // without their CR LF
    // Body lines by section name without the brackets. Lines ahead of the first header land under
    // the empty name.
    std::map<std::string, std::vector<std::string>> sections;
};

Settings read_settings() {
    Settings s;
    Bytes f = read_all(fs::path(share_dir()) / "TOLBERN.INI");
    s.raw.assign(f.begin(), f.end());
    std::string current;
    size_t at = 0;
    while (at < s.raw.size()) {
        size_t lf = s.raw.find('\n', at);
        std::string line = s.raw.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        s.lines.push_back(line);
        // A bare "[]" is too short to be a header and counts as a body line. The map entry is made
        // by the first body line, so a section that holds only blank lines does not appear in the
        // map at all.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            current = line.substr(1, line.size() - 2);
        else if (!line.empty())
            s.sections[current].push_back(line);
        at = lf == std::string::npos ? s.raw.size() : lf + 1;
    }
    return s;
}

std::map<std::string, std::string> keys_of(const std::vector<std::string>& body) {
    std::map<std::string, std::string> k;
    for (const std::string& line : body) {
        // Split at the first '=', so "a=b=c" gives key "a" with value "b=c". Lines without '=' are
        // dropped, and of two equal keys the later one wins.
        size_t eq = line.find('=');
        if (eq != std::string::npos) k[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return k;
}

TEST(ShippedSettings, LinesEndWithCrLfAndFitTheSearchWindow) {
    Settings s = read_settings();
    ASSERT_FALSE(s.raw.empty());
    // Checked on the raw text, because read_settings has already taken the CR off the entries in
    // lines.
    for (size_t i = 0; i < s.raw.size(); ++i)
        if (s.raw[i] == '\n') {
            ASSERT_TRUE(i > 0 && s.raw[i - 1] == '\r') << "LF without CR at byte " << i;
        }
    EXPECT_EQ(s.raw.substr(s.raw.size() - 2), "\r\n");
    for (const std::string& line : s.lines) EXPECT_LE(line.size(), 254u) << line;
}

TEST(ShippedSettings, SectionsAndKeysSpellTheHelpStrings) {
    std::map<int, std::string> h = help_names();
    Settings s = read_settings();
    const std::string window1 = h[9] + "1", window2 = h[9] + "2";
    for (const std::string& name : {h[0], window1, window2, h[18], h[21], h[32]}) {
        // This also demands at least one body line, since read_settings makes no entry for a bare
        // header.
        EXPECT_TRUE(s.sections.count(name)) << name;
        // Headers are found anywhere in the file: each must occur exactly once.
        std::string header = "[" + name + "]";
        EXPECT_EQ(s.raw.find(header), s.raw.rfind(header)) << header;
    }
    struct {
        std::string section;
        std::vector<int> keys;
    } wanted[] = {
        {h[0], {1, 2, 3, 4, 5, 6, 7, 8, 39, 40}},
        {window1, {10, 11, 13, 14, 15, 16, 17}},
        {window2, {10, 11, 13, 14, 15, 16, 17}},
        {h[21], {22, 23}},
    };
    for (const auto& w : wanted) {
        auto keys = keys_of(s.sections[w.section]);
        for (int k : w.keys) EXPECT_TRUE(keys.count(h[k])) << w.section << ": " << h[k];
    }
    // Desktop picture off, a saver picture that is shipped.
    auto desktop = keys_of(s.sections[h[0]]);
    std::string saver = desktop[h[40]];
    // Needed before the next line: without a comma, npos + 1 wraps to 0 and the whole value would
    // be taken as the file name.
    ASSERT_NE(saver.find(','), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(share_dir()) / saver.substr(saver.find(',') + 1))) << saver;
    // Panel 0 is a tree pair on C:, panel 1 the drives listing.
    auto w1 = keys_of(s.sections[window1]);
    EXPECT_EQ(w1[h[13]], "1");
    EXPECT_EQ(w1[h[16]].substr(0, 3), "C:\\");
    EXPECT_EQ(keys_of(s.sections[window2])[h[16]], "~");
}

// A key is found as the first "key=" text of its section, so no key may be
// the end of another of the same section; scheme element names are passed
// over by the same search and must not end in a key either.
TEST(ShippedSettings, NoKeyIsTheEndOfAnother) {
    std::map<int, std::string> h = help_names();
    std::vector<std::vector<std::string>> groups = {
        {h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[39], h[40]},
        {h[10], h[11], h[13], h[14], h[15], h[16], h[17]},
    };
    std::vector<std::string> colours = {h[22], h[23]};
    for (int d = 0; d <= 9; ++d) colours.push_back(h[24] + std::to_string(d));
    for (int e = 25; e <= 31; ++e) colours.push_back(h[e]);
    groups.push_back(colours);
    // Equal strings count as well, so a name used twice in a group fails. An empty name is the end
    // of everything, so a help string that is missing also fails here.
    auto ends_with = [](const std::string& a, const std::string& b) {
        return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
    };
    for (const auto& g : groups)
        for (size_t i = 0; i < g.size(); ++i)
            for (size_t j = 0; j < g.size(); ++j)
                if (i != j) {
                    EXPECT_FALSE(ends_with(g[i], g[j])) << g[i] << " ends with " << g[j];
                }
    // Stricter than the pair check: the scheme key's stem may not occur anywhere inside an element
    // name, not just at its end.
    for (int e = 25; e <= 31; ++e) EXPECT_EQ(h[e].find(h[24]), std::string::npos) << h[e];
}

TEST(ShippedSettings, IconRulesNameShippedIcons) {
    std::map<int, std::string> h = help_names();
    Settings s = read_settings();
    int rules = 0;
    for (std::string line : s.sections[h[18]]) {
        // Cuts a trailing remark. With no '#', find gives npos and the line stays whole; a line
        // that is all remark becomes empty and is not counted as a rule.
        line = line.substr(0, line.find('#'));
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        ++rules;
        ASSERT_GE(line.size(), 3u);
        EXPECT_TRUE(line[0] == '0' || line[0] == '1');
        EXPECT_EQ(line[1], ':');
        EXPECT_LE(line.size(), 126u);  // a rule line is read 127 bytes at a time
        // The last dot is taken because the part before '=' may hold dots too. In "0:*.TXT=X.ICO"
        // eq is 7 and dot is 9, giving the file "X.ICO" and the extension "ICO".
        size_t eq = line.find('='), dot = line.rfind('.');
        ASSERT_NE(eq, std::string::npos);
        std::string file = line.substr(eq + 1), ext = line.substr(dot + 1);
        EXPECT_TRUE(ext == "ICO" || ext == "ICF");
        EXPECT_TRUE(fs::exists(fs::path(share_dir()) / file)) << file;
    }
    EXPECT_GE(rules, 7);
}

TEST(ShippedSettings, ColourSchemesUseTheElementNames) {
    std::map<int, std::string> h = help_names();
    Settings s = read_settings();
    auto keys = keys_of(s.sections[h[21]]);
    int count = std::stoi(keys[h[22]]);
    EXPECT_GE(count, 3);
    // Scheme keys end in one digit, 0 to 9, which is also the range NoKeyIsTheEndOfAnother checks.
    EXPECT_LE(count, 10);
    int current = std::stoi(keys[h[23]]);
    EXPECT_TRUE(current >= 0 && current < count);
    std::set<std::string> elements;
    for (int e = 25; e <= 31; ++e) elements.insert(h[e]);
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        std::string line;
        for (const std::string& l : s.sections[h[21]])
            if (l.rfind(h[24] + std::to_string(n) + "=", 0) == 0) line = l;
        ASSERT_FALSE(line.empty());
        std::string value = line.substr(line.find('=') + 1);
        ASSERT_EQ(value[0], '"');
        size_t close = value.find('"', 1);
        ASSERT_NE(close, std::string::npos);
        // The opening quote is at 0, so close - 1 is the length of the title between the quotes.
        EXPECT_LE(close - 1, 39u);
        std::istringstream in(value.substr(close + 1));
        std::set<std::string> seen;
        std::string setting;
        while (in >> setting) {
            size_t eq = setting.find('=');
            ASSERT_NE(eq, std::string::npos) << setting;
            std::string name = setting.substr(0, eq);
            EXPECT_TRUE(elements.count(name)) << name;
            int v[4], used = 0;
            ASSERT_EQ(
                std::sscanf(setting.c_str() + eq + 1, "%d,%d,%d,%d%n", &v[0], &v[1], &v[2], &v[3], &used), 4);
            // %n stores how many characters were read and is not counted in the result of 4. In
            // "X=1,2,3,4z" used is 7 while 8 characters follow the '=', so the stray letter is
            // caught.
            EXPECT_EQ(size_t(used), setting.size() - eq - 1);
            for (int x : v) EXPECT_TRUE(x >= 0 && x <= 15) << setting;
            seen.insert(name);
        }
        // A scheme must set every element; one left out fails even when all those given are valid.
        EXPECT_EQ(seen, elements);
    }
    // The first '[' after the scheme section's own header must open the h[32] section. That fixes
    // the order of the two sections and keeps '[' out of the scheme lines.
    EXPECT_EQ(s.raw.find('[', s.raw.find("[" + h[21] + "]") + 1), s.raw.find("[" + h[32] + "]"));
}

}  // namespace
