/*
 * Works out the size of the check and radio marks from a height the window manager reports and the
 * pixel shape, then draws a ring and a smaller filled dot into two one-bit rasters.
 * prepare_radio_bitmaps runs the chain in a fixed order: the size, from which the radii come, then
 * the shared pointer the plotting helpers write through, then the ellipses and the conversion.
 */
#include "toolkit/marks.h"

#include "platform/wm.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"

int16_t mark_w, mark_h;
RadioBitmaps* radio_bitmaps;

void init_mark_size() {
    int16_t cw, ch, bw, bh;
    wm_graphics_handle(&cw, &ch, &bw, &bh);
    mark_h = bh;
    // A driver that reports no pixel width gets square pixels.
    mark_w = pixel_w_um > 0 ? int16_t(int32_t(mark_h) * pixel_h_um / pixel_w_um) : mark_h;
}

static int16_t radius_of(int16_t size) {
    // Three quarters of half the size, rounded down: size 16 gives 15 * 8 / 20 = 6, so the ring
    // spans 13 pixels.
    int32_t r = 15 * ((int32_t(size) + 1) / 2) / 20;
    if (r > max_radius) r = max_radius;
    if (r < 0) r = 0;
    return int16_t(r);
}

int16_t ring_rx() { return radius_of(mark_w); }
int16_t ring_ry() { return radius_of(mark_h); }

static void set_bit(uint16_t* bits, int x, int y) {
    if (x < 0 || y < 0 || x >= radio_side || y >= radio_side) return;
    // The leftmost pixel is the top bit of its word: x = 17 sets 0x4000 in the row's second word.
    bits[y * radio_row_words + x / 16] |= uint16_t(0x8000u >> (x % 16));
}

static void plot(int cx, int cy, int x, int y, bool filled) {
    if (filled) {
        // A row may be filled more than once while the walk stays on it; OR-ing the bits makes
        // that harmless.
        for (int px = cx - x; px <= cx + x; ++px) {
            set_bit(radio_bitmaps->dot, px, cy + y);
            set_bit(radio_bitmaps->dot, px, cy - y);
        }
        return;
    }
    set_bit(radio_bitmaps->ring, cx + x, cy + y);
    set_bit(radio_bitmaps->ring, cx - x, cy + y);
    set_bit(radio_bitmaps->ring, cx + x, cy - y);
    set_bit(radio_bitmaps->ring, cx - x, cy - y);
}

void draw_ellipse_into(int16_t cx, int16_t cy, int16_t a, int16_t b, int16_t filled) {
    if (!radio_bitmaps || a < 0 || b < 0) return;
    // The textbook midpoint walk with the axes swapped, so that it starts at
    // (a, 0): u runs along y (semi-axis b), v along x (semi-axis a).
    double bu = b, av = a;
    double bu2 = bu * bu, av2 = av * av;
    int u = 0, v = a;
    double du = 2 * av2 * u, dv = 2 * bu2 * v;
    double d1 = av2 - bu2 * av + bu2 / 4;
    // Here u grows on each pass and v drops only at times; once du reaches dv the roles change, so
    // that no gap opens in the outline.
    while (du < dv) {
        plot(cx, cy, v, u, filled);
        ++u;
        du += 2 * av2;
        if (d1 < 0) {
            d1 += du + av2;
        } else {
            --v;
            dv -= 2 * bu2;
            d1 += du - dv + av2;
        }
    }
    double d2 = av2 * (u + 0.5) * (u + 0.5) + bu2 * (v - 1) * (v - 1) - av2 * bu2;
    while (v >= 0) {
        plot(cx, cy, v, u, filled);
        --v;
        dv -= 2 * bu2;
        if (d2 > 0) {
            d2 += bu2 - dv;
        } else {
            ++u;
            du += 2 * av2;
            d2 += du - dv + bu2;
        }
    }
}

void prepare_radio_bitmaps(RadioBitmaps* place) {
    init_mark_size();
    radio_bitmaps = place;
    for (int i = 0; i < radio_words; ++i) place->ring[i] = place->dot[i] = 0;
    int16_t rx = ring_rx(), ry = ring_ry();
    int16_t cx = int16_t(rx + 1), cy = int16_t(ry + 1);
    draw_ellipse_into(cx, cy, rx, ry, 0);
    // The dot's radii are halved upwards: 5 gives 3.
    draw_ellipse_into(cx, cy, int16_t((rx + 1) / 2), int16_t((ry + 1) / 2), 1);
    uint16_t* rasters[] = {place->ring, place->dot};
    for (uint16_t* bits : rasters) {
        MemoryForm form;
        init_memory_form_full(&form, bits, radio_side, radio_side, 1, 1);
        form_to_device(&form);
    }
}
