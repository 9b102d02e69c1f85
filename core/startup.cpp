// Start-up and shut-down of the desktop, and the panels' saved layout.

#include <cstring>

#include "aux/tasks.h"
#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/find.h"
#include "core/menus.h"
#include "core/navigation.h"
#include "fileops/passwords.h"
#include "imaging/bitmaps.h"
#include "imaging/icons.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "tree/drive_tree.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

int16_t app_id;
MemoryForm* folder_bitmaps[folder_bitmap_count];
TreeObject* menu_tree;
TreeObject desktop_tree[desktop_objects];
Rect desktop_work_rect;
Rect panel_full_rect;
Rect panel_half_rect;
Rect split_left_rect;
Rect split_right_rect;
Rect saved_panel_rect[2];
int16_t saved_tree_x[2];
PanelSettings panel_settings[2];
int16_t first_panel;
int16_t full_panel = -1;
int16_t full_window = -1;
uint8_t current_window;
uint8_t current_box;
char am_text[4];
char pm_text[4];
char month_names[12][4];
char tree_chars[4];

static const char* const folder_bitmap_names[folder_bitmap_count] = {
    "FOLDER.BMO", "FOLDPLUS.BMO", "FOLDMNUS.BMO", "OFOLDER.BMO", "GENERIC.BMO", "GENERIC.BMF",
};
// The same pictures drawn for the 8-pixel lines of a 200-line screen.
static const char* const low_bitmap_names[folder_bitmap_count] = {
    "FOLDER8.BMO", "FOLDPLS8.BMO", "FOLDMNS8.BMO", "OFOLDER8.BMO", "GENERIC8.BMO", "GENERIC8.BMF",
};

static AppInfo app_info;
static int16_t banner_tree_index;
static int16_t banner_object;
static Rect banner_rect;

// What start-up has taken so far, so that a failure gives it back.
static struct {
    int pool_pages;
    void* pool_block;
    int registered;
    int workstation;
} taken;

static void undo_start_up() {
    if (taken.workstation) gr_close_workstation();
    if (taken.registered) wm_close_application();
    if (taken.pool_pages) release_pool_pages();
    if (taken.pool_block) free_memory(taken.pool_block);
    std::memset(&taken, 0, sizeof taken);
}

static int fail_start_up() {
    help_alert(alert_buttons(1, 1), alert_cannot_start);
    shell_run_nothing();
    undo_start_up();
    return 0;
}

static void copy_resource_string(int index, char* to, int size) {
    const char* s = get_resource_string(index);
    copy_text(to, s ? s : "", size);
}

static void build_desktop_tree() {
    for (int i = 0; i < desktop_objects; ++i) {
        std::memset(&desktop_tree[i], 0, sizeof desktop_tree[i]);
        desktop_tree[i].next_link = desktop_tree[i].first_child = desktop_tree[i].last_child = -1;
    }
    desktop_tree[desktop_objects - 1].object_flags = fl_last;
    desktop_tree[0].type = obj_ibox;
    desktop_tree[0].w = screen_metrics.screen_w;
    desktop_tree[0].h = screen_metrics.screen_h;
    for (int i = 1; i <= 2; ++i) {
        TreeObject* o = &desktop_tree[i];
        o->type = obj_box;
        o->spec = 0x00000007;
        o->w = 30;
        o->h = 30;
        wm_object_add(desktop_tree, 0, int16_t(i));
    }
    desktop_tree[1].x = 500;
    desktop_tree[1].y = 290;
    desktop_tree[2].x = 550;
    desktop_tree[2].y = 250;
    desktop_tree[2].object_state = st_selected;
}

static void standard_panel_rects() {
    Rect r = panel_full_rect;
    int16_t x = int16_t(r.x + (screen_metrics.bar_h_scaled < 16 ? screen_metrics.bar_h_scaled : 16));
    int16_t y = int16_t(r.y + screen_metrics.bar_h / 3);
    align_to_grid(&x, &y);
    int16_t w = int16_t(r.w - 2 * x);
    int a = r.h - y;
    int lh = screen_metrics.large_cell_h > 0 ? screen_metrics.large_cell_h : 16;
    panel_half_rect.h = int16_t((a / 2 / lh - 2) * lh + 2 * screen_metrics.bar_h + 2);
    panel_full_rect.h = int16_t((a / lh - 2) * lh + 2 * screen_metrics.bar_h + 2);
    panel_full_rect.x = panel_half_rect.x = x;
    panel_full_rect.y = panel_half_rect.y = y;
    panel_full_rect.w = panel_half_rect.w = w;
}

