// Window-manager bindings.
#include "platform/wm.h"

// Turns window-manager operations into plain functions over one set of shared parameter arrays. A
// binding stores its words and pointers in wm_int_in and wm_addr_in, wm_call adds the operation
// number and counts and raises the trap, and the binding copies results out of wm_int_out or
// wm_addr_out. wm_open_application must come first, because it alone points wm_param_block at the
// arrays. As the arrays are shared, a binding must not make another call between storing its
// arguments and its own wm_call, and results last only until the next one. Apart from the arrays,
// the code remembers the pointer's shown or hidden state and the dialog starting field.
WmParamBlock wm_param_block;
int16_t wm_control[wm_control_words];
int16_t wm_global[wm_global_words];
int16_t wm_int_in[wm_int_in_words];
int16_t wm_int_out[wm_int_out_words];
void* wm_addr_in[wm_addr_in_count];
void* wm_addr_out[wm_addr_out_count];
// Starting as shown means that a first request to show raises no trap, while a first request to
// hide does.
int16_t last_mouse_form = pointer_show;
int16_t dialog_start_object = 0;

// The fourth column is explicit: only wm_op_resource_address reads an address back.
const uint8_t wm_count_table[wm_count_last - wm_count_first + 1][4] = {
    {0, 1, 1, 0},   // 10
    {0, 0, 0, 0},   // 11
    {0, 0, 0, 0},   // 12
    {0, 0, 0, 0},   // 13
    {0, 0, 0, 0},   // 14
    {0, 0, 0, 0},   // 15
    {0, 0, 0, 0},   // 16
    {0, 0, 0, 0},   // 17
    {0, 0, 0, 0},   // 18
    {0, 1, 0, 0},   // 19
    {0, 0, 0, 0},   // 20
    {3, 5, 0, 0},   // 21
    {0, 0, 0, 0},   // 22
    {0, 0, 0, 0},   // 23
    {2, 1, 0, 0},   // 24
    {16, 7, 1, 0},  // 25
    {2, 1, 0, 0},   // 26
    {0, 0, 0, 0},   // 27
    {0, 0, 0, 0},   // 28
    {0, 0, 0, 0},   // 29
    {1, 1, 1, 0},   // 30
    {2, 1, 1, 0},   // 31
    {2, 1, 1, 0},   // 32
    {2, 1, 1, 0},   // 33
    {0, 0, 0, 0},   // 34
    {0, 0, 0, 0},   // 35
    {0, 0, 0, 0},   // 36
    {2, 1, 0, 0},   // 37
    {0, 0, 0, 0},   // 38
    {0, 0, 0, 0},   // 39
    {2, 1, 1, 0},   // 40
    {0, 0, 0, 0},   // 41
    {6, 1, 1, 0},   // 42
    {4, 1, 1, 0},   // 43
    {1, 3, 1, 0},   // 44
    {2, 1, 1, 0},   // 45
    {4, 2, 1, 0},   // 46
    {8, 1, 1, 0},   // 47
    {0, 0, 0, 0},   // 48
    {0, 0, 0, 0},   // 49
    {0, 0, 0, 0},   // 50
    {9, 1, 1, 0},   // 51
    {1, 1, 1, 0},   // 52
    {1, 1, 0, 0},   // 53
    {0, 5, 1, 0},   // 54
    {0, 0, 0, 0},   // 55
    {2, 2, 1, 0},   // 56
    {0, 0, 0, 0},   // 57
    {0, 0, 0, 0},   // 58
    {0, 0, 0, 0},   // 59
    {0, 0, 0, 0},   // 60
    {0, 0, 0, 0},   // 61
    {0, 0, 0, 0},   // 62
    {0, 0, 0, 0},   // 63
    {0, 0, 0, 0},   // 64
    {0, 0, 0, 0},   // 65
    {0, 0, 0, 0},   // 66
    {0, 0, 0, 0},   // 67
    {0, 0, 0, 0},   // 68
    {0, 0, 0, 0},   // 69
    {4, 3, 0, 0},   // 70
    {0, 0, 0, 0},   // 71
    {6, 1, 0, 0},   // 72
    {0, 0, 0, 0},   // 73
    {0, 0, 0, 0},   // 74
    {0, 0, 0, 0},   // 75
    {3, 1, 1, 0},   // 76
    {0, 5, 0, 0},   // 77
    {1, 1, 1, 0},   // 78
    {0, 5, 0, 0},   // 79
    {0, 0, 0, 0},   // 80
    {0, 0, 0, 0},   // 81
    {0, 0, 0, 0},   // 82
    {0, 0, 0, 0},   // 83
    {0, 0, 0, 0},   // 84
    {0, 0, 0, 0},   // 85
    {0, 0, 0, 0},   // 86
    {0, 0, 0, 0},   // 87
    {0, 0, 0, 0},   // 88
    {0, 0, 0, 0},   // 89
    {0, 0, 0, 0},   // 90
    {0, 0, 0, 0},   // 91
    {0, 0, 0, 0},   // 92
    {0, 0, 0, 0},   // 93
    {0, 0, 0, 0},   // 94
    {0, 0, 0, 0},   // 95
    {0, 0, 0, 0},   // 96
    {0, 0, 0, 0},   // 97
    {0, 0, 0, 0},   // 98
    {0, 0, 0, 0},   // 99
    {5, 1, 0, 0},   // 100
    {5, 1, 0, 0},   // 101
    {1, 1, 0, 0},   // 102
    {1, 1, 0, 0},   // 103
    {2, 5, 0, 0},   // 104
    {6, 1, 0, 0},   // 105
    {2, 1, 0, 0},   // 106
    {1, 1, 0, 0},   // 107
    {6, 5, 0, 0},   // 108
    {0, 0, 0, 0},   // 109
    {0, 1, 1, 0},   // 110
    {0, 0, 0, 0},   // 111
    {2, 1, 0, 1},   // 112
    {0, 0, 0, 0},   // 113
    {0, 0, 0, 0},   // 114
    {0, 0, 0, 0},   // 115
    {0, 0, 0, 0},   // 116
    {0, 0, 0, 0},   // 117
    {0, 0, 0, 0},   // 118
    {0, 0, 0, 0},   // 119
    {0, 0, 0, 0},   // 120
    {3, 1, 2, 0},   // 121
    {0, 0, 0, 0},   // 122
    {0, 0, 0, 0},   // 123
    {0, 1, 1, 0},   // 124
    {0, 1, 2, 0},   // 125
    {0, 0, 0, 0},   // 126
    {0, 0, 0, 0},   // 127
    {0, 0, 0, 0},   // 128
    {0, 0, 0, 0},   // 129
    {0, 0, 0, 0},   // 130
    {0, 0, 0, 0},   // 131
    {5, 0, 0, 0},   // 132
    {1, 0, 1, 0},   // 133
};

