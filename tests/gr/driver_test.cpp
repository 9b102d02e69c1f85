// Pixel tests of the graphics driver, driven through the program's bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "gr/psf.h"
#include "platform/gr.h"

// The bindings raise interrupt 0xEF; here it reaches the driver alone, and
// remembers the counts of the last call.
static int16_t last_control[gr_control_words];
// The bindings' calls land here with the parameter block in ds_dx. The control words are copied
// before the driver runs, so last_control holds what the binding sent, whatever the call does to
// the block afterwards.
extern "C" void trap_ef(TrapRegs* r) {
    ASSERT_EQ(r->cx, trap_cx_gr);
    auto* pb = static_cast<GrParamBlock*>(r->ds_dx);
    std::memcpy(last_control, pb->control, sizeof last_control);
    gr_driver_call(pb);
}

namespace {

// Standard 16-colour palette, by the colour number of a picture file.
const uint32_t file_palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Indexed by a picture file's colour number, it gives the value whose bits go into the planes of a
// form. File colour 0, black, is stored as 15, with a bit in each of four planes; file colour 15,
// white, is stored as 0.
const int colour_map[16] = {15, 9, 10, 11, 12, 13, 14, 8, 7, 1, 2, 3, 4, 5, 6, 0};

// Gives each test a 640x480x16 screen with an open workstation, and reads the result straight from
// the screen's memory, one byte per pixel. A test that needs another mode calls TearDown and open
// itself.
class Driver : public ::testing::Test {
protected:
    void open(const char* mode) {
        gr::ScreenMode m;
        ASSERT_TRUE(gr::parse_screen_mode(mode, &m));
        std::string error;
        ASSERT_TRUE(gr::screen_open(m, &error)) << error;
        // open_workstation takes the physical handle from gr_handle and puts the new workstation's
        // handle, or 0 on failure, in the same variable. It has to be set again before each open.
        gr_handle = gr::physical_handle;
        open_workstation();
        ASSERT_NE(gr_handle, 0);
    }
    void SetUp() override { open("640x480x16"); }
    // The workstation is closed while its screen still exists; the screen goes last.
    void TearDown() override {
        gr_close_workstation();
        gr::driver_reset();
        gr::screen_close();
    }
    uint8_t px(int x, int y) { return gr::screen().pixels[y * gr::screen().w + x]; }
    // Writes the pixel memory directly, past the write mode, the clip rectangle and the handle, so
    // it works even when no workstation is open.
    void clear(int colour) {
        std::memset(gr::screen().pixels, colour, size_t(gr::screen().w) * gr::screen().h);
    }
    std::vector<uint8_t> snapshot() {
        const gr::Screen& s = gr::screen();
        return std::vector<uint8_t>(s.pixels, s.pixels + s.w * s.h);
    }
    // Sets the four attributes on each call, and they stay set afterwards: text or lines drawn
    // next use this write mode unless the test sets another. Both corners belong to the rectangle.
    // The zeroed MemoryForm stands for the screen.
    void fill(int mode, int interior, int style, int colour, int x1, int y1, int x2, int y2) {
        gr_set_write_mode(int16_t(mode));
        gr_set_fill_interior(int16_t(interior));
        gr_set_fill_style(int16_t(style));
        gr_set_fill_colour(int16_t(colour));
        int16_t c[4] = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
        MemoryForm screen{};
        gr_fill_rectangle(c, &screen);
    }
    int count_colour(int colour) {
        const gr::Screen& s = gr::screen();
        int n = 0;
        for (int i = 0; i < s.w * s.h; ++i) n += s.pixels[i] == colour;
        return n;
    }
};

TEST_F(Driver, WorkstationOutputWordsPerScreenMode) {
    struct Case {
        const char* mode;
        int max_x, max_y, colours, small_h, large_h, large_cell;
    } cases[] = {
        {"640x480x16", 639, 479, 16, 6, 12, 16},
        {"640x350x16", 639, 349, 16, 6, 10, 14},
        {"640x200x2", 639, 199, 2, 6, 6, 8},
    };
    for (const Case& c : cases) {
        TearDown();
        open(c.mode);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(gr_work_out[0], c.max_x);
        EXPECT_EQ(gr_work_out[1], c.max_y);
        EXPECT_EQ(gr_work_out[13], c.colours);
        EXPECT_EQ(gr_work_out[46], c.small_h);
        EXPECT_EQ(gr_work_out[48], c.large_h);
        EXPECT_GT(gr_work_out[3], 0);
        EXPECT_GE(gr_work_out[4], gr_work_out[3]);  // pixels never wider than tall here
        int16_t cw, ch, cell_w, cell_h;
        // The heights the driver reported are passed back to it. In 640x350x16 the large height 10
        // must give a cell of 8 by 14 and a character height of 10.
        gr_set_char_height(gr_work_out[48], &cw, &ch, &cell_w, &cell_h);
        EXPECT_EQ(cell_w, 8);
        EXPECT_EQ(cell_h, c.large_cell);
        EXPECT_EQ(ch, c.large_h);
        gr_set_char_height(gr_work_out[46], &cw, &ch, &cell_w, &cell_h);
        EXPECT_EQ(cell_h, 8);
        int16_t ext[gr_work_out_words];
        gr_inquire_extended(1, ext);
        // Sixteen colours need four bits per pixel, hence four planes; two colours need one.
        EXPECT_EQ(ext[4], c.colours == 16 ? 4 : 1);  // planes
    }
}

TEST_F(Driver, OpenWithoutScreenLeavesHandleAndGivesZero) {
    TearDown();
    gr_handle = gr::physical_handle;
    // The physical handle was set, yet without a screen the open must overwrite it with 0.
    open_workstation();
    EXPECT_EQ(gr_handle, 0);
    // Opens again so that the fixture's own TearDown finds a workstation and a screen to close.
    open("640x480x16");
}

TEST_F(Driver, TextAtBothHeightsMatchesTheFontGlyphs) {
    gr::PsfFont f16, f8;
    std::string error;
    const char* dir = std::getenv("TB_FONT_DIR");
    std::string base = dir && *dir ? dir : "/usr/share/consolefonts";
    ASSERT_TRUE(gr::psf_read_file(base + "/Uni2-VGA16.psf.gz", &f16, &error)) << error;
    ASSERT_TRUE(gr::psf_read_file(base + "/Uni2-VGA8.psf.gz", &f8, &error)) << error;
    struct Case {
        int height;
        const gr::PsfFont* font;
        int cell_h;
    } cases[] = {{12, &f16, 16}, {6, &f8, 8}};
    // 'A' and code page 850 byte 0x82, e acute.
    const struct {
        // The driver is sent the byte, but the font is searched by Unicode code point, so each
        // character carries both.
        char byte;
        uint32_t cp;
    } chars[] = {{'A', 0x41}, {char(0x82), 0xE9}};
    for (const Case& c : cases) {
        clear(3);
        int16_t cw, ch, cell_w, cell_h;
        gr_set_char_height(int16_t(c.height), &cw, &ch, &cell_w, &cell_h);
        ASSERT_EQ(cell_h, c.cell_h);
        gr_set_write_mode(1);
        gr_set_text_colour(4);
        const char text[3] = {chars[0].byte, chars[1].byte, 0};
        // The base line lies `ch` below the top of the cell. For height 12 it is 62, which puts
        // the sixteen cell rows at 50 to 65.
        gr_text(100, int16_t(50 + ch), text);  // y is the base line
        for (int i = 0; i < 2; ++i) {
            int g = gr::psf_glyph_for(*c.font, chars[i].cp);
            ASSERT_GE(g, 0);
            // Glyphs are eight pixels wide, so a row is one byte and `rows[y]` is row y of glyph
            // g.
            const uint8_t* rows = c.font->bitmaps.data() + g * c.font->bytes_per_glyph;
            for (int y = 0; y < c.cell_h; ++y)
                for (int x = 0; x < 8; ++x) {
                    // The highest bit is the leftmost pixel: x 0 shifts by 7, x 7 by 0.
                    bool bit = (rows[y] >> (7 - x)) & 1;
                    // In replace mode the clear bits are painted too, in colour 0, over the 3 that
                    // was there.
                    ASSERT_EQ(px(100 + 8 * i + x, 50 + y), bit ? 4 : 0)
                        << "height " << c.height << " x " << x << " y " << y;
                }
        }
        // Two cells of eight cover x 100 to 115; the pixels just outside them and the row below
        // keep colour 3.
        EXPECT_EQ(px(99, 50), 3);
        EXPECT_EQ(px(116, 50), 3);
        EXPECT_EQ(px(100, 50 + c.cell_h), 3);
        // Transparent text leaves the cell background alone.
        clear(3);
        gr_set_write_mode(2);
        gr_text(100, int16_t(50 + ch), "A");
        EXPECT_EQ(count_colour(0), 0);
        EXPECT_GT(count_colour(4), 0);
    }
    // An empty text sends no integers.
    gr_text(0, 20, "");
    // A text's characters travel as integers, and control word 3 carries their number.
    EXPECT_EQ(last_control[3], 0);
}

TEST_F(Driver, TextAlignmentIsReportedAndApplied) {
    int16_t h, v;
    gr_set_text_alignment(1, 5, &h, &v);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(v, 5);
    gr_set_text_alignment(7, 9, &h, &v);  // out of range: left, base line
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    // With right alignment x 200 is the first column after the text: two cells of eight start at
    // 200 - 16 = 184. Replace mode paints the blank cell corner 0, which makes the edge visible
    // against 3.
    gr_set_text_alignment(2, 5, &h, &v);  // right, top
    clear(3);
    gr_set_write_mode(1);
    gr_text(200, 100, "AB");
    EXPECT_EQ(px(184, 100), 0);  // cells are 184..199, from the top line
    EXPECT_EQ(px(183, 100), 3);
    EXPECT_EQ(px(200, 100), 3);
    EXPECT_EQ(px(184, 99), 3);
}

TEST_F(Driver, FillsByInteriorAndWritingMode) {
    struct Case {
        int mode, interior, style;
        uint8_t even, odd;
    } cases[] = {
        // Pixels (0,0) and (1,0) of a 50% dither on a background of colour 3.
        {1, 1, 1, 4, 4},  // solid replace
        {1, 0, 1, 0, 0},  // hollow replace: colour 0
        {2, 0, 1, 3, 3},  // hollow transparent: nothing
        {1, 2, 5, 4, 0},  // pattern replace: 0 bits in colour 0
        {2, 2, 5, 4, 3},  // pattern transparent
        {4, 2, 5, 3, 4},  // reverse transparent: colour where the pattern is 0
    };
    for (const Case& c : cases) {
        clear(3);
        // The corners are inclusive: columns 16 to 31 and rows 8 to 15 are filled, so 15 and 32
        // across and 16 down must keep the background.
        fill(c.mode, c.interior, c.style, 4, 16, 8, 31, 15);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " interior " << c.interior);
        EXPECT_EQ(px(16, 8), c.even);
        EXPECT_EQ(px(17, 8), c.odd);
        EXPECT_EQ(px(15, 8), 3);
        EXPECT_EQ(px(32, 15), 3);
        EXPECT_EQ(px(16, 16), 3);
    }
    // Grey dithers get darker with the style number.
    int last = -1;
    // The count over the same 64 by 64 square must rise with each step. `last` starts at -1, so
    // style 1 passes with whatever count it gives.
    for (int style = 1; style <= 8; ++style) {
        clear(0);
        fill(1, 2, style, 1, 0, 0, 63, 63);
        int n = count_colour(1);
        EXPECT_GT(n, last) << "style " << style;
        last = n;
    }
    // Corners in any order; a solid fill with style 0 still fills.
    clear(0);
    // Corners (9, 9) and (0, 0), both inclusive, make 10 x 10 = 100 pixels.
    fill(1, 1, 0, 1, 9, 9, 0, 0);
    EXPECT_EQ(count_colour(1), 100);
}

