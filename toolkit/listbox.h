// List boxes: the caller-owned item lists and the records that the
// resource fix-up builds for them.
#pragma once

#include <cstdint>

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
