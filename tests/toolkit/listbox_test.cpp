// List boxes over a small dialog: what the rows show, the scroll range,
// the selection on attaching, clicks, dragging rows and the scroll parts
// held with the mouse.
#include "toolkit/listbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/keys.h"
#include "toolkit/control.h"
#include "toolkit/env_fixture.h"
#include "toolkit/fixup.h"
#include "toolkit/objects.h"
#include "toolkit/scroller.h"
#include "toolkit/tree_builder.h"

// Stands in for the dispatcher that the windows module provides. It draws nothing and returns 0,
// so the tests judge the tree, the records and the texts rather than pixels.
int16_t draw_user_object(DrawParams*) { return 0; }

namespace {

// The right-hand column is built from these two: arrow 16, track 48, arrow 16, so it is 80 pixels
// high however many rows the list has.
constexpr int16_t row_h = 16;
constexpr int16_t track_h = 48;

// A dialog at (100, 100) holding the list box (object 1) with `rows` rows
// of 16 pixels, the backward arrow, the track with its thumb and the
// forward arrow.  Rows with number parts have a number ("  .") and a text
// child.
struct ListDialog {
    TreeBuilder t;
    // Storage for the one control record that build_list_box writes. r points into it, so it must
    // not be resized after construction.
    std::vector<char> block = std::vector<char>(block_part(sizeof(ControlRecord)));
    ControlRecord* r = nullptr;
    // The control keeps a pointer to this header, and the tree points at params, so a ListDialog
    // has to stay where it was constructed.
    ListHeader header{};
    // The list links are pointers into this vector, and index_of subtracts its start. Resizing it
    // while the items are linked would break both.
    std::vector<ListItem> items;
    std::vector<std::string> texts;
    // Tree indexes of the rows from top to bottom; the tests name a row by its place here, not by
    // its object number.
    std::vector<int> rows;
    // Growing the outer vector moves the inner ones but keeps their buffers, so the text pointers
    // already stored in number_records stay valid.
    std::vector<std::vector<char>> numbers;
    std::vector<TextRecord> number_records;
    int track = 0, thumb = 0, forward = 0, backward = 0, rows_box = 0;
    char params[16];

    // Adds the whole tree first, then lets build_list_box turn object 1 into the control. The list
    // is still empty afterwards: a test calls fill and then attach.
    explicit ListDialog(int row_count, const char* parameters = "0,0", bool numbered = false) {
        // strncpy writes no terminator when the text fills the 15 characters it may copy, so the
        // last byte is set by hand.
        std::strncpy(params, parameters, sizeof params - 1);
        params[sizeof params - 1] = 0;
        // The tree stores the address of each record as it is added. Without the reserve a later
        // push_back could move the records and leave those addresses dangling.
        number_records.reserve(size_t(row_count));
        t.add(-1, obj_box, 0, 0, 0, 100, 100, 300, 200);
        int list = t.add(0, type_word(ext_list_source, obj_string), 0, 0, reinterpret_cast<uintptr_t>(params),
                         10, 10, 200, int16_t(row_h * row_count));
        rows_box =
            t.add(list, type_word(ext_rows_box, obj_box), 0, 0, 0, 0, 0, 180, int16_t(row_h * row_count));
        for (int i = 0; i < row_count; ++i) {
            int row = t.add(rows_box, type_word(ext_row, obj_string), fl_selectable, 0, 0, 0,
                            int16_t(row_h * i), 180, row_h);
            rows.push_back(row);
            // A plain row carries the item text in its own spec; a numbered row gets two children
            // instead, so row_text is of use for plain rows only.
            if (!numbered) continue;
            // Two places for digits, the dot and the terminator. The largest number that fits is
            // 99; item 100 has to show as "**.".
            numbers.push_back(std::vector<char>{' ', ' ', '.', 0});
            TextRecord tr{};
            tr.text = numbers.back().data();
            tr.text_len = 4;
            number_records.push_back(tr);
            t.add(row, type_word(ext_row_number, obj_text), 0, 0,
                  reinterpret_cast<uintptr_t>(&number_records.back()), 0, 0, 24, row_h);
            // Added after the number, which makes the text part the row's last_child; the row
            // number test finds it that way.
            t.add(row, type_word(ext_row_text, obj_string), 0, 0, 0, 24, 0, 156, row_h);
        }
        backward =
            t.add(list, type_word(ext_arrow_backward, obj_boxchar), fl_touch_exit, 0, 0, 180, 0, 20, row_h);
        track = t.add(list, type_word(ext_track, obj_box), fl_touch_exit, 0, 0, 180, row_h, 20, track_h);
        thumb = t.add(track, type_word(ext_thumb, obj_box), fl_touch_exit, 0, 0, 0, 0, 20, row_h);
        // This is the last object added, so it carries fl_last. A test that appends another object
        // has to clear the flag here first.
        forward = t.add(list, type_word(ext_arrow_forward, obj_boxchar), fl_touch_exit | fl_last, 0, 0, 180,
                        int16_t(row_h + track_h), 20, row_h);
        // The tree is handed over only when every object is in, because adding objects may move
        // them.
        build_list_box(t.tree(), 1, block.data());
        r = reinterpret_cast<ControlRecord*>(block.data());
        r->list.list = &header;
    }

