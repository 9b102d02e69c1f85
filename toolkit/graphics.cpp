/*
 * Keeps the screen's measurements, the current clip rectangle and a cache of driver attributes,
 * and turns x, y, w, h rectangles into the inclusive corners the driver takes. init_screen_metrics
 * must run first, on an open workstation, because the text and raster calls read what it stores.
 * Fills and raster copies share two static forms that are filled in anew for each call, with a
 * null address standing for the screen. Cached attributes must not be changed behind the cache,
 * since a value that seems to be set already is not sent again.
 */
#include "toolkit/graphics.h"

#include "platform/gr.h"
#include "platform/wm.h"

ScreenMetrics screen_metrics;
Rect clip_rect;
AttributeCache attribute_cache;
int16_t text_input[text_input_words];

// The two forms every raster call reuses.
static MemoryForm source_form, dest_form;
// Character height of the largest text, from the workstation description.
static int16_t largest_char_height;

void init_screen_metrics() {
    const int16_t* work_out = gr_work_out;
    // Each start of the shell opens a fresh workstation, even when the
    // environment keeps this program loaded across a hand-over: the cache
    // starts again as at load.
    attribute_cache = AttributeCache{};
    ScreenMetrics& m = screen_metrics;
    m.screen_w = int16_t(work_out[0] + 1);
    m.screen_h = int16_t(work_out[1] + 1);
    clip_rect = Rect{0, 0, m.screen_w, m.screen_h};

    // A count of 0 or below has no planes; the loop must not run for ever.
    m.screen_planes = 0;
    // Counts halvings down to 1: 16 colours give 4 planes, 256 give 8.
    for (int16_t colours = work_out[13]; colours > 1; colours = int16_t(colours >> 1)) ++m.screen_planes;

    int16_t cw, ch;
    // The small size is measured first so that the driver is left on the large one. The character
    // size stored here is then replaced by the large text's, to match.
    gr_set_char_height(work_out[46], &m.char_w, &m.char_h, &m.small_cell_w, &m.small_cell_h);
    largest_char_height = work_out[48];
    gr_set_char_height(largest_char_height, &cw, &ch, &m.large_cell_w, &m.large_cell_h);
    m.char_w = cw;
    m.char_h = ch;

    // Zero divisors (a driver that reports no cell or pixel size) fall
    // back to an 8-pixel cell and square pixels.
    int16_t cell_w = m.large_cell_w > 0 ? m.large_cell_w : 8;
    int16_t cell_h = m.large_cell_h > 0 ? m.large_cell_h : 8;
    m.text_columns = int16_t(m.screen_w / cell_w);
    m.text_rows = int16_t(m.screen_h / cell_h);
    // Uses the reported cell height, not the fallback: a cell of 16 gives a bar of 19, and on a
    // 400-line screen work_rect starts at 19 and is 381 high.
    m.bar_h = int16_t(m.large_cell_h + 3);
    int16_t pixel_w = work_out[3], pixel_h = work_out[4];
    // The number of horizontal pixels as long as the bar is high: 19 rows of pixels twice as high
    // as wide give 38.
    m.bar_h_scaled = pixel_w > 0 ? int16_t(int32_t(m.bar_h) * pixel_h / pixel_w) : m.bar_h;

    gr_set_line_type(7);
    gr_set_line_width(1);
    gr_set_line_pattern(int16_t(0xFFFF));

    m.desktop_rect = Rect{0, 0, m.screen_w, m.screen_h};
    m.work_rect = Rect{0, m.bar_h, m.screen_w, int16_t(m.screen_h - m.bar_h)};
    m.empty_rect = Rect{0, 0, 0, 0};
    m.menu_bar_rect = Rect{0, 0, m.screen_w, m.bar_h};
}

int16_t set_clip_rect(const Rect* r) {
    clip_rect = *r;
    // Corners are inclusive, so x 10 and w 20 end at 29. An empty rectangle sends flag 0, which
    // turns clipping off instead of hiding all output, though clip_rect still records it.
    int16_t corners[4] = {r->x, r->y, int16_t(r->x + r->w - 1), int16_t(r->y + r->h - 1)};
    gr_set_clip(r->w != 0 && r->h != 0 ? 1 : 0, corners);
    return 1;
}

void get_clip_rect(Rect* out) { *out = clip_rect; }

// Text and line colours are cached apart, and is_text picks which one changes; the write mode is
// common to both.
void set_mode_and_colour(int16_t is_text, int16_t mode, int16_t colour) {
    AttributeCache& c = attribute_cache;
    if (mode != c.write_mode) {
        gr_set_write_mode(mode);
        c.write_mode = mode;
    }
    if (is_text) {
        if (colour != c.text_colour) {
            gr_set_text_colour(colour);
            c.text_colour = colour;
        }
    } else if (colour != c.line_colour) {
        gr_set_line_colour(colour);
        c.line_colour = colour;
    }
}

void fill_rect(int16_t mode, int16_t interior, int16_t style, int16_t x, int16_t y, int16_t w, int16_t h) {
    init_memory_form(&dest_form, nullptr, 0, 0);
    // Passing the cached text colour back makes this change the write mode alone.
    set_mode_and_colour(1, mode, attribute_cache.text_colour);
    AttributeCache& c = attribute_cache;
    if (interior != c.fill_interior) {
        gr_set_fill_interior(interior);
        c.fill_interior = interior;
    }
    if (style != c.fill_style) {
        gr_set_fill_style(style);
        c.fill_style = style;
    }
    int16_t corners[4] = {x, y, int16_t(x + w - 1), int16_t(y + h - 1)};
    gr_fill_rectangle(corners, &dest_form);
}

