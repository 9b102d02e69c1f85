/*
 * Runs scroll controls: it converts between values and thumb pixels, follows the mouse on arrows,
 * track and thumb, and builds a value scroller from settings in its field's text record. Values
 * are 32-bit integers in fixed point, with the decimals given by a format word. compute_scale must
 * run before either conversion and again after a limit changes. A new value goes through the
 * record's set_value_action, and place_thumb then positions the thumb from the stored value.
 * During a hold the actions share part_hold, which scroll_part_click fills first.
 */
#include "toolkit/scroller.h"

#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/fixup.h"
#include "toolkit/objects.h"
#include "toolkit/repeat.h"

// Arithmetic of the scale is done in 64 bits and kept to 32 bits, so that
// extreme limits wrap as 32-bit words would instead of overflowing.
static int32_t to32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

int32_t nearest_multiple(int32_t v, int32_t q) {
    // A zero step or a quantum that did not fit counts as 1.
    if (q <= 0) q = 1;
    // Halves round away from zero: with q = 10, 5 gives 10, -5 gives -10 and 4 gives 0.
    int64_t s = v < 0 ? -1 : 1;
    return to32(int64_t(q) * ((2 * int64_t(v) + s * q) / (2 * int64_t(q))));
}

// ----------------------------------------------------------------- numbers

uint16_t parse_picture(const char* token) {
    // The whole token's length is the width, sign and point included: "+##.##" gives width 6, 2
    // places and the plus flag.
    int len = 0;
    while (token[len]) ++len;
    int places = 0;
    for (int i = 0; i < len; ++i)
        if (token[i] == '.') {
            places = len - i - 1;
            break;
        }
    if (len > 0xFF) len = 0xFF;
    if (places > 0xF) places = 0xF;
    uint16_t f = uint16_t(len | (places << 8));
    if (token[0] == '+') f |= value_format_plus;
    return f;
}

static int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Reads a decimal number as an integer counted in the format's last place: with 2 places, "7"
// gives 700 and "1.5" gives 150. A token without digits gives 0.
int32_t parse_fixed(const char* token, uint16_t format) {
    const char* p = token;
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t v = 0;
    int after_dot = 0;
    bool seen_dot = false;
    for (;; ++p) {
        if (*p == '.' && !seen_dot) {
            seen_dot = true;
            continue;
        }
        if (*p < '0' || *p > '9') break;
        if (v < (int64_t(1) << 40)) v = v * 10 + (*p - '0');
        if (seen_dot) ++after_dot;
    }
    if (negative) v = -v;
    int k = after_dot - value_format_places(format);
    for (; k > 0; --k) v = (v + 5) / 10;
    for (; k < 0; ++k)
        if (v < (int64_t(1) << 40) && v > -(int64_t(1) << 40)) v *= 10;
    return clamp32(v);
}

// Writes at most the format's width, capped at 80, plus the ending zero; out must have room for
// that.
void format_fixed(int32_t value, uint16_t format, char* out) {
    int width = value_format_width(format);
    if (width > 80) width = 80;
    int places = value_format_places(format);
    char digits[16];
    int n = 0;
    int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int sign = negative || ((format & value_format_plus) && value > 0);
    // At least one digit stands before the point: 5 with 2 places has one digit, is shown with
    // three and gives "0.05".
    int shown = n > places ? n : places + 1;
    int need = shown + sign + (places > 0 ? 1 : 0);
    if (width == 0) {
        out[0] = 0;
        return;
    }
    // A number too wide for the format becomes a row of stars, so that no cut-off digits pass for
    // a value.
    if (need > width) {
        for (int i = 0; i < width; ++i) out[i] = '*';
        out[width] = 0;
        return;
    }
    int o = 0;
    if (negative)
        out[o++] = '-';
    else if (sign)
        out[o++] = '+';
    for (int i = shown - 1; i >= 0; --i) {
        out[o++] = i < n ? digits[i] : '0';
        if (i == places && places > 0) out[o++] = '.';
    }
    out[o] = 0;
}

