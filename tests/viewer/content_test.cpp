// Counting, the text-or-hexadecimal decision and the rows of the viewer,
// on bytes in memory.

#include "viewer/content.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the viewer's calculations on strings: the running count, the choice between text and
// hexadecimal, and the drawing of single rows. The count is taken once in a single call and once
// in overlapping pieces, with the totals expected to agree, so what a later piece needs has to be
// carried in ViewerCount. The row tests look at the drawn characters and at where the next line
// starts. bytes gives a view of the string's own storage, so the string must outlive the pointer.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

ViewerCount count_whole(const std::string& s) {
    ViewerCount c = {};
    count_bytes(&c, bytes(s), int(s.size()), int(s.size()));
    return c;
}

// The background count: 513 bytes read, 512 counted, until a short read.
ViewerCount count_in_steps(const std::string& s, int* first_step = nullptr) {
    ViewerCount c = {};
    for (int step = 0;; ++step) {
        // c.bytes is both the total so far and the position of the next read, so a step that
        // consumed 513 bytes is not read twice.
        int n = int(std::min<size_t>(513, s.size() - c.bytes));
        // The 513th byte is there to be looked at: a CR as byte 512 followed by LF takes both and
        // returns 513, any other step returns 512.
        int gone = count_bytes(&c, bytes(s) + c.bytes, n, n == 513 ? 512 : n);
        if (step == 0 && first_step) *first_step = gone;
        if (n < 513) return c;
    }
}

// In the mixed case the words are ab12, cd, ef, 9 and z; the byte 82h is no letter but still takes
// a column, which makes 15.
TEST(ViewerCount, LineEndsAndWords) {
    struct Case {
        std::string text;
        uint32_t lines, words;
        uint16_t longest;
    } cases[] = {
        {"one\r\ntwo\r\n", 2, 2, 3},       // CR LF counted once
        {"one\rtwo\r", 2, 2, 3},           // bare CR
        {"one\ntwo\n", 2, 2, 3},           // bare LF
        {"\n\r", 2, 0, 0},                 // LF CR is two ends
        {"\r\r\n\n", 3, 0, 0},             // CR, CR LF, LF
        {"ab12 cd_ef-9 \x82z", 0, 5, 15},  // runs of letters and digits only
        {"word\r\nword", 1, 2, 4},         // a last line without an end
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ViewerCount r = count_whole(c.text);
        EXPECT_EQ(r.lines, c.lines) << c.text;
        EXPECT_EQ(r.words, c.words) << c.text;
        EXPECT_EQ(r.longest, c.longest) << c.text;
        EXPECT_EQ(r.bytes, c.text.size()) << c.text;
    }
}

TEST(ViewerCount, StepsOf512GiveTheWholeCount) {
    struct Case {
        const char* what;
        std::string text;
        int first_step;
    } cases[] = {
        {"CR LF across the step", std::string(511, 'x') + "\r\n" + "tail", 513},
        {"bare CR as the 512th byte", std::string(511, 'x') + "\r" + "y\n", 512},
        {"LF as the 512th byte", std::string(511, 'x') + "\n\r\n", 512},
        {"word across the step", std::string(510, ' ') + "abcd", 512},
        {"several steps",
         std::string(700, 'a') + "\r\n" + std::string(900, 'b') + "\r" + std::string(400, 'c'), 512},
    };
    for (const Case& c : cases) {
        int first = 0;
        // In the last case the longest line has 900 letters, from byte 702 to 1601. It crosses the
        // steps at 1024 and 1536, so the length of an unfinished line has to survive from call to
        // call.
        ViewerCount whole = count_whole(c.text), steps = count_in_steps(c.text, &first);
        EXPECT_EQ(first, c.first_step) << c.what;
        EXPECT_EQ(steps.bytes, c.text.size()) << c.what;
        EXPECT_EQ(steps.lines, whole.lines) << c.what;
        EXPECT_EQ(steps.words, whole.words) << c.what;
        EXPECT_EQ(steps.longest, whole.longest) << c.what;
    }
    // All 513 bytes go in the first step, and the following empty read ends the loop without
    // counting the line again.
    EXPECT_EQ(count_in_steps(std::string(511, 'x') + "\r\n").lines, 1u);
}

// The line has no end, so the cap has to hold for a line still open.
TEST(ViewerCount, LongestLineIsCapped) {
    EXPECT_EQ(count_whole(std::string(40000, 'x')).longest, longest_line_cap);
}

