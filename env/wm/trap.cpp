// The window manager's trap entry: checks the parameter block and hands
// each operation to the file that owns it.
#include "wm/wm_trap.h"

#include <cstring>

#include "display/display.h"
#include "host/options.h"
#include "res/loader.h"
#include "script/script.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Serves as the single entry through which programs call the window manager, together with its
// startup, shutdown and handover. A call is looked up by number in a table, its counts are
// checked, and its arguments are copied into a local Call that the handler reads and answers in;
// the answers are then copied back. One loaded resource is shared between calls: loading replaces
// it, address lookups read it, and stopping unloads it. Startup needs an open screen and must run
// before calls arrive, since it resets the state that the handlers use.
static void* loaded_resource = nullptr;

void refuse(const char* call, const char* why) { host::log("wm: %s refused: %s", call, why); }

// Resets all shared window manager state, so it can run again after stop. It returns false when
// the screen is closed or the script cannot be started; error may be null in the first case.
bool start(const host::Options& o, std::string* error) {
    if (!gr::screen_is_open()) {
        if (error) *error = "the screen is not open";
        return false;
    }
    compute_metrics();
    stack = WindowStack();
    events = EventState();
    menu = MenuState();
    dialog = DialogState();
    alert = AlertState();
    // Resetting the counts is enough to empty the log, because the run slots are reused and
    // overwritten as new text is drawn.
    text_log.count = 0;
    text_log.pending_from = 0;
    // The value -2 makes the text observer work out the owning window from the centre of each run;
    // other values are taken as the owner directly.
    text_log.owner = -2;
    shown_trees.count = 0;
    appearance_reset();
    shell_setup();
    shell.recorded = false;
    texts_install();
    reset_messages();
    // A script that is already under way is left alone, so a second start does not begin it anew.
    if (o.headless && !o.script.empty() && !script::started()) {
        if (!script::start(o.script, error)) return false;
    }
    // Drawing comes last because the text observer must already be installed for text drawn here
    // to be logged.
    draw_desktop(screen_rect());
    return true;
}

void stop() {
    if (loaded_resource) {
        res::unload(loaded_resource);
        // Clearing the pointer keeps a second stop from unloading the same block twice, and makes
        // later address lookups refuse.
        loaded_resource = nullptr;
    }
    menu.visible = false;
    menu.tree = nullptr;
    // The shell's trees end with it; a dump taken while a handed-over
    // program runs must not read them.
    shown_trees.count = 0;
}

// Hands a recorded request over once: the flag is cleared even when out is null, so a second call
// returns false until another request is recorded.
bool take_handover(Handover* out) {
    if (!shell.recorded) return false;
    shell.recorded = false;
    if (out) {
        out->dos_command = shell.command;
        out->tail = shell.tail;
        out->graphic = shell.graphic;
    }
    return true;
}

static void op_open_application(Call& c) {
    // AppInfo: word 0 is the size the program gives; word 1 the resource choice.
    int16_t* info = static_cast<int16_t*>(c.addr_in[0]);
    if (info) {
        int size = info[0];
        // The size counts bytes, so a word is written only if the program's block reaches it. A
        // size of 4 covers words 0 and 1 and leaves info[2] untouched; a size of 6 covers all
        // three.
        if (size >= 4) info[1] = gr::screen().colours == 2 ? 0 : 1;
        if (size >= 6) info[2] = int16_t(gr::screen().colours);
    }
    for (int i = 0; i < wm_global_words; ++i) c.global[i] = 0;
    c.global[0] = 0x0140;
    c.global[1] = 1;
    c.global[2] = int16_t(events.app_id);
    // The loop above wiped the pointer words too, so the resource pointer is stored again; it is
    // null when nothing is loaded.
    trap_put_ptr(c.global + wm_global_resource_word, loaded_resource);
    c.out[0] = int16_t(events.app_id);
}

