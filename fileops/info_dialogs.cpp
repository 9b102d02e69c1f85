/*
 * Runs the program's modal dialogs and applies what the user entered. Each information or settings
 * routine fetches its tree from the resource, fills the objects from current values, hands the
 * tree to run_dialog and, unless the cancel button ended it, reads the objects back and acts on
 * them. The trees live on between calls, so the button that ended a dialog must be deselected
 * before the next run. Folder and drive counts go through count_folder, which leaves the byte
 * total in a variable shared by its callers. DOS failures are read from dos_regs after the call
 * and shown as an alert.
 */
#include "fileops/info_dialogs.h"

#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "fileops/engine.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"
#include "viewer/viewer.h"
#include "windows/display.h"
#include "windows/records.h"
#include "windows/text_utils.h"

// Messages handled after a dialog closes, so that what it covered is
// drawn again before the command goes on.
constexpr int repair_messages = 11;

// Each round waits for a message or a zero timer, so the loop ends even when nothing is queued. A
// timer return uses up a round too, which bounds the work at repair_messages waits.
void repair_behind_dialog() {
    for (int i = 0; i < repair_messages; ++i) {
        int16_t mx, my, buttons, shift, key, clicks;
        int16_t events = wm_wait_events(ev_message | ev_timer, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        msg_buffer, 0, 0, &mx, &my, &buttons, &shift, &key, &clicks);
        if (!(events & ev_message)) continue;
        // The viewer's window is not among those find_window knows, so a redraw for an unknown
        // handle goes to the viewer while it is open. Every other message, including other kinds
        // for an unknown handle, takes the normal dispatch.
        if (viewer_handle() && msg_buffer[0] == msg_redraw && !find_window(msg_buffer[3]))
            viewer_message(msg_buffer);
        else
            dispatch_message();
    }
}

// Returns -1 only for a null tree, because a -1 from the dialog loop means help and never leaves
// the function. The rectangle from centring is used for reserving, drawing and releasing alike, so
// it must not change in between.
int16_t run_dialog(TreeObject* tree, int16_t edit, int16_t help, int16_t release) {
    if (!tree) return -1;
    Rect r;
    wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
    wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    // Has to happen before the tree is drawn, or the button would still appear. Object 0 is the
    // root, so only a result above 0 counts as a button found.
    if (help == -1) {
        int16_t button = find_by_ext_type(tree, 0, ext_help);
        if (button > 0) tree[button].object_flags |= fl_hidden;
    }
    wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    // F1 still answers -1 in a dialog without help; it shows nothing then
    // and the dialog goes on.
    int16_t exit;
    // After help the same tree is entered again at the same edit object, so selections and text
    // made so far are kept.
    while ((exit = dialog_loop(tree, edit)) == -1) {
        if (help != -1) show_help(help);
    }
    // Giving the area back only leads to redraw messages; the screen is repaired when those are
    // handled, hence the call right after it. A caller passing 0 has to do both itself.
    if (release) {
        wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        repair_behind_dialog();
    }
    return exit;
}

// Clears the whole state of the object handed in, not of the one returned, so it suits dialogs
// where that object is the closing button. Nothing is cleared for a null tree or for object 0.
int16_t run_dialog_and_clear(TreeObject* tree, int16_t object, int16_t help) {
    int16_t exit = run_dialog(tree, object, help, 1);
    if (tree && object > 0) tree[object].object_state = 0;
    return exit;
}

