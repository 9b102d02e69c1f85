// Alerts: "[icon][line|line][button|button]" templates, shown modally and
// answered by keyboard or mouse; the alert for DOS error codes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "host/options.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Turns a bracketed template into a modal box and gives back the 1-based number of the chosen
// button, or 0 when the template is refused. run_alert parses the template into the one shared
// alert state, saves the screen, draws the box, loops on input and then restores the screen.
// Layout must come before input, because it fills the button rectangles that drawing and mouse
// hits both read. DOS error codes take the same path: they are first made into a template. Since
// there is only one state, starting an alert overwrites the fields of the one before it.
AlertState alert;

constexpr int max_line_chars = 40;
// Counts the terminating zero, so the longest template op_alert takes has 511 characters.
constexpr int max_template = 512;

// Splits "[a][b|c][d|e]" into its three groups; false without the brackets.
static bool split_groups(const char* t, std::string groups[3]) {
    // The length is counted with a bound, so the scan ends even if no zero comes within
    // max_template characters.
    int len = 0;
    while (len < max_template && t[len]) ++len;
    int at = 0;
    for (int g = 0; g < 3; ++g) {
        while (at < len && t[at] == ' ') ++at;
        if (at >= len || t[at] != '[') return false;
        // A group ends at the first ']', so a text cannot contain one. For "[1][Hi|there][ OK ]"
        // the first group has its close at index 2, yields "1", and the next search starts at 3.
        // Anything after the third group is ignored.
        int close = at + 1;
        while (close < len && t[close] != ']') ++close;
        if (close >= len) return false;
        groups[g].assign(t + at + 1, size_t(close - at - 1));
        at = close + 1;
    }
    return true;
}

// Returns how many parts were stored, never more than max; further parts are dropped. Empty parts
// count: "a||b" gives three, and an empty string gives one empty part, which is why run_alert
// tests the first button for emptiness.
static int split_bars(const std::string& s, std::string* out, int max) {
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        std::string part = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (n < max) out[n++] = part;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return n;
}

// Long lines (help texts) are word-wrapped into lines of about 40 characters.
static void wrap_lines(std::string* in, int count) {
    std::string words;
    bool long_line = false;
    for (int i = 0; i < count; ++i)
        if (in[i].size() > size_t(max_line_chars)) long_line = true;
    // When no line is too long the lines are copied as they are, blank ones included. One long
    // line sends all of them through the wrapping below. Both ways stop at five lines.
    if (!long_line) {
        alert.line_count = count > 5 ? 5 : count;
        for (int i = 0; i < alert.line_count; ++i) alert.lines[i] = in[i];
        return;
    }
    alert.line_count = 0;
    for (int i = 0; i < count && alert.line_count < 5; ++i) {
        std::string rest = in[i];
        while (!rest.empty() && alert.line_count < 5) {
            if (rest.size() <= size_t(max_line_chars)) {
                alert.lines[alert.line_count++] = rest;
                break;
            }
            // The search includes index 40, so a line of exactly 40 characters before a space
            // stays whole. With 50 characters and spaces at 38 and 44, the cut is 38; the space is
            // dropped and 11 characters remain.
            size_t cut = rest.rfind(' ', max_line_chars);
            // Without a usable space the word is split at 40. A cut of 0 would put out an empty
            // line and use up one of the five.
            if (cut == std::string::npos || cut == 0) cut = max_line_chars;
            alert.lines[alert.line_count++] = rest.substr(0, cut);
            rest = rest.substr(cut);
            while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        }
    }
}

