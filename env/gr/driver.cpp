// The graphics driver behind trap 0xEF (CX = 0x473).  Each workstation keeps
// its own attributes; all of them draw on the one screen.
#include "gr/driver.h"

#include <algorithm>
#include <cstdint>

#include "gr/device.h"
#include "gr/internal.h"
#include "host/options.h"

namespace gr {

namespace {

// Turns numbered operations in a parameter block into calls on the painting primitives.
// gr_driver_call clears the output counts, finds the workstation by the handle in the control
// array, and then either stores an attribute there or passes a Call to a helper that draws or
// answers. Attributes stay with their workstation until they are changed or it is closed, and the
// drawing helpers combine them with the coordinates of the call. Opening a workstation is handled
// before the handle lookup, because it is what produces the handle. Calls need an open screen to
// have any effect beyond clearing the counts.
constexpr int work_out_words = 45;
// Points are x, y pairs, so the point output takes twice this many words.
constexpr int work_out_points = 6;
constexpr int max_vertices = 1024;
// This is also the size of draw_text's stack buffer, so the count has to be clamped to it before
// the characters are copied.
constexpr int max_text = 1024;
constexpr int max_line_width = 15;

// Line styles 1-6; 7 is the user pattern.
constexpr uint16_t line_styles[7] = {0xFFFF, 0xFFF0, 0xC0C0, 0xFF18, 0xFF00, 0xF191, 0xFFFF};

// The attributes of one workstation. Line type, colours, interior and alignments are range-checked
// before they are stored, so drawing code can use them directly; the fill style is stored as given
// and sorted out by fill_tile. The writing mode in effect is `mode`, which also replaces the one
// inside `fill` when a rectangle is painted.
struct Workstation {
    bool open = false;
    int line_type = 1, line_width = 1, line_colour = 1;
    uint16_t line_pattern = 0xFFFF;
    int line_ends[2] = {0, 0};
    Mode mode = Mode::replace;
    int text_colour = 1;
    Font font = Font::large;
    int face = 1;
    int h_align = 0, v_align = 0;
    Fill fill{0, 1, 1, Mode::replace};
    bool clip_on = false;
    Rect clip;
};

// Handle h lives in slot h - 1. Slot 0 is the physical workstation, and the search for a free slot
// begins at 1.
Workstation stations[max_workstations];

// What a helper needs for one operation. `ws` is null while a workstation is being opened, and
// `ctl` is the same array as pb->control.
struct Call {
    GrParamBlock* pb;
    Workstation* ws;
    int16_t* ctl;
};

Rect full_screen() { return Rect{0, 0, screen().w, screen().h}; }
// With clipping off the area is taken from the present screen and not from the stored rectangle.
Rect clip_of(const Workstation& w) { return w.clip_on ? w.clip : full_screen(); }

int colours() { return screen().colours; }
// Unlike clamp_colour, which wraps, this turns a number out of range into 1: on 16 colours, 16
// gives black and not white.
int valid_colour(int c) { return c >= 0 && c < colours() ? c : 1; }

// The two corners may come in any order and both belong to the rectangle, hence the + 1. (10,20)
// and (5,20) give x 5, y 20, width 6, height 1.
Rect corners(const int16_t* p) {
    int x1 = std::min(p[0], p[2]), x2 = std::max(p[0], p[2]);
    int y1 = std::min(p[1], p[3]), y2 = std::max(p[1], p[3]);
    return Rect{x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

void set_out(Call& c, int points, int words) {
    c.ctl[gr_ctl_points_out] = int16_t(points);
    c.ctl[gr_ctl_integers_out] = int16_t(words);
}

// Character height measured from the top of the cell to the base line.
int char_height(Font f) { return font_cell_h(f) - (font_cell_h(f) >= 14 ? 4 : 2); }

void fill_work_out(int16_t* out, int16_t* pts) {
    const Screen& s = screen();
    // Clearing first makes the words not set below read as 0, so the caller's old contents do not
    // show through.
    std::fill(out, out + work_out_words, int16_t(0));
    std::fill(pts, pts + 2 * work_out_points, int16_t(0));
    int pixel_w = 375;
    // A 4:3 picture: pixels are taller than wide on fewer lines.
    int pixel_h = pixel_w * 3 * s.w / (4 * s.h);
    // These are the highest coordinates and not the size, so a 640x480 screen reports 639 and 479.
    out[0] = int16_t(s.w - 1);
    out[1] = int16_t(s.h - 1);
    out[2] = 0;  // exact pixel sizes
    out[3] = int16_t(pixel_w);
    // On 640x480 this equals the width, 375; 640x350 gives 514 and 640x200 gives 900.
    out[4] = int16_t(pixel_h);
    // Where the small and large fonts have the same cell height, as on 200 lines, only one text
    // height is reported.
    out[5] = int16_t(font_cell_h(Font::small) == font_cell_h(Font::large) ? 1 : 2);
    out[6] = 7;  // line types
    out[7] = max_line_width;
    out[10] = 1;   // faces
    out[11] = 24;  // patterns
    out[12] = 12;  // hatches
    out[13] = int16_t(s.colours);
    out[35] = s.colours > 2 ? 1 : 0;  // colour capability
    out[37] = 1;                      // fill area
    out[39] = int16_t(s.colours);     // palette size
    out[44] = 2;                      // raster coordinates
    pts[0] = int16_t(font_cell_w(Font::small));
    pts[1] = int16_t(char_height(Font::small));
    pts[2] = int16_t(font_cell_w(Font::large));
    pts[3] = int16_t(char_height(Font::large));
    pts[4] = 1;
    pts[6] = max_line_width;
}

void fill_extended(int16_t* out, int16_t* pts, const Workstation& w) {
    const Screen& s = screen();
    std::fill(out, out + work_out_words, int16_t(0));
    std::fill(pts, pts + 2 * work_out_points, int16_t(0));
    out[0] = 4;  // screen type: one shared screen
    out[1] = int16_t(s.colours);
    out[4] = int16_t(s.colours == 2 ? 1 : 4);  // planes
    out[5] = 0;                                // no colour lookup table
    out[9] = 4;                                // writing modes
    out[11] = 1;                               // text alignment
    out[14] = max_vertices;
    out[15] = max_text;
    out[16] = 2;  // mouse buttons
    out[19] = w.clip_on ? 1 : 0;
    Rect c = clip_of(w);
    pts[0] = int16_t(c.x);
    pts[1] = int16_t(c.y);
    pts[2] = int16_t(c.right() - 1);
    // The clip goes out as two inclusive corners, the same form in which set_clip takes it.
    pts[3] = int16_t(c.bottom() - 1);
}

// Success shows in the handle word, which is written last. On failure it keeps its old value and
// the output counts stay 0.
void open_workstation(Call& c) {
    int16_t* in = c.pb->int_in;
    if (!screen_is_open() || !c.pb->int_out || !c.pb->pts_out) return;  // handle stays as it was
    int slot = -1;
    for (int i = 1; i < max_workstations; ++i) {
        if (!stations[i].open) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return;
    Workstation w;
    w.open = true;
    int n = c.ctl[gr_ctl_integers];
    // Input words beyond the count the caller gave are not read; each falls back to its default.
    // With a count of 2, only the line type in word 1 is taken from the caller and the colours
    // become 1.
    auto word = [&](int i, int dflt) { return n > i ? in[i] : dflt; };
    w.line_type = word(1, 1) >= 1 && word(1, 1) <= 7 ? word(1, 1) : 1;
    w.line_colour = valid_colour(word(2, 1));
    w.text_colour = valid_colour(word(6, 1));
    w.fill.interior = word(7, 0) >= 0 && word(7, 0) <= 4 ? word(7, 0) : 0;
    w.fill.style = word(8, 1);
    w.fill.colour = valid_colour(word(9, 1));
    w.clip = full_screen();
    stations[slot] = w;
    fill_work_out(c.pb->int_out, c.pb->pts_out);
    set_out(c, work_out_points, work_out_words);
    // Slot 1 is the first one free after a reset, so the first virtual workstation gets handle 2.
    c.ctl[gr_ctl_handle] = int16_t(slot + 1);
}

void polyline(Call& c) {
    Workstation& w = *c.ws;
    // Points past the limit are dropped and the rest of the line is still drawn.
    int n = std::min<int>(c.ctl[gr_ctl_points], max_vertices);
    const int16_t* p = c.pb->pts_in;
    if (n < 2 || !p) return;
    uint16_t pattern = w.line_type == 7 ? w.line_pattern : line_styles[w.line_type - 1];
    // The pattern position is carried across joints, so dashes run on around corners. For (0,0),
    // (10,0), (10,5) the first segment draws x 0 to 9 and returns 10, and the second starts at the
    // corner with position 10.
    int k = 0;
    for (int i = 0; i + 1 < n; ++i) {
        // Joints are drawn once, so an XOR outline drawn twice is gone.
        bool last = i + 2 == n;
        k = line_pixels(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3], w.line_colour, w.mode, pattern,
                        w.line_width, clip_of(w), k, last);
    }
}

void draw_text(Call& c) {
    Workstation& w = *c.ws;
    // A negative count becomes 0 and draws nothing.
    int n = std::clamp<int>(c.ctl[gr_ctl_integers], 0, max_text);
    if (n == 0 || !c.pb->int_in || !c.pb->pts_in) return;
    char buf[max_text];
    // Each character takes a whole input word, of which the low byte is used.
    for (int i = 0; i < n; ++i) buf[i] = char(uint8_t(c.pb->int_in[i]));
    int x = c.pb->pts_in[0], y = c.pb->pts_in[1];
    int width = text_width(n, w.font), cell_h = font_cell_h(w.font), ch = char_height(w.font);
    // The given x is the left edge, the middle or the right edge of the run. Five characters 8
    // pixels wide at x 100 start at 100, 80 or 60.
    if (w.h_align == 1)
        x -= width / 2;
    else if (w.h_align == 2)
        x -= width;
    int top;
    // Finds the top of the cell from the reference line that y stands for. With a 16-line cell the
    // character height is 12, so y 100 gives top 88 for the base line, 94 for half, 100 for top
    // and 85 for bottom.
    switch (w.v_align) {
    case 1: top = y - ch / 2; break;  // half
    case 2:
    case 5: top = y; break;  // ascent, top
    case 3:
    case 4: top = y - cell_h + 1; break;  // bottom, descent
    default: top = y - ch; break;         // base line
    }
    text(x, top, buf, n, w.font, w.text_colour, 0, w.mode, clip_of(w));
}

void set_char_height(Call& c) {
    Workstation& w = *c.ws;
    int h = c.pb->pts_in ? c.pb->pts_in[1] : 0;
    // Only two sizes exist, so the request picks the large font once its height is reached. With a
    // 16-line cell that is 12, and 11 still gives the small one. Without input points the height
    // counts as 0 and selects the small font.
    w.font = h >= char_height(Font::large) ? Font::large : Font::small;
    int16_t* o = c.pb->pts_out;
    if (!o) return;
    o[0] = int16_t(font_cell_w(w.font));
    o[1] = int16_t(char_height(w.font));
    o[2] = int16_t(font_cell_w(w.font));
    o[3] = int16_t(font_cell_h(w.font));
    set_out(c, 2, 0);
}

// Setters reply with the value really in force, so a caller can see that a bad request was
// replaced. Without an output array the count stays 0.
void answer(Call& c, int v) {
    if (!c.pb->int_out) return;
    c.pb->int_out[0] = int16_t(v);
    set_out(c, 0, 1);
}

const MemoryForm* form_at(const int16_t* ctl, int word) {
    return static_cast<const MemoryForm*>(trap_get_ptr(ctl + word));
}

void copy_raster_op(Call& c, bool mono) {
    Workstation& w = *c.ws;
    const int16_t* p = c.pb->pts_in;
    if (!p || !c.pb->int_in) return;
    const MemoryForm* src = form_at(c.ctl, gr_ctl_source);
    const MemoryForm* dst = form_at(c.ctl, gr_ctl_dest);
    Rect from = corners(p);  // the destination takes the source's size
    // Only the top left of the destination rectangle matters. The minimum finds it whichever
    // corners the caller gave.
    int to_x = std::min(p[4], p[6]), to_y = std::min(p[5], p[7]);
    if (mono) {
        int m = c.pb->int_in[0];
        Mode mode = m >= 1 && m <= 4 ? Mode(m) : Mode::replace;
        copy_raster_mono(src, dst, mode, valid_colour(c.pb->int_in[1]), valid_colour(c.pb->int_in[2]), from,
                         to_x, to_y, clip_of(w));
    } else {
        // The mask keeps the logic mode within 0..15.
        copy_raster(src, dst, c.pb->int_in[0] & 15, from, to_x, to_y, clip_of(w));
    }
}

void fill_rectangle(Call& c) {
    Workstation& w = *c.ws;
    if (!c.pb->pts_in) return;
    const MemoryForm* f = form_at(c.ctl, gr_ctl_source);
    // A form with a null address stands for the screen, just like no form at all.
    if (f && f->address) {
        host::log("graphics: filling a memory form is not provided");
        return;
    }
    // The fill is copied so that the writing mode can be put in without changing the stored
    // attributes.
    Fill fill = w.fill;
    fill.mode = w.mode;
    fill_rect(corners(c.pb->pts_in), fill, clip_of(w));
}

void set_clip(Call& c) {
    Workstation& w = *c.ws;
    w.clip_on = c.pb->int_in && c.pb->int_in[0] != 0 && c.ctl[gr_ctl_points] >= 2 && c.pb->pts_in;
    // A rectangle wholly off the screen leaves an empty clip with clipping still on, so nothing is
    // drawn until it is changed.
    w.clip = w.clip_on ? intersect(corners(c.pb->pts_in), full_screen()) : full_screen();
}

void escape(Call& c) {
    int16_t* in = c.pb->int_in;
    if (!in) return;
    switch (c.ctl[gr_ctl_escape]) {
    case gr_esc_sound: {
        int freq = in[0], ticks = in[1];
        // A frequency or duration of 0 or less makes no sound but is still answered, with 0 when
        // sound is muted.
        if (!sound_muted() && freq > 0 && ticks > 0) beep(freq, ticks);
        answer(c, sound_muted() ? 0 : freq);
        break;
    }
    case gr_esc_sound_mute:
        // Any value other than 0 and 1 leaves the setting alone, so the call then only asks for
        // the present state.
        if (in[0] == 0 || in[0] == 1) set_sound_muted(in[0] == 1);
        answer(c, sound_muted() ? 1 : 0);
        break;
    default: host::log("graphics: escape %d not provided", c.ctl[gr_ctl_escape]);
    }
}

}  // namespace

void driver_reset() {
    // Starting at 1 leaves the physical workstation and its attributes as they are.
    for (int i = 1; i < max_workstations; ++i) stations[i] = Workstation{};
}

}  // namespace gr

void gr_driver_call(GrParamBlock* pb) {
    using namespace gr;
    if (!pb || !pb->control) return;
    int16_t* ctl = pb->control;
    int op = ctl[gr_ctl_operation];
    // The counts are cleared before any early return, so a call that is refused reports no output.
    ctl[gr_ctl_points_out] = 0;
    ctl[gr_ctl_integers_out] = 0;
    Call c{pb, nullptr, ctl};
    if (op == gr_op_open_workstation) {
        open_workstation(c);
        return;
    }
    int h = ctl[gr_ctl_handle];
    // The range check has to come before the handle is used as an index into `stations`.
    if (h < 1 || h > max_workstations || !screen_is_open()) return;
    Workstation& ws = stations[h - 1];
    // The physical workstation is never opened by an operation; the first call on it while a
    // screen is open sets it up with default attributes.
    if (h == physical_handle && !ws.open) {
        ws = Workstation{};
        ws.open = true;
        ws.clip = full_screen();
    }
    if (!ws.open) return;
    c.ws = &ws;
    int16_t* in = pb->int_in;
    // Without input `v` is 0, which the setters then treat like any other request: line type and
    // writing mode fall back to 1, while colours become 0.
    int v = in ? in[0] : 0;
    switch (op) {
    case gr_op_close_workstation:
        // Closing handle 1 is ignored. For the others the reset also clears `open`, which frees
        // the slot.
        if (h != physical_handle) ws = Workstation{};
        break;
    case gr_op_polyline: polyline(c); break;
    case gr_op_text: draw_text(c); break;
    case gr_op_char_height: set_char_height(c); break;
    case gr_op_line_type:
        ws.line_type = v >= 1 && v <= 7 ? v : 1;
        answer(c, ws.line_type);
        break;
    case gr_op_line_width:
        ws.line_width = std::clamp(pb->pts_in ? int(pb->pts_in[0]) : 1, 1, max_line_width);
        // Even widths go down to the next odd one, 4 to 3, so the later rounding up in line_pixels
        // has nothing left to change.
        if (ws.line_width % 2 == 0) --ws.line_width;  // only odd widths exist
        if (pb->pts_out) {
            pb->pts_out[0] = int16_t(ws.line_width);
            pb->pts_out[1] = 0;
            ctl[gr_ctl_points_out] = 1;
        }
        break;
    case gr_op_line_colour:
        ws.line_colour = valid_colour(v);
        answer(c, ws.line_colour);
        break;
    case gr_op_font:
        ws.face = 1;
        answer(c, 1);
        break;
    case gr_op_text_colour:
        ws.text_colour = valid_colour(v);
        answer(c, ws.text_colour);
        break;
    case gr_op_fill_interior:
        ws.fill.interior = v >= 0 && v <= 4 ? v : 0;
        answer(c, ws.fill.interior);
        break;
    case gr_op_fill_style:
        // The valid range depends on the interior, 24 patterns or 12 hatches, so the style is not
        // checked here.
        ws.fill.style = v;
        answer(c, v);
        break;
    case gr_op_fill_colour:
        ws.fill.colour = valid_colour(v);
        answer(c, ws.fill.colour);
        break;
    case gr_op_write_mode:
        ws.mode = v >= 1 && v <= 4 ? Mode(v) : Mode::replace;
        answer(c, int(ws.mode));
        break;
    case gr_op_text_alignment:
        if (!in || !pb->int_out) break;
        ws.h_align = in[0] >= 0 && in[0] <= 2 ? in[0] : 0;
        ws.v_align = in[1] >= 0 && in[1] <= 5 ? in[1] : 0;
        pb->int_out[0] = int16_t(ws.h_align);
        pb->int_out[1] = int16_t(ws.v_align);
        ctl[gr_ctl_integers_out] = 2;
        break;
    case gr_op_inquire_extended:
        if (!pb->int_out || !pb->pts_out) break;
        // Any value but 1 gives the same table that opening a workstation returns.
        if (v == 1)
            fill_extended(pb->int_out, pb->pts_out, ws);
        else
            fill_work_out(pb->int_out, pb->pts_out);
        ctl[gr_ctl_points_out] = 6;
        ctl[gr_ctl_integers_out] = 45;
        break;
    case gr_op_line_ends:
        if (!in) break;
        ws.line_ends[0] = in[0];
        ws.line_ends[1] = in[1];
        break;
    case gr_op_copy_raster: copy_raster_op(c, false); break;
    case gr_op_transform_raster: {
        auto* src = const_cast<MemoryForm*>(form_at(ctl, gr_ctl_source));
        auto* dst = const_cast<MemoryForm*>(form_at(ctl, gr_ctl_dest));
        transform_raster(src, dst);
        break;
    }
    // The pattern takes effect only while the line type is 7. The cast keeps the bits of a
    // negative word, so -1 becomes 0xFFFF, a solid line.
    case gr_op_line_pattern: ws.line_pattern = uint16_t(v); break;
    case gr_op_fill_rectangle: fill_rectangle(c); break;
    case gr_op_copy_raster_mono: copy_raster_op(c, true); break;
    case gr_op_clip: set_clip(c); break;
    case gr_op_escape: escape(c); break;
    default: host::log("graphics: operation %d not provided", op);
    }
}
