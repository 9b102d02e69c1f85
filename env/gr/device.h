// The graphics device of the environment: one indexed-colour framebuffer and
// the painting primitives that the graphics driver's operations and the
// window manager's own drawing share.  Colours are driver colour indices
// (0 white, 1 black, 2 red, 3 green, 4 blue, 5 cyan, 6 yellow, 7 magenta,
// 8 light grey, 9 dark grey, 10 light red, 11 light green, 12 light blue,
// 13 light cyan, 14 light yellow, 15 light magenta).  On a 2-colour screen
// every colour other than 0 shows as black.
#pragma once

#include <cstdint>
#include <string>

struct MemoryForm;

namespace gr {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};
Rect intersect(const Rect& a, const Rect& b);

enum class Mode { replace = 1, transparent = 2, xor_ = 3, reverse_transparent = 4 };

struct ScreenMode {
    int w, h, colours;
};
// Parses "640x480x16", "640x350x16" or "640x200x2".
bool parse_screen_mode(const std::string& text, ScreenMode* out);

// The framebuffer: one byte per pixel holding the colour index.
struct Screen {
    int w = 0, h = 0, colours = 0;
    uint8_t* pixels = nullptr;  // w * h bytes, row after row
};
bool screen_open(const ScreenMode& m, std::string* error);  // loads the fonts too
void screen_close();
Screen& screen();
bool screen_is_open();
// RGB (0xRRGGBB) a colour index shows as on the present screen.
uint32_t colour_rgb(int colour);
// Bumped by every change of pixels, so a display can tell a frame changed.
uint64_t screen_generation();

// Fonts: small is the 8x8 cell; large is 8x16 at 480 lines, 8x14 at 350 and
// 8x8 at 200.  Characters are code page 850 bytes.
enum class Font { small = 0, large = 1 };
int font_cell_w(Font f);
int font_cell_h(Font f);

// Fill patterns as the driver numbers them: interior 0 hollow, 1 solid,
// 2 pattern (style 1..24; 1-8 the grey dithers from light to dark),
// 3 hatch (style 1..12), 4 user.  A pattern bit of 1 draws the colour; a 0
// draws colour 0 in replace mode and nothing in the transparent modes.
struct Fill {
    int interior = 1;
    int style = 1;
    int colour = 1;
    Mode mode = Mode::replace;
};

// Every primitive clips to `clip` and to the screen.
void fill_rect(const Rect& r, const Fill& f, const Rect& clip);
void set_pixel(int x, int y, int colour, Mode m, const Rect& clip);
// Horizontal or vertical line of one pixel thickness with a 16-bit pattern
// (0xFFFF solid; bit 15 is the first pixel).  As with fills, 0 bits draw
// colour 0 in replace mode and nothing in the other modes.
void hline(int x1, int x2, int y, int colour, Mode m, uint16_t pattern, const Rect& clip);
void vline(int x, int y1, int y2, int colour, Mode m, uint16_t pattern, const Rect& clip);
// Any line (Bresenham), with width in pixels.
void line(int x1, int y1, int x2, int y2, int colour, Mode m, uint16_t pattern, int width, const Rect& clip);
// A rectangle outline `thickness` pixels thick, drawn inside r.
void frame_rect(const Rect& r, int thickness, int colour, Mode m, const Rect& clip);
void invert_rect(const Rect& r, const Rect& clip);

// Text with its top left corner at (x, y); returns the width drawn.  In
// replace mode the cell background is drawn in `background`.
int text(int x, int y, const char* s, int len, Font f, int colour, int background, Mode m, const Rect& clip);
int text_width(int len, Font f);

// Raster copies.  A null address or null form means the screen.
// logic: the 16 logic modes (0 clear, 3 copy, 6 xor, 7 or, ...).
void copy_raster(const MemoryForm* src, const MemoryForm* dst, int logic, const Rect& from, int to_x,
                 int to_y, const Rect& clip);
// One-plane source drawn in fg (1 bits) and bg (0 bits) per writing mode.
void copy_raster_mono(const MemoryForm* src, const MemoryForm* dst, Mode m, int fg, int bg, const Rect& from,
                      int to_x, int to_y, const Rect& clip);
// Standard <-> device format; converts by the source's flag, sets the
// destination's.  Source and destination may be the same form.
void transform_raster(const MemoryForm* src, MemoryForm* dst);

// Pixel value at (x, y) of a memory form in either format (its flag says
// which; 0 outside the form or for an unusable form), and the colour index
// a pixel value shows as on this screen.  For drawing forms pixel by pixel;
// copy_raster does both itself.
int form_value(const MemoryForm* f, int x, int y);
int colour_of_value(int value);

// Observer of every text run drawn, for the test harness's screen dump.
using TextObserver = void (*)(const char* s, int len, const Rect& where);
void set_text_observer(TextObserver fn);
// Observer of plain copies (logic mode 3) from the screen to the screen,
// told before the pixels move, with the copy already clipped: the dump's
// text runs move with their pixels.
using CopyObserver = void (*)(const Rect& from, int to_x, int to_y);
void set_copy_observer(CopyObserver fn);

// Sound.
void beep(int frequency_hz, int duration_ticks);
bool sound_muted();
void set_sound_muted(bool muted);

}  // namespace gr
