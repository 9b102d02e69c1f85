// The one header shared by the program and the environment it runs on,
// with its two tables of numbers: key codes and DOS error codes.
//
// The program raises "interrupts" by calling the trap entries below with a
// register image; the environment calls back into the program only through
// the drawing entry of user blocks and through interrupt vectors the program
// installs (DOS 25h).  Everything else each side keeps to itself.
//
// Pointer model: a far pointer is a native pointer.  Records keep the fields,
// order and integer widths of the original 16-bit layouts, but a pointer field
// is pointer-sized, so the byte size of a record may differ.  Files are never
// read by dumping these structs.  Where a pointer travels in 16-bit words
// (window fields 2 and 3, graphics control words 7.., global words 7..), it
// takes `ptr_words` words, low word first: see trap_put_ptr / trap_get_ptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "abi/dos_errors.h"
#include "abi/keys.h"

// ---------------------------------------------------------------- registers

// Register image for every trap.  The 16-bit registers are as DOS and the
// window manager define them.  Register pairs that carry an address are
// native pointer fields beside them; the segment words DS and ES are kept
// for completeness but carry no meaning on this side.
struct TrapRegs {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t carry;  // 1 when the service returned with the carry flag set
    void* ds_dx;     // DS:DX
    void* es_di;     // ES:DI
    void* ds_si;     // DS:SI
    void* es_bx;     // ES:BX
};

// The interrupts the program may raise.
extern "C" void trap_ef(TrapRegs* r);  // window manager (CX = 200) or graphics driver (CX = 0x473)
extern "C" void trap_21(TrapRegs* r);  // DOS
extern "C" void trap_67(TrapRegs* r);  // expanded memory
extern "C" void trap_2f(TrapRegs* r);  // multiplex (task manager on AH = 27h)
extern "C" void trap_10(TrapRegs* r);  // BIOS video, through the current vector 10h

// An interrupt vector as installed with DOS 25h and read with 35h: a native
// function taking the register image.  DOS 25h takes it in ds_dx, 35h gives
// it back in es_bx (for vector 67h, es_bx points at the expanded-memory
// driver's header instead: its device name stands at offset 10).
using TrapVector = void (*)(TrapRegs* r);

constexpr uint16_t trap_cx_wm = 200;
constexpr uint16_t trap_cx_gr = 0x473;

// Number of 16-bit words a native pointer occupies when carried in words.
constexpr int ptr_words = int(sizeof(void*) / sizeof(uint16_t));

inline void trap_put_ptr(int16_t* words, const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < ptr_words; ++i) words[i] = int16_t(uint16_t(v >> (16 * i)));
}
inline void* trap_get_ptr(const int16_t* words) {
    uintptr_t v = 0;
    for (int i = 0; i < ptr_words; ++i) v |= uintptr_t(uint16_t(words[i])) << (16 * i);
    return reinterpret_cast<void*>(v);
}

// ------------------------------------------------------ window manager block

// Parameter block of the window manager: six pointers to the arrays.
// control: operation, int_in count, int_out count, addr_in count, addr_out count.
struct WmParamBlock {
    int16_t* control;  // 5 words
    int16_t* global;   // 15 words, filled by the environment; words 7.. hold
                       // the loaded resource's base address (ptr_words words)
    int16_t* int_in;   // 16 words
    int16_t* int_out;  // 7 words
    void** addr_in;    // 2 pointers
    void** addr_out;   // 5 pointers
};

constexpr int wm_control_words = 5;
constexpr int wm_global_words = 15;
constexpr int wm_int_in_words = 16;
constexpr int wm_int_out_words = 7;
constexpr int wm_addr_in_count = 2;
constexpr int wm_addr_out_count = 5;
constexpr int wm_global_resource_word = 7;

