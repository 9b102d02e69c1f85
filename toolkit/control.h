// The control record shared by list boxes and value scrollers: a value
// between limits, the steps, and the scale that maps values to positions of
// the thumb in its track.  Records live in the control block made at
// resource fix-up and are never freed.
#pragma once

#include <cstdint>

#include "abi/trap.h"

struct ControlRecord;
struct ListHeader;
struct ListItem;
struct EventParams;

struct ScrollScale {
    int32_t origin;
    int32_t pixel_offset;  // always 0
    int32_t span;
    int32_t travel;  // pixels
    int32_t scale_quantum;
};

using SetValueAction = void (*)(ControlRecord* record, int32_t value, int16_t redraw);
using ListSelectAction = void (*)(ControlRecord* record, ListItem* current, EventParams* event,
                                  int16_t clicks);

// ValueFormat: bits 0-7 field width, 8-11 decimal places, 12 plus sign.
constexpr uint16_t value_format_plus = 0x1000;
inline int value_format_width(uint16_t f) { return f & 0xFF; }
inline int value_format_places(uint16_t f) { return (f >> 8) & 0xF; }

struct ScrollerPart {
    uint16_t value_format;
    char* prefix;  // into the parameter text, terminated by the build
    char* suffix;
    int16_t redraw_before;  // object index, negative for none
    int16_t redraw_after;
    char* nice_steps_text;  // where the nice steps begin in the parameter text
};

struct ListBoxPart {
    ListHeader* list;  // the caller's list, null until set
    int16_t row_count;
    ListItem* first_visible;
    int16_t top_index;
    uint16_t list_options;
    uint16_t row_flags;
    ListSelectAction on_select;
};

// kind_word values; bit 15 marks a horizontal control.
constexpr uint16_t kind_list_box = 10;
constexpr uint16_t kind_value_scroller = 15;
constexpr uint16_t kind_horizontal = 0x8000;

struct ControlRecord {
    TreeObject* tree;
    int16_t container;
    UserBlock user_block;  // parm is the record itself
    int32_t value;
    int32_t minimum, maximum;
    int32_t small_step, page_step;
    ScrollScale scale;
    SetValueAction set_value_action;
    uint16_t kind_word;
    union {
        ScrollerPart scroller;
        ListBoxPart list;
    };
};

// What the dialog handler calls in the scroll and list code.
// A press on a scroll part (extended types 11 to 14): 1 goes on with the
// dialog, 0 when the part has fl_exit.
int16_t scroll_part_click(TreeObject* tree, int16_t obj, EventParams* event);
// A press on a list row or a part of it: 0 when the row is disabled.
int16_t list_row_click(ControlRecord* record, int16_t obj, EventParams* event, int16_t clicks);
// The item a row shows (null when it is no row of this list) and, in
// *position, the row's place among the rows.
ListItem* item_of_row(ControlRecord* record, int16_t row, int16_t* position);
