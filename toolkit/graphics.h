// Graphics support layer: the screen and text-cell metrics worked out once
// at start-up, the clipping rectangle in force, a cache of the drawing
// attributes (so the driver hears of a value only when it changes) and the
// drawing primitives that windows, dialogs and the screen saver share.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// x, y, w, h; corner form (x2 = x + w - 1) is used only towards the driver.
struct Rect {
    int16_t x, y, w, h;
};

struct ScreenMetrics {
    int16_t screen_w, screen_h;
    int16_t screen_planes;
    int16_t char_w, char_h;
    int16_t small_cell_w, small_cell_h;
    int16_t large_cell_w, large_cell_h;
    int16_t text_columns, text_rows;
    int16_t bar_h;
    int16_t bar_h_scaled;
    Rect desktop_rect;
    Rect work_rect;
    Rect empty_rect;
    Rect menu_bar_rect;
};

struct AttributeCache {
    int16_t write_mode;
    int16_t text_colour;
    int16_t line_colour;
    int16_t fill_interior;
    int16_t fill_style;
    int16_t large_text_selected;
};

extern ScreenMetrics screen_metrics;
extern Rect clip_rect;
extern AttributeCache attribute_cache;

// The words of a text run: callers widen their text into it (widen_text)
// and then call draw_text_run with the count.  set_mode_and_colour leaves
// it alone.
constexpr int text_input_words = 128;
extern int16_t text_input[text_input_words];

// Text kind of draw_text_run that selects the largest character height.
constexpr int16_t text_kind_large = 3;

// Writing modes.
enum : int16_t { mode_replace = 1, mode_transparent = 2, mode_xor = 3, mode_reverse = 4 };

// Reads the workstation description that open_workstation left in
// gr_work_out (words 0, 1, 3, 4, 13, 46 and 48).
void init_screen_metrics();

int16_t set_clip_rect(const Rect* r);
void get_clip_rect(Rect* out);
void set_mode_and_colour(int16_t is_text, int16_t mode, int16_t colour);
void fill_rect(int16_t mode, int16_t interior, int16_t style, int16_t x, int16_t y, int16_t w, int16_t h);
void draw_text_run(int16_t kind, int16_t x, int16_t y, int16_t count);

void init_memory_form(MemoryForm* form, void* address, int16_t width_bytes, int16_t height);
void init_memory_form_full(MemoryForm* form, void* address, int16_t width_px, int16_t height,
                           int16_t standard, int16_t planes);
void copy_raster_area(void* src_address, int16_t sx, int16_t sy, int16_t src_width_bytes, void* dst_address,
                      int16_t dx, int16_t dy, int16_t dst_width_bytes, int16_t w, int16_t h, int16_t mode,
                      int16_t fg, int16_t bg);
void copy_screen_area(int16_t mode, int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h);
void raster_to_device(void* src_address, int16_t src_width_bytes, void* dst_address, int16_t dst_width_bytes,
                      int16_t height);
// Converts a one-plane standard-format form to device format in place.
void form_to_device(MemoryForm* form);

void rect_outline(const Rect* r);
void inset_rect(Rect* r, int16_t n);
void draw_frame(int16_t x, int16_t y, int16_t w, int16_t h, int16_t thickness);
