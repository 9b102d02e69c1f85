/*
 * Checks the byte-level text helpers, DOS name conversion, object text and selection, and
 * rectangle arithmetic on small values worked out by hand. The double-byte tests depend on two
 * globals, the lead-byte ranges and the path separator, which a scope object sets at the start of
 * a test and puts back at its end. The remaining tests work on local buffers, apart from one that
 * widens text into the shared input array. Where a helper takes a size, the text given is longer
 * than the room, so the cut is tested too.
 */
#include "windows/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos.h"

namespace {

// Lead bytes 0x81-0x9F and 0xE0-0xFC, as on a Japanese system.
struct DbcsScope {
    DbcsRanges saved;
    char saved_separator;
    // The initialisers copy both globals before the body changes them. The ranges are then
    // cleared, so that with on false no range of the host system is left.
    explicit DbcsScope(bool on) : saved(dbcs_ranges), saved_separator(path_separator) {
        dbcs_ranges = DbcsRanges{};
        if (on) {
            const uint8_t r[] = {0x81, 0x9F, 0xE0, 0xFC};
            std::memcpy(dbcs_ranges.bytes, r, sizeof r);
        }
        path_separator = '\\';
    }
    // Runs on every way out of a test, so a failed assertion cannot leave the ranges set for the
    // next one.
    ~DbcsScope() {
        dbcs_ranges = saved;
        path_separator = saved_separator;
    }
};

// "\x95\\" is one double-byte character whose second byte is a backslash.
const char kanji_path[] = "C:\\\x95\\A\\B.TXT";

TEST(TextUtils, SecondByteOfDoubleByteCharacterIsNeverASeparator) {
    DbcsScope dbcs(true);
    const char* s = kanji_path;
    // Offsets in kanji_path: separator at 2, the double-byte character at 3 and 4, 'A' at 5,
    // separator at 6. The backslash byte at 4 must never be the answer.
    EXPECT_EQ(find_char_dbcs(s, '\\'), s + 2);
    // A search has to start on a character boundary; s + 3 is the lead byte, so the pair is
    // stepped over as one.
    EXPECT_EQ(find_char_dbcs(s + 3, '\\'), s + 6);
    EXPECT_EQ(next_separator(s + 3), s + 6);
    EXPECT_EQ(find_last_char_dbcs(s, '\\'), s + 6);
    EXPECT_EQ(find_last_char_dbcs("\x95\\", '\\'), nullptr);
    const char* wild = "\x95\\*";
    EXPECT_EQ(find_any_dbcs(wild, "\\*?"), wild + 2);
    EXPECT_EQ(is_char_at(s, 4, '\\'), 0);
    EXPECT_EQ(is_char_at(s, 6, '\\'), 1);
    EXPECT_EQ(last_separator_before(s, s + 8), s + 6);
    EXPECT_EQ(last_separator_before(s, s + 5), s + 2);  // s + 4 is no separator
    // Searching for 0 finds the terminator, as strchr does, and not null.
    EXPECT_EQ(find_char_dbcs(s, 0), s + std::strlen(s));
}

TEST(TextUtils, WithoutRangesEveryBackslashCounts) {
    DbcsScope dbcs(false);
    const char* s = kanji_path;
    EXPECT_EQ(has_dbcs(), 0);
    // The same start as in the test above now stops at s + 4, since 0x95 is an ordinary byte here.
    EXPECT_EQ(find_char_dbcs(s + 3, '\\'), s + 4);
    EXPECT_EQ(is_char_at(s, 4, '\\'), 1);
    EXPECT_EQ(dbcs_state(0x95, 0), 0);
}

TEST(TextUtils, DbcsStateAndCase) {
    DbcsScope dbcs(true);
    EXPECT_EQ(has_dbcs(), 1);
    EXPECT_EQ(is_lead_byte(0x81), 1);
    EXPECT_EQ(is_lead_byte(0xFC), 1);
    EXPECT_EQ(is_lead_byte(0xA0), 0);
    // The second argument is the state of the byte before. The answer is 1 for a lead byte, 2 for
    // a second byte and 0 for a single one, so 0x95 after a finished pair starts a new one.
    EXPECT_EQ(dbcs_state(0x95, 0), 1);
    EXPECT_EQ(dbcs_state('a', 1), 2);
    EXPECT_EQ(dbcs_state(0x95, 2), 1);
    // A terminator right after a lead byte ends the text and is not taken as a second byte.
    EXPECT_EQ(dbcs_state(0, 1), 0);

    // 0x82 0x61 is one character; its second byte looks like 'a'.
    char s[] =
        "ab\x82"
        "ac";
    // The literals are split because a hex escape would swallow the 'a' and 'c' after it as
    // further digits.
    to_upper(s);
    EXPECT_STREQ(s,
                 "AB\x82"
                 "aC");
    to_lower(s);
    EXPECT_STREQ(s,
                 "ab\x82"
                 "ac");

    // A candidate inside a double-byte character is skipped.
    const char* t =
        "x\x82"
        "ab"
        "ab";
    // The bytes are x, 82, a, b, a, b: the match at offset 2 starts on a second byte, so the one
    // at 4 is the answer.
    EXPECT_EQ(find_text_dbcs(t, "ab"), t + 4);
    EXPECT_EQ(find_text_dbcs(t, "zz"), nullptr);
}

TEST(TextUtils, CompareBytesIsSigned) {
    // As a signed byte 0x90 is -112, below 'A' at 65; an unsigned comparison would give 1.
    EXPECT_EQ(compare_bytes("\x90", "A", 1), -1);
    EXPECT_EQ(compare_bytes("ABC", "ABD", 2), 0);
    EXPECT_EQ(compare_bytes("ABD", "ABC", 3), 1);
}

TEST(TextUtils, MoveBytesOverlapsLikeACopyThroughATemporary) {
    for (int shift : {-3, -1, 1, 3}) {
        char buf[16], want[16], tmp[8];
        for (int i = 0; i < 16; ++i) buf[i] = want[i] = char('a' + i);
        // The expected result goes through tmp, as memcpy must not be given overlapping ranges.
        // Comparing all 16 bytes also shows that nothing outside the target changed.
        std::memcpy(tmp, want + 4, 8);
        std::memcpy(want + 4 + shift, tmp, 8);
        move_bytes(buf + 4 + shift, buf + 4, 8);
        EXPECT_EQ(std::string(buf, 16), std::string(want, 16)) << shift;
    }
}

TEST(TextUtils, ByteHelpers) {
    char s[16] = "AB";
    append_text(s, "CB");
    EXPECT_STREQ(s, "ABCB");
    EXPECT_EQ(text_length(s), 4);
    EXPECT_EQ(find_char(s, 'B'), s + 1);
    EXPECT_EQ(find_last_char(s, 'B'), s + 3);
    EXPECT_EQ(find_char(s, 'Z'), nullptr);
    int16_t words[4];
    EXPECT_EQ(widen_text(words, "\xE9z"), 2);
    // The byte is widened without its sign; sign extension would give 0xFFE9.
    EXPECT_EQ(words[0], 0xE9);
    EXPECT_EQ(widen_text(words, "abcdefgh", 4), 4);
    std::string long_text(300, 'w');
    EXPECT_EQ(widen_text(text_input, long_text.c_str()), text_input_words);
    fill_bytes(s, 'x', 3);
    // Three bytes are filled and no terminator is added, so the last 'B' of "ABCB" remains.
    EXPECT_STREQ(s, "xxxB");
}

TEST(TextUtils, NamesAndFields) {
    struct Case {
        const char* name;
        const char* field;
    } cases[] = {
        {"README.TXT", "README  TXT"},
        {"A.B", "A       B"},
        {"NOEXT", "NOEXT"},
        {"TOOLONGNAME.TEXT", "TOOLONGNTEX"},
    };
    // The name is cut to 8 characters and padded with blanks only if an extension follows, which
    // is cut to 3: TOOLONGNAME.TEXT gives TOOLONGN and TEX.
    for (const Case& c : cases) {
        char out[13];
        name_to_field(c.name, out);
        EXPECT_STREQ(out, c.field) << c.name;
    }
    char out[13];
    field_to_name("README  TXT", out);
    EXPECT_STREQ(out, "README.TXT");
    field_to_name("NOEXT   ", out);
    EXPECT_STREQ(out, "NOEXT");
    field_to_name("NOEXT", out);
    EXPECT_STREQ(out, "NOEXT");
}

TEST(TextUtils, ObjectTextIsBoundedByTheBuffer) {
    char buf[6] = "";
    TextRecord rec{};
    rec.text = buf;
    rec.text_len = sizeof buf;
    char label[] = "Label";
    TreeObject tree[2] = {};
    tree[0].type = obj_boxed_text;
    tree[0].spec = reinterpret_cast<uintptr_t>(&rec);
    tree[1].type = obj_string;
    tree[1].spec = reinterpret_cast<uintptr_t>(label);
    set_object_text(tree, 0, "much too long");
    // text_len counts the terminator, so 6 bytes hold five characters, the last one a blank.
    EXPECT_STREQ(buf, "much ");
    char out[4];
    get_object_text(tree, 1, out, sizeof out);
    EXPECT_STREQ(out, "Lab");
}

TEST(TextUtils, SelectionHelpers) {
    TreeObject tree[4] = {};
    EXPECT_EQ(first_selected_of(tree, 1, 3), -1);
    EXPECT_EQ(exit_choice(tree, 1, 2), -1);
    tree[3].object_state = st_selected;
    // The answer counts from the first object asked about: object 3 in a range starting at 1 gives
    // 2.
    EXPECT_EQ(first_selected_of(tree, 1, 3), 2);
    tree[2].object_state = st_selected;
    // The answer is no offset here: object 2 gives 0, object 1 gives 1, and neither gives -1. The
    // selected bit is cleared on the way, while st_disabled below survives.
    EXPECT_EQ(exit_choice(tree, 1, 2), 0);
    EXPECT_EQ(tree[2].object_state, 0);
    tree[1].object_state = st_selected | st_disabled;
    EXPECT_EQ(exit_choice(tree, 1, 2), 1);
    EXPECT_EQ(tree[1].object_state, st_disabled);
}

TEST(TextUtils, Rectangles) {
    Rect a{10, 10, 20, 20};
    Rect b{25, 5, 10, 10};
    Rect u = b;
    // The second rectangle is both input and result. The right edges are 30 and 35 and the bottoms
    // 30 and 15, so the union runs from (10, 5) to (35, 30).
    rect_union(&a, &u);
    EXPECT_EQ(u.x, 10);
    EXPECT_EQ(u.y, 5);
    EXPECT_EQ(u.w, 25);
    EXPECT_EQ(u.h, 25);
    Rect i = b;
    EXPECT_EQ(rect_intersect(&a, &i), 1);
    EXPECT_EQ(i.x, 25);
    EXPECT_EQ(i.y, 10);
    EXPECT_EQ(i.w, 5);
    EXPECT_EQ(i.h, 5);
    Rect far{100, 100, 5, 5};
    EXPECT_EQ(rect_intersect(&a, &far), 0);
    Rect touching{30, 10, 5, 5};
    // Right and bottom edges are exclusive: a ends at x 30, where this one begins, so they share
    // no pixel.
    EXPECT_EQ(rect_intersect(&a, &touching), 0);
}

}  // namespace