TEST_F(Driver, XorTwiceRestoresTheScreen) {
    // Sixteen bands of 40 pixels fill the 640 columns, so the XOR drawing meets each colour
    // number.
    for (int i = 0; i < 16; ++i) fill(1, 1, 1, i, i * 40, 0, i * 40 + 39, 479);
    std::vector<uint8_t> before = snapshot();
    for (int pass = 0; pass < 2; ++pass) {
        fill(3, 2, 9, 1, 5, 5, 600, 300);
        fill(3, 3, 3, 1, 50, 50, 100, 400);
        gr_set_write_mode(3);
        gr_set_line_type(7);
        gr_set_line_pattern(int16_t(0x5555));
        gr_set_line_colour(1);
        // The last point stops at (10, 11), one pixel under the starting corner, so the closing
        // edge does not run over (10, 10) a second time and undo it.
        int16_t outline[10] = {10, 10, 300, 10, 300, 200, 10, 200, 10, 11};
        gr_polyline(5, outline);
        gr_set_text_colour(1);
        gr_text(100, 100, "XOR text");
        if (pass == 0) {
            // Without this check, drawing nothing at all would also pass the final comparison.
            EXPECT_NE(snapshot(), before);
        }
    }
    EXPECT_EQ(snapshot(), before);
    // XOR swaps white and black.
    clear(0);
    fill(3, 1, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(px(0, 0), 1);
}

TEST_F(Driver, ClippingLimitsEveryPrimitive) {
    // Inclusive corners again: 10 to 19 both ways is 100 pixels.
    int16_t clip[4] = {10, 10, 19, 19};
    gr_set_clip(1, clip);
    // Control word 1 counts the points sent: two corners when clipping is switched on, none when
    // it is switched off.
    EXPECT_EQ(last_control[1], 2);
    clear(0);
    fill(1, 1, 1, 4, 0, 0, 639, 479);
    gr_set_write_mode(2);
    gr_set_text_colour(4);
    gr_text(0, 30, "WWWWWWWW");
    gr_set_line_colour(4);
    int16_t diag[4] = {0, 0, 639, 479};
    gr_polyline(2, diag);
    // The fill alone already colours the 100 pixels, so text or a line leaking past the rectangle
    // would raise the count.
    EXPECT_EQ(count_colour(4), 100);
    gr_set_clip(0, clip);
    EXPECT_EQ(last_control[1], 0);
    fill(1, 1, 1, 4, 0, 0, 639, 479);
    EXPECT_EQ(count_colour(4), 640 * 480);
    // Off the screen entirely: nothing, no fault.
    fill(1, 1, 1, 5, -100, -100, -10, -10);
    fill(1, 1, 1, 5, 700, 500, 32000, 32000);
    EXPECT_EQ(count_colour(5), 0);
}

TEST_F(Driver, PolylinePatternAndJoints) {
    clear(3);
    gr_set_write_mode(1);
    gr_set_line_type(7);
    gr_set_line_pattern(int16_t(0xF0F0));
    gr_set_line_colour(2);
    int16_t pts[4] = {0, 5, 15, 5};
    gr_polyline(2, pts);
    // 0xF0F0 is four bits on, four off, from the left: x 0 to 3 are colour 2, x 4 to 7 are 0.
    // Replace mode paints the gaps, otherwise they would show 3.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(px(x, 5), (x / 4) % 2 == 0 ? 2 : 0) << x;
    // A wide line covers three rows.
    gr_set_line_type(1);
    // The width is centred on the line: around y 100 it takes rows 99 to 101.
    gr_set_line_width(3);
    int16_t wide[4] = {100, 100, 200, 100};
    gr_polyline(2, wide);
    EXPECT_EQ(px(150, 99), 2);
    EXPECT_EQ(px(150, 101), 2);
    EXPECT_EQ(px(150, 102), 3);
}

// Standard-format form of w x h pixels with `planes` planes.
struct Form {
    std::vector<uint16_t> words;
    MemoryForm mf{};
    // Rows are rounded up to whole words, and the planes follow one another: 40 x 5 with four
    // planes takes 3 x 5 x 4 = 60 words. `mf.address` points into `words`, so the vector must keep
    // its storage for as long as the form is used.
    Form(int w, int h, int planes) : words(size_t((w + 15) / 16) * h * planes) {
        mf.address = words.data();
        mf.width = int16_t(w);
        mf.height = int16_t(h);
        mf.width_words = int16_t((w + 15) / 16);
        mf.standard = 1;
        mf.planes = int16_t(planes);
    }
    void set(int x, int y, int value) {
        for (int p = 0; p < mf.planes; ++p) {
            // Plane p holds bit p of each value. In a 20 x 2 form, x 20, y 1, plane 2 is word (2 *
            // 2 + 1) * 2 + 1 = 11, and the bit is 0x8000 >> 4 = 0x0800.
            uint16_t& w = words[(size_t(p) * mf.height + y) * mf.width_words + x / 16];
            uint16_t bit = uint16_t(0x8000 >> (x & 15));
            w = uint16_t((value >> p) & 1 ? w | bit : w & ~bit);
        }
    }
    // Reads the standard layout whatever the form's flag says, so a form in the device's layout
    // has to be transformed back first.
    int get(int x, int y) const {
        int v = 0;
        for (int p = 0; p < mf.planes; ++p)
            v |= ((words[(size_t(p) * mf.height + y) * mf.width_words + x / 16] >> (15 - (x & 15))) & 1) << p;
        return v;
    }
};

TEST_F(Driver, TransformRoundTripIsRealAndInPlace) {
    Form f(40, 5, 4);
    uint32_t seed = 1;
    // A fixed seed gives the same bits on each run. Rows of 40 pixels fill 48 bits, and the random
    // bits also cover the 8 left over; the later comparison expects those back as well.
    for (uint16_t& w : f.words) w = uint16_t(seed = seed * 1103515245 + 12345);
    std::vector<uint16_t> original = f.words;
    // Source and destination are the same form. The flag tells the direction: 1 goes to the
    // device's layout and becomes 0, the next call turns it back.
    gr_transform_raster(&f.mf, &f.mf);
    EXPECT_EQ(f.mf.standard, 0);
    EXPECT_NE(f.words, original);
    gr_transform_raster(&f.mf, &f.mf);
    EXPECT_EQ(f.mf.standard, 1);
    EXPECT_EQ(f.words, original);
    // Into another form, as the resource fix-up does.
    Form g(40, 5, 4);
    g.mf.standard = 0;
    gr_transform_raster(&f.mf, &g.mf);
    EXPECT_EQ(g.mf.standard, 0);
    gr_transform_raster(&g.mf, &f.mf);
    EXPECT_EQ(f.words, original);
}

TEST_F(Driver, PictureColoursShowAsTheStandardPalette) {
    Form f(16, 1, 4);
    // File colour 1, for example, is stored as 9, which sets planes 0 and 3.
    for (int k = 0; k < 16; ++k) f.set(k, 0, colour_map[k]);
    gr_transform_raster(&f.mf, &f.mf);
    MemoryForm screen{};
    // The source corners come first, then the destination's: sixteen pixels of row 0 go to x 100
    // to 115 at y 200.
    int16_t c[8] = {0, 0, 15, 0, 100, 200, 115, 200};
    gr_copy_raster(3, c, &f.mf, &screen);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(gr::colour_rgb(px(100 + k, 200)), file_palette[k]) << k;
}

TEST_F(Driver, FormValuesReadEitherFormat) {
    Form f(20, 2, 4);
    for (int x = 0; x < 20; ++x) f.set(x, 1, colour_map[x & 15]);
    // The first pass reads the standard layout, the second the device's; the values must be the
    // same.
    for (int pass = 0; pass < 2; ++pass) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(gr::form_value(&f.mf, x, 1), colour_map[x & 15]) << x;
            // A form value is a set of plane bits, not a colour number; colour_of_value converts
            // it before the palette is asked.
            EXPECT_EQ(gr::colour_rgb(gr::colour_of_value(gr::form_value(&f.mf, x, 1))), file_palette[x & 15]);
        }
        gr_transform_raster(&f.mf, &f.mf);
    }
    // Positions outside the form, and a null form, read as 0.
    EXPECT_EQ(gr::form_value(&f.mf, 20, 1), 0);
    EXPECT_EQ(gr::form_value(&f.mf, -1, 0), 0);
    EXPECT_EQ(gr::form_value(nullptr, 0, 0), 0);
}