static void op_resource_load(Call& c) {
    const char* name = static_cast<const char*>(c.addr_in[0]);
    // The terminator must lie within the first 256 bytes, which limits a name to 255 characters
    // and keeps an unterminated one from reaching the loader.
    if (!name || !std::memchr(name, 0, 256)) {
        refuse("wm_resource_load", "no file name");
        return;
    }
    std::string error;
    void* block = res::load(name, &error);
    if (!block) {
        host::log("wm: wm_resource_load %s: %s", name, error.c_str());
        return;
    }
    // The old resource goes only once the new one has loaded, so a failed load leaves the old one
    // usable. Success invalidates the earlier block, and with it addresses that point into it.
    if (loaded_resource) res::unload(loaded_resource);
    loaded_resource = block;
    trap_put_ptr(c.global + wm_global_resource_word, loaded_resource);
    c.out[0] = 1;
}

static void op_resource_address(Call& c) {
    // Set first so that each refusal below hands back a null address instead of leaving the
    // program's old value in place.
    c.addr_out[0] = nullptr;
    if (!loaded_resource) {
        refuse("wm_resource_address", "no resource loaded");
        return;
    }
    int type = c.in[0];
    if (type != res::type_tree && type != res::type_bit_image && type != res::type_free_string &&
        type != res::type_free_image) {
        refuse("wm_resource_address", "unknown type");
        return;
    }
    void* p = res::address(loaded_resource, type, c.in[1]);
    c.addr_out[0] = p;
    c.out[0] = p ? 1 : 0;
}

// One row per operation. in and addr_in are the fewest arguments accepted, out is the fewest
// answer words written back, and addr_out is the number of addresses written back.
struct OpEntry {
    int number;
    void (*fn)(Call& c);
    const char* name;
    int in, out, addr_in, addr_out;
};

// Rows are found by number, so their order is free, but a number must appear once: the search
// keeps the last match.
static const OpEntry ops[] = {
    {wm_op_open_application, op_open_application, "wm_open_application", 0, 1, 1, 0},
    {wm_op_close_application, op_close_application, "wm_close_application", 0, 1, 0, 0},
    {wm_op_wait_button, op_wait_button, "wm_wait_button", 3, 5, 0, 0},
    {wm_op_wait_timer, op_wait_timer, "wm_wait_timer", 2, 1, 0, 0},
    {wm_op_wait_events, op_wait_events, "wm_wait_events", 16, 7, 1, 0},
    {wm_op_set_double_click, op_set_double_click, "wm_set_double_click", 2, 1, 0, 0},
    {wm_op_menu_bar, op_menu_bar, "wm_menu_bar", 1, 1, 1, 0},
    {wm_op_menu_check, op_menu_check, "wm_menu_check", 2, 1, 1, 0},
    {wm_op_menu_enable, op_menu_enable, "wm_menu_enable", 2, 1, 1, 0},
    {wm_op_menu_title_normal, op_menu_title_normal, "wm_menu_title_normal", 2, 1, 1, 0},
    {wm_op_menu_drop_mode, op_menu_drop_mode, "wm_menu_drop_mode", 2, 1, 0, 0},
    {wm_op_object_add, op_object_add, "wm_object_add", 2, 1, 1, 0},
    {wm_op_object_draw, op_object_draw, "wm_object_draw", 6, 1, 1, 0},
    {wm_op_object_find, op_object_find, "wm_object_find", 4, 1, 1, 0},
    {wm_op_object_offset, op_object_offset, "wm_object_offset", 1, 3, 1, 0},
    {wm_op_object_order, op_object_order, "wm_object_order", 2, 1, 1, 0},
    {wm_op_object_edit, op_object_edit, "wm_object_edit", 4, 2, 1, 0},
    {wm_op_object_change, op_object_change, "wm_object_change", 8, 1, 1, 0},
    {wm_op_dialog_area, op_dialog_area, "wm_dialog_area", 9, 1, 0, 0},
    {wm_op_alert, op_alert, "wm_alert", 1, 1, 1, 0},
    {wm_op_error_alert, op_error_alert, "wm_error_alert", 1, 1, 0, 0},
    {wm_op_dialog_center, op_dialog_center, "wm_dialog_center", 0, 5, 1, 0},
    {wm_op_dialog_button, op_dialog_button, "wm_dialog_button", 2, 2, 1, 0},
    {wm_op_rubber_box, op_rubber_box, "wm_rubber_box", 4, 3, 0, 0},
    {wm_op_move_box, op_move_box, "wm_move_box", 6, 1, 0, 0},
    {wm_op_slide_box, op_slide_box, "wm_slide_box", 3, 1, 1, 0},
    {wm_op_graphics_handle, op_graphics_handle, "wm_graphics_handle", 0, 5, 0, 0},
    {wm_op_mouse_form, op_mouse_form, "wm_mouse_form", 1, 1, 0, 0},
    {wm_op_mouse_state, op_mouse_state, "wm_mouse_state", 0, 5, 0, 0},
    {wm_op_window_create, op_window_create, "wm_window_create", 5, 1, 0, 0},
    {wm_op_window_open, op_window_open, "wm_window_open", 5, 1, 0, 0},
    {wm_op_window_close, op_window_close, "wm_window_close", 1, 1, 0, 0},
    {wm_op_window_delete, op_window_delete, "wm_window_delete", 1, 1, 0, 0},
    {wm_op_window_get, op_window_get, "wm_window_get", 2, 5, 0, 0},
    {wm_op_window_set, op_window_set, "wm_window_set", 6, 1, 0, 0},
    {wm_op_window_find, op_window_find, "wm_window_find", 2, 1, 0, 0},
    {wm_op_window_update, op_window_update, "wm_window_update", 1, 1, 0, 0},
    {wm_op_window_calc, op_window_calc, "wm_window_calc", 6, 5, 0, 0},
    {wm_op_resource_load, op_resource_load, "wm_resource_load", 0, 1, 1, 0},
    {wm_op_resource_address, op_resource_address, "wm_resource_address", 2, 1, 0, 1},
    {wm_op_shell_write, op_shell_write, "wm_shell_write", 3, 1, 2, 0},
    {wm_op_shell_find, op_shell_find, "wm_shell_find", 0, 1, 1, 0},
    {wm_op_shell_environment, op_shell_environment, "wm_shell_environment", 0, 1, 2, 0},
    {wm_op_set_appearance, op_set_appearance, "wm_set_appearance", 5, 0, 0, 0},
    {wm_op_set_backdrop, op_set_backdrop, "wm_set_backdrop", 1, 0, 1, 0},
};

}  // namespace wm