// Note: "!" in a box; question: "?" in a box with rounded corners; stop:
// a filled octagon with a white bar.
static void draw_icon_mark(int icon, int x, int y, const Rect& clip) {
    const Metrics& m = metrics();
    int size = m.char_h * 2;
    Rect r{x, y, size, size};
    if (icon == 3) {
        int cut = size / 4;
        gr::Fill f;
        f.colour = gr::screen().colours == 2 ? 1 : 2;
        for (int i = 0; i < size; ++i) {
            // The inset shrinks to 1 over the top quarter, is 0 in the middle and grows again
            // below. With size 32 and cut 8, row 0 is inset by 8, row 7 by 1, rows 8 to 23 by 0,
            // row 24 by 1 and row 31 by 8.
            int inset = i < cut ? cut - i : (i >= size - cut ? i - (size - cut) + 1 : 0);
            gr::hline(r.x + inset, r.right() - 1 - inset, r.y + i, f.colour, gr::Mode::replace, 0xFFFF, clip);
        }
        Rect bar{r.x + size / 5, r.y + size / 2 - size / 10, size - 2 * (size / 5), size / 5};
        f.colour = 0;
        gr::fill_rect(bar, f, clip);
        return;
    }
    gr::frame_rect(r, 2, 1, gr::Mode::replace, clip);
    if (icon == 2) {
        // The frame is two pixels thick, so two diagonal pixels are cleared at each corner to make
        // it look rounded.
        for (int k = 0; k < 2; ++k) {
            gr::set_pixel(r.x + k, r.y + k, 0, gr::Mode::replace, clip);
            gr::set_pixel(r.right() - 1 - k, r.y + k, 0, gr::Mode::replace, clip);
            gr::set_pixel(r.x + k, r.bottom() - 1 - k, 0, gr::Mode::replace, clip);
            gr::set_pixel(r.right() - 1 - k, r.bottom() - 1 - k, 0, gr::Mode::replace, clip);
        }
    }
    char c = icon == 2 ? '?' : '!';
    // The log's owner is -1 only while the mark is drawn; the caller's value must be put back.
    // Buttons and alert lines do the same.
    int keep = text_log.owner;
    text_log.owner = -1;
    gr::text(r.x + (r.w - m.char_w) / 2, r.y + (r.h - m.char_h) / 2, &c, 1, gr::Font::large, 1, 0,
             gr::Mode::transparent, clip);
    text_log.owner = keep;
}

// Repaints the whole button from alert.button_rect, so the same call shows a press and takes it
// back. The rectangle must have been set by layout_and_draw.
static void draw_button(int i, bool selected) {
    Rect r = alert.button_rect[i];
    Rect clip = screen_rect();
    gr::Fill f;
    f.colour = colour_of(look_button, 0);
    if (selected) f.colour = colour_of(look_highlight, 0);
    gr::fill_rect(r, f, clip);
    texts_forget(r);
    int thick = (i + 1 == alert.default_button) ? 3 : 1;
    // The default button's thicker frame grows outwards by two pixels on each side, leaving the
    // label's space and the click area unchanged.
    gr::frame_rect(Rect{r.x - (thick - 1), r.y - (thick - 1), r.w + 2 * (thick - 1), r.h + 2 * (thick - 1)},
                   thick, colour_of(look_button, 1), gr::Mode::replace, clip);
    const std::string& s = alert.buttons[i];
    int tw = gr::text_width(int(s.size()), gr::Font::large);
    int keep = text_log.owner;
    text_log.owner = -1;
    gr::text(r.x + (r.w - tw) / 2, r.y + (r.h - metrics().char_h) / 2, s.data(), int(s.size()),
             gr::Font::large, selected ? colour_of(look_highlight, 1) : colour_of(look_button, 2), 0,
             gr::Mode::transparent, clip);
    text_log.owner = keep;
}

