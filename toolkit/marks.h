// Check boxes and radio buttons: the mark size and the ring and dot
// bitmaps that the resource fix-up prepares once.
#pragma once

#include <cstdint>

// Size of the square or ring, set when the first check box or radio button
// is converted.
extern int16_t mark_w, mark_h;

// Two one-plane rasters of 65 x 65 pixels, 5 words (80 pixels) a row.
constexpr int radio_side = 65;
constexpr int radio_row_words = 5;
constexpr int radio_words = radio_row_words * radio_side;
struct RadioBitmaps {
    uint16_t ring[radio_words];
    uint16_t dot[radio_words];
};
extern RadioBitmaps* radio_bitmaps;

// Ring radii derived from the mark size (the dot's are half of them).  The
// ring is centred at (rx + 1, ry + 1), so its far edge lies at 2r + 1:
// radii of at most 31 keep both inside the 65 x 65 rasters.
constexpr int16_t max_radius = 31;
int16_t ring_rx();
int16_t ring_ry();

void init_mark_size();
// Sets the mark size, draws the ring and the dot into place (zeroed
// here) and converts both to device format.
void prepare_radio_bitmaps(RadioBitmaps* place);
// Midpoint ellipse into radio_bitmaps: the outline into the ring, or
// filled into the dot.  Pixels outside the 65 x 65 raster are dropped.
void draw_ellipse_into(int16_t cx, int16_t cy, int16_t a, int16_t b, int16_t filled);
