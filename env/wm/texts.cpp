// What the screen shows, remembered for the screen dump: the text runs
// drawn (with the window whose area holds them) and the trees drawn.
#include <cstring>
#include <utility>

#include "wm/wm_internal.h"

namespace wm {

TextLog text_log;
ShownTrees shown_trees;

static bool inside(const Rect& a, const Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.right() <= b.right() && a.bottom() <= b.bottom();
}

static void remove_at(int i) {
    for (int k = i; k < text_log.count - 1; ++k) text_log.runs[k] = std::move(text_log.runs[k + 1]);
    --text_log.count;
    if (text_log.pending_from > i) --text_log.pending_from;
}

static int last_pending = -1;  // the one run drawn in place of an older one

static void shoot(TextRun& t) {
    const gr::Screen& sc = gr::screen();
    t.shot_rect = gr::intersect(t.r, screen_rect());
    t.shot.resize(size_t(t.shot_rect.w > 0 ? t.shot_rect.w : 0) *
                  size_t(t.shot_rect.h > 0 ? t.shot_rect.h : 0));
    for (int y = 0; y < t.shot_rect.h; ++y)
        std::memcpy(t.shot.data() + size_t(y) * t.shot_rect.w,
                    sc.pixels + size_t(t.shot_rect.y + y) * sc.w + t.shot_rect.x, size_t(t.shot_rect.w));
    t.pending = false;
}

void texts_settle() {
    if (last_pending >= 0 && last_pending < text_log.count && text_log.runs[last_pending].pending)
        shoot(text_log.runs[last_pending]);
    last_pending = -1;
    const gr::Screen& sc = gr::screen();
    for (int i = text_log.pending_from; i < text_log.count; ++i) {
        TextRun& t = text_log.runs[i];
        t.shot_rect = gr::intersect(t.r, screen_rect());
        t.shot.resize(size_t(t.shot_rect.w > 0 ? t.shot_rect.w : 0) *
                      size_t(t.shot_rect.h > 0 ? t.shot_rect.h : 0));
        for (int y = 0; y < t.shot_rect.h; ++y)
            std::memcpy(t.shot.data() + size_t(y) * t.shot_rect.w,
                        sc.pixels + size_t(t.shot_rect.y + y) * sc.w + t.shot_rect.x, size_t(t.shot_rect.w));
        t.pending = false;
    }
    text_log.pending_from = text_log.count;
}

bool text_unchanged(const TextRun& t, const Rect* areas, int count) {
    if (t.pending) return true;
    const gr::Screen& sc = gr::screen();
    long same = 0, all = 0;
    for (int a = 0; a < count; ++a) {
        Rect x = gr::intersect(areas[a], t.shot_rect);
        for (int y = x.y; y < x.bottom(); ++y) {
            const uint8_t* now = sc.pixels + size_t(y) * sc.w;
            const uint8_t* then = t.shot.data() + size_t(y - t.shot_rect.y) * t.shot_rect.w - t.shot_rect.x;
            for (int px = x.x; px < x.right(); ++px) {
                ++all;
                same += now[px] == then[px];
            }
        }
    }
    // A focus mark or a cursor over a run leaves most of it as it was.
    return all == 0 || same * 10 >= all * 9;
}

void texts_forget(const Rect& r) {
    if (r.empty()) return;
    for (int i = text_log.count - 1; i >= 0; --i)
        if (inside(text_log.runs[i].r, r)) remove_at(i);
}

void texts_forget_owner(int window) {
    for (int i = text_log.count - 1; i >= 0; --i)
        if (text_log.runs[i].window == window) remove_at(i);
}

static int owner_at(int x, int y) {
    if (alert.shown && contains(alert.box, x, y)) return -1;
    if (menu.open_title >= 0 && contains(menu_dropdown_rect(menu.open_title), x, y)) return -1;
    if (y < metrics().bar_h && menu.visible) return -1;
    if (dialog.reserved && contains(dialog.big, x, y)) return -1;
    return window_at(x, y);
}

static void observe(const char* s, int len, const Rect& where) {
    if (len <= 0 || where.empty()) return;
    texts_settle();
    int cx = where.x + where.w / 2, cy = where.y + where.h / 2;
    int owner = text_log.owner;
    if (owner == -2) owner = owner_at(cx, cy);
    // A run drawn over an earlier one replaces it, in its place (a redraw
    // of the same texts costs no shifting).
    int slot = -1;
    for (int i = text_log.count - 1; i >= 0; --i) {
        Rect x = gr::intersect(text_log.runs[i].r, where);
        if (x.empty() || x.w * 2 < text_log.runs[i].r.w) continue;
        if (slot < 0 && i < text_log.pending_from) {
            slot = i;
        } else {
            if (slot > i) --slot;
            remove_at(i);
        }
    }
    if (slot < 0 && text_log.count == max_texts) remove_at(0);
    if (slot >= 0) last_pending = slot;
    TextRun& t = slot >= 0 ? text_log.runs[slot] : text_log.runs[text_log.count++];
    t.s.assign(s, size_t(len));
    t.r = where;
    t.window = owner;
    t.shot.clear();
    t.pending = true;
}

void texts_install() { gr::set_text_observer(observe); }

static void drop_tree(int i) {
    for (int k = i; k < shown_trees.count - 1; ++k) {
        shown_trees.tree[k] = shown_trees.tree[k + 1];
        shown_trees.owner[k] = shown_trees.owner[k + 1];
    }
    --shown_trees.count;
}

// A tree belongs to the dialog area when it lies there, to the desktop when
// its root spans the desktop, else to the window whose work area it
// overlaps most.
static int tree_owner(const TreeObject* tree) {
    if (tree == menu.tree) return -1;
    Rect root{tree[0].x, tree[0].y, tree[0].w, tree[0].h};
    Rect slack{root.x + 8, root.y + 8, root.w > 16 ? root.w - 16 : 1, root.h > 16 ? root.h - 16 : 1};
    if (alert.shown || (dialog.reserved && inside(slack, dialog.big))) return -1;
    Rect desk = desktop_area();
    if (root.w >= desk.w && root.h >= desk.h - metrics().bar_h) return 0;
    int best = 0;
    long best_area = 0;
    for (int i = 0; i < stack.count; ++i) {
        int h = stack.order[i];
        Rect x = gr::intersect(root, work_of(h));
        long area = x.empty() ? 0 : long(x.w) * x.h;
        if (area > best_area) {
            best = h;
            best_area = area;
        }
    }
    return best;
}

void trees_note(TreeObject* tree) {
    int owner = tree_owner(tree);
    for (int i = 0; i < shown_trees.count; ++i) {
        if (shown_trees.tree[i] == tree) {
            shown_trees.owner[i] = owner;
            return;
        }
    }
    if (shown_trees.count == max_trees_shown) drop_tree(0);
    shown_trees.tree[shown_trees.count] = tree;
    shown_trees.owner[shown_trees.count] = owner;
    ++shown_trees.count;
}

bool tree_shown(int i) {
    if (i < 0 || i >= shown_trees.count) return false;
    TreeObject* t = shown_trees.tree[i];
    int owner = shown_trees.owner[i];
    if (t == menu.tree) return menu.visible;
    if (owner > 0) return valid_handle(owner) && stack.win[owner].opened;
    if (owner == -1) return dialog.reserved || alert.shown;
    return true;
}

void trees_forget_inside(const Rect& r) {
    for (int i = shown_trees.count - 1; i >= 0; --i) {
        TreeObject* t = shown_trees.tree[i];
        if (t == menu.tree) continue;
        Rect root{t[0].x, t[0].y, t[0].w, t[0].h};
        if (inside(root, Rect{r.x - 4, r.y - 4, r.w + 8, r.h + 8})) drop_tree(i);
    }
}

}  // namespace wm
