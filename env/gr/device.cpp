// The framebuffer, the colour tables and the painting primitives.
#include "gr/device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gr/internal.h"

namespace gr {

namespace {

// Keeps one framebuffer with a byte per pixel and draws rectangles, lines, outlines and text into
// it. screen_open builds the two tables between colour indices and pixel values, has the fonts
// loaded and allocates the pixels; while no screen is open the painting primitives draw nothing.
// The primitives narrow the caller's clip rectangle to the screen before they write, and
// frame_rect, line and invert_rect do their work through the other primitives. Size, pixels, open
// flag and text observer sit together in `dev`, whose generation counter goes up through touch()
// after painting and when the screen opens or closes.
struct DeviceState {
    Screen screen;
    bool open = false;
    uint64_t generation = 0;
    TextObserver observer = nullptr;
};
DeviceState dev;

// Colour index -> pixel value on 16 colours: pixel value v shows as colour
// colour_map[v] of the standard palette, which is colour index i here.
constexpr uint8_t pixel_from_index16[16] = {0, 15, 9, 10, 12, 14, 11, 13, 8, 7, 1, 2, 4, 6, 3, 5};

// 8x8 tiles, high bit left, repeated over the screen from its origin.
// Patterns 1-8 are grey dithers from light to dark.
constexpr uint8_t patterns[24][8] = {
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA},
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, {0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF, 0x77},
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // bricks
    {0x81, 0x42, 0x24, 0x18, 0x0C, 0x06, 0x03, 0x81},  // diagonal bricks
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // grid
    {0x80, 0x41, 0x22, 0x14, 0x08, 0x00, 0x00, 0x00},  // waves
    {0x00, 0x66, 0x66, 0x00, 0x00, 0x66, 0x66, 0x00},  // squares
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},  // checks
    {0xC3, 0x81, 0x00, 0x00, 0x00, 0x00, 0x81, 0xC3},  // corners
    {0x18, 0x18, 0xFF, 0x18, 0x18, 0x18, 0x18, 0x18},  // crosses
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00},  // diamonds
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},  // stripes
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},  // stripes back
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // thick stripes
    {0x00, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x00},  // dots
    {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0},  // checks back
    {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},  // fine mesh
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},  // lines
};
constexpr uint8_t hatches[12][8] = {
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // thin /
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // thin backslash
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // thin diagonal cross
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // vertical
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // grid
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // thick /
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // thick backslash
    {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},  // thick diagonal cross
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},  // thick vertical
    {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // thick horizontal
    {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},  // thick grid
};
constexpr uint8_t solid_tile[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t hollow_tile[8] = {};

// Picks the 8x8 tile for a fill. A style out of range falls back to the first tile, so pattern 0
// or 25 paints as pattern 1 and the table index stays in bounds. fill_rect compares the returned
// pointer with solid_tile to find its fast path, so a solid fill must return that very array and
// not a copy.
const uint8_t* fill_tile(const Fill& f) {
    switch (f.interior) {
    case 0: return hollow_tile;
    case 2: return patterns[(f.style >= 1 && f.style <= 24 ? f.style : 1) - 1];
    case 3: return hatches[(f.style >= 1 && f.style <= 12 ? f.style : 1) - 1];
    default: return solid_tile;  // 1 solid; 4 user: no user pattern is ever set
    }
}

Rect screen_rect() { return Rect{0, 0, dev.screen.w, dev.screen.h}; }

// The clip may reach past the framebuffer, so the screen is always the third party to the
// intersection.
Rect visible(const Rect& r, const Rect& clip) { return intersect(intersect(r, clip), screen_rect()); }

bool inside(int x, int y, const Rect& c) { return x >= c.x && y >= c.y && x < c.right() && y < c.bottom(); }

}  // namespace

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap: x 0 with
// width 10 and x 10 with width 5 give x1 = x2 = 10 and an empty result. Empty results get width
// and height 0, never negative sizes.
Rect intersect(const Rect& a, const Rect& b) {
    int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    int x2 = std::min(a.right(), b.right()), y2 = std::min(a.bottom(), b.bottom());
    if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
    return Rect{x1, y1, x2 - x1, y2 - y1};
}

