// Bindings of the window manager: each operation stores its arguments into
// the shared parameter arrays, raises the window-manager trap through
// wm_call and copies the results back.  Nothing else touches the arrays.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// The one parameter block and its arrays, filled by wm_open_application.
extern WmParamBlock wm_param_block;
extern int16_t wm_control[wm_control_words];
extern int16_t wm_global[wm_global_words];
extern int16_t wm_int_in[wm_int_in_words];
extern int16_t wm_int_out[wm_int_out_words];
extern void* wm_addr_in[wm_addr_in_count];
extern void* wm_addr_out[wm_addr_out_count];

// Four counts per operation number from wm_count_first to wm_count_last:
// int_in words, int_out words, addr_in pointers, addr_out pointers.
constexpr int wm_count_first = 10;
constexpr int wm_count_last = 133;
extern const uint8_t wm_count_table[wm_count_last - wm_count_first + 1][4];

// pointer_show while the pointer is shown, pointer_hide after it was hidden.
extern int16_t last_mouse_form;

// The dialog toolkit's remembered starting field (a dialog started from
// -1 begins there).  wm_dialog_area (0, ...) sets it to 0.
extern int16_t dialog_start_object;

// Record form of wm_wait_events (30 words).
struct EventParams {
    int16_t mask;
    int16_t clicks;
    int16_t button_mask;
    int16_t button_state;
    int16_t r1_flag, r1_x, r1_y, r1_w, r1_h;
    int16_t r2_flag, r2_x, r2_y, r2_w, r2_h;
    int16_t msg[8];
    int16_t timer_low;
    int16_t timer_high;
    int16_t mouse_x;
    int16_t mouse_y;
    int16_t out_buttons;
    int16_t out_shift;
    int16_t key;
    int16_t out_clicks;
};

// Sets the control words for operation `op`, raises the trap, returns
// int_out word 0.
int16_t wm_call(int op);

int16_t wm_open_application(void* info);
int16_t wm_close_application();

int16_t wm_wait_button(int16_t clicks, int16_t mask, int16_t state, int16_t* x, int16_t* y, int16_t* buttons,
                       int16_t* shift);
int16_t wm_wait_timer(int16_t low, int16_t high);
int16_t wm_wait_events(int16_t mask, int16_t clicks, int16_t bmask, int16_t bstate, int16_t r1_flag,
                       int16_t r1_x, int16_t r1_y, int16_t r1_w, int16_t r1_h, int16_t r2_flag, int16_t r2_x,
                       int16_t r2_y, int16_t r2_w, int16_t r2_h, int16_t* msg, int16_t timer_low,
                       int16_t timer_high, int16_t* mouse_x, int16_t* mouse_y, int16_t* buttons,
                       int16_t* shift, int16_t* key, int16_t* clicks_out);
int16_t wm_wait_events(EventParams* p);
int16_t wm_set_double_click(int16_t speed, int16_t set);

int16_t wm_menu_bar(TreeObject* tree, int16_t show);
int16_t wm_menu_check(TreeObject* tree, int16_t item, int16_t on);
int16_t wm_menu_enable(TreeObject* tree, int16_t item, int16_t on);
int16_t wm_menu_title_normal(TreeObject* tree, int16_t title, int16_t normal);
int16_t wm_menu_drop_mode(int16_t mode, int16_t set);

int16_t wm_object_add(TreeObject* tree, int16_t parent, int16_t child);
int16_t wm_object_draw(TreeObject* tree, int16_t start, int16_t depth, int16_t cx, int16_t cy, int16_t cw,
                       int16_t ch);
int16_t wm_object_find(TreeObject* tree, int16_t start, int16_t depth, int16_t x, int16_t y);
int16_t wm_object_offset(TreeObject* tree, int16_t object, int16_t* x, int16_t* y);
int16_t wm_object_order(TreeObject* tree, int16_t object, int16_t place);
int16_t wm_object_edit(TreeObject* tree, int16_t object, int16_t character, int16_t* index, int16_t kind);
int16_t wm_object_change(TreeObject* tree, int16_t object, int16_t reserved, int16_t cx, int16_t cy,
                         int16_t cw, int16_t ch, int16_t state, int16_t redraw);

int16_t wm_dialog_area(int16_t mode, int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t bx, int16_t by,
                       int16_t bw, int16_t bh);
int16_t wm_alert(int16_t default_word, const char* templ);
int16_t wm_error_alert(int16_t code);
int16_t wm_dialog_center(TreeObject* tree, int16_t* x, int16_t* y, int16_t* w, int16_t* h);
int16_t wm_dialog_button(TreeObject* tree, int16_t object, int16_t clicks, int16_t* next);

int16_t wm_rubber_box(int16_t x, int16_t y, int16_t min_w, int16_t min_h, int16_t* w, int16_t* h);
int16_t wm_move_box(int16_t w, int16_t h, int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y);
int16_t wm_slide_box(TreeObject* tree, int16_t track, int16_t slider, int16_t vertical);
int16_t wm_graphics_handle(int16_t* char_w, int16_t* char_h, int16_t* box_w, int16_t* box_h);
int16_t wm_mouse_form(int16_t form, void* user_form);
int16_t wm_mouse_state(int16_t* x, int16_t* y, int16_t* buttons, int16_t* shift);

int16_t wm_window_create(int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h);
int16_t wm_window_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h);
int16_t wm_window_close(int16_t handle);
int16_t wm_window_delete(int16_t handle);
int16_t wm_window_get(int16_t handle, int16_t field, int16_t* o1, int16_t* o2, int16_t* o3, int16_t* o4);
int16_t wm_window_set(int16_t handle, int16_t field, int16_t v1, int16_t v2, int16_t v3, int16_t v4);
// wf_title and wf_info: the text pointer travels in the four words.
int16_t wm_window_set_text(int16_t handle, int16_t field, const char* text);
int16_t wm_window_find(int16_t x, int16_t y);
int16_t wm_window_update(int16_t mode);
int16_t wm_window_calc(int16_t direction, int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h,
                       int16_t* ox, int16_t* oy, int16_t* ow, int16_t* oh);

int16_t wm_resource_load(const char* name);
int16_t wm_resource_address(int16_t type, int16_t index, void** address);

int16_t wm_shell_write(int16_t run, int16_t graphic, int16_t kind, const char* command, const char* tail);
int16_t wm_shell_find(char* name_buffer);
int16_t wm_shell_environment(char** result, const char* name);

int16_t wm_set_appearance(int16_t index, int16_t a, int16_t b, int16_t c, int16_t d);
int16_t wm_set_backdrop(MemoryForm* bitmap);
