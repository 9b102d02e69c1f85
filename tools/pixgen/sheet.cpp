// The contact sheet: every icon image enlarged three times and at its own
// size, every picture at its own size (small ones also enlarged), one file a
// row, on a checked ground so that transparent pixels show.
#include "pixgen.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace pixgen {

namespace {

// Lays out the images of icon and bitmap files in one picture and saves it as an RGB PNG.
// write_sheet reads the files into rows of Item, adds up the sizes to fix the Canvas, then walks
// the rows again to draw. The pixel buffer has to be allocated between the two passes, since put
// indexes it. write_png comes last, so an input that fails to read or decode stops the run before
// the PNG is opened.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    void put(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

struct Item {
    Pixmap map;
    int bits = 4;
    int scale = 1;
};

const int margin = 8;

// Takes sheet coordinates, not item ones, so the squares of neighbouring items line up: in the top
// row x 0 to 7 is {0, 104, 112} and x 8 to 15 is {0, 128, 128}.
Rgb ground(int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb{0, 128, 128} : Rgb{0, 104, 112}; }

// Transparent pixels must be sorted out before this call, as draw does; the mask with 15 would
// turn them into an ordinary colour.
Rgb colour_of(const Item& it, int p) {
    if (it.bits == 1) return p ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    return palette[p & 15];
}

void draw(Canvas* c, const Item& it, int x0, int y0) {
    for (int y = 0; y < it.map.h * it.scale; ++y)
        for (int x = 0; x < it.map.w * it.scale; ++x) {
            int p = it.map.at(x / it.scale, y / it.scale);
            c->put(x0 + x, y0 + y, p == transparent ? ground(x0 + x, y0 + y) : colour_of(it, p));
        }
}

bool write_png(const Canvas& c, const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so the branch serves the calls below
    // as well as a failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = "PNG writing failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, c.w, c.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < c.h; ++y) png_write_row(png, const_cast<png_bytep>(&c.rgb[size_t(y) * c.w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

bool write_sheet(const std::vector<std::string>& files, const std::string& png_path, std::string* error) {
    std::vector<std::vector<Item>> rows;
    for (const std::string& path : files) {
        std::string text;
        if (!read_file(path, &text)) {
            *error = "cannot read " + path;
            return false;
        }
        std::vector<uint8_t> bytes(text.begin(), text.end());
        std::vector<Item> row;
        std::vector<IconImage> images;
        Pixmap pic;
        int bits = 0;
        std::string why;
        if (read_ico(bytes, &images, &why)) {
            for (const IconImage& im : images) row.push_back({im.map, im.bits, 3});
            for (const IconImage& im : images) row.push_back({im.map, im.bits, 1});
        } else if (read_bmp(bytes, &pic, &bits, &why)) {
            // Only the width counts: a picture 64 wide is also shown 192 wide, one of 65 is not.
            if (pic.w <= 64) row.push_back({pic, bits, 3});
            row.push_back({pic, bits, 1});
        } else {
            *error = path + ": " + why;
            return false;
        }
        std::printf("row %zu: %s\n", rows.size() + 1, path.c_str());
        rows.push_back(row);
    }
    Canvas c;
    c.w = margin;
    c.h = margin;
    for (const auto& row : rows) {
        int w = margin, h = 0;
        for (const Item& it : row) {
            // One 32 and one 16 pixel icon image, enlarged and plain, give 8 + 104 + 56 + 40 + 24
            // = 232. The drawing pass must advance x by the same sums.
            w += it.map.w * it.scale + margin;
            h = std::max(h, it.map.h * it.scale);
        }
        c.w = std::max(c.w, w);
        c.h += h + margin;
    }
    c.rgb.assign(size_t(c.w) * c.h * 3, 160);
    int y = margin;
    for (const auto& row : rows) {
        int x = margin, h = 0;
        for (const Item& it : row) {
            draw(&c, it, x, y);
            x += it.map.w * it.scale + margin;
            h = std::max(h, it.map.h * it.scale);
        }
        y += h + margin;
    }
    return write_png(c, png_path, error);
}

}  // namespace pixgen
