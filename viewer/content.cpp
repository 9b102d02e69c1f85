// Counting, the display decision and the rows of the viewer.

#include "viewer/content.h"

#include <cstdio>
#include <cstring>

#include "windows/text_utils.h"

// Byte classes of the count: a letter or digit, a CR, an LF, anything else.
enum : uint8_t { byte_other = 0, byte_word = 1, byte_cr = 2, byte_lf = 3 };

struct ByteClasses {
    // Filled at compile time. Every byte not named in the constructor stays byte_other, including
    // the underscore and all bytes from 0x80 up, so those separate words.
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int b = '0'; b <= '9'; ++b) of[b] = byte_word;
        for (int b = 'A'; b <= 'Z'; ++b) of[b] = byte_word;
        for (int b = 'a'; b <= 'z'; ++b) of[b] = byte_word;
        of[uint8_t('\r')] = byte_cr;
        of[uint8_t('\n')] = byte_lf;
    }
};
static constexpr ByteClasses classes;

// Adds one stretch of data to the running count in c. The column and in_word kept there let a line
// or word go on across calls. Counting covers limit bytes, but n may reach further so that a CR at
// the limit still finds its LF; the result is then limit + 1, and the next call has to start that
// far on.
int count_bytes(ViewerCount* c, const uint8_t* data, int n, int limit) {
    if (limit > n) limit = n;
    if (limit < 0) limit = 0;
    uint32_t lines = c->lines, words = c->words;
    uint32_t longest = c->longest;
    uint32_t before = c->column;  // characters of the line before data
    uint32_t prev = c->in_word;
    const uint8_t* p = data;
    const uint8_t* stop = data + limit;
    const uint8_t* line = data;
    while (p < stop) {
        // Eight bytes at a time while none of them is a CR or an LF.
        while (stop - p >= 8) {
            uint64_t x;
            std::memcpy(&x, p, 8);
            uint64_t cr = x ^ 0x0D0D0D0D0D0D0D0Dull, lf = x ^ 0x0A0A0A0A0A0A0A0Aull;
            constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
            // A byte equal to CR or LF became zero in cr or lf. Subtracting one turns 0x00 into
            // 0xFF, and its high bit survives the mask. A borrow can only mark a wrong byte above
            // a real zero, so the test as a whole is exact.
            if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs) break;
            uint32_t w0 = classes.of[p[0]], w1 = classes.of[p[1]], w2 = classes.of[p[2]],
                     w3 = classes.of[p[3]];
            uint32_t w4 = classes.of[p[4]], w5 = classes.of[p[5]], w6 = classes.of[p[6]],
                     w7 = classes.of[p[7]];
            // All classes here are 0 or 1, so each term is 1 just where a word byte follows
            // another byte. "ab cd, e" adds 3 and leaves prev at 1, so a letter coming next
            // continues the word.
            words += (w0 & ~prev) + (w1 & ~w0) + (w2 & ~w1) + (w3 & ~w2) + (w4 & ~w3) + (w5 & ~w4) +
                     (w6 & ~w5) + (w7 & ~w6);
            prev = w7;
            p += 8;
        }
        if (p == stop) break;
        // A run without line ends: word starts are letters or digits after
        // anything else.
        uint32_t k = classes.of[*p];
        while (k < byte_cr) {
            words += k & (prev ^ 1);
            prev = k;
            if (++p == stop) break;
            k = classes.of[*p];
        }
        if (k < byte_cr) break;  // the end came before a line end
        uint32_t length = before + uint32_t(p - line);
        if (length > longest) longest = length;
        ++p;
        if (k == byte_cr && p < data + n && *p == '\n') ++p;
        line = p;
        before = 0;
        prev = 0;
        ++lines;
    }
    // The unfinished last line counts towards the longest, but lines grows only at a line end.
    uint32_t column = before + uint32_t(p - line);
    if (column > longest) longest = column;
    if (longest > longest_line_cap) longest = longest_line_cap;
    c->lines = lines;
    c->words = words;
    // Clipped before it is narrowed to 16 bits, so a very long line stays at the cap instead of
    // wrapping to a small column.
    c->column = uint16_t(column > longest_line_cap ? longest_line_cap : column);
    c->longest = uint16_t(longest);
    c->in_word = uint8_t(prev);
    int gone = int(p - data);
    c->bytes += uint32_t(gone);
    return gone;
}

