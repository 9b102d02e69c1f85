// Menu commands and the menu's item states.

#include "core/menus.h"

#include <cstring>

#include "aux/icon_dialogs.h"
#include "aux/saver.h"
#include "aux/schemes.h"
#include "aux/tasks.h"
#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/find.h"
#include "core/mouse.h"
#include "core/navigation.h"
#include "fileops/engine.h"
#include "fileops/info_dialogs.h"
#include "fileops/passwords.h"
#include "imaging/bitmaps.h"
#include "launch/format.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/graphics.h"
#include "viewer/viewer.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/selection.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Carries out the menu commands and keeps the item states in step with the selection. A command
// handler looks up the current window's record, finds the first selected object and hands the work
// to a dialog, the file operations, the launcher or the viewer. A result of 1 from file_menu ends
// the program; with 0 it recomputes the states through refresh_menu_states before returning.
// Object numbers become file entries through entry_for_object, and an entry's assignment decides
// which items apply to it. This flag is set while the viewer runs, so that a refresh in the
// meantime keeps View file off.
int16_t viewing;

// Item lists, zero-terminated.
static const uint8_t list_separators[] = {
    obj_menu_file_rule_2,    obj_menu_file_rule_3,    obj_menu_view_rule_2,
    obj_menu_options_rule_1, obj_menu_view_rule_3,    obj_menu_view_rule_1,
    obj_menu_options_rule_2, obj_menu_options_rule_3, 0};
// The lists name what to switch off, so an item missing from a list stays available. Here that
// leaves Icon usable, which list_other_file takes away.
static const uint8_t list_program_file[] = {obj_menu_format_disk, 0};
static const uint8_t list_other_file[] = {obj_menu_format_disk, obj_menu_icon, 0};
static const uint8_t list_folder[] = {obj_menu_format_disk, obj_menu_view_file, 0};
// The one list for a single kind of entry that leaves Format out, so formatting stays possible for
// a drive in slot 1.
static const uint8_t list_floppy_drive[] = {obj_menu_password, obj_menu_view_file, obj_menu_icon, 0};
static const uint8_t list_other_drive[] = {obj_menu_password, obj_menu_view_file, obj_menu_format_disk,
                                           obj_menu_icon, 0};
static const uint8_t list_nothing_selected[] = {obj_menu_open,   obj_menu_information,   obj_menu_format_disk,
                                                obj_menu_delete, obj_menu_copy_to_other, obj_menu_password,
                                                obj_menu_icon,   obj_menu_view_file,     0};
static const uint8_t list_several_selected[] = {obj_menu_open,     obj_menu_format_disk, obj_menu_information,
                                                obj_menu_password, obj_menu_view_file,   0};
// Open and Information are left on: opening the parent entry closes the window, and Information
// shows a fixed dialog.
static const uint8_t list_parent_alone[] = {obj_menu_format_disk,
                                            obj_menu_delete,
                                            obj_menu_copy_to_other,
                                            obj_menu_password,
                                            obj_menu_icon,
                                            obj_menu_view_file,
                                            0};
static const uint8_t list_tree_root[] = {
    obj_menu_format_disk, obj_menu_delete, obj_menu_information, obj_menu_copy_to_other,
    obj_menu_password,    obj_menu_icon,   obj_menu_view_file,   0};
static const uint8_t list_other_panel_drives[] = {obj_menu_copy_to_other, 0};
static const uint8_t list_remote_drive[] = {obj_menu_password, 0};
static const uint8_t list_tree_window[] = {
    obj_menu_mask,      obj_menu_sort_name, obj_menu_sort_type, obj_menu_sort_size,
    obj_menu_sort_date, obj_menu_as_icons,  obj_menu_as_text,   0};
static const uint8_t list_drives_listing[] = {obj_menu_close,
                                              obj_menu_mask,
                                              obj_menu_sort_name,
                                              obj_menu_sort_type,
                                              obj_menu_sort_size,
                                              obj_menu_sort_date,
                                              0};
static const uint8_t list_several_tasks[] = {obj_menu_text_editor, 0};
// file_menu switches these off before the viewer starts and all on again after it. That second
// step ignores the selection, so refresh_menu_states has to follow it.
static const uint8_t list_while_viewing[] = {
    obj_menu_open,       obj_menu_information,   obj_menu_format_disk,
    obj_menu_password,   obj_menu_view_file,     obj_menu_icon,
    obj_menu_read_again, obj_menu_sort_name,     obj_menu_sort_type,
    obj_menu_sort_size,  obj_menu_sort_date,     obj_menu_split,
    obj_menu_mask,       obj_menu_copy_to_other, obj_menu_password,
    obj_menu_as_icons,   obj_menu_delete,        0};
