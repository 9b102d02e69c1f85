// Drawing of the program's own check boxes and radio buttons and of the
// dotted focus frame.
#pragma once

#include <cstdint>

#include "abi/trap.h"

void draw_mark_text(DrawParams* p);
void draw_check_box(DrawParams* p);
void draw_radio_button(DrawParams* p);
void draw_focus_frame(int16_t x, int16_t y, int16_t w, int16_t h);
