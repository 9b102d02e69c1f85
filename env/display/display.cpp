// Input queue, clock and the choice between the window and headless
// displays.
#include "display/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "abi/keys.h"
#include "display/internal.h"
#include "gr/device.h"
#include "host/options.h"

namespace display {

namespace {

// Keeps one shared state, ds, with a ring of input events, the last mouse and shift state, a clock
// and a copy of the 16-colour palette. Input enters through push and leaves through poll; wait
// joins the two by running the idle hook, pumping the window or asking the input source until an
// event is queued or the deadline passes. Functions that need a real window test windowed() first
// and otherwise do nothing or use virtual time, so callers need not know the mode. open must run
// before any conversion, because it fills the palette that the pixel converters read.
constexpr int queue_size = 256;
// pump returns early within 15 ms of the last pump, and an unforced present within 20 ms of the
// last frame, so busy loops can call both freely.
constexpr uint64_t pump_interval_ms = 15;
constexpr uint64_t present_interval_ms = 20;
constexpr int quit_key = key_ctrl_q;

struct DisplayState {
    bool open = false;
    Kind kind = Kind::headless;
    InputEvent queue[queue_size];
    // The queue is a ring: head is the oldest event and the next free slot is (head + count) %
    // 256, so head 250 with count 10 writes slot 4.
    int head = 0, count = 0;
    bool overflow_logged = false;
    int mouse_x = 0, mouse_y = 0, buttons = 0, shift = 0;
    // The headless clock. It moves only in advance_ms and when wait jumps to its deadline.
    uint64_t virtual_ms = 0;
    uint64_t last_pump = 0, last_present = 0;
    // All ones stands for nothing shown yet, so the first frame after open counts as changed.
    uint64_t presented_generation = ~uint64_t(0);
    bool close_pending = false;  // a quit request from closing is unread
    InputSource source = nullptr;
    ExhaustedHandler exhausted = nullptr;
    IdleHook idle = nullptr;
    uint32_t palette[16] = {};
};
DisplayState ds;

bool windowed() { return ds.open && ds.kind == Kind::window; }

}  // namespace

bool open(const Options& o, std::string* error) {
    if (!gr::screen_is_open()) {
        if (error) *error = "the screen is not open";
        return false;
    }
    ds.count = 0;
    ds.head = 0;
    ds.close_pending = false;
    ds.presented_generation = ~uint64_t(0);
    for (int i = 0; i < 16; ++i) ds.palette[i] = 0xFF000000u | gr::colour_rgb(i);
    if (o.kind == Kind::window) {
        // The scale is held to 1 to 8: 0 becomes 1 and 12 becomes 8.
        int scale = o.scale < 1 ? 1 : o.scale > 8 ? 8 : o.scale;
        if (!window_open(scale, error)) return false;
    }
    // Kind and flag are set only after window_open has succeeded, so a failed first open leaves
    // windowed() false.
    ds.kind = o.kind;
    ds.open = true;
    return true;
}

void close() {
    // Must come before the flag is cleared, since windowed() tests it.
    if (windowed()) window_close();
    ds.open = false;
}

Kind kind() { return ds.kind; }

namespace {

#if defined(__x86_64__)
// Sixteen pixels at a time: one byte shuffle per colour channel looks the
// sixteen palette entries up, then the channels are interleaved; at scale 2
// each pixel is stored twice on the way out, into both output rows.
template <int scale>
__attribute__((target("ssse3"))) size_t convert_ssse3(const uint8_t* p, size_t n, uint32_t* out,
                                                      uint32_t* out2) {
    alignas(16) uint8_t b[16], g[16], r[16];
    // Each table holds one colour channel of all sixteen entries, the form the byte shuffle needs.
    for (int i = 0; i < 16; ++i) {
        b[i] = uint8_t(ds.palette[i]);
        g[i] = uint8_t(ds.palette[i] >> 8);
        r[i] = uint8_t(ds.palette[i] >> 16);
    }
    const __m128i tb = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i tg = _mm_load_si128(reinterpret_cast<const __m128i*>(g));
    const __m128i tr = _mm_load_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i ta = _mm_set1_epi8(char(0xFF));
    // The mask keeps indices at 0 to 15, as the scalar loop does; a byte with its top bit set
    // would make the shuffle give 0.
    const __m128i low = _mm_set1_epi8(0x0F);
    size_t i = 0;
    // Whole blocks only. For 725 pixels this handles 720 and returns that count, leaving 5 to the
    // scalar loop in convert_line.
    for (; i + 16 <= n; i += 16) {
        __m128i idx = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), low);
        __m128i vb = _mm_shuffle_epi8(tb, idx), vg = _mm_shuffle_epi8(tg, idx),
                vr = _mm_shuffle_epi8(tr, idx);
        // The bytes end up in memory as blue, green, red, 0xFF, which little-endian x86 reads as
        // 0xFFRRGGBB.
        __m128i bg_lo = _mm_unpacklo_epi8(vb, vg), bg_hi = _mm_unpackhi_epi8(vb, vg);
        __m128i ra_lo = _mm_unpacklo_epi8(vr, ta), ra_hi = _mm_unpackhi_epi8(vr, ta);
        const __m128i px[4] = {_mm_unpacklo_epi16(bg_lo, ra_lo), _mm_unpackhi_epi16(bg_lo, ra_lo),
                               _mm_unpacklo_epi16(bg_hi, ra_hi), _mm_unpackhi_epi16(bg_hi, ra_hi)};
        __m128i* o = reinterpret_cast<__m128i*>(out + i * scale);
        __m128i* o2 = reinterpret_cast<__m128i*>(out2 + i * scale);
        for (int k = 0; k < 4; ++k) {
            if constexpr (scale == 1) {
                _mm_storeu_si128(o + k, px[k]);
            } else {
                __m128i lo = _mm_unpacklo_epi32(px[k], px[k]), hi = _mm_unpackhi_epi32(px[k], px[k]);
                _mm_storeu_si128(o + 2 * k, lo);
                _mm_storeu_si128(o + 2 * k + 1, hi);
                _mm_storeu_si128(o2 + 2 * k, lo);
                _mm_storeu_si128(o2 + 2 * k + 1, hi);
            }
        }
    }
    return i;
}
#endif