const uint8_t* const while_viewing_items = list_while_viewing;
// Item runs walked by index: the File items from Open, and the View items.
static_assert(obj_menu_open < obj_menu_start_saver && obj_menu_close < obj_menu_start_saver);
// refresh_menu_states loops over object numbers from Open to Start saver and from Close to Start
// saver. If the resource order changed, those loops would touch the wrong objects, so the build
// stops instead.
static_assert(obj_menu_close == obj_menu_drop_view + 1 && obj_menu_start_saver + 1 == obj_menu_drop_help);

// The menu keeps pointers to these texts, so they must outlive the fetch.
static char split_item_text[64];
static char new_folder_item_text[64];

// A zero ends the list, so object 0 can't be an item in one. Calls add up: a later list changes
// just its own items and leaves the rest as earlier calls set them.
void enable_items(TreeObject* tree, const uint8_t* list, int on) {
    for (; *list; ++list) wm_menu_enable(tree, *list, int16_t(on));
}

// A drives listing has '@' where other listings have their drive letter. A null window or a window
// without a listing counts as no drives listing.
static int is_drives_listing(const DirWindow* w) {
    return w && w->listing && w->listing->path_spec[0] == '@';
}

// Objects of a box in tree order, with the selected ones first found first.
static int16_t next_selected(int16_t box, int16_t after) {
    // A negative `after` starts at the box's first child; otherwise `after` must be an object of
    // this box, and the search goes on behind it. The last sibling links back to the box, which
    // ends the loop, and the guard ends it if the links run in a circle. 0 means none, as object 0
    // is the root and no item.
    int16_t o = after < 0 ? ContentsTree[box].first_child : ContentsTree[after].next_link;
    int guard = contents_objects;
    while (o >= first_item_object && o != box && guard-- > 0) {
        if (ContentsTree[o].object_state & st_selected) return o;
        o = ContentsTree[o].next_link;
    }
    return 0;
}

// The outputs are cleared first, so they hold null and 0 after any failure. A null result has two
// meanings: no entry belongs to the object, or the entry has no assignment. In the second case
// `entry` is still set, so callers that can do without an assignment test that instead.
void* entry_for_object(DirWindow* w, int16_t object, FileEntry** entry, int* matches) {
    if (entry) *entry = nullptr;
    if (matches) *matches = 0;
    if (!w || !w->listing) return nullptr;
    FileEntry* e = find_entry_by_object(w->listing->first_entry, object);
    if (!e) return nullptr;
    if (entry) *entry = e;
    void* a = e->assignment;
    // Folders and drive items are not matched against a pattern; for them `matches` stays 0.
    if (matches && a && !(e->attributes & (attr_folder | attr_drive_item))) {
        const char* pattern = nullptr;
        if (assignment_type(a) == rule_application)
            pattern = static_cast<AppEntry*>(a)->doc_patterns;
        else
            pattern = static_cast<IconRule*>(a)->pattern;
        *matches = pattern ? mask_matches(pattern, e->name) : 0;
    }
    return a;
}

// The title window is the one window of kind 4: it has no directory
// record, and the File menu makes application entries in it.
static int in_title_window() { return title_window != 0 && current_window == title_window; }

// The other panel's window record: record 1 for records 0 and 2, else 0.
static DirWindow* other_panel(const DirWindow* w) {
    // A null window counts as record 0 and so gives record 1. The result is not null, but that
    // record may be unused, so in_use and the handle need a check before it is acted on. The
    // subtraction needs w to point into window_pool.
    int index = w ? int(w - window_pool) : 0;
    return (index == 0 || index == 2) ? &window_pool[1] : &window_pool[0];
}

// The assignment's type has to be asked before the cast, because application entries and icon
// rules are different structures that keep their pattern in different fields.
static const char* pattern_of(const void* a) {
    if (!a) return nullptr;
    if (assignment_type(a) == rule_application) return static_cast<const AppEntry*>(a)->doc_patterns;
    return static_cast<const IconRule*>(a)->pattern;
}

