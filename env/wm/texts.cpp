// What the screen shows, remembered for the screen dump: the text runs
// drawn (with the window whose area holds them) and the trees drawn.
#include <cstring>
#include <utility>
#include <vector>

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

// Calls fn(then, now, x, y) for each pixel of `cell` that `areas` let be
// seen and the run's shot holds.
template <typename Fn>
static void cell_pixels(const TextRun& t, const Rect& cell, const Rect* areas, int count, Fn fn) {
    const gr::Screen& sc = gr::screen();
    for (int a = 0; a < count; ++a) {
        Rect x = gr::intersect(gr::intersect(areas[a], t.shot_rect), cell);
        for (int y = x.y; y < x.bottom(); ++y) {
            const uint8_t* now = sc.pixels + size_t(y) * sc.w;
            const uint8_t* then = t.shot.data() + size_t(y - t.shot_rect.y) * t.shot_rect.w - t.shot_rect.x;
            for (int px = x.x; px < x.right(); ++px) fn(then[px] & 15, now[px] & 15, px, y);
        }
    }
}

// One character cell of run t still shows what it showed: its pixels then
// and now match up to a one-to-one change of colours (a selection inverts
// a label, activation recolours a title), apart from the cell's first and
// last rows (where the focus frame of a text line runs), one other row and
// one column (a text cursor or a rubber band crossing it).  Two different
// glyphs differ in more places than that.
static bool cell_unchanged(const TextRun& t, const Rect& cell, const Rect* areas, int count) {
    int pairs[16][16] = {};
    cell_pixels(t, cell, areas, count, [&](int then, int now, int, int) { ++pairs[then][now]; });
    int to[16];
    bool taken[16] = {};
    for (int c = 0; c < 16; ++c) {
        to[c] = -1;
        int best = 0;
        for (int d = 0; d < 16; ++d)
            if (pairs[c][d] > best) {
                best = pairs[c][d];
                to[c] = d;
            }
        if (to[c] < 0) continue;
        if (taken[to[c]]) return false;  // two colours became one: painted over
        taken[to[c]] = true;
    }
    // The row holding most of the pixels that break the mapping; the rest
    // must lie in one column.
    auto edge = [&](int y) { return y == cell.y || y == cell.bottom() - 1; };
    int rows[64] = {};
    cell_pixels(t, cell, areas, count, [&](int then, int now, int, int y) {
        if (to[then] != now && !edge(y)) ++rows[(y - cell.y) & 63];
    });
    int row = 0;
    for (int i = 1; i < 64; ++i)
        if (rows[i] > rows[row]) row = i;
    int col = -1;
    bool one_column = true;
    cell_pixels(t, cell, areas, count, [&](int then, int now, int x, int y) {
        if (to[then] == now || edge(y) || ((y - cell.y) & 63) == row) return;
        if (col < 0) col = x;
        if (x != col) one_column = false;
    });
    return one_column;
}

