// Events: the message queue, waiting for input, double clicks, the frame
// interaction of windows and the graphic aids that follow the mouse.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "host/options.h"
#include "host/run.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Settings and the held arrow live here, while the static queue and in keep the messages and the
// input state. The wait operations fill a Wait and hand it to run_wait, which takes events through
// next_input, gives presses to the menu bar and window frames first, and offers the rest to the
// program. Frame actions come back to the program as messages from the queue. Drags and the
// graphic aids run loops of their own until the left button is up, and share the same input state.
EventState events;

using display::InputEvent;

// ------------------------------------------------------------ messages

struct MessageQueue {
    // A ring: head is the oldest message, and a new one goes to (head + count) modulo the size.
    int16_t m[message_queue_size][msg_words];
    int head = 0, count = 0;
    bool overflow_logged = false;
};
static MessageQueue queue;

// The smallest rectangle around both, with any gap between them included: x 0 to 10 and x 20 to 30
// give x 0, width 30.
static Rect unite(const Rect& a, const Rect& b) {
    int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
    int x1 = a.right() > b.right() ? a.right() : b.right();
    int y1 = a.bottom() > b.bottom() ? a.bottom() : b.bottom();
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Word 0 is the type, word 3 the window and words 4 to 7 the arguments; words 1 and 2 are zero.
void post_message(int type, int handle, int a, int b, int c, int d) {
    if (type == msg_redraw) {
        // One redraw per window: a new area joins the one already queued.
        for (int i = 0; i < queue.count; ++i) {
            int16_t* q = queue.m[(queue.head + i) % message_queue_size];
            if (q[0] == msg_redraw && q[3] == handle) {
                Rect u = unite(Rect{q[4], q[5], q[6], q[7]}, Rect{a, b, c, d});
                q[4] = int16_t(u.x);
                q[5] = int16_t(u.y);
                q[6] = int16_t(u.w);
                q[7] = int16_t(u.h);
                // The joined redraw keeps the older message's turn in the queue and needs no free
                // slot, so it works even when the queue is full.
                return;
            }
        }
    }
    // A full queue keeps the old messages and loses the new one. The log line comes once until
    // reset_messages.
    if (queue.count == message_queue_size) {
        if (!queue.overflow_logged) host::log("wm: message queue full: message %d dropped", type);
        queue.overflow_logged = true;
        return;
    }
    int16_t* q = queue.m[(queue.head + queue.count) % message_queue_size];
    q[0] = int16_t(type);
    q[1] = 0;
    q[2] = 0;
    q[3] = int16_t(handle);
    q[4] = int16_t(a);
    q[5] = int16_t(b);
    q[6] = int16_t(c);
    q[7] = int16_t(d);
    ++queue.count;
}

bool take_message(int16_t* buffer) {
    while (queue.count > 0) {
        int16_t* q = queue.m[queue.head];
        // The slot is freed before the tests, so a dropped message is gone too. q can still be
        // read, as nothing is posted in between.
        queue.head = (queue.head + 1) % message_queue_size;
        --queue.count;
        // Messages for a window closed meanwhile are dropped.
        if (q[0] != msg_menu_selected && q[3] != 0 && !(valid_handle(q[3]) && stack.win[q[3]].opened))
            continue;
        // Without a buffer the message is used up all the same.
        if (buffer) std::memcpy(buffer, q, sizeof(int16_t) * msg_words);
        return true;
    }
    return false;
}

// May count messages for closed windows, which take_message will later drop, so a count above zero
// does not promise a message.
int pending_messages() { return queue.count; }

void reset_messages() { queue = MessageQueue(); }

// ------------------------------------------------------------ input

struct InputState {
    // The mouse and shift state as of the last event passed through note, which can lag behind
    // events still waiting in the display's queue.
    int x = 0, y = 0, buttons = 0, shift = 0;
    InputEvent deferred[64];  // keys that arrived while no key was wanted
    int deferred_head = 0, deferred_count = 0;
    uint64_t last_press_ms = 0;
    // A press on a close box: its message goes out at the press, so that a
    // program can act while the button is held.  When the program then saw
    // the button still down after a timed wait (a hold that climbs
    // levels), the release sends the message once more, to end the hold;
    // a later click on the box is a message of its own.
    int closer_window = 0;
    bool closer_waited = false, closer_held = false;
};
static InputState in;

int double_click_ms() {
    static const int ms[5] = {600, 450, 330, 250, 170};
    int s = events.double_click_speed;
    // A speed outside the table takes the nearest end: below 0 gives 600 ms, above 4 gives 170 ms.
    return ms[s < 0 ? 0 : s > 4 ? 4 : s];
}

static void note(const InputEvent& e) {
    if (e.kind == InputEvent::mouse_move || e.kind == InputEvent::mouse_down ||
        e.kind == InputEvent::mouse_up) {
        in.x = e.x;
        in.y = e.y;
        in.buttons = e.buttons;
    }
    // Key events carry the shift state too, but leave the mouse position and buttons as they were.
    in.shift = e.shift;
    // next_input passes every event it returns through here, so the end of a press on a close box
    // is noticed whichever loop took the release.
    if (in.closer_window && !(in.buttons & 1)) {
        // The second message needs both halves of the hold seen, a timed wait and then a poll, and
        // a window that is still open.
        if (in.closer_held && valid_handle(in.closer_window) && stack.win[in.closer_window].opened)
            post_message(msg_closed, in.closer_window, 0, 0, 0, 0);
        in.closer_window = 0;
    }
}

static void defer(const InputEvent& e) {
    // With 64 keys waiting, further ones are lost and the older ones kept.
    if (in.deferred_count == 64) return;
    in.deferred[(in.deferred_head + in.deferred_count) % 64] = e;
    ++in.deferred_count;
}

// out must point to an InputEvent. False means that no event came by the deadline; with a deadline
// of UINT64_MAX callers take it to mean that none will come.
bool next_input(void* out, uint64_t deadline) {
    InputEvent* e = static_cast<InputEvent*>(out);
    display::pump();
    if (!display::poll(e)) {
        // Presented only when no event is waiting, so a burst of events is worked through without
        // a present for each.
        display::present(false);
        if (!display::wait(deadline) || !display::poll(e)) return false;
    }
    if (e->kind == InputEvent::quit_request) {
        host::log("wm: the display was closed");
        host::end_run(0);
    }
    // The shared state is brought up to date before the caller sees the event, so loops can read
    // in.x and in.buttons right after the call.
    note(*e);
    return true;
}

// Returns at once with the last known position when the left button is already up. Otherwise moved
// is called for each event that is not a key, the release included.
void track_until_release(int* x, int* y, void (*moved)(int, int, void*), void* ctx) {
    InputEvent e;
    while (in.buttons & 1) {
        if (!next_input(&e, UINT64_MAX)) {
            // Without further input no release can arrive; the button is taken as up so that later
            // loops do not wait for it.
            in.buttons = 0;
            break;
        }
        if (e.kind == InputEvent::key_down) {
            // Keys typed during a drag are kept for the next wait that wants them.
            defer(e);
            continue;
        }
        if (moved && e.kind != InputEvent::key_down) moved(in.x, in.y, ctx);
    }
    *x = in.x;
    *y = in.y;
}

// ------------------------------------------------------------ frame interaction

struct DragBox {
    // start stays as it was at the press; now is the outline on the screen, which must be drawn
    // once more to remove it.
    Rect start, now;
    int grab_x, grab_y;
    bool size;
    int min_w, min_h;
};

static Rect drag_rect(const DragBox& d, int x, int y) {
    Rect r = d.start;
    if (d.size) {
        // The distance from the mouse to the edge is kept. With x 100, width 200 and a grab at
        // 295, the mouse at 345 gives width 345 - 100 + 5 = 250.
        r.w = x - r.x + (d.start.right() - d.grab_x);
        r.h = y - r.y + (d.start.bottom() - d.grab_y);
        if (r.w < d.min_w) r.w = d.min_w;
        if (r.h < d.min_h) r.h = d.min_h;
    } else {
        r.x += x - d.grab_x;
        r.y += y - d.grab_y;
        Rect desk = desktop_area();
        // Just the top is limited; the outline may leave the desktop at the sides and the bottom.
        if (r.y < desk.y) r.y = desk.y;
    }
    return r;
}

static void drag_moved(int x, int y, void* ctx) {
    DragBox* d = static_cast<DragBox*>(ctx);
    Rect r = drag_rect(*d, x, y);
    // While a limit holds the outline still, mouse moves cause no drawing.
    if (r.x == d->now.x && r.y == d->now.y && r.w == d->now.w && r.h == d->now.h) return;
    // Drawing the same frame twice restores the pixels, so the old frame must be removed before
    // now is changed.
    xor_frame(d->now);
    d->now = r;
    xor_frame(d->now);
}

// Drags an outline of r; false when it was not moved.
static bool drag_outline(const Rect& r, int x, int y, bool size, Rect* out) {
    const Metrics& m = metrics();
    DragBox d{r, r, x, y, size, m.box_w * 3, m.box_h * 3};
    // drag_moved starts by removing a frame, so one has to be on the screen before tracking
    // begins.
    xor_frame(d.now);
    int fx, fy;
    track_until_release(&fx, &fy, drag_moved, &d);
    xor_frame(d.now);
    *out = drag_rect(d, fx, fy);
    // Compares mouse points, not rectangles: a drag that a limit held back still counts as a move.
    return fx != x || fy != y;
}

struct SliderDrag {
    int h;
    bool vertical;
    int grab;  // offset of the mouse within the slider
    // slider keeps its place from the start of the drag; while moving, its size and its position
    // across the track are what is used from it.
    Rect track, slider;
    // Thousandths of the free travel, from 0 to 1000.
    int position;
};

// With a track at y 100, 200 high, a slider 50 high and a grab of 10, the mouse at y 185 gives 75
// of 150 free pixels, so 500. A slider as long as its track gives 0.
static int slider_value(const SliderDrag& s, int x, int y) {
    int len = s.vertical ? s.track.h - s.slider.h : s.track.w - s.slider.w;
    if (len <= 0) return 0;
    int at = s.vertical ? y - s.grab - s.track.y : x - s.grab - s.track.x;
    if (at < 0) at = 0;
    if (at > len) at = len;
    return int(int64_t(at) * 1000 / len);
}

// The frame on the screen is not stored but worked out again from position. Both drawings must use
// the same formula, or the old frame would not be removed exactly.
static void slider_moved(int x, int y, void* ctx) {
    SliderDrag* s = static_cast<SliderDrag*>(ctx);
    Rect r = s->slider;
    int len = s->vertical ? s->track.h - s->slider.h : s->track.w - s->slider.w;
    int v = slider_value(*s, x, y);
    xor_frame(Rect{s->vertical ? r.x : s->track.x + int(int64_t(len) * s->position / 1000),
                   s->vertical ? s->track.y + int(int64_t(len) * s->position / 1000) : r.y, r.w, r.h});
    s->position = v;
    xor_frame(Rect{s->vertical ? r.x : s->track.x + int(int64_t(len) * v / 1000),
                   s->vertical ? s->track.y + int(int64_t(len) * v / 1000) : r.y, r.w, r.h});
}

static void drag_window_slider(int h, bool vertical, int x, int y) {
    SliderDrag s;
    s.h = h;
    s.vertical = vertical;
    s.track = frame_part_rect(h, vertical ? part_vtrack : part_htrack);
    s.slider = frame_part_rect(h, vertical ? part_vslider : part_hslider);
    // Keeps the slider from jumping to the mouse: the point that was grabbed stays under the
    // pointer.
    s.grab = vertical ? y - s.slider.y : x - s.slider.x;
    s.position = vertical ? stack.win[h].vpos : stack.win[h].hpos;
    int start = s.position;
    Rect first = s.slider;
    xor_frame(first);
    int fx, fy;
    track_until_release(&fx, &fy, slider_moved, &s);
    int len = vertical ? s.track.h - s.slider.h : s.track.w - s.slider.w;
    Rect r = s.slider;
    xor_frame(Rect{vertical ? r.x : s.track.x + int(int64_t(len) * s.position / 1000),
                   vertical ? s.track.y + int(int64_t(len) * s.position / 1000) : r.y, r.w, r.h});
    // The window's stored position is not changed here; the program learns the wanted one from the
    // message.
    if (s.position != start) post_message(vertical ? msg_vslid : msg_hslid, h, s.position, 0, 0, 0);
}

// The first step is sent at the press. check_arrow_repeat sends more, first after 400 ms and then
// about every 100 ms while the button is held.
static void hold_arrow(int h, int action) {
    post_message(msg_arrowed, h, action, 0, 0, 0);
    events.arrow_held = true;
    events.arrow_window = h;
    events.arrow_action = action;
    events.arrow_next = display::now_ms() + 400;
}

// A press on window h at (x, y).  True when the press was the window
// manager's and not the program's.
static bool frame_press(int h, int x, int y) {
    // A press on a window that is not on top does nothing but ask for topping, even over a close
    // box or an arrow.
    if (h != top_window()) {
        post_message(msg_topped, h, x, y, 0, 0);
        // The click that tops a window is not also a button event.
        int fx, fy;
        track_until_release(&fx, &fy, nullptr, nullptr);
        return true;
    }
    FramePart p = frame_part_at(h, x, y);
    Window& w = stack.win[h];
    Rect r;
    switch (p) {
    case part_work:
    // The caller goes on to test the press against the program's button condition.
    case part_none: return false;
    case part_closer:
        post_message(msg_closed, h, 0, 0, 0, 0);
        // Lets note and the two operations that watch the hold know which window's box was
        // pressed; the flags of an earlier press are cleared with it.
        in.closer_window = h;
        in.closer_waited = in.closer_held = false;
        return true;
    case part_fuller: post_message(msg_fulled, h, 0, 0, 0, 0); return true;
    case part_title:
        if ((w.parts & wp_mover) && drag_outline(w.rect, x, y, false, &r))
            post_message(msg_moved, h, r.x, r.y, r.w, r.h);
        // A title press belongs to the frame even if the window cannot be moved.
        return true;
    case part_sizer:
        if (drag_outline(w.rect, x, y, true, &r)) post_message(msg_sized, h, r.x, r.y, r.w, r.h);
        return true;
    case part_up: hold_arrow(h, arrow_line_up); return true;
    case part_down: hold_arrow(h, arrow_line_down); return true;
    case part_left: hold_arrow(h, arrow_column_left); return true;
    case part_right: hold_arrow(h, arrow_column_right); return true;
    case part_vtrack:
        // The side of the slider the press falls on picks the direction; the action then stays the
        // same for the whole hold.
        hold_arrow(h, y < frame_part_rect(h, part_vslider).y ? arrow_page_up : arrow_page_down);
        return true;
    case part_htrack:
        hold_arrow(h, x < frame_part_rect(h, part_hslider).x ? arrow_page_left : arrow_page_right);
        return true;
    case part_vslider: drag_window_slider(h, true, x, y); return true;
    case part_hslider: drag_window_slider(h, false, x, y); return true;
    // Other frame parts do nothing, but the press still does not reach the program.
    default: return true;
    }
}

// ------------------------------------------------------------ the waits

struct Wait {
    int mask, clicks, bmask, bstate;
    int rflag[2];
    Rect rect[2];
    int16_t* msg;
    // UINT64_MAX stands for no time limit.
    uint64_t deadline;
    // results
    int which = 0, key = 0, clicks_seen = 0;
};

// Buttons outside bmask are ignored: with bmask 1 and bstate 1, both buttons held (3) match as
// well.
static bool button_matches(const Wait& w, int buttons) { return (buttons & w.bmask) == (w.bstate & w.bmask); }

// Counts further presses within the double-click time after a first press.
static int count_clicks(const Wait& w, uint64_t first_ms) {
    int seen = 1;
    if (w.clicks < 2) return seen;
    uint64_t until = first_ms + uint64_t(double_click_ms());
    InputEvent e;
    while (seen < w.clicks) {
        // Looks before taking, so an event that comes too late stays in the queue for the next
        // wait.
        if (!display::peek(&e)) {
            if (display::now_ms() >= until || !display::wait(until)) break;
            if (!display::peek(&e)) break;
        }
        // At speed 2 the limit is 330 ms: after a press at 1000, one at 1400 is not counted and
        // remains a press of its own.
        if (e.time_ms > until) break;
        next_input(&e, until);
        if (e.kind == InputEvent::key_down) {
            defer(e);
        } else if (e.kind == InputEvent::mouse_down && (e.buttons & w.bmask)) {
            ++seen;
        }
    }
    return seen;
}

static bool rect_condition(const Wait& w, int i) {
    bool inside = contains(w.rect[i], in.x, in.y);
    // A nonzero flag waits for the mouse to be outside the rectangle, zero for it to be inside.
    // The test is on position alone, so it can be true at once.
    return w.rflag[i] ? !inside : inside;
}

// Guards the menu and window frames alike: when the program has taken the mouse or an alert is up,
// presses go straight to the button test.
static bool menu_may_act() { return events.mouse_taken == 0 && !alert.shown; }

static void check_arrow_repeat() {
    if (!events.arrow_held) return;
    if (!(in.buttons & 1)) {
        events.arrow_held = false;
        return;
    }
    uint64_t now = display::now_ms();
    if (now >= events.arrow_next) {
        int h = events.arrow_window;
        // For a window that has closed no message is sent, but the hold lasts until the button is
        // up.
        if (valid_handle(h) && stack.win[h].opened) {
            // A track click pages only while the slider has not reached the mouse.
            post_message(msg_arrowed, h, events.arrow_action, 0, 0, 0);
        }
        // Counted from now and not from the missed time, so a program that was busy for a second
        // gets one repeat and not ten.
        events.arrow_next = now + 100;
    }
}

// Each round first gathers the conditions that are already true and returns if there are any, so
// several can be reported together. Otherwise it takes one event, or wakes for the next arrow
// repeat, and goes round again.
static void run_wait(Wait& w) {
    InputEvent e;
    for (;;) {
        check_arrow_repeat();
        if ((w.mask & ev_message) && take_message(w.msg)) w.which |= ev_message;
        // Keys put off while a press was counted came after it: they wait
        // for the next wait rather than come before the press.
        if ((w.mask & ev_keyboard) && in.deferred_count > 0 && w.which == 0) {
            InputEvent k = in.deferred[in.deferred_head];
            in.deferred_head = (in.deferred_head + 1) % 64;
            --in.deferred_count;
            w.key = k.key;
            w.which |= ev_keyboard;
        }
        if ((w.mask & ev_mouse_rect1) && rect_condition(w, 0)) w.which |= ev_mouse_rect1;
        if ((w.mask & ev_mouse_rect2) && rect_condition(w, 1)) w.which |= ev_mouse_rect2;
        // Waiting for released buttons is met by the present state. Waiting for a pressed one
        // needs a new mouse_down below, so a button held since before the wait does not count.
        if ((w.mask & ev_button) && (w.bstate & w.bmask) == 0 && button_matches(w, in.buttons)) {
            w.which |= ev_button;
            w.clicks_seen = 1;
        }
        uint64_t now = display::now_ms();
        // A timer of 0 ms is met in the first round, which makes the wait a plain poll of the
        // other conditions.
        if ((w.mask & ev_timer) && now >= w.deadline) w.which |= ev_timer;
        if (w.which) {
            // A key already queued comes with the other events.
            if ((w.mask & ev_keyboard) && !(w.which & ev_keyboard) && display::peek(&e) &&
                e.kind == InputEvent::key_down && e.key != key_f10) {
                // The peek has shown that an event is there, so this does not wait; it takes the
                // key through note like any other event.
                next_input(&e, now);
                w.key = e.key;
                w.which |= ev_keyboard;
            }
            return;
        }
        uint64_t until = w.deadline;
        // Wakes in time for the next arrow repeat. The timeout then leads back to
        // check_arrow_repeat, not out of the wait.
        if (events.arrow_held && events.arrow_next < until) until = events.arrow_next;
        if (!next_input(&e, until)) {
            if (until == UINT64_MAX) return;  // no input will come
            continue;
        }
        switch (e.kind) {
        case InputEvent::key_down:
            if (e.key == key_f10 && menu.visible && menu_may_act()) {
                // This key opens the menu even when the program waits for keys; with no menu able
                // to act it is handled as an ordinary key.
                menu_interact(in.x, in.y, true, false);
                break;
            }
            if (w.mask & ev_keyboard) {
                w.key = e.key;
                w.which |= ev_keyboard;
            } else {
                defer(e);
            }
            break;
        case InputEvent::mouse_move:
            if (menu.visible && menu.drop_mode == 1 && menu_may_act() && menu_bar_hit(in.x, in.y))
                menu_interact(in.x, in.y, false, true);
            break;
        case InputEvent::mouse_down: {
            // The menu bar comes before the windows and the windows before the program. A press
            // used by one of them breaks out, so it is not also reported as a button event.
            if (menu_may_act()) {
                if (menu.visible && menu_bar_hit(in.x, in.y)) {
                    menu_interact(in.x, in.y, false, false);
                    break;
                }
                int h = window_at(in.x, in.y);
                if (h && frame_press(h, in.x, in.y)) break;
            }
            if ((w.mask & ev_button) && w.bstate != 0 && button_matches(w, e.buttons)) {
                w.which |= ev_button;
                // May hold the wait open for the double-click time when more than one click is
                // asked for; keys that come meanwhile are deferred.
                w.clicks_seen = count_clicks(w, e.time_ms);
            }
            break;
        }
        case InputEvent::mouse_up:
            // Stops the repeat at the release, even if a new press arrives before the next check.
            if (events.arrow_held && !(e.buttons & 1)) events.arrow_held = false;
            break;
        default: break;
        }
    }
}

void op_wait_events(Call& c) {
    Wait w;
    w.mask = c.in[0];
    w.clicks = c.in[1];
    w.bmask = c.in[2];
    w.bstate = c.in[3];
    for (int i = 0; i < 2; ++i) {
        // Each rectangle takes five inputs, the flag and then x, y, w, h: the first is in 4 to 8,
        // the second in 9 to 13.
        w.rflag[i] = c.in[4 + 5 * i];
        w.rect[i] = Rect{c.in[5 + 5 * i], c.in[6 + 5 * i], c.in[7 + 5 * i], c.in[8 + 5 * i]};
    }
    w.msg = static_cast<int16_t*>(c.addr_in[0]);
    if ((w.mask & ev_message) && !w.msg) {
        refuse(c.name, "no message buffer");
        // The other conditions still hold; just the message part is left out, as there is nowhere
        // to copy to.
        w.mask &= ~ev_message;
    }
    if (w.mask & ev_timer) {
        // Low word, then high word. The step through uint16_t stops a low word above 32767 from
        // spreading its sign: 0x86A0 and 1 give 100000 ms.
        uint32_t ms = uint32_t(uint16_t(c.in[14])) | (uint32_t(uint16_t(c.in[15])) << 16);
        w.deadline = display::now_ms() + ms;
    } else {
        w.deadline = UINT64_MAX;
    }
    run_wait(w);
    c.out[0] = int16_t(w.which);
    c.out[1] = int16_t(in.x);
    c.out[2] = int16_t(in.y);
    c.out[3] = int16_t(in.buttons);
    c.out[4] = int16_t(in.shift);
    c.out[5] = int16_t(w.key);
    c.out[6] = int16_t(w.clicks_seen);
}

void op_wait_button(Call& c) {
    Wait w;
    // With no other bit in the mask the rectangles are not read and may stay unset. Keys typed
    // during this wait are deferred.
    w.mask = ev_button;
    w.clicks = c.in[0];
    w.bmask = c.in[1];
    w.bstate = c.in[2];
    w.rflag[0] = w.rflag[1] = 0;
    w.msg = nullptr;
    w.deadline = UINT64_MAX;
    run_wait(w);
    c.out[0] = int16_t(w.clicks_seen);
    c.out[1] = int16_t(in.x);
    c.out[2] = int16_t(in.y);
    c.out[3] = int16_t(in.buttons);
    c.out[4] = int16_t(in.shift);
}

void op_wait_timer(Call& c) {
    uint32_t ms = uint32_t(uint16_t(c.in[0])) | (uint32_t(uint16_t(c.in[1])) << 16);
    Wait w;
    w.mask = ev_timer;
    w.clicks = 0;
    w.bmask = 0;
    w.bstate = 0;
    w.rflag[0] = w.rflag[1] = 0;
    w.msg = nullptr;
    w.deadline = display::now_ms() + ms;
    // The menu, the window frames and arrow repeats go on working during the pause, since it runs
    // through the same loop.
    run_wait(w);
    // First half of the hold test: the program has waited and the close box is still pressed.
    // op_mouse_state completes it.
    if (in.closer_window && (in.buttons & 1)) in.closer_waited = true;
    c.out[0] = 1;
}

void op_set_double_click(Call& c) {
    if (c.in[1]) {
        if (c.in[0] < 0 || c.in[0] > 4)
            refuse(c.name, "speed outside 0..4");
        else
            events.double_click_speed = c.in[0];
    }
    // The speed in force, so a call with c.in[1] zero just asks, and a refused one reports the old
    // value.
    c.out[0] = int16_t(events.double_click_speed);
}

void op_mouse_state(Call& c) {
    // While a button is held, a poll takes the next pending move or
    // release, so that loops that watch a held button move on.
    if (in.buttons) {
        InputEvent e;
        // Waits at most 10 ms, which also keeps a program that polls in a tight loop from using
        // the whole processor.
        if (next_input(&e, display::now_ms() + 10)) {
            // The poll is after the mouse; a key it happens to take is kept for a later wait.
            if (e.kind == InputEvent::key_down) defer(e);
        }
    }
    // The button must still be down after the event above, so a release taken by this very poll
    // does not count as a hold.
    if (in.closer_window && in.closer_waited && (in.buttons & 1)) in.closer_held = true;
    c.out[0] = 1;
    c.out[1] = int16_t(in.x);
    c.out[2] = int16_t(in.y);
    c.out[3] = int16_t(in.buttons);
    c.out[4] = int16_t(in.shift);
}

// Gives the last noted state and takes no input itself; loops must call next_input to see a
// change.
void mouse_position(int* x, int* y, int* buttons) {
    *x = in.x;
    *y = in.y;
    *buttons = in.buttons;
}

// Also drops deferred keys and a pending press on a close box, and takes the buttons as up.
void input_reset() { in = InputState(); }

// ------------------------------------------------------------ graphic aids

struct Rubber {
    int x, y, min_w, min_h;
    Rect now;
};

// The top left corner is fixed, so moving left of or above it gives the smallest size and does not
// turn the box over.
static Rect rubber_rect(const Rubber& r, int mx, int my) {
    int w = mx - r.x, h = my - r.y;
    if (w < r.min_w) w = r.min_w;
    if (h < r.min_h) h = r.min_h;
    return Rect{r.x, r.y, w, h};
}

static void rubber_moved(int x, int y, void* ctx) {
    Rubber* r = static_cast<Rubber*>(ctx);
    xor_frame(r->now);
    r->now = rubber_rect(*r, x, y);
    xor_frame(r->now);
}

// Follows the mouse while the left button is down. If it is already up, the size comes at once
// from the present mouse position.
void op_rubber_box(Call& c) {
    Rubber r{c.in[0], c.in[1], c.in[2], c.in[3], {}};
    if (r.min_w < 0 || r.min_h < 0) {
        refuse(c.name, "rectangle of negative size");
        return;
    }
    r.now = rubber_rect(r, in.x, in.y);
    xor_frame(r.now);
    int fx, fy;
    track_until_release(&fx, &fy, rubber_moved, &r);
    xor_frame(r.now);
    r.now = rubber_rect(r, fx, fy);
    c.out[0] = 1;
    c.out[1] = int16_t(r.now.w);
    c.out[2] = int16_t(r.now.h);
}

void op_move_box(Call& c) {
    int w = c.in[0], h = c.in[1];
    if (w < 0 || h < 0) {
        refuse(c.name, "rectangle of negative size");
        return;
    }
    const int steps = 6;
    // Seven frames, both ends included: x from 0 to 60 gives 0, 10, 20 and so on up to 60.
    for (int i = 0; i <= steps; ++i) {
        Rect r{c.in[2] + (c.in[4] - c.in[2]) * i / steps, c.in[3] + (c.in[5] - c.in[3]) * i / steps, w, h};
        flash_frame(r);
    }
    c.out[0] = 1;
}

struct ObjectSlide {
    SliderDrag s;
    TreeObject* tree;
};

// Lets the user drag an outline of the slider object within the track object and returns the
// position in thousandths. The tree is left as it is; moving the slider object is up to the
// caller.
void op_slide_box(Call& c) {
    TreeObject* tree = static_cast<TreeObject*>(c.addr_in[0]);
    int n = tree_size(tree);
    int track = c.in[0], slider = c.in[1];
    if (!n || !valid_object(tree, n, track) || !valid_object(tree, n, slider)) {
        refuse(c.name, "object outside the tree");
        return;
    }
    int tx, ty, sx, sy;
    if (!object_origin(tree, n, track, &tx, &ty) || !object_origin(tree, n, slider, &sx, &sy)) return;
    SliderDrag s;
    s.h = 0;
    s.vertical = c.in[2] != 0;
    s.track = Rect{tx, ty, tree[track].w, tree[track].h};
    s.slider = Rect{sx, sy, tree[slider].w, tree[slider].h};
    int len = s.vertical ? s.track.h - s.slider.h : s.track.w - s.slider.w;
    int at = s.vertical ? sy - ty : sx - tx;
    // A slider that fills its track has no travel, so the division is avoided and the position is
    // 0.
    s.position = len > 0 ? int(int64_t(at) * 1000 / len) : 0;
    if (s.position < 0) s.position = 0;
    if (s.position > 1000) s.position = 1000;
    s.grab = s.vertical ? in.y - sy : in.x - sx;
    // If the mouse is not on the slider, its top or left edge follows the mouse instead.
    if (s.grab < 0 || s.grab > (s.vertical ? s.slider.h : s.slider.w)) s.grab = 0;
    int start_pos = s.position;
    // Drawn from the rounded position and not at the object's own place, so that slider_moved
    // removes exactly this frame. With 150 free pixels, an offset of 50 becomes 333 and is drawn
    // at 49.
    xor_frame(Rect{s.vertical ? sx : tx + int(int64_t(len) * start_pos / 1000),
                   s.vertical ? ty + int(int64_t(len) * start_pos / 1000) : sy, s.slider.w, s.slider.h});
    int fx, fy;
    track_until_release(&fx, &fy, slider_moved, &s);
    xor_frame(Rect{s.vertical ? sx : tx + int(int64_t(len) * s.position / 1000),
                   s.vertical ? ty + int(int64_t(len) * s.position / 1000) : sy, s.slider.w, s.slider.h});
    c.out[0] = int16_t(s.position);
}

void op_mouse_form(Call& c) {
    int f = c.in[0];
    // Hiding and showing leave the chosen form alone, so a pointer shown again keeps its shape.
    if (f == pointer_hide) {
        events.mouse_shown = false;
    } else if (f == pointer_show) {
        events.mouse_shown = true;
    } else {
        events.mouse_form = f;
        display::set_pointer_form(f);
    }
    c.out[0] = 1;
}

void op_close_application(Call& c) {
    if (menu.visible) {
        menu.visible = false;
        // The tree belongs to the program, so the pointer is dropped together with the visible
        // flag that run_wait tests.
        menu.tree = nullptr;
    }
    c.out[0] = 1;
}

}  // namespace wm