// Operation numbers of the window manager (control word 0).
enum : int16_t {
    wm_op_open_application = 10,
    wm_op_close_application = 19,
    wm_op_wait_button = 21,
    wm_op_wait_timer = 24,
    wm_op_wait_events = 25,
    wm_op_set_double_click = 26,
    wm_op_menu_bar = 30,
    wm_op_menu_check = 31,
    wm_op_menu_enable = 32,
    wm_op_menu_title_normal = 33,
    wm_op_menu_drop_mode = 37,
    wm_op_object_add = 40,
    wm_op_object_draw = 42,
    wm_op_object_find = 43,
    wm_op_object_offset = 44,
    wm_op_object_order = 45,
    wm_op_object_edit = 46,
    wm_op_object_change = 47,
    wm_op_dialog_area = 51,
    wm_op_alert = 52,
    wm_op_error_alert = 53,
    wm_op_dialog_center = 54,
    wm_op_dialog_button = 56,
    wm_op_rubber_box = 70,
    wm_op_move_box = 72,
    wm_op_slide_box = 76,
    wm_op_graphics_handle = 77,
    wm_op_mouse_form = 78,
    wm_op_mouse_state = 79,
    wm_op_window_create = 100,
    wm_op_window_open = 101,
    wm_op_window_close = 102,
    wm_op_window_delete = 103,
    wm_op_window_get = 104,
    wm_op_window_set = 105,
    wm_op_window_find = 106,
    wm_op_window_update = 107,
    wm_op_window_calc = 108,
    wm_op_resource_load = 110,
    wm_op_resource_address = 112,
    wm_op_shell_write = 121,
    wm_op_shell_find = 124,
    wm_op_shell_environment = 125,
    wm_op_set_appearance = 132,
    wm_op_set_backdrop = 133,
};

// Item types of wm_resource_address.
enum : int16_t { rt_tree = 0, rt_bit_image = 4, rt_free_string = 5, rt_free_image = 16 };

// First word of wm_alert: the default button (Enter) in the low byte, the
// escape button in the high byte, 0 for none; buttons count from 1.
constexpr int16_t alert_buttons(int default_button, int escape_button = 0) {
    return int16_t(default_button | (escape_button << 8));
}

// Fields of wm_window_get / wm_window_set; rectangles are outer ones
// unless named work.
enum : int16_t {
    wf_title = 2,        // set: text pointer in the four words
    wf_info = 3,         // set: text pointer in the four words
    wf_work_area = 4,    // get; of window 0 the desktop below the menu bar
    wf_current = 5,      // get, set
    wf_previous = 6,     // get
    wf_full = 7,         // get: the maximum given at creation
    wf_hslide = 8,       // set: horizontal slider position 0..1000
    wf_vslide = 9,       // set: vertical slider position 0..1000
    wf_top = 10,         // get: the top window in word 1; set: top this one
    wf_first_rect = 11,  // get: visible rectangle list; width or height 0 ends it
    wf_next_rect = 12,
    wf_hslide_size = 15,  // get, set: 0..1000, -1 default
    wf_vslide_size = 16,
    wf_inactive = 18,     // set: 1 draws the frame inactive, 0 active
    wf_fulled = 19,       // set: the window takes the four words as its rectangle
    wf_top_quietly = 20,  // set: top the window; the keyboard and the old top stay as they were
};

// Window parts of wm_window_create and wm_window_calc.
enum : int16_t {
    wp_title = 0x0001,
    wp_closer = 0x0002,
    wp_fuller = 0x0004,
    wp_mover = 0x0008,
    wp_info = 0x0010,
    wp_sizer = 0x0020,
    wp_up = 0x0040,
    wp_down = 0x0080,
    wp_vslider = 0x0100,
    wp_left = 0x0200,
    wp_right = 0x0400,
    wp_hslider = 0x0800,
    wp_title_bar = wp_title | wp_closer | wp_fuller | wp_mover,
    wp_vbar = wp_up | wp_down | wp_vslider,
    wp_hbar = wp_left | wp_right | wp_hslider,
    wp_all = 0x0FFF,
};

// Directions of wm_window_calc.
enum : int16_t { calc_outer = 0, calc_work = 1 };

// Modes of wm_window_update.
enum : int16_t { update_end = 0, update_begin = 1, mouse_give_back = 2, mouse_take = 3 };

// Pointer forms of wm_mouse_form.
enum : int16_t {
    pointer_arrow = 0,
    pointer_busy = 2,
    pointer_flat_hand = 4,
    pointer_hide = 256,
    pointer_show = 257,
};

