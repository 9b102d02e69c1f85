// pixgen's writers, checked with a reader of its own that follows the rules
// the program's icon and bitmap readers apply.
#include "pixgen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

unsigned u16(const Bytes& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | (uint32_t(u16(b, at + 2)) << 16); }
size_t row_len(int w, int bits) { return ((size_t(w) * bits + 31) / 32) * 4; }

// One entry of an icon file, and where its rows lie, as the program reads it.
struct Entry {
    int height, colours;
    uint32_t offset;
    int bits() const { return colours == 16 ? 4 : 1; }
    size_t rows(const Bytes& f) const { return offset + 40 + 4 * size_t(colours); }
    size_t mask(const Bytes& f) const { return rows(f) + row_len(height, bits()) * height; }
};

std::vector<Entry> entries_of(const Bytes& f) {
    std::vector<Entry> v;
    for (unsigned i = 0; i < u16(f, 4); ++i) {
        size_t e = 6 + 16 * i;
        v.push_back({f.at(e + 1), f.at(e + 2), u32(f, e + 12)});
    }
    return v;
}

// The file's pixel (x, y), y from the top: colour index (or bit) and mask bit.
int pixel(const Bytes& f, const Entry& e, int x, int y) {
    size_t r = e.rows(f) + row_len(e.height, e.bits()) * (e.height - 1 - y);
    if (e.bits() == 4) return x % 2 == 0 ? f.at(r + x / 2) >> 4 : f.at(r + x / 2) & 15;
    return (f.at(r + x / 8) >> (7 - x % 8)) & 1;
}

int mask_bit(const Bytes& f, const Entry& e, int x, int y) {
    size_t r = e.mask(f) + row_len(e.height, 1) * (e.height - 1 - y);
    return (f.at(r + x / 8) >> (7 - x % 8)) & 1;
}

// A 32x32 map with a transparent top-left corner, a red pixel at (1, 0), a
// white one at (2, 0) and black elsewhere; the 16x16 map is all yellow.
std::string sample_source() {
    std::string s = "# test icon\nimage 32\n";
    for (int y = 0; y < 32; ++y) {
        std::string row(32, 'K');
        if (y == 0) {
            row[0] = '.';
            row[1] = 'R';
            row[2] = 'W';
        }
        s += row + "\n";
    }
    s += "image 16\n";
    for (int y = 0; y < 16; ++y) s += std::string(16, 'Y') + "\n";
    return s;
}

Bytes sample_ico() {
    pixgen::IconSource src;
    std::string error;
    EXPECT_TRUE(pixgen::parse_icon_source(sample_source(), &src, &error)) << error;
    return pixgen::write_ico(src);
}

TEST(PixgenIco, HeaderAndDirectoryAsTheProgramReadsThem) {
    Bytes f = sample_ico();
    ASSERT_GE(f.size(), 6u + 4 * 16);
    EXPECT_EQ(u16(f, 0), 0u);
    EXPECT_EQ(u16(f, 2), 1u);  // icon
    ASSERT_EQ(u16(f, 4), 4u);
    struct {
        int size, colours;
    } want[] = {{32, 16}, {16, 16}, {32, 2}, {16, 2}};
    std::vector<Entry> es = entries_of(f);
    uint32_t end = 6 + 16 * 4;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Entry& e = es[i];
        EXPECT_EQ(f[6 + 16 * i], want[i].size);  // width
        EXPECT_EQ(e.height, want[i].size);
        EXPECT_EQ(e.colours, want[i].colours);
        EXPECT_EQ(u16(f, 6 + 16 * i + 6), unsigned(e.bits()));
        EXPECT_EQ(e.offset, end);  // images follow one another
        uint32_t bytes = u32(f, 6 + 16 * i + 8);
        ASSERT_LE(size_t(e.offset) + bytes, f.size());
        // The image header: size 40, width, height of image and mask together, bits.
        EXPECT_EQ(u32(f, e.offset), 40u);
        EXPECT_EQ(u32(f, e.offset + 4), uint32_t(e.height));
        EXPECT_EQ(u32(f, e.offset + 8), uint32_t(2 * e.height));
        EXPECT_EQ(u16(f, e.offset + 12), 1u);
        EXPECT_EQ(u16(f, e.offset + 14), unsigned(e.bits()));
        // The colour table has exactly `colours` entries, then the colour rows and the mask.
        EXPECT_EQ(bytes,
                  40 + 4 * e.colours + (row_len(e.height, e.bits()) + row_len(e.height, 1)) * e.height);
        end = e.offset + bytes;
    }
    EXPECT_EQ(end, f.size());
}

