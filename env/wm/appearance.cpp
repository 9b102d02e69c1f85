// Metrics, the appearance table, the backdrop, saved screen areas and the
// small drawing aids the other files share.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "gr/driver.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

Appearance look;
static Metrics m;

const Metrics& metrics() { return m; }

void compute_metrics() {
    m.char_w = gr::font_cell_w(gr::Font::large);
    m.char_h = gr::font_cell_h(gr::Font::large);
    m.box_w = m.char_w + 8;
    m.box_h = m.char_h + 3;
    m.bar_h = m.char_h + 4;
}

Rect screen_rect() { return Rect{0, 0, gr::screen().w, gr::screen().h}; }

Rect desktop_area() {
    int top = m.bar_h;
    return Rect{0, top, gr::screen().w, gr::screen().h - top};
}

bool contains(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Entry defaults.  Values of the entries 8..14:
//   8 desktop:    fill colour, pattern (0..7), picture-free text colour, -
//   9 frames:     border colour, bar fill colour, text colour, gadget colour
//  10 title:      active fill colour, active pattern, active text colour, inactive text colour
//  11 menu bar:   fill colour, text colour, highlight fill, highlight text
//  12 dialogs:    fill colour, border colour, text colour, pattern
//  13 buttons:    fill colour, border colour, text colour, 3d shade colour
//  14 highlight:  fill colour, text colour, focus mark colour, -
static const int16_t defaults[appearance_entries][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 4, 1, 0},  // desktop: green, medium dither, black text
    {1, 0, 1, 1},                                            // frames: black border, white bars, black text
    {4, 7, 0, 1},                                            // title: blue solid, white text; inactive black
    {0, 1, 1, 0},  // menu: white bar, black text, black highlight, white text
    {0, 1, 1, 7},  // dialogs: white, black border, black text, solid
    {8, 1, 1, 9},  // buttons: light grey, black border, black text, dark grey shade
    {1, 0, 1, 0},  // highlight: black fill, white text, black focus mark
    {0, 0, 0, 0},
};

void appearance_reset() {
    std::memcpy(look.v, defaults, sizeof look.v);
    look.backdrop = nullptr;
    look.backdrop_mode = 0;
}

// Two colours.  A colour of the standard palette that is light (white,
// light grey, light green, cyan, yellow) shows white, the others black.
// Texts, borders and marks drawn on one of the element's fills cannot
// follow that rule: two light or two dark colours would become one, so they
// take the other colour of their fill.  on_fill names that fill's value
// (-1: a fill, a pattern or a mark of its own).
static constexpr uint16_t light_colours = 0x6901;
static const int8_t on_fill[appearance_entries][4] = {
    {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1},
    {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, 0, -1},  // desktop: text on the fill
    {-1, -1, 1, 1},   // frames: text and gadgets on the bar
    {-1, -1, 0, -1},  // title: the active text on the active fill; the inactive one, below
    {-1, 0, -1, 2},   // menu: text on the bar, highlight text on the highlight
    {-1, 0, 0, -1},   // dialogs: border and text on the fill
    {-1, 0, 0, 0},    // buttons: border, text and shade on the fill
    {-1, 0, -1, -1},  // highlight: text on the fill; the focus mark goes on anything
    {-1, -1, -1, -1},
};

static int two_colour(int c) { return (light_colours >> (c & 15)) & 1 ? 0 : 1; }

int colour_of(int entry, int value) {
    if (entry < 0 || entry >= appearance_entries || value < 0 || value > 3) return 1;
    int c = look.v[entry][value];
    if (gr::screen().colours != 2) return c & 15;
    // An inactive title is written on the frame's bar.
    if (entry == look_title && value == 3) return 1 - two_colour(look.v[look_frame][1]);
    int fill = on_fill[entry][value];
    return fill < 0 ? two_colour(c) : 1 - two_colour(look.v[entry][fill]);
}

