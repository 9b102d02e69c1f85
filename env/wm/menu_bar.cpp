// The menu bar: titles, drop-downs, choosing by mouse and by keyboard.
//
// Tree layout: root -> bar -> a box holding the titles; the root's second
// child is the screen box holding one drop-down box per title, in the
// order of the titles.
#include "display/display.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Shows a menu bar made from an object tree and runs the user's choice in it. op_menu_bar puts the
// tree into this shared state, and the lookup helpers read it from here instead of taking a tree,
// so they need menu.tree to be set. menu_interact then keeps control in its own input loop, with a
// local Drop for the open box, until an item is chosen or the menu is left, and sends a choice out
// through post_message. The tree is used in place, not copied, so its memory must stay valid while
// the bar is shown.
MenuState menu;

static int title_box() {
    TreeObject* t = menu.tree;
    int bar = t[0].first_child;
    if (bar < 0 || bar >= menu.n) return -1;
    int box = t[bar].first_child;
    return box >= 0 && box < menu.n ? box : -1;
}

static int screen_box() {
    TreeObject* t = menu.tree;
    int bar = t[0].first_child;
    if (bar < 0 || bar >= menu.n) return -1;
    int s = t[bar].next_link;
    // The last child links back to its parent, here object 0, so a link of 0 means that the root
    // has no second child.
    return s > 0 && s < menu.n ? s : -1;
}

// The k-th child of parent, -1 when there is none.
static int nth_child(int parent, int k) {
    TreeObject* t = menu.tree;
    int c = t[parent].first_child;
    // The list ends when a link returns to the parent. The limit on i stops a damaged list that
    // loops among its own members, which also lets the counting loops built on this function end.
    for (int i = 0; c >= 0 && c < menu.n && c != parent && i <= menu.n; ++i) {
        if (i == k) return c;
        c = t[c].next_link;
    }
    return -1;
}

static int title_count() {
    int box = title_box();
    int k = 0;
    while (box >= 0 && nth_child(box, k) >= 0) ++k;
    return k;
}

// Position of a title among its siblings, or -1 if obj is not a title.
static int title_index(int obj) {
    int box = title_box();
    for (int k = 0; box >= 0; ++k) {
        int c = nth_child(box, k);
        if (c < 0) return -1;
        if (c == obj) return k;
    }
    return -1;
}

// Title and drop-down are paired by position alone: the third title opens the third box. A title
// without a matching box gives -1.
static int dropdown_of(int title) {
    int k = title_index(title);
    int s = screen_box();
    return k >= 0 && s >= 0 ? nth_child(s, k) : -1;
}

// Object positions are relative to the parent, so object_origin supplies the screen position; if
// it fails the result is an empty Rect.
static Rect abs_rect(int obj) {
    int x = 0, y = 0;
    if (!object_origin(menu.tree, menu.n, obj, &x, &y)) return Rect{};
    return Rect{x, y, menu.tree[obj].w, menu.tree[obj].h};
}

Rect menu_dropdown_rect(int title) {
    if (!menu.tree) return Rect{};
    int d = dropdown_of(title);
    return d >= 0 ? abs_rect(d) : Rect{};
}

void menu_draw_bar() {
    if (!menu.visible || !menu.tree) return;
    int bar = menu.tree[0].first_child;
    if (bar < 0) return;
    Rect r = screen_rect();
    r.h = metrics().bar_h;
    gr::Fill f;
    f.colour = colour_of(look_menu, 0);
    gr::fill_rect(r, f, r);
    // Old text entries must go before draw_tree writes the titles, or the new ones would be
    // dropped with them.
    texts_forget(r);
    draw_tree(menu.tree, menu.n, bar, 8, r, -1);
    // Drawn last, on the bar's bottom row, so the titles cannot cover it.
    gr::hline(0, r.w - 1, r.h - 1, 1, gr::Mode::replace, 0xFFFF, r);
}

bool menu_bar_hit(int x, int y) {
    if (!menu.visible || !menu.tree) return false;
    return y >= 0 && y < metrics().bar_h && x >= 0 && x < gr::screen().w;
}

