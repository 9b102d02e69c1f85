// UTF-8 to code page 850, the character set of the screen fonts.
#include "compiler.h"

#include "host/cp850.h"

namespace rsc {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
int decode(const std::string& s, size_t i, uint32_t* cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // such as 0xA9 fits no case and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with v = 3, then (3 << 6) | 0x29
        // gives 0xE9.
        v = (v << 6) | (d & 0x3F);
    }
    *cp = v;
    return len;
}

}  // namespace

bool to_cp850(const std::string& utf8, std::string* out, std::string* bad) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        int len = decode(utf8, i, &cp);
        if (len == 0) {
            *bad = "an invalid UTF-8 byte";
            return false;
        }
        if (cp < 0x80) {
            out->push_back(char(cp));
        } else {
            uint8_t byte = cp850::high_byte_of(cp);
            // Zero can stand for "no place" because code points below 0x80, NUL included, never
            // reach this lookup.
            if (!byte) {
                *bad = utf8.substr(i, len);
                return false;
            }
            out->push_back(char(byte));
        }
        // Steps over the whole sequence, so the next decode starts on a lead byte.
        i += len;
    }
    return true;
}

}  // namespace rsc