bool text_unchanged(const TextRun& t, const Rect* areas, int count) {
    if (t.pending) return true;
    int len = int(t.s.size());
    int cw = len > 0 ? t.r.w / len : 0;
    if (cw <= 0) return true;
    for (int i = 0; i < len; ++i)
        if (!cell_unchanged(t, Rect{t.r.x + i * cw, t.r.y, cw, t.r.h}, areas, count)) return false;
    return true;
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

// Pixels copied on the screen (a listing scrolled by copying the lines
// that stay) take their runs along; runs the copy paints over are gone.
static void copied(const Rect& from, int to_x, int to_y) {
    texts_settle();
    int dx = to_x - from.x, dy = to_y - from.y;
    Rect to{to_x, to_y, from.w, from.h};
    Rect screen = screen_rect();
    const gr::Screen& sc = gr::screen();
    int moved[max_texts];
    int n_moved = 0;
    for (int i = 0; i < text_log.count; ++i) {
        TextRun& t = text_log.runs[i];
        Rect in = gr::intersect(t.r, from);
        bool whole = t.r.y >= from.y && t.r.bottom() <= from.bottom() && in.w * 2 >= t.r.w;
        if (whole && text_unchanged(t, &screen, 1)) moved[n_moved++] = i;
    }
    // The runs under the destination go; the moved ones come back in place.
    std::vector<TextRun> keep;
    keep.reserve(size_t(n_moved));
    for (int k = 0; k < n_moved; ++k) keep.push_back(text_log.runs[moved[k]]);
    for (int i = text_log.count - 1; i >= 0; --i) {
        Rect x = gr::intersect(text_log.runs[i].r, to);
        bool is_moved = false;
        for (int k = 0; k < n_moved; ++k) is_moved = is_moved || moved[k] == i;
        if (is_moved || (!x.empty() && x.w * 2 >= text_log.runs[i].r.w && x.h * 2 >= text_log.runs[i].r.h))
            remove_at(i);
    }
    for (TextRun& t : keep) {
        if (text_log.count == max_texts) break;
        t.r.x += dx;
        t.r.y += dy;
        // The shot as the screen will be after the copy: the source's pixels
        // inside the destination, the present ones beside it.
        t.shot_rect = gr::intersect(t.r, screen);
        t.shot.resize(size_t(t.shot_rect.w > 0 ? t.shot_rect.w : 0) *
                      size_t(t.shot_rect.h > 0 ? t.shot_rect.h : 0));
        for (int y = 0; y < t.shot_rect.h; ++y)
            for (int x = 0; x < t.shot_rect.w; ++x) {
                int px = t.shot_rect.x + x, py = t.shot_rect.y + y;
                if (contains(to, px, py)) px -= dx, py -= dy;
                t.shot[size_t(y) * t.shot_rect.w + x] = sc.pixels[size_t(py) * sc.w + px];
            }
        t.pending = false;
        text_log.runs[text_log.count++] = std::move(t);
    }
    text_log.pending_from = text_log.count;
}

void texts_install() {
    gr::set_text_observer(observe);
    gr::set_copy_observer(copied);
}

static void drop_tree(int i) {
    for (int k = i; k < shown_trees.count - 1; ++k) {
        shown_trees.tree[k] = shown_trees.tree[k + 1];
        shown_trees.root[k] = shown_trees.root[k + 1];
        shown_trees.owner[k] = shown_trees.owner[k + 1];
    }
    --shown_trees.count;
}

static bool root_rect(TreeObject* tree, int root, Rect* out) {
    int n = checked_tree_size(tree);
    int x, y;
    if (!n || root < 0 || root >= n || !object_origin(tree, n, root, &x, &y)) return false;
    *out = Rect{x, y, tree[root].w, tree[root].h};
    return true;
}

bool tree_root_rect(int i, Rect* out) {
    return i >= 0 && i < shown_trees.count && root_rect(shown_trees.tree[i], shown_trees.root[i], out);
}

// A tree belongs to the dialog area when it lies there, to the desktop when
// its root spans the desktop, else to the window whose work area it
// overlaps most.
static int tree_owner(TreeObject* tree, int start) {
    if (tree == menu.tree) return -1;
    Rect root;
    if (!root_rect(tree, start, &root)) return 0;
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

// Whether `obj` lies in the subtree of `root` (obj itself included).
static bool within(TreeObject* tree, int root, int obj) {
    int n = checked_tree_size(tree);
    for (int steps = 0; obj >= 0 && steps <= n; ++steps) {
        if (obj == root) return true;
        obj = parent_of(tree, n, obj);
    }
    return false;
}

void trees_note(TreeObject* tree, int root) {
    for (int i = 0; i < shown_trees.count; ++i)
        if (shown_trees.tree[i] == tree && within(tree, shown_trees.root[i], root)) {
            // Drawn again whole: it may have moved to another owner.
            if (shown_trees.root[i] == root) shown_trees.owner[i] = tree_owner(tree, root);
            return;
        }
    // Parts of it noted before are now held by the whole.
    for (int i = shown_trees.count - 1; i >= 0; --i)
        if (shown_trees.tree[i] == tree && within(tree, root, shown_trees.root[i])) drop_tree(i);
    if (shown_trees.count == max_trees_shown) drop_tree(0);
    shown_trees.tree[shown_trees.count] = tree;
    shown_trees.root[shown_trees.count] = root;
    shown_trees.owner[shown_trees.count] = tree_owner(tree, root);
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
        if (shown_trees.tree[i] == menu.tree) continue;
        Rect root;
        if (!tree_root_rect(i, &root) || inside(root, Rect{r.x - 4, r.y - 4, r.w + 8, r.h + 8})) drop_tree(i);
    }
}

}  // namespace wm
