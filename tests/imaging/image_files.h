// Builders of small icon, bitmap and executable files for the imaging
// tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace img {

inline void put16(std::string& s, int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, int64_t v) {
    put16(s, int(v & 0xFFFF));
    put16(s, int((v >> 16) & 0xFFFF));
}

inline int row_bytes(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// The 40-byte information header.
inline std::string info_header(int width, int height, int bpp) {
    std::string s;
    put32(s, 40);
    put32(s, width);
    put32(s, height);
    put16(s, 1);
    put16(s, bpp);
    s.append(24, '\0');
    return s;
}

struct IconImage {
    int side;         // width and height
    int bpp;          // 1 or 4
    uint8_t fill;     // every byte of the colour rows
    int colours = 0;  // entry colour count; 0: 2 to the power of bpp
};

// An icon file with one entry per image, each with its colour table,
// colour rows (all bytes `fill`) and an all-clear mask.
inline std::string ico_file(const std::vector<IconImage>& images) {
    std::string head;
    put16(head, 0);
    put16(head, 1);
    put16(head, int(images.size()));
    std::string body;
    int64_t offset = 6 + 16 * int64_t(images.size());
    std::string entries;
    for (const IconImage& im : images) {
        int colours = im.colours ? im.colours : 1 << im.bpp;
        std::string data = info_header(im.side, im.side * 2, im.bpp);
        data.append(size_t(4 * colours), '\0');
        data.append(size_t(row_bytes(im.side, im.bpp) * im.side), char(im.fill));
        data.append(size_t(row_bytes(im.side, 1) * im.side), '\0');
        entries += char(im.side);
        entries += char(im.side);
        entries += char(colours);
        entries.append(9, '\0');
        put32(entries, offset);
        offset += int64_t(data.size());
        body += data;
    }
    return head + entries + body;
}

// A bitmap file whose rows are given bottom row first, already padded.
inline std::string bmp_file(int width, int height, int bpp, const std::string& rows) {
    std::string s = "BM";
    put32(s, 54 + int64_t(rows.size()));
    put32(s, 0);
    put32(s, 54);
    s += info_header(width, height, bpp);
    return s + rows;
}

// A new-format (NE) executable with one icon resource of `side` pixels and
// 4 bits per pixel, placed with alignment shift 4.
inline std::string ne_file(int side, int shift = 4) {
    std::string s(64, '\0');
    s[0] = 'M';
    s[1] = 'Z';
    s[0x18] = 0x40;
    s[0x3C] = char(0x80);
    s.resize(0x80, '\0');
    std::string ne(64, '\0');
    ne[0] = 'N';
    ne[1] = 'E';
    ne[0x24] = 64;  // resource table right after this header
    s += ne;
    std::string table;
    put16(table, shift);
    put16(table, 0x8003);
    put16(table, 1);
    put32(table, 0);
    int64_t at = 0x80 + 64 + 2 + 8 + 12 + 2 + 16;
    at = (at + 15) / 16 * 16;
    put16(table, int(at >> shift));
    put16(table, 0);
    put16(table, 0);
    put16(table, 0);
    put16(table, 0);
    put16(table, 0);
    put16(table, 0);
    put16(table, 0);  // end of the type records
    s += table;
    s.resize(size_t(at), '\0');
    s += info_header(side, side * 2, 4);
    s.append(64, '\0');
    s.append(size_t(row_bytes(side, 4) * side), char(0x12));
    s.append(size_t(row_bytes(side, 1) * side), '\0');
    return s;
}

}  // namespace img