static int slot_of(const void* a) {
    if (!a) return -1;
    if (assignment_type(a) == rule_application) return static_cast<const AppEntry*>(a)->slot;
    return static_cast<const IconRule*>(a)->slot;
}

// Works by subtraction: all items are switched on and unchecked, then each condition switches off
// what doesn't apply. With several entries selected, an item stays on only if no entry's list
// names it. The order matters, because a later enable would undo an earlier list.
void refresh_menu_states(TreeObject* tree) {
    if (!tree) return;
    DirWindow* W = find_window(current_window);
    for (int16_t i = obj_menu_open; i <= obj_menu_start_saver; ++i) {
        wm_menu_enable(tree, i, 1);
        wm_menu_check(tree, i, 0);
    }
    // The loop above ran over the separators too and enabled them, so they have to be switched off
    // again.
    enable_items(tree, list_separators, 0);

    int count = 0;
    int parent = 0;
    FileEntry* first_entry = nullptr;
    if (W) {
        // The walk covers the whole selection, while first_entry keeps the entry of the first
        // object alone for the tree root test below.
        for (int16_t o = next_selected(W->box_object, -1); o; o = next_selected(W->box_object, o)) {
            ++count;
            FileEntry* e = nullptr;
            int m = 0;
            void* a = entry_for_object(W, o, &e, &m);
            if (count == 1) first_entry = e;
            const uint8_t* list = nullptr;
            // An entry without an assignment (a '#' file with no application)
            // contributes no list.
            switch (a ? assignment_type(a) : -1) {
            case rule_files:
            case rule_exe_icon: {
                const char* p = pattern_of(a);
                // Only the first character is looked at: "READ*.TXT" counts as a single file's
                // pattern, "*.TXT" and "?A.TXT" don't.
                int single = p && p[0] && p[0] != '*' && p[0] != '?';
                list = (m || single) ? list_program_file : list_other_file;
                break;
            }
            case rule_folders:
                if (e && (e->attributes & attr_parent_item))
                    parent = 1;
                else
                    list = list_folder;
                break;
            // Slot 1 marks the drives that keep Format; any other slot gets the list that also
            // switches Format off.
            case rule_drive: list = slot_of(a) == 1 ? list_floppy_drive : list_other_drive; break;
            // A document of an application entry opens in that program and
            // is still a file to copy, delete or inspect.
            case rule_application: list = list_program_file; break;
            default: break;
            }
            // Once the parent entry has been met, neither it nor the entries after it add a list.
            // The lists chosen by count below cover that case.
            if (list && !parent) enable_items(tree, list, 0);
        }
    }
    // The three tests exclude each other: nothing selected, two or more, or the parent entry
    // alone. A single ordinary entry is governed by its own list from the loop.
    if (count == 0) enable_items(tree, list_nothing_selected, 0);
    if (count >= 2) enable_items(tree, list_several_selected, 0);
    if (count == 1 && parent) enable_items(tree, list_parent_alone, 0);
    if (tm_present && tm_task_table(nullptr) > 1) enable_items(tree, list_several_tasks, 0);

    if (W) {
        // The checks were all cleared at the top, so one display item and one sort item end up
        // checked. A sort key other than type, date or size shows as sort by name.
        wm_menu_check(tree, W->text_view ? obj_menu_as_text : obj_menu_as_icons, 1);
        int16_t k = W->sort_key;
        wm_menu_check(tree,
                      k == sort_by_type   ? obj_menu_sort_type
                      : k == sort_by_date ? obj_menu_sort_date
                      : k == sort_by_size ? obj_menu_sort_size
                                          : obj_menu_sort_name,
                      1);
        // A colon as the second character, as in "C:\", tells a drive's root from a folder in the
        // tree. A root can be opened but not deleted, copied or inspected.
        if ((W->kind & kind_tree_half) && first_entry && first_entry->name[1] == ':')
            enable_items(tree, list_tree_root, 0);
    }
    // Without a current record this looks at record 1, as other_panel treats null as record 0. A
    // drives listing is no place to copy files to.
    DirWindow* other = other_panel(W);
    if (is_drives_listing(other) || current_window > 4) enable_items(tree, list_other_panel_drives, 0);

    // Both halves of a pair offer to join, and any other window offers to split. view_menu makes
    // the same test on the window kind when the item is chosen.
    int pair = W && (W->kind & (kind_dir_half | kind_tree_half));
    const char* s = get_resource_string(pair ? str_join_item : str_split_item);
    // A missing resource string gives an empty text, so the item's pointer stays valid.
    copy_text(split_item_text, s ? s : "", sizeof split_item_text);
    set_object_text(tree, obj_menu_split, split_item_text);
    int entries = in_title_window();
    s = get_resource_string(entries ? str_new_entry_item : str_new_folder_item);
    copy_text(new_folder_item_text, s ? s : "", sizeof new_folder_item_text);
    set_object_text(tree, obj_menu_new_folder, new_folder_item_text);
    wm_menu_enable(tree, obj_menu_split, 1);
    wm_menu_enable(tree, obj_menu_new_folder, 1);

    // Without a directory window, the window commands have nothing to act on.
    if (!W) {
        // The title window has no directory record either, but there this item makes an
        // application entry, so it stays on.
        if (!entries) wm_menu_enable(tree, obj_menu_new_folder, 0);
        for (int16_t i = obj_menu_close; i <= obj_menu_start_saver; ++i) wm_menu_enable(tree, i, 0);
    }
    if (W && (W->kind & kind_tree_half)) enable_items(tree, list_tree_window, 0);
    if (is_drives_listing(W)) {
        enable_items(tree, list_drives_listing, 0);
        // After a split view_menu opens the drive selected in the tree, so the item needs exactly
        // one selected object.
        if (count != 1) wm_menu_enable(tree, obj_menu_split, 0);
    } else if (W && W->listing) {
        // The letter becomes an index from 0: 'C' gives 2. Anything outside A to Z is caught
        // before drive_kind is asked, and is treated like a drive of a kind above 1.
        int drive = W->listing->path_spec[0] - 'A';
        if (drive < 0 || drive > 25 || drive_kind(int16_t(drive)) > 1)
            enable_items(tree, list_remote_drive, 0);
    }
    // The loop at the top has just switched View file on, even if the viewer is running. It must
    // go off again, or a second view could start and clear the flag when it ends.
    if (viewing) wm_menu_enable(tree, obj_menu_view_file, 0);
    if (!switching_set) wm_menu_enable(tree, obj_menu_task_list, 0);
}