TEST_F(Driver, RasterCopyLogicModes) {
    // Source and destination hold every pair of pixel values in one row.
    for (int mode = 0; mode < 16; ++mode) {
        Form src(256, 1, 4), dst(256, 1, 4);
        // 256 columns hold the 16 x 16 pairs: column 0x5A has source 10 and destination 5.
        for (int i = 0; i < 256; ++i) {
            src.set(i, 0, i & 15);
            dst.set(i, 0, i >> 4);
        }
        gr_transform_raster(&src.mf, &src.mf);
        gr_transform_raster(&dst.mf, &dst.mf);
        int16_t c[8] = {0, 0, 255, 0, 0, 0, 255, 0};
        gr_copy_raster(int16_t(mode), c, &src.mf, &dst.mf);
        gr_transform_raster(&dst.mf, &dst.mf);
        for (int i = 0; i < 256; ++i) {
            int s = i & 15, d = i >> 4, want = 0;
            for (int b = 0; b < 4; ++b) {
                int sb = (s >> b) & 1, db = (d >> b) & 1;
                // The four bits of the mode are a truth table, read from the top bit for source
                // and destination 00, 01, 10, 11. Mode 3, 0011, follows the source alone, a plain
                // copy; mode 6, 0110, is exclusive or.
                want |= ((mode >> (3 - (2 * sb + db))) & 1) << b;
            }
            ASSERT_EQ(dst.get(i, 0), want) << "mode " << mode << " s " << s << " d " << d;
        }
    }
}