// Event bits of wm_wait_events: its mask and its result.
enum : int16_t {
    ev_keyboard = 0x01,
    ev_button = 0x02,
    ev_mouse_rect1 = 0x04,
    ev_mouse_rect2 = 0x08,
    ev_message = 0x10,
    ev_timer = 0x20,
};

// The message buffer: eight words, type in word 0, sender in word 1, the
// window's handle in word 3 (the menu title for msg_menu_selected, the item
// in word 4), the rest by type.
constexpr int msg_words = 8;
enum : int16_t {
    msg_menu_selected = 10,  // 3 title, 4 item
    msg_redraw = 20,         // 4..7 the area
    msg_topped = 21,         // 4, 5 where the window was clicked
    msg_closed = 22,
    msg_fulled = 23,
    msg_arrowed = 24,  // 4 an arrow_ code
    msg_hslid = 25,    // 4 the new position 0..1000
    msg_vslid = 26,
    msg_sized = 27,  // 4..7 the new outer rectangle
    msg_moved = 28,
    msg_untopped = 30,  // another window was topped
};

// Word 4 of msg_arrowed.
enum : int16_t {
    arrow_page_up = 0,
    arrow_page_down = 1,
    arrow_line_up = 2,
    arrow_line_down = 3,
    arrow_page_left = 4,
    arrow_page_right = 5,
    arrow_column_left = 6,
    arrow_column_right = 7,
};

// ---------------------------------------------------- graphics driver block

// control words: 0 operation; 1 points in; 2 points out (driver); 3 int_in
// words; 4 int_out words (driver); 5 sub-operation; 6 workstation handle;
// 7.. source MemoryForm pointer (ptr_words words); then the destination
// MemoryForm pointer (ptr_words words).
struct GrParamBlock {
    int16_t* control;  // gr_control_words words
    int16_t* int_in;   // 128 words
    int16_t* pts_in;   // 20 words (10 points)
    int16_t* int_out;  // 10 words
    int16_t* pts_out;  // 10 words
};

constexpr int gr_ctl_source = 7;
constexpr int gr_ctl_dest = gr_ctl_source + ptr_words;
constexpr int gr_control_words = gr_ctl_dest + ptr_words;
constexpr int gr_int_in_words = 128;
constexpr int gr_pts_in_words = 20;
constexpr int gr_int_out_words = 10;
constexpr int gr_pts_out_words = 10;

// Control words besides the two form pointers.
constexpr int gr_ctl_operation = 0;
constexpr int gr_ctl_points = 1;
constexpr int gr_ctl_points_out = 2;
constexpr int gr_ctl_integers = 3;
constexpr int gr_ctl_integers_out = 4;
constexpr int gr_ctl_escape = 5;
constexpr int gr_ctl_handle = 6;

// Operation numbers of the graphics driver (control word 0).
enum : int16_t {
    gr_op_escape = 5,
    gr_op_polyline = 6,
    gr_op_text = 8,
    gr_op_char_height = 12,
    gr_op_line_type = 15,
    gr_op_line_width = 16,
    gr_op_line_colour = 17,
    gr_op_font = 21,
    gr_op_text_colour = 22,
    gr_op_fill_interior = 23,
    gr_op_fill_style = 24,
    gr_op_fill_colour = 25,
    gr_op_write_mode = 32,
    gr_op_text_alignment = 39,
    gr_op_open_workstation = 100,
    gr_op_close_workstation = 101,
    gr_op_inquire_extended = 102,
    gr_op_line_ends = 108,
    gr_op_copy_raster = 109,
    gr_op_transform_raster = 110,
    gr_op_line_pattern = 113,
    gr_op_fill_rectangle = 114,
    gr_op_copy_raster_mono = 121,
    gr_op_clip = 129,
};

// Escapes of gr_op_escape (control word 5).
enum : int16_t { gr_esc_sound = 61, gr_esc_sound_mute = 62 };

// Raster description.  address null means the screen.  Standard format:
// planes one after another, each row width_words words, leftmost pixel in
// the most significant bit of each 16-bit word.  reserved[0] carries the
// desktop picture mode when a form is handed to wm_set_backdrop.
struct MemoryForm {
    void* address;
    int16_t width;
    int16_t height;
    int16_t width_words;
    int16_t standard;  // 1 standard format, 0 device format
    int16_t planes;
    int16_t reserved[3];
};

