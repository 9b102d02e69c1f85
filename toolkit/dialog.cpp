/*
 * Runs a dialog over an object tree: dialog_loop waits for a key or a press, hands it to
 * handle_key or handle_press, and repeats until go_on is cleared. The handlers share a LoopState
 * and ask for a focus change through next_focus; the loop then moves the mark and opens or closes
 * text editing. In press_enter, press_space and handle_press a result of 0 from wm_dialog_button
 * passes the object on to activate_object, which can still keep the dialog open. The shortcut
 * table is built once per dialog, before the first wait.
 */
#include "toolkit/dialog.h"

#include "abi/keys.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/control.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"
#include "toolkit/scroller.h"

// Object number by letter, with 0 for a letter not in use; the root is object 0 and so can never
// be a shortcut's target.
uint8_t shortcut_table[shortcut_letters];

// Bound on the objects one focus search visits, so that a damaged tree
// ends the search instead of looping.
constexpr int max_focus_steps = 1000;

// Bit 15 of an object number: the window manager saw a double click.
constexpr int16_t double_click_bit = int16_t(0x8000);

// The same values that find_by_flags takes as its third argument.
enum : int16_t { forward = 0, backward = 1 };

// The root and negative numbers have no flags here, so the result of a failed search can be passed
// in without a test.
static bool has_flag(const TreeObject* tree, int16_t obj, uint16_t flag) {
    return obj > 0 && (tree[obj].object_flags & flag);
}
static bool is_editable(const TreeObject* tree, int16_t obj) { return has_flag(tree, obj, fl_editable); }
static bool is_disabled(const TreeObject* tree, int16_t obj) {
    return obj > 0 && (tree[obj].object_state & st_disabled);
}
// -1 stands for no object and matches none of the kinds the callers compare with.
static int16_t ext_of(const TreeObject* tree, int16_t obj) { return obj > 0 ? ext_type_of(tree, obj) : -1; }

// Common start for two requests: dialog_loop adds the keyboard to the mask, while track_toggle
// adds a rectangle and sets button_state to 0 to wait for the release.
static EventParams fresh_request() {
    EventParams p{};
    p.mask = ev_button;
    p.clicks = 2;
    p.button_mask = 1;
    p.button_state = 1;
    return p;
}

// ------------------------------------------------------------------ focus

int16_t first_focus_object(TreeObject* tree, int16_t start) {
    // -1 asks for the start object left in dialog_start_object. It is cleared as it is read, so it
    // serves one dialog only.
    if (start == -1) {
        start = dialog_start_object;
        dialog_start_object = 0;
    }
    // A given start is taken as it is, without a check that it can hold the focus.
    if (start > 0) return start;
    int16_t o = find_by_flags(tree, 0, 0, focusable);
    return o > 0 ? o : 0;
}

static int16_t next_focusable(TreeObject* tree, int16_t obj) {
    int16_t o = find_by_flags(tree, obj, 0, focusable);
    return o > 0 ? o : 0;
}

static int16_t previous_focusable(TreeObject* tree, int16_t obj) {
    // Without a focus there is nothing before it; callers then turn to last_focusable or stay
    // where they are.
    if (obj <= 0) return 0;
    int16_t o = find_by_flags(tree, obj, 1, focusable);
    return o > 0 ? o : 0;
}

static int16_t last_focusable(TreeObject* tree) {
    int16_t last = find_by_flags(tree, 0, 0, fl_last);
    // Without an fl_last object the search runs backward from the root instead. An fl_last object
    // that cannot take the focus itself only marks where the walk back begins.
    if (last <= 0) {
        int16_t o = find_by_flags(tree, 0, 1, focusable);
        return o > 0 ? o : 0;
    }
    if (tree[last].object_flags & focusable) return last;
    return previous_focusable(tree, last);
}

// The next object of another kind, past the rows of one list or the fields
// of one scroller; the object itself when there is no other kind.
static int16_t skip_like_group(TreeObject* tree, int16_t focus, int16_t direction) {
    int16_t kind = ext_of(tree, focus);
    // -1 tells the Tab keys that the focus is in no such group, and they fall back on press_left
    // or press_right.
    if (kind != ext_row && kind != ext_value_field) return -1;
    int16_t o = focus;
    for (int steps = 0; steps < max_focus_steps; ++steps) {
        o = direction == forward ? next_focusable(tree, o) : previous_focusable(tree, o);
        // Past either end the search wraps around. Coming back to the starting object means that
        // all the others are of the same kind, and the focus stays.
        if (o <= 0) o = direction == forward ? first_focus_object(tree, 0) : last_focusable(tree);
        if (o <= 0 || o == focus) return focus;
        if (ext_type_of(tree, o) != kind) return o;
    }
    return focus;
}