    // Items named "item0".. in order; hidden ones as given.
    void fill(int n, std::vector<int> hidden = {}) {
        // Sized in full before the first link is made. The header is not cleared here, so a second
        // fill needs a blank header first, or it would link the new items to stale pointers.
        items.assign(size_t(n), ListItem{});
        texts.clear();
        for (int i = 0; i < n; ++i) texts.push_back("item" + std::to_string(i));
        // A separate loop, run when all texts are in place: a short string may keep its characters
        // inside the object, so growing texts would invalidate c_str() pointers taken earlier.
        for (int i = 0; i < n; ++i) {
            items[size_t(i)].text = texts[size_t(i)].c_str();
            insert_item(&header, i ? &items[size_t(i - 1)] : nullptr, &items[size_t(i)]);
        }
        for (int h : hidden) items[size_t(h)].flags |= fl_hidden;
    }
    // Call it after fill. Rows, range and current item are worked out from the list as it stands
    // now, so the tests set item flags, selection and top_index beforehand.
    void attach() { attach_list(t.tree(), 1, 0); }

    TreeObject& obj(int i) { return t.objects[size_t(i)]; }
    const char* row_text(int k) { return reinterpret_cast<const char*>(obj(rows[size_t(k)]).spec); }
    bool row_hidden(int k) { return obj(rows[size_t(k)]).object_flags & fl_hidden; }
    int index_of(const ListItem* item) { return item ? int(item - items.data()) : -1; }
    // The item texts in list order, checked against the backward links.
    std::string order() {
        std::string s, back;
        for (ListItem* p = header.first; p; p = p->next) s += std::to_string(index_of(p)) + " ";
        // Puts each index in front, so intact links give the same text as the forward walk. A
        // broken backward link shows up as a difference between s and back.
        for (ListItem* p = header.last; p; p = p->previous) back = std::to_string(index_of(p)) + " " + back;
        EXPECT_EQ(s, back);
        return s;
    }
    // The centre of row k on the screen.
    int row_x() { return 100 + 10 + 90; }
    // Dialog top 100, list top 10, whole rows, then half a row: row 2 is at 110 + 32 + 8 = 150.
    int row_y(int k) { return 100 + 10 + row_h * k + row_h / 2; }
};

using ListBox = ToolkitEnvTest;

TEST_F(ListBox, FewerItemsThanRowsHidesTheRestAndFillsTheTrack) {
    ListDialog d(4);
    d.fill(2);
    d.attach();
    // Two items less four rows would be -2; the range stops at 0, so there is nothing to scroll.
    EXPECT_EQ(d.r->maximum, 0);
    EXPECT_EQ(d.r->page_step, 4);
    EXPECT_EQ(d.obj(d.thumb).h, track_h);
    EXPECT_STREQ(d.row_text(0), "item0");
    EXPECT_STREQ(d.row_text(1), "item1");
    EXPECT_FALSE(d.row_hidden(1));
    EXPECT_TRUE(d.row_hidden(2));
    EXPECT_TRUE(d.row_hidden(3));
    // More items later: the rows come back.
    d.header = ListHeader{};
    // Works only because the header was blanked just before: assign replaces the items that the
    // old links pointed at.
    d.fill(6);
    d.attach();
    EXPECT_FALSE(d.row_hidden(3));
    EXPECT_EQ(d.r->maximum, 2);
    EXPECT_EQ(d.obj(d.thumb).h, 32);  // 48 * 4 / 6
    // A row that comes back has to be selectable again, not merely visible.
    EXPECT_TRUE(d.obj(d.rows[3]).object_flags & fl_selectable);
}

TEST_F(ListBox, WithoutRowsTheThumbFillsTheTrack) {
    ListDialog d(0);
    d.fill(3);
    d.attach();
    EXPECT_EQ(d.obj(d.thumb).h, track_h);
    // With no rows nothing is subtracted from the three items, so the range ends at 3.
    EXPECT_EQ(d.r->maximum, 3);
    // The scale maps between pixels and values, and a quantum of 0 would leave it dividing by
    // zero.
    EXPECT_NE(d.r->scale.scale_quantum, 0);
}

TEST_F(ListBox, HiddenItemsNeitherShowNorCount) {
    ListDialog d(4);
    // Items 0, 2, 3, 5 and 6 stay visible, so raw index and visible place differ from item 2
    // onwards.
    d.fill(7, {1, 4});
    d.items[3].state |= st_selected;
    d.attach();
    EXPECT_EQ(d.r->maximum, 1);  // 5 visible, 4 rows
    const char* shown[] = {"item0", "item2", "item3", "item5"};
    for (int k = 0; k < 4; ++k) EXPECT_STREQ(d.row_text(k), shown[k]);
    // The index counts hidden items, hence 3, while the row follows the visible place: items 0, 2
    // and 3 fall on rows 0, 1 and 2.
    EXPECT_EQ(first_selected_index(&d.header), 3);
    EXPECT_EQ(d.obj(d.rows[2]).object_state & st_selected, st_selected);
    EXPECT_EQ(d.header.current, &d.items[3]);
    // The last argument decides about hidden items: 0 leaves out items 1 and 4 and gives 5, 1
    // counts all 7.
    EXPECT_EQ(count_items(d.header.first, d.header.last, 1, 0), 5);
    EXPECT_EQ(count_items(d.header.first, d.header.last, 1, 1), 7);
    // From hidden item 1 the walk first moves to item 2, and the one step asked for then leads to
    // item 3.
    EXPECT_EQ(nth_item(&d.items[1], 1, 1, 1), &d.items[3]);  // steps off the hidden start first
    // A count past the end stops at the last item instead of returning null.
    EXPECT_EQ(nth_item(&d.items[0], 99, 1, 1), &d.items[6]);
}

TEST_F(ListBox, SelectFirstOptionSelectsAndShowsTheTop) {
    struct Case {
        const char* parameters;
        int selected_first;
    } cases[] = {{"0,4", 1}, {"0,0", 0}};
    for (const Case& c : cases) {
        ListDialog d(4, c.parameters);
        // With item 0 hidden, the first item to select is item 1. Nine visible items on four rows
        // allow tops 0 to 5, so the saved top of 5 is within the range.
        d.fill(10, {0});
        // Set before attaching, which takes it over as the scroll value unless the option or a
        // selected item calls for another top.
        d.r->list.top_index = 5;
        d.attach();
        EXPECT_EQ(d.r->value, c.selected_first ? 0 : 5) << c.parameters;
        EXPECT_EQ(d.header.current, c.selected_first ? &d.items[1] : nullptr) << c.parameters;
        EXPECT_EQ(d.items[1].state & st_selected, c.selected_first ? st_selected : 0) << c.parameters;
        EXPECT_EQ(d.items[0].state & st_selected, 0) << c.parameters;
    }
}

TEST_F(ListBox, SelectedItemOutsideTheViewIsCentredByItsVisiblePlace) {
    struct Case {
        int selected;  // raw index; items 0-2 are hidden
        int top;
    } cases[] = {
        {8, 3},   // visible place 5: 5 - 4 / 2
        {11, 5},  // visible place 8: as far as the range allows (9 visible, 4 rows)
        {4, 0},   // already in view from the top
    };
    for (const Case& c : cases) {
        ListDialog d(4);
        d.fill(12, {0, 1, 2});
        d.items[size_t(c.selected)].state |= st_selected;
        d.attach();
        EXPECT_EQ(d.r->value, c.top) << c.selected;
        int16_t pos;
        // Raw index less the three hidden items less the top gives the row: 8 - 3 - 3 = 2 for the
        // first case. For item 11, centring would give top 8 - 2 = 6, which the range cuts to 5,
        // so it stands on row 3.
        int k = c.selected - 3 - c.top;
        // Goes the other way, from a row's object number back to its item, and stores the row's
        // place in pos.
        EXPECT_EQ(item_of_row(d.r, int16_t(d.rows[size_t(k)]), &pos), &d.items[size_t(c.selected)])
            << c.selected;
        EXPECT_EQ(pos, k);
    }
}

TEST_F(ListBox, RowNumbersEndBeforeTheDotAndNeverOverrun) {
    ListDialog d(2, "0,0", true);
    d.fill(120);
    d.attach();
    EXPECT_STREQ(d.numbers[0].data(), " 1.");
    // Row 0 now shows item 98, whose number is 99; row 1 would need 100, one digit more than its
    // field holds.
    scroll_list_to(d.r, 98, 0);
    EXPECT_STREQ(d.numbers[0].data(), "99.");
    EXPECT_STREQ(d.numbers[1].data(), "**.");
    // The text part shows the item; the row keeps its own state and its
    // children take the item's.
    d.items[99].state |= st_selected;
    // The list already stands at 98. A different value makes the next call a real change, so the
    // rows are sure to be filled again with the new selection.
    d.r->value = -1;
    scroll_list_to(d.r, 98, 0);
    int text_part = d.obj(d.rows[1]).last_child;
    EXPECT_STREQ(reinterpret_cast<const char*>(d.obj(text_part).spec), "item99");
    EXPECT_EQ(d.obj(text_part).object_state & st_selected, st_selected);
    EXPECT_EQ(d.obj(d.rows[1]).object_state & st_selected, 0);
}

TEST_F(ListBox, ClicksSelectOneOrSeveralAndADisabledRowTakesNone) {
    // The 1 in the second parameter lets several items be selected at once.
    ListDialog d(4, "0,1");
    d.fill(6);
    d.attach();
    EventParams plain{}, shifted{};
    // Just the lowest bit of the shift mask is set, so a single bit of it has to be enough to
    // count as shift.
    shifted.out_shift = shift_state_shift & 1;
    EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[1]), &plain, 1), 1);
    EXPECT_EQ(d.header.current, &d.items[1]);
    EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[3]), &shifted, 1), 1);
    EXPECT_EQ(d.items[1].state & st_selected, st_selected);
    EXPECT_EQ(d.items[3].state & st_selected, st_selected);
    EXPECT_EQ(d.obj(d.rows[3]).object_state & st_selected, st_selected);
    EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[3]), &shifted, 1), 1);  // toggled off again
    EXPECT_EQ(d.items[3].state & st_selected, 0);

    d.obj(d.rows[2]).object_state |= st_disabled;
    // Both kinds of click are tried, as a plain one normally clears the other selections. On a
    // disabled row it must return 0 and leave item 1 selected and current.
    for (EventParams* e : {&plain, &shifted}) {
        EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[2]), e, 1), 0);
        EXPECT_EQ(d.items[2].state & st_selected, 0);
        EXPECT_EQ(d.items[1].state & st_selected, st_selected);
        EXPECT_EQ(d.header.current, &d.items[1]);
    }
    // A plain click on a usable row replaces the selection: item 1 goes off and item 0 comes on.
    EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[0]), &plain, 1), 1);
    EXPECT_EQ(d.items[1].state & st_selected, 0);
    EXPECT_EQ(first_selected_index(&d.header), 0);
}