TEST(ViewerDecision, SeventyPercentTextLikeIsText) {
    struct Case {
        int text_like;  // of 100 bytes
        int text;
    } cases[] = {{100, 1}, {70, 1}, {69, 0}, {0, 0}};
    for (const Case& c : cases) {
        std::string s(size_t(c.text_like), 'a');
        s += std::string(size_t(100 - c.text_like), '\x01');
        int t = text_like_bytes(bytes(s), int(s.size()));
        EXPECT_EQ(t, c.text_like);
        EXPECT_EQ(is_text_display(t, int(s.size())), c.text) << c.text_like;
    }
    EXPECT_EQ(is_text_display(0, 0), 1);  // nothing gone through
    // Controls 09h-0Dh are text-like, DEL and the others below blank are not.
    std::string controls = "\t\n\v\f\r\x7f\x1f\x08 ~";
    // The seven are TAB, LF, VT, FF, CR, the blank and the tilde.
    EXPECT_EQ(text_like_bytes(bytes(controls), int(controls.size())), 7);
}

// Draws one row and, through rest, hands back what follows the line's end. The buffer takes 512
// characters, so the range of columns must not be wider.
std::string row(const std::string& line, int first, int last, std::string* rest = nullptr) {
    char out[512];
    const uint8_t* next = nullptr;
    int n = text_row(bytes(line), bytes(line) + line.size(), first, last, out, &next);
    if (rest) *rest = std::string(reinterpret_cast<const char*>(next), bytes(line) + line.size() - next);
    return std::string(out, size_t(n));
}

TEST(ViewerRows, TabsExpandToMultiplesOfEight) {
    // Tab stops count from the start of the line, not of the window: in "ab\tZ" the TAB covers
    // columns 2 to 7, so a row from column 4 shows four blanks before Z. The explicit length 3
    // keeps the NUL inside its string.
    struct Case {
        std::string line;
        int first, last;
        std::string shown;
    } cases[] = {
        {"abcde\tZ", 0, 20, "abcde   Z"},             // a TAB at column 5 fills 5-7
        {"abcdefgh\tZ", 0, 20, "abcdefgh        Z"},  // at column 8 it fills 8-15
        {"ab\tZ", 4, 20, "    Z"},                    // crossing the first column
        {"ab\tZ", 8, 20, "Z"},
        {"\t\tZ", 0, 10, "          "},          // cut at the last column
        {std::string("a\0b", 3), 0, 10, "a.b"},  // NUL shown as '.'
    };
    for (const Case& c : cases) EXPECT_EQ(row(c.line, c.first, c.last), c.shown) << c.line;
}

// One line end is consumed per row, so two LFs leave an empty line for the next row, while CR LF
// goes as a pair.
TEST(ViewerRows, TheRowEndsAtItsLineEnd) {
    struct Case {
        std::string text, shown, rest;
    } cases[] = {
        {"ab\r\ncd", "ab", "cd"},   {"ab\rcd", "ab", "cd"}, {"ab\ncd", "ab", "cd"},
        {"ab\n\ncd", "ab", "\ncd"}, {"ab", "ab", ""},
    };
    for (const Case& c : cases) {
        std::string rest;
        EXPECT_EQ(row(c.text, 0, 80, &rest), c.shown);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(ViewerRows, HexadecimalRowsOfATwentyByteFile) {
    uint8_t file[20];
    for (int i = 0; i < 20; ++i) file[i] = uint8_t(i == 3 ? 0 : 'A' + i);
    char out[hex_row_size];
    ASSERT_EQ(hex_row(0, file, 16, out), hex_columns);
    EXPECT_EQ(std::string(out), "000000  41 42 43 00 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABC.EFGHIJKLMNOP");
    ASSERT_EQ(hex_row(16, file + 16, 4, out), hex_columns);
    std::string second = out;
    EXPECT_EQ(second.substr(0, 8), "000010  ");
    EXPECT_EQ(second.substr(8, 12), "51 52 53 54 ");
    // Offset and gap take 8 columns and each byte 3, so four bytes end at column 20. The dash
    // stays at column 31 in a short row, which keeps the characters at column 57.
    EXPECT_EQ(second.substr(20, 36), std::string(11, ' ') + "-" + std::string(24, ' '));
    EXPECT_EQ(second.substr(56), " QRST            ");
    // Offsets of more than six digits widen the row.
    EXPECT_EQ(hex_row(0x1000000, file, 16, out), hex_columns + 1);
    EXPECT_EQ(std::string(out).substr(0, 9), "1000000  ");
    // FFFFF0h is the last row offset with six digits. hex_width has to agree with the length
    // hex_row returns.
    EXPECT_EQ(hex_width(0xFFFFF0), hex_columns);
    EXPECT_EQ(hex_width(0x1000000), hex_columns + 1);
}

}  // namespace
