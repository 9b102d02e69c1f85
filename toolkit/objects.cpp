/*
 * Walks object trees by their index links and changes object states, through the window manager or
 * directly. The walks rest on one rule: a last child's next_link leads back to its parent, so a
 * link to an object whose last_child is the one just left is a step up, not a sibling. Searches,
 * absolute positions and radio handling build on these steps. The focus mark is a state bit whose
 * redraw inverts a frame, so it is shown or hidden only on a real change.
 */
#include "toolkit/objects.h"

#include "platform/wm.h"

// Bound on the links followed in one walk, so that a damaged tree ends a
// walk instead of looping.
constexpr int max_walk_steps = 32767;

// The object after `obj` when climbing: follow next_link, and while the
// link leads up to the parent (whose last child is the object just left),
// keep going.  -1 at the end of the tree, or on reaching `stop`.
static int16_t climb_from(const TreeObject* tree, int16_t obj, int16_t stop) {
    int16_t cur = obj;
    for (int steps = 0; steps < max_walk_steps; ++steps) {
        int16_t n = tree[cur].next_link;
        // Index 0 is the root, so climbing to it ends the walk just as a missing link does.
        if (n <= 0 || n == stop) return -1;
        if (tree[n].last_child != cur) return n;
        cur = n;
    }
    return -1;
}

int16_t next_in_tree_order(const TreeObject* tree, int16_t obj) {
    if (!(tree[obj].object_flags & fl_hidden) && tree[obj].first_child > 0) return tree[obj].first_child;
    return climb_from(tree, obj, -1);
}

static int16_t first_in_tree_order(const TreeObject* tree) {
    int16_t first = tree[0].first_child;
    return first > 0 ? first : -1;
}

// Direction 1 answers the last match before start, or the last in the tree if start is not met.
// Direction 2 answers the first default object and ignores start and mask. Other values search
// forward after start. Hidden objects do not count.
int16_t find_by_flags(const TreeObject* tree, int16_t start, int16_t direction, uint16_t mask) {
    if (direction == 2) mask = fl_default;
    bool armed = direction == 2 || start <= 0;
    int16_t last_match = -1;
    int steps = 0;
    for (int16_t o = first_in_tree_order(tree); o > 0 && steps < max_walk_steps;
         o = next_in_tree_order(tree, o), ++steps) {
        bool candidate = !(tree[o].object_flags & fl_hidden) && (tree[o].object_flags & mask);
        if (direction == 1) {
            if (o == start) return last_match;
            if (candidate) last_match = o;
            continue;
        }
        // The object after start by index arms the search too and may itself be the match, so a
        // start inside a hidden subtree, which this walk skips, can still lead on.
        if (!armed && o == start + 1) armed = true;
        if (armed && candidate) return o;
        if (o == start) armed = true;
    }
    return direction == 1 ? last_match : -1;
}

// The next descendant of root after o in tree order, hidden ones included;
// -1 when the subtree is done.
static int16_t next_in_subtree(const TreeObject* tree, int16_t o, int16_t root) {
    if (tree[o].first_child > 0) return tree[o].first_child;
    int16_t cur = o;
    for (int steps = 0; steps < max_walk_steps; ++steps) {
        int16_t n = tree[cur].next_link;
        if (n < 0 || n == root) return -1;
        if (tree[n].last_child != cur) return n;
        cur = n;
    }
    return -1;
}

int16_t find_by_ext_type(const TreeObject* tree, int16_t root, int16_t type) {
    if (ext_type_of(tree, root) == type) return root;
    int16_t o = tree[root].first_child;
    for (int steps = 0; o > 0 && steps < max_walk_steps; ++steps, o = next_in_subtree(tree, o, root))
        if (ext_type_of(tree, o) == type) return o;
    return -1;
}

int16_t parent_of(const TreeObject* tree, int16_t obj) {
    int16_t cur = obj;
    for (int steps = 0; steps < max_walk_steps; ++steps) {
        // With children 4, 5 and 6 of object 3 the links run 4, 5, 6, 3; only 3 has the object
        // just left as its last_child, so 3 is the answer.
        int16_t n = tree[cur].next_link;
        if (n < 0) return -1;
        if (tree[n].last_child == cur) return n;
        cur = n;
    }
    return -1;
}

int16_t find_ancestor_by_ext_type(const TreeObject* tree, int16_t obj, int16_t type) {
    for (int16_t p = parent_of(tree, obj); p >= 0; p = parent_of(tree, p))
        if (ext_type_of(tree, p) == type) return p;
    return -1;
}

void absolute_rect(const TreeObject* tree, int16_t obj, Rect* out) {
    out->x = tree[obj].x;
    out->y = tree[obj].y;
    out->w = tree[obj].w;
    out->h = tree[obj].h;
    // Coordinates are relative to the parent, so the offset of each ancestor is added, the root's
    // included.
    for (int16_t p = parent_of(tree, obj); p >= 0; p = parent_of(tree, p)) {
        out->x = int16_t(out->x + tree[p].x);
        out->y = int16_t(out->y + tree[p].y);
    }
}

