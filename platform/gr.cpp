// Graphics bindings.
#include "platform/gr.h"

// Passes drawing requests to the graphics driver through one parameter block and a set of shared
// arrays. A call fills the input arrays, raise_gr writes the control words and raises the trap,
// and results are read from the output arrays before the next call can overwrite them. Where the
// caller owns a longer array, the block is pointed at it for one call and restore_arrays then
// points it back. open_workstation has to run before the drawing calls, since gr_call sends
// gr_handle with each request.
int16_t gr_control[gr_control_words];
int16_t gr_int_in[gr_int_in_words];
int16_t gr_pts_in[gr_pts_in_words];
int16_t gr_int_out[gr_int_out_words];
int16_t gr_pts_out[gr_pts_out_words];
GrParamBlock gr_param_block = {gr_control, gr_int_in, gr_pts_in, gr_int_out, gr_pts_out};
int16_t gr_handle;
int16_t gr_work_out[gr_work_out_words];

namespace {

constexpr int work_out_points_at = 45;  // the 6 points follow 45 words (90 bytes)

void set_forms(MemoryForm* source, MemoryForm* destination) {
    // These control entries lie apart from the ones raise_gr writes, so the forms can be stored
    // before the call and still be there at the trap.
    trap_put_ptr(gr_control + gr_ctl_source, source);
    trap_put_ptr(gr_control + gr_ctl_dest, destination);
}

// Without this, a later call would read or write through a pointer to some earlier caller's array.
// gr_control is never redirected, so it is not reset.
void restore_arrays() {
    gr_param_block.int_in = gr_int_in;
    gr_param_block.pts_in = gr_pts_in;
    gr_param_block.int_out = gr_int_out;
    gr_param_block.pts_out = gr_pts_out;
}

void raise_gr(int16_t operation, int16_t points, int16_t integers, int16_t handle) {
    gr_control[gr_ctl_operation] = operation;
    gr_control[gr_ctl_points] = points;
    gr_control[gr_ctl_integers] = integers;
    gr_control[gr_ctl_handle] = handle;
    TrapRegs r = {};
    r.cx = trap_cx_gr;
    r.dx = 0;
    r.ds_dx = &gr_param_block;
    trap_ef(&r);
}

}  // namespace

void gr_call(int16_t operation, int16_t points, int16_t integers) {
    raise_gr(operation, points, integers, gr_handle);
}

void gr_open_workstation(int16_t* work_in, int16_t* handle, int16_t* work_out) {
    gr_param_block.int_in = work_in;
    gr_param_block.int_out = work_out;
    // Words 0 to 44 take the integers and words 45 to 56 the 6 points, so work_out needs 57 words.
    gr_param_block.pts_out = work_out + work_out_points_at;
    // The handle goes in through the same control word that brings the new one back, so *handle
    // must be set beforehand.
    raise_gr(gr_op_open_workstation, 0, 11, *handle);
    *handle = gr_control[gr_ctl_handle];
    restore_arrays();
}

void gr_close_workstation() { gr_call(gr_op_close_workstation, 0, 0); }

void gr_polyline(int16_t n, int16_t* points) {
    // The caller's array is used in place and must hold n pairs, 2 * n words.
    gr_param_block.pts_in = points;
    gr_call(gr_op_polyline, n, 0);
    restore_arrays();
}

void gr_text(int16_t x, int16_t y, const char* text) {
    int16_t n = 0;
    // Text beyond gr_int_in_words characters is cut off. The driver gets the length as n, so no
    // terminator is stored.
    while (text[n] && n < gr_int_in_words) {
        // The step through uint8_t keeps high characters positive: 0x84 becomes 132, not -124.
        gr_int_in[n] = int16_t(uint8_t(text[n]));
        ++n;
    }
    gr_pts_in[0] = x;
    gr_pts_in[1] = y;
    gr_call(gr_op_text, 1, n);
}

void gr_set_char_height(int16_t height, int16_t* char_w, int16_t* char_h, int16_t* cell_w, int16_t* cell_h) {
    gr_pts_in[0] = 0;
    gr_pts_in[1] = height;
    gr_call(gr_op_char_height, 1, 0);
    *char_w = gr_pts_out[0];
    *char_h = gr_pts_out[1];
    *cell_w = gr_pts_out[2];
    *cell_h = gr_pts_out[3];
}