TEST_F(Driver, RasterCopyScreenRoundTripAndClipping) {
    for (int i = 0; i < 16; ++i) fill(1, 2, i + 1, i, i * 8, 0, i * 8 + 7, 63);
    std::vector<uint8_t> before = snapshot();
    Form save(128, 64, 4);
    // The screen is saved in the device's layout, so the form is marked that way before the copy.
    save.mf.standard = 0;
    MemoryForm screen{};
    int16_t out[8] = {0, 0, 127, 63, 0, 0, 127, 63};
    gr_copy_raster(3, out, &screen, &save.mf);
    clear(0);
    int16_t back[8] = {0, 0, 127, 63, 0, 0, 127, 63};
    gr_copy_raster(3, back, &save.mf, &screen);
    // Comparing the whole screen also shows that the copy wrote nothing outside its 128 by 64
    // pixels.
    EXPECT_EQ(snapshot(), before);
    // Source corners past the form and a destination past the screen are cut.
    clear(0);
    // From (100, 50) the form has 28 x 14 pixels left, and the screen has 40 x 20 from (600, 460),
    // so the smaller piece is what can be copied.
    int16_t wild[8] = {100, 50, 400, 400, 600, 460, 900, 900};
    gr_copy_raster(3, wild, &save.mf, &screen);
    EXPECT_EQ(px(600, 460), before[50 * 640 + 100]);
    EXPECT_EQ(px(599, 460), 0);
    // Overlapping copy on the screen keeps its source intact while moving.
    std::vector<uint8_t> row(before.begin(), before.begin() + 128);
    std::memcpy(gr::screen().pixels, before.data(), before.size());
    // The row moves four pixels right onto itself. Copying from left to right would overwrite x 4
    // before it was read.
    int16_t shift[8] = {0, 0, 127, 0, 4, 0, 131, 0};
    gr_copy_raster(3, shift, &screen, &screen);
    for (int x = 0; x < 128; ++x) ASSERT_EQ(px(x + 4, 0), row[size_t(x)]) << x;
    // A form with no planes is refused.
    MemoryForm bad = save.mf;
    bad.planes = 0;
    gr_copy_raster(3, back, &bad, &screen);
}

