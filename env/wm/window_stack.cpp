// Windows: handles, the stack, fields, visible rectangle lists.
#include <cstring>

#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Keeps the windows and their front-to-back order, and works out what must be repainted when
// either changes. A handle indexes stack.win, with 0 standing for the desktop; only open windows
// appear in stack.order, the front one first. Visible areas come from cutting away the windows
// further forward, and both frame drawing and the rectangle lists given to programs use them.
// Operations check their input, change the stack, then redraw, in that order, because the drawing
// reads the new state. Frames are painted at once, while contents are left to the programs through
// redraw messages.
WindowStack stack;

// The range is tested before the slot is read, so any integer may be passed. Handle 0 is not valid
// here, so callers that accept the desktop must test for it first.
bool valid_handle(int h) { return h > 0 && h < max_windows && stack.win[h].created; }

int top_window() { return stack.count > 0 ? stack.order[0] : 0; }

// A look of 0 or more fixes the appearance, 0 being active. A negative look follows the state: the
// window must be in front and also own the keyboard, so a front window looks inactive once the
// desktop has been topped. h must index a slot.
bool looks_active(int h) {
    const Window& w = stack.win[h];
    if (w.look >= 0) return w.look == 0;
    return h == top_window() && h == stack.keyboard_owner;
}

static int place_in_stack(int h) {
    for (int i = 0; i < stack.count; ++i)
        if (stack.order[i] == h) return i;
    return -1;
}

// The search runs front to back, so the first hit is the window seen at that point. A point
// outside all open windows gives 0, the desktop.
int window_at(int x, int y) {
    for (int i = 0; i < stack.count; ++i) {
        int h = stack.order[i];
        if (contains(stack.win[h].rect, x, y)) return h;
    }
    return 0;
}

// Frame sizes for a parts word.
struct Edges {
    int top, bottom, left, right, title, info;
};

static Edges edges_of(int parts) {
    const Metrics& m = metrics();
    Edges e{1, 1, 1, 1, 0, 0};
    if (parts & wp_title_bar) e.title = m.box_h;
    if (parts & wp_info) e.info = m.box_h;
    e.top += e.title + e.info;
    bool vbar = parts & wp_vbar;
    bool hbar = parts & wp_hbar;
    // A sizer without a horizontal bar needs the right-hand column even if there is no vertical
    // bar. With a horizontal bar alone, the right edge stays 1 wide.
    if (vbar || ((parts & wp_sizer) && !hbar)) e.right += m.box_w;
    if (hbar) e.bottom += m.box_h;
    return e;
}

// Converts between a window's outer rectangle and its work area. With a title bar and box_h 16 the
// top edge is 17, so an outer 0,0,100,100 gives a work area of 1,17,98,82. The two directions undo
// each other unless the work area was too small and got cut to zero.
Rect calc_rect(int direction, int parts, const Rect& r) {
    Edges e = edges_of(parts);
    if (direction == calc_outer)
        return Rect{r.x - e.left, r.y - e.top, r.w + e.left + e.right, r.h + e.top + e.bottom};
    Rect w{r.x + e.left, r.y + e.top, r.w - e.left - e.right, r.h - e.top - e.bottom};
    if (w.w < 0) w.w = 0;
    if (w.h < 0) w.h = 0;
    return w;
}

Rect work_of(int h) {
    if (h == 0) return desktop_area();
    return calc_rect(calc_work, stack.win[h].parts, stack.win[h].rect);
}