// ------------------------------------------------------------------- scale

static bool horizontal(const ControlRecord* r) { return (r->kind_word & kind_horizontal) != 0; }

static int16_t part_of(const ControlRecord* r, int16_t type) {
    return find_by_ext_type(r->tree, r->container, type);
}

// Finds how much value one pixel of thumb travel covers, rounds it up to a nice step and widens
// the limits to multiples of that. With limits 0 and 1000, travel 200 and no nice steps, a pixel
// covers 5, the quantum becomes 10, the origin 0 and the span 1000. Without a track or a thumb the
// scale is left as it was.
void compute_scale(ControlRecord* record, const int32_t* nice_steps) {
    int16_t track = part_of(record, ext_track);
    int16_t thumb = part_of(record, ext_thumb);
    if (track < 0 || thumb < 0) return;
    const TreeObject* t = record->tree;
    int32_t travel = horizontal(record) ? t[track].w - t[thumb].w : t[track].h - t[thumb].h;
    ScrollScale* s = &record->scale;
    s->travel = travel;
    s->pixel_offset = 0;
    int64_t range = int64_t(record->maximum) - record->minimum;
    int64_t per_pixel = travel != 0 ? range / travel : -1;

    static const int32_t default_steps[] = {10, 0};
    if (!nice_steps || nice_steps[0] == 0) nice_steps = default_steps;
    int64_t p = 1;
    for (int64_t x = per_pixel; x >= 10; x /= 10) p *= 10;
    int64_t first = nice_steps[0];
    int64_t quantum = 0;
    for (int i = 0; i < max_nice_steps && nice_steps[i] != 0; ++i) {
        // Steps count relative to the first one: with steps 10, 20, 50 and per_pixel 37, p is 10,
        // the tries are 10, 20 and 50, and 50 is taken. If none is large enough, the next power of
        // ten serves.
        int64_t q = p * nice_steps[i] / first;
        if (q > 0 && q >= per_pixel) {
            quantum = q;
            break;
        }
    }
    if (quantum == 0) quantum = p * 10;
    // A quantum that does not fit in 32 bits, or a nice step smaller than
    // the first that rounds to 0, counts as 1: every division below stays
    // defined.
    if (quantum > INT32_MAX || quantum <= 0) quantum = 1;
    s->scale_quantum = int32_t(quantum);

    int64_t q = quantum;
    // Both ends are multiples of the quantum and enclose the limits: 0 to 95 with quantum 10 gives
    // origin 0 and span 100.
    int64_t origin = q * ((int64_t(record->minimum) - q + 1) / q);
    int64_t end = q * ((int64_t(record->maximum) + q - 1) / q);
    s->origin = to32(origin);
    s->span = to32(end - origin);
}

// With origin 0, span 1000, travel 200 and quantum 10, value 503 snaps to 500 and lands on pixel
// 100. A zero span cannot be divided by, so it answers the offset alone.
int32_t value_to_pixel(const ControlRecord* record, int32_t value) {
    const ScrollScale* s = &record->scale;
    if (s->span == 0) return s->pixel_offset;
    int64_t v = nearest_multiple(value, s->scale_quantum);
    return to32(int64_t(s->travel) * (v - s->origin) / s->span + s->pixel_offset);
}

int32_t pixel_to_value(const ControlRecord* record, int32_t pixel) {
    const ScrollScale* s = &record->scale;
    if (s->travel == 0) return s->origin;
    // On the same scale pixel 101 gives 505, which snaps to 510. The snapped value can pass the
    // maximum, so the setter has to clamp it.
    int64_t v = (int64_t(pixel) - s->pixel_offset) * s->span / s->travel + s->origin;
    return nearest_multiple(to32(v), s->scale_quantum);
}

static void draw_object(TreeObject* tree, int16_t obj, int16_t depth) {
    Rect r;
    absolute_rect(tree, obj, &r);
    wm_object_draw(tree, obj, depth, r.x, r.y, r.w, r.h);
}