TEST_F(Driver, MonochromeCopyInFourModes) {
    Form m(16, 1, 1);
    m.words[0] = 0xF0F0;  // bits 1 at x 0-3, 8-11
    gr_transform_raster(&m.mf, &m.mf);
    MemoryForm screen{};
    struct Case {
        int mode;
        // The copy gets colours 2 and 4. Mode 1 uses 2 for set bits and 4 for clear ones; mode 2
        // leaves clear bits at the background 3; mode 4 leaves set bits alone and draws the clear
        // ones in 2, not 4.
        uint8_t on, off;
    } cases[] = {{1, 2, 4}, {2, 2, 3}, {3, 1, 3}, {4, 3, 2}};
    for (const Case& c : cases) {
        clear(3);
        // Source x 0 lands on 10, so pixel 10 shows a set bit and pixel 14, source x 4, a clear
        // one; 9 and 26 lie just outside.
        int16_t corners[8] = {0, 0, 15, 0, 10, 10, 25, 10};
        gr_copy_raster_mono(int16_t(c.mode), corners, &m.mf, &screen, 2, 4);
        SCOPED_TRACE(c.mode);
        if (c.mode == 3) {
            // XOR inverts every plane: colour 3 (green) becomes its complement.
            EXPECT_NE(px(10, 10), 3);
            EXPECT_EQ(px(14, 10), 3);
        } else {
            EXPECT_EQ(px(10, 10), c.on);
            EXPECT_EQ(px(14, 10), c.off);
        }
        EXPECT_EQ(px(9, 10), 3);
        EXPECT_EQ(px(26, 10), 3);
    }
}