static ControlRecord* control_around(TreeObject* tree, int16_t obj) {
    if (obj <= 0) return nullptr;
    int16_t c = find_ancestor_by_ext_type(tree, obj, ext_control);
    // Only a user-drawn container is taken to carry a control record; with any other base type the
    // caller gets null.
    if (c < 0 || base_type_of(tree, c) != obj_user) return nullptr;
    return reinterpret_cast<ControlRecord*>(control_record_of(tree, c));
}

// The list to scroll when Up or Down leaves the rows at their edge: only
// from a row whose neighbour in that direction is no row, and only when
// the row does not already show the end of the list.
static ControlRecord* list_edge(TreeObject* tree, int16_t focus, int16_t direction) {
    if (ext_of(tree, focus) != ext_row) return nullptr;
    int16_t n = direction == forward ? next_focusable(tree, focus) : previous_focusable(tree, focus);
    // The neighbour is still a row, so the focus can simply move there and nothing has to scroll.
    if (n > 0 && ext_type_of(tree, n) == ext_row) return nullptr;
    ControlRecord* r = control_around(tree, focus);
    // Bit 15 only tells the direction of the control, so it is masked off before the kinds are
    // compared. A list box may also have no list yet.
    if (!r || (r->kind_word & ~kind_horizontal) != kind_list_box || !r->list.list) return nullptr;
    int16_t position;
    ListItem* item = item_of_row(r, focus, &position);
    // If the row shows the last item and Down is pressed, null is returned and the focus leaves
    // the list instead of scrolling.
    if (!item || item == (direction == forward ? r->list.list->last : r->list.list->first)) return nullptr;
    return r;
}

static int16_t text_length(const TreeObject* tree, int16_t obj) {
    const TextRecord* t = reinterpret_cast<const TextRecord*>(tree[obj].spec);
    // An object without a text record or text counts as empty. The loop below also stops at
    // text_len, so it does not depend on a terminator.
    if (!t || !t->text) return 0;
    int16_t n = 0;
    while (n < t->text_len && t->text[n]) ++n;
    return n;
}

// ------------------------------------------------------------ shortcuts

static bool has_text(const TreeObject* tree, int16_t obj) {
    int16_t b = base_type_of(tree, obj), e = ext_type_of(tree, obj);
    // User-drawn objects other than radio buttons and check boxes are left out, because
    // build_shortcut_table reads the spec of an accepted one as a user block with a text in parm.
    if (b == obj_user) return e == ext_radio || e == ext_check;
    return b == obj_button || b == obj_string || b == obj_title;
}

void build_shortcut_table(const TreeObject* tree, int16_t root) {
    for (uint8_t& e : shortcut_table) e = 0;
    int16_t c = tree[root].first_child;
    // Only the direct children of root are visited. The last child's link leads back to root and
    // ends the walk; the step limit ends it when damaged links do not.
    for (int steps = 0; c > 0 && c != root && steps < max_focus_steps; ++steps, c = tree[c].next_link) {
        // The entries are bytes: a larger index would name another object.
        if (c > 255 || (tree[c].object_state & st_disabled) || !has_text(tree, c)) continue;
        const char* s = reinterpret_cast<const char*>(tree[c].spec);
        if (base_type_of(tree, c) == obj_user) {
            // A check box or radio button: its user block holds the text.
            const UserBlock* u = reinterpret_cast<const UserBlock*>(tree[c].spec);
            s = u ? reinterpret_cast<const char*>(u->parm) : nullptr;
        }
        for (; s && *s; ++s) {
            if (*s != '_') continue;
            if (s[1] == '_') {  // "__" shows one '_'
                ++s;
                continue;
            }
            // Clearing bit 5 folds lower case to upper: 'f' is 0x66, becomes 0x46 and gives 5. An
            // underscore at the end of the text gives a negative number and is skipped.
            int letter = (s[1] & ~0x20) - 'A';
            // When two objects use the same letter, the later one in the chain wins.
            if (letter >= 0 && letter < shortcut_letters) shortcut_table[letter] = uint8_t(c);
        }
    }
}