static void layout_and_draw() {
    const Metrics& m = metrics();
    int text_w = 0;
    for (int i = 0; i < alert.line_count; ++i) {
        int w = gr::text_width(int(alert.lines[i].size()), gr::Font::large);
        if (w > text_w) text_w = w;
    }
    // All buttons get the width of the widest label plus one character cell on either side.
    int button_w = 0;
    for (int i = 0; i < alert.button_count; ++i) {
        int w = gr::text_width(int(alert.buttons[i].size()), gr::Font::large) + 2 * m.char_w;
        if (w > button_w) button_w = w;
    }
    int icon_w = alert.icon ? m.char_h * 2 + 2 * m.char_w : 0;
    int buttons_total = alert.button_count * button_w + (alert.button_count - 1) * 2 * m.char_w;
    int inner_w = icon_w + text_w;
    if (buttons_total > inner_w) inner_w = buttons_total;
    int w = inner_w + 4 * m.char_w;
    // With 16-pixel characters and 19-pixel boxes, one line gives 2*16 + 38 + 16 = 86. The buttons
    // then start at 51, just below an icon that ends at 48, so even a one-line alert has room for
    // its icon.
    int h = (alert.line_count + 1) * m.char_h + m.box_h * 2 + m.char_h;
    Rect s = screen_rect();
    if (w > s.w) w = s.w;
    if (h > s.h) h = s.h;
    alert.box = Rect{(s.w - w) / 2, (s.h - h) / 2, w, h};
    Rect clip = s;
    gr::Fill f;
    f.colour = colour_of(look_dialog, 0);
    gr::fill_rect(alert.box, f, clip);
    texts_forget(alert.box);
    gr::frame_rect(alert.box, 2, colour_of(look_dialog, 1), gr::Mode::replace, clip);
    int y = alert.box.y + m.char_h;
    if (alert.icon) draw_icon_mark(alert.icon, alert.box.x + 2 * m.char_w, y, clip);
    int keep = text_log.owner;
    text_log.owner = -1;
    for (int i = 0; i < alert.line_count; ++i)
        gr::text(alert.box.x + 2 * m.char_w + icon_w, y + i * m.char_h, alert.lines[i].data(),
                 int(alert.lines[i].size()), gr::Font::large, colour_of(look_dialog, 2), 0,
                 gr::Mode::transparent, clip);
    text_log.owner = keep;
    int by = alert.box.bottom() - m.box_h - m.char_h;
    // The button row is aligned to the right edge, two cells in; the gaps between buttons are two
    // cells as well.
    int bx = alert.box.right() - 2 * m.char_w - buttons_total;
    for (int i = 0; i < alert.button_count; ++i) {
        alert.button_rect[i] = Rect{bx + i * (button_w + 2 * m.char_w), by, button_w, m.box_h};
        draw_button(i, false);
    }
}

static int button_at(int x, int y) {
    for (int i = 0; i < alert.button_count; ++i)
        if (contains(alert.button_rect[i], x, y)) return i;
    return -1;
}

// The modal part: Enter takes the default, Esc the escape button, a click
// takes the button released over; Tab/arrows are not needed with three.
static int answer() {
    display::InputEvent e;
    int pressed = -1;
    for (;;) {
        // If no event can be had, the alert ends with the default button, or the first one,
        // instead of looping. The result stays different from the 0 that means a refused template.
        if (!next_input(&e, UINT64_MAX)) return alert.default_button ? alert.default_button : 1;
        if (e.kind == display::InputEvent::key_down) {
            int scan = scan_of_key(e.key), ch = e.key & 0xFF;
            // A default or escape number of 0 turns that key off; it then goes on to the letter
            // test or is ignored.
            if ((scan == scan_enter || scan == scan_pad_enter || ch == 13) && alert.default_button)
                return alert.default_button;
            if ((scan == scan_esc || ch == 27) && alert.escape_button) return alert.escape_button;
            // The first letter of a button chooses it.
            if (ch > ' ') {
                for (int i = 0; i < alert.button_count; ++i) {
                    const std::string& b = alert.buttons[i];
                    size_t k = b.find_first_not_of(' ');
                    // Setting bit 0x20 folds case: 'C' (0x43) and 'c' (0x63) both compare as 0x63.
                    // Leading spaces in " Cancel " are skipped, and of two buttons with the same
                    // first letter the left one wins.
                    if (k != std::string::npos && (b[k] | 0x20) == (ch | 0x20)) return i + 1;
                }
            }
            continue;
        }
        if (e.kind == display::InputEvent::mouse_down && (e.buttons & 1)) {
            pressed = button_at(e.x, e.y);
            if (pressed >= 0) draw_button(pressed, true);
        } else if (e.kind == display::InputEvent::mouse_up && pressed >= 0) {
            int over = button_at(e.x, e.y);
            draw_button(pressed, false);
            // Only a release over the button that was pressed counts. Releasing elsewhere drops
            // the press, and the alert goes on waiting.
            if (over == pressed) return pressed + 1;
            pressed = -1;
        }
    }
}