void place_thumb(ControlRecord* record, int16_t redraw) {
    int16_t track = part_of(record, ext_track);
    int16_t thumb = part_of(record, ext_thumb);
    if (track < 0 || thumb < 0) return;
    TreeObject* t = record->tree;
    int16_t pos = int16_t(value_to_pixel(record, record->value));
    int16_t* at = horizontal(record) ? &t[thumb].x : &t[thumb].y;
    if (*at == pos) return;
    *at = pos;
    // Drawn from the track, so that the thumb's old place is painted over as well.
    if (redraw) draw_object(t, track, 8);
}

// Moves the value by about delta onto a multiple of delta's size, then into the limits: 23 with
// +10 makes 29, which rounds to 30; 23 with -10 makes 17, which rounds to 20. Answers 0 when the
// value stays the same, which repeat_while_held counts as a refusal.
int16_t step_control(ControlRecord* record, int32_t delta) {
    if (delta == 0) return 0;
    int64_t size = delta < 0 ? -int64_t(delta) : delta;
    int64_t half = (size - 1) >> 1;
    int64_t target = int64_t(record->value) + delta - (delta < 0 ? -half : half);
    int32_t t = nearest_multiple(clamp32(target), clamp32(size));
    if (t < record->minimum)
        t = record->minimum;
    else if (t > record->maximum)
        t = record->maximum;
    if (t == record->value) return 0;
    if (record->set_value_action) record->set_value_action(record, t, 1);
    place_thumb(record, 1);
    return 1;
}

// ------------------------------------------------------------ the mouse

void xor_outline(const Rect* r) {
    // Drawing inverts the pixels, so a second call with the same rectangle erases the outline;
    // calls must come in pairs.
    gr_set_line_pattern(int16_t(0x5555));
    set_mode_and_colour(0, mode_xor, 1);
    gr_set_line_type(7);
    gr_set_line_ends(0, 0);
    gr_set_line_width(1);
    int16_t x2 = int16_t(r->x + r->w - 1), y2 = int16_t(r->y + r->h - 1);
    // The path stops one pixel short of its start; closing it fully would invert that corner twice
    // and leave a hole.
    int16_t points[10] = {r->x, r->y, x2, r->y, x2, y2, r->x, y2, r->x, int16_t(r->y + 1)};
    wm_mouse_form(pointer_hide, nullptr);
    gr_polyline(5, points);
    wm_mouse_form(pointer_show, nullptr);
    gr_set_line_pattern(int16_t(0xFFFF));
}

// The control a held scroll part works on, and the outline of a thumb drag.
struct PartHold {
    ControlRecord* record;
    // Where the outline now stands on the screen; it must match what was drawn last, or inverting
    // would not erase it.
    Rect outline;
    int16_t track_start, track_end;  // absolute, along the control
};
// Shared here because a RepeatAction receives only one number of its own; a nested hold would
// overwrite it.
static PartHold part_hold;

static void put_rect1(EventParams* r, const Rect* a, int16_t flag) {
    r->r1_flag = flag;
    r->r1_x = a->x;
    r->r1_y = a->y;
    r->r1_w = a->w;
    r->r1_h = a->h;
}

static int16_t step_action(EventParams*, TreeObject*, int16_t, int16_t, int16_t, int32_t delta) {
    return step_control(part_hold.record, delta);
}

// Paging on the track stops when the thumb arrives under the mouse: the
// second rectangle follows the thumb.
static int16_t page_action(EventParams* request, TreeObject*, int16_t, int16_t, int16_t, int32_t delta) {
    ControlRecord* r = part_hold.record;
    int16_t changed = step_control(r, delta);
    Rect t;
    absolute_rect(r->tree, part_of(r, ext_thumb), &t);
    request->r2_x = t.x;
    request->r2_y = t.y;
    request->r2_w = t.w;
    request->r2_h = t.h;
    return changed;
}