static void show_banner() {
    banner_tree_index = screen_metrics.screen_h <= 300 ? tree_about_low : tree_about;
    banner_object = screen_metrics.screen_h <= 300 ? obj_about_low_ok : obj_about_ok;
    void* t = nullptr;
    wm_resource_address(rt_tree, banner_tree_index, &t);
    TreeObject* tree = static_cast<TreeObject*>(t);
    if (!tree) return;
    tree[banner_object].object_flags |= fl_hidden;
    Rect& b = banner_rect;
    wm_dialog_center(tree, &b.x, &b.y, &b.w, &b.h);
    wm_dialog_area(0, 0, 0, 0, 0, b.x, b.y, b.w, b.h);
    wm_object_draw(tree, 0, 8, b.x, b.y, b.w, b.h);
}

static void remove_banner() {
    void* t = nullptr;
    wm_resource_address(rt_tree, banner_tree_index, &t);
    TreeObject* tree = static_cast<TreeObject*>(t);
    if (!tree) return;
    tree[banner_object].object_flags &= uint16_t(~fl_hidden);
    const Rect& b = banner_rect;
    wm_dialog_area(3, 0, 0, 0, 0, b.x, b.y, b.w, b.h);
}

static void alert_task_limit() { help_alert(alert_buttons(1), alert_too_many_tasks); }