void gr_set_attribute(int16_t operation, int16_t value) {
    gr_int_in[0] = value;
    gr_call(operation, 0, 1);
}

void gr_set_line_type(int16_t type) { gr_set_attribute(gr_op_line_type, type); }

void gr_set_line_width(int16_t width) {
    gr_pts_in[0] = width;
    gr_pts_in[1] = 0;
    gr_call(gr_op_line_width, 1, 0);
}

void gr_set_line_colour(int16_t colour) { gr_set_attribute(gr_op_line_colour, colour); }
void gr_set_font(int16_t face) { gr_set_attribute(gr_op_font, face); }
void gr_set_write_mode(int16_t mode) { gr_set_attribute(gr_op_write_mode, mode); }

void gr_set_text_alignment(int16_t horizontal, int16_t vertical, int16_t* out_h, int16_t* out_v) {
    gr_int_in[0] = horizontal;
    gr_int_in[1] = vertical;
    gr_call(gr_op_text_alignment, 0, 2);
    *out_h = gr_int_out[0];
    *out_v = gr_int_out[1];
}

// block is laid out like gr_work_out, with points from word 45, so it needs the same 57 words.
void gr_inquire_extended(int16_t which, int16_t* block) {
    gr_int_in[0] = which;
    gr_param_block.int_out = block;
    gr_param_block.pts_out = block + work_out_points_at;
    gr_call(gr_op_inquire_extended, 0, 1);
    restore_arrays();
}

void gr_set_line_ends(int16_t start, int16_t end) {
    gr_int_in[0] = start;
    gr_int_in[1] = end;
    gr_call(gr_op_line_ends, 0, 2);
}

void gr_copy_raster(int16_t mode, int16_t* corners, MemoryForm* source, MemoryForm* destination) {
    gr_int_in[0] = mode;
    // Four points, eight words: two opposite corners in the source, then two in the destination.
    gr_param_block.pts_in = corners;
    set_forms(source, destination);
    gr_call(gr_op_copy_raster, 4, 1);
    restore_arrays();
}

void gr_transform_raster(MemoryForm* source, MemoryForm* destination) {
    set_forms(source, destination);
    gr_call(gr_op_transform_raster, 0, 0);
}

void gr_fill_rectangle(int16_t* corners, MemoryForm* form) {
    gr_param_block.pts_in = corners;
    trap_put_ptr(gr_control + gr_ctl_source, form);
    gr_call(gr_op_fill_rectangle, 2, 1);
    restore_arrays();
}

void gr_copy_raster_mono(int16_t mode, int16_t* corners, MemoryForm* source, MemoryForm* destination,
                         int16_t foreground, int16_t background) {
    gr_int_in[0] = mode;
    gr_int_in[1] = foreground;
    gr_int_in[2] = background;
    gr_param_block.pts_in = corners;
    set_forms(source, destination);
    gr_call(gr_op_copy_raster_mono, 4, 3);
    restore_arrays();
}

void gr_set_clip(int16_t on, int16_t* corners) {
    gr_int_in[0] = on;
    gr_param_block.pts_in = corners;
    // Switching clipping off sends no points, so corners matters only when on is not 0.
    gr_call(gr_op_clip, on ? 2 : 0, 1);
    restore_arrays();
}

int16_t gr_sound(int16_t frequency, int16_t duration) {
    // raise_gr leaves this entry alone, so the escape number set here reaches the driver.
    gr_control[gr_ctl_escape] = gr_esc_sound;
    gr_int_in[0] = frequency;
    gr_int_in[1] = duration;
    gr_call(gr_op_escape, 0, 2);
    return gr_int_out[0];
}

int16_t gr_sound_mute(int16_t mode) {
    gr_control[gr_ctl_escape] = gr_esc_sound_mute;
    gr_int_in[0] = mode;
    gr_call(gr_op_escape, 0, 1);
    return gr_int_out[0];
}

void open_workstation() {
    int16_t work_in[11];
    for (int i = 0; i < 10; ++i) work_in[i] = 1;
    work_in[10] = 2;  // raster coordinates
    // Saved first because the call below writes gr_handle. An unchanged handle counts as failure:
    // 1 before and 1 after gives 0, while 1 before and 2 after keeps 2.
    int16_t kept = gr_handle;
    gr_open_workstation(work_in, &gr_handle, gr_work_out);
    if (gr_handle == kept) gr_handle = 0;
}