// Repaints r except a reserved dialog area, which keeps the dialog shown
// in it (a colour scheme previewed from its own dialog).
static void repaint_around_dialog(const Rect& r) {
    if (!dialog.reserved) {
        redraw_area(r);
        return;
    }
    const Rect& d = dialog.big;
    Rect parts[4] = {
        {r.x, r.y, r.w, d.y - r.y},
        {r.x, d.bottom(), r.w, r.bottom() - d.bottom()},
        {r.x, d.y, d.x - r.x, d.h},
        {d.right(), d.y, r.right() - d.right(), d.h},
    };
    for (const Rect& p : parts) {
        Rect x = gr::intersect(p, r);
        if (!x.empty()) redraw_area(x);
    }
}

void op_set_appearance(Call& c) {
    int i = c.in[0];
    if (i < 0 || i >= appearance_entries) {
        refuse(c.name, "index outside 0..15");
        return;
    }
    for (int k = 0; k < 4; ++k) look.v[i][k] = c.in[1 + k];
    if (i >= look_desktop && i <= look_highlight) repaint_around_dialog(screen_rect());
}

bool form_view(const MemoryForm* f, std::vector<uint16_t>* scratch, FormView* out) {
    if (!f || !f->address || f->width <= 0 || f->height <= 0 || f->planes <= 0 || f->planes > 8 ||
        f->width_words * 16 < f->width)
        return false;
    out->ww = f->width_words;
    out->w = f->width;
    out->h = f->height;
    out->planes = f->planes;
    if (f->standard) {
        out->words = static_cast<const uint16_t*>(f->address);
        return true;
    }
    scratch->assign(size_t(f->width_words) * f->height * f->planes, 0);
    MemoryForm to = *f;
    to.address = scratch->data();
    gr::transform_raster(f, &to);
    out->words = scratch->data();
    return true;
}

void draw_backdrop(const Rect& clip) {
    Rect area = gr::intersect(desktop_area(), clip);
    if (area.empty()) return;
    gr::Fill fill;
    int pattern = look.v[look_desktop][1];
    fill.colour = colour_of(look_desktop, 0);
    if (pattern <= 0) {
        fill.interior = 1;
        fill.colour = 0;
    } else if (pattern >= 7) {
        fill.interior = 1;
    } else {
        fill.interior = 2;
        fill.style = pattern;
    }
    gr::fill_rect(area, fill, area);
    texts_forget(area);
    static std::vector<uint16_t> scratch;
    FormView view;
    if (!form_view(look.backdrop, &scratch, &view)) return;
    const FormView* f = &view;
    Rect d = desktop_area();
    uint8_t* px = gr::screen().pixels;
    int sw = gr::screen().w;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            int sx, sy;
            if (look.backdrop_mode == 2) {
                sx = (x - d.x) % f->w;
                sy = (y - d.y) % f->h;
            } else if (look.backdrop_mode == 3) {
                sx = int(int64_t(x - d.x) * f->w / d.w);
                sy = int(int64_t(y - d.y) * f->h / d.h);
            } else {
                sx = x - (d.x + (d.w - f->w) / 2);
                sy = y - (d.y + (d.h - f->h) / 2);
                if (sx < 0 || sy < 0 || sx >= f->w || sy >= f->h) continue;
            }
            px[size_t(y) * sw + x] = uint8_t(gr::colour_of_value(f->value(sx, sy)));
        }
    }
    gr::set_pixel(area.x, area.y, px[size_t(area.y) * sw + area.x], gr::Mode::replace, area);
}

void op_set_backdrop(Call& c) {
    const MemoryForm* f = static_cast<const MemoryForm*>(c.addr_in[0]);
    if (f && (!f->address || f->width <= 0 || f->height <= 0 || f->planes <= 0)) {
        refuse(c.name, "unusable picture");
        f = nullptr;
    }
    look.backdrop = f;
    look.backdrop_mode = f ? f->reserved[0] : 0;
    if (look.backdrop_mode < 1 || look.backdrop_mode > 3) look.backdrop_mode = 1;
    repaint_around_dialog(desktop_area());
}