// Splits each rectangle of `in` by `cut`, keeping what lies outside it.
static int subtract(Rect* list, int count, const Rect& cut, int max) {
    // The result is built apart from list, because one rectangle can become four and would
    // overwrite entries not yet read. max must not exceed max_visible_rects, the size of this
    // buffer; pieces beyond max are dropped.
    Rect out[max_visible_rects];
    int k = 0;
    for (int i = 0; i < count; ++i) {
        const Rect& r = list[i];
        Rect x = gr::intersect(r, cut);
        if (x.empty()) {
            if (k < max) out[k++] = r;
            continue;
        }
        // The pieces do not overlap. Cutting 20,30,40,50 out of 0,0,100,100 leaves 0,0,100,30
        // above, 0,80,100,20 below, 0,30,20,50 left and 60,30,40,50 right: 8000 pixels, which is
        // 10000 less the 2000 cut. Empty pieces are skipped below.
        Rect parts[4] = {
            {r.x, r.y, r.w, x.y - r.y},                       // above
            {r.x, x.bottom(), r.w, r.bottom() - x.bottom()},  // below
            {r.x, x.y, x.x - r.x, x.h},                       // left
            {x.right(), x.y, r.right() - x.right(), x.h},     // right
        };
        for (const Rect& p : parts)
            if (!p.empty() && k < max) out[k++] = p;
    }
    std::memcpy(list, out, sizeof(Rect) * size_t(k));
    return k;
}