TEST_F(ListBox, DoubleClickSelectsTheDefaultButtonWhenAsked) {
    struct Case {
        const char* parameters;
        int clicks;
        int selected;
    } cases[] = {{"0,512", 2, 1}, {"0,512", 1, 0}, {"0,0", 2, 0}};
    // The three cases separate the conditions: option and double click together select the button,
    // while either one alone does not.
    for (const Case& c : cases) {
        ListDialog d(4, c.parameters);
        // The forward arrow was the tree's last object; the button added next takes over that role
        // and the flag.
        d.obj(d.forward).object_flags &= uint16_t(~fl_last);
        int ok = d.t.add(0, obj_button, fl_default | fl_exit | fl_last);
        d.r->tree = d.t.tree();  // the builder may have moved the objects
        d.fill(3);
        d.attach();
        EventParams e{};
        EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[0]), &e, int16_t(c.clicks)), 1);
        EXPECT_EQ(d.obj(ok).object_state & st_selected, c.selected ? st_selected : 0) << c.parameters;
    }
}

// Presses the left button at (x, y) and takes the press, so that what
// follows happens while the button is held.
void press(int x, int y) {
    display::InputEvent e;
    e.kind = display::InputEvent::mouse_down;
    e.x = x;
    e.y = y;
    e.buttons = 1;
    e.time_ms = display::now_ms();
    display::push(e);
    int16_t mx, my, b, s;
    // Takes the press off the queue, so the first events the tested code meets are the ones queued
    // after it.
    wm_wait_button(1, 1, 1, &mx, &my, &b, &s);
}