// The text must match a name exactly; on failure `out` is left untouched.
bool parse_screen_mode(const std::string& text, ScreenMode* out) {
    static const struct {
        const char* name;
        ScreenMode mode;
    } modes[] = {
        {"640x480x16", {640, 480, 16}}, {"640x350x16", {640, 350, 16}}, {"640x200x2", {640, 200, 2}}};
    for (const auto& m : modes) {
        if (text == m.name) {
            *out = m.mode;
            return true;
        }
    }
    return false;
}

uint8_t pixel_table[16];
uint8_t index_table[16];

int plane_mask() { return dev.screen.colours == 2 ? 1 : 15; }
// Brings any integer into the range of the screen. On 16 colours the low four bits count, so 17
// becomes 1 and -1 becomes 15.
int clamp_colour(int colour) {
    if (dev.screen.colours == 2) return colour ? 1 : 0;
    return colour & 15;
}
void touch() { ++dev.generation; }

bool screen_open(const ScreenMode& m, std::string* error) {
    // An open screen is closed before the new mode is checked, so a rejected mode leaves no screen
    // open.
    if (dev.open) screen_close();
    if (!((m.colours == 16 || m.colours == 2) && m.w > 0 && m.h > 0 && m.w <= 4096 && m.h <= 4096)) {
        if (error) *error = "unsupported screen mode";
        return false;
    }
    for (int v = 0; v < 16; ++v) {
        if (m.colours == 2) {
            pixel_table[v] = v ? 1 : 0;
            index_table[v] = uint8_t(v & 1);
        } else {
            pixel_table[v] = pixel_from_index16[v];
            // This fills the inverse of pixel_table. The 16 pixel values are all different, so the
            // loop reaches each entry of index_table once: index 2 has pixel value 9, hence
            // index_table[9] = 2.
            index_table[pixel_from_index16[v]] = uint8_t(v);
        }
    }
    dev.screen.w = m.w;
    dev.screen.h = m.h;
    dev.screen.colours = m.colours;
    if (!fonts_load(m, error)) return false;
    // Zeroed memory is colour index 0, so a new screen starts out white.
    dev.screen.pixels = static_cast<uint8_t*>(std::calloc(size_t(m.w) * size_t(m.h), 1));
    if (!dev.screen.pixels) {
        // The fonts were loaded just above, so this failure path has to give them back.
        fonts_unload();
        if (error) *error = "out of memory for the framebuffer";
        return false;
    }
    dev.open = true;
    touch();
    return true;
}

void screen_close() {
    std::free(dev.screen.pixels);
    // Resetting the structure also clears the freed pointer, so closing twice frees nothing twice.
    // The observer and the generation counter live outside it and survive.
    dev.screen = Screen{};
    fonts_unload();
    dev.open = false;
    touch();
}

Screen& screen() { return dev.screen; }
bool screen_is_open() { return dev.open; }
uint64_t screen_generation() { return dev.generation; }