static int16_t drag_action(EventParams* request, TreeObject*, int16_t, int16_t dx, int16_t dy, int32_t) {
    PartHold& h = part_hold;
    ControlRecord* r = h.record;
    bool across = horizontal(r);
    int16_t size = across ? h.outline.w : h.outline.h;
    // dx and dy tell where inside the thumb it was grabbed, so pos is the outline's leading edge
    // in screen pixels.
    int32_t pos = across ? request->mouse_x - dx : request->mouse_y - dy;
    if (pos > h.track_end - size) pos = h.track_end - size;
    if (pos < h.track_start) pos = h.track_start;
    // The band follows the mouse, so the next wait ends at its next move.
    if (across)
        request->r1_x = request->mouse_x;
    else
        request->r1_y = request->mouse_y;
    int16_t* at = across ? &h.outline.x : &h.outline.y;
    if (pos == *at) return 0;
    xor_outline(&h.outline);
    *at = int16_t(pos);
    xor_outline(&h.outline);
    if (r->set_value_action) r->set_value_action(r, pixel_to_value(r, pos - h.track_start), 1);
    return 1;
}

// Handles a press on an arrow, the track or the thumb and returns when the hold ends. Answers 0 if
// the part carries fl_exit, else 1.
int16_t scroll_part_click(TreeObject* tree, int16_t obj, EventParams* event) {
    tree[obj].object_state &= uint16_t(~st_selected);
    int16_t goes_on = (tree[obj].object_flags & fl_exit) ? 0 : 1;
    int16_t container = find_ancestor_by_ext_type(tree, obj, ext_control);
    ControlRecord* r =
        container >= 0 ? reinterpret_cast<ControlRecord*>(control_record_of(tree, container)) : nullptr;
    if (!r) return goes_on;
    part_hold.record = r;
    EventParams request;
    release_request(&request, event);
    request.mask = ev_button | ev_mouse_rect1;
    set_request_timer(&request, repeat_interval());
    bool across = horizontal(r);
    Rect part;
    absolute_rect(tree, obj, &part);
    switch (ext_type_of(tree, obj)) {
    case ext_arrow_forward:
    case ext_arrow_backward: {
        request.mask |= ev_timer;
        // Flag 1 waits for the mouse to leave the rectangle, so sliding off the arrow ends the
        // hold. The timer is not in the exit mask and drives the repeats.
        put_rect1(&request, &part, 1);
        int32_t step = ext_type_of(tree, obj) == ext_arrow_forward ? r->small_step : -r->small_step;
        repeat_while_held(&request, ev_button | ev_mouse_rect1, tree, obj, step_action, step);
        break;
    }
    case ext_track: {
        int16_t thumb = part_of(r, ext_thumb);
        if (thumb < 0) break;
        Rect t;
        absolute_rect(tree, thumb, &t);
        request.mask |= ev_timer | ev_mouse_rect2;
        put_rect1(&request, &part, 1);
        // Flag 0 waits for the mouse to enter: paging ends once the thumb reaches it.
        request.r2_flag = 0;
        request.r2_x = t.x;
        request.r2_y = t.y;
        request.r2_w = t.w;
        request.r2_h = t.h;
        bool before = across ? event->mouse_x < t.x : event->mouse_y < t.y;
        repeat_while_held(&request, ev_button | ev_mouse_rect1 | ev_mouse_rect2, tree, obj, page_action,
                          before ? -r->page_step : r->page_step);
        break;
    }
    case ext_thumb: {
        int16_t track = part_of(r, ext_track);
        if (track < 0) break;
        Rect k;
        absolute_rect(tree, track, &k);
        part_hold.outline = part;
        part_hold.track_start = across ? k.x : k.y;
        part_hold.track_end = int16_t(across ? k.x + k.w : k.y + k.h);
        const ScreenMetrics& m = screen_metrics;
        // The band is one pixel thick along the control and spans the screen across it, so a move
        // along the control ends the wait while a sideways move does not.
        Rect band = across ? Rect{event->mouse_x, 0, 1, m.screen_h} : Rect{0, event->mouse_y, m.screen_w, 1};
        put_rect1(&request, &band, 1);
        // Shown before the hold, since drag_action begins a move by erasing it; the call after the
        // hold removes the last one.
        xor_outline(&part_hold.outline);
        repeat_while_held(&request, ev_button, tree, obj, drag_action, 0);
        xor_outline(&part_hold.outline);
        // The drag moved only the outline. The thumb now goes where the stored, snapped value
        // belongs, which may differ a little from the outline.
        place_thumb(r, 1);
        break;
    }
    default: break;
    }
    return goes_on;
}