// Only pushes, unlike press, so call it after press and in the order things happen. buttons is the
// state after the event: 1 while dragging, 0 for the release. End with a mouse_up, since the
// tested code follows the mouse until the button is let go.
void queue(display::InputEvent::Kind kind, int x, int y, int buttons) {
    display::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    e.time_ms = display::now_ms();
    display::push(e);
}

// Describes the press as the dialog's event wait would report it, with the left button down. Use
// the same point as in press.
EventParams held_at(int x, int y) {
    EventParams e{};
    e.mouse_x = int16_t(x);
    e.mouse_y = int16_t(y);
    e.out_buttons = 1;
    return e;
}

TEST_F(ListBox, DraggingARowMovesItToTheGapItIsDroppedOn) {
    // The half of the row under the pointer picks the gap. Offset 3 is in the upper half of row 0
    // and means the gap before item 0; offset 13 is in the lower half and means the gap after it.
    struct Case {
        int from_row;
        int to_y;  // offset from the dialog's rows top
        const char* order;
    } cases[] = {
        {1, row_h * 1 + 2, "0 1 2 3 4 5 "},          // its own gap above
        {1, row_h * 1 + row_h - 2, "0 1 2 3 4 5 "},  // its own gap below
        {1, row_h * 0 + row_h - 3, "0 1 2 3 4 5 "},  // the gap after the item before it
        {1, row_h * 0 + 3, "1 0 2 3 4 5 "},          // the gap before the item before it
        {1, row_h * 3 + row_h - 2, "0 2 3 1 4 5 "},  // below the last shown row
        {3, 2, "3 0 1 2 4 5 "},                      // above the first row, top 0
        {0, row_h * 2 + 3, "1 0 2 3 4 5 "},          // above row 2
    };
    for (const Case& c : cases) {
        // The 64 in the second parameter allows rows to be dragged.
        ListDialog d(4, "0,64");
        d.fill(6);
        d.attach();
        int x = d.row_x();
        press(x, d.row_y(c.from_row));
        queue(display::InputEvent::mouse_move, x, 110 + c.to_y, 1);
        queue(display::InputEvent::mouse_up, x, 110 + c.to_y, 0);
        EventParams e = held_at(x, d.row_y(c.from_row));
        // The whole drag happens inside this call, which reads the queued move and release; they
        // must be in the queue before it starts.
        EXPECT_EQ(list_row_click(d.r, int16_t(d.rows[size_t(c.from_row)]), &e, 1), 1);
        EXPECT_EQ(d.order(), c.order) << c.from_row << " to " << c.to_y;
        // A move may neither lose an item nor count it twice.
        EXPECT_EQ(d.header.count, 6);
        // Moving changes the links and not the storage, so items[] still finds the dragged item by
        // its old index.
        EXPECT_EQ(d.header.current, &d.items[size_t(c.from_row)]);
        // The rows show the new order.
        ListItem* p = d.r->list.first_visible;
        // Following next matches the rows here only because no item is hidden.
        for (int k = 0; k < 4; ++k, p = p->next) EXPECT_STREQ(d.row_text(k), p->text);
    }
}