int16_t lookup_shortcut(int16_t key) {
    // The low byte is tried as a letter in either case. A key with no character in it gives a
    // negative number and is looked up by its scan code instead.
    int letter = (key & 0xFF & ~0x20) - 'A';
    if (letter < 0 || letter >= shortcut_letters) {
        letter = -1;
        for (int i = 0; i < shortcut_letters; ++i)
            if (key == key_code(letter_scans[i])) letter = i;
    }
    if (letter < 0 || shortcut_table[letter] == 0) return -1;
    return shortcut_table[letter];
}

// ------------------------------------------------------ holding a button

// Each crossing of the object's edge flips its selected look.
static int16_t toggle_on_crossing(EventParams* request, TreeObject* tree, int16_t obj, int16_t, int16_t,
                                  int32_t) {
    // Turning the flag makes the next wait look for the opposite crossing, out after in and in
    // after out.
    request->r1_flag = int16_t(request->r1_flag ^ 1);
    change_state(tree, obj, st_selected, 1, 1);
    return 1;
}

int16_t track_toggle(TreeObject* tree, int16_t obj, EventParams* event) {
    uint16_t before = tree[obj].object_state & st_selected;
    EventParams request = fresh_request();
    request.mask = ev_button | ev_mouse_rect1;
    request.button_state = 0;
    Rect r;
    absolute_rect(tree, obj, &r);
    request.r1_flag = 0;
    request.r1_x = r.x;
    request.r1_y = r.y;
    request.r1_w = r.w;
    request.r1_h = r.h;
    request.mouse_x = event->mouse_x;
    request.mouse_y = event->mouse_y;
    request.out_buttons = event->out_buttons;
    request.out_shift = event->out_shift;
    repeat_while_held(&request, ev_button, tree, obj, toggle_on_crossing, 0);
    // An even number of crossings leaves the state as it was and gives 1, so the dialog goes on;
    // an odd number gives 0 and activate_object reports the object.
    return (tree[obj].object_state & st_selected) == before;
}

int16_t select_radio(TreeObject* tree, int16_t obj, EventParams* event) {
    // Pressing the button that is already on changes nothing, and 1 lets the dialog go on.
    if (tree[obj].object_state & st_selected) return 1;
    deselect_radio_sibling(tree, obj, 1);
    change_state(tree, obj, st_selected, 0, 1);
    // Waits for the button to come up, so that the same press is not met again by the next wait.
    // The event then holds the pointer position at the release.
    wm_wait_button(1, 1, 0, &event->mouse_x, &event->mouse_y, &event->out_buttons, &event->out_shift);
    return 0;
}

// ------------------------------------------------------------ activation

int16_t activate_object(TreeObject* tree, int16_t obj, int16_t clicks, EventParams* event, int16_t* out) {
    *out = 0;
    // Answers 1 when the dialog goes on and 0 when it ends. The root and disabled objects never
    // end it.
    if (obj <= 0 || is_disabled(tree, obj)) return 1;
    int16_t kind = ext_type_of(tree, obj);
    bool touch = (tree[obj].object_flags & fl_touch_exit) != 0;
    // A plain radio button needs the touch-exit flag to act at once; the three touch kinds do so
    // without it.
    if ((kind == ext_radio && touch) || kind == ext_radio_touch || kind == ext_radio_touch_b ||
        kind == ext_radio_touch_c) {
        if (select_radio(tree, obj, event)) return 1;
        *out = obj;
        return 0;
    }
    if ((kind == ext_check && touch) || kind == ext_follow_touch) {
        if (track_toggle(tree, obj, event)) return 1;
        *out = obj;
        return 0;
    }
    if (kind >= ext_arrow_forward && kind <= ext_thumb) {
        if (scroll_part_click(tree, obj, event)) return 1;
        // The caller gets the control as a whole, not the arrow or thumb that was pressed, or 0
        // when no control surrounds it.
        int16_t c = find_ancestor_by_ext_type(tree, obj, ext_control);
        *out = c > 0 ? c : 0;
        return 0;
    }
    if (kind == ext_row || kind == ext_row_number || kind == ext_row_text) {
        ControlRecord* r = control_around(tree, obj);
        if (!r) return 1;
        int16_t accepted = list_row_click(r, obj, event, clicks);
        // A row ends the dialog only if the list accepted the click and the row has fl_exit. *out
        // stays 0 for rows in either case.
        return accepted && (tree[obj].object_flags & fl_exit) ? 0 : 1;
    }
    // Radio buttons and check boxes without touch-exit, and every other kind.
    *out = obj;
    return 0;
}

