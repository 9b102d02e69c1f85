// Reading the text pixel maps of icons and pictures.
#include "pixgen.h"

#include <cstdio>
#include <sstream>

namespace pixgen {

// Turns text maps, one character a pixel, into Pixmaps of palette indices or of 0 and 1. The icon
// and picture parsers share one path: split_lines cuts the text, legend lines change the table,
// read_rows checks the characters against it and keeps them raw, and the map builders look them up
// afterwards. Legend lines therefore have to precede the maps. Parse errors carry a line number
// through fail. The helpers at the end convert line ends and move whole files.
const Rgb palette[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The 2 for half-tone is a legend value, not a pixel: mono_map_of turns it into a pattern of 0 and
// 1.
int mono_of(int colour) {
    switch (colour) {
    case 0:
    case 1:
    case 4:
    case 5: return 1;
    case 7:
    case 10:
    case 11:
    case 14:
    case 15: return 0;
    default: return 2;
    }
}

namespace {

struct LegendEntry {
    int colour = transparent;  // transparent also marks an unknown character
    int mono = 0;              // 0 white, 1 black, 2 half-tone
    // Tells '.' from a character without an entry, as both hold transparent as their colour.
    bool known = false;
};

struct Legend {
    LegendEntry e[256];
};

// The default legend: one letter per colour of the standard palette and
// '.' for transparent (white in pictures, which have no transparency).
void default_legend(Legend* l) {
    // Sixteen letters and the closing zero; the position is the colour, so 'K' is 0 and 'W' is 15.
    static const char letters[17] = "KrgonptsdRGYBMCW";  // colour 0 .. 15
    for (int i = 0; i < 16; ++i) {
        LegendEntry& e = l->e[static_cast<unsigned char>(letters[i])];
        e.colour = i;
        e.mono = mono_of(i);
        e.known = true;
    }
    LegendEntry& t = l->e[static_cast<unsigned char>('.')];
    t.colour = transparent;
    t.mono = 0;
    t.known = true;
}

struct Lines {
    std::vector<std::string> v;
    // Index of the first unread line. The parser loop and read_rows both advance it, so parsing
    // resumes right after a map.
    size_t next = 0;
    bool more() const { return next < v.size(); }
};

// Blank lines are kept so that indices match the lines of the file. A final line without a newline
// counts too, while a closing newline adds no empty one.
void split_lines(const std::string& text, Lines* out) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out->v.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) out->v.push_back(line);
}

bool fail(std::string* error, size_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line + 1) + ": " + what;
    return false;
}

bool is_blank_or_comment(const std::string& s) {
    size_t i = s.find_first_not_of(" \t");
    return i == std::string::npos || s[i] == '#';
}

// Reads h rows of exactly w characters, all in the legend.
bool read_rows(Lines* lines, int w, int h, const Legend& legend, std::vector<unsigned char>* chars,
               std::string* error) {
    chars->clear();
    for (int y = 0; y < h; ++y) {
        if (!lines->more())
            return fail(error, lines->v.size(), "the map ends after " + std::to_string(y) + " rows");
        std::string row = lines->v[lines->next];
        size_t end = row.find_last_not_of(" \t");
        // Trailing blanks do not count: "KK.  " is a row of 3. A blank line inside a map shrinks
        // to 0 characters and fails the width test.
        row.resize(end == std::string::npos ? 0 : end + 1);
        if (static_cast<int>(row.size()) != w)
            return fail(
                error, lines->next,
                "a row of " + std::to_string(row.size()) + " characters, wanted " + std::to_string(w));
        for (char c : row) {
            if (!legend.e[static_cast<unsigned char>(c)].known)
                return fail(error, lines->next, std::string("character '") + c + "' is not in the legend");
            chars->push_back(static_cast<unsigned char>(c));
        }
        ++lines->next;
    }
    return true;
}

bool parse_legend_line(std::istringstream& in, size_t line, Legend* legend, std::string* error) {
    std::string ch, mono;
    int colour = -2;
    in >> ch >> colour >> mono;
    if (ch.size() != 1 || ch[0] == '#' || colour < -1 || colour > 15)
        return fail(error, line, "legend wants: legend CHARACTER COLOUR(0-15, -1 transparent) [b|w|h]");
    LegendEntry& e = legend->e[static_cast<unsigned char>(ch[0])];
    e.colour = colour;
    // "legend x 9 w" is red in colour and white in mono; without the w, mono_of(9) makes it
    // half-tone. A letter has no effect on a transparent entry, as mono_map_of looks at the colour
    // first.
    e.mono = colour < 0 ? 0 : mono_of(colour);
    if (mono == "b")
        e.mono = 1;
    else if (mono == "w")
        e.mono = 0;
    else if (mono == "h")
        e.mono = 2;
    else if (!mono.empty())
        return fail(error, line, "the mono value is b, w or h");
    e.known = true;
    return true;
}

Pixmap colour_map_of(const std::vector<unsigned char>& chars, int w, int h, const Legend& legend) {
    Pixmap m;
    m.w = w;
    m.h = h;
    for (unsigned char c : chars) m.px.push_back(legend.e[c].colour);
    return m;
}

