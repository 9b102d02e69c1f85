// Input queue, clock and the choice between the window and headless
// displays.
#include "display/display.h"

#include <cstdio>
#include <cstdlib>

#include "display/internal.h"
#include "gr/device.h"
#include "host/options.h"

namespace display {

namespace {

constexpr int queue_size = 256;
constexpr uint64_t pump_interval_ms = 15;
constexpr uint64_t present_interval_ms = 20;
constexpr int quit_key = 0x1011;  // Ctrl+Q

struct DisplayState {
    bool open = false;
    Kind kind = Kind::headless;
    InputEvent queue[queue_size];
    int head = 0, count = 0;
    bool overflow_logged = false;
    int mouse_x = 0, mouse_y = 0, buttons = 0, shift = 0;
    uint64_t virtual_ms = 0;
    uint64_t last_pump = 0, last_present = 0;
    uint64_t presented_generation = ~uint64_t(0);
    bool close_pending = false;  // a quit request from closing is unread
    InputSource source = nullptr;
    ExhaustedHandler exhausted = nullptr;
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
        int scale = o.scale < 1 ? 1 : o.scale > 8 ? 8 : o.scale;
        if (!window_open(scale, error)) return false;
    }
    ds.kind = o.kind;
    ds.open = true;
    return true;
}

void close() {
    if (windowed()) window_close();
    ds.open = false;
}

Kind kind() { return ds.kind; }

void convert_frame(uint32_t* out) {
    const gr::Screen& s = gr::screen();
    const uint8_t* p = s.pixels;
    size_t n = size_t(s.w) * size_t(s.h);
    const uint32_t* pal = ds.palette;
    for (size_t i = 0; i < n; ++i) out[i] = pal[p[i] & 15];
}

void present(bool force) {
    if (!windowed()) return;
    uint64_t now = window_ticks_ms();
    uint64_t gen = gr::screen_generation();
    if (gen == ds.presented_generation && !force) return;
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
    if (e.time_ms == 0) e.time_ms = now_ms();
    if (e.kind == InputEvent::mouse_move && ds.count > 0) {
        InputEvent& last = ds.queue[(ds.head + ds.count - 1) % queue_size];
        if (last.kind == InputEvent::mouse_move) {
            last = e;
            return;
        }
    }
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
    if (e.kind == InputEvent::mouse_move || e.kind == InputEvent::mouse_down || e.kind == InputEvent::mouse_up) {
        ds.mouse_x = e.x;
        ds.mouse_y = e.y;
        ds.buttons = e.buttons;
    }
    ds.shift = e.shift;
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

uint64_t now_ms() { return windowed() ? window_ticks_ms() : ds.virtual_ms; }

void advance_ms(uint64_t ms) {
    if (!windowed()) ds.virtual_ms += ms;
}

bool wait(uint64_t deadline_ms) {
    for (;;) {
        if (windowed()) {
            window_pump();
            present(true);
        }
        if (ds.count > 0) return true;
        uint64_t now = now_ms();
        if (now >= deadline_ms) return false;
        if (windowed()) {
            uint64_t left = deadline_ms - now;
            window_wait(int(left < 50 ? left : 50));
            continue;
        }
        // Headless: ask the script for more; with nothing to come, time
        // jumps to the deadline.
        if (ds.source && ds.source()) continue;
        if (deadline_ms == UINT64_MAX) {
            if (ds.exhausted) ds.exhausted();
            return false;
        }
        ds.virtual_ms = deadline_ms;
        return false;
    }
}

void tone(int frequency_hz, int duration_ms) {
    if (windowed()) window_tone(frequency_hz, duration_ms);
}

}  // namespace display
