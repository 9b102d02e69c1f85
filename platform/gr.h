// Graphics bindings: one function per graphics-driver operation.  Each
// places its arguments in the shared arrays, sets the control words and
// raises interrupt 0xEF with CX = 0x473 through gr_call.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// The parameter block and the default arrays it points at.
extern GrParamBlock gr_param_block;
extern int16_t gr_control[gr_control_words];
extern int16_t gr_int_in[gr_int_in_words];
extern int16_t gr_pts_in[gr_pts_in_words];
extern int16_t gr_int_out[gr_int_out_words];
extern int16_t gr_pts_out[gr_pts_out_words];

// Workstation handle placed in control word 6 by every call; 0 none.
extern int16_t gr_handle;

// Work-station description filled by open_workstation: 45 output words,
// then 6 points (words 45-56).
constexpr int gr_work_out_words = 57;
extern int16_t gr_work_out[gr_work_out_words];

// Control 0 = operation, 1 = points, 3 = integers, 6 = gr_handle; raises
// the interrupt.
void gr_call(int16_t operation, int16_t points, int16_t integers);

void gr_open_workstation(int16_t* work_in, int16_t* handle, int16_t* work_out);
void gr_close_workstation();
void gr_polyline(int16_t n, int16_t* points);
void gr_text(int16_t x, int16_t y, const char* text);
void gr_set_char_height(int16_t height, int16_t* char_w, int16_t* char_h, int16_t* cell_w, int16_t* cell_h);
void gr_set_line_type(int16_t type);
void gr_set_line_width(int16_t width);
void gr_set_line_colour(int16_t colour);
void gr_set_font(int16_t face);
void gr_set_write_mode(int16_t mode);
void gr_set_text_alignment(int16_t horizontal, int16_t vertical, int16_t* out_h, int16_t* out_v);
void gr_inquire_extended(int16_t which, int16_t* block);
void gr_set_line_ends(int16_t start, int16_t end);
void gr_copy_raster(int16_t mode, int16_t* corners, MemoryForm* source, MemoryForm* destination);
void gr_transform_raster(MemoryForm* source, MemoryForm* destination);
void gr_fill_rectangle(int16_t* corners, MemoryForm* form);
void gr_copy_raster_mono(int16_t mode, int16_t* corners, MemoryForm* source, MemoryForm* destination,
                         int16_t foreground, int16_t background);
void gr_set_clip(int16_t on, int16_t* corners);
// One-value operations: line type, text colour, fill interior, fill style,
// fill colour, writing mode, line pattern.
void gr_set_attribute(int16_t operation, int16_t value);
int16_t gr_sound(int16_t frequency, int16_t duration);
int16_t gr_sound_mute(int16_t mode);

inline void gr_set_text_colour(int16_t colour) { gr_set_attribute(gr_op_text_colour, colour); }
inline void gr_set_fill_interior(int16_t interior) { gr_set_attribute(gr_op_fill_interior, interior); }
inline void gr_set_fill_style(int16_t style) { gr_set_attribute(gr_op_fill_style, style); }
inline void gr_set_fill_colour(int16_t colour) { gr_set_attribute(gr_op_fill_colour, colour); }
inline void gr_set_line_pattern(int16_t pattern) { gr_set_attribute(gr_op_line_pattern, pattern); }

// Opens the program's workstation on the window manager's handle in
// gr_handle; gr_handle is 0 afterwards when that failed.
void open_workstation();