// The counts come from the row at op - wm_count_first: op 25 uses row 15, so control words 1 to 4
// become 16, 7, 1 and 0. An operation outside 10 to 133 goes out with all counts 0. A binding that
// passes more words or pointers needs its row changed as well.
int16_t wm_call(int op) {
    wm_control[0] = int16_t(op);
    // Control words past the four counts are not in the table, so they are cleared here along with
    // any counts left by the previous operation.
    for (int i = 1; i < wm_control_words; ++i) wm_control[i] = 0;
    if (op >= wm_count_first && op <= wm_count_last) {
        for (int i = 0; i < 4; ++i) wm_control[1 + i] = wm_count_table[op - wm_count_first][i];
    }
    TrapRegs r = {};
    r.cx = trap_cx_wm;
    r.dx = 0;
    r.es_bx = &wm_param_block;
    trap_ef(&r);
    // wm_int_out is not cleared before the trap, so a word the window manager does not write still
    // holds an earlier call's value.
    return wm_int_out[0];
}

// Stores four consecutive words from position at. Some callers use it for four values that are not
// a rectangle, so it must neither clip nor reorder them.
static void put_rect(int at, int16_t x, int16_t y, int16_t w, int16_t h) {
    wm_int_in[at] = x;
    wm_int_in[at + 1] = y;
    wm_int_in[at + 2] = w;
    wm_int_in[at + 3] = h;
}

static void take(int16_t* out, int word) {
    // A null pointer means the caller does not want that word, so the bindings that read results
    // through here accept null for them.
    if (out) *out = wm_int_out[word];
}