// The address is preset to null, so a lookup that stores nothing gives null, and callers return
// without a dialog.
static TreeObject* resource_tree(int index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, int16_t(index), &t);
    return static_cast<TreeObject*>(t);
}

int info_menu(int16_t item) {
    if (item != obj_menu_about) return 0;
    // A screen of 300 lines or fewer gets the low version of the dialog: 200 lines use it, 350
    // don't. The start object has to come from the same tree, so both are chosen by one flag.
    int small = screen_metrics.screen_h <= 300;
    TreeObject* tree = resource_tree(small ? tree_about_low : tree_about);
    int16_t start = small ? obj_about_low_ok : obj_about_ok;
    if (!tree) return 0;
    run_dialog_and_clear(tree, start, -1);
    return 0;
}

int help_menu(int16_t item) {
    static const struct {
        int16_t item, tree, start, help;
    } rows[] = {
        {obj_menu_guide_mouse, tree_guide_mouse, obj_guide_mouse_ok, help_guide_mouse},
        {obj_menu_guide_keyboard, tree_guide_keyboard, obj_guide_keyboard_ok, help_guide_keyboard},
        {obj_menu_guide_panels, tree_guide_panels, obj_guide_panels_ok, help_guide_panels},
        {obj_menu_guide_files, tree_guide_files, obj_guide_files_ok, help_guide_files},
    };
    // Each row keeps a guide's tree, its start object and its help number together. An item that
    // is in no row does nothing.
    for (const auto& r : rows) {
        if (r.item != item) continue;
        TreeObject* tree = resource_tree(r.tree);
        if (!tree) return 0;
        run_dialog_and_clear(tree, r.start, r.help);
    }
    return 0;
}

// The object s only decides whether there is something to copy and of what type. The copy itself
// is a drop of the current window's selection on the other panel, with no target object and no
// position.
int copy_to_other_panel(int16_t s) {
    DirWindow* W = find_window(current_window);
    if (!W) return 0;
    FileEntry* e = nullptr;
    void* a = entry_for_object(W, s, &e, nullptr);
    if (!e) return 0;
    // An entry without an assignment is copied as a plain file.
    int type = a ? assignment_type(a) : rule_files;
    DirWindow* t = other_panel(W);
    // The other panel's record may be unused or have no window yet; then nothing is copied and the
    // selection stays.
    if (!t->in_use || t->handle <= 0) return 0;
    if (type == rule_files || type == rule_folders || type == rule_drive || type == rule_exe_icon ||
        type == rule_application) {
        drop_items(current_window, t->handle, 0, 0, 0);
        deselect_all(current_window);
        // Both panels may show the changed folder, so the windows are read again after the drop.
        reread_all_windows(0);
    }
    return 0;
}