using namespace wm;

void wm_trap(WmParamBlock* pb) {
    if (!pb || !pb->control || !pb->int_in || !pb->int_out || !pb->global || !pb->addr_in || !pb->addr_out) {
        host::log("wm: call refused: incomplete parameter block");
        return;
    }
    int16_t* ctl = pb->control;
    // Failure is the default answer, so each refusal below can simply return.
    pb->int_out[0] = 0;
    const OpEntry* e = nullptr;
    for (const OpEntry& o : ops) {
        if (o.number == ctl[0]) e = &o;
    }
    if (!e) {
        host::log("wm: operation %d refused: unknown", ctl[0]);
        return;
    }
    // Operations whose failure result is -1.
    if (e->number == wm_op_object_find || e->number == wm_op_window_create) pb->int_out[0] = -1;
    // The counts are signed program input and size the copies below; a negative one would turn
    // into a huge length in memcpy.
    if (ctl[1] < 0 || ctl[1] > wm_int_in_words || ctl[2] < 0 || ctl[2] > wm_int_out_words || ctl[3] < 0 ||
        ctl[3] > wm_addr_in_count) {
        refuse(e->name, "counts beyond the arrays");
        return;
    }
    if (ctl[1] < e->in || ctl[3] < e->addr_in) {
        refuse(e->name, "too few arguments");
        return;
    }
    // Work on copies so that an operation never reads past what was passed.
    Call c;
    // Arguments beyond the passed count read as zero, and answer words a handler leaves alone go
    // back as zero.
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.in, pb->int_in, sizeof(int16_t) * ctl[1]);
    for (int i = 0; i < ctl[3]; ++i) c.addr_in[i] = pb->addr_in[i];
    c.global = pb->global;
    c.name = e->name;
    e->fn(c);
    // The larger count wins, capped at the array size. A program that passes 1 to wm_window_get
    // still gets 5 words, so its int_out must have room for them.
    int outs = ctl[2] > e->out ? ctl[2] : e->out;
    if (outs > wm_int_out_words) outs = wm_int_out_words;
    std::memcpy(pb->int_out, c.out, sizeof(int16_t) * outs);
    // Word 4 is not a count the program keeps (its binding puts the next
    // operation's first count there): the operation says what it answers.
    for (int i = 0; i < e->addr_out; ++i) pb->addr_out[i] = c.addr_out[i];
}
