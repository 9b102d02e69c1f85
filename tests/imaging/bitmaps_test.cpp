/*
 * Draws small bitmap files on the screen surface and reads the pixels back to check their colours
 * and place. A test writes a file to the DOS drive, then loads, draws and frees it by way of one
 * MemoryForm. The fixture first fills the screen with 7, so pixels the drawing must not touch can
 * be told apart.
 */
#include "imaging/bitmaps.h"

#include <set>

#include "config/dos_drive.h"
#include "config/settings.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "imaging/icons.h"
#include "imaging/image_files.h"
#include "platform/gr.h"
#include "toolkit/graphics.h"

namespace {

class Bitmaps : public DosDriveTest {
protected:
    Bitmaps() : DosDriveTest(setup()) {}
    static envfix::Setup setup() {
        envfix::Setup s = DosDriveTest::setup();
        s.display = envfix::Display::bare;
        s.workstation = true;
        return s;
    }
    void SetUp() override {
        DosDriveTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the screen is touched.
        if (HasFatalFailure()) return;
        copy_text(start_dir, "C:\\", start_dir_size);
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        std::memset(gr::screen().pixels, 7, size_t(gr::screen().w) * gr::screen().h);
    }
    static int px(int x, int y) { return gr::screen().pixels[y * gr::screen().w + x]; }
};

TEST_F(Bitmaps, MonochromeOnAColourScreenUsesColoursOneAndZero) {
    // 16 x 2, rows bottom first: the top row is 0xF0 0x0F, the bottom 0xAA 0x55.
    put("M.BMP", img::bmp_file(16, 2, 1, std::string("\xAA\x55\0\0\xF0\x0F\0\0", 8)));
    MemoryForm* f = load_bitmap("M.BMP", 0);
    ASSERT_NE(f, nullptr);
    draw_bitmap(f, 100, 50);
    EXPECT_EQ(f->standard, 0);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(px(100 + x, 50), x < 4 || (x >= 12) ? 1 : 0) << x;
        // Bit 15 is the leftmost pixel: x = 0 tests 0xAA55 >> 15, which is odd and gives 1, and x
        // = 1 gives 0.
        EXPECT_EQ(px(100 + x, 51), (0xAA55 >> (15 - x)) & 1 ? 1 : 0) << x;
    }
    EXPECT_EQ(px(99, 50), 7);
    EXPECT_EQ(px(116, 50), 7);
    free_bitmap(f);
}

TEST_F(Bitmaps, ColourPictureIsConvertedOnlyOnce) {
    // 20 pixels wide: each row takes 12 bytes in the file, 32 pixels in the form.
    std::string rows;
    for (int r = 0; r < 3; ++r) {
        std::string row;
        // Two pixels a byte, the left one in the high half: 0x01, 0x23 and so on, with i = 8 back
        // at 0x01.
        for (int i = 0; i < 10; ++i) row += char(((2 * i) % 16) << 4 | ((2 * i + 1) % 16));
        row.append(2, '\0');
        rows += row;
    }
    put("C.BMP", img::bmp_file(20, 3, 4, rows));
    MemoryForm* f = load_bitmap("C.BMP", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 32);
    draw_bitmap(f, 0, 0);
    std::vector<int> first;
    for (int x = 0; x < 20; ++x) first.push_back(px(x, 1));
    // Sixteen file colours give sixteen screen colours; pixel 16 repeats 0.
    EXPECT_EQ(std::set<int>(first.begin(), first.begin() + 16).size(), 16u);
    EXPECT_EQ(first[16], first[0]);
    std::memset(gr::screen().pixels, 7, size_t(gr::screen().w) * gr::screen().h);
    // A second draw of the same form must show the same colours, which a repeated conversion would
    // spoil.
    draw_bitmap(f, 0, 0);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(px(x, 1), first[size_t(x)]) << x;
    free_bitmap(f);
}

}  // namespace