// --------------------------------------------------------------- the loop

struct LoopState {
    TreeObject* tree;
    // The object that holds the focus, or 0. A handler sets it to 0 while next_focus names the
    // same object to have the loop draw the mark again.
    int16_t focus;
    // The object to focus next, 0 for no change. When the loop ends it is the dialog's result,
    // with -1 for help.
    int16_t next_focus;
    int16_t cursor_pos;
    int16_t go_on;
    // Takes the object number written by wm_dialog_button or activate_object where next_focus must
    // not be overwritten.
    int16_t aux;
    int16_t help;
    EventParams* event;
};

static void step_by(ControlRecord* r, int32_t delta) {
    if (r) step_control(r, delta);
}

// Focus stays where it is and its mark is drawn again.
static void keep_focus(LoopState* s) {
    s->next_focus = s->focus;
    // With focus 0 the loop sees next_focus as new and draws its mark. An editable field is left
    // alone, since its mark was not removed and a second start would open editing again.
    if (!is_editable(s->tree, s->focus)) s->focus = 0;
}

static void press_left(LoopState* s, int16_t key) {
    TreeObject* tree = s->tree;
    if (ext_of(tree, s->focus) == ext_value_field) {
        ControlRecord* r = control_around(tree, s->focus);
        // Left lowers the value by one small step, say from 10 to 9 with a step of 1, and the
        // focus stays on the field.
        step_by(r, r ? -r->small_step : 0);
        s->next_focus = s->focus;
        s->focus = 0;
        return;
    }
    // Left inside a text moves the cursor; Shift-Tab always leaves.
    if (key != key_shift_tab && is_editable(tree, s->focus) && s->cursor_pos != 0) {
        s->next_focus = s->focus;
        return;
    }
    int16_t p = previous_focusable(tree, s->focus);
    s->next_focus = p > 0 ? p : s->focus;
    // No object lies before the focus, so it wraps to the last one, unless the focus is itself
    // marked as the last.
    if (s->next_focus == s->focus && !has_flag(tree, s->focus, fl_last) &&
        (key == key_shift_tab || s->cursor_pos == 0))
        s->next_focus = last_focusable(tree);
}

static void press_right(LoopState* s, int16_t key) {
    TreeObject* tree = s->tree;
    if (ext_of(tree, s->focus) == ext_value_field) {
        ControlRecord* r = control_around(tree, s->focus);
        step_by(r, r ? r->small_step : 0);
        s->next_focus = s->focus;
        s->focus = 0;
        return;
    }
    if (has_flag(tree, s->focus, fl_last)) {
        s->next_focus = first_focus_object(tree, 0);
        return;
    }
    // In a text of 5 characters with the cursor at 3, Right leaves next_focus alone and the loop
    // moves the cursor; at 5 it goes to the next object. Tab leaves at any position.
    if (key == key_tab || !is_editable(tree, s->focus) || s->cursor_pos >= text_length(tree, s->focus)) {
        int16_t n = next_focusable(tree, s->focus);
        s->next_focus = n > 0 ? n : first_focus_object(tree, 0);
    }
}

static void press_enter(LoopState* s) {
    TreeObject* tree = s->tree;
    // A focused exit object takes Enter itself; otherwise it goes to the default object, which
    // must have fl_exit too or the key does nothing.
    int16_t target = has_flag(tree, s->focus, fl_exit) ? s->focus : find_by_flags(tree, 0, 0, fl_default);
    if (!has_flag(tree, target, fl_exit)) return;
    s->next_focus = target;
    if (is_editable(tree, s->focus)) {
        // Editing is closed here because focus is about to change to the target, and the loop's
        // own closing step looks only at focus.
        wm_object_edit(tree, s->focus, 0, &s->cursor_pos, 3);
        hide_focus_mark(tree, s->focus);
    }
    s->focus = target;
    s->go_on = wm_dialog_button(tree, target, 1, &s->next_focus);
    if (is_disabled(tree, target)) {
        s->next_focus = target;
        s->focus = 0;
    }
    if (s->go_on == 0) {
        // Enter counts as a double click for list rows.
        s->go_on = activate_object(tree, s->next_focus, 2, s->event, &s->aux);
        if (s->go_on == 0 && s->help > 0 && s->next_focus == s->help) s->next_focus = -1;
    }
}