// Stays null when the lookup stores no address, so callers test the result before touching the
// tree.
static TreeObject* tree_at(int16_t index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

// Changes the selected bit alone; other state bits of the object are kept.
static void select_if(TreeObject* tree, int16_t obj, int on) {
    if (on)
        tree[obj].object_state |= st_selected;
    else
        tree[obj].object_state &= uint16_t(~st_selected);
}

// Yields exactly 0 or 1, so the result can be stored directly as a setting.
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

// Returns 1 when the settings were taken over and 0 on cancel or without a tree. The objects are
// set from the live settings on each opening, so selections left behind by a cancelled run do not
// show up next time.
int preferences() {
    TreeObject* tree = tree_at(tree_preferences);
    if (!tree) return 0;
    select_if(tree, obj_preferences_confirm_delete, confirm_delete);
    select_if(tree, obj_preferences_confirm_copy, confirm_copy);
    select_if(tree, obj_preferences_confirm_replace, confirm_replace);
    select_if(tree, obj_preferences_save_on_exit, save_on_exit);
    select_if(tree, obj_preferences_menus_on_click, menu_drop_mode);
    // A second argument of 0 only asks for the speed; 1, used further down, sets it. The answer is
    // an index into speed_buttons, so 2 selects the third button.
    int16_t speed = wm_set_double_click(0, 0);
    for (int i = 0; i < speed_count; ++i) select_if(tree, speed_buttons[i], i == speed);
    // The box means sound on while the call reports muted, so the value is inverted here and again
    // when it is written back.
    select_if(tree, obj_preferences_sound, !gr_sound_mute(sound_ask));

    int16_t exit = run_dialog(tree, obj_preferences_confirm_delete, help_preferences, 1);
    if (exit > 0) tree[exit & 0x7FFF].object_state &= uint16_t(~st_selected);
    // Nothing before this point changes a setting, which is what makes cancel free of effects.
    if ((exit & 0x7FFF) == obj_preferences_cancel) return 0;

    confirm_delete = selected(tree, obj_preferences_confirm_delete);
    confirm_copy = selected(tree, obj_preferences_confirm_copy);
    confirm_replace = selected(tree, obj_preferences_confirm_replace);
    save_on_exit = selected(tree, obj_preferences_save_on_exit);
    // The value the call returns is stored, not the one requested.
    menu_drop_mode = uint8_t(wm_menu_drop_mode(selected(tree, obj_preferences_menus_on_click), 1));
    // The position of the first selected button is the speed. With none selected,
    // double_click_speed stays as it was.
    for (int i = 0; i < speed_count; ++i) {
        if (!selected(tree, speed_buttons[i])) continue;
        double_click_speed = uint8_t(wm_set_double_click(int16_t(i), 1));
        break;
    }
    gr_sound_mute(selected(tree, obj_preferences_sound) ? 0 : 1);
    return 1;
}

// Drops the top bit so the result can index the tree and be compared with object numbers: 0x8005
// becomes 5. The tree must be non-null, since the -1 of run_dialog would turn into index 0x7FFF.
static int16_t exit_of(TreeObject* tree, int16_t exit) {
    exit &= 0x7FFF;
    if (exit > 0) tree[exit].object_state &= uint16_t(~st_selected);
    return exit;
}

// A name typed into a dialog becomes a path component: only a legal 8.3
// name passes, so that no separator, "." or ".." and no wildcard leads the
// rename out of its folder.
int legal_name(const char* name) {
    // base counts the characters before the dot; ext is -1 until the dot is seen, then counts
    // those after it. "README.TXT" ends with base 6 and ext 3. "." and ".." fail at their first
    // dot because base is still 0, and a second dot fails because ext is no longer negative.
    int base = 0, ext = -1;
    for (const char* p = name; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c == '.') {
            if (ext >= 0 || base == 0) return 0;
            ext = 0;
            continue;
        }
        // The byte is unsigned here, so characters above 0x7F pass; as signed values they would be
        // negative and fail the test against the blank.
        if (c <= ' ' || find_char("\"*+,/:;<=>?[\\]|", c)) return 0;
        if (ext >= 0) {
            if (++ext > 3) return 0;
        } else if (++base > 8) {
            return 0;
        }
    }
    return base > 0;
}

static int refuse_name(const char* name) {
    help_alert_text(alert_buttons(1), alert_bad_name, name);
    return 0;
}

// Puts a name at the mask's place of a path ("C:\\DIR\\*.*" -> "C:\\DIR\\NAME");
// 0 when it does not fit.
static int name_at_mask(char* path, int mask_at, const char* name) {
    // Cutting at mask_at first drops whatever stood there, so the same buffer can be given another
    // name later.
    path[mask_at] = 0;
    return append_text_bounded(path, name, dos_path_size);
}

// Index just after the last backslash: 7 for "C:\DIR\*.*". Without a backslash it is 0 and the
// name replaces the whole text. The search knows double-byte characters, whose second byte may
// equal a backslash.
static int mask_place(const char* path_spec) {
    const char* last = find_last_char_dbcs(path_spec, '\\');
    return last ? int(last - path_spec) + 1 : 0;
}

// Bytes of the last count_folder.
static uint32_t counted_bytes;

// The byte total goes to counted_bytes and is overwritten by the next count, so callers use it
// before counting again. On failure neither object is changed.
int count_folder(TreeObject* tree, int16_t files_object, int16_t folders_object, const char* path) {
    uint32_t files = 0, folders = 0;
    if (!count_tree(path, &files, &folders, &counted_bytes)) return 0;
    // The walk counts the folder itself.
    set_object_text(tree, files_object, format_size(files));
    // The test for 0 keeps the unsigned subtraction from wrapping to 4294967295.
    set_object_text(tree, folders_object, format_size(folders ? folders - 1 : 0));
    return 1;
}