// Returns 1 when the program has to end. The item states can be stale or the call may come without
// a window, so commands that need a selection test s themselves.
int file_menu(int16_t item) {
    DirWindow* W = find_window(current_window);
    int16_t s = 0;
    if (W) {
        raise_box(W);
        s = next_selected(W->box_object, -1);
    }
    int result = 0;
    switch (item) {
    case obj_menu_new_window:
        window_title_dialog();
        home_cursor();
        break;
    case obj_menu_new_folder:
        if (in_title_window())
            app_entry_dialog(nullptr);
        else if (W)
            new_folder(W);
        home_cursor();
        break;
    case obj_menu_open:
        if (s) result = open_selection();
        break;
    case obj_menu_view_file: {
        // Commands passed on by the viewer can change the current window. The value from before is
        // put back, so the steps after the viewer apply to the window the file was chosen in.
        uint8_t remembered = current_window;
        if (s) {
            // The flag goes up before the viewer starts and down after the items are back on, so
            // it covers the whole time the items are off.
            viewing = 1;
            enable_items(menu_tree, list_while_viewing, 0);
            cursor_on();
            // The viewer ends with the result of a desktop command it passed
            // on; only 1 (end the program) counts.
            if (view_selected_file(s) == 1) result = 1;
            current_window = remembered;
            cursor_off();
            enable_items(menu_tree, list_while_viewing, 1);
            viewing = 0;
        }
        if (W) {
            raise_box(W);
            top_window(W->handle, 0);
        }
        home_cursor();
        reread_all_windows(0);
        break;
    }
    case obj_menu_find_files: find_files_command(W); break;
    case obj_menu_copy_to_other:
        if (s) copy_to_other_panel(s);
        // Cleared even if nothing was copied, so the next reread_all_windows leaves no window out.
        refresh_skip = 0;
        break;
    case obj_menu_delete:
        if (s) delete_selection();
        home_cursor();
        break;
    case obj_menu_information: {
        FileEntry* e = nullptr;
        if (W && s) entry_for_object(W, s, &e, nullptr);
        // The title window comes first, as it has no record and so neither W nor an entry. Next
        // come entries marked as programs, which have their own dialog, and last the general
        // information by type.
        if (in_title_window())
            app_entry_dialog(nullptr);
        else if (e && (e->attributes & attr_program_marker))
            app_entry_dialog(e);
        else if (s)
            show_item_info(s);
        break;
    }
    case obj_menu_password:
        if (s) password_command(s);
        break;
    case obj_menu_text_editor: result = run_named_program(W); break;
    case obj_menu_format_disk:
        if (s) result = format_drive(s);
        break;
    case obj_menu_quit:
        if (tm_present) {
            // Both buffers are emptied so that no command line from an earlier start is left in
            // them, and task switching is turned off if it was on.
            cmd_buffer[0] = 0;
            tail_buffer[0] = 0;
            if (switching_set) tm_set_switching(0);
        }
        shell_run_nothing();
        result = 1;
        break;
    default: break;
    }
    // With a nonzero result the program is ending, so selection, menu and panel layout are left
    // alone. Find files is the one command after which the selection is kept.
    if (result == 0) {
        if (item != obj_menu_find_files) deselect_all(current_window);
        refresh_menu_states(menu_tree);
        record_panel_layout();
    }
    return result;
}

