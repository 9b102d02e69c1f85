// Code page 850, the character set the shell sees, against the host's UTF-8.
#include <cstring>

#include "dos/internal.h"
#include "host/cp850.h"

namespace dos {

// Upper-case partner of each code-page-850 character 80h-FFh.
static const uint8_t cp850_upper_table[128] = {
    0x80, 0x9A, 0x90, 0xB6, 0x8E, 0xB7, 0x8F, 0x80, 0xD2, 0xD3, 0xD4, 0xD8, 0xD7, 0xDE, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0xE2, 0x99, 0xE3, 0xEA, 0xEB, 0x98, 0x99, 0x9A, 0x9D, 0x9C, 0x9D, 0x9E, 0x9F,
    0xB5, 0xD6, 0xE0, 0xE9, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC7, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD1, 0xD1, 0xD2, 0xD3, 0xD4, 0x49, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE5, 0xE5, 0xE6, 0xE8, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// ASCII letters shift by 32 (61h becomes 41h) and bytes from 80h up go through the table, counted
// from its start; the rest come back unchanged. No host locale is consulted.
uint8_t cp850_upper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
    if (c >= 0x80) return cp850_upper_table[c - 0x80];
    return c;
}

// Below 80h both sets agree, so the code point is the byte itself. The rest, including the 0xFFFD
// of a malformed sequence, is left to high_byte_of().
static uint8_t cp850_of(uint32_t u) { return u < 0x80 ? uint8_t(u) : cp850::high_byte_of(u); }

// Decodes one UTF-8 sequence at s[*i]; a malformed byte answers 0xFFFD.
static uint32_t next_utf8(const std::string& s, size_t* i) {
    uint8_t c = uint8_t(s[*i]);
    // The number of continuation bytes the lead byte promises; -1 marks a byte that cannot start a
    // sequence, such as a stray 80h-BFh.
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    (*i)++;
    if (n < 0) return 0xFFFD;
    uint32_t u = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 0; k < n; ++k) {
        // The byte that breaks a sequence is not consumed: C3h 41h gives 0xFFFD and then a plain
        // 'A'. The lead byte is already behind, so the caller's loop still moves on.
        if (*i >= s.size() || (uint8_t(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
        // C3h A9h: 03h shifted by six, joined with 29h, makes E9h.
        u = (u << 6) | (uint8_t(s[*i]) & 0x3F);
        (*i)++;
    }
    return u;
}

// One sequence makes one byte, so the result is never longer than the input and the reserve is
// enough.
std::string utf8_to_cp850(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(char(cp850_of(next_utf8(s, &i))));
    return out;
}

std::string utf8_to_cp850_upper(const std::string& s) {
    std::string out = utf8_to_cp850(s);
    for (char& c : out) c = char(cp850_upper(uint8_t(c)));
    return out;
}

std::string cp850_to_utf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        uint32_t u = c < 0x80 ? c : cp850::high_unicode[c - 0x80];
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            // 2591h becomes E2h 96h 91h.
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

bool given_name_char(uint8_t c) { return dos_name_char(c) || c == '$'; }

// Takes a code page 850 byte, not UTF-8. Blanks, dots, slashes and wildcards are refused, so a
// caller must split a name at its dot first.
bool dos_name_char(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    if (c == '_' || c == '-' || c == '@' || c == '#' || c == '~') return true;
    // Letters and signs of the upper half, but not the blank-like ones.
    return c >= 0x80 && c != 0xFF && c != 0xF0;
}

}  // namespace dos