TEST(PixgenIco, KnownPixelsOfColourAndMonoImages) {
    Bytes f = sample_ico();
    std::vector<Entry> es = entries_of(f);
    ASSERT_EQ(es.size(), 4u);
    const Entry& colour32 = es[0];
    EXPECT_EQ(mask_bit(f, colour32, 0, 0), 1);  // transparent
    EXPECT_EQ(pixel(f, colour32, 0, 0), 0);     // and black under the mask
    EXPECT_EQ(mask_bit(f, colour32, 1, 0), 0);
    EXPECT_EQ(pixel(f, colour32, 1, 0), 9);  // red
    EXPECT_EQ(pixel(f, colour32, 2, 0), 15);
    EXPECT_EQ(pixel(f, colour32, 5, 31), 0);
    EXPECT_EQ(mask_bit(f, colour32, 5, 31), 0);
    EXPECT_EQ(pixel(f, es[1], 3, 3), 11);  // yellow

    // 2 colours: a set bit is black (table entry 1), so the program may copy bits.
    const Entry& mono32 = es[2];
    EXPECT_EQ(u32(f, mono32.offset + 40), 0x00FFFFFFu);
    EXPECT_EQ(u32(f, mono32.offset + 44), 0u);
    EXPECT_EQ(mask_bit(f, mono32, 0, 0), 1);
    EXPECT_EQ(pixel(f, mono32, 0, 0), 0);
    EXPECT_EQ(pixel(f, mono32, 2, 0), 0);   // white
    EXPECT_EQ(pixel(f, mono32, 5, 31), 1);  // black
    EXPECT_EQ(pixel(f, mono32, 1, 0), 1);   // red is half-tone: (1 + 0) odd is black
    EXPECT_EQ(pixel(f, es[3], 0, 0), 0);    // yellow is white
}

TEST(PixgenIco, ExplicitMonoMapAndLegendOverride) {
    std::string s = "legend Q 11 b\nimage 32\n";
    for (int y = 0; y < 32; ++y) s += std::string(32, 'Q') + "\n";
    s += "image 16\n";
    for (int y = 0; y < 16; ++y) s += std::string(16, 'Q') + "\n";
    s += "mono 16\n";
    for (int y = 0; y < 16; ++y) s += std::string(16, y == 0 ? 'W' : '.') + "\n";
    pixgen::IconSource src;
    std::string error;
    ASSERT_TRUE(pixgen::parse_icon_source(s, &src, &error)) << error;
    Bytes f = pixgen::write_ico(src);
    std::vector<Entry> es = entries_of(f);
    EXPECT_EQ(pixel(f, es[0], 7, 7), 11);
    EXPECT_EQ(pixel(f, es[2], 7, 7), 1);  // the override makes yellow black
    EXPECT_EQ(pixel(f, es[3], 4, 0), 0);
    EXPECT_EQ(mask_bit(f, es[3], 4, 0), 0);
    EXPECT_EQ(mask_bit(f, es[3], 4, 1), 1);
}