int options_menu(int16_t item) {
    DirWindow* W = find_window(current_window);
    int16_t s = W ? next_selected(W->box_object, -1) : 0;
    FileEntry* e = nullptr;
    void* a = s ? entry_for_object(W, s, &e, nullptr) : nullptr;
    switch (item) {
    case obj_menu_icon:
        // Needs an assignment, not just an entry: a selected file without one does nothing here.
        if (a) icon_dialog(e, s);
        break;
    case obj_menu_preferences: preferences(); break;
    case obj_menu_desktop_picture: desktop_picture_command(); break;
    case obj_menu_screen_saver: saver_settings_dialog(); break;
    case obj_menu_default_password: default_password_command(); break;
    case obj_menu_colour_schemes: colour_scheme_dialog(); break;
    case obj_menu_save_settings:
        show_busy(1);
        // The layout is recorded before the save, so what is written matches the panels as they
        // stand now.
        record_panel_layout();
        save_settings();
        show_busy(0);
        break;
    case obj_menu_task_settings: task_settings_dialog(); break;
    case obj_menu_task_list: task_list_dialog(); break;
    // The one Options item whose result is passed back to the caller; the others return 0.
    case obj_menu_command_prompt: return run_command_interpreter();
    default: break;
    }
    return 0;
}

int view_menu(int16_t item) {
    DirWindow* W = find_window(current_window);
    // Every View item acts on a directory window; without one they are
    // disabled, and a stray choice does nothing.
    if (!W) return 0;
    switch (item) {
    case obj_menu_close: send_to_self(msg_closed, W->handle, nullptr); return 0;
    case obj_menu_full_size: {
        // Toggling the partner makes it current; the window chosen from
        // stays the one toggled next.
        int16_t h = W->handle;
        // The handle is saved first because toggling goes through the current window. In a pair
        // both halves are toggled, so they stay in the same state.
        if (W->kind & (kind_dir_half | kind_tree_half)) toggle_full(W->partner);
        toggle_full(h);
        home_cursor();
        return 0;
    }
    case obj_menu_read_again: handle_key(key_f5); return 0;
    case obj_menu_split: {
        // Display and sort order are read before the join or split, so the window that comes out
        // of it can be given the same ones.
        int16_t v = W->text_view, k = W->sort_key;
        int result = 0;
        DirWindow* now;
        if (W->kind & (kind_dir_half | kind_tree_half)) {
            now = join_pair(W);
            result = 1;
        } else {
            now = split_window(W);
            // A failed split leaves the window as it was, so nothing is opened or redrawn.
            if (!now) return 0;
        }
        DirWindow* c = find_window(current_window);
        // After a split the current window can be the tree half. If a drive was selected there, it
        // is opened now, so that the pair shows that drive.
        if (!c || (c->kind & kind_tree_half)) {
            int16_t o = c ? next_selected(c->box_object, -1) : 0;
            if (o) {
                FileEntry* e = nullptr;
                entry_for_object(c, o, &e, nullptr);
                if (e && (e->attributes & attr_drive_item)) open_item(o);
            }
        }
        if (now) set_view(now, v, k);
        home_cursor();
        return result;
    }
    case obj_menu_as_text:
    case obj_menu_as_icons:
        set_view(W, item == obj_menu_as_text ? 1 : 0, W->sort_key);
        home_cursor();
        return 1;
    case obj_menu_sort_name:
    case obj_menu_sort_type:
    case obj_menu_sort_size:
    case obj_menu_sort_date: {
        int16_t k = item == obj_menu_sort_name   ? sort_by_name
                    : item == obj_menu_sort_type ? sort_by_type
                    : item == obj_menu_sort_size ? sort_by_size
                                                 : sort_by_date;
        set_view(W, W->text_view, k);
        return 1;
    }
    case obj_menu_mask:
        mask_dialog(W);
        home_cursor();
        return 1;
    case obj_menu_start_saver:
        run_screen_saver();
        home_cursor();
        return 0;
    default: return 0;
    }
}

int mask_dialog(DirWindow* w) {
    if (!w) return 0;
    TreeObject* tree = resource_tree(tree_mask);
    if (!tree) return 0;
    set_object_text(tree, obj_mask_masks, w->mask);
    run_dialog(tree, obj_mask_masks, help_mask, 1);
    // Leaving the dialog by anything but OK leaves the mask untouched. The button states are
    // cleared on both ways out, or the button would still look pressed the next time the dialog
    // opens.
    if (!(tree[obj_mask_ok].object_state & st_selected)) {
        tree[obj_mask_cancel].object_state = 0;
        return 0;
    }
    // The text goes through a local buffer and is put in upper case there, so the window's mask
    // changes in one step at the end.
    char text[mask_size];
    get_object_text(tree, obj_mask_masks, text, sizeof text);
    to_upper(text);
    copy_text(w->mask, text, sizeof w->mask);
    tree[obj_mask_ok].object_state = 0;
    return 1;
}
