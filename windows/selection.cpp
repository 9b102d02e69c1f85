// Selection by click, shift-click and rubber band; dragging selected items
// to a target; opening and closing branches of a tree half.

#include "windows/selection.h"

#include "config/desktop.h"
#include "core/desktop.h"
#include "platform/wm.h"
#include "toolkit/graphics.h"
#include "windows/display.h"
#include "windows/records.h"
#include "windows/text_utils.h"

// Text lines are hit over this many characters from their left edge.
constexpr int line_hit_chars = 55;

// The left and top edges belong to the rectangle, the right and bottom edges do not: with x 10 and
// w 4, the columns 10 to 13 count and 14 misses.
static int inside(const Rect& r, int16_t x, int16_t y) {
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Screen rectangle of a child of a box.
static Rect child_rect(int16_t box, int16_t o) {
    // Only the box's own offset is added, so the box position has to be in screen coordinates and
    // the item a direct child of the box.
    const TreeObject* b = &ContentsTree[box];
    const TreeObject* t = &ContentsTree[o];
    Rect r = {int16_t(b->x + t->x), int16_t(b->y + t->y), t->w, t->h};
    return r;
}

// The parts of an item that count as hits: image and label of an icon, or
// the first characters of a text line.
static int hit_rects(int16_t box, int16_t o, Rect* a, Rect* b) {
    // Answers how many rectangles were written. b is filled only when the answer is 2, so callers
    // must test the count before they read it.
    Rect r = child_rect(box, o);
    const TreeObject* t = &ContentsTree[o];
    if ((t->type & 0xFF) == obj_colour_icon || (t->type & 0xFF) == obj_icon) {
        const IconRecord* ic = reinterpret_cast<const IconRecord*>(t->spec);
        if (!ic) {
            *a = r;
            return 1;
        }
        *a = {int16_t(r.x + ic->icon_x), int16_t(r.y + ic->icon_y), ic->icon_w, ic->icon_h};
        *b = {int16_t(r.x + ic->text_x), int16_t(r.y + ic->text_y), ic->text_w, ic->text_h};
        return 2;
    }
    int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    int16_t ch = screen_metrics.large_cell_h > 0 ? screen_metrics.large_cell_h : 16;
    // With 8-pixel cells this is 55 * 8 = 440 pixels. A wider line is hit only over those 440,
    // while a narrower one keeps its own width.
    int16_t w = int16_t(line_hit_chars * cw);
    *a = {r.x, r.y, w < r.w ? w : r.w, ch < r.h ? ch : r.h};
    return 1;
}

static int hits(int16_t box, int16_t o, int16_t x, int16_t y) {
    Rect a, b;
    int n = hit_rects(box, o, &a, &b);
    return inside(a, x, y) || (n == 2 && inside(b, x, y));
}

static int meets(int16_t box, int16_t o, const Rect* clip) {
    Rect a, b;
    int n = hit_rects(box, o, &a, &b);
    Rect c = *clip;
    // rect_intersect overwrites its second argument, so each test starts from a fresh copy of the
    // clip rectangle.
    if (rect_intersect(&a, &c)) return 1;
    c = *clip;
    return n == 2 && rect_intersect(&b, &c);
}

int16_t item_at(TreeObject* tree, int16_t box, int16_t x, int16_t y) {
    int16_t o = wm_object_find(tree, box, 2, x, y);
    if (o < 0) return -1;
    // Only items of the contents tree have hit areas. In another tree the plain search result
    // stands, and the box itself needs no refinement.
    if (tree != ContentsTree || o == box) return o;
    // A point in the empty part of an item counts as the box, so a click there acts like a click
    // on the background and a drag from there starts a rubber band.
    return hits(box, o, x, y) ? o : box;
}

int16_t first_selected(int16_t box, int16_t after) {
    // Pass 0 to start at the first child, or the previous answer to continue after it. The last
    // child links back to the box, which ends the walk, and the guard stops it if the links are
    // damaged.
    int16_t o = after > 0 ? ContentsTree[after].next_link : ContentsTree[box].first_child;
    int guard = contents_objects;
    while (o >= first_item_object && o != box && guard-- > 0) {
        if (ContentsTree[o].object_state & st_selected) return o;
        o = ContentsTree[o].next_link;
    }
    return 0;
}

int set_item_state(int16_t handle, int16_t box, int16_t o, const Rect* clip, uint16_t bit, int on, int redraw,
                   int respect_disabled) {
    // Answers 1 only when the stored state really changed. An index outside the item range, a
    // respected disabled state or an unchanged bit gives 0 and draws nothing.
    if (o < first_item_object || o >= contents_objects) return 0;
    TreeObject* t = &ContentsTree[o];
    if (respect_disabled && (t->object_state & st_disabled)) return 0;
    uint16_t st = on ? uint16_t(t->object_state | bit) : uint16_t(t->object_state & ~bit);
    if (st == t->object_state) return 0;
    t->object_state = st;
    if (redraw) {
        Rect r = child_rect(box, o);
        Rect c = *clip;
        // Only the overlap of item and clip is redrawn. rect_intersect leaves that overlap in c.
        if (rect_intersect(&r, &c)) redraw_window(handle, c.x, c.y, c.w, c.h);
    }
    return 1;
}

void set_all_states(int16_t handle, int16_t box, int16_t except, const Rect* clip, Rect* changed,
                    uint16_t bit, int on, int redraw) {
    // Changed items are gathered into one rectangle, so the window is redrawn once after the loop
    // and not once per item. When nothing changes, the caller receives an all-zero rectangle.
    Rect u = {0, 0, 0, 0};
    int any = 0;
    int16_t o = ContentsTree[box].first_child;
    int guard = contents_objects;
    while (o >= first_item_object && o != box && guard-- > 0) {
        TreeObject* t = &ContentsTree[o];
        // Items whose hit areas lie wholly outside the clip keep their state. This is what lets a
        // rubber band serve as the clip and select just what it touches.
        if (o != except && !(t->object_state & st_disabled) && meets(box, o, clip)) {
            uint16_t st = on ? uint16_t(t->object_state | bit) : uint16_t(t->object_state & ~bit);
            if (st != t->object_state) {
                t->object_state = st;
                Rect r = child_rect(box, o);
                // The first changed item replaces the empty start value. A union with it would
                // stretch the area to the screen origin.
                if (!any)
                    u = r;
                else
                    rect_union(&r, &u);
                any = 1;
            }
        }
        o = t->next_link;
    }
    if (changed) *changed = u;
    if (any && redraw) {
        Rect c = *clip;
        if (rect_intersect(&u, &c)) redraw_window(handle, c.x, c.y, c.w, c.h);
    }
}

static FileEntry* entry_of(int16_t handle, int16_t o) {
    DirWindow* w = find_window(handle);
    if (!w || !w->listing) return nullptr;
    return find_entry_by_object(w->listing->first_entry, o);
}

FileEntry* mark_at(int16_t handle, int16_t o, int16_t box, int16_t x) {
    FileEntry* e = entry_of(handle, o);
    // Only entries whose low four bits of line_kind are 1 and which carry a plus or minus can be
    // hit here; others answer null.
    if (!e || (e->line_kind & 0x0F) != 1) return nullptr;
    if (e->expand_mark != '+' && e->expand_mark != '-') return nullptr;
    DirWindow* w = find_window(handle);
    int16_t cw = screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8;
    // The mark is the folder picture with its plus or minus: it is hit
    // where that picture is drawn, however deep the line.
    int start =
        ContentsTree[box].x + ContentsTree[o].x + (side_picture_column(e) - (w ? w->first_char : 0)) * cw;
    // The span is three cells wide and includes both ends. With the line at x 100, picture column
    // 4, first_char 2 and 8-pixel cells, it runs from 116 to 140.
    int end = start + 3 * cw;
    return x >= start && x <= end ? e : nullptr;
}

// Index among the shown lines of a tree half, counting from its first entry.
static int shown_index(DirWindow* w, FileEntry* target) {
    int n = 0;
    int guard = entry_pool_size;
    for (FileEntry* e = w->listing ? w->listing->first_entry : nullptr; e && guard-- > 0; ++n) {
        if (e == target) return n;
        // A closed entry is counted itself, but the longer branch texts after it are its hidden
        // descendants and are skipped. For branch lengths 1, 2 (closed), 3, 3, 2 the shown indexes
        // are 0, 1, none, none, 2. A hidden target therefore gives -1.
        if (e->expand_mark == '+') {
            int len = text_length(e->branch);
            FileEntry* next = e->next;
            while (next && text_length(next->branch) > len) next = next->next;
            e = next;
        } else {
            e = e->next;
        }
    }
    return -1;
}

void toggle_tree_line(int16_t handle, FileEntry* e, int all) {
    DirWindow* w = find_window(handle);
    if (!w || !e) return;
    // The length of the branch text is the depth of a line. The descendants of e are the entries
    // directly after it with a longer branch, up to the first one that is not longer.
    int level = text_length(e->branch);
    char leaf = tree_chars[2];
    if (e->expand_mark == '+') {
        e->expand_mark = '-';
        if (all)
            for (FileEntry* n = e->next; n && text_length(n->branch) > level; n = n->next)
                if (n->expand_mark != uint8_t(leaf)) n->expand_mark = '-';
    } else {
        // Closing can take two steps. If a direct child is open and there are entries two or more
        // levels down, the first call closes only the marks below and leaves e open, so its direct
        // children stay in view. The next call finds no open child and closes e. With all set, e
        // closes at once.
        int child_open = 0, deep = 0;
        for (FileEntry* n = e->next; n && text_length(n->branch) > level; n = n->next) {
            int l = text_length(n->branch);
            if (l == level + 1 && n->expand_mark == '-') child_open = 1;
            if (l >= level + 2) deep = 1;
        }
        int keep_open = !all && child_open && deep;
        if (!keep_open) e->expand_mark = '+';
        for (FileEntry* n = e->next; n && text_length(n->branch) > level; n = n->next)
            if (n->expand_mark != uint8_t(leaf)) n->expand_mark = '+';
    }
    Rect work;
    wm_window_get(handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    fill_window(w, &work);
    int index = shown_index(w, e);
    // Opening or closing moves lines, so e may have left the view. It then becomes the top row,
    // and the window is filled again because its contents depend on first_row. With first_row 10
    // and 5 visible rows, index 14 stays and index 15 scrolls.
    if (index >= 0 && (index < w->first_row || index >= w->first_row + w->visible_rows)) {
        w->first_row = int16_t(index);
        fill_window(w, &work);
    }
    send_to_self(msg_redraw, handle, &work);
}

void tree_key(char m, int16_t handle, int16_t box, int16_t x, int16_t y, int all) {
    DirWindow* w = find_window(handle);
    if (!w || !(w->kind & kind_tree_half)) return;
    int16_t o = item_at(ContentsTree, box, x, y);
    if (o < first_item_object) return;
    FileEntry* e = entry_of(handle, o);
    if (!e || e->expand_mark == uint8_t(tree_chars[2]) || (e->expand_mark != '+' && e->expand_mark != '-'))
        return;
    // toggle_tree_line acts on the current mark, so forcing it to m first makes the call open or
    // close the whole branch whatever its state was.
    if (all) e->expand_mark = uint8_t(m);
    if (e->expand_mark != uint8_t(m)) {
        // A closed line has nothing to close. A plus on a line that is already open goes further:
        // the mark is set back to plus and the whole branch below is opened.
        if (m == '-') return;
        e->expand_mark = '+';
        all = 1;
    }
    toggle_tree_line(handle, e, all);
}

// Sets or clears the selection of a child of a tree other than the
// contents tree, redrawing it through the window manager.
static void change_plain(TreeObject* tree, int16_t o, const Rect* clip, int on) {
    uint16_t st =
        on ? uint16_t(tree[o].object_state | st_selected) : uint16_t(tree[o].object_state & ~st_selected);
    // An unchanged state returns early, which spares a needless redraw, and disabled objects keep
    // their state.
    if (st == tree[o].object_state || (tree[o].object_state & st_disabled)) return;
    wm_object_change(tree, o, 0, clip->x, clip->y, clip->w, clip->h, int16_t(st), 1);
}

static void deselect_plain(TreeObject* tree, int16_t box, int16_t except, const Rect* clip) {
    int guard = contents_objects;
    for (int16_t c = tree[box].first_child; c > box && guard-- > 0; c = tree[c].next_link)
        if (c != except && !(tree[c].object_flags & fl_hidden)) change_plain(tree, c, clip, 0);
}

// The click rules for the desktop's icons: the object is found by a plain
// search, without hit areas.
static int select_plain(TreeObject* tree, int16_t box, int16_t x, int16_t y, int16_t k, const Rect* clip,
                        int d) {
    int16_t o = wm_object_find(tree, box, 2, x, y);
    // This covers both -1, nothing found, and the box itself. Either way the click is on the
    // background and clears the selection.
    if (o <= box) {
        deselect_plain(tree, box, -1, clip);
        return 0;
    }
    int selected = (tree[o].object_state & st_selected) != 0;
    if (k & 3) {
        change_plain(tree, o, clip, !selected);
        return 0;
    }
    // A plain click on an item that is already selected keeps the others, so a group can still be
    // dragged. A double click narrows the selection to this one item.
    if (d || !selected) deselect_plain(tree, box, o, clip);
    change_plain(tree, o, clip, 1);
    return 0;
}

int select_item_at(int16_t h, TreeObject* tree, int16_t box, int16_t x, int16_t y, int16_t k,
                   const Rect* clip, int d, int t) {
    // Answers 1 only when the click opened or closed a tree branch, in which case the selection is
    // untouched; every other path answers 0.
    if (h == 0 || tree != ContentsTree) return select_plain(tree, box, x, y, k, clip, d);
    int16_t o = item_at(tree, box, x, y);
    Rect changed;
    if (o == box || o < 0) {
        set_all_states(h, box, -1, clip, &changed, st_selected, 0, 1);
        return 0;
    }
    DirWindow* w = find_window(h);
    int is_tree = w && (w->kind & kind_tree_half);
    if (is_tree && t) {
        FileEntry* e = mark_at(h, o, box, x);
        if (e) {
            toggle_tree_line(h, e, d);
            return 1;
        }
    }
    // A tree half holds one selected line at most within the clip, so the others are cleared even
    // on a shift-click, which then just toggles the line itself.
    if (is_tree) set_all_states(h, box, o, clip, &changed, st_selected, 0, 1);
    int selected = (ContentsTree[o].object_state & st_selected) != 0;
    int on;
    if (k & 3) {
        on = !selected;
    } else {
        if (d || !selected) set_all_states(h, box, o, clip, &changed, st_selected, 0, 1);
        on = 1;
    }
    set_item_state(h, box, o, clip, st_selected, on, 1, 1);
    return 0;
}

// A drop target: a folder or drive item that is neither selected nor the
// parent item.  An entry without an assignment is no target.
static int drop_target(int16_t handle, int16_t box, int16_t o) {
    if (o < first_item_object || o == box) return 0;
    // Selected items are the ones being dragged and cannot receive themselves.
    if (ContentsTree[o].object_state & st_selected) return 0;
    FileEntry* e = entry_of(handle, o);
    // Handle 0 names no directory window, so the listings of the window pool are searched until
    // one has an entry for the object.
    if (!e && handle == 0) {
        for (int i = 0; i < window_pool_size && !e; ++i)
            if (window_pool[i].listing) e = find_entry_by_object(window_pool[i].listing->first_entry, o);
    }
    if (!e || (e->attributes & attr_parent_item) || !e->assignment) return 0;
    int type = assignment_type(e->assignment);
    return type == rule_folders || type == rule_drive;
}

int16_t drag_from(int16_t h, TreeObject* tree, int16_t box, int16_t* x, int16_t* y, int16_t shift,
                  const Rect* clip, int16_t* target) {
    // Cleared first, so that the early returns below leave no old target behind.
    if (target) *target = 0;
    int16_t o = item_at(tree, box, *x, *y);
    if (o == box || o < 0) {
        int16_t w = 6, hh = 6;
        wm_rubber_box(*x, *y, 6, 6, &w, &hh);
        // A negative size is turned into a rectangle with its origin at the left or top: start 100
        // and width -30 become x 70 and width 30.
        int16_t rx = w < 0 ? int16_t(*x + w) : *x, ry = hh < 0 ? int16_t(*y + hh) : *y;
        Rect band = {rx, ry, int16_t(w < 0 ? -w : w), int16_t(hh < 0 ? -hh : hh)};
        Rect c = *clip;
        if (rect_intersect(&band, &c)) {
            Rect changed;
            // The part of the band inside the clip becomes the clip of the change. Items already
            // selected elsewhere stay selected, so the band only adds.
            set_all_states(h, box, -1, &c, &changed, st_selected, 1, 1);
        }
        return -1;
    }
    // Dragging needs a selected item under the pointer. Otherwise the button release is awaited
    // here, so the press is used up before the caller goes on.
    if (!(tree[o].object_state & st_selected) || !first_selected(box, 0)) {
        int16_t mx, my, mb, ms;
        do {
            wm_mouse_state(&mx, &my, &mb, &ms);
            if (mb & 1) wm_wait_timer(20, 0);
        } while (mb & 1);
        return -1;
    }
    wm_mouse_form(pointer_flat_hand, nullptr);
    int16_t mx = *x, my = *y, mb = 1, ms = 0;
    int16_t lit = 0, lit_box = 0, lit_handle = -1;
    int16_t over_handle = h, over_box = box, over = o;
    int guard = 100000;
    while ((mb & 1) && guard-- > 0) {
        int16_t msg[msg_words], key, clicks, ex, ey, eb, es;
        // Sleeps until the left button is released or the pointer leaves the 2 by 2 rectangle
        // around its last position, so the loop runs on changes instead of spinning.
        wm_wait_events(ev_button | ev_mouse_rect1, 1, 1, 0, 1, int16_t(mx - 1), int16_t(my - 1), 2, 2, 0, 0,
                       0, 0, 0, msg, 0, 0, &ex, &ey, &eb, &es, &key, &clicks);
        wm_mouse_state(&mx, &my, &mb, &ms);
        over_handle = wm_window_find(mx, my);
        DirWindow* ow = find_window(over_handle);
        over_box = ow ? ow->box_object : 1;
        if (!ow) over_handle = 0;
        over = item_at(ContentsTree, over_box, mx, my);
        int16_t want = drop_target(over_handle, over_box, over) ? over : 0;
        if (want != lit) {
            if (lit) {
                Rect full = screen_metrics.desktop_rect;
                set_item_state(lit_handle, lit_box, lit, &full, st_selected, 0, 1, 0);
            }
            lit = want;
            // Window and box are kept with the lit item, because the pointer may be over another
            // window by the time the highlight has to be removed.
            lit_box = over_box;
            lit_handle = over_handle;
            if (lit) {
                Rect full = screen_metrics.desktop_rect;
                set_item_state(lit_handle, lit_box, lit, &full, st_selected, 1, 1, 0);
            }
        }
    }
    // The highlight uses the selected bit, so it must go before the closing test. A folder still
    // lit in the starting window would pass for a dragged item and cancel the drop.
    if (lit) {
        Rect full = screen_metrics.desktop_rect;
        set_item_state(lit_handle, lit_box, lit, &full, st_selected, 0, 1, 0);
    }
    wm_mouse_form(pointer_arrow, nullptr);
    *x = mx;
    *y = my;
    // This is stored before the tests below, so it can be non-zero although the answer is -1.
    // Callers have to check the answer first. A drop on a window's background gives its handle
    // with target 0.
    if (target) *target = over > 0 && over != over_box ? over : 0;
    // Over no directory window, or back on one of the dragged items: no
    // target.
    if (over_handle == 0) return -1;
    if (over_handle == h && over >= first_item_object &&
        (over == o || (ContentsTree[over].object_state & st_selected)))
        return -1;
    return over_handle;
}
