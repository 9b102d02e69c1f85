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
constexpr uint16_t low_glyphs[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t glyph_7f = 0x2302;
// Fonts of one height, first the one that must be there.
const char* const font_names[] = {"Uni2-VGA", "Uni1-VGA", "Lat15-VGA", "Lat2-VGA", "Lat7-VGA"};

// The first font and the drawn shapes are taken at once; what they leave
// missing is filled from the other fonts when the first such byte is drawn,
// which most runs never do.
struct CellFont {
    int w = 8, h = 0;
    bool pending = false;
    bool missing[256] = {};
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
        case 0x0020:
        case 0x00A0:
        case 0x00AD: v = 0; break;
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

bool read_font(const char* name, int height, PsfFont* f, std::string* why) {
    std::string path = font_dir() + "/" + name + std::to_string(height) + ".psf.gz";
    if (!psf_read_file(path, f, why)) return false;
    if (f->width != 8 || f->height != height) {
        if (why) *why = "not an 8x" + std::to_string(height) + " font";
        return false;
    }
    return true;
}

// Fills the glyphs still missing from one more font; the fonts are read one
// at a time and only while a glyph is missing, so a start reads few files.
int fill_from(const std::vector<PsfFont>& set, int height, CellFont* out, bool* missing) {
    int left = 0;
    for (int b = 1; b < 256; ++b) {
        if (!missing[b]) continue;
        if (find_glyph(set, code_point_of(uint8_t(b)), height, out->glyphs[b]))
            missing[b] = false;
        else
            ++left;
    }
    return left;
}

bool load_cell_font(int height, CellFont* out, std::string* error) {
    out->w = 8;
    out->h = height;
    bool* missing = out->missing;
    for (int b = 0; b < 256; ++b) {
        std::memset(out->glyphs[b], 0, sizeof out->glyphs[b]);
        missing[b] = b != 0;
    }
    // Only the first font is required; the others fill its gaps.
    std::vector<PsfFont> set(1);
    std::string why;
    if (!read_font(font_names[0], height, &set[0], &why)) {
        if (error)
            *error = "cannot read font " + font_dir() + "/" + font_names[0] + std::to_string(height) +
                     ".psf.gz: " + why;
        return false;
    }
    int left = fill_from(set, height, out, missing);
    // What it lacks of the shades and blocks is drawn here.
    for (int b = 1; b < 256; ++b)
        if (missing[b] && synthesize(code_point_of(uint8_t(b)), height, out->glyphs[b])) {
            missing[b] = false;
            --left;
        }
    out->pending = left > 0;
    return true;
}

// Fills the glyphs the first font lacked from the others, in their order.
void complete_cell_font(CellFont* out) {
    out->pending = false;
    int height = out->h;
    bool* missing = out->missing;
    int left = 0;
    for (int b = 1; b < 256; ++b) left += missing[b];
    for (size_t n = 1; left > 0 && n < sizeof font_names / sizeof font_names[0]; ++n) {
        std::vector<PsfFont> one(1);
        if (read_font(font_names[n], height, &one[0], nullptr)) left = fill_from(one, height, out, missing);
    }
    // The 16-line fonts lack some symbols that the 14-line ones have.
    for (size_t n = 0; left > 0 && height == 16 && n < sizeof font_names / sizeof font_names[0]; ++n) {
        std::vector<PsfFont> one(1);
        if (read_font(font_names[n], 14, &one[0], nullptr)) left = fill_from(one, height, out, missing);
    }
    // Still missing: a hollow box marks the place.
    for (int b = 1; b < 256; ++b)
        if (missing[b])
            for (int y = 1; y < height - 1; ++y)
                out->glyphs[b][y] = (y == 1 || y == height - 2) ? 0x7E : 0x42;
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
    CellFont& cell = f == Font::large ? fonts.large : fonts.small;
    if (cell.pending && cell.missing[ch]) complete_cell_font(&cell);
    return cell.glyphs[ch];
}

int font_cell_w(Font f) { return (f == Font::large ? fonts.large : fonts.small).w; }
int font_cell_h(Font f) { return (f == Font::large ? fonts.large : fonts.small).h; }

}  // namespace gr