int16_t wm_open_application(void* info) {
    // These pointers are set once and stay fixed; later calls change only the contents of the
    // arrays. They must be in place before the wm_call below, which already hands the block over.
    wm_param_block.control = wm_control;
    wm_param_block.global = wm_global;
    wm_param_block.int_in = wm_int_in;
    wm_param_block.int_out = wm_int_out;
    wm_param_block.addr_in = wm_addr_in;
    wm_param_block.addr_out = wm_addr_out;
    wm_addr_in[0] = info;
    return wm_call(wm_op_open_application);
}

int16_t wm_close_application() {
    wm_call(wm_op_close_application);
    // The window manager's own answer is dropped; callers get 1 in every case.
    return 1;
}

int16_t wm_wait_button(int16_t clicks, int16_t mask, int16_t state, int16_t* x, int16_t* y, int16_t* buttons,
                       int16_t* shift) {
    wm_int_in[0] = clicks;
    wm_int_in[1] = mask;
    wm_int_in[2] = state;
    int16_t r = wm_call(wm_op_wait_button);
    take(x, 1);
    take(y, 2);
    take(buttons, 3);
    take(shift, 4);
    return r;
}

int16_t wm_wait_timer(int16_t low, int16_t high) {
    // The time is one 32-bit count split in two: 70000 is 0x11170, so low is 0x1170 and high is 1.
    wm_int_in[0] = low;
    wm_int_in[1] = high;
    return wm_call(wm_op_wait_timer);
}

// Waits for several kinds of event at once. The input fills words 0 to 15: four for mask and
// buttons, then a flag and rectangle at 4 to 8, a second such group at 9 to 13, and the timer at
// 14 and 15. The return value is output word 0, and words 1 to 6 go to the optional pointers.
int16_t wm_wait_events(int16_t mask, int16_t clicks, int16_t bmask, int16_t bstate, int16_t r1_flag,
                       int16_t r1_x, int16_t r1_y, int16_t r1_w, int16_t r1_h, int16_t r2_flag, int16_t r2_x,
                       int16_t r2_y, int16_t r2_w, int16_t r2_h, int16_t* msg, int16_t timer_low,
                       int16_t timer_high, int16_t* mouse_x, int16_t* mouse_y, int16_t* buttons,
                       int16_t* shift, int16_t* key, int16_t* clicks_out) {
    wm_int_in[0] = mask;
    wm_int_in[1] = clicks;
    wm_int_in[2] = bmask;
    wm_int_in[3] = bstate;
    wm_int_in[4] = r1_flag;
    put_rect(5, r1_x, r1_y, r1_w, r1_h);
    wm_int_in[9] = r2_flag;
    put_rect(10, r2_x, r2_y, r2_w, r2_h);
    wm_int_in[14] = timer_low;
    wm_int_in[15] = timer_high;
    // The message does not come back through wm_int_out; the window manager gets this address, so
    // msg must be a writable buffer. EventParams gives it eight words.
    wm_addr_in[0] = msg;
    int16_t r = wm_call(wm_op_wait_events);
    take(mouse_x, 1);
    take(mouse_y, 2);
    take(buttons, 3);
    take(shift, 4);
    take(key, 5);
    take(clicks_out, 6);
    return r;
}

// Inputs and results have separate fields, so button_mask and button_state are still intact after
// the call and the record can be passed again without being refilled.
int16_t wm_wait_events(EventParams* p) {
    return wm_wait_events(p->mask, p->clicks, p->button_mask, p->button_state, p->r1_flag, p->r1_x, p->r1_y,
                          p->r1_w, p->r1_h, p->r2_flag, p->r2_x, p->r2_y, p->r2_w, p->r2_h, p->msg,
                          p->timer_low, p->timer_high, &p->mouse_x, &p->mouse_y, &p->out_buttons,
                          &p->out_shift, &p->key, &p->out_clicks);
}

int16_t wm_set_double_click(int16_t speed, int16_t set) {
    wm_int_in[0] = speed;
    wm_int_in[1] = set;
    return wm_call(wm_op_set_double_click);
}

int16_t wm_menu_bar(TreeObject* tree, int16_t show) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = show;
    return wm_call(wm_op_menu_bar);
}