int start_up() {
    std::memset(&taken, 0, sizeof taken);
    // platform/ reaches the drive tree and the alerts only through these.
    folder_hooks = {tree_add_folder, tree_remove_folder};
    install_password_prompts();
    task_hooks.limit_reached = alert_task_limit;

    // The entry pool: expanded memory first, else DOS memory.
    void* pool = nullptr;
    if (reserve_pool_pages(&pool)) {
        taken.pool_pages = 1;
    } else {
        release_pool_pages();
        pool = alloc_memory(entry_pool_bytes > int(sizeof(FileEntry) * entry_pool_size)
                                ? entry_pool_bytes
                                : int(sizeof(FileEntry) * entry_pool_size));
        taken.pool_block = pool;
    }
    if (!pool) return fail_start_up();
    entry_pool = static_cast<FileEntry*>(pool);

    // Country formats, the switch character, and the start drive and folder.
    // The start folder is recorded before the bitmaps below are read from it
    // and before the panels change the current folder.
    read_country_info();
    read_switch_char();
    record_start_dir();

    // Registration with the window manager.  The single-file build passes no
    // AppInfo, so it never reads a resource choice from it.
    std::memset(&app_info, 0, sizeof app_info);
    app_info.size = 24;
#if TOLBERN_SINGLE
    app_id = wm_open_application(nullptr);
#else
    app_id = wm_open_application(&app_info);
#endif
    taken.registered = 1;

    // The folder bitmaps (one that cannot be read stays null and is no
    // error) and the icon records of the contents objects.  A 200-line
    // screen takes the 8-line pictures where they are there.
    int16_t sx, sy, sw, sh;
    wm_window_get(0, wf_work_area, &sx, &sy, &sw, &sh);
    int low = sy + sh <= 200;
    for (int i = 0; i < folder_bitmap_count; ++i) {
        folder_bitmaps[i] = low ? load_bitmap(low_bitmap_names[i], 0) : nullptr;
        if (!folder_bitmaps[i]) folder_bitmaps[i] = load_bitmap(folder_bitmap_names[i], 0);
    }
    icon_block_table = static_cast<IconRecord*>(alloc_memory(int(sizeof(IconRecord) * contents_objects)));
    if (!icon_block_table) return fail_start_up();
    std::memset(icon_block_table, 0, sizeof(IconRecord) * contents_objects);

    // The graphics workstation, on the window manager's handle.
    int16_t cw, ch, bw, bh;
    gr_handle = wm_graphics_handle(&cw, &ch, &bw, &bh);
    open_workstation();
    if (gr_handle == 0) return fail_start_up();
    taken.workstation = 1;

    // Screen and cell sizes, read from the workstation just opened; then the
    // busy pointer, which stays until the event loop starts.
    init_screen_metrics();
    init_fix_up_metrics();
    wm_window_update(update_begin);
    show_busy(1);
    wm_window_update(update_end);

    // No panel is full-sized yet.  The standard panel rectangles follow from
    // the desktop's work area and the bar sizes just measured.
    full_panel = -1;
    full_window = -1;
    wm_window_get(0, wf_work_area, &desktop_work_rect.x, &desktop_work_rect.y, &desktop_work_rect.w,
                  &desktop_work_rect.h);
    panel_full_rect = desktop_work_rect;
    standard_panel_rects();

    // The resource file (the full build may be told to use the alternative
    // one); a missing one is named in a plain alert and the program ends.
#if TOLBERN_SINGLE
    const int alternative = 0;
#else
    const int alternative = app_info.resource_choice == 0;
#endif
    const char* rsc = alternative ? "TOLBERN2.RSC" : "TOLBERN.RSC";
    char rsc_path[16];
    copy_text(rsc_path, rsc, sizeof rsc_path);
    if (!find_first(rsc_path, 0)) {
        wm_alert(alert_buttons(1, 1),
                 alternative ? "[1][  TOLBERN2.RSC?  ][ Quit ]" : "[1][  TOLBERN.RSC?  ][ Quit ]");
        shell_run_nothing();
        undo_start_up();
        return 0;
    }
    if (!wm_resource_load(rsc)) return fail_start_up();

    // The resource's dialogs made into the program's controls; then the menu,
    // the bit images in device format, and the texts of times, dates and tree
    // branches, all taken from the loaded resource.
    if (!fix_up_resource()) return fail_start_up();
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_menu, &t);
    menu_tree = static_cast<TreeObject*>(t);
    if (!menu_tree) return fail_start_up();
    for (int n = 0; n < bits_count; ++n) convert_resource_images(n);
    copy_resource_string(str_am, am_text, sizeof am_text);
    copy_resource_string(str_pm, pm_text, sizeof pm_text);
    static_assert(str_month_dec == str_month_jan + 11, "the month names are one run");
    for (int i = 0; i < 12; ++i)
        copy_resource_string(str_month_jan + i, month_names[i], sizeof month_names[i]);
    const char* tc = get_resource_string(str_tree_chars);
    for (int i = 0; i < 4; ++i) {
        char c = ' ';
        if (tc && text_length(tc) > i) c = tc[i];
        tree_chars[3 - i] = c;
    }

    // The settings, icons and help file.  A missing or damaged help file gets
    // a plain alert, the help texts being what is missing.
    int loaded = load_settings();
    if (loaded == -2) {
        wm_alert(alert_buttons(1, 1), "[1][  TOLBHELP.RSC?  ][ Quit ]");
        shell_run_nothing();
        undo_start_up();
        return 0;
    }
    if (loaded != 1) {
        char failed[path_buffer_size];
        copy_text(failed, path_buffer, sizeof failed);
        int16_t why = loaded == -4   ? alert_start_file_damaged
                      : loaded == -5 ? alert_file_too_large
                      : loaded == -6 ? alert_start_file_unreadable
                                     : alert_start_file_missing;
        help_alert_text(alert_buttons(1, 1), why, failed);
        shell_run_nothing();
        undo_start_up();
        return 0;
    }

    // The desktop objects; the panel halves, whose widths need the icon cell
    // size the settings gave; the banner, up while the rest is prepared; the
    // empty pools and tree cache; the menu bar, with the desktop current.
    build_desktop_tree();
    split_panel_rects();
    show_banner();
    init_window_pool();
    init_entry_pool();
    init_listing_pool();
    init_tree_cache();
    make_current(0, 0);
    wm_window_update(update_begin);
    wm_menu_bar(menu_tree, 1);
    wm_window_update(update_end);

    // Each panel's saved rectangle and tree edge, aligned to the grid when a
    // place was saved for it.  A panel saved at full height is full_panel,
    // and first_panel names the other.
    for (int i = 0; i < 2; ++i) {
        PanelSettings* s = &panel_settings[i];
        s->rect = saved_panel_rect[i];
        s->tree_x = saved_tree_x[i];
        if (s->path_spec[0]) {
            int16_t y = 0;
            align_to_grid(&s->rect.x, &s->rect.y);
            align_to_grid(&s->tree_x, &y);
        }
    }
    first_panel = 0;
    if (saved_panel_rect[0].y == panel_full_rect.y && saved_panel_rect[0].h == panel_full_rect.h) {
        first_panel = 1;
        full_panel = 0;
    } else if (saved_panel_rect[1].y == panel_full_rect.y && saved_panel_rect[1].h == panel_full_rect.h) {
        first_panel = 0;
        full_panel = 1;
    }

    // The banner stays two seconds with the desktop current, then gives its
    // area back and the desktop is drawn.
    make_current(0, 0);
    wm_wait_timer(2000, 0);
    remove_banner();
    wm_object_draw(desktop_tree, 0, 8, desktop_work_rect.x, desktop_work_rect.y, desktop_work_rect.w,
                   desktop_work_rect.h);

    // The panels, opened with the screen held so that the window manager
    // draws nothing in between.
    wm_window_update(update_begin);
    open_panels();
    wm_window_update(update_end);

    // Panel 1's directory window becomes current, whichever panel was
    // opened first, and is topped; the other half of its pair is topped
    // after it and ends current.  Task switching is set up here, once the
    // settings it reads are in.
    DirWindow* w = &window_pool[1];
    make_current(w->handle, 0);
    init_task_switching();
    if (w->handle > 0) {
        raise_box(w);
        top_window(w->handle, 0);
        if (w->kind & (kind_dir_half | kind_tree_half)) {
            DirWindow* p = find_window(w->partner);
            if (p) {
                make_current(p->handle, 0);
                raise_box(p);
                top_window(p->handle, 1);
            }
        }
    }
    return 1;
}

