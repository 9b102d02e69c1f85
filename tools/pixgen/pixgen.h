// pixgen: turns text pixel maps into icon files (.ICO/.ICF) and bitmap
// files (.BMO/.BMF/.BMP), draws the procedural desktop and saver pictures,
// and renders a contact sheet of what it made.  A build-time tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixgen {

// The standard 16-colour palette, in the order the files index it:
// 0 black, 1 maroon, 2 green, 3 olive, 4 navy, 5 purple, 6 teal, 7 silver,
// 8 grey, 9 red, 10 lime, 11 yellow, 12 blue, 13 fuchsia, 14 aqua, 15 white.
struct Rgb {
    uint8_t r, g, b;
};
extern const Rgb palette[16];

// Colour index -> 1 (black), 0 (white) or 2 (half-tone: black and white
// pixels in a checked pattern), for the 2-colour images when a source gives
// no map of its own: dark colours become black, middle ones half-tone.
int mono_of(int colour);

constexpr int transparent = -1;

// A pixel map: one colour index (0..15) per pixel, or `transparent`.
struct Pixmap {
    int w = 0, h = 0;
    std::vector<int> px;
    int at(int x, int y) const { return px[y * w + x]; }
};

// One image of an icon file.
struct IconImage {
    int size = 0;  // 32 or 16
    int bits = 0;  // 4 (16 colours) or 1 (2 colours)
    Pixmap map;    // colour indices; for bits 1: 0 white, 1 black
};

// A parsed icon source: the 32x32 and 16x16 images in 16 colours and in 2.
struct IconSource {
    std::vector<IconImage> images;  // 32/4, 16/4, 32/1, 16/1
};

// Parses an icon source (see docs/ICONS.md).  False with a message
// (including the line number) when it is malformed.
bool parse_icon_source(const std::string& text, IconSource* out, std::string* error);

// The ICO file: header, directory of four entries, then for each image its
// 40-byte information header, colour table, colour rows and AND mask.
std::vector<uint8_t> write_ico(const IconSource& src);

// A parsed picture source: a pixel map written as a 1 or 4 bit BMP.
struct PictureSource {
    int bits = 1;
    Pixmap map;  // 1 bit: 0 white, 1 black; 4 bit: colour indices
};
bool parse_picture_source(const std::string& text, PictureSource* out, std::string* error);

// A BMP file of 1 or 4 bits per pixel, rows bottom first, each padded to
// four bytes.  For 1 bit the colour table is white, black.
std::vector<uint8_t> write_bmp(const Pixmap& map, int bits);

// The procedural pictures: "hills", "dusk", "weave" (desktop) and "stars"
// (screen saver).  False for an unknown name.
bool make_scene(const std::string& name, Pixmap* out);

// Readers of what the writers make (for the contact sheet).  They accept
// only the forms pixgen writes.
bool read_ico(const std::vector<uint8_t>& file, std::vector<IconImage>* out, std::string* error);
bool read_bmp(const std::vector<uint8_t>& file, Pixmap* out, int* bits, std::string* error);

// A PNG contact sheet of icon and picture files, each one row: the icon's
// images enlarged on a patterned ground that shows the transparent parts.
bool write_sheet(const std::vector<std::string>& files, const std::string& png_path, std::string* error);

// Text with every line ended by CR LF (LF and CR LF input alike).
std::string to_crlf(const std::string& text);

bool read_file(const std::string& path, std::string* out);
bool write_file(const std::string& path, const void* data, size_t size);

// Little-endian fields of the ICO and BMP files.
inline void put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline unsigned get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return get16(b, at) | (uint32_t(get16(b, at + 2)) << 16);
}

// Bytes of one pixel row, padded to a multiple of four.
inline size_t row_bytes(int w, int bits) { return ((size_t(w) * bits + 31) / 32) * 4; }

}  // namespace pixgen