// The three menu item operations share one layout, item in word 0 and the new state in word 1, and
// differ only in the number passed as op.
static int16_t menu_item_call(int op, TreeObject* tree, int16_t item, int16_t on) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = item;
    wm_int_in[1] = on;
    return wm_call(op);
}

int16_t wm_menu_check(TreeObject* tree, int16_t item, int16_t on) {
    return menu_item_call(wm_op_menu_check, tree, item, on);
}

int16_t wm_menu_enable(TreeObject* tree, int16_t item, int16_t on) {
    return menu_item_call(wm_op_menu_enable, tree, item, on);
}

int16_t wm_menu_title_normal(TreeObject* tree, int16_t title, int16_t normal) {
    return menu_item_call(wm_op_menu_title_normal, tree, title, normal);
}

int16_t wm_menu_drop_mode(int16_t mode, int16_t set) {
    wm_int_in[0] = mode;
    wm_int_in[1] = set;
    return wm_call(wm_op_menu_drop_mode);
}

int16_t wm_object_add(TreeObject* tree, int16_t parent, int16_t child) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = parent;
    wm_int_in[1] = child;
    return wm_call(wm_op_object_add);
}

int16_t wm_object_draw(TreeObject* tree, int16_t start, int16_t depth, int16_t cx, int16_t cy, int16_t cw,
                       int16_t ch) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = start;
    wm_int_in[1] = depth;
    // The clip rectangle takes words 2 to 5, after start and depth.
    put_rect(2, cx, cy, cw, ch);
    return wm_call(wm_op_object_draw);
}

int16_t wm_object_find(TreeObject* tree, int16_t start, int16_t depth, int16_t x, int16_t y) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = start;
    wm_int_in[1] = depth;
    wm_int_in[2] = x;
    wm_int_in[3] = y;
    return wm_call(wm_op_object_find);
}

int16_t wm_object_offset(TreeObject* tree, int16_t object, int16_t* x, int16_t* y) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = object;
    int16_t r = wm_call(wm_op_object_offset);
    take(x, 1);
    take(y, 2);
    return r;
}

int16_t wm_object_order(TreeObject* tree, int16_t object, int16_t place) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = object;
    wm_int_in[1] = place;
    return wm_call(wm_op_object_order);
}

int16_t wm_object_edit(TreeObject* tree, int16_t object, int16_t character, int16_t* index, int16_t kind) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = object;
    wm_int_in[1] = character;
    // index works both ways: its value goes in here and the updated one is taken back after the
    // call. With null, 0 goes in and nothing is stored.
    wm_int_in[2] = index ? *index : 0;
    wm_int_in[3] = kind;
    int16_t r = wm_call(wm_op_object_edit);
    take(index, 1);
    return r;
}

int16_t wm_object_change(TreeObject* tree, int16_t object, int16_t reserved, int16_t cx, int16_t cy,
                         int16_t cw, int16_t ch, int16_t state, int16_t redraw) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = object;
    wm_int_in[1] = reserved;
    // The rectangle fills words 2 to 5, which is why state and redraw follow at 6 and 7.
    put_rect(2, cx, cy, cw, ch);
    wm_int_in[6] = state;
    wm_int_in[7] = redraw;
    return wm_call(wm_op_object_change);
}

int16_t wm_dialog_area(int16_t mode, int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t bx, int16_t by,
                       int16_t bw, int16_t bh) {
    // Mode 0 begins a new dialog, so a starting field remembered from the previous one must not
    // carry over. Other modes leave it alone.
    if (mode == 0) dialog_start_object = 0;
    wm_int_in[0] = mode;
    put_rect(1, sx, sy, sw, sh);
    put_rect(5, bx, by, bw, bh);
    // Cleared so that no pointer from an earlier call is left in the slot.
    wm_addr_in[0] = nullptr;
    return wm_call(wm_op_dialog_area);
}

int16_t wm_alert(int16_t default_word, const char* templ) {
    // An alert needs a visible pointer, so a hidden one is shown for its duration and hidden again
    // afterwards. A pointer that was already shown costs no extra calls.
    bool was_hidden = last_mouse_form == pointer_hide;
    // This must come before the alert's own arguments are stored, because wm_mouse_form writes the
    // same first word and first address.
    if (was_hidden) wm_mouse_form(pointer_show, nullptr);
    wm_int_in[0] = default_word;
    wm_addr_in[0] = const_cast<char*>(templ);
    // The answer is kept in a local because hiding the pointer again makes another wm_call, which
    // can overwrite wm_int_out.
    int16_t r = wm_call(wm_op_alert);
    if (was_hidden) wm_mouse_form(pointer_hide, nullptr);
    return r;
}

