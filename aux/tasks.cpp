// Task switching: start-up state, the saved allowance, the task list and
// the task settings.

#include "aux/tasks.h"

#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "fileops/info_dialogs.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"
#include "toolkit/scroller.h"
#include "windows/text_utils.h"

#include "resource_names.h"

int16_t ems_present;
int16_t tm_present;
// 1 while switching counts as turned on. It can differ from the task_switching setting when the
// task manager refused, and the settings dialog sends the turn-off call only when it is 1.
int16_t switching_set;
// The allowance in kilobytes. The task manager counts in pages of 16K, so values are multiplied or
// divided by 16 on the way to and from it.
int32_t task_memory_k;

// Pages the settings dialog offers when expanded memory cannot say.
constexpr int32_t default_max_pages = 2048;
// Room for two digits, a blank, eight name characters and the final zero, 12 bytes in all, with
// one to spare.
constexpr int task_text_size = 13;

// A list item and its text in one block; items of earlier fillings wait
// on task_item_pool (chained by next) and are never freed.
struct TaskItem {
    ListItem item;
    char text[task_text_size];
};

// Shared by the list functions and overwritten by each tm_task_table call. A task index is good
// only for the reading it came from, so look it up again before acting on it later.
static TaskTable task_table;
// The name slot of each row's task when the list was filled: tasks that
// end meanwhile move the others up the table, the slots stay.
static uint8_t row_slots[32];
static ListItem* task_item_pool;
// Texts of the memory share and amount (objects 4 and 5).
static char share_text[16];
static char amount_text[16];
static char max_text[16];

static void task_file_names(char* section, char* key, int size);
static TreeObject* tree_at(int16_t index);
static ControlRecord* task_list_box(TreeObject* tree);
static void set_state(TreeObject* tree, int16_t obj, uint16_t bits, int on);
static int is_selected(const TreeObject* tree, int16_t obj);
static void draw_object(TreeObject* tree, int16_t obj);
static ListItem* take_item();
static int selected_task(TreeObject* tree);
static void task_name(int t, char* out);
static int new_task_index();

// Both buffers must hold size bytes, since one size serves for the two. A missing resource string
// gives an empty text.
static void task_file_names(char* section, char* key, int size) {
    const char* s = get_resource_string(str_tasks_section);
    copy_text(section, s ? s : "", size);
    s = get_resource_string(str_tasks_key);
    copy_text(key, s ? s : "", size);
}

