// The bytes of a viewed file: counting lines and words, deciding between
// text and hexadecimal display, and the characters of a row as drawn.
// Plain work on memory, so the counting runs at memory speed.
#pragma once

#include <cstdint>

// The hexadecimal row: offset, bytes, characters (columns 0-72).
constexpr int hex_columns = 73;
constexpr int hex_row_bytes = 16;
// Counted lines never get wider than this, so column arithmetic stays in
// 16 bits; a longer line scrolls to this column only.
constexpr uint16_t longest_line_cap = 32000;

struct ViewerCount {
    uint32_t bytes;    // counted so far
    uint32_t lines;    // line ends
    uint32_t words;    // runs of letters and digits
    uint16_t longest;  // characters of the longest line
    uint16_t column;   // characters since the last line end
    uint8_t in_word;   // the last byte was a letter or digit
};

// Goes through data[0 .. limit) (limit <= n) and counts it into c.  A line
// ends at CR, at LF, or at CR LF counted once: a CR at data[limit - 1]
// whose LF is data[limit] takes that LF along, so no step of the count
// splits a CR LF pair.  Answers the bytes gone through (limit or limit + 1)
// and adds them to c->bytes.
int count_bytes(ViewerCount* c, const uint8_t* data, int n, int limit);

// Bytes of data[0 .. n) that look like text: printable ASCII, the controls
// 09h-0Dh, and both bytes of a double-byte character.
int text_like_bytes(const uint8_t* data, int n);
// 1 when 70 % or more of `gone` bytes are text-like; no bytes is text.
int is_text_display(int text_like, int gone);

// The characters of one text line for columns [first, last): TABs to the
// next multiple of 8, NUL shown as '.', the line ending at CR or LF or at
// `end`; a double-byte character cut by the first column starts with a
// blank.  Answers the characters written to out (at most last - first);
// *next is where the following line starts (end when none).
int text_row(const uint8_t* line, const uint8_t* end, int first, int last, char* out, const uint8_t** next);

// The hexadecimal row for the n (0..16) bytes at `offset`: 73 characters,
// more when the offset needs more than six digits.  out holds
// hex_row_size bytes; answers the length.
constexpr int hex_row_size = hex_columns + 3;
int hex_row(uint32_t offset, const uint8_t* bytes, int n, char* out);
// Width of the rows of a file whose last row starts at last_offset.
int hex_width(uint32_t last_offset);