static int title_at(int x, int y) {
    int box = title_box();
    if (box < 0 || y >= metrics().bar_h) return -1;
    for (int k = 0;; ++k) {
        int c = nth_child(box, k);
        if (c < 0) return -1;
        if (contains(abs_rect(c), x, y)) return c;
    }
}

// Hidden items are passed over, but disabled ones are returned; the callers decide whether those
// can be highlighted or chosen.
static int item_at(int drop, int x, int y) {
    for (int k = 0;; ++k) {
        int c = nth_child(drop, k);
        if (c < 0) return -1;
        if (!(menu.tree[c].object_flags & fl_hidden) && contains(abs_rect(c), x, y)) return c;
    }
}

static void set_state(int obj, uint16_t bit, bool on, const Rect& clip) {
    TreeObject* o = &menu.tree[obj];
    uint16_t s = on ? (o->object_state | bit) : (o->object_state & ~bit);
    // Nothing is painted when the bit already has the wanted value, so repeated mouse moves over
    // one item cause no redraw.
    if (s == o->object_state) return;
    o->object_state = s;
    // Titles and items lie on the bar's or the drop-down's colour, which the
    // tree itself may leave unpainted.
    Rect area = gr::intersect(abs_rect(obj), clip);
    gr::Fill f;
    f.colour = colour_of(look_menu, 0);
    gr::fill_rect(area, f, area);
    // Only the bar or the open drop-down: the others are not on the screen.
    int from = parent_of(menu.tree, menu.n, obj) == title_box() ? menu.tree[0].first_child
                                                                : parent_of(menu.tree, menu.n, obj);
    if (from < 0) return;
    // Puts the text owner back to what it was, whatever draw_tree leaves there.
    int keep = text_log.owner;
    draw_tree(menu.tree, menu.n, from, 8, area, -1);
    text_log.owner = keep;
}

// The open drop-down and what lies beneath it.
struct Drop {
    // box is -1 while nothing is open, and item is -1 while nothing is highlighted. title outlives
    // drop_close, because its highlight still has to be removed later.
    int title = -1, box = -1, item = -1;
    SavedArea saved;
};

static void drop_close(Drop& d) {
    if (d.box < 0) return;
    // The bit is cleared without drawing, since restore_area replaces the pixels anyway. Left set,
    // it would show the item selected the next time the box opens.
    if (d.item >= 0) menu.tree[d.item].object_state &= ~st_selected;
    restore_area(&d.saved);
    d.box = -1;
    d.item = -1;
    menu.open_title = -1;
}

static void drop_open(Drop& d, int title) {
    // Close first: the saved pixels date from when the old title was highlighted, and restoring
    // them after that title is redrawn could bring the highlight back where the two overlap.
    drop_close(d);
    if (d.title >= 0 && d.title != title) set_state(d.title, st_selected, false, screen_rect());
    d.title = title;
    set_state(title, st_selected, true, screen_rect());
    d.box = dropdown_of(title);
    d.item = -1;
    // A title without a drop-down stays highlighted with nothing open, and menu.open_title is not
    // set.
    if (d.box < 0) return;
    Rect r = abs_rect(d.box);
    // Has to cover everything painted below: a 1 pixel frame around the box and a 2 pixel shadow
    // to the right and bottom. For a box at x 40, 100 wide, the frame spans 39 to 140 and the
    // shadow 141 to 142, which makes 104 columns. Widening either means widening this too, or
    // traces stay on the screen after closing.
    Rect outer{r.x - 1, r.y - 1, r.w + 4, r.h + 4};
    save_area(&d.saved, outer);
    gr::Fill f;
    f.colour = 0;
    gr::fill_rect(r, f, screen_rect());
    texts_forget(r);
    draw_tree(menu.tree, menu.n, d.box, 8, outer, -1);
    gr::frame_rect(Rect{r.x - 1, r.y - 1, r.w + 2, r.h + 2}, 1, 1, gr::Mode::replace, screen_rect());
    gr::Fill s;
    s.colour = 1;
    gr::fill_rect(Rect{r.right() + 1, r.y + 1, 2, r.h + 1}, s, screen_rect());
    gr::fill_rect(Rect{r.x + 1, r.bottom() + 1, r.w + 2, 2}, s, screen_rect());
    menu.open_title = title;
}