static void press_space(LoopState* s) {
    TreeObject* tree = s->tree;
    s->next_focus = s->focus;
    // The object goes to aux, so next_focus keeps naming the focused object and is the result if
    // the dialog ends.
    s->go_on = wm_dialog_button(tree, s->focus, 1, &s->aux);
    if (s->go_on == 0) s->go_on = activate_object(tree, s->focus, 1, s->event, &s->aux);
    if (s->go_on == 0 && s->help > 0 && s->focus == s->help)
        s->next_focus = -1;
    else if (!is_editable(tree, s->focus))
        s->focus = 0;
}

static void press_page(LoopState* s, int16_t sign) {
    ControlRecord* r = control_around(s->tree, s->focus);
    // Outside a control r is null; the step is then 0 and step_by does nothing.
    step_by(r, r ? sign * r->page_step : 0);
    s->next_focus = s->focus;
    s->focus = 0;
}

static void other_key(LoopState* s, int16_t key) {
    // A key that carries a character is left to the text field; only keys without one are looked
    // up as shortcuts.
    if (key & 0xFF) return;
    int16_t obj = lookup_shortcut(key);
    if (obj == -1) return;
    s->next_focus = obj;
    s->go_on = wm_dialog_button(s->tree, obj, 1, &s->next_focus);
}

static void handle_key(LoopState* s, int16_t key) {
    TreeObject* tree = s->tree;
    switch (key) {
    case key_esc: {
        int16_t cancel = find_by_flags(tree, 0, 0, fl_cancel);
        // Esc acts like a choice of the cancel object and does nothing in a dialog without one.
        if (cancel > 0) {
            s->next_focus = cancel;
            s->go_on = wm_dialog_button(tree, cancel, 1, &s->next_focus);
        }
        return;
    }
    case key_shift_tab: {
        int16_t n = skip_like_group(tree, s->focus, backward);
        if (n == -1)
            press_left(s, key);
        else
            s->next_focus = n;
        return;
    }
    case key_tab: {
        int16_t n = skip_like_group(tree, s->focus, forward);
        if (n == -1)
            press_right(s, key);
        else
            s->next_focus = n;
        return;
    }
    case key_enter: press_enter(s); return;
    case key_space: press_space(s); return;
    case key_f1:
        if (s->help > 0) {
            // The help object stays selected when the dialog ends with -1; the next dialog_loop on
            // this tree turns it off again.
            change_state(tree, s->help, st_selected, 1, 1);
            s->next_focus = -1;
            s->go_on = 0;
        } else {
            other_key(s, key);
        }
        return;
    case key_arrow_up: {
        s->next_focus = s->focus;
        // At the edge of the visible rows the list scrolls by one small step and the focus stays
        // on the same row, which then shows another item.
        if (ControlRecord* r = list_edge(tree, s->focus, backward)) {
            step_control(r, -r->small_step);
            s->focus = 0;
            return;
        }
        int16_t p = previous_focusable(tree, s->focus);
        s->next_focus = p > 0 ? p : last_focusable(tree);
        return;
    }
    case key_arrow_down: {
        if (ControlRecord* r = list_edge(tree, s->focus, forward)) {
            step_control(r, r->small_step);
            s->next_focus = s->focus;
            s->focus = 0;
            return;
        }
        if (has_flag(tree, s->focus, fl_last)) {
            s->next_focus = first_focus_object(tree, 0);
            return;
        }
        int16_t n = next_focusable(tree, s->focus);
        s->next_focus = n > 0 ? n : first_focus_object(tree, 0);
        return;
    }
    case key_arrow_left: press_left(s, key); return;
    case key_arrow_right: press_right(s, key); return;
    case key_page_up:
    case key_ctrl_page_up: press_page(s, -1); return;
    case key_page_down:
    case key_ctrl_page_down: press_page(s, 1); return;
    default: other_key(s, key); return;
    }
}

