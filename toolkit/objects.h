// Object trees: the walks and small operations the rest of the toolkit is
// built from.  Trees are flat arrays of TreeObject linked by indices;
// object 0 is the root.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

// Extended types (high byte of the type word) the toolkit interprets.
enum : int16_t {
    ext_radio_touch = 5,
    ext_follow_touch = 6,
    ext_radio = 7,
    ext_check = 8,
    ext_control = 10,
    ext_arrow_forward = 11,
    ext_arrow_backward = 12,
    ext_track = 13,
    ext_thumb = 14,
    ext_scroller_source = 15,
    ext_value_field = 16,
    ext_list_source = 17,
    ext_rows_box = 18,
    ext_row = 19,
    ext_row_number = 25,
    ext_row_text = 26,
    ext_help = 38,
    // Touch-exit objects that select like radio buttons, as ext_radio_touch.
    ext_radio_touch_b = 80,
    ext_radio_touch_c = 81,
    ext_user_area = 200,
};

constexpr uint16_t focusable = fl_selectable | fl_editable;

inline int16_t base_type_of(const TreeObject* tree, int16_t obj) { return int16_t(tree[obj].type & 0xFF); }
inline int16_t ext_type_of(const TreeObject* tree, int16_t obj) { return int16_t(tree[obj].type >> 8); }

// Tree order from the root's first child, hidden subtrees skipped; the
// object after `obj`, or -1 at the end.
int16_t next_in_tree_order(const TreeObject* tree, int16_t obj);

int16_t find_by_flags(const TreeObject* tree, int16_t start, int16_t direction, uint16_t mask);
int16_t find_by_ext_type(const TreeObject* tree, int16_t root, int16_t type);
int16_t find_ancestor_by_ext_type(const TreeObject* tree, int16_t obj, int16_t type);
int16_t parent_of(const TreeObject* tree, int16_t obj);
void absolute_rect(const TreeObject* tree, int16_t obj, Rect* out);

void change_state(TreeObject* tree, int16_t obj, uint16_t bits, int16_t toggle, int16_t redraw);
void deselect_radio_sibling(TreeObject* tree, int16_t obj, int16_t redraw);
uintptr_t control_record_of(const TreeObject* tree, int16_t obj);
void set_subtree_state(TreeObject* tree, int16_t obj, uint16_t bits, int16_t mode, int16_t redraw);

void show_focus_mark(TreeObject* tree, int16_t obj);
void hide_focus_mark(TreeObject* tree, int16_t obj);