// n pixels of p, each written scale times across; at scale 2 into the
// row below as well (answers true then).
bool convert_line(const uint8_t* p, size_t n, int scale, uint32_t* out, uint32_t* below) {
    size_t i = 0;
    bool both = false;
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && scale == 1) i = convert_ssse3<1>(p, n, out, nullptr);
    if (ssse3 && scale == 2) {
        i = convert_ssse3<2>(p, n, out, below);
        both = true;
    }
#endif
    const uint32_t* pal = ds.palette;
    // Output goes on where the vector code stopped: with i at 16 and scale 2, x starts at 32.
    for (size_t x = i * size_t(scale); i < n; ++i) {
        uint32_t v = pal[p[i] & 15];
        for (int k = 0; k < scale; ++k, ++x) {
            out[x] = v;
            if (both) below[x] = v;
        }
    }
    return both;
}

}  // namespace

void convert_frame(uint32_t* out) {
    const gr::Screen& s = gr::screen();
    // Rows lie back to back without padding, so the whole screen converts as one line of w * h
    // pixels.
    convert_line(s.pixels, size_t(s.w) * size_t(s.h), 1, out, nullptr);
}

void convert_rows_scaled(int y0, int y1, int scale, uint32_t* out, size_t pitch) {
    const gr::Screen& s = gr::screen();
    size_t w = size_t(s.w), bytes = w * size_t(scale) * sizeof(uint32_t);
    for (int y = y0; y < y1; ++y) {
        uint32_t* line = out + size_t(y - y0) * size_t(scale) * pitch;
        // k is the number of output rows already filled. At scale 3 it is 1, and rows 1 and 2 are
        // copied from row 0.
        int k = convert_line(s.pixels + size_t(y) * w, w, scale, line, line + pitch) ? 2 : 1;
        for (; k < scale; ++k) std::memcpy(line + size_t(k) * pitch, line, bytes);
    }
}

void present(bool force) {
    if (!windowed()) return;
    uint64_t now = window_ticks_ms();
    uint64_t gen = gr::screen_generation();
    if (gen == ds.presented_generation && !force) return;
    // A change held back here is not lost: presented_generation keeps its old value, so a later
    // call still sees the difference.
    if (!force && now - ds.last_present < present_interval_ms) return;
    window_present();
    ds.presented_generation = gen;
    ds.last_present = now;
}

void pump() {
    if (!windowed()) return;
    uint64_t now = window_ticks_ms();
    if (now - ds.last_pump < pump_interval_ms) return;
    ds.last_pump = now;
    window_pump();
    present(false);
}

