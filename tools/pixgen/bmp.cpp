// Bitmap files of 1 or 4 bits per pixel.
#include "pixgen.h"

namespace pixgen {

// Lays out the headers, the colour table and then the rows; put16 and put32 only append, so the
// order of the calls fixes each field's offset.
std::vector<uint8_t> write_bmp(const Pixmap& map, int bits) {
    int colours = 1 << bits;
    size_t rb = row_bytes(map.w, bits);
    // The rows start after both headers and the table: 14 + 40 + 64 = 118 for 4 bits, 62 for 1
    // bit.
    uint32_t data_at = uint32_t(14 + 40 + 4 * colours);
    uint32_t data_size = uint32_t(rb * map.h);
    std::vector<uint8_t> f;
    f.push_back('B');
    f.push_back('M');
    put32(f, data_at + data_size);
    put32(f, 0);
    put32(f, data_at);
    put32(f, 40);
    put32(f, map.w);
    put32(f, map.h);  // positive: bottom row first
    put16(f, 1);
    put16(f, bits);
    put32(f, 0);
    put32(f, data_size);
    put32(f, 3780);  // 96 dots per inch
    put32(f, 3780);
    put32(f, colours);
    put32(f, 0);
    if (bits == 1) {
        put32(f, 0x00FFFFFF);
        put32(f, 0x00000000);
    } else {
        for (const Rgb& c : palette) {
            f.push_back(c.b);
            f.push_back(c.g);
            f.push_back(c.r);
            f.push_back(0);
        }
    }
    for (int y = map.h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rb, 0);
        for (int x = 0; x < map.w; ++x) {
            // The mask keeps the index within the table; transparent (-1) becomes 15, or 1 in a
            // 1-bit file.
            int p = map.at(x, y) & (colours - 1);
            if (bits == 4)
                row[x / 2] |= (x % 2 == 0) ? (p << 4) : p;
            else if (p)
                row[x / 8] |= 0x80 >> (x % 8);
        }
        f.insert(f.end(), row.begin(), row.end());
    }
    return f;
}

// Leaves out and bits_out untouched on failure; error may be null. Pixels come back as raw
// indices, the file's colour table unread.
bool read_bmp(const std::vector<uint8_t>& f, Pixmap* out, int* bits_out, std::string* error) {
    auto bad = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    if (f.size() < 54 || get16(f, 0) != 0x4D42) return bad("not a bitmap file");
    uint32_t at = get32(f, 10);
    int w = int(get32(f, 18)), h = int(get32(f, 22)), bits = int(get16(f, 28));
    // A top-down file has a negative height and fails here; the limits also keep rb * h small.
    if ((bits != 1 && bits != 4) || w < 1 || h < 1 || w > 4096 || h > 4096)
        return bad("a bitmap pixgen does not write");
    size_t rb = row_bytes(w, bits);
    // Testing at first keeps the unsigned subtraction from wrapping.
    if (at > f.size() || f.size() - at < rb * h) return bad("pixel rows past the end of the file");
    out->w = w;
    out->h = h;
    out->px.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        // Undoes the bottom-first order: with h = 3, y = 0 reads stored row 2.
        size_t r = at + rb * (h - 1 - y);
        for (int x = 0; x < w; ++x)
            out->px[size_t(y) * w + x] = bits == 4 ? (x % 2 == 0 ? f[r + x / 2] >> 4 : f[r + x / 2] & 15)
                                                   : (f[r + x / 8] >> (7 - x % 8)) & 1;
    }
    *bits_out = bits;
    return true;
}

}  // namespace pixgen
