#include "fileops/info_dialogs.h"

#include "config/desktop.h"
#include "core/desktop.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"
#include "viewer/viewer.h"
#include "windows/records.h"

// Messages handled after a dialog closes, so that what it covered is
// drawn again before the command goes on.
constexpr int repair_messages = 11;

void repair_behind_dialog() {
    for (int i = 0; i < repair_messages; ++i) {
        int16_t mx, my, buttons, shift, key, clicks;
        int16_t events = wm_wait_events(ev_message | ev_timer, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        msg_buffer, 0, 0, &mx, &my, &buttons, &shift, &key, &clicks);
        if (!(events & ev_message)) continue;
        if (viewer_handle() && msg_buffer[0] == msg_redraw && !find_window(msg_buffer[3]))
            viewer_message(msg_buffer);
        else
            dispatch_message();
    }
}

int16_t run_dialog(TreeObject* tree, int16_t edit, int16_t help, int16_t release) {
    if (!tree) return -1;
    Rect r;
    wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
    wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    if (help == -1) {
        int16_t button = find_by_ext_type(tree, 0, ext_help);
        if (button > 0) tree[button].object_flags |= fl_hidden;
    }
    wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    // F1 still answers -1 in a dialog without help; it shows nothing then
    // and the dialog goes on.
    int16_t exit;
    while ((exit = dialog_loop(tree, edit)) == -1) {
        if (help != -1) show_help(help);
    }
    if (release) {
        wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        repair_behind_dialog();
    }
    return exit;
}

int16_t run_dialog_and_clear(TreeObject* tree, int16_t object, int16_t help) {
    int16_t exit = run_dialog(tree, object, help, 1);
    if (tree && object > 0) tree[object].object_state = 0;
    return exit;
}

static TreeObject* tree_at(int16_t index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

static void select_if(TreeObject* tree, int16_t obj, int on) {
    if (on)
        tree[obj].object_state |= st_selected;
    else
        tree[obj].object_state &= uint16_t(~st_selected);
}

static uint8_t selected(const TreeObject* tree, int16_t obj) {
    return (tree[obj].object_state & st_selected) != 0;
}

// The speeds 0 to 4 in the order of their radio buttons.
static const int16_t speed_buttons[] = {obj_preferences_speed_1, obj_preferences_speed_2,
                                        obj_preferences_speed_3, obj_preferences_speed_4,
                                        obj_preferences_speed_5};
constexpr int speed_count = int(sizeof speed_buttons / sizeof speed_buttons[0]);

// Sound escape requests: ask, or set muted (1) or sounding (0).
constexpr int16_t sound_ask = -1;

int preferences() {
    TreeObject* tree = tree_at(tree_preferences);
    if (!tree) return 0;
    select_if(tree, obj_preferences_confirm_delete, confirm_delete);
    select_if(tree, obj_preferences_confirm_copy, confirm_copy);
    select_if(tree, obj_preferences_confirm_replace, confirm_replace);
    select_if(tree, obj_preferences_save_on_exit, save_on_exit);
    select_if(tree, obj_preferences_menus_on_click, menu_drop_mode);
    int16_t speed = wm_set_double_click(0, 0);
    for (int i = 0; i < speed_count; ++i) select_if(tree, speed_buttons[i], i == speed);
    select_if(tree, obj_preferences_sound, !gr_sound_mute(sound_ask));

    int16_t exit = run_dialog(tree, obj_preferences_confirm_delete, help_preferences, 1);
    if (exit > 0) tree[exit & 0x7FFF].object_state &= uint16_t(~st_selected);
    if ((exit & 0x7FFF) == obj_preferences_cancel) return 0;

    confirm_delete = selected(tree, obj_preferences_confirm_delete);
    confirm_copy = selected(tree, obj_preferences_confirm_copy);
    confirm_replace = selected(tree, obj_preferences_confirm_replace);
    save_on_exit = selected(tree, obj_preferences_save_on_exit);
    menu_drop_mode = uint8_t(wm_menu_drop_mode(selected(tree, obj_preferences_menus_on_click), 1));
    for (int i = 0; i < speed_count; ++i) {
        if (!selected(tree, speed_buttons[i])) continue;
        double_click_speed = uint8_t(wm_set_double_click(int16_t(i), 1));
        break;
    }
    gr_sound_mute(selected(tree, obj_preferences_sound) ? 0 : 1);
    return 1;
}
