/*
 * Shows a doubly linked list of items in a fixed set of row objects: scrolling leaves the rows in
 * place and points them at other items. build_list_box turns a tree object into a control record
 * and marks its rows; attach_list then derives the scroll range, selection and top from the list,
 * and scroll_list_to fills the rows. Clicks and drags go back from a row to its item through
 * first_visible. Scroll positions (top_index, value, maximum) count visible items, while
 * first_selected_index counts hidden ones too, so the two must not be mixed. Code that changes the
 * list without moving the top sets value to -1 to force a refill.
 */
#include "toolkit/listbox.h"

#include "abi/keys.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"
#include "toolkit/repeat.h"
#include "toolkit/scroller.h"

// Leading blanks are skipped and reading ends at the first character that is not a digit, so a
// token without digits gives 0.
static uint16_t parse_word(const char* token) {
    const char* p = token;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t v = 0;
    // Once v passes 0xFFFF the remaining digits are read but no longer added, so v cannot wrap
    // around: it is at most 65535 * 10 + 9. The token 70000 therefore gives 65535.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= 0xFFFF) v = v * 10 + uint32_t(*p - '0');
    return v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

// The record is built in place, so the memory at place must be aligned for a ControlRecord, and
// must stay where it is as long as the tree is in use: the object's spec points into it.
char* build_list_box(TreeObject* tree, int16_t obj, char* place) {
    ControlRecord* r = reinterpret_cast<ControlRecord*>(place);
    // Fetched before anything else because spec is overwritten below with the address of the user
    // block.
    const char* text = reinterpret_cast<const char*>(tree[obj].spec);
    *r = ControlRecord{};
    r->tree = tree;
    r->container = obj;
    r->kind_word = kind_list_box;
    r->user_block.draw = draw_entry;
    r->user_block.parm = reinterpret_cast<uintptr_t>(r);
    tree[obj].type = uint16_t((ext_control << 8) | obj_user);
    tree[obj].spec = reinterpret_cast<uintptr_t>(&r->user_block);

    if (text) {
        char token[24];
        const char* p = read_token(token, sizeof token, text);
        r->list.row_flags = parse_word(token);
        read_token(token, sizeof token, p);
        r->list.list_options = token[0] ? parse_word(token) : 0;
    }

    int16_t rows = find_by_ext_type(tree, obj, ext_rows_box);
    if (rows >= 0) {
        int16_t c = tree[rows].first_child;
        // The last child links back to its parent, which ends the walk; the step limit ends it too
        // if the links form some other ring.
        for (int steps = 0; c > 0 && c != rows && steps < 32767; ++steps) {
            TreeObject* o = &tree[c];
            // Besides objects already marked as rows, plain ones with these two type words, whose
            // high byte is 0, are taken as rows. The high byte is then set so that next_row finds
            // them later; the low byte, the base type, is kept.
            if ((o->type >> 8) == ext_row || o->type == 0x001F || o->type == 0x0017) {
                o->type = uint16_t((ext_row << 8) | (o->type & 0xFF));
                ++r->list.row_count;
            }
            c = o->next_link;
        }
    }
    // The next block starts after the record's size as adjusted by block_part, not simply at
    // sizeof.
    return place + block_part(sizeof(ControlRecord));
}

// ---------------------------------------------------------- list operations

static bool hidden(const ListItem* item) { return (item->flags & fl_hidden) != 0; }

static ListItem* step_of(const ListItem* item, int16_t forward) {
    return forward ? item->next : item->previous;
}

// x comes right before y; a null end is the header's.
static void link(ListHeader* header, ListItem* x, ListItem* y) {
    if (x)
        x->next = y;
    else
        header->first = y;
    if (y)
        y->previous = x;
    else
        header->last = x;
}

// The successor is read first, because the first link already overwrites after->next or
// header->first. The item must not be in a list at this point, as its old neighbours are not
// repaired.
void insert_item(ListHeader* header, ListItem* after, ListItem* item) {
    ListItem* next = after ? after->next : header->first;
    link(header, after, item);
    link(header, item, next);
    ++header->count;
}

// Clears current when it names this item, so a caller that only moves the item has to remember
// that and set it again, as drag_reorder does.
void unlink_item(ListHeader* header, ListItem* item) {
    link(header, item->previous, item->next);
    item->next = item->previous = nullptr;
    if (header->count > 0) --header->count;
    if (header->current == item) header->current = nullptr;
}

// With hidden items left out, a hidden end item still stops the walk but adds nothing, so the
// result is the number of visible items before it. Callers subtract 1 to turn the count up to an
// item into its index. A null start gives 0, and the count stays at INT16_MAX rather than
// overflow.
int16_t count_items(const ListItem* from, const ListItem* to, int16_t forward, int16_t include_hidden) {
    int16_t n = 0;
    for (const ListItem* p = from; p; p = step_of(p, forward)) {
        if ((include_hidden || !hidden(p)) && n < INT16_MAX) ++n;
        if (p == to) break;
    }
    return n;
}

// With A, B (hidden) and C, n = 1 from A gives C, and so does n = 5, because the walk stays on the
// last visible item. If all items from the start on are hidden, the result is itself hidden, so
// callers that need a visible one have to test it.
ListItem* nth_item(ListItem* item, int32_t n, int16_t forward, int16_t skip_hidden) {
    if (!item) return nullptr;
    if (skip_hidden)
        while (hidden(item) && step_of(item, forward)) item = step_of(item, forward);
    for (; n > 0; --n) {
        ListItem* p = step_of(item, forward);
        if (skip_hidden)
            while (p && hidden(p)) p = step_of(p, forward);
        if (!p) break;
        item = p;
    }
    return item;
}

int16_t first_selected_index(const ListHeader* header) {
    int16_t i = 0;
    for (const ListItem* p = header->first; p && i < INT16_MAX; p = p->next, ++i)
        if (p->state & st_selected) return i;
    return -1;
}

// Relinks the nodes and leaves their contents alone, so pointers to the items, header->current
// included, keep naming the same items at new places.
void swap_items(ListHeader* header, ListItem* a, ListItem* b) {
    if (!a || !b || a == b) return;
    // Neighbours are put in the order a before b, which leaves a single adjacent case to handle
    // below.
    if (b->next == a) {
        ListItem* t = a;
        a = b;
        b = t;
    }
    ListItem *ap = a->previous, *an = a->next, *bp = b->previous, *bn = b->next;
    // Neighbours need three links instead of four: the general case would link b to itself, since
    // a's successor is b.
    if (an == b) {
        link(header, ap, b);
        link(header, b, a);
        link(header, a, bn);
        return;
    }
    link(header, ap, b);
    link(header, b, an);
    link(header, bp, a);
    link(header, a, bn);
}

// Byte by byte, unsigned, up to and including the terminating zero.
static int compare_texts(const ListItem* a, const ListItem* b) {
    // A missing text compares like an empty one and so comes before any text with characters.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a->text ? a->text : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b->text ? b->text : "");
    for (;; ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
        if (!*x) return 0;
    }
}

void sort_items(ListHeader* header, ListItem* from, ListItem* to) {
    if (!header || !from || !to) return;
    // Hidden items are counted and ordered along with the visible ones.
    int n = count_items(from, to, 1, 1);
    ListItem *lo = from, *hi = to;
    for (; n >= 2; n -= 2) {
        // The swap moves the nodes while lo and hi keep naming them, so the two names are
        // exchanged to mean front and back again.
        if (compare_texts(lo, hi) > 0) {
            swap_items(header, lo, hi);
            ListItem* t = lo;
            lo = hi;
            hi = t;
        }
        ListItem *least = lo, *most = lo;
        for (ListItem* p = lo;; p = p->next) {
            if (compare_texts(p, least) < 0) least = p;
            if (compare_texts(p, most) > 0) most = p;
            if (p == hi || !p->next) break;
        }
        if (least != lo) {
            swap_items(header, lo, least);
            if (hi == least) hi = lo;
            lo = least;
        }
        if (most != hi) {
            swap_items(header, hi, most);
            hi = most;
        }
        if (n > 2) {
            lo = lo->next;
            hi = hi->previous;
        }
    }
}

// ------------------------------------------------------------------ rows

static ControlRecord* list_record(TreeObject* tree, int16_t container) {
    // The kind word is checked as well, so a control of another kind is not read as a list box.
    ControlRecord* r = reinterpret_cast<ControlRecord*>(control_record_of(tree, container));
    return r && r->kind_word == kind_list_box ? r : nullptr;
}

static int16_t part_of(const ControlRecord* r, int16_t type) {
    return find_by_ext_type(r->tree, r->container, type);
}

// The rows are the direct children of the rows box with extended type 19.
static int16_t next_row(const TreeObject* tree, int16_t rows, int16_t from) {
    int16_t c = from < 0 ? tree[rows].first_child : tree[from].next_link;
    for (int steps = 0; c > 0 && c != rows && steps < INT16_MAX; ++steps, c = tree[c].next_link)
        if (ext_type_of(tree, c) == ext_row) return c;
    return -1;
}

// Walks from the first row on each call, so the cost grows with position. Gives -1 when there are
// fewer rows than asked for.
static int16_t row_at(const ControlRecord* r, int32_t position) {
    int16_t rows = part_of(r, ext_rows_box);
    if (rows < 0) return -1;
    int16_t row = next_row(r->tree, rows, -1);
    for (; row >= 0 && position > 0; --position) row = next_row(r->tree, rows, row);
    return row;
}

static void draw_object(TreeObject* tree, int16_t obj, int16_t depth) {
    Rect a;
    absolute_rect(tree, obj, &a);
    wm_object_draw(tree, obj, depth, a.x, a.y, a.w, a.h);
}

// For these types spec leads to a TextRecord that holds the text pointer; for others the code here
// uses spec as the text pointer itself.
static bool formatted(int16_t base) {
    return base == obj_text || base == obj_boxed_text || base == obj_ftext || base == obj_boxed_ftext;
}

static char* text_of(TreeObject* tree, int16_t obj) {
    if (!formatted(base_type_of(tree, obj))) return reinterpret_cast<char*>(tree[obj].spec);
    TextRecord* t = reinterpret_cast<TextRecord*>(tree[obj].spec);
    return t ? t->text : nullptr;
}

// Stores the pointer and copies no characters, so the item's text has to stay valid while a row
// shows it.
static void point_text(TreeObject* tree, int16_t obj, const char* text) {
    if (!formatted(base_type_of(tree, obj))) {
        tree[obj].spec = reinterpret_cast<uintptr_t>(text);
        return;
    }
    TextRecord* t = reinterpret_cast<TextRecord*>(tree[obj].spec);
    if (t) t->text = const_cast<char*>(text);
}

// The number ends right before the text's first '.' (or at its end), with
// blanks before it; a number with more digits than that room shows as
// stars, never written before the text.
static void write_row_number(char* text, int32_t number) {
    if (!text) return;
    int end = 0;
    while (text[end] && text[end] != '.') ++end;
    char digits[12];
    int n = 0;
    uint32_t v = number < 0 ? 0 : uint32_t(number);
    do {
        // Digits are collected from the lowest up and written back from the end. In the text
        // "000." the number 12 becomes " 12." and 1234 becomes "***.". A negative number is shown
        // as 0.
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 12);
    if (n > end) {
        for (int i = 0; i < end; ++i) text[i] = '*';
        return;
    }
    for (int i = 0; i < end - n; ++i) text[i] = ' ';
    for (int i = 0; i < n; ++i) text[end - 1 - i] = digits[i];
}

static void show_item(ControlRecord* r, int16_t row, ListItem* item, int32_t number) {
    TreeObject* tree = r->tree;
    // A row with children keeps its number and its text in separate parts, each optional; a row
    // without children is the text object itself.
    if (tree[row].first_child > 0) {
        int16_t num = find_by_ext_type(tree, row, ext_row_number);
        if (num >= 0) write_row_number(text_of(tree, num), number);
        int16_t part = find_by_ext_type(tree, row, ext_row_text);
        if (part >= 0) point_text(tree, part, item->text);
    } else {
        point_text(tree, row, item->text);
    }
    set_subtree_state(tree, row, item->state, 2, 0);
    // The resource's own focus and end-of-tree marks stay with the row.
    uint16_t own = uint16_t(tree[row].object_flags & (fl_selectable | fl_last));
    // The flags are replaced, not added to. As scroll_list_to passes visible items here, this also
    // removes the fl_hidden an empty row was given earlier, unless row_flags contains it.
    tree[row].object_flags = uint16_t(item->flags | r->list.row_flags | own);
}

// top is not checked here: callers bring it into 0..maximum first.
void scroll_list_to(ControlRecord* record, int32_t top, int16_t redraw) {
    // An unchanged top returns before any row is touched. After a change to the list itself,
    // callers therefore set value to -1, which no valid top equals.
    if (top == record->value) return;
    record->value = top;
    record->list.top_index = int16_t(top);
    ListHeader* h = record->list.list;
    ListItem* item = h ? nth_item(h->first, top, 1, 1) : nullptr;
    record->list.first_visible = item;
    TreeObject* tree = record->tree;
    int16_t rows = part_of(record, ext_rows_box);
    if (rows < 0) return;
    // Row numbers start at 1 and count visible items, so hidden ones leave no gap in the
    // numbering.
    int32_t number = top + 1;
    for (int16_t row = next_row(tree, rows, -1); row >= 0; row = next_row(tree, rows, row)) {
        while (item && hidden(item)) item = item->next;
        // Rows past the end of the list are hidden, which is how shown_rows and item_of_row
        // recognise them.
        if (!item) {
            tree[row].object_flags |= fl_hidden;
            continue;
        }
        show_item(record, row, item, number++);
        item = item->next;
    }
    if (redraw) draw_object(tree, rows, 8);
}

void attach_list(TreeObject* tree, int16_t container, int16_t redraw) {
    ControlRecord* r = list_record(tree, container);
    if (!r) return;
    const int16_t raised[] = {ext_thumb, ext_arrow_forward, ext_arrow_backward};
    for (int16_t type : raised) {
        int16_t part = part_of(r, type);
        if (part >= 0) style_scroll_part(tree, part, 11, 0);
    }
    int16_t track = part_of(r, ext_track);
    int16_t thumb = part_of(r, ext_thumb);
    if (track >= 0) style_scroll_part(tree, track, 9, 0);

    ListHeader* h = r->list.list;
    ListItem* first = h ? h->first : nullptr;
    // Hidden items take no row, so they are left out of the scroll range as well.
    int32_t total = first ? count_items(first, h->last, 1, 0) : 0;
    int32_t rows = r->list.row_count;
    int32_t travel = 0;
    if (track >= 0 && thumb >= 0) {
        uint32_t track_h = uint16_t(tree[track].h);
        // Taking the larger of the two keeps the thumb from outgrowing the track. The height is
        // rounded to the nearest unit: a track of 100 with 8 rows and 24 items gives (1600 + 24) /
        // 48 = 33, and with 5 items the thumb is the full 100.
        uint32_t shown = uint32_t(rows > total ? rows : total);
        // A list box without rows gets a thumb that fills the track.
        uint32_t thumb_h = rows <= 0 ? track_h : (2 * track_h * uint32_t(rows) + shown) / (2 * shown);
        tree[thumb].h = int16_t(thumb_h);
        travel = int32_t(track_h) - int32_t(thumb_h);
    }
    int32_t max_top = total > rows ? total - rows : 0;
    r->minimum = 0;
    r->maximum = max_top;
    r->small_step = 1;
    r->page_step = rows;
    int32_t steps[3] = {10, 0, 0};
    // Ten times the number of items that one unit of thumb travel covers, rounded up: a max_top of
    // 500 over a travel of 98 gives 10 * 6 = 60. The test on travel avoids a division by zero when
    // the thumb fills the track.
    if (max_top > 0 && travel > 0) steps[1] = 10 * ((max_top + travel - 1) / travel);
    compute_scale(r, steps);

    int32_t top = r->list.top_index;
    int16_t selected = h ? first_selected_index(h) : -1;
    if (selected < 0) {
        ListItem* visible = nth_item(first, 0, 1, 1);
        // The hidden test is needed because nth_item returns a hidden item when the list has no
        // visible one.
        if ((r->list.list_options & list_select_first) && visible && !hidden(visible)) {
            h->current = visible;
            top = 0;
            visible->state |= st_selected;
        } else if (h) {
            h->current = nullptr;
        }
    } else {
        ListItem* item = nth_item(first, selected, 1, 0);
        // selected counts hidden items, so the lookup must not skip them. With several items
        // selected, the first one becomes current.
        h->current = item;
        // Centred by its place among the visible items: top counts those.
        int32_t shown_at = count_items(first, item, 1, 0) - 1;
        // The top moves only if the selected item would be out of view. With 5 rows, top 0 and the
        // item at 12, the new top is 10 and the item lands in the middle row.
        if (shown_at < top || shown_at >= top + rows) top = shown_at - rows / 2;
    }
    // The upper limit comes first, then 0. This also brings back a top_index left over from a
    // longer list.
    if (top > max_top) top = max_top;
    if (top < 0) top = 0;
    // Makes the scroll below fill the rows even if the top is the same as before.
    r->value = -1;
    r->set_value_action = scroll_list_to;
    scroll_list_to(r, top, redraw);
    place_thumb(r, 0);
    if (redraw && track >= 0) draw_object(tree, track, 8);
}

void set_list_item_state(ControlRecord* record, ListItem* item, uint16_t bits, int16_t set, int16_t redraw) {
    if (!item) return;
    // The item's state is updated even if no row shows it; scroll_list_to carries it to a row once
    // the item scrolls into view.
    item->state = set ? uint16_t(item->state | bits) : uint16_t(item->state & ~bits);
    ListHeader* h = record->list.list;
    // A hidden item has no row; counting would name its visible neighbour's.
    if (!h || hidden(item)) return;
    // The item's index among the visible ones, less the top, is its row: index 7 with top 5 is row
    // 2.
    int32_t d = count_items(h->first, item, 1, 0) - 1;
    int32_t top = record->list.top_index;
    if (d < top || d >= top + record->list.row_count) return;
    int16_t row = row_at(record, d - top);
    if (row >= 0) set_subtree_state(record->tree, row, bits, set ? 1 : 0, redraw);
}

void deselect_all_items(TreeObject* tree, int16_t container, int16_t redraw) {
    ControlRecord* r = list_record(tree, container);
    if (!r || !r->list.list) return;
    // Goes through the whole list and not just current, because Shift clicks can leave several
    // items selected.
    for (ListItem* p = r->list.list->first; p; p = p->next)
        if (p->state & st_selected) set_list_item_state(r, p, st_selected, 0, redraw);
    r->list.list->current = nullptr;
}

ListItem* item_of_row(const ControlRecord* record, int16_t row, int16_t* position) {
    *position = -1;
    int16_t rows = part_of(record, ext_rows_box);
    if (rows < 0) return nullptr;
    int16_t at = 0;
    for (int16_t c = next_row(record->tree, rows, -1); c >= 0; c = next_row(record->tree, rows, c), ++at) {
        if (c != row) continue;
        *position = at;
        // An empty row has to be caught here, since nth_item would stop at the last item and
        // return that one. The position is already set by then, even though no item is returned.
        if (record->tree[row].object_flags & fl_hidden) return nullptr;
        return nth_item(record->list.first_visible, at, 1, 1);
    }
    return nullptr;
}

int16_t list_row_click(ControlRecord* record, int16_t obj, EventParams* event, int16_t clicks) {
    TreeObject* tree = record->tree;
    // The click may have hit a number or text part, so the enclosing row is looked up.
    int16_t row = ext_type_of(tree, obj) == ext_row ? obj : find_ancestor_by_ext_type(tree, obj, ext_row);
    if (row < 0) return 0;
    int16_t position;
    ListItem* item = item_of_row(record, row, &position);
    ListHeader* h = record->list.list;
    if (!item || !h) return 0;
    uint16_t options = record->list.list_options;
    // A disabled row takes no click at all: the selection stays as it was.
    if (tree[row].object_state & st_disabled) return 0;
    // A Shift click toggles this one item and returns at once: current stays as it was, no drag
    // starts and on_select is not called.
    if ((options & list_multiple) && event && (event->out_shift & shift_state_shift)) {
        set_list_item_state(record, item, st_selected, (item->state & st_selected) ? 0 : 1, 1);
        return 1;
    }
    deselect_all_items(tree, record->container, 1);
    set_list_item_state(record, item, st_selected, 1, 1);
    h->current = item;
    // The drag runs before on_select, so the callback sees the list in its new order. current
    // still names the item, because drag_reorder restores it after relinking.
    if ((options & list_reorder) && event && (event->out_buttons & 1))
        drag_reorder(record, row, item, position, event);
    if (record->list.on_select) {
        record->list.on_select(record, h->current, event, clicks);
    } else if ((options & list_open_default) && clicks > 1) {
        int16_t def = find_by_flags(tree, 0, 2, fl_default);
        if (def > 0) tree[def].object_state |= st_selected;
    }
    return 1;
}

// ---------------------------------------------------------------- dragging

// What a drag of a row follows: the outline on a gap between the shown
// rows (gap k lies above the k-th shown row; gap shown_rows below the last).
struct RowDrag {
    ControlRecord* record;
    // Takes its size from the pressed row; during the drag only y changes.
    Rect outline;
    Rect region;  // the rows box from its top to the bottom of the last shown row
    int16_t shown_rows;
    int16_t gap;  // -1: still on the pressed row
    // Consecutive passes with the mouse outside region; set back to 0 as soon as it is inside
    // again.
    int16_t outside_passes;
};
// reorder_action finds the drag here rather than through its parameters, so there can be one drag
// at a time.
static RowDrag row_drag;

// Counts up to the first hidden row; empty rows come last because scroll_list_to fills from the
// top.
static int16_t shown_rows(const ControlRecord* r) {
    int16_t n = 0;
    for (int16_t row = row_at(r, 0); row >= 0 && !(r->tree[row].object_flags & fl_hidden);
         row = row_at(r, ++n)) {}
    return n;
}

// Needs at least one shown row. With three rows of height 16 from y 100, gap 1 lies at 116 and gap
// 3, below the last row, at 148.
static int16_t gap_line(const RowDrag& d, int16_t gap) {
    Rect a;
    if (gap < d.shown_rows) {
        absolute_rect(d.record->tree, row_at(d.record, gap), &a);
        return a.y;
    }
    absolute_rect(d.record->tree, row_at(d.record, d.shown_rows - 1), &a);
    return int16_t(a.y + a.h);
}

// Works out the gap under the mouse and any scrolling, sets up the events to wait for next, and
// moves the outline if something changed.
static int16_t reorder_action(EventParams* request, TreeObject*, int16_t, int16_t, int16_t, int32_t) {
    RowDrag& d = row_drag;
    ControlRecord* r = d.record;
    int16_t my = request->mouse_y;
    int16_t gap = 0;
    int32_t scroll = 0;
    if (my < d.region.y || my >= d.region.y + d.region.h) {
        // Beyond the rows: scroll one item each tick after the first, and
        // wake when the mouse comes back.
        bool above = my < d.region.y;
        gap = above ? 0 : d.shown_rows;
        if (d.outside_passes++ > 0) scroll = above ? -1 : 1;
        request->mask = ev_button | ev_mouse_rect1 | ev_timer;
        request->r1_flag = 0;
        request->r1_x = d.region.x;
        request->r1_y = d.region.y;
        request->r1_w = d.region.w;
        request->r1_h = d.region.h;
    } else {
        d.outside_passes = 0;
        for (int16_t k = 0; k < d.shown_rows; ++k) {
            Rect a;
            absolute_rect(r->tree, row_at(r, k), &a);
            if (my < a.y && k > 0) break;
            // The upper half of a row means the gap above it, the lower half the gap below. For
            // row k at y 100 with height 16, a mouse at 107 gives k and at 108 gives k + 1.
            gap = my < a.y + a.h / 2 ? k : int16_t(k + 1);
        }
        // A band across the screen at the mouse: the next vertical move wakes.
        request->mask = ev_button | ev_mouse_rect1;
        request->r1_flag = 1;
        request->r1_x = 0;
        request->r1_y = my;
        request->r1_w = screen_metrics.screen_w;
        request->r1_h = 1;
    }
    int32_t top = r->list.top_index;
    int32_t new_top = top + scroll;
    if (new_top > r->maximum) new_top = r->maximum;
    if (new_top < 0) new_top = 0;
    // With nothing to move, the result is 0 only if scrolling was wanted but the list is already
    // at that end; otherwise it is 1.
    if (gap == d.gap && new_top == top) return scroll == 0;
    wm_mouse_form(pointer_hide, nullptr);
    // Takes the old outline off before the rows are redrawn. XOR erases by drawing again over
    // unchanged pixels, so after a scroll the old lines could not be removed cleanly.
    xor_outline(&d.outline);
    if (new_top != top) {
        scroll_list_to(r, new_top, 1);
        place_thumb(r, 1);
    }
    d.gap = gap;
    // Centres the outline on the gap: a gap line at 116 and a height of 16 put its top at 108.
    d.outline.y = int16_t(gap_line(d, gap) - d.outline.h / 2);
    xor_outline(&d.outline);
    wm_mouse_form(pointer_show, nullptr);
    return 1;
}

static ListItem* previous_visible(ListItem* item) {
    ListItem* p = item ? item->previous : nullptr;
    while (p && hidden(p)) p = p->previous;
    return p;
}

void drag_reorder(ControlRecord* record, int16_t row, ListItem* item, int16_t position, EventParams* event) {
    (void)position;  // the top after a drop keeps the moved item in view instead
    ListHeader* h = record->list.list;
    int16_t rows = part_of(record, ext_rows_box);
    if (!h || rows < 0 || !item) return;
    RowDrag& d = row_drag;
    d = RowDrag{};
    d.record = record;
    d.gap = -1;
    d.shown_rows = shown_rows(record);
    // gap_line below needs a last shown row to measure.
    if (d.shown_rows <= 0) return;
    absolute_rect(record->tree, row, &d.outline);
    absolute_rect(record->tree, rows, &d.region);
    d.region.h = int16_t(gap_line(d, d.shown_rows) - d.region.y);

    EventParams request;
    release_request(&request, event);
    set_request_timer(&request, repeat_interval());
    xor_outline(&d.outline);
    repeat_while_held(&request, ev_button, nullptr, 0, reorder_action, 0);
    xor_outline(&d.outline);
    // reorder_action sets a gap of 0 or more whenever it runs, so -1 means it never ran and there
    // is nothing to move.
    if (d.gap < 0) return;

    // The target is the item to insert after. For gap 0 it is the visible item just above the top
    // row; null there means the front of the list.
    ListItem* target = d.gap == 0 ? previous_visible(record->list.first_visible)
                                  : item_of_row(record, row_at(record, d.gap - 1), &position);
    if (d.gap > 0 && !target) return;
    // Both gaps next to the item leave it in place: for an item in row 2, gap 2 gives its
    // predecessor as target and gap 3 the item itself.
    if (target == item || target == previous_visible(item)) return;
    // Noted now because unlink_item clears current when it is this item.
    bool was_current = h->current == item;
    unlink_item(h, item);
    insert_item(h, target, item);
    if (was_current) h->current = item;

    // The top keeps the moved item in view.
    int32_t top = record->list.top_index;
    int32_t at = count_items(h->first, item, 1, 0) - 1;
    if (at < top) top = at;
    // With 5 rows, top 3 and the item now at index 8, the top becomes 4 and the item is in the
    // last row.
    if (at >= top + record->list.row_count) top = at - record->list.row_count + 1;
    if (top > record->maximum) top = record->maximum;
    if (top < 0) top = 0;
    // The order has changed even if the top has not, so the rows and first_visible must be set
    // afresh.
    record->value = -1;
    scroll_list_to(record, top, 0);
    draw_object(record->tree, rows, 8);
    place_thumb(record, 1);
}