int text_like_bytes(const uint8_t* data, int n) {
    int count = 0, state = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b = data[i];
        state = dbcs_state(b, state);
        if (state != 0 || (b >= 0x20 && b <= 0x7E) || (b >= 0x09 && b <= 0x0D)) ++count;
    }
    return count;
}

// Text needs at least 70 percent: 7 of 10 gives 7 and passes, 69 of 100 gives 6 and fails. With
// nothing counted the answer is text.
int is_text_display(int text_like, int gone) {
    if (gone <= 0) return 1;
    return int64_t(text_like) * 10 / gone >= 7;
}

// Writes the columns from first up to but not including last, without a closing zero. The line is
// walked to its end even past last, because next must point to the following line.
int text_row(const uint8_t* line, const uint8_t* end, int first, int last, char* out, const uint8_t** next) {
    int column = 0, written = 0, state = 0, drawn_any = 0;
    const uint8_t* p = line;
    while (p < end && *p != '\r' && *p != '\n') {
        uint8_t b = *p++;
        state = dbcs_state(b, state);
        // A tab runs to the next multiple of 8: at column 5 it is 3 wide.
        int width = b == '\t' ? 8 - column % 8 : 1;
        for (int k = 0; k < width; ++k, ++column) {
            // Clipping goes cell by cell, so a tab cut by first still gives its remaining blanks.
            if (column < first || column >= last) continue;
            char ch = char(b);
            if (b == '\t' || (!drawn_any && state == 2))
                ch = ' ';
            else if (b == 0)
                ch = '.';
            out[written++] = ch;
            drawn_any = 1;
        }
    }
    if (p < end && *p == '\r') {
        ++p;
        if (p < end && *p == '\n') ++p;
    } else if (p < end) {
        ++p;
    }
    if (next) *next = p;
    return written;
}

int hex_row(uint32_t offset, const uint8_t* bytes, int n, char* out) {
    if (n < 0) n = 0;
    if (n > hex_row_bytes) n = hex_row_bytes;
    // Nine bytes hold the eight digits a 32-bit offset can need, plus the zero. The columns after
    // it shift right when there are more than six.
    int at = std::snprintf(out, 9, "%06lX", static_cast<unsigned long>(offset));
    out[at++] = ' ';
    out[at++] = ' ';
    static const char digits[] = "0123456789ABCDEF";
    char* h = out + at;
    for (int i = 0; i < hex_row_bytes; ++i) {
        if (i < n) {
            h[3 * i] = digits[bytes[i] >> 4];
            h[3 * i + 1] = digits[bytes[i] & 15];
        } else {
            h[3 * i] = h[3 * i + 1] = ' ';
        }
        h[3 * i + 2] = ' ';
    }
    // Replaces the blank after the eighth byte, also in a short row.
    h[3 * 7 + 2] = '-';
    h[3 * hex_row_bytes] = ' ';
    char* t = h + 3 * hex_row_bytes + 1;
    // Only a zero byte is replaced, as it would end the string early.
    for (int i = 0; i < hex_row_bytes; ++i) t[i] = i < n ? (bytes[i] ? char(bytes[i]) : '.') : ' ';
    t[hex_row_bytes] = 0;
    return at + 3 * hex_row_bytes + 1 + hex_row_bytes;
}

// Widens the row for offsets over six digits: 0xFFFFFF keeps 6, 0x1000000 takes 7. Stopping at 8
// also keeps the shift below 32 bits.
int hex_width(uint32_t last_offset) {
    int digits = 6;
    while (digits < 8 && (last_offset >> (4 * digits)) != 0) ++digits;
    return hex_columns + digits - 6;
}