// Renames first, then sets the attributes under whichever name the file has by then. The entry is
// updated only after the matching DOS call succeeded, so it keeps describing the file on disk. A
// refused name ends the function before either change.
int file_information(const char* path_spec, FileEntry* e) {
    TreeObject* tree = tree_at(tree_file_information);
    if (!tree || !e) return 0;
    char old_path[dos_path_size], new_path[dos_path_size];
    copy_text(old_path, path_spec, sizeof old_path);
    copy_text(new_path, path_spec, sizeof new_path);
    int at = mask_place(path_spec);
    char field[16];
    name_to_field(e->name, field);
    set_object_text(tree, obj_file_information_name, field);
    set_object_text(tree, obj_file_information_date, format_date(e->date));
    set_object_text(tree, obj_file_information_time, format_time(e->time));
    set_object_text(tree, obj_file_information_size, format_size(e->size));
    int read_only = (e->attributes & attr_read_only) != 0;
    select_if(tree, obj_file_information_read_only, read_only);
    select_if(tree, obj_file_information_read_and_write, !read_only);

    int16_t exit = exit_of(tree, run_dialog(tree, obj_file_information_name, help_file_information, 1));
    if (exit == obj_file_information_cancel) return 0;

    char name[16];
    get_object_text(tree, obj_file_information_name, field, sizeof field);
    field_to_name(field, name);
    // An emptied name field counts as no rename.
    if (!name[0]) copy_text(name, e->name, sizeof name);
    if (!name_at_mask(old_path, at, e->name)) return 0;
    int answer = 1;
    // From here on, every way out has to call show_busy(0).
    show_busy(1);
    // After a failed rename the attributes go to the old name.
    char* target = old_path;
    if (std::strcmp(name, e->name) != 0) {
        if (!legal_name(name)) {
            show_busy(0);
            return refuse_name(name);
        }
        if (!name_at_mask(new_path, at, name)) {
            show_busy(0);
            return refuse_name(name);
        }
        rename_file(old_path, new_path);
        if (dos_regs.carry) {
            wm_error_alert(int16_t(dos_regs.ax));
            answer = 0;
        } else {
            copy_text(e->name, name, sizeof e->name);
            target = new_path;
        }
    }
    // Starts from the entry's attributes and changes only the read-only bit, so comparing with the
    // old value tells whether a call is needed at all.
    uint8_t wanted =
        uint8_t(selected(tree, obj_file_information_read_only) ? e->attributes | attr_read_only
                                                               : e->attributes & ~attr_read_only);
    if (wanted != e->attributes) {
        // Only the bits the attribute call takes; the listing's own marks stay.
        file_attributes(target, 1,
                        uint16_t(wanted & (attr_read_only | attr_hidden | attr_system | attr_archive)));
        if (dos_regs.carry) {
            wm_error_alert(int16_t(dos_regs.ax));
            answer = 0;
        } else {
            e->attributes = wanted;
        }
    }
    show_busy(0);
    return answer;
}

// Counts the tree before the dialog opens, so a failed count means no dialog. old_path serves
// twice: with "\*.*" added for the count, then cut back to the plain folder path for the rename.
int folder_information(const char* path_spec, FileEntry* e) {
    TreeObject* tree = tree_at(tree_folder_information);
    if (!tree || !e) return 0;
    char old_path[dos_path_size], new_path[dos_path_size];
    copy_text(old_path, path_spec, sizeof old_path);
    copy_text(new_path, path_spec, sizeof new_path);
    int at = mask_place(path_spec);
    char field[16];
    name_to_field(e->name, field);
    set_object_text(tree, obj_folder_information_name, field);
    if (!name_at_mask(old_path, at, e->name) || !append_text_bounded(old_path, "\\*.*", dos_path_size)) {
        help_alert(alert_buttons(1), alert_folders_too_deep);
        return 0;
    }
    show_busy(1);
    int counted =
        count_folder(tree, obj_folder_information_file_count, obj_folder_information_folder_count, old_path);
    show_busy(0);
    if (!counted) return 0;
    set_object_text(tree, obj_folder_information_date, format_date(e->date));
    set_object_text(tree, obj_folder_information_time, format_time(e->time));
    set_object_text(tree, obj_folder_information_bytes_in_files, format_size(counted_bytes));

    int16_t exit = exit_of(tree, run_dialog(tree, obj_folder_information_name, help_folder_information, 1));
    if (exit == obj_folder_information_cancel) return 0;

    char name[16];
    get_object_text(tree, obj_folder_information_name, field, sizeof field);
    field_to_name(field, name);
    // Removes the "\*.*" added for the count. The result needs no test, as the same name already
    // fitted with the longer ending.
    name_at_mask(old_path, at, e->name);
    if (!name[0] || std::strcmp(name, e->name) == 0) return 1;
    if (!legal_name(name) || !name_at_mask(new_path, at, name)) return refuse_name(name);
    show_busy(1);
    rename_file(old_path, new_path);
    show_busy(0);
    if (dos_regs.carry) {
        wm_error_alert(int16_t(dos_regs.ax));
        return 0;
    }
    copy_text(e->name, name, sizeof e->name);
    return folder_renamed_answer;
}