int run_alert(int default_word, const char* templ) {
    std::string groups[3];
    if (!templ || !split_groups(templ, groups)) {
        refuse("wm_alert", "template without its brackets");
        return 0;
    }
    std::string lines[8], buttons[4];
    int lc = split_bars(groups[1], lines, 8);
    alert = AlertState();
    // Text that is not a number reads as 0, which means no icon and no space kept for one; numbers
    // outside 0..3 are treated alike.
    alert.icon = std::atoi(groups[0].c_str());
    if (alert.icon < 0 || alert.icon > 3) alert.icon = 0;
    wrap_lines(lines, lc);
    alert.button_count = split_bars(groups[2], buttons, 3);
    for (int i = 0; i < alert.button_count; ++i) alert.buttons[i] = buttons[i];
    if (alert.button_count == 0 || (alert.button_count == 1 && buttons[0].empty())) {
        refuse("wm_alert", "no button");
        alert = AlertState();
        return 0;
    }
    // The low byte names the default button, the high byte the escape button, both from 1. With
    // 0x0302 and two buttons, Enter gives 2, while 3 is past the count and becomes 0, so Esc does
    // nothing.
    alert.default_button = default_word & 0xFF;
    alert.escape_button = (default_word >> 8) & 0xFF;
    if (alert.default_button > alert.button_count) alert.default_button = 0;
    if (alert.escape_button > alert.button_count) alert.escape_button = 0;
    alert.shown = true;
    SavedArea saved;
    // Lay out once to know the area, then save and draw.
    Rect s = screen_rect();
    // The whole screen is saved, as alert.box is not known until layout_and_draw has run. The save
    // must come before drawing, or the restore would bring back the alert itself.
    save_area(&saved, s);
    layout_and_draw();
    int r = answer();
    alert.shown = false;
    restore_area(&saved);
    return r;
}

void op_alert(Call& c) {
    const char* t = static_cast<const char*>(c.addr_in[0]);
    // The terminator is looked for before parsing, so an overlong template is refused and not cut
    // short. A refusal here leaves out[0] unwritten.
    if (!t || !std::memchr(t, 0, max_template)) {
        refuse(c.name, t ? "template too long" : "no template");
        return;
    }
    c.out[0] = int16_t(run_alert(c.in[0], t));
}

// A '|' in the text starts a new alert line. Each piece is under 40 characters, so wrap_lines
// copies these texts unwrapped.
struct ErrorText {
    int code;
    const char* text;
};

// The environment's own wording of the DOS errors the shell reports.
static const ErrorText error_texts[] = {
    {dos_file_not_found, "This file cannot be found."},
    {dos_path_not_found, "This folder cannot be found."},
    {dos_too_many_open, "Too many files are open."},
    {dos_access_denied, "Access is denied: the item is|read-only, in use or protected."},
    {dos_insufficient_memory, "There is not enough memory|for this operation."},
    {dos_invalid_drive, "This drive does not exist."},
    {dos_current_folder, "The current folder cannot|be removed."},
    {dos_not_same_device, "Items cannot be moved|to another drive."},
    {dos_no_more_files, "No more files were found."},
    {dos_write_protected, "The disk is write-protected."},
    {dos_drive_not_ready, "The drive is not ready.|Insert a disk and try again."},
    {dos_write_fault, "The disk cannot be written.|It may be full or damaged."},
    {dos_read_fault, "The disk cannot be read.|It may be damaged."},
    {dos_invalid_password, "The password is not correct."},
};

// A code missing from the table is shown by number: 99 gives "The operation failed" and "with DOS
// error 99.".
int run_error_alert(int code) {
    char templ[200];
    const char* text = nullptr;
    for (const ErrorText& e : error_texts)
        if (e.code == code) text = e.text;
    if (text)
        std::snprintf(templ, sizeof templ, "[3][%s][ Cancel ]", text);
    else
        std::snprintf(templ, sizeof templ, "[3][The operation failed|with DOS error %d.][ Cancel ]", code);
    // 0x0101 makes the single button both default and escape, so Enter and Esc each close the
    // alert with 1.
    return run_alert(0x0101, templ);
}

void op_error_alert(Call& c) { c.out[0] = int16_t(run_error_alert(c.in[0])); }

}  // namespace wm
