// List boxes: the caller-owned item lists and the records that the
// resource fix-up builds for them.
#pragma once

#include <cstdint>

#include "platform/wm.h"
#include "toolkit/control.h"

// list_options bits.
enum : uint16_t {
    list_multiple = 0x0001,      // Shift adds to the selection
    list_select_first = 0x0004,  // attaching selects the first item when none is
    list_reorder = 0x0040,       // items can be dragged to another place
    list_open_default = 0x0200,  // a double click selects the default button
};

struct ListItem {
    uint16_t state;  // object states; st_selected marks a selected item
    uint16_t flags;  // fl_hidden hides the item; the rest go to its row
    ListItem* next;
    ListItem* previous;
    const char* text;
};

struct ListHeader {
    ListItem* first;
    ListItem* last;
    int16_t count;
    ListItem* current;
};

// Builds the record of a list box (type word 0x111C) at place; the place
// after it.  Parameters come from the string's text: the row flags, then
// the list options.
char* build_list_box(TreeObject* tree, int16_t obj, char* place);

// After the caller has filled or changed the list of the record at
// container: scale, selection and the rows shown.
void attach_list(TreeObject* tree, int16_t container, int16_t redraw);
// The list box's set_value_action: shows the visible items from index top.
void scroll_list_to(ControlRecord* record, int32_t top, int16_t redraw);
// Sets (set 1) or clears bits of the item, and of its row when shown.
void set_list_item_state(ControlRecord* record, ListItem* item, uint16_t bits, int16_t set, int16_t redraw);
void deselect_all_items(TreeObject* tree, int16_t container, int16_t redraw);
// A click on a row or one of its parts: 0 when the row is disabled or
// shows no item (nothing changes), else 1.
int16_t list_row_click(ControlRecord* record, int16_t obj, EventParams* event, int16_t clicks);
// The item shown in row (null if none) and the row's place among the rows
// (-1 when it is not a row of this list).
ListItem* item_of_row(const ControlRecord* record, int16_t row, int16_t* position);
// Follows the held mouse with an outline on the gaps between rows and
// moves the item to the gap it is dropped on.
void drag_reorder(ControlRecord* record, int16_t row, ListItem* item, int16_t position, EventParams* event);

// The list operations.  after null: at the front.
void insert_item(ListHeader* header, ListItem* after, ListItem* item);
void unlink_item(ListHeader* header, ListItem* item);
// From from to to inclusive, or to the end when to is not met.
int16_t count_items(const ListItem* from, const ListItem* to, int16_t forward, int16_t include_hidden);
// n steps on; stops at the last item it can reach.  With skip_hidden a
// hidden start item is first left for a visible one.
ListItem* nth_item(ListItem* item, int32_t n, int16_t forward, int16_t skip_hidden);
// Counting all items, hidden ones included; -1 if none is selected.
int16_t first_selected_index(const ListHeader* header);
void swap_items(ListHeader* header, ListItem* a, ListItem* b);
// Orders from..to by text, bytes compared unsigned.
void sort_items(ListHeader* header, ListItem* from, ListItem* to);
