/*
 * Checks the toolkit's drawing layer by drawing on the headless screen and reading pixels back,
 * along with the globals it keeps: screen metrics, clip rectangle and attribute cache. The fixture
 * has already worked out the metrics once, so a test calls init_screen_metrics again only to see
 * the effect of a restart or of changed workstation values. Drawing depends on state set
 * beforehand, so the tests choose clipping, colour and mode before they draw and clear the screen
 * between checks.
 */
#include "toolkit/graphics.h"

#include <gtest/gtest.h>

#include "platform/gr.h"
#include "toolkit/env_fixture.h"
#include "windows/text_utils.h"

int16_t draw_user_object(DrawParams*) { return 0; }

namespace {

using Graphics = ToolkitEnvTest;

TEST_F(Graphics, MetricsOfTheScreen) {
    const ScreenMetrics& m = screen_metrics;
    EXPECT_EQ(m.screen_w, 640);
    EXPECT_EQ(m.screen_h, 480);
    EXPECT_EQ(m.screen_planes, 4);
    EXPECT_GT(m.large_cell_h, 0);
    EXPECT_EQ(m.text_columns, 640 / m.large_cell_w);
    EXPECT_EQ(m.bar_h, m.large_cell_h + 3);
    EXPECT_EQ(m.work_rect.y, m.bar_h);
    EXPECT_EQ(m.work_rect.h, 480 - m.bar_h);
    EXPECT_EQ(m.menu_bar_rect.w, 640);
    EXPECT_EQ(clip_rect.w, 640);
    EXPECT_GT(half_cell, 0);
    EXPECT_GT(pixel_w_um, 0);

    // A new start of the shell on a new workstation forgets what was sent.
    set_mode_and_colour(1, 3, 5);
    init_screen_metrics();
    EXPECT_EQ(attribute_cache.write_mode, 0);
    EXPECT_EQ(attribute_cache.text_colour, 0);
}

// A driver reporting no colours or no pixel size must not hang the start
// or divide by zero.
TEST_F(Graphics, OddWorkstationDescriptionsAreSurvived) {
    for (int16_t colours : {0, -16, 1, 2, 256}) {
        gr_work_out[13] = colours;
        gr_work_out[3] = 0;
        init_screen_metrics();
        // The planes are the power of two of the colour count, 2 giving 1 and 256 giving 8. Counts
        // below 2, negative ones included, give 0.
        EXPECT_EQ(screen_metrics.screen_planes, colours == 2 ? 1 : colours == 256 ? 8 : 0) << colours;
        EXPECT_EQ(screen_metrics.bar_h_scaled, screen_metrics.bar_h);
    }
}

TEST_F(Graphics, ClipRectangleIsStoredEvenWhenClippingIsOff) {
    // A width of 0 switches clipping off, yet the rectangle must come back with its position and
    // height intact, so that a caller can save and restore it.
    Rect off{5, 6, 0, 9};
    EXPECT_EQ(set_clip_rect(&off), 1);
    Rect got;
    get_clip_rect(&got);
    EXPECT_EQ(got.x, 5);
    EXPECT_EQ(got.y, 6);
    EXPECT_EQ(got.w, 0);
    EXPECT_EQ(got.h, 9);
    // Clipping off: a fill reaches anywhere.
    gr_set_fill_colour(1);
    clear_screen(0);
    fill_rect(1, 1, 0, 100, 100, 4, 4);
    EXPECT_EQ(pixel(101, 101), 1);

    Rect on{0, 0, 50, 50};
    set_clip_rect(&on);
    clear_screen(0);
    // The fill spans 40 to 59 and the clip ends at 49, so 45 is painted and 55 is not.
    fill_rect(1, 1, 0, 40, 40, 20, 20);
    EXPECT_EQ(pixel(45, 45), 1);
    EXPECT_EQ(pixel(55, 55), 0);
}

TEST_F(Graphics, AttributeCacheRemembersWhatWasSent) {
    // The first argument picks which colour is set, 0 for lines and 1 for text; the write mode is
    // shared by both.
    set_mode_and_colour(0, 1, 0);
    EXPECT_EQ(attribute_cache.write_mode, 1);
    EXPECT_EQ(attribute_cache.line_colour, 0);
    set_mode_and_colour(1, 3, 4);
    EXPECT_EQ(attribute_cache.write_mode, 3);
    EXPECT_EQ(attribute_cache.text_colour, 4);
    EXPECT_EQ(attribute_cache.line_colour, 0);
    Rect all = screen_metrics.desktop_rect;
    set_clip_rect(&all);
    gr_set_fill_colour(2);
    clear_screen(0);
    fill_rect(1, 1, 0, 10, 10, 3, 3);
    EXPECT_EQ(attribute_cache.fill_interior, 1);
    EXPECT_EQ(attribute_cache.write_mode, 1);
    EXPECT_EQ(attribute_cache.text_colour, 4);  // a fill changes only the mode
    EXPECT_EQ(pixel(10, 10), 2);
    EXPECT_EQ(pixel(12, 12), 2);
    EXPECT_EQ(pixel(13, 13), 0);
}

TEST_F(Graphics, FramesInsideAndOutside) {
    Rect all = screen_metrics.desktop_rect;
    set_clip_rect(&all);
    set_mode_and_colour(0, 1, 1);
    clear_screen(0);
    // A positive thickness grows inwards from the edge: 2 inks columns 100 and 101, and the far
    // corner is 100 + 20 - 1 = 119.
    draw_frame(100, 100, 20, 10, 2);
    EXPECT_EQ(pixel(100, 100), 1);
    EXPECT_EQ(pixel(101, 101), 1);
    EXPECT_EQ(pixel(102, 102), 0);
    EXPECT_EQ(pixel(99, 99), 0);
    EXPECT_EQ(pixel(119, 109), 1);

    clear_screen(0);
    // A negative thickness grows outwards but still inks the edge itself, so -1 covers 99 and 100,
    // and 120 on the far side.
    draw_frame(100, 100, 20, 10, -1);
    EXPECT_EQ(pixel(99, 99), 1);
    EXPECT_EQ(pixel(100, 100), 1);
    EXPECT_EQ(pixel(101, 101), 0);
    EXPECT_EQ(pixel(98, 98), 0);
    EXPECT_EQ(pixel(120, 110), 1);

    clear_screen(0);
    draw_frame(100, 100, 20, 10, 0);
    EXPECT_EQ(pixel(100, 100), 0);
}

TEST_F(Graphics, TextRunIsDrawnBelowItsTop) {
    Rect all = screen_metrics.desktop_rect;
    set_clip_rect(&all);
    clear_screen(0);
    set_mode_and_colour(1, 1, 1);
    // The run takes no text argument: the characters must be in text_input first, and the count
    // returned here is its length.
    int n = widen_text(text_input, "HH");
    draw_text_run(text_kind_large, 200, 200, int16_t(n));
    EXPECT_EQ(attribute_cache.large_text_selected, 1);
    int inked = 0;
    for (int y = 200; y < 200 + screen_metrics.large_cell_h; ++y)
        for (int x = 200; x < 216; ++x) inked += pixel(x, y) == 1;
    EXPECT_GT(inked, 10);
    for (int x = 190; x < 230; ++x) EXPECT_EQ(pixel(x, 199), 0);
}

TEST(MemoryForms, RasterAndScreenForms) {
    MemoryForm f{};
    char bits[20];
    init_memory_form(&f, bits, 10, 2);
    EXPECT_EQ(f.width, 80);
    EXPECT_EQ(f.width_words, 5);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.standard, 0);
    // Widths round up to whole words: 65 pixels need 5, as 4 hold only 64. Such a raster is far
    // larger than bits, so the form may only keep the pointer.
    init_memory_form_full(&f, bits, 65, 65, 1, 1);
    EXPECT_EQ(f.width_words, 5);
    EXPECT_EQ(f.standard, 1);
    Rect r{10, 10, 20, 20};
    // A negative inset enlarges the rectangle on both sides: x is 10 - 3 = 7 and w is 20 + 6 = 26.
    inset_rect(&r, -3);
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.w, 26);
}

}  // namespace
