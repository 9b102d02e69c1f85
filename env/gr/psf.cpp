// PSF reader.  Files come from the system, so nothing in them is trusted.
#include "gr/psf.h"

#include <zlib.h>

#include <algorithm>

namespace gr {

namespace {

// Limits the bytes held after decompression, so a small gzip file that unpacks to something huge
// is refused as well.
constexpr size_t max_file_size = 4u << 20;
constexpr uint32_t max_glyphs = 65536;
// Bounds width and height in pixels. At the limits a glyph takes 8 * 64 = 512 bytes, so 65536
// glyphs come to 32 MiB, which still fits 32 bits.
constexpr uint32_t max_dimension = 64;

// The top byte is widened before its shift, because shifting a promoted int into the sign bit
// would go wrong for values from 0x80 up.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Returns false so that a caller can report and leave in one statement. A null error is allowed
// and drops the text.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Decodes one UTF-8 sequence at p (before end); returns its length or 0.
int utf8_decode(const uint8_t* p, const uint8_t* end, uint32_t* cp) {
    int n;
    uint32_t v;
    if (p[0] < 0x80) {
        *cp = p[0];
        return 1;
    }
    // The lead byte gives the length and the first bits of the value; each later byte adds six. E2
    // 96 88 starts with v = 2, becomes 0x96, then 0x2588. A stray continuation byte, or a lead
    // byte from 0xF8 up, yields 0.
    if ((p[0] & 0xE0) == 0xC0) {
        n = 2;
        v = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        n = 3;
        v = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        n = 4;
        v = p[0] & 0x07;
    } else
        return 0;
    // Tested before the later bytes are read, so a sequence cut off by the end of the data is not
    // read past it.
    if (end - p < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    *cp = v;
    return n;
}

// psf_glyph_for searches by halves and needs this order. The sort is stable, so if several glyphs
// claim one code point, the lowest glyph number stays first and is the one found.
void finish_table(PsfFont* f) {
    std::stable_sort(f->unicode.begin(), f->unicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Fills out only after the header and bitmap size pass, but a bad Unicode table fails later, with
// out already changed. Use out only when this returns true.
bool parse_psf2(const uint8_t* data, size_t size, PsfFont* out, std::string* error) {
    if (size < 32) return fail(error, "truncated font header");
    uint32_t header_size = le32(data + 8), flags = le32(data + 12), length = le32(data + 16);
    uint32_t char_size = le32(data + 20), height = le32(data + 24), width = le32(data + 28);
    if (le32(data + 4) != 0) return fail(error, "unknown font version");
    // The glyphs start at header_size, not at 32, so longer headers are accepted. The upper bound
    // also keeps size - header_size below from wrapping around.
    if (header_size < 32 || header_size > size) return fail(error, "bad font header size");
    if (length == 0 || length > max_glyphs) return fail(error, "bad glyph count");
    if (width == 0 || width > max_dimension || height == 0 || height > max_dimension)
        return fail(error, "bad glyph size");
    // Rows are padded to whole bytes: width 8 gives 1, width 9 gives 2. An 8x16 font must
    // therefore state 16 bytes per glyph.
    uint32_t row = (width + 7) / 8;
    if (char_size != row * height) return fail(error, "glyph size does not match its dimensions");
    uint64_t glyph_bytes = uint64_t(length) * char_size;
    if (glyph_bytes > size - header_size) return fail(error, "truncated glyph data");
    out->width = int(width);
    out->height = int(height);
    out->glyph_count = int(length);
    out->bytes_per_row = int(row);
    out->bytes_per_glyph = int(char_size);
    out->bitmaps.assign(data + header_size, data + header_size + glyph_bytes);
    out->unicode.clear();
    // Without this flag the map stays empty, and psf_glyph_for answers -1 for every code point.
    if (flags & 1) {
        const uint8_t* p = data + header_size + glyph_bytes;
        const uint8_t* end = data + size;
        int glyph = 0;
        bool in_sequence = false;
        // 0xFF ends the entries of one glyph and 0xFE starts its sequences; neither can begin a
        // UTF-8 character, so both are tested before decoding. A table that ends early is
        // accepted, and the remaining glyphs go unmapped.
        while (p < end && glyph < int(length)) {
            if (*p == 0xFF) {
                ++glyph;
                in_sequence = false;
                ++p;
                continue;
            }
            if (*p == 0xFE) {
                in_sequence = true;
                ++p;
                continue;
            }
            uint32_t cp;
            int n = utf8_decode(p, end, &cp);
            if (n == 0) return fail(error, "bad unicode table");
            // Sequences (combining forms) are not single characters.
            if (!in_sequence) out->unicode.push_back({cp, glyph});
            p += n;
        }
    }
    finish_table(out);
    return true;
}

bool parse_psf1(const uint8_t* data, size_t size, PsfFont* out, std::string* error) {
    if (size < 4) return fail(error, "truncated font header");
    uint8_t mode = data[2], char_size = data[3];
    if (char_size == 0 || char_size > max_dimension) return fail(error, "bad glyph size");
    // This version stores no glyph count: bit 0 of the mode chooses between 512 and 256. The width
    // is fixed at 8, so a glyph has one byte per row and char_size is also its height.
    uint32_t length = (mode & 1) ? 512 : 256;
    uint64_t glyph_bytes = uint64_t(length) * char_size;
    if (glyph_bytes > size - 4) return fail(error, "truncated glyph data");
    out->width = 8;
    out->height = char_size;
    out->glyph_count = int(length);
    out->bytes_per_row = 1;
    out->bytes_per_glyph = char_size;
    out->bitmaps.assign(data + 4, data + 4 + glyph_bytes);
    out->unicode.clear();
    if (mode & 6) {
        const uint8_t* p = data + 4 + glyph_bytes;
        const uint8_t* end = data + size;
        int glyph = 0;
        bool in_sequence = false;
        // Entries here are 16-bit little-endian values, with 0xFFFF ending a glyph and 0xFFFE
        // starting its sequences. Two bytes must remain for each read, so an odd last byte is
        // ignored.
        while (end - p >= 2 && glyph < int(length)) {
            uint32_t v = p[0] | p[1] << 8;
            p += 2;
            if (v == 0xFFFF) {
                ++glyph;
                in_sequence = false;
                continue;
            }
            if (v == 0xFFFE) {
                in_sequence = true;
                continue;
            }
            if (!in_sequence) out->unicode.push_back({v, glyph});
        }
    }
    finish_table(out);
    return true;
}

}  // namespace

// The version is told by the leading magic bytes. The size test comes first because the longer
// magic needs four bytes; it also turns away an empty file.
bool psf_parse(const uint8_t* data, size_t size, PsfFont* out, std::string* error) {
    if (!data || size < 4) return fail(error, "not a font file");
    if (data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86)
        return parse_psf2(data, size, out, error);
    if (data[0] == 0x36 && data[1] == 0x04) return parse_psf1(data, size, out, error);
    return fail(error, "not a font file");
}

bool psf_read_file(const std::string& path, PsfFont* out, std::string* error) {
    // gzread reads plain files unchanged, so both forms come through here.
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return fail(error, "cannot open");
    std::vector<uint8_t> bytes;
    uint8_t buf[16384];
    for (;;) {
        // Returns the count of decompressed bytes, 0 at the end and a negative value on damage.
        // Each way out of the loop closes the file.
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            gzclose(f);
            return fail(error, "cannot read (damaged compressed data)");
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
        // Tested after each block, so the buffer exceeds the limit by at most one block before
        // reading stops.
        if (bytes.size() > max_file_size) {
            gzclose(f);
            return fail(error, "too large for a font");
        }
    }
    gzclose(f);
    return psf_parse(bytes.data(), bytes.size(), out, error);
}

// Relies on the order made by finish_table. lower_bound gives the first entry not below
// code_point, which may be a larger one, hence the equality test.
int psf_glyph_for(const PsfFont& f, uint32_t code_point) {
    auto it = std::lower_bound(f.unicode.begin(), f.unicode.end(), code_point,
                               [](const auto& e, uint32_t cp) { return e.first < cp; });
    if (it == f.unicode.end() || it->first != code_point) return -1;
    return it->second;
}

}  // namespace gr
