// The lists of bitmap files, the desktop-picture dialog and the Options
// menu command that puts its choice on the desktop.

#include <cstring>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/menus.h"
#include "fileops/info_dialogs.h"
#include "imaging/bitmaps.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"

#include "resource_names.h"

// The one list of bitmap names: the two dialogs that show it never run at
// the same time.  none_item is its "None" entry, or null.
static ListHeader bitmap_items;
static ListItem* none_item;

// Gives null for an object without a control record or with one of another kind, so callers need
// only one test before using the list fields.
static ControlRecord* list_record(TreeObject* tree, int16_t list) {
    ControlRecord* r = reinterpret_cast<ControlRecord*>(control_record_of(tree, list));
    return r && r->kind_word == kind_list_box ? r : nullptr;
}

// A null item, from an allocation that failed, is skipped: the list then merely lacks that name.
static void append_item(ListItem* item) {
    if (item) insert_item(&bitmap_items, bitmap_items.last, item);
}

// The text is stored directly behind the item in the same block, so a single fio_free releases
// both. "A.BMP" with length 0 takes sizeof(ListItem) + 6 bytes. A positive length must not exceed
// the bytes readable at text.
ListItem* make_list_item(const char* text, int length, int selected) {
    if (length <= 0) length = int(strlen(text));
    ListItem* item = static_cast<ListItem*>(fio_alloc(int32_t(sizeof(ListItem)) + length + 1));
    if (!item) return nullptr;
    char* copy = reinterpret_cast<char*>(item + 1);
    memcpy(copy, text, size_t(length));
    copy[length] = 0;
    *item = ListItem{};
    item->state = selected ? st_selected : 0;
    item->text = copy;
    return item;
}

void fill_bitmap_list(TreeObject* tree, int16_t list, int with_none, int none_selected, const char* current) {
    ControlRecord* r = list_record(tree, list);
    if (!r) return;
    // The items live in one shared list, so those of an earlier fill must go first or the names
    // would appear twice.
    free_bitmap_list(tree, list);
    if (with_none) {
        char none[picture_name_size];
        copy_text(none, get_resource_string(str_no_picture), sizeof none);
        none_item = make_list_item(none, 0, none_selected);
        append_item(none_item);
    }
    char pattern[path_buffer_size];
    copy_text(pattern, start_dir, sizeof pattern);
    uint8_t record[search_record_size];
    // The pattern is joined without a separator, so start_dir must end in one. When it does not
    // fit, or no file matches, the list keeps only its "None" item, if asked for.
    if (append_text_bounded(pattern, "*.BMP", sizeof pattern) && fio_find_first(pattern, 0, record)) {
        do {
            char name[picture_name_size];
            copy_text(name, reinterpret_cast<const char*>(record + search_name_offset), sizeof name);
            append_item(make_list_item(name, 0, current && strcmp(name, current) == 0));
        } while (fio_find_next(record));
    }
    r->list.list = &bitmap_items;
    r->list.top_index = 0;
    attach_list(tree, list, 0);
}

// The result points into the selected item and is valid only until free_bitmap_list. "None" is
// recognised by its address and not its text, so a file of the same name would still count as a
// file.
const char* chosen_bitmap(TreeObject* tree, int16_t list) {
    ControlRecord* r = list_record(tree, list);
    ListHeader* h = r ? r->list.list : nullptr;
    if (!h) return "";
    for (ListItem* p = h->first; p; p = p->next)
        if (p->state & st_selected) return p == none_item ? "" : p->text;
    return "";
}

// Accepts a null tree, in which case the items are freed but no list box is detached. Otherwise
// both pointers in the record are cleared, since they would refer to freed items.
void free_bitmap_list(TreeObject* tree, int16_t list) {
    ListItem* p = bitmap_items.first;
    while (p) {
        ListItem* next = p->next;
        fio_free(p);
        p = next;
    }
    bitmap_items = ListHeader{};
    none_item = nullptr;
    ControlRecord* r = tree ? list_record(tree, list) : nullptr;
    if (r) {
        r->list.list = nullptr;
        r->list.first_visible = nullptr;
    }
}