// ----------------------------------------------------------- value scroller

constexpr int token_size = 96;

static TextRecord* value_field_text(const ControlRecord* r, int16_t* field) {
    *field = part_of(r, ext_value_field);
    if (*field < 0) return nullptr;
    return reinterpret_cast<TextRecord*>(r->tree[*field].spec);
}

static int16_t parse_small(const char* token, int16_t none) {
    const char* p = token;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // No digit gives none, so an empty token means "no object" for the redraw indices.
    if (*p < '0' || *p > '9') return none;
    int32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 100000) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    return int16_t(v);
}

// Reads the nice steps from text: at most ten numbers, ending after a 0.
static void read_nice_steps(const char* text, int32_t* steps) {
    char token[token_size];
    int n = 0;
    while (text && *text && n < max_nice_steps) {
        text = read_token(token, token_size, text);
        int32_t v = parse_fixed(token, 0);
        steps[n++] = v;
        if (v == 0) break;
    }
    // n can reach max_nice_steps, so the array needs one entry more for this closing 0.
    steps[n] = 0;
}

// Reads a token that must stay in the text as a terminated string: its
// start (blanks included) is answered and the separator that ended it is
// replaced by a zero byte when the text goes on.
static char* keep_token(char** text) {
    char* start = *text;
    char token[token_size];
    const char* sep = nullptr;
    const char* next = read_token_at(token, token_size, start, &sep);
    *text = const_cast<char*>(next);
    // This writes into the control's own text, which must be writable and stay in place as long as
    // the answered pointer is used.
    if (sep) *const_cast<char*>(sep) = 0;
    return start;
}

// Lays a ControlRecord at place, turns obj into a user-drawn control around it and answers the
// place behind the record. The memory must last as long as the tree is used, since the object's
// spec points into it.
char* build_value_scroller(TreeObject* tree, int16_t obj, char* place) {
    ControlRecord* r = reinterpret_cast<ControlRecord*>(place);
    *r = ControlRecord{};
    r->tree = tree;
    r->container = obj;
    r->kind_word = kind_value_scroller | kind_horizontal;
    r->user_block.draw = draw_entry;
    r->user_block.parm = reinterpret_cast<uintptr_t>(r);
    tree[obj].type = uint16_t((ext_control << 8) | obj_user);
    tree[obj].spec = reinterpret_cast<uintptr_t>(&r->user_block);
    r->set_value_action = set_scroller_value;
    // The cleared record would name object 0 here; -1 stands for no extra redraw.
    r->scroller.redraw_before = -1;
    r->scroller.redraw_after = -1;

    static char empty_text[1] = {0};
    r->scroller.prefix = empty_text;
    r->scroller.suffix = empty_text;

    int16_t field;
    TextRecord* ft = value_field_text(r, &field);
    // Only the base type changes; the high byte must stay, as part_of searches for it.
    if (field >= 0) tree[field].type = uint16_t((tree[field].type & 0xFF00) | obj_boxed_text);

    const int16_t raised[] = {ext_thumb, ext_arrow_forward, ext_arrow_backward};
    for (int16_t type : raised) {
        int16_t part = part_of(r, type);
        if (part >= 0) style_scroll_part(tree, part, 11, 0);
    }
    int16_t track = part_of(r, ext_track);
    if (track >= 0) style_scroll_part(tree, track, 9, 0);

    int32_t steps[max_nice_steps + 1] = {0};
    char* text = ft ? ft->valid : nullptr;
    if (text) {
        char token[token_size];
        const char* p = read_token(token, token_size, text);
        uint16_t format = parse_picture(token);
        r->scroller.value_format = format;
        // The text gives these five in this order after the picture, and they are all scaled to
        // the picture's decimals.
        int32_t* numbers[] = {&r->value, &r->minimum, &r->maximum, &r->small_step, &r->page_step};
        for (int32_t* n : numbers) {
            p = read_token(token, token_size, p);
            *n = parse_fixed(token, format);
        }
        char* rest = const_cast<char*>(p);
        r->scroller.prefix = keep_token(&rest);
        r->scroller.suffix = keep_token(&rest);
        p = read_token(token, token_size, rest);
        r->scroller.redraw_before = parse_small(token, -1);
        p = read_token(token, token_size, p);
        r->scroller.redraw_after = parse_small(token, -1);
        r->scroller.nice_steps_text = const_cast<char*>(p);
        read_nice_steps(p, steps);
    }
    // The scale comes first, then the clamped value, as place_thumb needs both.
    compute_scale(r, steps);
    set_scroller_value(r, r->value, 0);
    place_thumb(r, 0);
    return place + block_part(sizeof(ControlRecord));
}