Pixmap mono_map_of(const std::vector<unsigned char>& chars, int w, int h, const Legend& legend) {
    Pixmap m;
    m.w = w;
    m.h = h;
    for (size_t i = 0; i < chars.size(); ++i) {
        const LegendEntry& e = legend.e[chars[i]];
        int x = int(i % w), y = int(i / w);
        // A half-tone is a checkerboard: with w 32, i 32 is x 0, y 1 and gives 1, black; i 33 is x
        // 1, y 1 and gives 0, white.
        int v = e.mono == 2 ? (x + y) % 2 : e.mono;
        m.px.push_back(e.colour == transparent ? transparent : v);
    }
    return m;
}

}  // namespace

// Fills images in a fixed order: colour 32, colour 16, mono 32, mono 16. out is left alone until
// the whole text has passed.
bool parse_icon_source(const std::string& text, IconSource* out, std::string* error) {
    Legend legend;
    default_legend(&legend);
    Lines lines;
    split_lines(text, &lines);
    std::vector<unsigned char> colour_chars[2], mono_chars[2];
    bool have_colour[2] = {false, false}, have_mono[2] = {false, false};
    while (lines.more()) {
        size_t at = lines.next++;
        const std::string& line = lines.v[at];
        if (is_blank_or_comment(line)) continue;
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "legend") {
            // Maps are converted only at the end, so a legend line after a map would change
            // characters already read.
            if (have_colour[0] || have_colour[1] || have_mono[0] || have_mono[1])
                return fail(error, at, "legend lines come before the maps");
            if (!parse_legend_line(in, at, &legend, error)) return false;
            continue;
        }
        if (word != "image" && word != "mono") return fail(error, at, "expected legend, image or mono");
        int size = 0;
        in >> size;
        if (size != 32 && size != 16) return fail(error, at, "the size is 32 or 16");
        int k = size == 32 ? 0 : 1;
        bool mono = word == "mono";
        bool& have = mono ? have_mono[k] : have_colour[k];
        if (have) return fail(error, at, word + " " + std::to_string(size) + " given twice");
        if (!read_rows(&lines, size, size, legend, mono ? &mono_chars[k] : &colour_chars[k], error))
            return false;
        have = true;
    }
    if (!have_colour[0] || !have_colour[1])
        return fail(error, lines.v.size(), "both image 32 and image 16 are needed");
    out->images.clear();
    for (int k = 0; k < 2; ++k) {
        int size = k == 0 ? 32 : 16;
        out->images.push_back({size, 4, colour_map_of(colour_chars[k], size, size, legend)});
    }
    for (int k = 0; k < 2; ++k) {
        int size = k == 0 ? 32 : 16;
        // Without a mono map of its own, a size uses the characters of its colour map with the
        // mono values of the legend.
        const auto& chars = have_mono[k] ? mono_chars[k] : colour_chars[k];
        out->images.push_back({size, 1, mono_map_of(chars, size, size, legend)});
    }
    return true;
}

bool parse_picture_source(const std::string& text, PictureSource* out, std::string* error) {
    Legend legend;
    default_legend(&legend);
    Lines lines;
    split_lines(text, &lines);
    bool have = false;
    while (lines.more()) {
        size_t at = lines.next++;
        const std::string& line = lines.v[at];
        if (is_blank_or_comment(line)) continue;
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "legend") {
            if (have) return fail(error, at, "legend lines come before the map");
            if (!parse_legend_line(in, at, &legend, error)) return false;
            continue;
        }
        if (word != "picture" || have) return fail(error, at, "expected legend or one picture line");
        int w = 0, h = 0, bits = 1;
        in >> w >> h;
        // A failed read can set bits to 0, so the default is put back: "picture 40 20" is a
        // one-bit picture.
        if (!(in >> bits)) bits = 1;
        if (w < 1 || w > 4096 || h < 1 || h > 4096 || (bits != 1 && bits != 4))
            return fail(error, at, "picture wants: picture WIDTH HEIGHT [1|4], at most 4096 each way");
        std::vector<unsigned char> chars;
        if (!read_rows(&lines, w, h, legend, &chars, error)) return false;
        // Pictures have no transparency: '.' (and any transparent entry) is white.
        out->bits = bits;
        out->map = bits == 1 ? mono_map_of(chars, w, h, legend) : colour_map_of(chars, w, h, legend);
        for (int& p : out->map.px)
            if (p == transparent) p = bits == 1 ? 0 : 15;
        have = true;
    }
    if (!have) return fail(error, lines.v.size(), "no picture line");
    return true;
}

// Dropping the old '\r' makes the result the same for either kind of input: "a\nb" and "a\r\nb"
// both become "a\r\nb\r\n". Empty text stays empty.
std::string to_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out;
}

bool read_file(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. On
    // failure out may hold part of the file.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // The close stands first so that it runs after a short write too; it also flushes, so a write
    // error may show only here.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace pixgen
