// Window frames: where the parts lie, and how they are drawn.
#include "wm/wm_internal.h"

namespace wm {

// Splits a window's outer rectangle into its frame parts and uses that one split for hit tests,
// part lookups and painting. layout_of builds a fresh Layout from the window's parts, rectangle
// and slider values on each call, so nothing is cached and a changed window is laid out anew at
// the next call. Hit tests, lookups and painting all go through it, which keeps what is clicked in
// step with what is seen. A part the window lacks stays a zeroed Rect, and painting tests for
// empty parts before it draws them.
struct Layout {
    Rect outer, work, title, closer, fuller, info;
    Rect vcol, hrow, sizer, up, down, vtrack, vslider, left, right, htrack, hslider;
};

// Slider length in pixels, with size in thousandths of the track. Track 200 and size 250 give 50;
// size 20 gives 4, which a minimum of 16 raises to 16. A negative size asks for the minimum
// itself. The track is the last limit on both paths, so on a very short track it wins over the
// minimum.
static int slider_len(int size, int track, int minimum) {
    if (size < 0) return minimum < track ? minimum : track;
    int l = int(int64_t(track) * size / 1000);
    if (l < minimum) l = minimum;
    return l > track ? track : l;
}

// The handle must be valid; the callers test it first. The title and info strips come from the
// top, then the column and row beside the work area, from which sizer, arrows and tracks are cut
// in turn.
static Layout layout_of(int h) {
    const Window& w = stack.win[h];
    const Metrics& m = metrics();
    Layout l{};
    l.outer = w.rect;
    l.work = calc_rect(calc_work, w.parts, w.rect);
    // The outermost pixel on each side belongs to the border. right() is one past the last pixel,
    // so x1 is an exclusive end.
    int x0 = w.rect.x + 1, x1 = w.rect.right() - 1;
    int y = w.rect.y + 1;
    if (w.parts & wp_title_bar) {
        l.title = Rect{x0, y, x1 - x0, m.box_h};
        // Closer and fuller are cut out of the title, so the three do not overlap and the text
        // centres between the boxes. In a window 200 wide with boxes of 16, the title shrinks from
        // 198 to 166 and starts 17 pixels in.
        if (w.parts & wp_closer) {
            l.closer = Rect{x0, y, m.box_w, m.box_h};
            l.title.x += m.box_w;
            l.title.w -= m.box_w;
        }
        if (w.parts & wp_fuller) {
            l.fuller = Rect{x1 - m.box_w, y, m.box_w, m.box_h};
            l.title.w -= m.box_w;
        }
        // Puts the info line below the title; without a title bar it takes the top strip.
        y += m.box_h;
    }
    if (w.parts & wp_info) l.info = Rect{x0, y, x1 - x0, m.box_h};
    bool vbar = w.parts & wp_vbar;
    bool hbar = w.parts & wp_hbar;
    // Decided by the room calc_rect left beside the work area, not by wp_vbar, so the column can
    // exist without a vertical bar.
    if (l.work.right() < w.rect.right() - 1) l.vcol = Rect{l.work.right(), l.work.y, m.box_w, l.work.h};
    if (hbar) l.hrow = Rect{l.work.x, l.work.bottom(), l.work.w, m.box_h};
    if (w.parts & wp_sizer) {
        // Column and row end at the edges of the work area, so with both bars the corner between
        // them is free and neither needs shortening.
        if (hbar && vbar) {
            l.sizer = Rect{l.work.right(), l.work.bottom(), m.box_w, m.box_h};
        } else if (hbar && l.vcol.empty()) {
            // With no column the sizer takes the right end of the row. The row must shrink before
            // the arrows and track are laid into it, or they would overlap the sizer.
            l.sizer = Rect{l.hrow.right() - m.box_w, l.hrow.y, m.box_w, m.box_h};
            l.hrow.w -= m.box_w;
        } else {
            l.sizer = Rect{l.vcol.x, l.vcol.bottom() - m.box_h, m.box_w, m.box_h};
            l.vcol.h -= m.box_h;
        }
    }
    if (vbar) {
        // t is what is left of the column: each arrow takes a box off its end, and the track gets
        // the rest. If nothing is left, track and slider stay empty.
        Rect t = l.vcol;
        if (w.parts & wp_up) {
            l.up = Rect{t.x, t.y, t.w, m.box_h};
            t.y += m.box_h;
            t.h -= m.box_h;
        }
        if (w.parts & wp_down) {
            l.down = Rect{t.x, t.bottom() - m.box_h, t.w, m.box_h};
            t.h -= m.box_h;
        }
        if ((w.parts & wp_vslider) && t.h > 0) {
            l.vtrack = t;
            int len = slider_len(w.vsize, t.h, m.box_h);
            // vpos is in thousandths of the free travel, not of the track. Track 200 and slider 50
            // leave 150, so 500 puts the slider 75 down and 1000 puts it flush with the end. The
            // product is 64 bits wide so that it cannot overflow int.
            int pos = int(int64_t(t.h - len) * w.vpos / 1000);
            l.vslider = Rect{t.x, t.y + pos, t.w, len};
        }
    }
    // The same steps turned sideways: box_w now gives the arrow widths and the slider's minimum.
    if (hbar) {
        Rect t = l.hrow;
        if (w.parts & wp_left) {
            l.left = Rect{t.x, t.y, m.box_w, t.h};
            t.x += m.box_w;
            t.w -= m.box_w;
        }
        if (w.parts & wp_right) {
            l.right = Rect{t.right() - m.box_w, t.y, m.box_w, t.h};
            t.w -= m.box_w;
        }
        if ((w.parts & wp_hslider) && t.w > 0) {
            l.htrack = t;
            int len = slider_len(w.hsize, t.w, m.box_w);
            int pos = int(int64_t(t.w - len) * w.hpos / 1000);
            l.hslider = Rect{t.x + pos, t.y, len, t.h};
        }
    }
    return l;
}

// A bad handle or a point outside the window gives part_none. A point inside that no part claims
// gives part_border, which covers not only the edge but also bar space without arrows or a track.
FramePart frame_part_at(int h, int x, int y) {
    if (!valid_handle(h) || !contains(stack.win[h].rect, x, y)) return part_none;
    Layout l = layout_of(h);
    if (contains(l.work, x, y)) return part_work;
    if (contains(l.closer, x, y)) return part_closer;
    if (contains(l.fuller, x, y)) return part_fuller;
    if (contains(l.title, x, y)) return part_title;
    if (contains(l.info, x, y)) return part_info;
    if (contains(l.sizer, x, y)) return part_sizer;
    if (contains(l.up, x, y)) return part_up;
    if (contains(l.down, x, y)) return part_down;
    // The slider lies inside its track, so it is tested first; otherwise a press on it would count
    // as one on the track.
    if (contains(l.vslider, x, y)) return part_vslider;
    if (contains(l.vtrack, x, y)) return part_vtrack;
    if (contains(l.left, x, y)) return part_left;
    if (contains(l.right, x, y)) return part_right;
    if (contains(l.hslider, x, y)) return part_hslider;
    if (contains(l.htrack, x, y)) return part_htrack;
    return part_border;
}

// A part the window lacks comes back empty, while a value without its own case, such as
// part_border, gives the whole window.
Rect frame_part_rect(int h, FramePart p) {
    if (!valid_handle(h)) return Rect{};
    Layout l = layout_of(h);
    switch (p) {
    case part_work: return l.work;
    case part_title: return l.title;
    case part_closer: return l.closer;
    case part_fuller: return l.fuller;
    case part_info: return l.info;
    case part_sizer: return l.sizer;
    case part_up: return l.up;
    case part_down: return l.down;
    case part_vtrack: return l.vtrack;
    case part_vslider: return l.vslider;
    case part_left: return l.left;
    case part_right: return l.right;
    case part_htrack: return l.htrack;
    case part_hslider: return l.hslider;
    default: return l.outer;
    }
}

static void fill(const Rect& r, int colour, const Rect& clip) {
    if (r.empty()) return;
    gr::Fill f;
    f.colour = colour;
    gr::fill_rect(r, f, clip);
}

// The fill goes first, since it would cover the edge.
static void gadget(const Rect& r, int bg, int fg, const Rect& clip) {
    if (r.empty()) return;
    fill(r, bg, clip);
    gr::frame_rect(r, 1, fg, gr::Mode::replace, clip);
}

// A small filled triangle pointing in direction d (0 up, 1 down, 2 left, 3 right).
static void arrow(const Rect& r, int d, int colour, const Rect& clip) {
    // Strip i reaches i pixels to each side of the centre line, so the widths run 1, 3, 5 from the
    // tip. A 16 by 16 box gives s = 4: five strips, the last 9 wide, from 2 before the centre to 2
    // past it.
    int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    int s = (r.w < r.h ? r.w : r.h) / 4;
    for (int i = 0; i <= s; ++i) {
        switch (d) {
        case 0: gr::hline(cx - i, cx + i, cy - s / 2 + i, colour, gr::Mode::replace, 0xFFFF, clip); break;
        case 1: gr::hline(cx - i, cx + i, cy + s / 2 - i, colour, gr::Mode::replace, 0xFFFF, clip); break;
        case 2: gr::vline(cx - s / 2 + i, cy - i, cy + i, colour, gr::Mode::replace, 0xFFFF, clip); break;
        default: gr::vline(cx + s / 2 - i, cy - i, cy + i, colour, gr::Mode::replace, 0xFFFF, clip); break;
        }
    }
}

// Null counts as empty, and no more than 200 characters are read even if no terminator turns up.
static int bounded(const char* s) {
    if (!s) return 0;
    int n = 0;
    while (n < 200 && s[n]) ++n;
    return n;
}

// Paints just the part of the frame inside area and leaves the work area alone. Order matters: bar
// backgrounds first, then tracks, sliders and arrows on top.
void draw_frame(int h, const Rect& area) {
    if (!valid_handle(h) || !stack.win[h].opened) return;
    const Window& w = stack.win[h];
    Rect clip = gr::intersect(area, w.rect);
    if (clip.empty()) return;
    Layout l = layout_of(h);
    bool active = looks_active(h);
    int border = colour_of(look_frame, 0), bar = colour_of(look_frame, 1);
    int text = colour_of(look_frame, 2), fg = colour_of(look_frame, 3);
    // The window owns the text log while its frame is drawn. A return added between here and the
    // restore at the end would leave the wrong owner behind.
    int keep = text_log.owner;
    text_log.owner = h;
    gr::frame_rect(l.outer, 1, border, gr::Mode::replace, clip);
    const Metrics& m = metrics();
    if (!l.title.empty()) {
        // Unlike l.title this spans closer and fuller too, so old text entries are dropped, and
        // the bottom line drawn, across the whole strip.
        Rect bar_rect{l.outer.x + 1, l.title.y, l.outer.w - 2, l.title.h};
        texts_forget(gr::intersect(bar_rect, clip));
        gr::Fill f;
        f.colour = bar;
        int title_text = colour_of(look_title, 3);
        if (active) {
            f.colour = colour_of(look_title, 0);
            int pattern = look.v[look_title][1];
            // Values outside 1 to 6 leave the interior and style that Fill starts with.
            if (pattern > 0 && pattern < 7) {
                f.interior = 2;
                f.style = pattern;
            }
            title_text = colour_of(look_title, 2);
        }
        gr::fill_rect(l.title, f, clip);
        // Drawn before the closer and fuller, which then paint over its ends.
        gr::hline(bar_rect.x, bar_rect.right() - 1, bar_rect.bottom() - 1, border, gr::Mode::replace, 0xFFFF,
                  clip);
        if (!l.closer.empty()) {
            gadget(l.closer, bar, fg, clip);
            Rect in{l.closer.x + 4, l.closer.y + 4, l.closer.w - 8, l.closer.h - 8};
            gr::frame_rect(in, 1, fg, gr::Mode::replace, clip);
        }
        if (!l.fuller.empty()) {
            gadget(l.fuller, bar, fg, clip);
            Rect in{l.fuller.x + 3, l.fuller.y + 3, l.fuller.w - 6, l.fuller.h - 6};
            gr::frame_rect(in, 1, fg, gr::Mode::replace, clip);
            gr::frame_rect(Rect{in.x, in.y, in.w / 2, in.h / 2}, 1, fg, gr::Mode::replace, clip);
        }
        int len = bounded(w.title);
        // Keeps 4 pixels free: a title 100 wide with characters of 8 has room for 96 / 8 = 12. A
        // longer title loses its tail.
        int max_chars = (l.title.w - 4) / m.char_w;
        if (len > max_chars) len = max_chars < 0 ? 0 : max_chars;
        if (len > 0) {
            int tw = gr::text_width(len, gr::Font::large);
            int tx = l.title.x + (l.title.w - tw) / 2;
            // The bottom row holds the line, so the text is centred in the height above it.
            int ty = l.title.y + (l.title.h - 1 - m.char_h) / 2;
            Rect tclip = gr::intersect(clip, l.title);
            if (!gr::intersect(tclip, Rect{tx, ty, tw, m.char_h}).empty())
                gr::text(tx, ty, w.title, len, gr::Font::large, title_text, f.colour, gr::Mode::transparent,
                         tclip);
        }
    }
    if (!l.info.empty()) {
        texts_forget(gr::intersect(l.info, clip));
        fill(l.info, bar, clip);
        gr::hline(l.outer.x + 1, l.outer.right() - 2, l.info.bottom() - 1, border, gr::Mode::replace, 0xFFFF,
                  clip);
        // Cut to length like the title, but set 2 pixels from the left instead of centred.
        int len = bounded(w.info);
        int max_chars = (l.info.w - 4) / m.char_w;
        if (len > max_chars) len = max_chars < 0 ? 0 : max_chars;
        Rect iclip = gr::intersect(clip, l.info);
        if (len > 0 && !gr::intersect(iclip, Rect{l.info.x + 2, l.info.y,
                                                  gr::text_width(len, gr::Font::large), l.info.h})
                            .empty())
            gr::text(l.info.x + 2, l.info.y + (l.info.h - 1 - m.char_h) / 2, w.info, len, gr::Font::large,
                     text, bar, gr::Mode::transparent, gr::intersect(clip, l.info));
    }
    if (!l.vcol.empty()) {
        // Fills the whole column, so stretches that no arrow, track or sizer covers still get the
        // bar colour.
        fill(l.vcol, bar, clip);
        gr::vline(l.vcol.x, l.vcol.y, l.vcol.bottom() - 1, border, gr::Mode::replace, 0xFFFF, clip);
    }
    if (!l.hrow.empty()) {
        fill(l.hrow, bar, clip);
        gr::hline(l.hrow.x, l.hrow.right() - 1, l.hrow.y, border, gr::Mode::replace, 0xFFFF, clip);
    }
    if (!l.vtrack.empty()) {
        gr::Fill f;
        f.interior = 2;
        f.style = 2;
        f.colour = fg;
        gr::fill_rect(l.vtrack, f, clip);
        // Goes on after the track pattern, which would otherwise hide it.
        gadget(l.vslider, bar, fg, clip);
    }
    if (!l.htrack.empty()) {
        gr::Fill f;
        f.interior = 2;
        f.style = 2;
        f.colour = fg;
        gr::fill_rect(l.htrack, f, clip);
        gadget(l.hslider, bar, fg, clip);
    }
    if (!l.up.empty()) {
        gadget(l.up, bar, fg, clip);
        arrow(l.up, 0, fg, clip);
    }
    if (!l.down.empty()) {
        gadget(l.down, bar, fg, clip);
        arrow(l.down, 1, fg, clip);
    }
    if (!l.left.empty()) {
        gadget(l.left, bar, fg, clip);
        arrow(l.left, 2, fg, clip);
    }
    if (!l.right.empty()) {
        gadget(l.right, bar, fg, clip);
        arrow(l.right, 3, fg, clip);
    }
    if (!l.sizer.empty()) {
        gadget(l.sizer, bar, fg, clip);
        Rect in{l.sizer.x + 3, l.sizer.y + 3, l.sizer.w - 6, l.sizer.h - 6};
        gr::frame_rect(in, 1, fg, gr::Mode::replace, clip);
    }
    text_log.owner = keep;
}

void draw_desktop(const Rect& clip) {
    int keep = text_log.owner;
    // The backdrop is drawn under owner 0, and the earlier owner returns afterwards, so a caller
    // in the middle of its own drawing keeps its setting.
    text_log.owner = 0;
    draw_backdrop(clip);
    text_log.owner = keep;
}

}  // namespace wm