// ------------------------------------------------------------ object trees

struct TreeObject {
    int16_t next_link;
    int16_t first_child;
    int16_t last_child;
    uint16_t type;  // low byte base type, high byte extended type
    uint16_t object_flags;
    uint16_t object_state;
    uintptr_t spec;  // pointer, or box colours/border in the low 32 bits
    int16_t x, y, w, h;
};

// Base types.
enum : uint8_t {
    obj_box = 20,
    obj_text = 21,
    obj_boxed_text = 22,
    obj_image = 23,
    obj_user = 24,
    obj_ibox = 25,
    obj_button = 26,
    obj_boxchar = 27,
    obj_string = 28,
    obj_ftext = 29,
    obj_boxed_ftext = 30,
    obj_icon = 31,
    obj_title = 32,
    obj_colour_icon = 33,
};

// Flags.
enum : uint16_t {
    fl_selectable = 0x0001,
    fl_default = 0x0002,
    fl_exit = 0x0004,
    fl_editable = 0x0008,
    fl_radio = 0x0010,
    fl_last = 0x0020,
    fl_touch_exit = 0x0040,
    fl_hidden = 0x0080,
    fl_cancel = 0x0200,
    fl_nudge_y = 0x0400,
    fl_nudge_h = 0x0800,
    fl_look_3d = 0x1000,
    fl_look_colour = 0x2000,
};

// States.
enum : uint16_t {
    st_selected = 0x0001,
    st_crossed = 0x0002,
    st_checked = 0x0004,
    st_disabled = 0x0008,
    st_outlined = 0x0010,
    st_shadowed = 0x0020,
    st_focused = 0x0100,
    st_unfocusing = 0x0200,
};

// Colour word of boxes and texts (low 16 bits of a box spec):
//   bits 12-15 border colour, 8-11 text colour, 7 text replace (1) or
//   transparent (0), 4-6 fill pattern (0 hollow .. 7 solid), 0-3 fill colour.
// Box spec bits 16-23: signed border thickness (0 none, >0 inside, <0
// outside); bits 24-31: the character of a box character (type 27).

// Formatted-text record (types 21, 22, 29, 30).
struct TextRecord {
    char* text;    // buffer the program may write (text_len bytes)
    char* templ;   // '_' marks an editable place
    char* valid;   // one validation character per '_'
    int16_t font;  // 3 large, 5 small
    int16_t reserved1;
    int16_t just;     // 0 left, 1 right, 2 centre
    uint16_t colour;  // colour word as above
    int16_t reserved2;
    int16_t thickness;  // signed border thickness
    int16_t text_len;   // size of text, NUL included
    int16_t templ_len;  // size of templ, NUL included
};

// Icon record (types 31 and 33).  Type 31: mask and image point at raw
// one-plane bits.  Type 33: they point at MemoryForms (n planes; a mask bit
// of 1 keeps the background).  char_word: bits 12-15 foreground, 8-11
// background, 0-7 character.
struct IconRecord {
    void* mask;
    void* image;
    char* text;
    uint16_t char_word;
    int16_t char_x, char_y;
    int16_t icon_x, icon_y, icon_w, icon_h;
    int16_t text_x, text_y, text_w, text_h;
};

// Bit image record (type 23): one-plane bits, width in bytes.
struct BitImage {
    void* data;
    int16_t width_bytes;
    int16_t height;
    int16_t x, y;
    int16_t colour;
};

// What the window manager passes to a user-drawn object's entry.
struct DrawParams {
    TreeObject* tree;
    int16_t object;
    int16_t prev_state;
    int16_t state;
    int16_t x, y, w, h;
    int16_t clip_x, clip_y, clip_w, clip_h;
    uintptr_t parm;
};

// Drawing entry of a user block; returns the state bits the window manager
// still draws itself.
using DrawEntry = int16_t (*)(DrawParams* p);

struct UserBlock {
    DrawEntry draw;
    uintptr_t parm;
};

// ------------------------------------------------------------ program entry

// The program's own entry; the environment's main() calls it once per start
// of the shell.  Returns when the shell has ended.
int event_loop();
