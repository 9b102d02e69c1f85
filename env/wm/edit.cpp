// Template editing of formatted-text objects (wm_object_edit).
//
// The text buffer holds only the characters of the template's '_' places;
// the template's other characters are shown between them.  Typing a
// character that stands literally in the template after the cursor jumps
// past it, padding the places skipped with blanks.
#include <cctype>
#include <cstring>

#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Remembers the one field that shows a cursor. Kind 1 of op_object_edit claims it, kind 2 edits
// text and moves the cursor if the field is the claimed one, and kind 3 lets it go. The cursor is
// drawn by inverting a rectangle, so that same rectangle has to be inverted again to take it away
// before a new one is stored. The text itself stays in the caller's TextRecord.
struct EditState {
    TreeObject* tree = nullptr;
    int obj = -1;
    bool cursor_shown = false;
    Rect cursor;
};
static EditState edit;

// Without a template, every byte of the buffer but the terminating zero is a place. A template
// without a length is read for at most 256 characters.
static int places(const TextRecord* t) {
    if (!t->templ) return t->text_len - 1;
    int n = 0;
    int limit = t->templ_len > 0 ? t->templ_len : 256;
    for (int i = 0; i < limit && t->templ[i]; ++i)
        if (t->templ[i] == '_') ++n;
    return n;
}

// The smaller of template and buffer counts: 8 places with a text_len of 6 give 5, as one byte is
// kept for the zero.
static int capacity(const TextRecord* t) {
    int cap = t->text_len - 1;
    int p = places(t);
    if (p < cap) cap = p;
    return cap < 0 ? 0 : cap;
}

// Stops at text_len - 1, so a text without a terminating zero is not read past its buffer.
static int text_length(const TextRecord* t) {
    int n = 0;
    while (n < t->text_len - 1 && t->text[n]) ++n;
    return n;
}

// Validation character for place k.
static char valid_at(const TextRecord* t, int k) {
    if (!t->valid || !t->valid[0]) return 'X';
    int n = int(strnlen(t->valid, 256));
    // The last validation character serves all further places: with "9F", places 1, 2 and 3 use
    // 'F'.
    return t->valid[k < n ? k : n - 1];
}