// Starts with the part of area on the desktop and subtracts each window in front of h; for the
// desktop itself, all open windows are subtracted. A window that is not open yields 0. out needs
// room for max entries, at least one.
int visible_rects(int h, const Rect& area, Rect* out, int max) {
    Rect base = gr::intersect(area, desktop_area());
    if (base.empty()) return 0;
    out[0] = base;
    int count = 1;
    int limit = stack.count;
    if (h != 0) {
        limit = place_in_stack(h);
        if (limit < 0) return 0;
    }
    for (int i = 0; i < limit && count > 0; ++i)
        count = subtract(out, count, stack.win[stack.order[i]].rect, max);
    // Top to bottom, then left to right.
    for (int i = 1; i < count; ++i) {
        Rect r = out[i];
        int j = i - 1;
        // An insertion sort fits here because the lists are short, and it needs no extra storage.
        while (j >= 0 && (out[j].y > r.y || (out[j].y == r.y && out[j].x > r.x))) {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = r;
    }
    return count;
}

// Queues redraws for what lies in r: frames are drawn at once, work areas
// and the desktop get type-20 messages.
void redraw_area(const Rect& area) {
    Rect r = gr::intersect(area, screen_rect());
    if (r.empty()) return;
    if (r.y < metrics().bar_h && menu.visible) menu_draw_bar();
    Rect list[max_visible_rects];
    int n = visible_rects(0, r, list, max_visible_rects);
    for (int i = 0; i < n; ++i) draw_desktop(list[i]);
    if (n > 0) {
        // The message carries the whole damaged area, covered parts included. A program finds what
        // it may paint by walking the list from wf_first_rect.
        Rect d = gr::intersect(r, desktop_area());
        if (!d.empty()) post_message(msg_redraw, 0, d.x, d.y, d.w, d.h);
    }
    // Windows are handled back to front, so redraw messages are posted for the rear ones first. A
    // fully covered window gets neither a frame nor a message.
    for (int i = stack.count - 1; i >= 0; --i) {
        int h = stack.order[i];
        Rect outer = gr::intersect(stack.win[h].rect, r);
        if (outer.empty()) continue;
        int k = visible_rects(h, outer, list, max_visible_rects);
        for (int j = 0; j < k; ++j) draw_frame(h, list[j]);
        Rect w = gr::intersect(work_of(h), r);
        if (!w.empty() && k > 0) post_message(msg_redraw, h, w.x, w.y, w.w, w.h);
    }
}

// Brings an open window to the front. A quiet change leaves the keyboard owner alone and sends no
// message to the window that was in front.
static void set_top(int h, bool quiet) {
    int at = place_in_stack(h);
    if (at < 0) return;
    int old = top_window();
    // Windows that were in front move back one place and the rest stay: topping 7 in the order 3,
    // 5, 7 gives 7, 3, 5.
    for (int i = at; i > 0; --i) stack.order[i] = stack.order[i - 1];
    stack.order[0] = h;
    if (!quiet) {
        if (old != h && old != 0) post_message(msg_untopped, old, 0, 0, 0, 0);
        // The owner changes even if h was already in front, which gives it the keyboard back after
        // the desktop was topped. It must change before the redraws, since frames ask
        // looks_active.
        stack.keyboard_owner = h;
        if (old != h && old != 0) redraw_area(stack.win[old].rect);
    }
    redraw_area(stack.win[h].rect);
}

void op_window_create(Call& c) {
    // The trap copies this word over its own preset answer, so the failure value has to be set
    // here as well.
    c.out[0] = -1;
    Rect r{c.in[1], c.in[2], c.in[3], c.in[4]};
    if (r.w < 0 || r.h < 0) {
        refuse(c.name, "rectangle of negative size");
        return;
    }
    for (int h = 1; h < max_windows; ++h) {
        if (stack.win[h].created) continue;
        // Resetting the slot removes what an earlier window with the same handle left. The new
        // window stays out of stack.order until it is opened.
        stack.win[h] = Window();
        stack.win[h].created = true;
        stack.win[h].parts = c.in[0] & wp_all;
        stack.win[h].full = r;
        stack.win[h].rect = r;
        stack.win[h].previous = r;
        c.out[0] = int16_t(h);
        return;
    }
    refuse(c.name, "no window free");
}

static bool checked_handle(Call& c, int h) {
    if (valid_handle(h)) return true;
    refuse(c.name, "unknown window handle");
    return false;
}

void op_window_open(Call& c) {
    int h = c.in[0];
    if (!checked_handle(c, h)) return;
    Rect r{c.in[1], c.in[2], c.in[3], c.in[4]};
    if (r.w < 0 || r.h < 0) {
        refuse(c.name, "rectangle of negative size");
        return;
    }
    Window& w = stack.win[h];
    // A window may stand in stack.order only once; close_window removes a single entry, so a
    // second one would stay behind.
    if (w.opened) {
        refuse(c.name, "window already open");
        return;
    }
    w.opened = true;
    w.previous = w.rect;
    w.rect = r;
    for (int i = stack.count; i > 0; --i) stack.order[i] = stack.order[i - 1];
    stack.order[0] = int16_t(h);
    ++stack.count;
    // The new window now holds place 0, so the one it displaced is at place 1. That one is redrawn
    // because it may have looked active until now.
    int old = stack.count > 1 ? stack.order[1] : 0;
    if (old) {
        post_message(msg_untopped, old, 0, 0, 0, 0);
        redraw_area(stack.win[old].rect);
    }
    stack.keyboard_owner = h;
    redraw_area(r);
    c.out[0] = 1;
}

// Does nothing for a window that is not open, which is why wm_window_close still answers 1 for
// one. The slot and its rectangle survive, so the window can be opened again.
static void close_window(int h) {
    int at = place_in_stack(h);
    if (at < 0) return;
    Window& w = stack.win[h];
    for (int i = at; i < stack.count - 1; ++i) stack.order[i] = stack.order[i + 1];
    // The window leaves the order before the redraw, so the area it covered counts as visible for
    // whatever lies behind.
    --stack.count;
    w.opened = false;
    texts_forget_owner(h);
    if (stack.keyboard_owner == h) stack.keyboard_owner = top_window();
    // The message queue may still hold redraws for the closed window: they
    // are dropped when taken.
    redraw_area(w.rect);
    // The window that comes to the front may now look active, and its frame can reach beyond the
    // area just uncovered.
    if (at == 0 && top_window()) redraw_area(stack.win[top_window()].rect);
}

void op_window_close(Call& c) {
    int h = c.in[0];
    if (!checked_handle(c, h)) return;
    close_window(h);
    c.out[0] = 1;
}

void op_window_delete(Call& c) {
    int h = c.in[0];
    if (!checked_handle(c, h)) return;
    // Closing comes before the reset because it needs the rectangle to repaint what was covered.
    if (stack.win[h].opened) close_window(h);
    stack.win[h] = Window();
    c.out[0] = 1;
}

static void put4(Call& c, const Rect& r) {
    c.out[1] = int16_t(r.x);
    c.out[2] = int16_t(r.y);
    c.out[3] = int16_t(r.w);
    c.out[4] = int16_t(r.h);
}

// Steps through the one list kept in stack, which all windows share: asking for the first
// rectangle of another window restarts it. A rectangle of zero size marks the end, and further
// calls keep returning it.
static void next_visible(Call& c) {
    if (stack.list_next < stack.list_count) {
        put4(c, stack.list[stack.list_next++]);
    } else {
        put4(c, Rect{0, 0, 0, 0});
    }
}

void op_window_get(Call& c) {
    int h = c.in[0], field = c.in[1];
    if (h != 0 && !checked_handle(c, h)) return;
    Window& w = stack.win[h];
    c.out[0] = 1;
    switch (field) {
    case wf_work_area: put4(c, work_of(h)); break;
    case wf_current: put4(c, h ? w.rect : desktop_area()); break;
    case wf_previous: put4(c, h ? w.previous : desktop_area()); break;
    case wf_full: put4(c, h ? w.full : desktop_area()); break;
    case wf_hslide: c.out[1] = int16_t(w.hpos); break;
    case wf_vslide: c.out[1] = int16_t(w.vpos); break;
    case wf_top: c.out[1] = int16_t(top_window()); break;
    case wf_first_rect: {
        Rect area = h ? w.rect : desktop_area();
        // The list is a snapshot of the whole window, frame included, and does not follow later
        // changes of the stack. A closed window gets an empty list, so its first answer is already
        // the end mark.
        stack.list_count = (h && !w.opened) ? 0 : visible_rects(h, area, stack.list, max_visible_rects);
        stack.list_next = 0;
        next_visible(c);
        break;
    }
    case wf_next_rect: next_visible(c); break;
    case wf_hslide_size: c.out[1] = int16_t(w.hsize); break;
    case wf_vslide_size: c.out[1] = int16_t(w.vsize); break;
    case wf_inactive: c.out[1] = looks_active(h) ? 0 : 1; break;
    default: refuse(c.name, "unknown field"); c.out[0] = 0;
    }
}

// Keeps -1 as a value of its own, which the slider sizes store; the slider positions turn it into
// 0. So 1200 becomes 1000, while -5 becomes -1 as a size and 0 as a position.
static int clamp1000(int v) { return v < -1 ? -1 : v > 1000 ? 1000 : v; }

static void move_to(int h, const Rect& r) {
    Window& w = stack.win[h];
    Rect old = w.rect;
    w.previous = old;
    w.rect = r;
    if (!w.opened) return;
    // The remembered texts go before the redraw; otherwise runs at the old place would still be
    // credited to this window.
    texts_forget_owner(h);
    redraw_area(old);
    redraw_area(r);
}

void op_window_set(Call& c) {
    int h = c.in[0], field = c.in[1];
    if (h != 0 && !checked_handle(c, h)) return;
    if (h == 0) {
        // Topping the desktop gives it the keyboard; the windows keep their places.
        if (field == wf_top || field == wf_top_quietly) {
            int old = stack.keyboard_owner;
            // Cleared before the frames are drawn, so that looks_active already gives false for
            // the former owner unless its look is fixed. No message is posted for this change.
            stack.keyboard_owner = 0;
            if (valid_handle(old) && stack.win[old].opened) {
                Rect list[max_visible_rects];
                int k = visible_rects(old, stack.win[old].rect, list, max_visible_rects);
                for (int j = 0; j < k; ++j) draw_frame(old, list[j]);
            }
            c.out[0] = 1;
        } else {
            refuse(c.name, "the desktop has no such field");
        }
        return;
    }
    Window& w = stack.win[h];
    Rect r{c.in[2], c.in[3], c.in[4], c.in[5]};
    switch (field) {
    case wf_title:
    case wf_info: {
        const char* text = static_cast<const char*>(trap_get_ptr(c.in + 2));
        if (field == wf_title)
            w.title = text;
        else
            w.info = text;
        if (w.opened) {
            // Only the strip above the work area is forgotten, so texts inside the window stay
            // remembered. With just a title bar and box_h 16 that strip is 17 rows high.
            texts_forget(
                Rect{w.rect.x, w.rect.y, w.rect.w, calc_rect(calc_work, w.parts, w.rect).y - w.rect.y});
            Rect list[max_visible_rects];
            int k = visible_rects(h, w.rect, list, max_visible_rects);
            for (int j = 0; j < k; ++j) draw_frame(h, list[j]);
        }
        break;
    }
    case wf_current:
    case wf_fulled:
        if (r.w < 0 || r.h < 0) {
            refuse(c.name, "rectangle of negative size");
            return;
        }
        move_to(h, r);
        break;
    case wf_hslide: w.hpos = clamp1000(c.in[2]) < 0 ? 0 : clamp1000(c.in[2]); break;
    case wf_vslide: w.vpos = clamp1000(c.in[2]) < 0 ? 0 : clamp1000(c.in[2]); break;
    case wf_hslide_size: w.hsize = clamp1000(c.in[2]); break;
    case wf_vslide_size: w.vsize = clamp1000(c.in[2]); break;
    case wf_top:
        if (!w.opened) {
            refuse(c.name, "window not open");
            return;
        }
        set_top(h, false);
        break;
    case wf_top_quietly:
        if (!w.opened) {
            refuse(c.name, "window not open");
            return;
        }
        set_top(h, true);
        break;
    // Fixes the look, so from here on the frame no longer follows stacking and keyboard ownership.
    // Zero forces the active look, not the automatic one.
    case wf_inactive: w.look = c.in[2] != 0 ? 1 : 0; break;
    default: refuse(c.name, "unknown field"); return;
    }
    // These fields only change how the frame looks, so it is redrawn without asking the program to
    // repaint its contents. The other fields have done their own drawing above.
    if ((field == wf_hslide || field == wf_vslide || field == wf_hslide_size || field == wf_vslide_size ||
         field == wf_inactive) &&
        w.opened) {
        Rect list[max_visible_rects];
        int k = visible_rects(h, w.rect, list, max_visible_rects);
        for (int j = 0; j < k; ++j) draw_frame(h, list[j]);
    }
    c.out[0] = 1;
}

void op_window_find(Call& c) { c.out[0] = int16_t(window_at(c.in[0], c.in[1])); }

// Both pairs are counters, so calls nest: two begins need two ends. A surplus end or give-back
// leaves the count at 0 and still answers 1.
void op_window_update(Call& c) {
    switch (c.in[0]) {
    case update_begin: ++events.update_count; break;
    case update_end:
        if (events.update_count > 0) --events.update_count;
        break;
    case mouse_take: ++events.mouse_taken; break;
    case mouse_give_back:
        if (events.mouse_taken > 0) --events.mouse_taken;
        break;
    default: refuse(c.name, "unknown mode"); return;
    }
    c.out[0] = 1;
}

void op_window_calc(Call& c) {
    Rect r{c.in[2], c.in[3], c.in[4], c.in[5]};
    // A refused call answers 0 and leaves the four rectangle words at zero as well.
    if (r.w < 0 || r.h < 0 || (c.in[0] != calc_outer && c.in[0] != calc_work)) {
        refuse(c.name, r.w < 0 || r.h < 0 ? "rectangle of negative size" : "unknown direction");
        return;
    }
    put4(c, calc_rect(c.in[0], c.in[1], r));
    c.out[0] = 1;
}

}  // namespace wm
