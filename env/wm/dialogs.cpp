// Dialog support: the reserved dialog area, centring, and the standard
// click behaviour of dialog objects.
#include "display/display.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Carries the reserved area from one op_dialog_area call to a later one: mode 0 fills it, mode 3
// uses it up. Centring and clicks do not touch it; they work on the object tree the caller passes
// in.
DialogState dialog;

void op_dialog_area(Call& c) {
    int mode = c.in[0];
    Rect small{c.in[1], c.in[2], c.in[3], c.in[4]};
    Rect big{c.in[5], c.in[6], c.in[7], c.in[8]};
    if (big.w < 0 || big.h < 0 || small.w < 0 || small.h < 0) {
        refuse(c.name, "rectangle of negative size");
        return;
    }
    // A single rectangle given as the small one stands for the big one.
    if (big.empty() && !small.empty()) big = small;
    switch (mode) {
    case 0:
        dialog.reserved = true;
        dialog.big = big;
        break;
    case 1:
    case 2: {
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) {
            // Mode 1 ends on the big rectangle, and mode 2 shows the same frames backwards. With
            // small.x 100 and big.x 50, mode 1 draws x at 90, 80, 70, 60, 50 and mode 2 at 50, 60,
            // 70, 80, 90.
            int k = mode == 1 ? i : steps - i + 1;
            Rect r{small.x + (big.x - small.x) * k / steps, small.y + (big.y - small.y) * k / steps,
                   small.w + (big.w - small.w) * k / steps, small.h + (big.h - small.h) * k / steps};
            flash_frame(r);
        }
        break;
    }
    case 3: {
        Rect r = dialog.reserved ? dialog.big : big;
        // A rectangle given by the caller wins; the reserved one serves when the caller passes
        // empty ones. r is a copy, so it outlives the reset below.
        if (!big.empty()) r = big;
        dialog.reserved = false;
        dialog.big = Rect{};
        texts_forget(r);
        trees_forget_inside(r);
        redraw_area(r);
        break;
    }
    default: refuse(c.name, "unknown mode"); return;
    }
    c.out[0] = 1;
}

// Writes the new position into the root object and returns the area the dialog covers with its
// outline and shadow. On a 640 wide screen an outlined root 200 wide gets x 220, and the result is
// x 217, width 206.
void op_dialog_center(Call& c) {
    TreeObject* tree = static_cast<TreeObject*>(c.addr_in[0]);
    if (!checked_tree_size(tree)) {
        refuse(c.name, "no usable tree");
        return;
    }
    TreeObject& root = tree[0];
    Rect s = screen_rect();
    Rect d = desktop_area();
    int x = (s.w - root.w) / 2;
    int y = d.y + (d.h - root.h) / 2;
    // A tree too tall for the desktop area starts at its top and runs over at the bottom.
    if (y < d.y) y = d.y;
    if (x < 0) x = 0;
    root.x = int16_t(x);
    root.y = int16_t(y);
    int margin = (root.object_state & st_outlined) ? 3 : 0;
    int shadow = (root.object_state & st_shadowed) ? 2 : 0;
    c.out[0] = 1;
    c.out[1] = int16_t(x - margin);
    c.out[2] = int16_t(y - margin);
    c.out[3] = int16_t(root.w + 2 * margin + shadow);
    c.out[4] = int16_t(root.h + 2 * margin + shadow);
}

static Rect abs_rect(TreeObject* tree, int n, int obj) {
    int x = 0, y = 0;
    object_origin(tree, n, obj, &x, &y);
    return Rect{x, y, tree[obj].w, tree[obj].h};
}

static void set_selected(TreeObject* tree, int n, int obj, bool on) {
    int s = tree[obj].object_state;
    int ns = on ? (s | st_selected) : (s & ~st_selected);
    // An unchanged bit skips change_state, so the tracking loop can call this for every mouse
    // event.
    if (ns != s) change_state(tree, n, obj, ns, screen_rect(), true);
}

// While the left button is held, the object's selection follows the mouse:
// on while over it, as before while away.
static void track_selection(TreeObject* tree, int n, int obj, bool before) {
    int x, y, buttons;
    mouse_position(&x, &y, &buttons);
    // The button is already up, so the toggle made by op_dialog_button stands.
    if (!(buttons & 1)) return;
    Rect r = abs_rect(tree, n, obj);
    display::InputEvent e;
    while (buttons & 1) {
        if (!next_input(&e, UINT64_MAX)) break;
        mouse_position(&x, &y, &buttons);
        if (e.kind == display::InputEvent::key_down) continue;
        bool over = contains(r, x, y);
        set_selected(tree, n, obj, over ? !before : before);
    }
}

void op_dialog_button(Call& c) {
    TreeObject* tree = static_cast<TreeObject*>(c.addr_in[0]);
    int n = checked_tree_size(tree);
    int obj = c.in[0], clicks = c.in[1];
    // 1 lets the dialog go on, 0 ends it. Set before the checks, so a refused call does not end
    // the dialog.
    c.out[0] = 1;
    c.out[1] = 0;
    if (!n || !valid_object(tree, n, obj)) {
        refuse(c.name, "object outside the tree");
        return;
    }
    TreeObject& o = tree[obj];
    uint16_t f = o.object_flags;
    // A touch-exit object ends the dialog at a press even when it cannot
    // be selected (the parts of a scroller).
    if ((o.object_state & st_disabled) || !(f & (fl_selectable | fl_editable | fl_touch_exit))) return;
    if (f & fl_editable) {
        c.out[1] = int16_t(obj);
        return;
    }
    if (f & fl_radio) {
        int parent = parent_of(tree, n, obj);
        if (parent >= 0) {
            int k = tree[parent].first_child;
            // The last sibling links back to the parent, which ends the walk; the step count stops
            // a damaged chain from looping for ever.
            for (int steps = 0; k >= 0 && k < n && k != parent && steps < n; ++steps) {
                if (k != obj && (tree[k].object_flags & fl_radio) && (tree[k].object_state & st_selected))
                    set_selected(tree, n, k, false);
                k = tree[k].next_link;
            }
        }
        set_selected(tree, n, obj, true);
    } else if (f & fl_touch_exit) {
        if (f & fl_selectable) set_selected(tree, n, obj, !(o.object_state & st_selected));
    } else {
        bool before = o.object_state & st_selected;
        set_selected(tree, n, obj, !before);
        track_selection(tree, n, obj, before);
    }
    // The state is read again because tracking may have changed it: an unselected exit object
    // released outside its rectangle does not end the dialog.
    bool ends = ((f & fl_exit) && (tree[obj].object_state & st_selected)) || (f & fl_touch_exit);
    if (ends) {
        c.out[0] = 0;
        // The top bit marks a double click: object 3 gives 0x8003, which reads as -32765 in 16
        // bits.
        c.out[1] = int16_t(obj | (clicks >= 2 ? 0x8000 : 0));
    }
}

}  // namespace wm
