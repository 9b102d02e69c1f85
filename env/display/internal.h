// The window display's side of the display module (SDL stays in window.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace display {

bool window_open(int scale, std::string* error);
void window_close();
void window_present();
// Takes the host's pending events into the input queue.
void window_pump();
// Sleeps until a host event arrives or ms pass, then pumps.
void window_wait(int ms);
uint64_t window_ticks_ms();
void window_pointer(int form);
void window_show(bool shown);
void window_tone(int frequency_hz, int duration_ms);

// Rows y0 to y1 - 1 of the framebuffer as 0xAARRGGBB pixels, each pixel
// made a scale x scale block, in one pass: the first output row at `out`,
// `pitch` pixels from one output row to the next.
void convert_rows_scaled(int y0, int y1, int scale, uint32_t* out, size_t pitch);

// For window.cpp: a close of the window.  The first one asks the shell to
// quit; a second one while that request is still unread ends the process.
void close_requested();

}  // namespace display