uint32_t colour_rgb(int colour) {
    // Standard palette entries in the order of the driver's colour numbers.
    static const uint32_t rgb16[16] = {0xFFFFFF, 0x000000, 0x800000, 0x008000, 0x000080, 0x008080,
                                       0x808000, 0x800080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00,
                                       0x0000FF, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    if (dev.screen.colours == 2) return colour ? 0x000000 : 0xFFFFFF;
    return rgb16[colour & 15];
}

void fill_rect(const Rect& r, const Fill& f, const Rect& clip) {
    if (!dev.open) return;
    Rect v = visible(r, clip);
    if (v.empty()) return;
    const uint8_t* tile = fill_tile(f);
    uint8_t colour = uint8_t(clamp_colour(f.colour));
    bool solid = tile == solid_tile;
    for (int y = v.y; y < v.bottom(); ++y) {
        uint8_t* row = dev.screen.pixels + size_t(y) * dev.screen.w;
        // With all bits set, replace and transparent both come down to storing the colour, so a
        // whole row can be set at once. XOR depends on the pixel already there, and reverse
        // transparent does not simply paint the set bits, so those two go on to the loops below.
        if (solid && f.mode != Mode::xor_ && f.mode != Mode::reverse_transparent) {
            std::memset(row + v.x, colour, size_t(v.w));
            continue;
        }
        // The tile row comes from the screen's y, not from the rectangle's top, so neighbouring
        // fills with the same tile join without a seam.
        uint8_t bits = tile[y & 7];
        // An empty tile row changes nothing in transparent and XOR mode. Replace still has to
        // write colour 0 there, and reverse transparent acts on the 0 bits.
        if (bits == 0 && f.mode != Mode::replace && f.mode != Mode::reverse_transparent) continue;
        if (f.mode == Mode::replace) {
            // The row's eight cells, written eight at a time from the first
            // cell boundary on.
            uint8_t cells[8];
            for (int i = 0; i < 8; ++i) cells[i] = (bits >> (7 - i)) & 1 ? colour : 0;
            // For x 5 up to but not including 20, the first loop writes 5 to 7, the block copy 8
            // to 15 and the last loop 16 to 19. A narrow rectangle may end inside the first loop,
            // and then the other two do nothing.
            int x = v.x;
            for (; x < v.right() && (x & 7); ++x) row[x] = cells[x & 7];
            for (; x + 8 <= v.right(); x += 8) std::memcpy(row + x, cells, 8);
            for (; x < v.right(); ++x) row[x] = cells[x & 7];
            continue;
        }
        if (f.mode == Mode::transparent) {
            for (int x = v.x; x < v.right(); ++x)
                if ((bits << (x & 7)) & 0x80) row[x] = colour;
            continue;
        }
        for (int x = v.x; x < v.right(); ++x) put(row + x, (bits >> (7 - (x & 7))) & 1, colour, f.mode);
    }
    touch();
}

void set_pixel(int x, int y, int colour, Mode m, const Rect& clip) {
    if (!dev.open || !inside(x, y, clip) || !inside(x, y, screen_rect())) return;
    put(dev.screen.pixels + size_t(y) * dev.screen.w + x, true, uint8_t(clamp_colour(colour)), m);
    touch();
}

namespace {
// Plots one pixel of a patterned line; `k` counts pixels along the line.
void line_pixel(int x, int y, int k, uint8_t colour, Mode m, uint16_t pattern, const Rect& c) {
    // The pixel address below is computed without a check against the screen, so callers must pass
    // a clip already intersected with screen_rect().
    if (!inside(x, y, c)) return;
    bool bit = (pattern >> (15 - (k & 15))) & 1;
    put(dev.screen.pixels + size_t(y) * dev.screen.w + x, bit, colour, m);
}
}  // namespace

void hline(int x1, int x2, int y, int colour, Mode m, uint16_t pattern, const Rect& clip) {
    if (!dev.open) return;
    Rect c = intersect(clip, screen_rect());
    // The line runs from x1 towards x2 in either direction, so the pattern starts at x1 even when
    // x2 is to the left. Both ends are drawn, and x1 == x2 gives one pixel.
    int step = x2 >= x1 ? 1 : -1;
    uint8_t col = uint8_t(clamp_colour(colour));
    // `k` advances over clipped pixels too, which keeps the pattern in place whatever part of the
    // line is visible.
    for (int x = x1, k = 0;; x += step, ++k) {
        line_pixel(x, y, k, col, m, pattern, c);
        if (x == x2) break;
    }
    touch();
}

void vline(int x, int y1, int y2, int colour, Mode m, uint16_t pattern, const Rect& clip) {
    if (!dev.open) return;
    Rect c = intersect(clip, screen_rect());
    int step = y2 >= y1 ? 1 : -1;
    uint8_t col = uint8_t(clamp_colour(colour));
    for (int y = y1, k = 0;; y += step, ++k) {
        line_pixel(x, y, k, col, m, pattern, c);
        if (y == y2) break;
    }
    touch();
}

int line_pixels(int x1, int y1, int x2, int y2, int colour, Mode m, uint16_t pattern, int width,
                const Rect& clip, int first_k, bool last_pixel) {
    if (!dev.open) return first_k;
    Rect c = intersect(clip, screen_rect());
    uint8_t col = uint8_t(clamp_colour(colour));
    // Wide lines are drawn as parallel copies across the major direction.
    width = std::clamp(width, 1, 99) | 1;
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    bool mostly_x = dx >= dy;
    int err = dx - dy;
    int x = x1, y = y1, k = first_k;
    for (;;) {
        bool end = x == x2 && y == y2;
        // Leaving out the end point also leaves `k` unadvanced, so a following segment can draw
        // that point itself with the right pattern bit.
        if (end && !last_pixel) break;
        for (int o = -width / 2; o <= width / 2; ++o) {
            if (mostly_x)
                line_pixel(x, y + o, k, col, m, pattern, c);
            else
                line_pixel(x + o, y, k, col, m, pattern, c);
        }
        ++k;
        if (end) break;
        // Both tests must use the error from before this step, hence the copy. From (0,0) to (4,2)
        // the error starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
        int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
    touch();
    // The returned count is the pattern position for the next segment. It counts steps along the
    // line, not the copies that make up its width.
    return k;
}

void line(int x1, int y1, int x2, int y2, int colour, Mode m, uint16_t pattern, int width, const Rect& clip) {
    line_pixels(x1, y1, x2, y2, colour, m, pattern, width, clip, 0, true);
}

void frame_rect(const Rect& r, int thickness, int colour, Mode m, const Rect& clip) {
    Rect o = r;
    for (int i = 0; i < thickness && !o.empty(); ++i) {
        // Each pixel of the outline exactly once, so XOR frames undo themselves.
        hline(o.x, o.right() - 1, o.y, colour, m, 0xFFFF, clip);
        if (o.h > 1) hline(o.x, o.right() - 1, o.bottom() - 1, colour, m, 0xFFFF, clip);
        // The sides leave out the corner rows already drawn, so they exist only from height 3 on.
        // A rectangle one pixel wide gets a single side.
        if (o.h > 2) {
            vline(o.x, o.y + 1, o.bottom() - 2, colour, m, 0xFFFF, clip);
            if (o.w > 1) vline(o.right() - 1, o.y + 1, o.bottom() - 2, colour, m, 0xFFFF, clip);
        }
        // Each ring lies one pixel further in, so 10x6 is followed by 8x4; the loop stops early
        // once nothing is left inside.
        o = Rect{o.x + 1, o.y + 1, o.w - 2, o.h - 2};
    }
}

void invert_rect(const Rect& r, const Rect& clip) { fill_rect(r, Fill{1, 1, 1, Mode::xor_}, clip); }

void set_text_observer(TextObserver fn) { dev.observer = fn; }

int text(int x, int y, const char* s, int len, Font f, int colour, int background, Mode m, const Rect& clip) {
    if (!dev.open || len <= 0) return 0;
    int cw = font_cell_w(f), ch = font_cell_h(f);
    // The observer hears of the whole run before clipping, even if no pixel of it ends up visible.
    if (dev.observer) dev.observer(s, len, Rect{x, y, cw * len, ch});
    Rect c = intersect(clip, screen_rect());
    uint8_t fg = uint8_t(clamp_colour(colour)), bg = uint8_t(clamp_colour(background));
    for (int i = 0; i < len; ++i) {
        int cx = x + i * cw;
        Rect cell = intersect(Rect{cx, y, cw, ch}, c);
        if (cell.empty()) continue;
        // The cast keeps characters from 0x80 up from turning into negative glyph numbers where
        // char is signed.
        const uint8_t* g = glyph(f, uint8_t(s[i]));
        for (int yy = cell.y; yy < cell.bottom(); ++yy) {
            // Glyph rows and bits are counted from the unclipped corner of the cell, so a clipped
            // character loses its edge instead of shifting.
            uint8_t bits = g[yy - y];
            uint8_t* row = dev.screen.pixels + size_t(yy) * dev.screen.w;
            for (int xx = cell.x; xx < cell.right(); ++xx) {
                bool bit = (bits >> (7 - (xx - cx))) & 1;
                if (m == Mode::replace)
                    row[xx] = bit ? fg : bg;
                else
                    put(row + xx, bit, fg, m);
            }
        }
    }
    touch();
    // The full advance is returned even when part of the text was clipped away.
    return cw * len;
}

int text_width(int len, Font f) { return len > 0 ? len * font_cell_w(f) : 0; }

}  // namespace gr
