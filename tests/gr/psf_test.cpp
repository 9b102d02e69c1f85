// The font reader and the fonts the screen needs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/psf.h"

namespace {

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A PSF2 font of `glyphs` 8x`h` glyphs; glyph g is filled with byte g.
std::vector<uint8_t> psf2(int glyphs, int h, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> v(32 + size_t(glyphs) * h);
    const uint8_t magic[4] = {0x72, 0xB5, 0x4A, 0x86};
    for (int i = 0; i < 4; ++i) v[size_t(i)] = magic[i];
    put32(v, 8, 32);
    put32(v, 12, table.empty() ? 0 : 1);
    put32(v, 16, uint32_t(glyphs));
    put32(v, 20, uint32_t(h));
    put32(v, 24, uint32_t(h));
    put32(v, 28, 8);
    for (int g = 0; g < glyphs; ++g)
        for (int r = 0; r < h; ++r) v[32 + size_t(g) * h + r] = uint8_t(g);
    for (uint8_t b : table) v.push_back(b);
    return v;
}

TEST(Psf, ReadsGlyphsAndUnicodeTable) {
    // Glyph 0: 'A' and U+00E9 (two bytes); glyph 1: a sequence only, then U+2593.
    std::vector<uint8_t> table = {'A', 0xC3, 0xA9, 0xFF, 0xE2, 0x96, 0x93, 0xFE, 'e', 0xCC, 0x81, 0xFF};
    std::vector<uint8_t> v = psf2(2, 16, table);
    gr::PsfFont f;
    std::string error;
    ASSERT_TRUE(gr::psf_parse(v.data(), v.size(), &f, &error)) << error;
    EXPECT_EQ(f.glyph_count, 2);
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(gr::psf_glyph_for(f, 'A'), 0);
    EXPECT_EQ(gr::psf_glyph_for(f, 0xE9), 0);
    EXPECT_EQ(gr::psf_glyph_for(f, 0x2593), 1);
    EXPECT_EQ(gr::psf_glyph_for(f, 'e'), -1);  // only inside a sequence
    EXPECT_EQ(f.bitmaps[16], 1);
}

TEST(Psf, RefusesDamagedHeaders) {
    std::vector<uint8_t> good = psf2(4, 8, {});
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut;
    } cases[] = {
        {"version", 4, 1, 0},
        {"header size past the end", 8, 100000, 0},
        {"header size too small", 8, 4, 0},
        {"no glyphs", 16, 0, 0},
        {"glyph count overflowing", 16, 0xFFFFFFFF, 0},
        {"glyph size not matching", 20, 9, 0},
        {"height zero", 24, 0, 0},
        {"width huge", 28, 0x40000000, 0},
        {"truncated glyphs", 0, 0, 5},
        {"truncated header", 0, 0, good.size() - 20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = good;
        if (c.at) put32(v, c.at, c.value);
        v.resize(v.size() - c.cut);
        gr::PsfFont f;
        std::string error;
        EXPECT_FALSE(gr::psf_parse(v.data(), v.size(), &f, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Bad UTF-8 in the table, and a PSF1 file cut short.
    std::vector<uint8_t> bad_table = psf2(1, 8, {0xE2, 0x28, 0xFF});
    gr::PsfFont f;
    EXPECT_FALSE(gr::psf_parse(bad_table.data(), bad_table.size(), &f, nullptr));
    std::vector<uint8_t> psf1 = {0x36, 0x04, 0x00, 0x08, 1, 2, 3};
    EXPECT_FALSE(gr::psf_parse(psf1.data(), psf1.size(), &f, nullptr));
    psf1.resize(4 + 256 * 8, 0x18);
    ASSERT_TRUE(gr::psf_parse(psf1.data(), psf1.size(), &f, nullptr));
    EXPECT_EQ(f.glyph_count, 256);
}

class FontDir : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tb_fonts_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        setenv("TB_FONT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TB_FONT_DIR");
        std::filesystem::remove_all(dir);
    }
    void write_gz(const std::string& name, const std::vector<uint8_t>& bytes) {
        gzFile f = gzopen((dir / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        gzwrite(f, bytes.data(), unsigned(bytes.size()));
        gzclose(f);
    }
};

TEST_F(FontDir, MissingOrDamagedFontIsAClearError) {
    gr::ScreenMode m{640, 200, 2};
    std::string error;
    EXPECT_FALSE(gr::screen_open(m, &error));
    EXPECT_NE(error.find("Uni2-VGA8.psf.gz"), std::string::npos) << error;
    // Compressed garbage.
    write_gz("Uni2-VGA8.psf.gz", {1, 2, 3, 4, 5});
    EXPECT_FALSE(gr::screen_open(m, &error));
    EXPECT_NE(error.find("font"), std::string::npos) << error;
    // A font of the wrong height.
    write_gz("Uni2-VGA8.psf.gz", psf2(2, 16, {'A', 0xFF}));
    EXPECT_FALSE(gr::screen_open(m, &error));
    EXPECT_NE(error.find("8x8"), std::string::npos) << error;
}

TEST_F(FontDir, GlyphsMissingFromTheFontsAreDrawnAnyway) {
    // Only 'A' exists: blocks are drawn by the device, others get a box.
    write_gz("Uni2-VGA8.psf.gz", psf2(1, 8, {'A', 0xFF}));
    gr::ScreenMode m{640, 200, 2};
    std::string error;
    ASSERT_TRUE(gr::screen_open(m, &error)) << error;
    gr::Rect all{0, 0, 640, 200};
    const char text[] = {'A', char(0xDB), char(0xDF), 'Z'};
    gr::text(0, 0, text, 4, gr::Font::small, 1, 0, gr::Mode::replace, all);
    const gr::Screen& s = gr::screen();
    EXPECT_EQ(s.pixels[0], 0);                                        // glyph 0 is filled with byte 0
    for (int y = 0; y < 8; ++y) EXPECT_EQ(s.pixels[y * 640 + 8], 1);  // full block
    EXPECT_EQ(s.pixels[0 * 640 + 16], 1);                             // upper half
    EXPECT_EQ(s.pixels[7 * 640 + 16], 0);
    EXPECT_EQ(s.pixels[1 * 640 + 25], 1);  // box edge
    gr::screen_close();
}

TEST_F(FontDir, GapsOfTheFirstFontAreFilledFromTheOthersInTheirOrder) {
    // 'A' in the first font (rows 0x01) and in the second (rows 0x02); 'Z'
    // only in the second (rows 0x03), 'Q' in none.
    write_gz("Uni2-VGA8.psf.gz", psf2(2, 8, {0xFF, 'A', 0xFF}));
    write_gz("Uni1-VGA8.psf.gz", psf2(4, 8, {0xFF, 0xFF, 'A', 0xFF, 'Z', 0xFF}));
    gr::ScreenMode m{640, 200, 2};
    std::string error;
    ASSERT_TRUE(gr::screen_open(m, &error)) << error;
    gr::Rect all{0, 0, 640, 200};
    gr::text(0, 0, "AZQ", 3, gr::Font::small, 1, 0, gr::Mode::replace, all);
    const gr::Screen& s = gr::screen();
    auto row0 = [&](int cell) {
        int bits = 0;
        for (int x = 0; x < 8; ++x) bits = bits << 1 | (s.pixels[cell * 8 + x] ? 1 : 0);
        return bits;
    };
    EXPECT_EQ(row0(0), 0x01);
    EXPECT_EQ(row0(1), 0x03);
    EXPECT_EQ(row0(2), 0x00);              // box: its first row is empty
    EXPECT_EQ(s.pixels[1 * 640 + 17], 1);  // box edge
    gr::screen_close();
}

}  // namespace