void save_area(SavedArea* s, const Rect& r) {
    s->r = gr::intersect(r, screen_rect());
    std::free(s->pixels);
    s->pixels = nullptr;
    texts_settle();
    delete s->texts;
    s->texts = new std::vector<TextRun>(text_log.runs, text_log.runs + text_log.count);
    if (s->r.empty()) return;
    s->pixels = static_cast<uint8_t*>(std::malloc(size_t(s->r.w) * s->r.h));
    if (!s->pixels) return;
    const gr::Screen& sc = gr::screen();
    for (int y = 0; y < s->r.h; ++y)
        std::memcpy(s->pixels + size_t(y) * s->r.w, sc.pixels + size_t(s->r.y + y) * sc.w + s->r.x,
                    size_t(s->r.w));
}

void restore_area(SavedArea* s) {
    if (s->texts) {
        text_log.count = 0;
        for (TextRun& t : *s->texts)
            if (text_log.count < max_texts) text_log.runs[text_log.count++] = std::move(t);
        text_log.pending_from = text_log.count;
        delete s->texts;
        s->texts = nullptr;
    }
    if (!s->pixels) return;
    gr::Screen& sc = gr::screen();
    for (int y = 0; y < s->r.h; ++y)
        std::memcpy(sc.pixels + size_t(s->r.y + y) * sc.w + s->r.x, s->pixels + size_t(y) * s->r.w,
                    size_t(s->r.w));
    gr::set_pixel(s->r.x, s->r.y, s->pixels[0], gr::Mode::replace, s->r);
    std::free(s->pixels);
    s->pixels = nullptr;
}

void xor_frame(const Rect& r) {
    Rect clip = screen_rect();
    gr::hline(r.x, r.right() - 1, r.y, 1, gr::Mode::xor_, 0xAAAA, clip);
    gr::hline(r.x, r.right() - 1, r.bottom() - 1, 1, gr::Mode::xor_, 0xAAAA, clip);
    if (r.h > 2) {
        gr::vline(r.x, r.y + 1, r.bottom() - 2, 1, gr::Mode::xor_, 0xAAAA, clip);
        gr::vline(r.right() - 1, r.y + 1, r.bottom() - 2, 1, gr::Mode::xor_, 0xAAAA, clip);
    }
}

void flash_frame(const Rect& r) {
    xor_frame(r);
    // Only a window display shows the outline for a moment; headless it
    // costs no time.
    if (display::kind() == display::Kind::window) {
        display::present(true);
        display::wait(display::now_ms() + 12);
    }
    xor_frame(r);
}

void grey_out(const Rect& r, const Rect& clip) {
    gr::Fill f;
    f.interior = 2;
    f.style = 4;
    f.colour = 0;
    f.mode = gr::Mode::transparent;
    gr::fill_rect(r, f, clip);
}

void dotted_frame(const Rect& r, int colour, const Rect& clip) {
    gr::hline(r.x, r.right() - 1, r.y, colour, gr::Mode::replace, 0x5555, clip);
    gr::hline(r.x, r.right() - 1, r.bottom() - 1, colour, gr::Mode::replace, 0x5555, clip);
    gr::vline(r.x, r.y + 1, r.bottom() - 2, colour, gr::Mode::replace, 0x5555, clip);
    gr::vline(r.right() - 1, r.y + 1, r.bottom() - 2, colour, gr::Mode::replace, 0x5555, clip);
}

void op_graphics_handle(Call& c) {
    c.out[0] = int16_t(gr::physical_handle);
    c.out[1] = int16_t(m.char_w);
    c.out[2] = int16_t(m.char_h);
    c.out[3] = int16_t(m.box_w);
    c.out[4] = int16_t(m.box_h);
}

}  // namespace wm
