// Reader of PC screen font files (versions 1 and 2, plain or gzip-wrapped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gr {

struct PsfFont {
    int width = 0, height = 0;
    int glyph_count = 0;
    int bytes_per_row = 0;  // (width + 7) / 8
    int bytes_per_glyph = 0;
    std::vector<uint8_t> bitmaps;                   // glyph_count * bytes_per_glyph
    std::vector<std::pair<uint32_t, int>> unicode;  // code point -> glyph, sorted by code point
};

// Every header field is checked against the data before it is used.
bool psf_parse(const uint8_t* data, size_t size, PsfFont* out, std::string* error);
bool psf_read_file(const std::string& path, PsfFont* out, std::string* error);
// Glyph of a code point, or -1.
int psf_glyph_for(const PsfFont& f, uint32_t code_point);

}  // namespace gr
