// The operations behind wm_trap, one per operation number.
#pragma once

#include <cstdint>

#include "abi/trap.h"

namespace wm {

// One call as the trap passes it on: copies of the input words and
// pointers, the output words to fill.
struct Call {
    // The struct holds no count of the words a caller really supplied, so an operation has to keep
    // its indexes below these fixed bounds.
    int16_t in[wm_int_in_words];
    int16_t out[wm_int_out_words];
    void* addr_in[wm_addr_in_count];
    void* addr_out[wm_addr_out_count];
    // A pointer among arrays: a write through it reaches the storage it was set to, not a copy
    // kept in this struct.
    int16_t* global;
    const char* name;
};

// The operations share one signature and return nothing, so results and refusals travel back
// through the fields of c. The common signature also lets them stand together in one table of
// function pointers.
void op_close_application(Call& c);
void op_wait_button(Call& c);
void op_wait_timer(Call& c);
void op_wait_events(Call& c);
void op_set_double_click(Call& c);
void op_menu_bar(Call& c);
void op_menu_check(Call& c);
void op_menu_enable(Call& c);
void op_menu_title_normal(Call& c);
void op_menu_drop_mode(Call& c);
void op_object_add(Call& c);
void op_object_draw(Call& c);
void op_object_find(Call& c);
void op_object_offset(Call& c);
void op_object_order(Call& c);
void op_object_edit(Call& c);
void op_object_change(Call& c);
void op_dialog_area(Call& c);
void op_alert(Call& c);
void op_error_alert(Call& c);
void op_dialog_center(Call& c);
void op_dialog_button(Call& c);
void op_rubber_box(Call& c);
void op_move_box(Call& c);
void op_slide_box(Call& c);
void op_graphics_handle(Call& c);
void op_mouse_form(Call& c);
void op_mouse_state(Call& c);
void op_window_create(Call& c);
void op_window_open(Call& c);
void op_window_close(Call& c);
void op_window_delete(Call& c);
void op_window_get(Call& c);
void op_window_set(Call& c);
void op_window_find(Call& c);
void op_window_update(Call& c);
void op_window_calc(Call& c);
void op_shell_write(Call& c);
void op_shell_find(Call& c);
void op_shell_environment(Call& c);
void op_set_appearance(Call& c);
void op_set_backdrop(Call& c);

}  // namespace wm
