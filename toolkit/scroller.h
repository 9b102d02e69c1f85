// Scroll controls and value scrollers: the scale shared with list boxes,
// stepping, and the records of value scrollers built at fix-up from the
// parameter text of their value field.
#pragma once

#include <cstdint>

#include "platform/wm.h"
#include "toolkit/control.h"
#include "toolkit/graphics.h"

// Room for a formatted number: at most 80 characters and the terminator.
constexpr int fixed_text_size = 82;
// At most ten nice steps, ended by a 0.
constexpr int max_nice_steps = 10;

// Nearest multiple of q, halves away from zero.
int32_t nearest_multiple(int32_t v, int32_t q);

uint16_t parse_picture(const char* token);
int32_t parse_fixed(const char* token, uint16_t format);
// out holds fixed_text_size bytes.
void format_fixed(int32_t value, uint16_t format, char* out);

// nice_steps ends with a 0 (or after max_nice_steps entries); an empty
// table counts as the single entry 10.
void compute_scale(ControlRecord* record, const int32_t* nice_steps);
int32_t value_to_pixel(const ControlRecord* record, int32_t value);
int32_t pixel_to_value(const ControlRecord* record, int32_t pixel);
void place_thumb(ControlRecord* record, int16_t redraw);
int16_t step_control(ControlRecord* record, int32_t delta);

// The mouse on a scroll part (arrows, track, thumb) of a list box or value
// scroller, held until the button is released; 0 when the part has fl_exit
// (the dialog ends), else 1.
int16_t scroll_part_click(TreeObject* tree, int16_t obj, EventParams* event);
// A dotted XOR frame: drawn twice, the screen is as before.
void xor_outline(const Rect* r);

// Builds the record of a value scroller (type word 0x0F19) at place and
// answers the place after it.
char* build_value_scroller(TreeObject* tree, int16_t obj, char* place);
void set_scroller_value(ControlRecord* record, int32_t value, int16_t redraw);
void put_scroller_value(TreeObject* tree, int16_t container, int32_t value, int16_t redraw);
void get_scroller_value(TreeObject* tree, int16_t container, int32_t* value, int32_t* factor);
void set_scroller_max(TreeObject* tree, int16_t container, int32_t maximum, int16_t redraw);
