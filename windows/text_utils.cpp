/*
 * Works on strings, file names, dialog texts and rectangles in buffers owned by the caller;
 * nothing here allocates memory. The double-byte searches start at the beginning of a string and
 * feed each state from dbcs_state into the next call, because a byte can only be classified by
 * what precedes it. The text setters and getters of dialog objects share text_buffer, which finds
 * the buffer for each object kind. The rectangle functions leave their result in the second
 * argument.
 */
#include "windows/text_utils.h"

#include "platform/dos.h"
#include "platform/gr.h"

// ------------------------------------------------------------ byte strings

int compare_bytes(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        // Bytes compare as signed values, so those from 0x80 up sort before ASCII: 0xE9 is -23 and
        // comes before 'a'. A terminator does not end the comparison.
        int8_t x = int8_t(a[i]);
        int8_t y = int8_t(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

void move_bytes(void* to, const void* from, int n) {
    char* d = static_cast<char*>(to);
    const char* s = static_cast<const char*>(from);
    if (n <= 0 || d == s) return;
    // When the target lies above the source, copying runs from the end, so overlapping bytes are
    // read before they are overwritten.
    if (d > s) {
        for (int i = n - 1; i >= 0; --i) d[i] = s[i];
    } else {
        for (int i = 0; i < n; ++i) d[i] = s[i];
    }
}

void fill_bytes(void* to, int value, int n) {
    char* d = static_cast<char*>(to);
    for (int i = 0; i < n; ++i) d[i] = char(value);
}

int text_length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

void append_text(char* to, const char* from) {
    // The target needs room for both texts and one terminator, as no size is checked.
    char* d = to + text_length(to);
    while ((*d++ = *from++) != 0) {}
}

char* find_char(const char* s, int ch) {
    // The terminator is not searched, so looking for 0 gives null. find_char_dbcs answers the end
    // of the string in that case.
    for (; *s; ++s)
        if (*s == char(ch)) return const_cast<char*>(s);
    return nullptr;
}

char* find_last_char(const char* s, int ch) {
    const char* found = nullptr;
    for (; *s; ++s)
        if (*s == char(ch)) found = s;
    return const_cast<char*>(found);
}

int widen_text(int16_t* to, const char* s, int max) {
    int n = 0;
    // The unsigned step keeps high bytes positive: 0xE9 becomes 233, not -23. No terminator is
    // written, so callers need the count.
    for (; s[n] && n < max; ++n) to[n] = int16_t(uint8_t(s[n]));
    return n;
}

// ------------------------------------------------------------- double byte

int has_dbcs() { return dbcs_ranges.bytes[0] != 0 || dbcs_ranges.bytes[1] != 0; }

int is_lead_byte(int ch) {
    uint8_t c = uint8_t(ch);
    for (int i = 0; i + 1 < int(sizeof dbcs_ranges.bytes); i += 2) {
        uint8_t first = dbcs_ranges.bytes[i], last = dbcs_ranges.bytes[i + 1];
        // The table holds pairs of first and last lead byte, both inclusive, and a pair of zeros
        // ends it early.
        if (first == 0 && last == 0) break;
        if (first <= c && c <= last) return 1;
    }
    return 0;
}

int dbcs_state(int ch, int previous) {
    if (!has_dbcs() || uint8_t(ch) == 0) return 0;
    // The byte after a lead byte belongs to it whatever its value. If 0x81 is a lead byte, 81 5C
    // 5C gives the states 1, 2, 0, and only the last 5C is a real backslash.
    if (previous == 1) return 2;
    return is_lead_byte(ch) ? 1 : 0;
}

int is_char_at(const char* s, int i, int ch) {
    if (!has_dbcs()) return s[i] == char(ch);
    int state = 0;
    for (int k = 0; k <= i; ++k) {
        state = dbcs_state(uint8_t(s[k]), state);
        // The string ended before position i, so nothing beyond the terminator is read.
        if (s[k] == 0 && k < i) return 0;
    }
    return state == 0 && s[i] == char(ch);
}

static void change_case(char* s, char from, char to, int shift) {
    int state = 0;
    for (; *s; ++s) {
        state = dbcs_state(uint8_t(*s), state);
        // Only the 26 ASCII letters change, by 32 up or down. Accented letters and both halves of
        // double-byte characters stay as they are.
        if (state == 0 && *s >= from && *s <= to) *s = char(*s + shift);
    }
}

void to_upper(char* s) { change_case(s, 'a', 'z', 'A' - 'a'); }
void to_lower(char* s) { change_case(s, 'A', 'Z', 'a' - 'A'); }

// First byte of s, outside double-byte characters, for which `match` holds;
// the terminator when `stop_at_end`, else null.
template <typename Match>
static char* scan_dbcs(const char* s, Match match, bool stop_at_end) {
    int state = 0;
    for (;; ++s) {
        if (*s == 0) return stop_at_end ? const_cast<char*>(s) : nullptr;
        state = dbcs_state(uint8_t(*s), state);
        if (state == 0 && match(*s)) return const_cast<char*>(s);
    }
}

char* next_separator(const char* s) {
    char sep = char(path_separator);
    return scan_dbcs(
        s, [sep](char c) { return c == sep; }, true);
}

char* last_separator_before(const char* s, const char* limit) {
    const char* found = s;
    // With "C:\A\B" and the limit at the end, the answer is the separator at index 4; with the
    // limit at index 4 it is the one at index 2. If none lies before the limit, s itself is
    // returned.
    const char* p = next_separator(s);
    while (*p && p < limit) {
        found = p;
        p = next_separator(p + 1);
    }
    return const_cast<char*>(found);
}

char* find_char_dbcs(const char* s, int ch) {
    char c = char(ch);
    if (c == 0) return const_cast<char*>(s + text_length(s));
    return scan_dbcs(
        s, [c](char x) { return x == c; }, false);
}

char* find_last_char_dbcs(const char* s, int ch) {
    char c = char(ch);
    if (c == 0) return const_cast<char*>(s + text_length(s));
    const char* found = nullptr;
    int state = 0;
    for (; *s; ++s) {
        state = dbcs_state(uint8_t(*s), state);
        if (state == 0 && *s == c) found = s;
    }
    return const_cast<char*>(found);
}

char* find_any_dbcs(const char* s, const char* set) {
    return scan_dbcs(
        s, [set](char x) { return find_char(set, x) != nullptr; }, false);
}

char* find_text_dbcs(const char* s, const char* t) {
    int n = text_length(t);
    if (n == 0) return const_cast<char*>(s);
    for (char* p = find_char_dbcs(s, t[0]); p; p = find_char_dbcs(p + 1, t[0])) {
        // t has no terminator within n bytes, so a shorter rest of s differs at its own terminator
        // and the comparison stops there.
        if (compare_bytes(p, t, n) == 0) return p;
    }
    return nullptr;
}

// ----------------------------------------------------------- names, fields

void name_to_field(const char* name, char* out) {
    const char* dot = find_char(name, '.');
    if (!dot) {
        // A name without a dot is copied unpadded, up to 12 characters.
        int n = 0;
        for (; name[n] && n < 12; ++n) out[n] = name[n];
        out[n] = 0;
        return;
    }
    int n = 0;
    // The first dot splits the name: "README.TXT" becomes "README", two blanks and "TXT".
    for (const char* p = name; p < dot && n < 8; ++p) out[n++] = *p;
    while (n < 8) out[n++] = ' ';
    for (const char* p = dot + 1; *p && n < 11; ++p) out[n++] = *p;
    out[n] = 0;
}

void field_to_name(const char* field, char* out) {
    int n = 0, i = 0;
    for (; i < 8 && field[i]; ++i)
        if (field[i] != ' ') out[n++] = field[i];
    // The extension is read only if all eight base positions were present; a shorter field ends
    // before it.
    if (i == 8 && field[8]) {
        int mark = n;
        out[n++] = '.';
        for (const char* p = field + 8; *p && n < 12; ++p)
            if (*p != ' ') out[n++] = *p;
        // An extension of blanks alone leaves a bare dot, which is dropped again.
        if (n == mark + 1) n = mark;
    }
    out[n] = 0;
}

// The text buffer of an object and its size (0 when not known).
static char* text_buffer(TreeObject* tree, int16_t object, int* size) {
    TreeObject* o = &tree[object];
    *size = 0;
    switch (o->type & 0xFF) {
    case obj_string:
    case obj_button:
    case obj_title: return reinterpret_cast<char*>(o->spec);
    case obj_text:
    case obj_boxed_text:
    case obj_ftext:
    case obj_boxed_ftext: {
        TextRecord* t = reinterpret_cast<TextRecord*>(o->spec);
        if (!t) return nullptr;
        *size = t->text_len;
        return t->text;
    }
    case obj_icon: {
        IconRecord* r = reinterpret_cast<IconRecord*>(o->spec);
        return r ? r->text : nullptr;
    }
    case obj_user: {
        // Check boxes and radio buttons keep their text in the parameter.
        int ext = o->type >> 8;
        UserBlock* u = reinterpret_cast<UserBlock*>(o->spec);
        // For other extended types the parameter is not taken as text.
        if (!u || (ext != 7 && ext != 8)) return nullptr;
        return reinterpret_cast<char*>(u->parm);
    }
    default: return nullptr;
    }
}

char* object_text(TreeObject* tree, int16_t object) {
    int size;
    return text_buffer(tree, object, &size);
}

void set_object_text(TreeObject* tree, int16_t object, const char* text) {
    int size;
    char* to = text_buffer(tree, object, &size);
    if (!to) return;
    int n = 0;
    // Without a known size the copy is unbounded, so the caller must make sure the text fits.
    // Otherwise one byte is kept for the terminator.
    for (; text[n] && (size <= 0 || n < size - 1); ++n) to[n] = text[n];
    to[n] = 0;
}

void get_object_text(TreeObject* tree, int16_t object, char* out, int size) {
    if (size <= 0) return;
    int ignored;
    const char* from = text_buffer(tree, object, &ignored);
    int n = 0;
    // An object without text gives an empty string, so out is terminated whenever size is
    // positive.
    for (; from && from[n] && n < size - 1; ++n) out[n] = from[n];
    out[n] = 0;
}

int16_t first_selected_of(TreeObject* tree, int16_t first, int16_t n) {
    // The answer counts from first: with first 10 and object 12 selected it is 2.
    for (int16_t i = 0; i < n; ++i)
        if (tree[first + i].object_state & st_selected) return i;
    return -1;
}

int16_t exit_choice(TreeObject* tree, int16_t go, int16_t cancel) {
    // Answers 1 for go, 0 for cancel and -1 for neither. The selected bit is cleared so the button
    // is not still pressed when the dialog is next shown.
    if (tree[go].object_state & st_selected) {
        tree[go].object_state &= uint16_t(~st_selected);
        return 1;
    }
    if (tree[cancel].object_state & st_selected) {
        tree[cancel].object_state &= uint16_t(~st_selected);
        return 0;
    }
    return -1;
}

// -------------------------------------------------------------- rectangles

void rect_union(const Rect* a, Rect* b) {
    // Empty rectangles are not skipped and still stretch the result to their position.
    int32_t x1 = a->x < b->x ? a->x : b->x;
    int32_t y1 = a->y < b->y ? a->y : b->y;
    int32_t x2 = a->x + a->w > b->x + b->w ? a->x + a->w : b->x + b->w;
    int32_t y2 = a->y + a->h > b->y + b->h ? a->y + a->h : b->y + b->h;
    b->x = int16_t(x1);
    b->y = int16_t(y1);
    b->w = int16_t(x2 - x1);
    b->h = int16_t(y2 - y1);
}

int rect_intersect(const Rect* a, Rect* b) {
    int32_t x1 = a->x > b->x ? a->x : b->x;
    int32_t y1 = a->y > b->y ? a->y : b->y;
    int32_t x2 = a->x + a->w < b->x + b->w ? a->x + a->w : b->x + b->w;
    int32_t y2 = a->y + a->h < b->y + b->h ? a->y + a->h : b->y + b->h;
    b->x = int16_t(x1);
    b->y = int16_t(y1);
    b->w = int16_t(x2 - x1);
    b->h = int16_t(y2 - y1);
    // b is overwritten even without overlap, and its size may then be zero or negative: spans 0 to
    // 10 and 20 to 30 give x 20 and w -10. Rectangles that only touch do not intersect.
    return b->w > 0 && b->h > 0;
}

// ------------------------------------------------------------------- sound

int16_t sound_control(int tone, int16_t value1, int16_t value2) {
    if (tone) return gr_sound(value1, value2);
    return gr_sound_mute(value1);
}
