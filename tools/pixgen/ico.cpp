// Icon files: four images (32 and 16 pixels, 16 and 2 colours), each with
// its AND mask.  The program takes the entry whose height and colour count
// suit the screen and reads the colour rows and the mask that follow the
// colour table, so every entry carries its true colour count (16 or 2).
#include "pixgen.h"

namespace pixgen {

namespace {

// 2-colour images: index 0 white, 1 black, so that a set bit is the dark
// pixel both here and in the program, which copies these bits unchanged.
void put_colour_table(std::vector<uint8_t>& b, int bits) {
    if (bits == 1) {
        put32(b, 0x00FFFFFF);
        put32(b, 0x00000000);
        return;
    }
    for (const Rgb& c : palette) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
}

// Colour rows then mask rows, bottom row first.  Transparent pixels are 0 in
// the colour rows and 1 in the mask.
void put_image_rows(std::vector<uint8_t>& b, const IconImage& im) {
    int s = im.size;
    size_t rb = row_bytes(s, im.bits);
    for (int y = s - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rb, 0);
        for (int x = 0; x < s; ++x) {
            int p = im.map.at(x, y);
            if (p == transparent) p = 0;
            if (im.bits == 4)
                row[x / 2] |= (x % 2 == 0) ? (p << 4) : p;
            else if (p)
                row[x / 8] |= 0x80 >> (x % 8);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    size_t mb = row_bytes(s, 1);
    for (int y = s - 1; y >= 0; --y) {
        std::vector<uint8_t> row(mb, 0);
        for (int x = 0; x < s; ++x)
            if (im.map.at(x, y) == transparent) row[x / 8] |= 0x80 >> (x % 8);
        b.insert(b.end(), row.begin(), row.end());
    }
}

}  // namespace

std::vector<uint8_t> write_ico(const IconSource& src) {
    std::vector<std::vector<uint8_t>> blobs;
    for (const IconImage& im : src.images) {
        std::vector<uint8_t> b;
        size_t data = row_bytes(im.size, im.bits) * im.size + row_bytes(im.size, 1) * im.size;
        put32(b, 40);
        put32(b, im.size);
        put32(b, im.size * 2);  // colour rows and mask together
        put16(b, 1);
        put16(b, im.bits);
        put32(b, 0);  // no compression
        put32(b, uint32_t(data));
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put_colour_table(b, im.bits);
        put_image_rows(b, im);
        blobs.push_back(b);
    }
    std::vector<uint8_t> f;
    put16(f, 0);
    put16(f, 1);  // icon
    put16(f, unsigned(blobs.size()));
    uint32_t offset = uint32_t(6 + 16 * blobs.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
        const IconImage& im = src.images[i];
        f.push_back(uint8_t(im.size));
        f.push_back(uint8_t(im.size));
        f.push_back(uint8_t(1u << im.bits));  // 16 or 2 colours
        f.push_back(0);
        put16(f, 1);
        put16(f, im.bits);
        put32(f, uint32_t(blobs[i].size()));
        put32(f, offset);
        offset += uint32_t(blobs[i].size());
    }
    for (const auto& b : blobs) f.insert(f.end(), b.begin(), b.end());
    return f;
}

bool read_ico(const std::vector<uint8_t>& f, std::vector<IconImage>* out, std::string* error) {
    auto bad = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    if (f.size() < 6 || get16(f, 2) != 1) return bad("not an icon file");
    unsigned n = get16(f, 4);
    if (f.size() < 6 + 16 * size_t(n)) return bad("short directory");
    out->clear();
    for (unsigned i = 0; i < n; ++i) {
        size_t e = 6 + 16 * size_t(i);
        int size = f[e + 1];
        int colours = f[e + 2];
        uint32_t at = get32(f, e + 12);
        int bits = colours == 16 ? 4 : colours == 2 ? 1 : 0;
        if (!bits || (size != 16 && size != 32)) return bad("an entry pixgen does not write");
        size_t need = 40 + 4 * size_t(colours) + row_bytes(size, bits) * size + row_bytes(size, 1) * size;
        if (at > f.size() || f.size() - at < need) return bad("image past the end of the file");
        if (int(get32(f, at + 4)) != size || int(get32(f, at + 8)) != 2 * size ||
            int(get16(f, at + 14)) != bits)
            return bad("image header does not match its entry");
        size_t rows = at + 40 + 4 * size_t(colours);
        size_t mask = rows + row_bytes(size, bits) * size;
        IconImage im;
        im.size = size;
        im.bits = bits;
        im.map.w = im.map.h = size;
        im.map.px.assign(size_t(size) * size, 0);
        for (int y = 0; y < size; ++y) {
            size_t r = rows + row_bytes(size, bits) * (size - 1 - y);
            size_t m = mask + row_bytes(size, 1) * (size - 1 - y);
            for (int x = 0; x < size; ++x) {
                int p = bits == 4 ? (x % 2 == 0 ? f[r + x / 2] >> 4 : f[r + x / 2] & 15)
                                  : (f[r + x / 8] >> (7 - x % 8)) & 1;
                bool clear = (f[m + x / 8] >> (7 - x % 8)) & 1;
                im.map.px[size_t(y) * size + x] = clear ? transparent : p;
            }
        }
        out->push_back(im);
    }
    return true;
}

}  // namespace pixgen