void draw_text_run(int16_t kind, int16_t x, int16_t y, int16_t count) {
    if (kind == text_kind_large) {
        // Code that selects another character height must clear this flag, or the next large run
        // is drawn at the wrong size.
        if (!attribute_cache.large_text_selected) {
            int16_t cell_w, cell_h;
            gr_set_char_height(largest_char_height, &screen_metrics.char_w, &screen_metrics.char_h, &cell_w,
                               &cell_h);
            attribute_cache.large_text_selected = 1;
        }
        // Large text is given by its top edge and moved down by the character height; other kinds
        // pass y on unchanged.
        y = int16_t(y + screen_metrics.char_h);
    }
    if (count < 0) count = 0;
    if (count > text_input_words) count = text_input_words;
    char text[text_input_words + 1];
    int n = 0;
    // A zero word would end the text early; it stands for a blank.
    for (; n < count; ++n) text[n] = text_input[n] ? char(text_input[n]) : ' ';
    text[n] = 0;
    gr_text(x, y, text);
}

// For a null address the width and height arguments are ignored and the screen's own size and
// planes are used. Otherwise the raster has one plane, and width_bytes should be even: 6 bytes
// make 3 words, or 48 pixels.
void init_memory_form(MemoryForm* form, void* address, int16_t width_bytes, int16_t height) {
    form->address = address;
    if (address) {
        form->width_words = int16_t(width_bytes / 2);
        form->width = int16_t(width_bytes * 8);
        form->height = height;
        form->planes = 1;
    } else {
        form->width = screen_metrics.screen_w;
        form->width_words = int16_t(screen_metrics.screen_w >> 4);
        form->height = screen_metrics.screen_h;
        form->planes = screen_metrics.screen_planes;
    }
    form->standard = 0;
}

void init_memory_form_full(MemoryForm* form, void* address, int16_t width_px, int16_t height,
                           int16_t standard, int16_t planes) {
    form->address = address;
    form->width = width_px;
    form->height = height;
    // Rounds up to whole words: 20 pixels take 2.
    form->width_words = int16_t((width_px + 15) / 16);
    form->standard = standard;
    form->planes = planes;
    form->reserved[0] = form->reserved[1] = form->reserved[2] = 0;
}

void copy_raster_area(void* src_address, int16_t sx, int16_t sy, int16_t src_width_bytes, void* dst_address,
                      int16_t dx, int16_t dy, int16_t dst_width_bytes, int16_t w, int16_t h, int16_t mode,
                      int16_t fg, int16_t bg) {
    init_memory_form(&source_form, src_address, src_width_bytes, h);
    init_memory_form(&dest_form, dst_address, dst_width_bytes, h);
    // The pointer is hidden so that it is neither copied with the source nor drawn over; the
    // matching show must follow on every path.
    wm_mouse_form(pointer_hide, nullptr);
    int16_t corners[8] = {sx, sy, int16_t(sx + w - 1), int16_t(sy + h - 1),
                          dx, dy, int16_t(dx + w - 1), int16_t(dy + h - 1)};
    // An fg of -1 asks for a plain copy and leaves bg unused; other values draw a one-plane source
    // in the two colours.
    if (fg == -1)
        gr_copy_raster(mode, corners, &source_form, &dest_form);
    else
        gr_copy_raster_mono(mode, corners, &source_form, &dest_form, fg, bg);
    wm_mouse_form(pointer_show, nullptr);
}

void copy_screen_area(int16_t mode, int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h) {
    copy_raster_area(nullptr, sx, sy, 0, nullptr, dx, dy, 0, w, h, mode, -1, -1);
}

void raster_to_device(void* src_address, int16_t src_width_bytes, void* dst_address, int16_t dst_width_bytes,
                      int16_t height) {
    init_memory_form(&source_form, src_address, src_width_bytes, height);
    // Has to follow init_memory_form, which clears the standard flag.
    source_form.standard = 1;
    source_form.planes = 1;
    init_memory_form(&dest_form, dst_address, dst_width_bytes, height);
    gr_transform_raster(&source_form, &dest_form);
}

void form_to_device(MemoryForm* form) {
    // The copy keeps the same address, so the bits are converted in place. The form should come in
    // with standard set to 1 and leaves with 0, describing what the memory now holds.
    MemoryForm dest = *form;
    dest.standard = 0;
    gr_transform_raster(form, &dest);
    *form = dest;
}

void rect_outline(const Rect* r) {
    int16_t x2 = int16_t(r->x + r->w - 1), y2 = int16_t(r->y + r->h - 1);
    // The first corner is repeated as the fifth point to close the outline.
    int16_t points[10] = {r->x, r->y, x2, r->y, x2, y2, r->x, y2, r->x, r->y};
    gr_polyline(5, points);
}

// n applies to each side, so the size shrinks by twice as much: 10, 10, 20, 20 inset by 3 is 13,
// 13, 14, 14. A negative n grows the rectangle, and sizes are not clamped at 0.
void inset_rect(Rect* r, int16_t n) {
    r->x = int16_t(r->x + n);
    r->y = int16_t(r->y + n);
    r->w = int16_t(r->w - 2 * n);
    r->h = int16_t(r->h - 2 * n);
}

void draw_frame(int16_t x, int16_t y, int16_t w, int16_t h, int16_t thickness) {
    int16_t t = thickness;
    // Without this exit a thickness of 0 would enter the loop and draw two outlines.
    if (t == 0) return;
    // Thickness 2 draws insets 1 and 0, both within the rectangle. Thickness -2 becomes -3 here
    // and draws insets -2, -1 and 0: two outlines outside plus the one on the edge.
    if (t < 0) --t;
    do {
        t = int16_t(t > 0 ? t - 1 : t + 1);
        Rect r{x, y, w, h};
        inset_rect(&r, t);
        rect_outline(&r);
    } while (t != 0);
}
