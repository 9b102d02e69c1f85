// Window geometry and scrolling: arrows, sliders, sizing and moving, with
// the two halves of a pair kept together.

#include "windows/geometry.h"
#include "config/settings.h"
#include "windows/text_utils.h"

#include "config/desktop.h"
#include "core/desktop.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "windows/display.h"
#include "windows/records.h"

#include "resource_names.h"

// Applies sizing, arrow and slider events to directory windows, and opens plain windows that have
// no record here. Arrows and vertical sliders become a target row for scroll_rows, which clamps it
// and has fill_window rebuild the objects; in tree halves sideways moves go to scroll_chars, which
// only shifts the text. window_sized moves both halves of a pair together, using the window parts
// chosen here for each kind.
static int16_t parts_for(const DirWindow* w) {
    const int16_t plain = wp_title_bar | wp_info | wp_sizer | wp_vbar;
    if (w->kind & kind_dir_half) return int16_t(plain & ~wp_closer);
    if (w->kind & kind_tree_half) return int16_t(wp_all & ~wp_fuller);
    if (w->kind & kind_no_info) return int16_t(plain & ~wp_info);
    return plain;
}

void window_sized(DirWindow* w, const Rect* outer) {
    if (!w || !outer) return;
    Rect r = *outer;
    if (r.w < 1 || r.h < 1) return;
    int16_t parts = parts_for(w);
    Rect work;
    wm_window_calc(calc_work, parts, r.x, r.y, r.w, r.h, &work.x, &work.y, &work.w, &work.h);
    wm_window_calc(calc_outer, parts, work.x, work.y, work.w, work.h, &r.x, &r.y, &r.w, &r.h);
    DirWindow* p = (w->kind & (kind_dir_half | kind_tree_half)) ? find_window(w->partner) : nullptr;
    if (p) {
        // Both old sizes are read before either window is changed, since the new partner rectangle
        // is worked out from them.
        Rect cur, pcur;
        wm_window_get(w->handle, wf_current, &cur.x, &cur.y, &cur.w, &cur.h);
        wm_window_get(p->handle, wf_current, &pcur.x, &pcur.y, &pcur.w, &pcur.h);
        if (w->kind & kind_tree_half) {
            int16_t minimum = int16_t(desktop_grid.icon_cell_w + (screen_metrics.screen_h > 300 ? 40 : 0));
            int16_t total = int16_t(cur.w + pcur.w);
            // The pair keeps its total width and the partner keeps its minimum: with 640 in total,
            // a minimum of 136 and 600 asked for, this half gets 504. The partner then starts on
            // this half's last pixel column, so the borders overlap.
            if (total - r.w < minimum) r.w = int16_t(total - minimum);
            if (r.w < 1) r.w = 1;
            wm_window_set(p->handle, wf_current, int16_t(r.x + r.w - 1), r.y, int16_t(total - r.w), r.h);
        } else {
            // The tree half keeps its width and moves beside the new left edge: x 200 and a
            // partner 150 wide put it at 51, again sharing one pixel column.
            wm_window_set(p->handle, wf_current, int16_t(r.x - pcur.w + 1), r.y, pcur.w, r.h);
        }
        make_current(p->handle, 1);
    }
    wm_window_set(w->handle, wf_current, r.x, r.y, r.w, r.h);
    make_current(w->handle, 1);
}

void scroll_rows(DirWindow* w, int16_t n) {
    int16_t max = int16_t(w->used_rows - w->visible_rows);
    // The order matters: when everything fits, max may be 0 or less, and the second test brings
    // the row back to 0.
    if (n > max) n = max;
    if (n < 0) n = 0;
    int16_t delta = int16_t(n - w->first_row);
    // Saved now because fill_window recounts visible_rows.
    int16_t old_visible = w->visible_rows;
    w->first_row = n;
    if (delta == 0) return;
    Rect work;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    int moved = fill_window(w, &work);
    Rect inside = work;
    // Pixels can be copied only if the whole work area lies on the screen; the later test for the
    // top window rules out copying what another window covers.
    int within = rect_intersect(&screen_metrics.work_rect, &inside) && inside.x == work.x &&
                 inside.y == work.y && inside.w == work.w && inside.h == work.h;
    int16_t ad = delta < 0 ? int16_t(-delta) : delta;
    if (!moved && within && ad < old_visible) {
        // Scrolling down 3 rows of 16 pixels in a height of 200 gives a shift of 48: 152 pixels
        // are copied up and the strip below them is redrawn.
        int16_t shift = int16_t(ad * grid.pitch_y);
        int16_t keep = int16_t(work.h - shift);
        if (keep > 0) {
            // Copy the lines that stay visible, then draw only the new strip.
            int16_t top, a, b, c;
            wm_window_get(0, wf_top, &top, &a, &b, &c);
            if (top == w->handle) {
                if (delta > 0)
                    copy_screen_area(3, work.x, int16_t(work.y + shift), work.x, work.y, work.w, keep);
                else
                    copy_screen_area(3, work.x, work.y, work.x, int16_t(work.y + shift), work.w, keep);
                if (delta > 0)
                    redraw_window(w->handle, work.x, int16_t(work.y + keep), work.w, int16_t(shift + 1));
                else
                    redraw_window(w->handle, work.x, work.y, work.w, int16_t(shift + 1));
                return;
            }
        }
    }
    redraw_window(w->handle, work.x, work.y, work.w, int16_t(work.h + 1));
}