// Answers 1 on every path, including a failed count, in which case no dialog appears.
int drive_information(char drive) {
    TreeObject* tree = tree_at(tree_drive_information);
    if (!tree) return 1;
    char root[8] = {drive, ':', '\\', '*', '.', '*', 0};
    show_busy(1);
    int counted =
        count_folder(tree, obj_drive_information_file_count, obj_drive_information_folder_count, root);
    if (counted) {
        char letter[2] = {drive, 0};
        set_object_text(tree, obj_drive_information_drive_letter, letter);
        char label[volume_label_size];
        // Drive numbers start at 1 and either letter case is accepted: 'A' gives 1, 'c' gives 3.
        int number = (drive >= 'a' ? drive - 'a' : drive - 'A') + 1;
        volume_label(number, label);
        // Labels come blank-padded to eleven characters.
        for (int n = text_length(label); n > 0 && label[n - 1] == ' ';) label[--n] = 0;
        set_object_text(tree, obj_drive_information_volume_label, label);
        set_object_text(tree, obj_drive_information_bytes_in_files, format_size(counted_bytes));
        uint32_t total = 0, free_bytes = 0;
        free_space(number, &total, &free_bytes);
        set_object_text(tree, obj_drive_information_bytes_free, format_size(free_bytes));
    }
    show_busy(0);
    if (counted) run_dialog_and_clear(tree, obj_drive_information_close, help_drive_information);
    return 1;
}

// Setting bit 0x20 folds capitals to small letters, so "APP" and "app" both match. Shorter texts
// are turned away first, since the pointer would otherwise start before the path.
static int ends_with_app(const char* path) {
    int n = text_length(path);
    if (n < 3) return 0;
    const char* p = path + n - 3;
    return (p[0] | 0x20) == 'a' && (p[1] | 0x20) == 'p' && (p[2] | 0x20) == 'p';
}

// Without a program the choice comes from the open-with dialog and the parameters start empty.
// With one, an APP program is answered without a dialog unless TOLBERN_SINGLE is set; in that
// build it gets the parameters dialog like the rest and *app stays 0.
int ask_parameters(const char* program, const char* parameters, char* out_program, int program_size,
                   char* out_parameters, int parameters_size, int* app) {
    if (app) *app = 0;
    if (!program) {
        int is_app = 0;
        if (!ask_open_with(&is_app)) return 0;
        if (app) *app = is_app;
        // ask_open_with leaves the chosen program in cmd_buffer, so it is copied out before
        // anything else can use that buffer.
        if (out_program) copy_text(out_program, cmd_buffer, program_size);
        if (out_parameters && parameters_size > 0) out_parameters[0] = 0;
        return 1;
    }
#if !TOLBERN_SINGLE
    if (ends_with_app(program)) {
        if (out_program) copy_text(out_program, program, program_size);
        if (out_parameters && parameters_size > 0)
            copy_text(out_parameters, parameters ? parameters : "", parameters_size);
        if (app) *app = 1;
        return 1;
    }
#endif
    TreeObject* tree = tree_at(tree_program_parameters);
    if (!tree) return 0;
    char name[dos_path_size];
    const char* last = find_last_char_dbcs(program, '\\');
    copy_text(name, last ? last + 1 : program, sizeof name);
    // Works on the local copy used for display; out_program still receives the path as it was
    // passed in.
    password_hooks.strip_password(name);
    char field[16];
    name_to_field(name, field);
    set_object_text(tree, obj_program_parameters_program_name, field);
    set_object_text(tree, obj_program_parameters_parameters, parameters ? parameters : "");
    int16_t exit =
        exit_of(tree, run_dialog(tree, obj_program_parameters_parameters, help_program_parameters, 1));
    // The out buffers are written only after this test, so a cancelled dialog leaves them
    // untouched.
    if (exit == obj_program_parameters_cancel) return 0;
    if (out_program) copy_text(out_program, program, program_size);
    if (out_parameters)
        get_object_text(tree, obj_program_parameters_parameters, out_parameters, parameters_size);
    return 1;
}
