// System fonts: code page 850 bytes mapped to glyphs of the console fonts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gr/internal.h"
#include "gr/psf.h"

namespace gr {

namespace {

constexpr int max_cell_h = 16;

// Code points of the glyph forms of bytes 0x00-0x1F, and of 0x7F.
constexpr uint16_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t glyph_7f = 0x2302;
constexpr uint16_t high_glyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Fonts of one height, first the one that must be there.
const char* const font_names[] = {"Uni2-VGA", "Uni1-VGA", "Lat15-VGA", "Lat2-VGA", "Lat7-VGA"};

struct CellFont {
    int w = 8, h = 0;
    uint8_t glyphs[256][max_cell_h];
};

struct FontState {
    CellFont small, large;
    bool loaded = false;
};
FontState fonts;

uint32_t code_point_of(uint8_t b) {
    if (b < 0x20) return low_glyphs[b];
    if (b == 0x7F) return glyph_7f;
    if (b < 0x80) return b;
    return high_glyphs[b - 0x80];
}

// Shapes the console fonts may lack, drawn here.
bool synthesize(uint32_t cp, int h, uint8_t* rows) {
    for (int y = 0; y < h; ++y) {
        uint8_t v;
        switch (cp) {
            case 0x2591: v = (y & 1) ? 0x22 : 0x88; break;
            case 0x2592: v = (y & 1) ? 0x55 : 0xAA; break;
            case 0x2593: v = (y & 1) ? 0xDD : 0x77; break;
            case 0x2588: v = 0xFF; break;
            case 0x2584: v = y >= h / 2 ? 0xFF : 0; break;
            case 0x2580: v = y < h / 2 ? 0xFF : 0; break;
            case 0x258C: v = 0xF0; break;
            case 0x2590: v = 0x0F; break;
            case 0x25A0: v = (y >= h * 3 / 10 && y < h * 7 / 10) ? 0x7C : 0; break;
            case 0x0020: case 0x00A0: case 0x00AD: v = 0; break;
            default: return false;
        }
        rows[y] = v;
    }
    return true;
}

std::string font_dir() {
    const char* env = std::getenv("TB_FONT_DIR");
    return env && *env ? env : "/usr/share/consolefonts";
}

// Shapes the fonts know under a neighbouring code point.
uint32_t alias_of(uint32_t cp) {
    switch (cp) {
        case 0x25BA: return 0x25B6;
        case 0x25C4: return 0x25C0;
        default: return 0;
    }
}

bool find_glyph(const std::vector<PsfFont>& set, uint32_t cp, int height, uint8_t* rows) {
    for (uint32_t c : {cp, alias_of(cp)}) {
        if (c == 0) continue;
        for (const PsfFont& f : set) {
            int g = psf_glyph_for(f, c);
            if (g < 0) continue;
            // A shorter font's glyph stands centred in the taller cell.
            int top = (height - f.height) / 2;
            std::memcpy(rows + top, f.bitmaps.data() + size_t(g) * f.bytes_per_glyph, size_t(f.height));
            return true;
        }
    }
    return false;
}

void load_set(int height, std::vector<PsfFont>* set) {
    for (const char* name : font_names) {
        PsfFont f;
        std::string path = font_dir() + "/" + name + std::to_string(height) + ".psf.gz";
        if (psf_read_file(path, &f, nullptr) && f.width == 8 && f.height == height) set->push_back(std::move(f));
    }
}

bool load_cell_font(int height, CellFont* out, std::string* error) {
    std::vector<PsfFont> set, shorter;
    // The 16-line fonts lack some symbols that the 14-line ones have.
    if (height == 16) load_set(14, &shorter);
    for (const char* name : font_names) {
        std::string path = font_dir() + "/" + name + std::to_string(height) + ".psf.gz";
        PsfFont f;
        std::string why;
        bool ok = psf_read_file(path, &f, &why);
        if (ok && (f.width != 8 || f.height != height)) {
            ok = false;
            why = "not an 8x" + std::to_string(height) + " font";
        }
        if (!ok) {
            // Only the first font is required; the others fill its gaps.
            if (set.empty()) {
                if (error) *error = "cannot read font " + path + ": " + why;
                return false;
            }
            continue;
        }
        set.push_back(std::move(f));
    }
    out->w = 8;
    out->h = height;
    for (int b = 0; b < 256; ++b) {
        uint8_t* rows = out->glyphs[b];
        std::memset(rows, 0, sizeof out->glyphs[b]);
        uint32_t cp = code_point_of(uint8_t(b));
        if (b == 0) continue;
        if (find_glyph(set, cp, height, rows) || synthesize(cp, height, rows) ||
            find_glyph(shorter, cp, height, rows))
            continue;
        // Still missing: a hollow box marks the place.
        for (int y = 1; y < height - 1; ++y) rows[y] = (y == 1 || y == height - 2) ? 0x7E : 0x42;
    }
    return true;
}

}  // namespace

bool fonts_load(const ScreenMode& m, std::string* error) {
    fonts.loaded = false;
    if (!load_cell_font(8, &fonts.small, error)) return false;
    if (m.h >= 400) {
        if (!load_cell_font(16, &fonts.large, error)) return false;
    } else if (m.h >= 300) {
        if (!load_cell_font(14, &fonts.large, error)) return false;
    } else {
        fonts.large = fonts.small;
    }
    fonts.loaded = true;
    return true;
}

void fonts_unload() { fonts.loaded = false; }

const uint8_t* glyph(Font f, uint8_t ch) {
    return (f == Font::large ? fonts.large : fonts.small).glyphs[ch];
}

int font_cell_w(Font f) { return (f == Font::large ? fonts.large : fonts.small).w; }
int font_cell_h(Font f) { return (f == Font::large ? fonts.large : fonts.small).h; }

}  // namespace gr