static void change_to(TreeObject* tree, int16_t obj, uint16_t state, int16_t redraw) {
    Rect r;
    absolute_rect(tree, obj, &r);
    wm_object_change(tree, obj, 0, r.x, r.y, r.w, r.h, int16_t(state), redraw);
}

void change_state(TreeObject* tree, int16_t obj, uint16_t bits, int16_t toggle, int16_t redraw) {
    uint16_t s = tree[obj].object_state;
    change_to(tree, obj, toggle ? uint16_t(s ^ bits) : uint16_t(s | bits), redraw);
}

// Clears the first selected radio button among the parent's children and stops there. obj itself
// counts, so call this before selecting obj.
void deselect_radio_sibling(TreeObject* tree, int16_t obj, int16_t redraw) {
    int16_t parent = parent_of(tree, obj);
    if (parent < 0) return;
    int16_t c = tree[parent].first_child;
    for (int steps = 0; c > 0 && c != parent && steps < max_walk_steps; ++steps) {
        if ((tree[c].object_flags & fl_radio) && (tree[c].object_state & st_selected)) {
            change_state(tree, c, st_selected, 1, redraw);
            return;
        }
        c = tree[c].next_link;
    }
}

// Valid only for an object whose spec points to a UserBlock; the type is not checked here. A zero
// spec gives 0.
uintptr_t control_record_of(const TreeObject* tree, int16_t obj) {
    const UserBlock* u = reinterpret_cast<const UserBlock*>(tree[obj].spec);
    return u ? u->parm : 0;
}

// Mode 1 sets the bits, 0 clears them and any other mode replaces the whole state: state 5 with
// bits 1 becomes 5, 4 or 1.
static uint16_t new_state(uint16_t state, uint16_t bits, int16_t mode) {
    if (mode == 1) return uint16_t(state | bits);
    if (mode == 0) return uint16_t(state & ~bits);
    return bits;
}

static void redraw_object(TreeObject* tree, int16_t obj) {
    Rect r;
    absolute_rect(tree, obj, &r);
    wm_object_draw(tree, obj, 8, r.x, r.y, r.w, r.h);
}

void set_subtree_state(TreeObject* tree, int16_t obj, uint16_t bits, int16_t mode, int16_t redraw) {
    uint16_t value = new_state(tree[obj].object_state, bits, mode);
    if (tree[obj].first_child > 0) {
        // Every descendant, hidden ones included; obj itself keeps its state.
        int16_t o = tree[obj].first_child;
        for (int steps = 0; o > 0 && steps < max_walk_steps; ++steps, o = next_in_subtree(tree, o, obj))
            tree[o].object_state = new_state(tree[o].object_state, bits, mode);
        // The states were stored without drawing, so one redraw from obj shows them together.
        if (redraw) redraw_object(tree, obj);
        return;
    }
    if (base_type_of(tree, obj) == obj_string) {
        change_to(tree, obj, value, redraw);
        return;
    }
    tree[obj].object_state = value;
    if (redraw) redraw_object(tree, obj);
}

// A selected list row is first drawn unselected so that the mark is drawn
// over the plain row, then its state is put back without a redraw.
static void unselect_row_for_mark(TreeObject* tree, int16_t obj, const Rect* clip) {
    uint16_t s = tree[obj].object_state;
    if (!(s & st_selected) || ext_type_of(tree, obj) != ext_row) return;
    wm_object_change(tree, obj, 0, clip->x, clip->y, clip->w, clip->h, int16_t(s ^ st_selected), 1);
    wm_object_change(tree, obj, 0, clip->x, clip->y, clip->w, clip->h, int16_t(s), 0);
}

static bool takes_focus_mark(const TreeObject* tree, int16_t obj) {
    return obj > 0 && (tree[obj].object_flags & focusable);
}

void show_focus_mark(TreeObject* tree, int16_t obj) {
    if (!takes_focus_mark(tree, obj) || (tree[obj].object_state & st_focused)) return;
    Rect clip;
    // The focus frame can lie one pixel outside the object, so the clip is the dialog's rectangle
    // rather than the object's own.
    wm_dialog_center(tree, &clip.x, &clip.y, &clip.w, &clip.h);
    unselect_row_for_mark(tree, obj, &clip);
    uint16_t s = tree[obj].object_state;
    wm_object_change(tree, obj, 0, clip.x, clip.y, clip.w, clip.h, int16_t(s | st_focused), 1);
}

void hide_focus_mark(TreeObject* tree, int16_t obj) {
    if (!takes_focus_mark(tree, obj) || !(tree[obj].object_state & st_focused)) return;
    Rect clip;
    wm_dialog_center(tree, &clip.x, &clip.y, &clip.w, &clip.h);
    unselect_row_for_mark(tree, obj, &clip);
    uint16_t s = tree[obj].object_state;
    // st_unfocusing makes the draw routine invert the frame once more, which erases it.
    wm_object_change(tree, obj, 0, clip.x, clip.y, clip.w, clip.h, int16_t((s | st_unfocusing) & ~st_focused),
                     1);
    s = tree[obj].object_state;
    // The helper bit is dropped without a redraw; left set, it would bring the frame back at the
    // next drawing.
    wm_object_change(tree, obj, 0, clip.x, clip.y, clip.w, clip.h, int16_t(s & ~(st_focused | st_unfocusing)),
                     0);
}