static TreeObject* tree_at(int16_t index) {
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

// Null until the resource fix-up has made the list box a control.
static ControlRecord* task_list_box(TreeObject* tree) {
    if (!tree || ext_type_of(tree, obj_task_list_list) != ext_control) return nullptr;
    return reinterpret_cast<ControlRecord*>(control_record_of(tree, obj_task_list_list));
}

static void set_state(TreeObject* tree, int16_t obj, uint16_t bits, int on) {
    if (on)
        tree[obj].object_state |= bits;
    else
        tree[obj].object_state &= uint16_t(~bits);
}

static int is_selected(const TreeObject* tree, int16_t obj) {
    return (tree[obj].object_state & st_selected) != 0;
}

static void draw_object(TreeObject* tree, int16_t obj) {
    // The clip rectangle is that of the root, so a part is never drawn beyond the dialog's own
    // box.
    Rect r;
    absolute_rect(tree, 0, &r);
    wm_object_draw(tree, obj, 8, r.x, r.y, r.w, r.h);
}

void init_task_switching() {
    ems_present = int16_t(ems_device_ready());
    tm_present = int16_t(tm_installed());
    switching_set = task_switching ? 1 : 0;
    // A nonzero result is a refusal: the setting itself stays on, only switching_set falls back to
    // 0.
    if (task_switching && tm_present && tm_set_switching(1) != 0) switching_set = 0;
    if (tm_present) {
        // A loaded task manager is asked for its own figure; the saved value is read only when
        // there is none.
        task_memory_k = int32_t(tm_get_memory()) * 16;
        return;
    }
    char section[64], key[64], value[21];
    task_file_names(section, key, sizeof section);
    if (get_profile_value(file_tasks, section, key, value, sizeof value) != 0) {
        task_memory_k = 0;
        return;
    }
    // Text that does not begin with a number gives 0, the same as a missing entry.
    task_memory_k = int32_t(std::strtol(value, nullptr, 10));
}

void save_task_memory() {
    char section[64], key[64], value[21];
    task_file_names(section, key, sizeof section);
    std::snprintf(value, sizeof value, "%ld", long(task_memory_k));
    set_profile_value(file_tasks, section, key, value);
}

// ------------------------------------------------------------ the list

int32_t task_share_percent(uint16_t amount, uint16_t total) {
    if (total == 0) return 0;
    // Works in tenths of a percent and rounds the last digit: 5 of 8 gives 625 and so 63, 1 of 3
    // gives 333 and so 33. The largest product, 65535 * 1000, fits into 32 bits. An amount above
    // the total gives more than 100.
    uint32_t f = uint32_t(amount) * 1000u / total;
    return int32_t(f / 10 + (f % 10 >= 5 ? 1 : 0));
}

// A pooled item still points to the text buffer of its own block, so only a new block needs its
// text set. The caller must reset state, flags and links, which a reused item brings along from
// its last use.
static ListItem* take_item() {
    if (task_item_pool) {
        ListItem* item = task_item_pool;
        task_item_pool = item->next;
        return item;
    }
    TaskItem* block = static_cast<TaskItem*>(alloc_memory(int32_t(sizeof(TaskItem))));
    if (!block) return nullptr;
    block->item = ListItem{};
    block->item.text = block->text;
    return &block->item;
}

// Rebuilds the list from the current task table and returns the object the dialog should start at.
// preselect is an index into that table, not a row; a negative one leaves no row selected and
// disables the switch and close buttons. With redraw 0 the caller has to draw the dialog itself.
int16_t fill_task_list(int preselect, int16_t redraw) {
    TreeObject* tree = tree_at(tree_task_list);
    ControlRecord* box = task_list_box(tree);
    if (!box) return obj_task_list_leave;
    int16_t start = obj_task_list_switch_to;
    uint16_t buttons = 0;
    if (preselect < 0) {
        start = obj_task_list_leave;
        buttons = st_disabled;
    }
    // Assigning the whole state also clears a selected bit left from the last press.
    tree[obj_task_list_switch_to].object_state = buttons;
    tree[obj_task_list_close_task].object_state = buttons;

    int count = tm_task_table(&task_table);
    if (!box->list.list) {
        // A list of a fresh resource: items of an earlier one are not ours.
        task_item_pool = nullptr;
        box->list.list = static_cast<ListHeader*>(alloc_memory(int32_t(sizeof(ListHeader))));
    } else {
        for (ListItem* item = box->list.list->first; item;) {
            // The link is saved first because putting the item on the pool overwrites it.
            ListItem* next = item->next;
            item->next = task_item_pool;
            task_item_pool = item;
            item = next;
        }
    }
    ListHeader* header = box->list.list;
    int rows = 0;
    if (header) {
        *header = ListHeader{};
        for (int i = 0; i < count && task_table.slots && task_table.names; ++i) {
            // The current task gets no row, so rows and table indexes drift apart: with task 0
            // current, row 0 is task 1 and shows the number 2.
            if (i == task_table.current) continue;
            // row_slots has 32 entries; further tasks are left out of the list rather than written
            // past its end.
            if (rows == int(sizeof row_slots)) break;
            ListItem* item = take_item();
            if (!item) break;
            row_slots[rows++] = task_table.slots[i];
            item->state = i == preselect ? st_selected : 0;
            item->flags = fl_selectable;
            item->next = item->previous = nullptr;
            // Numbers count from 1; the name is the table's 8 characters.
            std::snprintf(const_cast<char*>(item->text), task_text_size, "%2d %.8s", (i + 1) % 100,
                          task_table.names + 8 * task_table.slots[i]);
            insert_item(header, header->last, item);
        }
        attach_list(tree, obj_task_list_list, redraw);
    }

    int total = 0;
    int amount = tm_memory_use(&total);
    // The cast to 16 bits without sign prints amounts above 32767K as positive numbers.
    std::snprintf(amount_text, sizeof amount_text, "%dK", int(uint16_t(amount)));
    std::snprintf(share_text, sizeof share_text, "%ld%%",
                  long(task_share_percent(uint16_t(amount), uint16_t(total))));
    set_object_text(tree, obj_task_list_memory_amount, amount_text);
    set_object_text(tree, obj_task_list_memory_share, share_text);
    if (redraw) {
        draw_object(tree, obj_task_list_memory_share);
        draw_object(tree, obj_task_list_memory_amount);
    }
    return start;
}

// The task of the first selected row as the table stands now, -1 for
// none or when it has ended since the list was filled.
static int selected_task(TreeObject* tree) {
    ControlRecord* box = task_list_box(tree);
    ListHeader* header = box ? box->list.list : nullptr;
    if (!header) return -1;
    int p = 0;
    const ListItem* item = header->first;
    for (; item && !(item->state & st_selected); item = item->next) ++p;
    if (!item || p >= int(sizeof row_slots)) return -1;
    int count = tm_task_table(&task_table);
    for (int i = 0; i < count && task_table.slots; ++i)
        if (i != task_table.current && task_table.slots[i] == row_slots[p]) return i;
    return -1;
}

// The task's 8 name characters, blanks after the name left out.
static void task_name(int t, char* out) {
    out[0] = 0;
    if (t < 0 || t >= task_table.count || !task_table.slots || !task_table.names) return;
    const char* name = task_table.names + 8 * task_table.slots[t];
    int n = 0;
    for (; n < 8; ++n) out[n] = name[n];
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = 0;
}

// Returns 1 when the task may be closed. Up to two questions are asked, and anything but the first
// button in either one gives 0. t must be an index into the table as last read.
int confirm_close_task(int t) {
    char name[9];
    task_name(t, name);
    // The question appears when tm_task_busy returns 0; any other result skips it.
    if (tm_task_busy(t) == 0 && help_alert_text(alert_buttons(1), alert_task_busy, name) != 1) return 0;
    int n = tm_open_count(t);
    if (n > 0) {
        char files[12];
        std::snprintf(files, sizeof files, "%d", n);
        return help_alert_text2(alert_buttons(1), alert_task_has_open_files, name, files) == 1;
    }
    return 1;
}

// The user's command interpreter as a new task, preselected when it starts.
static int new_task_index() {
    char* comspec = nullptr;
    wm_shell_environment(&comspec, "COMSPEC=");
    if (!comspec || !comspec[0]) return -1;
    static char path[dos_path_size];
    copy_text(path, comspec, sizeof path);
    // A DOS command tail is a length byte, the text and a carriage return; here the length is 0.
    static const uint8_t empty_tail[2] = {0, '\r'};
    static uint8_t fcb[44];
    return start_task(path, empty_tail, fcb);
}

int task_list_dialog(int preselect) {
    TreeObject* tree = tree_at(tree_task_list);
    if (!task_list_box(tree)) return 0;
    // The list is filled before the dialog is drawn as a whole, so no separate redraw is asked
    // for.
    int16_t start = fill_task_list(preselect, 0);
    Rect area;
    wm_dialog_center(tree, &area.x, &area.y, &area.w, &area.h);
    wm_dialog_area(0, 0, 0, 0, 0, area.x, area.y, area.w, area.h);
    wm_object_draw(tree, 0, 8, area.x, area.y, area.w, area.h);
    for (;;) {
        // fill_task_list and a chosen row change the state of these two buttons without drawing
        // them; each round therefore starts by showing them as they are now.
        draw_object(tree, obj_task_list_switch_to);
        draw_object(tree, obj_task_list_close_task);
        int16_t r = dialog_loop(tree, start);
        // Help is tested before the top bit is masked off, as -1 would turn into object number
        // 32767.
        if (r == -1) {
            show_help(help_task_list);
            continue;
        }
        int16_t obj = int16_t(r & 0x7FFF);
        // The pressed button is recognised by its selected bit, not by the object number. Each
        // branch clears that bit, or the next round would take the same button as pressed again.
        if (is_selected(tree, obj_task_list_leave)) {
            set_state(tree, obj_task_list_leave, st_selected, 0);
            break;
        }
        if (is_selected(tree, obj_task_list_switch_to)) {
            wm_mouse_form(pointer_busy, nullptr);
            set_state(tree, obj_task_list_switch_to, st_selected, 0);
            // A task gone or a refusal leaves the list without a selection.
            int t = selected_task(tree);
            // selected_task has just read the table, so t is current. fill_task_list reads it once
            // more and selects t if the switch was accepted.
            if (t < 0 || tm_switch_to(t) < 0) t = -1;
            start = fill_task_list(t, 1);
            wm_mouse_form(pointer_arrow, nullptr);
            continue;
        }
        if (is_selected(tree, obj_task_list_new_task)) {
            wm_mouse_form(pointer_busy, nullptr);
            set_state(tree, obj_task_list_new_task, st_selected, 0);
            int t = new_task_index();
            // When the interpreter could not be started, the list and its selection stay as they
            // are.
            if (t >= 0) start = fill_task_list(t, 1);
            wm_mouse_form(pointer_arrow, nullptr);
            draw_object(tree, obj_task_list_new_task);
            continue;
        }
        if (!is_selected(tree, obj_task_list_close_task)) {
            // A chosen row gives the switch and close buttons something to act on.
            if (obj > 0 && ext_type_of(tree, obj) == ext_row) {
                // A state of 0 removes the disabled bit that a filling without a preselected task
                // has set.
                tree[obj_task_list_switch_to].object_state = 0;
                tree[obj_task_list_close_task].object_state = 0;
                start = obj_task_list_switch_to;
            }
            continue;
        }
        wm_mouse_form(pointer_busy, nullptr);
        set_state(tree, obj_task_list_close_task, st_selected, 0);
        int t = selected_task(tree);
        if (t >= 0 && confirm_close_task(t)) {
            tm_close_task(t);
            // With no task preselected, switch and close are disabled again until another row is
            // chosen.
            start = fill_task_list(-1, 1);
        }
        wm_mouse_form(pointer_arrow, nullptr);
    }
    wm_dialog_area(3, 0, 0, 0, 0, area.x, area.y, area.w, area.h);
    repair_behind_dialog();
    return 0;
}

// ------------------------------------------------------------ the settings

int task_settings_dialog() {
    TreeObject* tree = tree_at(tree_task_settings);
    if (!tree) return 0;
    set_state(tree, obj_task_settings_task_switching, st_selected, task_switching != 0);
    tree[obj_task_settings_no_manager_note].object_flags |= fl_hidden;
    int32_t p, max;
    if (tm_present) {
        p = tm_get_memory();
        // The total is read while the allowance is raised to 2048 pages. The former allowance is
        // put back right after; without that, merely opening the dialog would change it, even if
        // the user cancels.
        tm_set_memory(int(default_max_pages));
        max = ems_present ? int32_t(ems_total_pages()) : default_max_pages;
        tm_set_memory(int(p));
    } else {
        max = ems_present ? int32_t(ems_total_pages()) : default_max_pages;
        // The division drops a part page: 1000K gives 62 pages, which the scroller shows as 992K.
        p = task_memory_k / 16;
        // Kept for a task manager loaded later.
        if (!tm_installed()) tree[obj_task_settings_no_manager_note].object_flags &= uint16_t(~fl_hidden);
    }
    set_scroller_max(tree, obj_task_settings_allowance, max * 16, 0);
    put_scroller_value(tree, obj_task_settings_allowance, p * 16, 0);
    std::snprintf(max_text, sizeof max_text, "%uK", unsigned(max * 16));
    set_object_text(tree, obj_task_settings_allowance_max, max_text);

    Rect area;
    wm_dialog_center(tree, &area.x, &area.y, &area.w, &area.h);
    wm_dialog_area(0, 0, 0, 0, 0, area.x, area.y, area.w, area.h);
    wm_object_draw(tree, 0, 8, area.x, area.y, area.w, area.h);
    // The state is kept before the user can change it, so that Cancel can put the check box back.
    uint16_t switching_state = tree[obj_task_settings_task_switching].object_state;
    int ok = 0;
    for (;;) {
        int16_t r = dialog_loop(tree, obj_task_settings_task_switching);
        if (r == -1) {
            show_help(help_task_settings);
            continue;
        }
        // The value field is no way out of the dialog: its selection is removed, it is drawn again
        // and the loop goes on.
        if (int16_t(r & 0x7FFF) == obj_task_settings_allowance_value) {
            set_state(tree, obj_task_settings_allowance_value, st_selected, 0);
            draw_object(tree, obj_task_settings_allowance_value);
        }
        if (is_selected(tree, obj_task_settings_cancel)) {
            set_state(tree, obj_task_settings_cancel, st_selected, 0);
            tree[obj_task_settings_task_switching].object_state = switching_state;
            break;
        }
        if (is_selected(tree, obj_task_settings_ok)) {
            ok = 1;
            break;
        }
    }
    if (ok) {
        if (is_selected(tree, obj_task_settings_task_switching)) {
            if (tm_present) {
                if (tm_set_switching(1) != 0)
                    set_state(tree, obj_task_settings_task_switching, st_selected, 0);
                else
                    switching_set = 1;
            }
            // The setting is stored as on even after a refusal or without a task manager;
            // init_task_switching tries it again at the next start.
            task_switching = 1;
        } else {
            task_switching = 0;
            // The turn-off call goes out only if switching had been turned on, and the flag is
            // cleared so that it is not sent twice.
            if (tm_present && switching_set) {
                switching_set = 0;
                tm_set_switching(0);
            }
        }
        set_state(tree, obj_task_settings_ok, st_selected, 0);
        int32_t v = 0, factor = 1;
        get_scroller_value(tree, obj_task_settings_allowance, &v, &factor);
        // An unchanged allowance is not sent again.
        if (v / 16 != p) {
            // The comparison is in whole pages. With 1000K stored, p is 62, and a value of 992
            // leaves the stored 1000 untouched; 1008 gives 63 pages and replaces it.
            task_memory_k = v;
            if (tm_present) tm_set_memory(int(v / 16));
        }
    }
    wm_dialog_area(3, 0, 0, 0, 0, area.x, area.y, area.w, area.h);
    repair_behind_dialog();
    return 0;
}