TEST(PixgenIco, MalformedSourcesAreRefusedWithTheLine) {
    std::string good16 = "image 16\n";
    for (int y = 0; y < 16; ++y) good16 += std::string(16, 'K') + "\n";
    std::string good32 = "image 32\n";
    for (int y = 0; y < 32; ++y) good32 += std::string(32, 'K') + "\n";
    std::string short_row = good32;
    short_row.replace(short_row.find('\n') + 1, 32, std::string(31, 'K'));
    std::string bad_char = good32;
    bad_char[good32.find('\n') + 5] = 'Z';
    struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"short row", short_row + good16, "line 2"},
        {"unknown character", bad_char + good16, "not in the legend"},
        {"no 16x16 image", good32, "both image 32 and image 16"},
        {"size 24", "image 24\n", "32 or 16"},
        {"map cut short", "image 16\nKKKKKKKKKKKKKKKK\n", "ends after 1 rows"},
        {"twice", good16 + good16 + good32, "given twice"},
        {"late legend", good16 + "legend Q 3\n" + good32, "legend lines come before"},
        {"bad legend colour", "legend Q 16\n", "legend wants"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pixgen::IconSource src;
        std::string error;
        EXPECT_FALSE(pixgen::parse_icon_source(c.text, &src, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(PixgenBmp, RowsArePaddedAndBottomFirst) {
    // 20 pixels wide: 3 bytes at 1 bit and 10 at 4 bits, padded to 4 and 12.
    for (int bits : {1, 4}) {
        SCOPED_TRACE(bits);
        pixgen::Pixmap m;
        m.w = 20;
        m.h = 3;
        m.px.assign(60, 0);
        m.px[0] = 1;            // top left
        m.px[2 * 20 + 19] = 1;  // bottom right
        Bytes f = pixgen::write_bmp(m, bits);
        EXPECT_EQ(u16(f, 0), 0x4D42u);
        uint32_t data = u32(f, 10);
        EXPECT_EQ(u32(f, 14), 40u);
        EXPECT_EQ(u32(f, 18), 20u);
        EXPECT_EQ(u32(f, 22), 3u);
        EXPECT_EQ(u16(f, 28), unsigned(bits));
        EXPECT_EQ(data, 14u + 40 + 4 * (1u << bits));
        size_t row = bits == 1 ? 4 : 12;
        ASSERT_EQ(f.size(), data + 3 * row);
        EXPECT_EQ(u32(f, 2), f.size());
        // The file's first row is the picture's bottom row.
        if (bits == 1) {
            EXPECT_EQ(f[data + 2], 0x10);         // pixel 19 of the bottom row
            EXPECT_EQ(f[data + 2 * row], 0x80);   // pixel 0 of the top row
            EXPECT_EQ(f[data + 2 * row + 3], 0);  // padding
        } else {
            EXPECT_EQ(f[data + 9], 0x01);
            EXPECT_EQ(f[data + 2 * row], 0x10);
            EXPECT_EQ(f[data + 2 * row + 11], 0);
        }
    }
}

TEST(PixgenPicture, DotIsWhiteAndSizesAreChecked) {
    pixgen::PictureSource p;
    std::string error;
    ASSERT_TRUE(pixgen::parse_picture_source("picture 3 2\n.K.\nKK.\n", &p, &error)) << error;
    EXPECT_EQ(p.bits, 1);
    EXPECT_EQ(p.map.px, (std::vector<int>{0, 1, 0, 1, 1, 0}));
    EXPECT_FALSE(pixgen::parse_picture_source("picture 3 2\n.K.\n", &p, &error));
    EXPECT_FALSE(pixgen::parse_picture_source("picture 0 2\n", &p, &error));
    EXPECT_FALSE(pixgen::parse_picture_source("picture 2 1 8\nKK\n", &p, &error));
}

TEST(PixgenText, LineEndsBecomeCrLf) {
    EXPECT_EQ(pixgen::to_crlf("a\nb\r\nc"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(pixgen::to_crlf(""), "");
}

}  // namespace