void push(const InputEvent& in) {
    InputEvent e = in;
    // A time of 0 means not yet stamped.
    if (e.time_ms == 0) e.time_ms = now_ms();
    // Moves in a row collapse into the newest one, so a fast mouse cannot fill the queue. Only the
    // last event is merged, so a move never passes a click or key. The test precedes the full
    // check, so merging works in a full queue too.
    if (e.kind == InputEvent::mouse_move && ds.count > 0) {
        InputEvent& last = ds.queue[(ds.head + ds.count - 1) % queue_size];
        if (last.kind == InputEvent::mouse_move) {
            last = e;
            return;
        }
    }
    // A full queue drops the new event and keeps the old ones; the message is logged once per run.
    if (ds.count == queue_size) {
        if (!ds.overflow_logged) host::log("input queue full: input dropped");
        ds.overflow_logged = true;
        return;
    }
    ds.queue[(ds.head + ds.count) % queue_size] = e;
    ++ds.count;
}

bool peek(InputEvent* out) {
    if (ds.count == 0) return false;
    if (out) *out = ds.queue[ds.head];
    return true;
}

bool poll(InputEvent* out) {
    if (ds.count == 0) return false;
    InputEvent e = ds.queue[ds.head];
    ds.head = (ds.head + 1) % queue_size;
    --ds.count;
    // The state behind mouse_state changes as events are taken, not as they arrive, so it fits the
    // event being handled.
    if (e.kind == InputEvent::mouse_move || e.kind == InputEvent::mouse_down ||
        e.kind == InputEvent::mouse_up) {
        ds.mouse_x = e.x;
        ds.mouse_y = e.y;
        ds.buttons = e.buttons;
    }
    ds.shift = e.shift;
    // Any Ctrl+Q taken from the queue counts as reading the request, whether typed or made by
    // close_requested.
    if (e.kind == InputEvent::key_down && e.key == quit_key) ds.close_pending = false;
    if (out) *out = e;
    return true;
}

void mouse_state(int* x, int* y, int* buttons, int* shift) {
    if (x) *x = ds.mouse_x;
    if (y) *y = ds.mouse_y;
    if (buttons) *buttons = ds.buttons;
    if (shift) *shift = ds.shift;
}

void close_requested() {
    if (ds.close_pending) {
        std::fprintf(stderr, "tolbern: the desktop does not respond; ending it\n");
        std::exit(1);
    }
    ds.close_pending = true;
    // The request travels as an ordinary Ctrl+Q key press. If the queue is full the event is
    // dropped, but close_pending stays set.
    InputEvent e;
    e.kind = InputEvent::key_down;
    e.key = quit_key;
    e.shift = shift_ctrl;
    e.x = ds.mouse_x;
    e.y = ds.mouse_y;
    push(e);
}

void set_input_source(InputSource fn) { ds.source = fn; }
void set_exhausted_handler(ExhaustedHandler fn) { ds.exhausted = fn; }
void set_idle_hook(IdleHook fn) { ds.idle = fn; }

uint64_t now_ms() { return windowed() ? window_ticks_ms() : ds.virtual_ms; }

void advance_ms(uint64_t ms) {
    if (!windowed()) ds.virtual_ms += ms;
}

bool wait(uint64_t deadline_ms) {
    for (;;) {
        if (ds.idle) ds.idle();
        if (windowed()) {
            window_pump();
            // Before sleeping, show what changed, without the rate limit.
            if (gr::screen_generation() != ds.presented_generation) present(true);
        }
        // Tested before the deadline, so a deadline already past still reports a queued event, and
        // wait(0) checks without sleeping.
        if (ds.count > 0) return true;
        uint64_t now = now_ms();
        if (now >= deadline_ms) return false;
        if (windowed()) {
            uint64_t left = deadline_ms - now;
            // Sleeps are cut to 50 ms so that the idle hook keeps running, and so that an endless
            // deadline fits an int.
            window_wait(int(left < 50 ? left : 50));
            continue;
        }
        // Headless: ask the script for more; with nothing to come, time
        // jumps to the deadline.
        if (ds.source && ds.source()) continue;
        // The clock must not jump to UINT64_MAX, so an endless wait calls the handler instead, and
        // returns false if the handler comes back.
        if (deadline_ms == UINT64_MAX) {
            if (ds.exhausted) ds.exhausted();
            return false;
        }
        ds.virtual_ms = deadline_ms;
        return false;
    }
}

void set_window_shown(bool shown) {
    if (windowed()) window_show(shown);
}

void set_pointer_form(int form) {
    if (windowed()) window_pointer(form);
}

void tone(int frequency_hz, int duration_ms) {
    if (windowed()) window_tone(frequency_hz, duration_ms);
}

}  // namespace display
