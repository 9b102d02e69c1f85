/*
 * Repeats an action while the mouse button stays down, and sets up the event requests such holds
 * wait with. One request is both input and output of the waits, so an action sees the fresh mouse
 * position and can alter what the next wait reports.
 */
#include "toolkit/repeat.h"

#include "platform/gr.h"
#include "platform/wm.h"

// Refusals in a row that sound the beep, and the pass after which the
// repeat gets twice as fast.
constexpr int refusals_before_beep = 4;
constexpr int passes_before_faster = 10;

static int32_t request_timer(const EventParams* r) {
    // The halves go through uint16_t so that a low word above 0x7FFF does not sign-extend into the
    // high one.
    return int32_t(uint32_t(uint16_t(r->timer_low)) | (uint32_t(uint16_t(r->timer_high)) << 16));
}

void set_request_timer(EventParams* request, int32_t ms) {
    request->timer_low = int16_t(uint32_t(ms) & 0xFFFF);
    request->timer_high = int16_t(uint32_t(ms) >> 16);
}

void release_request(EventParams* request, const EventParams* event) {
    *request = EventParams{};
    request->mask = ev_button;
    request->clicks = 1;
    request->button_mask = 1;
    request->button_state = 0;
    if (!event) return;
    request->mouse_x = event->mouse_x;
    request->mouse_y = event->mouse_y;
    request->out_buttons = event->out_buttons;
    request->out_shift = event->out_shift;
}

int16_t repeat_while_held(EventParams* request, int16_t exit_mask, TreeObject* tree, int16_t obj,
                          RepeatAction action, int32_t argument) {
    int16_t dx = 0, dy = 0;
    if (tree) {
        int16_t ox = 0, oy = 0;
        wm_object_offset(tree, obj, &ox, &oy);
        dx = int16_t(request->mouse_x - ox);
        dy = int16_t(request->mouse_y - oy);
    }
    int refusals = 0;
    for (int pass = 0;; ++pass) {
        // The action runs before the first wait, so even a short click acts once.
        if (action(request, tree, obj, dx, dy, argument)) {
            refusals = 0;
        } else if (++refusals >= refusals_before_beep) {
            beep();
            refusals = 0;
        }
        // Halves the interval a single time, after the eleventh action.
        if (pass == passes_before_faster) set_request_timer(request, request_timer(request) / 2);
        int16_t events = wm_wait_events(request);
        if (events == 0 || (events & exit_mask)) return events;
    }
}

int32_t repeat_interval() {
    int16_t speed = wm_set_double_click(0, 0);
    int32_t ms = (5 - int32_t(speed)) * 100;
    // Speeds 0 to 3 give 500 down to 200 ms; higher ones stay at 200.
    return ms < 200 ? 200 : ms;
}

void beep() { gr_sound(440, 2); }