// Clamps and stores the value, then rebuilds the field's text. A control without a value field is
// left unchanged. The thumb is not moved here; callers do that with place_thumb.
void set_scroller_value(ControlRecord* record, int32_t value, int16_t redraw) {
    int16_t field;
    TextRecord* ft = value_field_text(record, &field);
    if (field < 0) return;
    TreeObject* tree = record->tree;
    // Drawn while the record still holds the old value; redraw_after is drawn once the new one is
    // stored.
    if (redraw && record->scroller.redraw_before >= 0) draw_object(tree, record->scroller.redraw_before, 0);
    if (value < record->minimum)
        value = record->minimum;
    else if (value > record->maximum)
        value = record->maximum;
    record->value = value;
    if (redraw && record->scroller.redraw_after >= 0) draw_object(tree, record->scroller.redraw_after, 0);
    if (ft && ft->text && ft->text_len > 0) {
        char number[fixed_text_size];
        format_fixed(value, record->scroller.value_format, number);
        const char* parts[] = {record->scroller.prefix, number, record->scroller.suffix};
        int o = 0;
        // One byte is kept for the ending zero: text_len 8 takes 7 characters, and the suffix is
        // the first to be cut.
        int room = ft->text_len - 1;
        for (const char* s : parts)
            for (; s && *s && o < room; ++s) ft->text[o++] = *s;
        ft->text[o] = 0;
    }
    if (redraw) draw_object(tree, field, 0);
}

static ControlRecord* record_of(TreeObject* tree, int16_t container) {
    return reinterpret_cast<ControlRecord*>(control_record_of(tree, container));
}

void put_scroller_value(TreeObject* tree, int16_t container, int32_t value, int16_t redraw) {
    ControlRecord* r = record_of(tree, container);
    if (!r) return;
    set_scroller_value(r, value, redraw);
    place_thumb(r, redraw);
}

// Answers the raw value and the factor it is scaled by: 1234 with factor 100 stands for 12.34.
// Without a record these are 0 and 1.
void get_scroller_value(TreeObject* tree, int16_t container, int32_t* value, int32_t* factor) {
    ControlRecord* r = record_of(tree, container);
    *value = r ? r->value : 0;
    int32_t f = 1;
    for (int i = r ? value_format_places(r->scroller.value_format) : 0; i > 0; --i) f *= 10;
    *factor = f;
}

void set_scroller_max(TreeObject* tree, int16_t container, int32_t maximum, int16_t redraw) {
    ControlRecord* r = record_of(tree, container);
    if (!r) return;
    r->maximum = maximum;
    int16_t field = part_of(r, ext_value_field);
    if (field >= 0) tree[field].type = uint16_t((tree[field].type & 0xFF00) | obj_boxed_text);
    int32_t steps[max_nice_steps + 1] = {0};
    // The quantum and the span depend on the maximum, so the steps are read again and the scale is
    // computed afresh before the thumb is placed.
    read_nice_steps(r->scroller.nice_steps_text, steps);
    compute_scale(r, steps);
    place_thumb(r, redraw);
}