// Moves the highlight to item. Passing -1 or a disabled item just removes the old one.
static void drop_highlight(Drop& d, int item) {
    if (item == d.item) return;
    if (d.item >= 0) set_state(d.item, st_selected, false, abs_rect(d.box));
    d.item = -1;
    if (item >= 0 && !(menu.tree[item].object_state & st_disabled)) {
        d.item = item;
        set_state(item, st_selected, true, abs_rect(d.box));
    }
}

static bool choosable(int item) {
    if (item < 0) return false;
    const TreeObject& o = menu.tree[item];
    return !(o.object_state & st_disabled) && !(o.object_flags & fl_hidden);
}

// Keyboard use: Left/Right change title, Up/Down the item, Enter chooses,
// Esc leaves.
static int keyboard_step(Drop& d, int key) {
    // The result tells menu_interact what to do: 1 to choose the highlighted item, -1 to leave, 0
    // to go on.
    int k = title_index(d.title), n = title_count();
    int scan = scan_of_key(key);
    if (scan == scan_left || scan == scan_right) {
        // Adding n - 1 steps back one without going negative. With 4 titles, Left from 0 gives (0
        // + 3) % 4 = 3 and Right from 3 gives 0.
        k = (k + (scan == scan_right ? 1 : n - 1)) % (n > 0 ? n : 1);
        drop_open(d, nth_child(title_box(), k));
        return 0;
    }
    if (scan == scan_up || scan == scan_down) {
        int count = 0;
        while (d.box >= 0 && nth_child(d.box, count) >= 0) ++count;
        if (count == 0) return 0;
        // With nothing highlighted, -1 makes Down start at the first item and Up at the last.
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (nth_child(d.box, i) == d.item) at = i;
        // Steps past disabled and hidden items, wrapping at the ends. With item 1 highlighted and
        // item 2 disabled, Down lands on 3. The limit of count steps ends the search when nothing
        // can be chosen.
        for (int step = 0; step < count; ++step) {
            at = scan == scan_down ? (at + 1) % count : (at <= 0 ? count - 1 : at - 1);
            if (choosable(nth_child(d.box, at))) break;
        }
        drop_highlight(d, nth_child(d.box, at));
        return 0;
    }
    if (scan == scan_enter) return 1;
    if (scan == scan_esc || scan == scan_f10) return -1;
    return 0;
}

void menu_interact(int x, int y, bool by_keyboard, bool pointing) {
    if (!menu.visible || !menu.tree) return;
    Drop d;
    int title = by_keyboard ? nth_child(title_box(), 0) : title_at(x, y);
    if (title < 0) return;
    drop_open(d, title);
    int chosen_title = -1, chosen_item = -1;
    // True once a button press belongs to this menu. Opened by keyboard or by pointing it starts
    // false, so a release outside does not close the menu before any press was made in it.
    bool pressed_here = !by_keyboard && !pointing;
    display::InputEvent e;
    for (;;) {
        if (!next_input(&e, UINT64_MAX)) break;
        if (e.kind == display::InputEvent::key_down) {
            int r = keyboard_step(d, e.key);
            if (r < 0) break;
            // Enter without a choosable item highlighted does nothing, and the menu stays open.
            if (r > 0 && choosable(d.item)) {
                chosen_title = d.title;
                chosen_item = d.item;
                break;
            }
            continue;
        }
        int t = title_at(e.x, e.y);
        int item = d.box >= 0 ? item_at(d.box, e.x, e.y) : -1;
        if (e.kind == display::InputEvent::mouse_move) {
            // Reaching another title switches the drop-down without a click. Otherwise the
            // highlight follows the pointer, and item -1 clears it; with no box open d.item is -1
            // as well, so drop_highlight returns before it needs a box.
            if (t >= 0 && t != d.title)
                drop_open(d, t);
            else
                drop_highlight(d, item);
            continue;
        }
        if (e.kind == display::InputEvent::mouse_down) {
            if (t >= 0) {
                if (t != d.title) drop_open(d, t);
                pressed_here = true;
                continue;
            }
            if (item < 0) break;  // a press outside closes the menu
            drop_highlight(d, item);
            pressed_here = true;
            continue;
        }
        if (e.kind == display::InputEvent::mouse_up) {
            if (item >= 0) {
                if (choosable(item)) {
                    chosen_title = d.title;
                    chosen_item = item;
                    break;
                }
                // A release on a disabled item leaves the menu open.
                continue;
            }
            // A release on a title keeps the box open, so the user can click a title, let go, and
            // then click an item.
            if (t < 0 && pressed_here) break;
        }
    }
    // Closing resets d.item, which is why the choice was kept in variables of its own. The screen
    // is restored before the message goes out.
    drop_close(d);
    if (chosen_item >= 0) {
        // The title stays highlighted until wm_menu_title_normal.
        post_message(msg_menu_selected, chosen_title, chosen_item, 0, 0, 0);
    } else if (d.title >= 0) {
        set_state(d.title, st_selected, false, screen_rect());
    }
}