int shut_down() {
    for (int i = 0; i < folder_bitmap_count; ++i) {
        if (folder_bitmaps[i]) free_bitmap(folder_bitmaps[i]);
        folder_bitmaps[i] = nullptr;
    }
    record_panel_layout();
    if (save_on_exit || launch_pending) save_settings();
    // DOS takes back all the shell's memory when it ends, and the next
    // start begins with these tables as this run leaves them: nothing may
    // still point into that memory.
    free_results();
    free_icons();
    if (current_picture) {
        wm_set_backdrop(nullptr);
        free_bitmap(current_picture);
        current_picture = nullptr;
    }
    wm_menu_bar(nullptr, 0);
    gr_close_workstation();
    wm_close_application();
    release_pool_pages();
    if (taken.pool_block) free_memory(taken.pool_block);
    std::memset(&taken, 0, sizeof taken);
    delete_tree_files();
    return 0;
}

void align_to_grid(int16_t* x, int16_t* y) {
    int16_t wx, wy, ww, wh;
    wm_window_get(0, wf_work_area, &wx, &wy, &ww, &wh);
    int low = *x & 15;
    *x = int16_t((*x & ~15) + (low >= 8 ? 16 : 0));
    if (*y < wy) *y = wy;
}

void split_panel_rects() {
    Rect r = panel_full_rect;
    int e = screen_metrics.screen_h > 300 ? 8 : 0;
    int c = desktop_grid.icon_cell_w;
    int16_t right_w = int16_t(r.w / 2 + e + c);
    int16_t left_w = int16_t(r.w - right_w);
    int16_t left_x = r.x;
    int16_t right_x = int16_t(r.x + left_w - 1);
    int16_t scratch_y = 0;
    align_to_grid(&right_x, &scratch_y);
    left_w = int16_t(right_x - left_x + 1);
    right_w = int16_t(r.w - left_w);
    split_left_rect.x = left_x;
    split_left_rect.w = left_w;
    split_right_rect.x = right_x;
    split_right_rect.w = right_w;
}

void show_busy(int on) { wm_mouse_form(on ? pointer_busy : pointer_arrow, nullptr); }

// Each panel's saved kind, view, sort order and mask are taken before any
// window is created: creating panel 1 first would otherwise land it in
// record 0 and overwrite panel 0's values.
struct PanelStart {
    int16_t kind, text_view, sort_key;
    char mask[mask_size];
};

