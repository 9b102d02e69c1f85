/*
 * Blanks the desktop and lets a bitmap jump about on it until the user acts, and edits the two
 * settings behind that, saver_picture and saver_delay. The run loads the picture first, so that a
 * missing one ends it before the screen is touched, then alternates between drawing and waiting.
 * When the timer ends a wait, the old place is blanked and the clock gives the next one. The
 * settings dialog writes both settings only when it is left with OK; a delay of 0 stands for off.
 */
#include "aux/saver.h"

#include <cstdio>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "fileops/info_dialogs.h"
#include "imaging/bitmaps.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/objects.h"

#include "resource_names.h"

// Half the side of the box the mouse may move in without waking the saver.
constexpr int16_t wake_half = 8;
constexpr int16_t step_ms = 1000;
constexpr int16_t blank_colour = 1;
// saver_delay is 8 bits and signed: longer delays are cut to this.
constexpr int max_saver_delay = 127;

// One coordinate: the jump wraps within the span, the picture keeps to
// the area, and one as large as the area stays at its start.
static int16_t next_place(int16_t at, int jump, int16_t start, int16_t span, int16_t size) {
    // With the size below the span, start + span - size lies above start, so the two limits below
    // cannot contradict each other. The test also keeps the remainder from dividing by zero.
    if (span <= 0 || size >= span) return start;
    // In an area starting at 0 and 640 wide, a picture 100 wide at 500 with a jump of 3030 gives
    // 3530 % 640 = 330; a jump of 101 gives 601, which is cut to 540.
    int v = (jump + at) % span;
    if (v < start) v = start;
    if (v > start + span - size) v = start + span - size;
    return int16_t(v);
}

void next_saver_place(Rect* r, const Rect* area, int seconds, int hundredths) {
    r->x = next_place(r->x, seconds * 101, area->x, area->w, r->w);
    r->y = next_place(r->y, hundredths * 47, area->y, area->h, r->h);
}

void move_saver_bitmap(Rect* r) {
    int h, m, s, cs;
    fio_time_of_day(&h, &m, &s, &cs);
    next_saver_place(r, &desktop_work_rect, s, cs);
}

static void blank(const Rect& r) {
    gr_set_fill_colour(blank_colour);
    fill_rect(mode_replace, 1, 0, r.x, r.y, r.w, r.h);
}

int run_screen_saver() {
    if (!saver_picture[0]) return 0;
    MemoryForm* form = load_bitmap(saver_picture, 0);
    if (!form) return 0;
    // The picture starts at the work area's corner: the menu bar above it
    // is not blanked.
    Rect picture = {desktop_work_rect.x, desktop_work_rect.y, form->width, form->height};
    Rect desk;
    wm_window_get(0, wf_current, &desk.x, &desk.y, &desk.w, &desk.h);
    int16_t mx = 0, my = 0, buttons = 0, shift = 0;
    wm_mouse_state(&mx, &my, &buttons, &shift);

    wm_window_update(update_begin);
    wm_mouse_form(pointer_hide, nullptr);
    int16_t handle = wm_window_create(0, desk.x, desk.y, desk.w, desk.h);
    // The left edge is rounded to the nearest multiple of 16: 7 becomes 0, 8 becomes 16.
    if (handle > 0) wm_window_open(handle, int16_t((desk.x + 8) & ~15), desk.y, desk.w, desk.h);
    blank(desk);
    for (int running = 1; running;) {
        draw_bitmap(form, picture.x, picture.y);
        for (;;) {
            EventParams e{};
            e.mask = ev_keyboard | ev_button | ev_mouse_rect1 | ev_timer;
            e.clicks = 2;
            e.button_mask = 1;
            e.button_state = 1;
            e.r1_flag = 1;  // leaving the box
            // The box stays centred on where the mouse was when the saver began, so slow drift
            // adds up and ends the run too. With the mouse at x 100 it covers 92 to 107.
            e.r1_x = int16_t(mx - wake_half);
            e.r1_y = int16_t(my - wake_half);
            e.r1_w = e.r1_h = 2 * wake_half;
            e.timer_low = step_ms;
            int16_t events = wm_wait_events(&e);
            if (events == ev_keyboard || events == ev_button || events == ev_mouse_rect1) {
                running = 0;
                break;
            }
            if (events == ev_timer) {
                // The old place must be blanked before the move, which overwrites the only copy of
                // the rectangle.
                blank(picture);
                move_saver_bitmap(&picture);
                break;
            }
            // Several at once (a key as the timer runs out): not yet.
        }
    }
    free_bitmap(form);
    wm_mouse_form(pointer_show, nullptr);
    wm_menu_bar(menu_tree, 1);
    wm_window_update(update_end);
    // Without a window the saver has still run, drawing straight on the screen; there is just
    // nothing to close.
    if (handle <= 0) return 0;
    wm_window_close(handle);
    return wm_window_delete(handle);
}

int saver_settings_dialog() {
    void* address = nullptr;
    wm_resource_address(rt_tree, tree_screen_saver, &address);
    TreeObject* tree = static_cast<TreeObject*>(address);
    if (!tree) return 0;
    TreeObject& on = tree[obj_screen_saver_on];
    if (saver_delay > 0)
        on.object_state |= st_selected;
    else
        on.object_state &= uint16_t(~st_selected);
    TextRecord* delay = reinterpret_cast<TextRecord*>(tree[obj_screen_saver_delay].spec);
    if (delay && delay->text && delay->text_len > 1)
        snprintf(delay->text, size_t(delay->text_len), "%d", saver_delay > 0 ? saver_delay : 0);
    fill_bitmap_list(tree, obj_screen_saver_list, 1, saver_picture[0] == 0, saver_picture);

    int16_t exit = run_dialog(tree, obj_screen_saver_ok, help_lists, 1);
    if (exit > 0) tree[exit & 0x7FFF].object_state &= uint16_t(~st_selected);
    int confirmed = (exit & 0x7FFF) == obj_screen_saver_ok;
    if (confirmed) {
        copy_text(saver_picture, chosen_bitmap(tree, obj_screen_saver_list), picture_name_size);
        int minutes = 0;
        if ((on.object_state & st_selected) && delay && delay->text &&
            sscanf(delay->text, "%d", &minutes) != 1)
            minutes = 0;
        if (!(on.object_state & st_selected) || minutes < 0) minutes = 0;
        // The number is limited before it is narrowed: 300 is stored as 127, where a bare cast to
        // 8 bits would give 44.
        saver_delay = int8_t(minutes > max_saver_delay ? max_saver_delay : minutes);
    }
    free_bitmap_list(tree, obj_screen_saver_list);
    return confirmed;
}