// Needs no fill_window: draw_user_object applies first_char while drawing, so a redraw and a new
// slider position are enough.
void scroll_chars(DirWindow* w, int16_t n) {
    int16_t max = int16_t(w->widest_chars - w->visible_chars);
    if (n > max) n = max;
    if (n < 0) n = 0;
    int16_t delta = int16_t(n - w->first_char);
    w->first_char = n;
    if (delta == 0) return;
    Rect work;
    wm_window_get(w->handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    redraw_window(w->handle, work.x, work.y, work.w, int16_t(work.h + 1));
    // Nothing to scroll gives position 0 rather than a division by zero.
    int16_t pos = w->widest_chars > w->visible_chars
                      ? scaled_div(w->first_char, 1000, w->widest_chars - w->visible_chars)
                      : 0;
    wm_window_set(w->handle, wf_hslide, pos, 0, 0, 0);
}

void arrow(int16_t h, int16_t action) {
    DirWindow* w = find_window(h);
    if (!w) return;
    int16_t target = w->first_row;
    switch (action) {
    case arrow_page_up: target = int16_t(w->first_row - w->visible_rows); break;
    case arrow_page_down: target = int16_t(w->first_row + w->visible_rows); break;
    case arrow_line_up: target = int16_t(w->first_row - 1); break;
    case arrow_line_down: target = int16_t(w->first_row + 1); break;
    default: break;
    }
    // Sideways actions leave the target row unchanged, and only a tree half goes on to handle
    // them. Targets out of range are clamped by the scroll functions.
    if (!(w->kind & kind_tree_half) || target != w->first_row) {
        scroll_rows(w, target);
        return;
    }
    int16_t c = w->first_char;
    switch (action) {
    case arrow_page_left: c = int16_t(c - w->visible_chars / 2); break;
    case arrow_page_right: c = int16_t(c + w->visible_chars / 2); break;
    case arrow_column_left: c = int16_t(c - 1); break;
    case arrow_column_right: c = int16_t(c + 1); break;
    default: return;
    }
    scroll_chars(w, c);
}

// Turns thousandths back into a position: p 500 with 21 rows used and 5 visible gives 500 * 16 /
// 1000, row 8.
void slider_moved(int16_t h, int16_t p, int vertical) {
    DirWindow* w = find_window(h);
    if (!w) return;
    if (vertical) {
        scroll_rows(w, scaled_div(p, w->used_rows - w->visible_rows, 1000));
    } else if (w->kind & kind_tree_half) {
        scroll_chars(w, scaled_div(p, w->widest_chars - w->visible_chars, 1000));
    }
}

// Stores the settings and recomputes the grid, but neither sorts the listing nor rebuilds objects.
// An unknown sort key becomes sort by name.
void set_view(DirWindow* w, int16_t text_view, int16_t sort_key) {
    if (!w) return;
    w->text_view = text_view ? 1 : 0;
    w->sort_key = sort_key >= sort_by_name && sort_key <= last_user_sort_key ? sort_key : sort_by_name;
    compute_grid(w);
}

int16_t open_plain_window(int16_t parts, const char* title, const char* info, Rect* out) {
    Rect d = desktop_work_rect;
    Rect work;
    int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    int16_t ch = screen_metrics.large_cell_h > 0 ? screen_metrics.large_cell_h : 16;
    int16_t h = wm_window_create(parts, d.x, d.y, d.w, d.h);
    if (h < 0) {
        help_alert(alert_buttons(1, 1), alert_too_many_windows);
        return -1;
    }
    if (parts & wp_title) wm_window_set_text(h, wf_title, title);
    if (parts & wp_info) wm_window_set_text(h, wf_info, info);
    // Rounds x to the nearest multiple of 16: 5 becomes 0 and 13 becomes 16.
    wm_window_open(h, int16_t((d.x + 8) & ~15), d.y, d.w, d.h);
    // The work area as the window manager placed it, in whole characters.
    wm_window_get(h, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    // A work width of 637 with 8-pixel characters is cut to 632, so callers can divide without a
    // remainder.
    work.w = int16_t(work.w - work.w % cw);
    work.h = int16_t(work.h - work.h % ch);
    if (out) *out = work;
    return h;
}