static bool file_char(int c) {
    if (c >= 128) return true;
    if (std::isalnum(c)) return true;
    // strchr also finds the terminating zero, so c must not be 0. The typing branch of
    // op_object_edit passes codes from the blank up.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The character to store for c typed at place k, 0 when it is refused.
static int accept(const TextRecord* t, int k, int c) {
    char v = valid_at(t, k);
    bool upper = false, ok = false;
    switch (v) {
    case '9': ok = c >= '0' && c <= '9'; break;
    case 'A':
        ok = std::isalpha(c) || c == ' ';
        upper = true;
        break;
    case 'a': ok = std::isalpha(c) || c == ' '; break;
    case 'N':
        ok = std::isalnum(c) || c == ' ';
        upper = true;
        break;
    case 'n': ok = std::isalnum(c) || c == ' '; break;
    case 'F':
        ok = file_char(c) || c == '?' || c == '*' || c == ':';
        upper = true;
        break;
    case 'f':
        ok = file_char(c);
        upper = true;
        break;
    case 'P':
        ok = file_char(c) || c == '?' || c == '*' || c == ':' || c == '\\' || c == '.';
        upper = true;
        break;
    case 'p':
        ok = file_char(c) || c == ':' || c == '\\' || c == '.';
        upper = true;
        break;
    default: ok = c >= ' '; break;
    }
    if (!ok) return 0;
    // Codes from 128 up are stored as typed, even where the place asks for upper case.
    return upper && c < 128 ? std::toupper(c) : c;
}

// Template position (character index) of text place k.
static int template_pos(const TextRecord* t, int k) {
    if (!t->templ) return k;
    int place = 0, i = 0;
    int limit = t->templ_len > 0 ? t->templ_len : 256;
    for (; i < limit && t->templ[i]; ++i) {
        if (t->templ[i] == '_') {
            if (place == k) return i;
            ++place;
        }
    }
    return i;
}

// Place index reached after a literal c that follows place `at`, -1 if none.
static int literal_jump(const TextRecord* t, int at, int c) {
    if (!t->templ) return -1;
    int limit = t->templ_len > 0 ? t->templ_len : 256;
    int pos = template_pos(t, at);
    int place = at;
    for (int i = pos; i < limit && t->templ[i]; ++i) {
        if (t->templ[i] == '_') {
            ++place;
            continue;
        }
        if (t->templ[i] == c) return place;
    }
    return -1;
}

static void toggle_cursor() {
    if (!edit.cursor_shown) return;
    gr::invert_rect(edit.cursor, screen_rect());
}

// Overwrites edit.cursor, so an old cursor must be off the screen before the call. The column
// counts template characters, not text places: with tx 100 and cells 8 wide, place 2 of "__.__" is
// at x 124.
static void place_cursor(TreeObject* tree, int n, int obj, int index) {
    const TreeObject& o = tree[obj];
    const TextRecord* t = reinterpret_cast<const TextRecord*>(o.spec);
    int x, y;
    if (!object_origin(tree, n, obj, &x, &y)) return;
    gr::Font font = t->font == 5 ? gr::Font::small : gr::Font::large;
    std::string shown = shown_text(&o);
    int cw = gr::font_cell_w(font), ch = gr::font_cell_h(font);
    int w = gr::text_width(int(shown.size()), font);
    int tx = x;
    if (t->just == 1)
        tx = x + o.w - w;
    else if (t->just == 2)
        tx = x + (o.w - w) / 2;
    int ty = y + (o.h - ch) / 2;
    edit.cursor = Rect{tx + template_pos(t, index) * cw, ty, 1, ch};
    edit.cursor_shown = true;
    toggle_cursor();
}

static void redraw(TreeObject* tree, int n, int obj) {
    // The cursor goes first, while its rectangle still matches what is on the screen; place_cursor
    // puts it back after the object is drawn.
    toggle_cursor();
    edit.cursor_shown = false;
    change_state(tree, n, obj, tree[obj].object_state, screen_rect(), true);
}

void op_object_edit(Call& c) {
    TreeObject* tree = static_cast<TreeObject*>(c.addr_in[0]);
    int n = checked_tree_size(tree);
    int obj = c.in[0], key = uint16_t(c.in[1]), index = c.in[2], kind = c.in[3];
    c.out[1] = int16_t(index);
    if (!n || !valid_object(tree, n, obj)) {
        refuse(c.name, "object outside the tree");
        return;
    }
    TreeObject& o = tree[obj];
    int base = o.type & 0xFF;
    TextRecord* t = reinterpret_cast<TextRecord*>(o.spec);
    // spec is followed as a TextRecord for these four types alone, so the type test has to come
    // before the tests through t.
    if ((base != obj_ftext && base != obj_boxed_ftext && base != obj_text && base != obj_boxed_text) || !t ||
        !t->text || t->text_len <= 0) {
        refuse(c.name, "not an editable text");
        return;
    }
    int len = text_length(t);
    int cap = capacity(t);
    // Text longer than the template can show is cut in the program's own buffer. cap is at most
    // text_len - 1, so the zero fits.
    if (len > cap) {
        len = cap;
        t->text[len] = 0;
    }
    if (index < 0) index = 0;
    if (index > len) index = len;
    if (kind == 1) {
        if (edit.tree && edit.cursor_shown) toggle_cursor();
        edit.tree = tree;
        edit.obj = obj;
        edit.cursor_shown = false;
        // Editing begins at the end of the text, whatever index the caller passed.
        place_cursor(tree, n, obj, len);
        c.out[0] = int16_t(len);
        c.out[1] = int16_t(len);
        return;
    }
    if (kind == 3) {
        if (edit.tree == tree && edit.obj == obj) {
            toggle_cursor();
            edit = EditState();
        }
        c.out[0] = 1;
        return;
    }
    if (kind != 2) {
        refuse(c.name, "unknown kind");
        return;
    }
    int ch = key & 0xFF, scan = scan_of_key(key);
    bool changed = false;
    // Backspace and Esc are told by scan code, so a character code they carry is not stored as
    // text.
    if (ch == 0 || scan == scan_backspace || scan == scan_esc || ch < ' ') {
        switch (scan) {
        case scan_backspace:
            if (index > 0) {
                // The count includes the terminating zero: with "ABCD" and index 2, three bytes
                // move and "ACD" is left.
                std::memmove(t->text + index - 1, t->text + index, size_t(len - index + 1));
                --index;
                changed = true;
            }
            break;
        case scan_delete:
            if (index < len) {
                std::memmove(t->text + index, t->text + index + 1, size_t(len - index));
                changed = true;
            }
            break;
        case scan_left:
            if (index > 0) --index;
            break;
        case scan_right:
            if (index < len) ++index;
            break;
        case scan_home: index = 0; break;
        case scan_end: index = len; break;
        case scan_esc:  // clears the field
            if (len > 0) {
                t->text[0] = 0;
                changed = true;
            }
            index = 0;
            break;
        default: break;
        }
    } else {
        int jump = literal_jump(t, index, ch);
        int stored = accept(t, index, ch);
        // A letter or digit that fits the place is stored even when the template also holds it as
        // a literal. Other characters, and refused ones, jump.
        if (jump >= 0 && (!stored || ch == '.' || !std::isalnum(ch))) {
            if (jump > cap) jump = cap;
            // Blanks keep the text in step with the places: in "__.__" with "A" typed, '.' at
            // index 1 makes the text "A " and the index 2.
            while (len < jump) {
                t->text[len++] = ' ';
                t->text[len] = 0;
            }
            index = jump;
            changed = true;
        } else if (stored && len < cap) {
            // len below cap leaves room for the shifted zero; in a full field the key has no
            // effect.
            std::memmove(t->text + index + 1, t->text + index, size_t(len - index + 1));
            t->text[index] = char(stored);
            ++index;
            changed = true;
        }
    }
    // A field that was not claimed with kind 1 has its text changed but is not drawn here.
    if (edit.tree == tree && edit.obj == obj) {
        if (changed)
            redraw(tree, n, obj);
        else {
            toggle_cursor();
            edit.cursor_shown = false;
        }
        place_cursor(tree, n, obj, index);
    }
    c.out[0] = 1;
    c.out[1] = int16_t(index);
}

}  // namespace wm
