// Raster copies between memory forms and the screen, and the transform
// between standard and device format.
//
// Standard format: planes one after another, rows of width_words words,
// the leftmost pixel in the most significant bit of each word.
// Device format: each row holds all its planes one after another, and the
// leftmost pixel is in the least significant bit of each word.  Both keep
// the same size, so a form can be converted in place.
#include <algorithm>
#include <cstring>
#include <vector>

#include "abi/trap.h"
#include "gr/internal.h"

namespace gr {

namespace {

constexpr int max_planes = 8;

struct Surface {
    bool is_screen = false;
    uint16_t* words = nullptr;
    int w = 0, h = 0, ww = 0, planes = 0;
    bool standard = false;
};

bool resolve(const MemoryForm* f, Surface* s) {
    Screen& sc = screen();
    if (!f || !f->address) {
        if (!screen_is_open()) return false;
        s->is_screen = true;
        s->w = sc.w;
        s->h = sc.h;
        s->planes = sc.colours == 2 ? 1 : 4;
        return true;
    }
    if (f->width <= 0 || f->height <= 0 || f->width_words <= 0 || f->planes <= 0 || f->planes > max_planes)
        return false;
    s->words = static_cast<uint16_t*>(f->address);
    // Never past the words the form says it has.
    s->w = std::min<int>(f->width, f->width_words * 16);
    s->h = f->height;
    s->ww = f->width_words;
    s->planes = f->planes;
    s->standard = f->standard != 0;
    return true;
}

inline size_t word_at(const Surface& s, int plane, int x, int y) {
    if (s.standard) return (size_t(plane) * s.h + y) * s.ww + (x >> 4);
    return (size_t(y) * s.planes + plane) * s.ww + (x >> 4);
}
inline int bit_of(const Surface& s, int x) { return s.standard ? 15 - (x & 15) : (x & 15); }

int read_value(const Surface& s, int x, int y) {
    if (s.is_screen) return pixel_of_index(screen().pixels[size_t(y) * s.w + x]);
    int v = 0, b = bit_of(s, x);
    for (int p = 0; p < s.planes; ++p) v |= ((s.words[word_at(s, p, x, y)] >> b) & 1) << p;
    return v;
}

void write_value(const Surface& s, int x, int y, int v) {
    if (s.is_screen) {
        screen().pixels[size_t(y) * s.w + x] = uint8_t(index_of_pixel(v));
        return;
    }
    int b = bit_of(s, x);
    for (int p = 0; p < s.planes; ++p) {
        uint16_t& w = s.words[word_at(s, p, x, y)];
        w = uint16_t((w & ~(1u << b)) | (((v >> p) & 1u) << b));
    }
}

// Result of logic mode `m` for source and destination bits.
inline int logic(int m, int s, int d) {
    int r = 0;
    if (m & 8) r |= ~s & ~d;
    if (m & 4) r |= ~s & d;
    if (m & 2) r |= s & ~d;
    if (m & 1) r |= s & d;
    return r;
}

// Clips a copy of `from` in src to (to_x, to_y) in dst; false when nothing
// is left.  The clip rectangle applies when the destination is the screen.
bool clip_copy(const Surface& src, const Surface& dst, Rect* from, int* to_x, int* to_y, const Rect& clip) {
    Rect f = *from;
    if (f.w < 0) { f.x += f.w + 1; f.w = -f.w; }
    if (f.h < 0) { f.y += f.h + 1; f.h = -f.h; }
    Rect s = intersect(f, Rect{0, 0, src.w, src.h});
    int dx = *to_x + (s.x - f.x), dy = *to_y + (s.y - f.y);
    Rect d = intersect(Rect{dx, dy, s.w, s.h}, Rect{0, 0, dst.w, dst.h});
    if (dst.is_screen) d = intersect(d, clip);
    if (d.empty() || s.empty()) return false;
    *from = Rect{s.x + (d.x - dx), s.y + (d.y - dy), d.w, d.h};
    *to_x = d.x;
    *to_y = d.y;
    return true;
}

uint16_t reverse16(uint16_t v) {
    v = uint16_t((v >> 1 & 0x5555) | (v & 0x5555) << 1);
    v = uint16_t((v >> 2 & 0x3333) | (v & 0x3333) << 2);
    v = uint16_t((v >> 4 & 0x0F0F) | (v & 0x0F0F) << 4);
    return uint16_t(v >> 8 | v << 8);
}

}  // namespace

void copy_raster(const MemoryForm* src, const MemoryForm* dst, int logic_mode, const Rect& from, int to_x,
                 int to_y, const Rect& clip) {
    Surface s, d;
    if (!resolve(src, &s) || !resolve(dst, &d)) return;
    Rect f = from;
    if (!clip_copy(s, d, &f, &to_x, &to_y, clip)) return;
    int mask = d.is_screen ? plane_mask() : (1 << d.planes) - 1;
    int m = logic_mode & 15;
    // Rows in the order that keeps an overlapping copy within one surface right.
    bool same = (s.is_screen && d.is_screen) || (s.words && s.words == d.words);
    bool backwards_y = same && to_y > f.y;
    bool backwards_x = same && to_y == f.y && to_x > f.x;
    std::vector<int> row(size_t(f.w));
    for (int i = 0; i < f.h; ++i) {
        int r = backwards_y ? f.h - 1 - i : i;
        for (int x = 0; x < f.w; ++x) row[size_t(x)] = read_value(s, f.x + x, f.y + r);
        for (int j = 0; j < f.w; ++j) {
            int x = backwards_x ? f.w - 1 - j : j;
            int dv = read_value(d, to_x + x, to_y + r);
            write_value(d, to_x + x, to_y + r, logic(m, row[size_t(x)], dv) & mask);
        }
    }
    if (d.is_screen) touch();
}

void copy_raster_mono(const MemoryForm* src, const MemoryForm* dst, Mode m, int fg, int bg, const Rect& from,
                      int to_x, int to_y, const Rect& clip) {
    Surface s, d;
    if (!resolve(src, &s) || !resolve(dst, &d)) return;
    Rect f = from;
    if (!clip_copy(s, d, &f, &to_x, &to_y, clip)) return;
    int mask = d.is_screen ? plane_mask() : (1 << d.planes) - 1;
    int fgv = pixel_of_index(clamp_colour(fg)) & mask, bgv = pixel_of_index(clamp_colour(bg)) & mask;
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            bool bit = read_value(s, f.x + x, f.y + y) & 1;
            int px = to_x + x, py = to_y + y;
            switch (m) {
                case Mode::replace: write_value(d, px, py, bit ? fgv : bgv); break;
                case Mode::transparent: if (bit) write_value(d, px, py, fgv); break;
                case Mode::xor_: if (bit) write_value(d, px, py, read_value(d, px, py) ^ mask); break;
                case Mode::reverse_transparent: if (!bit) write_value(d, px, py, fgv); break;
            }
        }
    }
    if (d.is_screen) touch();
}

void transform_raster(const MemoryForm* src, MemoryForm* dst) {
    Surface s;
    if (!src || !dst || !src->address || !dst->address || !resolve(src, &s)) return;
    Surface d = s;
    d.words = static_cast<uint16_t*>(dst->address);
    d.standard = !s.standard;
    size_t total = size_t(s.ww) * s.h * s.planes;
    std::vector<uint16_t> out(total);
    Surface o = d;
    o.words = out.data();
    for (int p = 0; p < s.planes; ++p)
        for (int y = 0; y < s.h; ++y)
            for (int i = 0; i < s.ww; ++i)
                o.words[word_at(o, p, i * 16, y)] = reverse16(s.words[word_at(s, p, i * 16, y)]);
    std::memcpy(d.words, out.data(), total * sizeof(uint16_t));
    dst->standard = int16_t(d.standard ? 1 : 0);
    if (dst != src) {
        dst->width = src->width;
        dst->height = src->height;
        dst->width_words = src->width_words;
        dst->planes = src->planes;
    }
}

}  // namespace gr
