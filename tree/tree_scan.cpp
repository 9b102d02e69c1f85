// Scanning a drive's folders into a chain of tree lines, ten levels deep at
// most, with the folder count box shown while the top levels are read.
// A host folder reached a second time (through a link, also one that loops
// back to a folder above) gets its line but is not entered again.

#include <cstdio>
#include <cstring>

#include "abi/dos_search.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "tree/drive_tree.h"
#include "tree/tree_internal.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

static uint8_t level_records[tree_levels + 1][search_record_size];

// Numbers of the folders entered in this walk (DOS gives each host folder
// one, 0 for none), an open-addressed set kept at most half full; past
// that, folders are entered unchecked: the entry pool still bounds the walk.
constexpr int max_entered_folders = 16384;
static uint32_t entered[max_entered_folders];
static int entered_count;

static struct {
    int level;
    int deeper_found;
    int success;
    int loud;
    int box_shown;
    Rect box_rect;
    FileEntry* spare;
    FileEntry* previous;
} scan;

static void progress(int16_t count) {
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_folder_scan, &t);
    TreeObject* box = static_cast<TreeObject*>(t);
    if (!box) return;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", long(count));
    set_object_text(box, obj_folder_scan_folder_count, text);
    Rect& r = scan.box_rect;
    if (!scan.box_shown) {
        wm_dialog_center(box, &r.x, &r.y, &r.w, &r.h);
        wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        wm_object_draw(box, 0, 8, r.x, r.y, r.w, r.h);
        scan.box_shown = 1;
    } else {
        wm_object_draw(box, obj_folder_scan_folder_count, 0, r.x, r.y, r.w, r.h);
    }
}

static void remove_progress() {
    if (!scan.box_shown) return;
    const Rect& r = scan.box_rect;
    wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    scan.box_shown = 0;
}

static int search_folders(uint8_t* record, int first) {
    set_transfer_address(record);
    if (first) {
        char pattern[8];
        copy_text(pattern, "*.*", sizeof pattern);
        return find_first(pattern, 0x10);
    }
    return find_next();
}

static const char* record_name(const uint8_t* r) { return reinterpret_cast<const char*>(r + 30); }

// 1 for a folder not entered before in this walk (and records it).
static int first_entry_into(uint32_t number) {
    if (number == 0 || entered_count >= max_entered_folders / 2) return 1;
    uint32_t i = (number * 2654435761u) % max_entered_folders;
    for (; entered[i]; i = (i + 1) % max_entered_folders)
        if (entered[i] == number) return 0;
    entered[i] = number;
    ++entered_count;
    return 1;
}

// Scans the current folder at scan.level; the caller's folder is restored
// by the caller, so every level comes back to where it started.
static void scan_folder_level() {
    if (scan.loud && scan.level <= 3) progress(int16_t(dir_totals.folders));
    uint8_t* rec = level_records[scan.level];
    int ok = search_folders(rec, 1);
    if (ok && !first_entry_into(search_folder_number(rec))) return;
    for (; ok && scan.success; ok = search_folders(rec, 0)) {
        if (!(rec[21] & 0x10)) continue;
        const char* name = record_name(rec);
        if (name[0] == '.') continue;
        FileEntry* e = scan.spare;
        copy_text(e->name, name, entry_name_size);
        e->attributes = attr_folder;
        e->time = uint16_t(rec[22] | (rec[23] << 8));
        e->date = uint16_t(rec[24] | (rec[25] << 8));
        e->size = 0;
        e->line_kind = uint8_t(scan.level * 16 + 1);
        e->next = nullptr;
        ++dir_totals.folders;
        scan.previous = e;
        scan.spare = alloc_entry();
        if (!scan.spare) {
            if (scan.loud) {
                wm_mouse_form(pointer_show, nullptr);
                help_alert(alert_buttons(1), alert_entry_pool_full);
                wm_mouse_form(pointer_hide, nullptr);
            }
            scan.success = 0;
            return;
        }
        e->next = scan.spare;
        char folder[entry_name_size];
        copy_text(folder, name, sizeof folder);
        change_dir(folder);
        if (dos_regs.carry) continue;
        if (scan.level < tree_levels - 1) {
            ++scan.level;
            scan_folder_level();
            --scan.level;
        } else {
            uint8_t* deep = level_records[tree_levels];
            for (int d = search_folders(deep, 1); d; d = search_folders(deep, 0))
                if ((deep[21] & 0x10) && record_name(deep)[0] != '.') {
                    scan.deeper_found = 1;
                    break;
                }
        }
        char up[4];
        copy_text(up, "..", sizeof up);
        change_dir(up);
    }
}

int build_tree(DirListing* l, int drive, int loud) {
    dir_totals.folders = 0;
    FileEntry* root = alloc_entry();
    if (!root) {
        if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
        return 0;
    }
    tree_cache[drive] = l->first_entry = root;
    root->line_kind = 1;
    std::snprintf(root->name, entry_name_size, "%c:\\", 'A' + drive);
    scan.spare = alloc_entry();
    if (!scan.spare) {
        free_entry(root);
        tree_cache[drive] = l->first_entry = nullptr;
        if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
        return 0;
    }
    root->next = scan.spare;
    scan.previous = root;
    wm_mouse_form(pointer_hide, nullptr);
    scan.level = 0;
    std::memset(entered, 0, sizeof entered);
    entered_count = 0;
    scan.deeper_found = 0;
    scan.success = 1;
    scan.loud = loud;
    scan.box_shown = 0;
    scan_folder_level();
    remove_progress();
    wm_mouse_form(pointer_show, nullptr);
    if (!scan.success) {
        free_entries_plain(l->first_entry);
        l->first_entry = nullptr;
        drop_tree(drive);
        return 0;
    }
    if (scan.deeper_found) help_alert(alert_buttons(1), alert_tree_too_deep);
    scan.previous->next = nullptr;
    free_entry(scan.spare);
    scan.spare = nullptr;
    compute_branches(l);
    dir_totals.folders = uint32_t(l->entry_count);
    tree_stale[drive] = 0;
    return 1;
}
