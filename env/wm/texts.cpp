// What the screen shows, remembered for the screen dump: the text runs
// drawn (with the window whose area holds them) and the trees drawn.
#include "wm/wm_internal.h"

namespace wm {

TextLog text_log;
ShownTrees shown_trees;

static bool inside(const Rect& a, const Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.right() <= b.right() && a.bottom() <= b.bottom();
}

static void remove_at(int i) {
    for (int k = i; k < text_log.count - 1; ++k) text_log.runs[k] = text_log.runs[k + 1];
    --text_log.count;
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
    int cx = where.x + where.w / 2, cy = where.y + where.h / 2;
    int owner = text_log.owner;
    if (owner == -2) owner = owner_at(cx, cy);
    // A run drawn over an earlier one replaces it.
    for (int i = text_log.count - 1; i >= 0; --i) {
        Rect x = gr::intersect(text_log.runs[i].r, where);
        if (!x.empty() && x.w * 2 >= text_log.runs[i].r.w) remove_at(i);
    }
    if (text_log.count == max_texts) remove_at(0);
    TextRun& t = text_log.runs[text_log.count++];
    t.s.assign(s, size_t(len));
    t.r = where;
    t.window = owner;
}

void texts_install() { gr::set_text_observer(observe); }

void trees_note(TreeObject* tree) {
    for (int i = 0; i < shown_trees.count; ++i)
        if (shown_trees.tree[i] == tree) return;
    if (shown_trees.count == max_trees_shown) {
        for (int i = 0; i < max_trees_shown - 1; ++i) shown_trees.tree[i] = shown_trees.tree[i + 1];
        --shown_trees.count;
    }
    shown_trees.tree[shown_trees.count++] = tree;
}

void trees_forget_inside(const Rect& r) {
    for (int i = shown_trees.count - 1; i >= 0; --i) {
        TreeObject* t = shown_trees.tree[i];
        if (t == menu.tree) continue;
        Rect root{t[0].x, t[0].y, t[0].w, t[0].h};
        if (inside(root, Rect{r.x - 4, r.y - 4, r.w + 8, r.h + 8})) {
            for (int k = i; k < shown_trees.count - 1; ++k) shown_trees.tree[k] = shown_trees.tree[k + 1];
            --shown_trees.count;
        }
    }
}

}  // namespace wm