int16_t wm_error_alert(int16_t code) {
    wm_int_in[0] = code;
    return wm_call(wm_op_error_alert);
}

int16_t wm_dialog_center(TreeObject* tree, int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    wm_addr_in[0] = tree;
    int16_t r = wm_call(wm_op_dialog_center);
    take(x, 1);
    take(y, 2);
    take(w, 3);
    take(h, 4);
    return r;
}

int16_t wm_dialog_button(TreeObject* tree, int16_t object, int16_t clicks, int16_t* next) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = object;
    wm_int_in[1] = clicks;
    int16_t r = wm_call(wm_op_dialog_button);
    take(next, 1);
    return r;
}

int16_t wm_rubber_box(int16_t x, int16_t y, int16_t min_w, int16_t min_h, int16_t* w, int16_t* h) {
    put_rect(0, x, y, min_w, min_h);
    int16_t r = wm_call(wm_op_rubber_box);
    take(w, 1);
    take(h, 2);
    return r;
}

int16_t wm_move_box(int16_t w, int16_t h, int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y) {
    // Used as a plain four-word store: the size goes to words 0 and 1, the starting position to 2
    // and 3.
    put_rect(0, w, h, from_x, from_y);
    wm_int_in[4] = to_x;
    wm_int_in[5] = to_y;
    return wm_call(wm_op_move_box);
}

int16_t wm_slide_box(TreeObject* tree, int16_t track, int16_t slider, int16_t vertical) {
    wm_addr_in[0] = tree;
    wm_int_in[0] = track;
    wm_int_in[1] = slider;
    wm_int_in[2] = vertical;
    return wm_call(wm_op_slide_box);
}

// The return value is the handle, and the four sizes come from words 1 to 4. open_workstation
// expects the window manager's handle in gr_handle before it runs.
int16_t wm_graphics_handle(int16_t* char_w, int16_t* char_h, int16_t* box_w, int16_t* box_h) {
    int16_t r = wm_call(wm_op_graphics_handle);
    take(char_w, 1);
    take(char_h, 2);
    take(box_w, 3);
    take(box_h, 4);
    return r;
}

// Returns the shown or hidden state from before the call, not the window manager's answer, so a
// caller can pass it back later to restore the pointer.
int16_t wm_mouse_form(int16_t form, void* user_form) {
    int16_t previous = last_mouse_form;
    // Hiding does not nest: a second hide in a row raises no trap, and a single show undoes both.
    if (form != previous) {
        wm_int_in[0] = form;
        wm_addr_in[0] = user_form;
        wm_call(wm_op_mouse_form);
    }
    // Only hiding and showing are remembered. A change of shape leaves the state as it was, so
    // wm_alert can still tell whether the pointer is hidden.
    if (form == pointer_hide || form == pointer_show) last_mouse_form = form;
    return previous;
}

int16_t wm_mouse_state(int16_t* x, int16_t* y, int16_t* buttons, int16_t* shift) {
    int16_t r = wm_call(wm_op_mouse_state);
    take(x, 1);
    take(y, 2);
    take(buttons, 3);
    take(shift, 4);
    return r;
}

int16_t wm_window_create(int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h) {
    wm_int_in[0] = parts;
    put_rect(1, x, y, w, h);
    return wm_call(wm_op_window_create);
}

int16_t wm_window_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h) {
    wm_int_in[0] = handle;
    put_rect(1, x, y, w, h);
    return wm_call(wm_op_window_open);
}

int16_t wm_window_close(int16_t handle) {
    wm_int_in[0] = handle;
    return wm_call(wm_op_window_close);
}

int16_t wm_window_delete(int16_t handle) {
    wm_int_in[0] = handle;
    return wm_call(wm_op_window_delete);
}