TEST_F(ListBox, ArrowsStepAndTheThumbDragStopsAtTheTrackEnd) {
    ListDialog d(4);
    d.fill(10);
    d.attach();
    // Middle of the right-hand column: dialog 100, list 10, column 180, half its width 10.
    int ax = 100 + 10 + 190;
    int down_y = 100 + 10 + row_h + track_h + row_h / 2;
    press(ax, down_y);
    // The release is already waiting, so the held arrow makes one step and does not repeat.
    queue(display::InputEvent::mouse_up, ax, down_y, 0);
    EventParams e = held_at(ax, down_y);
    EXPECT_EQ(scroll_part_click(d.t.tree(), int16_t(d.forward), &e), 1);
    EXPECT_EQ(d.r->value, 1);
    EXPECT_STREQ(d.row_text(0), "item1");

    // The thumb dragged far below the track: the list ends at its last top.
    Rect t;
    // Read after the arrow step, because the thumb has moved with the value.
    absolute_rect(d.t.tree(), int16_t(d.thumb), &t);
    int ty = t.y + 4;
    press(ax, ty);
    queue(display::InputEvent::mouse_move, ax, ty + 20, 1);
    // The track ends at 110 + 16 + 48 = 174, so 470 is far outside and the thumb has to be held at
    // the end.
    queue(display::InputEvent::mouse_move, ax, 470, 1);
    queue(display::InputEvent::mouse_up, ax, 470, 0);
    e = held_at(ax, ty);
    EXPECT_EQ(scroll_part_click(d.t.tree(), int16_t(d.thumb), &e), 1);
    EXPECT_EQ(d.r->value, d.r->maximum);
    // Ten items less four rows give a last top of 6, so row 3 shows item 9.
    EXPECT_STREQ(d.row_text(3), "item9");
    // The thumb's y counts from the top of the track, so this puts its lower edge exactly on the
    // track's.
    EXPECT_EQ(d.obj(d.thumb).y + d.obj(d.thumb).h, track_h);

    // A press on the track above the thumb pages back, to the multiple of
    // the page (4 rows) before the value.
    press(ax, 100 + 10 + row_h + 1);
    queue(display::InputEvent::mouse_up, ax, 100 + 10 + row_h + 1, 0);
    e = held_at(ax, 100 + 10 + row_h + 1);
    EXPECT_EQ(scroll_part_click(d.t.tree(), int16_t(d.track), &e), 1);
    // From 6 the page goes back to 4, not to 6 - 4 = 2.
    EXPECT_EQ(d.r->value, 4);
}