void open_panels() {
    uint8_t remembered = current_window;
    PanelStart start[2];
    for (int i = 0; i < 2; ++i) {
        DirWindow* r = &window_pool[i];
        start[i].kind = int16_t(r->kind & kind_dir_half);
        start[i].text_view = r->text_view;
        start[i].sort_key = r->sort_key;
        copy_text(start[i].mask, r->mask, sizeof start[i].mask);
    }
    DirWindow* d[2] = {nullptr, nullptr};
    DirWindow* t[2] = {nullptr, nullptr};
    // Record i always holds panel i: open panel 0 first into record 0, and
    // let first_panel decide only which pair is topped.
    for (int i = 0; i < 2; ++i) {
        DirWindow* r = &window_pool[i];
        r->text_view = start[i].text_view;
        r->sort_key = start[i].sort_key;
        copy_text(r->mask, start[i].mask, sizeof r->mask);
        d[i] = open_panel_window(i, start[i].kind, 0);
    }
    for (int i = 0; i < 2; ++i) {
        DirWindow* r = &window_pool[2 + i];
        r->text_view = 1;
        r->sort_key = sort_by_name;
        copy_text(r->mask, "*.*", sizeof r->mask);
        t[i] = open_panel_window(i, kind_tree_half, d[i] ? d[i]->handle : 0);
    }
    for (int i = 0; i < 2; ++i)
        if (d[i] && t[i]) d[i]->partner = t[i]->handle;
    current_window = remembered;
    record_panel_layout();
}

DirWindow* open_panel_window(int panel, int16_t kind, int16_t partner) {
    PanelSettings* s = &panel_settings[panel];
    DirWindow* w = create_window(kind, &s->rect, s->tree_x);
    if (!w) return nullptr;
    current_window = uint8_t(w->handle);
    view_menu(w->text_view ? obj_menu_as_text : obj_menu_as_icons);
    static const int16_t sort_items[4] = {obj_menu_sort_name, obj_menu_sort_date, obj_menu_sort_size,
                                          obj_menu_sort_type};
    int16_t k = w->sort_key >= sort_by_name && w->sort_key <= last_user_sort_key ? w->sort_key : sort_by_name;
    view_menu(sort_items[k]);
    w->first_column = 0;
    w->first_row = (kind & kind_tree_half) ? s->tree_first_row : s->dir_first_row;
    w->first_char = s->tree_first_char;

    if (kind & kind_tree_half) {
        char drive = s->path_spec[0];
        change_to_dir(drive, "");
        w->partner = partner;
        DirWindow* p = find_window(partner);
        if (p && (p->kind & (kind_dir_half | kind_tree_half)))
            load_window_listing(w, 1, 0, drive, "", "*", "*", &s->rect, 1);
        return w;
    }

    if (panel == full_panel) full_window = w->handle;
    char drive = 0;
    char dir[path_size], name[entry_name_size], ext[4];
    dir[0] = name[0] = ext[0] = 0;
    split_path(s->path_spec, &drive, dir, name, ext);
    if (!name[0]) drive = 0;
    align_to_grid(&s->rect.x, &s->rect.y);
    change_to_dir(drive, dir);
    int fell_back = 0;
    if (dos_regs.carry) {
        fell_back = 1;
        if (kind & kind_dir_half) {
            drive = char('A' + start_drive);
            s->path_spec[0] = drive;
        } else {
            drive = '@';
        }
        dir[0] = 0;
        copy_text(name, "*", sizeof name);
        copy_text(ext, "*", sizeof ext);
    }
    load_window_listing(w, 1, 0, drive, dir, name, ext, &s->rect, 1);
    if (fell_back && !(kind & (kind_dir_half | kind_tree_half))) s->path_spec[0] = char('A' + start_drive);
    return w;
}

// Password parts of a path never reach the settings file: a reopened panel
// asks again.
static void copy_without_passwords(char* to, const char* from, int size) {
    int j = 0;
    int skipping = 0;
    for (int i = 0; from[i] && j < size - 1; ++i) {
        char c = from[i];
        if (c == ';') {
            skipping = 1;
            continue;
        }
        if (skipping && c != '\\') continue;
        skipping = 0;
        to[j++] = c;
    }
    to[j] = 0;
}

void record_panel_layout() {
    for (int i = 0; i < 2; ++i) {
        PanelSettings* s = &panel_settings[i];
        DirWindow* d = &window_pool[i];
        if (d->handle <= 0) continue;
        wm_window_get(d->handle, wf_current, &s->rect.x, &s->rect.y, &s->rect.w, &s->rect.h);
        align_to_grid(&s->rect.x, &s->rect.y);
        s->dir_first_row = d->first_row;
        if (d->listing) copy_without_passwords(s->path_spec, d->listing->path_spec, sizeof s->path_spec);
        DirWindow* t = find_window(d->partner);
        if (t) {
            int16_t x, y, w, h;
            wm_window_get(t->handle, wf_current, &x, &y, &w, &h);
            s->tree_x = x;
            s->tree_first_char = t->first_char;
            s->tree_first_row = t->first_row;
        }
    }
}
