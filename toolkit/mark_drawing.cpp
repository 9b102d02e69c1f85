#include "toolkit/mark_drawing.h"

#include "platform/gr.h"
#include "toolkit/graphics.h"
#include "toolkit/marks.h"

// Marks take the first three character cells of their object.
constexpr int16_t mark_cells = 3;

static void set_line_attributes() {
    gr_set_write_mode(mode_replace);
    gr_set_line_type(1);
    gr_set_line_colour(1);
    gr_set_line_ends(0, 0);
    gr_set_line_width(1);
    // Set past the cache, so the cache learns them too.
    attribute_cache.write_mode = mode_replace;
    attribute_cache.line_colour = 1;
}

// Widens the text into the run words without its shortcut mark, as the
// window manager shows button texts: the first '_' is not shown and the
// letter after it is underlined; "__" shows one '_'.  The count; *underline
// is the underlined place or -1.
static int16_t widen_without_mark(const char* s, int16_t* underline) {
    int16_t n = 0;
    *underline = -1;
    for (; s && *s && n < text_input_words; ++s) {
        if (*s == '_' && s[1]) {
            ++s;
            if (*s != '_' && *underline < 0) *underline = n;
        }
        text_input[n++] = int16_t(uint8_t(*s));
    }
    return n;
}

void draw_focus_frame(int16_t x, int16_t y, int16_t w, int16_t h) {
    gr_set_line_pattern(int16_t(0xAAAA));
    gr_set_line_type(7);
    set_mode_and_colour(0, mode_xor, 1);
    draw_frame(int16_t(x - 1), int16_t(y - 1), int16_t(w + 2), int16_t(h + 2), 2);
    gr_set_line_type(1);
    set_mode_and_colour(1, mode_replace, 1);
}

void draw_mark_text(DrawParams* p) {
    int16_t cell = screen_metrics.large_cell_w;
    if (p->state & (st_focused | st_unfocusing))
        draw_focus_frame(int16_t(p->x + mark_cells * cell), p->y, int16_t(p->w - mark_cells * cell), p->h);
    // A state change redraws the mark alone.
    if (p->prev_state != p->state) return;
    set_mode_and_colour(1, mode_transparent, 1);
    int16_t underline;
    int16_t n = widen_without_mark(reinterpret_cast<const char*>(p->parm), &underline);
    draw_text_run(text_kind_large, p->x, p->y, n);
    set_mode_and_colour(1, mode_replace, 1);
    if (underline < 0) return;
    int16_t ch = screen_metrics.large_cell_h;
    int16_t uy = int16_t(p->y + (ch >= 14 ? ch - 2 : ch - 1));
    int16_t ux = int16_t(p->x + underline * cell);
    int16_t points[4] = {ux, uy, int16_t(ux + cell - 1), uy};
    set_line_attributes();
    gr_polyline(2, points);
}

static bool shows_unselected(uint16_t state) { return !(state & st_selected) || (state & st_disabled); }

void draw_check_box(DrawParams* p) {
    set_line_attributes();
    int16_t w = int16_t(9 * int32_t(mark_w) / 10), h = int16_t(9 * int32_t(mark_h) / 10);
    int16_t x1 = p->x, y1 = p->y, x2 = int16_t(p->x + w - 1), y2 = int16_t(p->y + h - 1);
    // The square, then both diagonals.
    int16_t points[16] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1, x2, y2, x1, y2, x2, y1};
    bool unselected = shows_unselected(p->tree[p->object].object_state);
    bool full = p->prev_state == p->state;
    if (full || unselected) {
        gr_set_fill_colour(0);
        fill_rect(1, 1, 0, p->x, p->y, w, h);
    }
    gr_polyline(unselected ? 5 : 8, points);
}

static void copy_mark(uint16_t* bits, const DrawParams* p, int16_t foreground) {
    int16_t rx = ring_rx(), ry = ring_ry();
    MemoryForm source, screen;
    init_memory_form_full(&source, bits, radio_side, radio_side, 0, 1);
    init_memory_form(&screen, nullptr, 0, 0);
    int16_t corners[8] = {0,    0,    int16_t(2 * rx + 1),    int16_t(2 * ry + 1),
                          p->x, p->y, int16_t(p->x + 2 * rx), int16_t(p->y + 2 * ry)};
    gr_copy_raster_mono(mode_transparent, corners, &source, &screen, foreground, 0);
}

void draw_radio_button(DrawParams* p) {
    if (!radio_bitmaps) return;
    bool unselected = shows_unselected(p->tree[p->object].object_state);
    bool full = p->prev_state == p->state;
    if (full || unselected) {
        gr_set_fill_colour(0);
        fill_rect(1, 1, 0, p->x, p->y, mark_w, mark_h);
    }
    copy_mark(radio_bitmaps->ring, p, 1);
    if (!unselected)
        copy_mark(radio_bitmaps->dot, p, 1);
    else if (!full)
        copy_mark(radio_bitmaps->dot, p, 0);  // clears the dot's pixels
}
