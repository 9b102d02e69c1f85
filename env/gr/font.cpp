// System fonts: code page 850 bytes mapped to glyphs of the console fonts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gr/internal.h"
#include "gr/psf.h"
#include "host/cp850.h"

namespace gr {

namespace {

constexpr int max_cell_h = 16;

// Code points of the glyph forms of bytes 0x00-0x1F, and of 0x7F.
constexpr uint16_t low_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t glyph_7f = 0x2302;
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
    return cp850::high_unicode[b - 0x80];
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