static void handle_press(LoopState* s) {
    TreeObject* tree = s->tree;
    EventParams* ev = s->event;
    int16_t obj = wm_object_find(tree, 0, 8, ev->mouse_x, ev->mouse_y);
    // The press hit no object: it sounds a beep and leaves the focus as it was.
    if (obj == -1) {
        beep();
        keep_focus(s);
        return;
    }
    s->next_focus = obj;
    s->go_on = wm_dialog_button(tree, obj, ev->out_clicks, &s->aux);
    if (s->go_on == 0) {
        s->go_on = activate_object(tree, obj, ev->out_clicks, ev, &s->aux);
        int16_t kind = ext_type_of(tree, obj);
        // A press on a scroll part keeps the focus where it was.
        if (kind >= ext_arrow_forward && kind <= ext_thumb) keep_focus(s);
    } else if (s->next_focus == s->focus || s->aux == 0) {
        keep_focus(s);
    }
    // A press on the help object is reported as -1, the same result that F1 gives.
    if (s->go_on == 0 && s->help > 0 && s->next_focus == s->help) s->next_focus = -1;
    if (s->aux != -1) s->next_focus = int16_t(s->next_focus | (s->aux & double_click_bit));
}

int16_t dialog_loop(TreeObject* tree, int16_t start) {
    if (!tree) return -1;
    // Remembered so that the pointer is hidden again at the end only if it was hidden before.
    bool showed_pointer = last_mouse_form == pointer_hide;
    if (showed_pointer) wm_mouse_form(pointer_show, nullptr);
    // The update hold is taken before the mouse; the end gives them back in the opposite order.
    wm_window_update(update_begin);
    wm_window_update(mouse_take);

    LoopState s{};
    s.tree = tree;
    s.help = find_by_ext_type(tree, 0, ext_help);
    // A help object left selected by the previous run, as F1 does, is turned back to its normal
    // look.
    if (s.help > 0 && (tree[s.help].object_state & st_selected))
        change_state(tree, s.help, st_selected, 1, 1);
    EventParams event = fresh_request();
    event.mask = ev_keyboard | ev_button;
    s.event = &event;
    s.next_focus = first_focus_object(tree, start);
    // Looked up before the loop because its flag is set again at the end, even if it was cleared
    // in the meantime.
    int16_t default_object = find_by_flags(tree, 0, 0, fl_default);
    build_shortcut_table(tree, 0);

    s.go_on = 1;
    while (s.go_on) {
        // next_focus goes back to 0 once taken over, so a handler that does not touch it asks for
        // no move.
        if (s.next_focus != 0 && s.next_focus != s.focus) {
            s.focus = s.next_focus;
            s.next_focus = 0;
            show_focus_mark(tree, s.focus);
            if (is_editable(tree, s.focus))
                wm_object_edit(tree, s.focus, 0, &s.cursor_pos, 1);
            else
                s.cursor_pos = 0;
        }
        int16_t events = wm_wait_events(&event);
        if (events == 0) {
            // No input can come any more: the dialog ends as cancelled
            // instead of waiting for ever.
            int16_t cancel = find_by_flags(tree, 0, 0, fl_cancel);
            s.next_focus = cancel > 0 ? cancel : 0;
            break;
        }
        // The mark of a non-editable object is off while the event is handled, which is why
        // handlers that keep the focus set it to 0 to have the mark drawn again.
        if (!is_editable(tree, s.focus)) hide_focus_mark(tree, s.focus);
        if (events & ev_keyboard) {
            s.go_on = 1;
            handle_key(&s, event.key);
            // The field gets the key after handle_key, which therefore judges Left and Right by
            // the cursor position from before this key.
            if (event.key != 0 && is_editable(tree, s.focus))
                wm_object_edit(tree, s.focus, event.key, &s.cursor_pos, 2);
        }
        // A key and a press can come in one wait; a key that ended the
        // dialog is not undone by the press.
        if ((events & ev_button) && s.go_on) handle_press(&s);
        // Editing opened with mode 1 above is closed with mode 3 when the focus leaves the field
        // or the dialog ends.
        if ((s.go_on == 0 || (s.next_focus != 0 && s.next_focus != s.focus)) && is_editable(tree, s.focus)) {
            wm_object_edit(tree, s.focus, 0, &s.cursor_pos, 3);
            hide_focus_mark(tree, s.focus);
        }
    }

    hide_focus_mark(tree, s.focus);
    hide_focus_mark(tree, s.next_focus);
    if (default_object > 0) tree[default_object].object_flags |= fl_default;
    wm_window_update(mouse_give_back);
    wm_window_update(update_end);
    if (showed_pointer) wm_mouse_form(pointer_hide, nullptr);
    return s.next_focus;
}