int16_t wm_window_get(int16_t handle, int16_t field, int16_t* o1, int16_t* o2, int16_t* o3, int16_t* o4) {
    wm_int_in[0] = handle;
    wm_int_in[1] = field;
    int16_t r = wm_call(wm_op_window_get);
    // What the four words mean depends on field; callers pass null for the ones they do not need.
    take(o1, 1);
    take(o2, 2);
    take(o3, 3);
    take(o4, 4);
    return r;
}

int16_t wm_window_set(int16_t handle, int16_t field, int16_t v1, int16_t v2, int16_t v3, int16_t v4) {
    wm_int_in[0] = handle;
    wm_int_in[1] = field;
    // All four value words are sent whatever the field, so a caller with fewer values still has to
    // supply something for the rest.
    put_rect(2, v1, v2, v3, v4);
    return wm_call(wm_op_window_set);
}

int16_t wm_window_set_text(int16_t handle, int16_t field, const char* text) {
    // Starts at zero so that a pointer shorter than four words leaves the remaining words 0 and
    // not undefined.
    int16_t words[4] = {0, 0, 0, 0};
    static_assert(ptr_words <= 4, "a pointer must fit the four field words");
    // Only the address is stored, not the characters.
    trap_put_ptr(words, text);
    return wm_window_set(handle, field, words[0], words[1], words[2], words[3]);
}

int16_t wm_window_find(int16_t x, int16_t y) {
    wm_int_in[0] = x;
    wm_int_in[1] = y;
    return wm_call(wm_op_window_find);
}

int16_t wm_window_update(int16_t mode) {
    wm_int_in[0] = mode;
    return wm_call(wm_op_window_update);
}

int16_t wm_window_calc(int16_t direction, int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h,
                       int16_t* ox, int16_t* oy, int16_t* ow, int16_t* oh) {
    wm_int_in[0] = direction;
    wm_int_in[1] = parts;
    // Words 2 to 5 take the rectangle that goes in; the calculated one comes back in output words
    // 1 to 4.
    put_rect(2, x, y, w, h);
    int16_t r = wm_call(wm_op_window_calc);
    take(ox, 1);
    take(oy, 2);
    take(ow, 3);
    take(oh, 4);
    return r;
}

int16_t wm_resource_load(const char* name) {
    wm_addr_in[0] = const_cast<char*>(name);
    return wm_call(wm_op_resource_load);
}

int16_t wm_resource_address(int16_t type, int16_t index, void** address) {
    wm_int_in[0] = type;
    wm_int_in[1] = index;
    int16_t r = wm_call(wm_op_resource_address);
    // The one binding that reads wm_addr_out, matching row 112, the only one with an address-out
    // count. The address is stored whatever r says, so check r before using it.
    if (address) *address = wm_addr_out[0];
    return r;
}

int16_t wm_shell_write(int16_t run, int16_t graphic, int16_t kind, const char* command, const char* tail) {
    wm_int_in[0] = run;
    wm_int_in[1] = graphic;
    wm_int_in[2] = kind;
    // The casts only fit the untyped address array; command goes first and tail second, and the
    // operation's row must count both.
    wm_addr_in[0] = const_cast<char*>(command);
    wm_addr_in[1] = const_cast<char*>(tail);
    return wm_call(wm_op_shell_write);
}

int16_t wm_shell_find(char* name_buffer) {
    wm_addr_in[0] = name_buffer;
    return wm_call(wm_op_shell_find);
}

int16_t wm_shell_environment(char** result, const char* name) {
    // The address of the caller's own pointer is passed in, so the answer arrives through result
    // and not through wm_addr_out.
    wm_addr_in[0] = result;
    wm_addr_in[1] = const_cast<char*>(name);
    return wm_call(wm_op_shell_environment);
}

int16_t wm_set_appearance(int16_t index, int16_t a, int16_t b, int16_t c, int16_t d) {
    wm_int_in[0] = index;
    // Four separate values in words 1 to 4, not a rectangle; word 0 selects the entry they belong
    // to.
    put_rect(1, a, b, c, d);
    return wm_call(wm_op_set_appearance);
}

int16_t wm_set_backdrop(MemoryForm* bitmap) {
    // Only the form's address is handed over; nothing is copied here.
    wm_addr_in[0] = bitmap;
    return wm_call(wm_op_set_backdrop);
}