// On failure the call has already been refused, so the caller just returns and leaves c.out alone.
static bool checked_menu_tree(Call& c, TreeObject** tree, int* n) {
    *tree = static_cast<TreeObject*>(c.addr_in[0]);
    *n = tree_size(*tree);
    if (*n == 0) {
        refuse(c.name, "no tree");
        return false;
    }
    return true;
}

void op_menu_bar(Call& c) {
    TreeObject* tree = static_cast<TreeObject*>(c.addr_in[0]);
    if (c.in[0] == 0) {
        bool was = menu.visible;
        // The state is cleared before the redraw, so that menu_draw_bar returns at once if it is
        // reached from there.
        menu.visible = false;
        menu.tree = nullptr;
        if (was) redraw_area(Rect{0, 0, gr::screen().w, metrics().bar_h});
        c.out[0] = 1;
        return;
    }
    int n = tree_size(tree);
    // Checked before anything is stored, so a refused tree leaves the current menu in place.
    if (!n || tree[0].first_child < 0 || tree[0].first_child >= n) {
        refuse(c.name, "not a menu tree");
        return;
    }
    menu.tree = tree;
    menu.n = n;
    menu.visible = true;
    menu.open_title = -1;
    trees_note(tree, 0);
    menu_draw_bar();
    c.out[0] = 1;
}

// Changes the bit in the tree the caller passed, which need not be the one on show, and draws
// nothing; drop_open paints a box from its current state bits when it next opens.
static void item_state(Call& c, uint16_t bit, bool set) {
    TreeObject* tree;
    int n;
    if (!checked_menu_tree(c, &tree, &n)) return;
    int item = c.in[0];
    if (!valid_object(tree, n, item)) {
        refuse(c.name, "object outside the tree");
        return;
    }
    if (set)
        tree[item].object_state |= bit;
    else
        tree[item].object_state &= ~bit;
    c.out[0] = 1;
}

void op_menu_check(Call& c) { item_state(c, st_checked, c.in[1] != 0); }
// The stored bit means disabled, so the test is reversed: in[1] of 0 sets it, and any other value
// clears it.
void op_menu_enable(Call& c) { item_state(c, st_disabled, c.in[1] == 0); }

void op_menu_title_normal(Call& c) {
    TreeObject* tree;
    int n;
    if (!checked_menu_tree(c, &tree, &n)) return;
    int title = c.in[0];
    if (!valid_object(tree, n, title)) {
        refuse(c.name, "object outside the tree");
        return;
    }
    bool normal = c.in[1] != 0;
    // Only the tree on show is repainted, through set_state; in another tree just the bit changes.
    // A nonzero in[1] removes the highlight that menu_interact leaves on a chosen title.
    if (tree == menu.tree && menu.visible)
        set_state(title, st_selected, !normal, screen_rect());
    else if (normal)
        tree[title].object_state &= ~st_selected;
    else
        tree[title].object_state |= st_selected;
    c.out[0] = 1;
}

void op_menu_drop_mode(Call& c) {
    // in[1] of 0 just asks for the mode. A refused value leaves the old mode in force, and the
    // current mode is returned in every case.
    if (c.in[1]) {
        if (c.in[0] != 0 && c.in[0] != 1)
            refuse(c.name, "mode outside 0..1");
        else
            menu.drop_mode = c.in[0];
    }
    c.out[0] = int16_t(menu.drop_mode);
}

}  // namespace wm