// Bytes compare as unsigned: "\xE9t\xE9" comes after "z", where a signed comparison would put it
// first. A text that is the start of another, such as "a" and "ab", comes before it.
TEST(ListOperations, SortOrdersByBytesAndKeepsTheLinks) {
    struct Case {
        std::vector<const char*> texts;
        // Both ends are included. Sorting 1 to 4 of z y c b a x leaves z and x in place, and a
        // stretch of one item stays as it is.
        int from, to;  // the stretch sorted
        const char* sorted;
    } cases[] = {
        {{"d", "b", "a", "c", "e"}, 0, 4, "a b c d e "},
        {{"b", "a"}, 0, 1, "a b "},
        {{"b", "b", "a", "b"}, 0, 3, "a b b b "},
        {{"z", "\xE9t\xE9", "ab", "a"}, 0, 3, "a ab z \xE9t\xE9 "},
        {{"z", "y", "c", "b", "a", "x"}, 1, 4, "z a b c y x "},
        {{"c", "b", "a"}, 1, 1, "c b a "},
    };
    for (const Case& c : cases) {
        ListHeader h{};
        std::vector<ListItem> items(c.texts.size());
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].text = c.texts[i];
            insert_item(&h, i ? &items[i - 1] : nullptr, &items[i]);
        }
        sort_items(&h, &items[size_t(c.from)], &items[size_t(c.to)]);
        std::string s, back;
        for (ListItem* p = h.first; p; p = p->next) s += std::string(p->text) + " ";
        for (ListItem* p = h.last; p; p = p->previous) back = std::string(p->text) + " " + back;
        EXPECT_EQ(s, c.sorted);
        EXPECT_EQ(back, s);
        // A stretch that reaches an end of the list brings new end items, so first and last and
        // their outer links have to be set anew.
        EXPECT_EQ(h.first->previous, nullptr);
        EXPECT_EQ(h.last->next, nullptr);
    }
}

TEST(ListOperations, InsertUnlinkAndSwap) {
    ListHeader h{};
    ListItem a{}, b{}, c{};
    // A null predecessor means the front: c goes in first, a before it, then b after a, giving a b
    // c.
    insert_item(&h, nullptr, &c);
    insert_item(&h, nullptr, &a);
    insert_item(&h, &a, &b);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.first, &a);
    EXPECT_EQ(h.last, &c);
    swap_items(&h, &c, &a);  // the ends
    EXPECT_EQ(h.first, &c);
    EXPECT_EQ(h.last, &a);
    // Neighbours point at each other, so exchanging their links one for one would make an item
    // point at itself. The list goes from c b a to b c a.
    swap_items(&h, &b, &c);  // neighbours, given in reverse
    EXPECT_EQ(h.first, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.previous, &b);
    EXPECT_EQ(c.next, &a);
    // Unlinking the current item has to clear current, or the header would keep pointing at an
    // item no longer in the list.
    h.current = &c;
    unlink_item(&h, &c);
    EXPECT_EQ(h.current, nullptr);
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.previous, &b);
    // c is selected but no longer linked, so the search gives -1; a is then found at index 1,
    // behind b.
    c.state = st_selected;
    EXPECT_EQ(first_selected_index(&h), -1);
    a.state = st_selected;
    EXPECT_EQ(first_selected_index(&h), 1);
}

}  // namespace
