// Raster copies between memory forms and the screen, and the transform
// between standard and device format.
//
// Standard format: planes one after another, rows of width_words words,
// the leftmost pixel in the most significant bit of each word.
// Device format: each row holds all its planes one after another, and the
// leftmost pixel is in the least significant bit of each word.  Both keep
// the same size, so a form can be converted in place.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "abi/trap.h"
#include "gr/internal.h"

namespace gr {

namespace {

constexpr int max_planes = 8;

CopyObserver copy_observer = nullptr;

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
// Bytes 0-7 of spread[b] are the bits of b, lowest bit first; 0 or 1 each.
struct SpreadTable {
    uint64_t low_first[256], high_first[256];
    SpreadTable() {
        for (int b = 0; b < 256; ++b) {
            uint64_t lo = 0, hi = 0;
            for (int i = 0; i < 8; ++i) {
                lo |= uint64_t((b >> i) & 1) << (8 * i);
                hi |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
            }
            low_first[b] = lo;
            high_first[b] = hi;
        }
    }
};
const SpreadTable spread;
static_assert(std::endian::native == std::endian::little,
              "read_row takes the bytes of a word in memory order");

// Pixel values of n pixels of row y from x on.
void read_row(const Surface& s, int x, int y, int n, uint8_t* out) {
    if (s.is_screen) {
        const uint8_t* p = screen().pixels + size_t(y) * s.w + x;
        for (int i = 0; i < n; ++i) out[i] = uint8_t(pixel_of_index(p[i]));
        return;
    }
    // Whole words are spread into bytes, eight pixels per table look-up.
    int first = x >> 4, last = (x + n - 1) >> 4, words = last - first + 1;
    thread_local std::vector<uint64_t> acc;
    acc.assign(size_t(words) * 2, 0);
    for (int p = 0; p < s.planes; ++p) {
        const uint16_t* row = s.words + word_at(s, p, 0, y);
        for (int w = 0; w < words; ++w) {
            uint16_t v = row[first + w];
            uint64_t a, b;
            if (s.standard) {
                a = spread.high_first[v >> 8];
                b = spread.high_first[v & 0xFF];
            } else {
                a = spread.low_first[v & 0xFF];
                b = spread.low_first[v >> 8];
            }
            acc[size_t(2 * w)] |= a << p;
            acc[size_t(2 * w + 1)] |= b << p;
        }
    }
    std::memcpy(out, reinterpret_cast<const uint8_t*>(acc.data()) + (x & 15), size_t(n));
}

void write_row(const Surface& s, int x, int y, int n, const uint8_t* in) {
    if (s.is_screen) {
        uint8_t* p = screen().pixels + size_t(y) * s.w + x;
        for (int i = 0; i < n; ++i) p[i] = uint8_t(index_of_pixel(in[i]));
        return;
    }
    for (int p = 0; p < s.planes; ++p) {
        uint16_t* row = s.words + word_at(s, p, 0, y);
        for (int i = 0; i < n; ++i) {
            int px = x + i;
            int bit = s.standard ? 15 - (px & 15) : (px & 15);
            uint16_t& w = row[px >> 4];
            w = uint16_t((w & ~(1u << bit)) | (((in[i] >> p) & 1u) << bit));
        }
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
    if (f.w < 0) {
        f.x += f.w + 1;
        f.w = -f.w;
    }
    if (f.h < 0) {
        f.y += f.h + 1;
        f.h = -f.h;
    }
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

void set_copy_observer(CopyObserver fn) { copy_observer = fn; }

void copy_raster(const MemoryForm* src, const MemoryForm* dst, int logic_mode, const Rect& from, int to_x,
                 int to_y, const Rect& clip) {
    Surface s, d;
    if (!resolve(src, &s) || !resolve(dst, &d)) return;
    Rect f = from;
    if (!clip_copy(s, d, &f, &to_x, &to_y, clip)) return;
    int mask = d.is_screen ? plane_mask() : (1 << d.planes) - 1;
    int m = logic_mode & 15;
    if (copy_observer && m == 3 && s.is_screen && d.is_screen) copy_observer(f, to_x, to_y);
    // Rows in the order that keeps an overlapping copy within one surface
    // right; each row is read whole before it is written.
    bool same = (s.is_screen && d.is_screen) || (s.words && s.words == d.words);
    bool backwards_y = same && to_y > f.y;
    std::vector<uint8_t> src_row(size_t(f.w)), dst_row(size_t(f.w));
    for (int i = 0; i < f.h; ++i) {
        int r = backwards_y ? f.h - 1 - i : i;
        read_row(s, f.x, f.y + r, f.w, src_row.data());
        if (m != 3 && m != 12 && m != 0 && m != 15) read_row(d, to_x, to_y + r, f.w, dst_row.data());
        for (int x = 0; x < f.w; ++x)
            dst_row[size_t(x)] = uint8_t(logic(m, src_row[size_t(x)], dst_row[size_t(x)]) & mask);
        write_row(d, to_x, to_y + r, f.w, dst_row.data());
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
    std::vector<uint8_t> bits(size_t(f.w)), row(size_t(f.w));
    for (int y = 0; y < f.h; ++y) {
        read_row(s, f.x, f.y + y, f.w, bits.data());
        read_row(d, to_x, to_y + y, f.w, row.data());
        for (int x = 0; x < f.w; ++x) {
            bool bit = bits[size_t(x)] & 1;
            uint8_t& v = row[size_t(x)];
            switch (m) {
            case Mode::replace: v = uint8_t(bit ? fgv : bgv); break;
            case Mode::transparent:
                if (bit) v = uint8_t(fgv);
                break;
            case Mode::xor_:
                if (bit) v = uint8_t(v ^ mask);
                break;
            case Mode::reverse_transparent:
                if (!bit) v = uint8_t(fgv);
                break;
            }
        }
        write_row(d, to_x, to_y + y, f.w, row.data());
    }
    if (d.is_screen) touch();
}

int form_value(const MemoryForm* f, int x, int y) {
    Surface s;
    if (!f || !f->address || !resolve(f, &s) || x < 0 || y < 0 || x >= s.w || y >= s.h) return 0;
    int v = 0, bit = s.standard ? 15 - (x & 15) : (x & 15);
    for (int p = 0; p < s.planes; ++p) v |= ((s.words[word_at(s, p, x, y)] >> bit) & 1) << p;
    return v;
}

int colour_of_value(int value) { return index_of_pixel(value); }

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