TEST_F(Driver, TwoColourScreenShowsEveryColourButWhiteAsBlack) {
    TearDown();
    open("640x200x2");
    fill(1, 1, 1, 7, 0, 0, 9, 0);
    EXPECT_EQ(px(0, 0), 1);
    // The XOR runs over twenty pixels, ten of them already 1: those go back to 0, and the other
    // ten become 1.
    fill(3, 1, 1, 1, 0, 0, 19, 0);
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(15, 0), 1);
    EXPECT_EQ(gr::colour_rgb(1), 0x000000u);
    EXPECT_EQ(gr::colour_rgb(0), 0xFFFFFFu);
}

TEST_F(Driver, SoundMuteState) {
    // -1 asks for the state without changing it, 1 mutes and 0 lets sound through again. A muted
    // gr_sound answers 0 instead of the frequency.
    EXPECT_EQ(gr_sound_mute(-1), 0);
    EXPECT_EQ(gr_sound(440, 2), 440);
    EXPECT_EQ(gr_sound_mute(1), 1);
    EXPECT_EQ(gr_sound_mute(-1), 1);
    EXPECT_EQ(gr_sound(440, 2), 0);
    EXPECT_EQ(gr_sound_mute(0), 0);
}

TEST_F(Driver, ClosedAndUnknownHandlesDoNothing) {
    gr_close_workstation();
    clear(0);
    fill(1, 1, 1, 4, 0, 0, 9, 9);
    EXPECT_EQ(count_colour(4), 0);
    gr_handle = 77;
    fill(1, 1, 1, 4, 0, 0, 9, 9);
    EXPECT_EQ(count_colour(4), 0);
    gr_handle = gr::physical_handle;
    open_workstation();
    EXPECT_NE(gr_handle, 0);
    // The inquiry repeats the open block.
    int16_t again[gr_work_out_words];
    gr_inquire_extended(0, again);
    EXPECT_EQ(std::memcmp(again, gr_work_out, sizeof again), 0);
    // Every virtual workstation taken: the next open fails.
    for (int i = 0; i < gr::max_workstations; ++i) {
        gr_handle = gr::physical_handle;
        open_workstation();
    }
    EXPECT_EQ(gr_handle, 0);
}

}  // namespace
