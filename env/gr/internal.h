// Shared state of the graphics device's own source files.
#pragma once

#include <cstdint>
#include <string>

#include "gr/device.h"

namespace gr {

// Pixel values as they stand in memory forms, and the colour index each one
// shows as.  Colour k of a 16-colour picture file is written as pixel value
// colour_map[k], which shows as colour k of the standard 16-colour palette.
extern uint8_t pixel_table[16];  // by colour index, for the open screen
extern uint8_t index_table[16];  // by pixel value
inline int pixel_of_index(int colour) { return pixel_table[colour & 15]; }
inline int index_of_pixel(int value) { return index_table[value & 15]; }
int plane_mask();  // 15 on 16 colours, 1 on 2 colours
int clamp_colour(int colour);

void touch();  // a pixel changed

// One pixel under a writing mode: `bit` is the pattern or glyph bit.
inline void put(uint8_t* p, bool bit, uint8_t colour, Mode m) {
    switch (m) {
    case Mode::replace: *p = bit ? colour : 0; break;
    case Mode::transparent:
        if (bit) *p = colour;
        break;
    case Mode::xor_:
        if (bit) *p = uint8_t(index_of_pixel(pixel_of_index(*p) ^ plane_mask()));
        break;
    case Mode::reverse_transparent:
        if (!bit) *p = colour;
        break;
    }
}

// A line from (x1, y1) to (x2, y2) whose pattern starts at pixel count
// first_k; returns the count after it.  Without last_pixel the end point is
// left for the next segment of a polyline.
int line_pixels(int x1, int y1, int x2, int y2, int colour, Mode m, uint16_t pattern, int width,
                const Rect& clip, int first_k, bool last_pixel);

// Fonts (font.cpp): glyph rows of one cell, one byte per row, high bit left.
bool fonts_load(const ScreenMode& m, std::string* error);
void fonts_unload();
const uint8_t* glyph(Font f, uint8_t ch);

}  // namespace gr
