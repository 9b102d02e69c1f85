// Palette PNG snapshots of the framebuffer.
#include <png.h>

#include <cstring>

#include "display/display.h"
#include "gr/device.h"

namespace display {

// Writes colour indices as a palette PNG through libpng's simplified API, and snapshots the open
// screen the same way. The palette comes from the open screen even when the pixels do not, so a
// screen must be open; two-colour screens get 2 entries, others 16. Pixels are one byte each, rows
// w bytes apart, and every index must be below the entry count.
bool write_png(const std::string& path, const uint8_t* pixels, int w, int h, std::string* error) {
    int entries = gr::screen().colours == 2 ? 2 : 16;
    uint8_t colormap[16 * 3];
    for (int i = 0; i < entries; ++i) {
        uint32_t rgb = gr::colour_rgb(i);
        colormap[3 * i] = uint8_t(rgb >> 16);
        colormap[3 * i + 1] = uint8_t(rgb >> 8);
        colormap[3 * i + 2] = uint8_t(rgb);
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = PNG_FORMAT_RGB_COLORMAP;
    img.colormap_entries = png_uint_32(entries);
    if (!png_image_write_to_file(&img, path.c_str(), 0, pixels, w, colormap)) {
        if (error) *error = "cannot write " + path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

bool snapshot_png(const std::string& path, std::string* error) {
    if (!gr::screen_is_open()) {
        if (error) *error = "the screen is not open";
        return false;
    }
    const gr::Screen& s = gr::screen();
    return write_png(path, s.pixels, s.w, s.h, error);
}

}  // namespace display
