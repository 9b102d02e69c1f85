// Displays of the environment: a window (SDL2) or headless, behind one
// interface, together with the input queue and the clock.
#pragma once

#include <cstdint>
#include <string>

namespace display {

// Key codes are BIOS scan code * 256 + character.  Shift state bits.
enum : int { shift_right = 1, shift_left = 2, shift_ctrl = 4, shift_alt = 8 };

struct InputEvent {
    enum Kind { none, key_down, mouse_move, mouse_down, mouse_up, quit_request } kind = none;
    int key = 0;       // for key_down
    int x = 0, y = 0;  // mouse position in screen coordinates
    int buttons = 0;   // button state after the event (bit 0 left, bit 1 right)
    int shift = 0;     // shift state at the event
    uint64_t time_ms = 0;
};

enum class Kind { window, headless };

struct Options {
    Kind kind = Kind::window;
    int scale = 2;
};

bool open(const Options& o, std::string* error);  // after gr::screen_open
void close();
Kind kind();

// Show the framebuffer now (no-op headless), and pump host events into the
// queue.  Cheap when called often: presents at most every few tens of ms
// unless forced.
void present(bool force = false);
void pump();

// The input queue.  Input arriving while the program is busy is queued.
void push(const InputEvent& e);
bool poll(InputEvent* out);  // takes the next queued event
bool peek(InputEvent* out);
// Last known mouse state and shift state.
void mouse_state(int* x, int* y, int* buttons, int* shift);

// Called when the program waits and the queue is empty (headless scripts
// feed the next command here).  Returns false when nothing more will come.
using InputSource = bool (*)();
void set_input_source(InputSource fn);
// Called when the program waits with no deadline and no input will ever
// come (headless); main() ends the run from here.
using ExhaustedHandler = void (*)();
void set_exhausted_handler(ExhaustedHandler fn);
// Called at every step of a wait, before the queue is looked at: the
// work that goes on while the program waits (the tasks' output).  It
// must return soon and never wait itself.
using IdleHook = void (*)();
void set_idle_hook(IdleHook fn);

// Clock: real time with the window display, virtual time headless.
uint64_t now_ms();
// Wait until an input event is queued or the deadline passes (deadline
// UINT64_MAX: no deadline).  Returns true when an event is queued.  With
// virtual time and no input to come, time jumps to the deadline.
bool wait(uint64_t deadline_ms);
// Headless: moves virtual time on (a script's pause).  No effect with the
// window display.
void advance_ms(uint64_t ms);

// Shape of the host's mouse pointer over the window: 0 arrow, 2 busy,
// 3 pointing hand, 4 flat hand, 5-7 cross-hairs (the window manager's form
// numbers; others show the arrow).  The host draws it, so it never touches
// the framebuffer and needs no hiding around drawing.
void set_pointer_form(int form);

// Hides the window while a handed-over program runs (nothing pumps its
// events then) and shows it again; no effect headless.
void set_window_shown(bool shown);

// A short tone (silent when no audio device could be opened).
void tone(int frequency_hz, int duration_ms);

// The framebuffer as 0xAARRGGBB pixels (w * h of them), as presented.
void convert_frame(uint32_t* out);

// PNG snapshot of the framebuffer (palette PNG).
bool snapshot_png(const std::string& path, std::string* error);
// The same for any w x h block of colour indices of the open screen's palette.
bool write_png(const std::string& path, const uint8_t* pixels, int w, int h, std::string* error);

}  // namespace display
