// Mouse input on the desktop.
#pragma once

#include <cstdint>

extern int16_t refresh_skip;

int handle_click(int16_t clicks, int16_t x, int16_t y, int16_t buttons, int16_t shift);
void reread_all_windows(int redraw);