// Modes 1 to 3 in the order of their radio buttons.
static const int16_t mode_buttons[] = {obj_desktop_picture_centred, obj_desktop_picture_tiled,
                                       obj_desktop_picture_stretched};
constexpr int mode_count = int(sizeof mode_buttons / sizeof mode_buttons[0]);

int desktop_picture_dialog(uint8_t* mode, char* name) {
    void* address = nullptr;
    wm_resource_address(rt_tree, tree_desktop_picture, &address);
    TreeObject* tree = static_cast<TreeObject*>(address);
    if (!tree) return 0;
    // Mode 0 has no button of its own and shows the first one, while mode 2 gives index 1, the
    // tiled button.
    int shown = *mode >= 1 && *mode <= mode_count ? *mode - 1 : 0;
    for (int i = 0; i < mode_count; ++i) {
        if (i == shown)
            tree[mode_buttons[i]].object_state |= st_selected;
        else
            tree[mode_buttons[i]].object_state &= uint16_t(~st_selected);
    }
    fill_bitmap_list(tree, obj_desktop_picture_list, 1, *mode == 0, name);

    int16_t exit = run_dialog(tree, obj_desktop_picture_ok, help_lists, 1);
    if (exit > 0) tree[exit & 0x7FFF].object_state &= uint16_t(~st_selected);
    int changed = 0;
    // The top bit of the exit value is masked off, so OK counts whether or not it is set.
    if ((exit & 0x7FFF) == obj_desktop_picture_ok) {
        // The name must be copied out, because the item holding it is freed before the function
        // returns.
        char chosen[picture_name_size];
        copy_text(chosen, chosen_bitmap(tree, obj_desktop_picture_list), sizeof chosen);
        uint8_t new_mode = 0;
        if (chosen[0]) {
            // Mode 0 and an empty name go together: with a file chosen the mode is at least 1,
            // even if no button is selected.
            new_mode = 1;
            for (int i = 0; i < mode_count; ++i)
                if (tree[mode_buttons[i]].object_state & st_selected) new_mode = uint8_t(i + 1);
        }
        // Compared before the two write-backs, which would otherwise make the values equal.
        changed = new_mode != *mode || strcmp(chosen, name) != 0;
        *mode = new_mode;
        copy_text(name, chosen, picture_name_size);
    }
    free_bitmap_list(tree, obj_desktop_picture_list);
    return changed;
}

// A picture that cannot be read leaves the desktop as it was; no memory
// has been reported by the loader already.
int desktop_picture_command() {
    // The dialog edits copies, so the settings are not overwritten with a choice whose picture
    // then fails to load.
    uint8_t mode = picture_mode;
    char name[picture_name_size];
    copy_text(name, desktop_picture, sizeof name);
    if (!desktop_picture_dialog(&mode, name)) return 0;
    MemoryForm* form = nullptr;
    if (mode == 0) {
        name[0] = 0;
    } else if (strcmp(name, desktop_picture) != 0 || !current_picture) {
        form = load_bitmap(name, 1);
        if (!form) {
            if (bitmap_failure != bitmap_no_memory)
                help_alert_text(alert_buttons(1, 1), alert_bad_picture, name);
            return 0;
        }
        // The mode travels to the window manager inside the form, in reserved[0].
        form->reserved[0] = mode;
    } else if (mode == picture_mode) {
        return 0;
    } else {
        // Only the mode differs here, so the loaded form is used again without reading the file.
        form = current_picture;
        form->reserved[0] = mode;
    }
    // The new form, or null for no picture, is handed over before the old one is freed, so the
    // window manager does not keep a pointer to freed memory.
    wm_set_backdrop(form);
    // The pointer may already be null when load_bitmap gave up the old picture, and equals form
    // when only the mode changed; neither may be freed here.
    if (current_picture && current_picture != form) free_bitmap(current_picture);
    current_picture = form;
    picture_mode = mode;
    copy_text(desktop_picture, name, picture_name_size);
    record_panel_layout();
    return 1;
}
