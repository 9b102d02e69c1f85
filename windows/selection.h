// Selection, dragging and tree-line toggling.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

struct FileEntry;

// Object under a point among the box's children, refined by the hit areas;
// the box itself or -1 when nothing is hit.
int16_t item_at(TreeObject* tree, int16_t box, int16_t x, int16_t y);
int16_t first_selected(int16_t box, int16_t after);
int set_item_state(int16_t handle, int16_t box, int16_t object, const Rect* clip, uint16_t bit, int on,
                   int redraw, int respect_disabled);
void set_all_states(int16_t handle, int16_t box, int16_t except, const Rect* clip, Rect* changed,
                    uint16_t bit, int on, int redraw);
int select_item_at(int16_t handle, TreeObject* tree, int16_t box, int16_t x, int16_t y, int16_t shift,
                   const Rect* clip, int dbl, int in_window);
int16_t drag_from(int16_t handle, TreeObject* tree, int16_t box, int16_t* x, int16_t* y, int16_t shift,
                  const Rect* clip, int16_t* target);
void toggle_tree_line(int16_t handle, FileEntry* e, int all);
void tree_key(char mark, int16_t handle, int16_t box, int16_t x, int16_t y, int all);
FileEntry* mark_at(int16_t handle, int16_t object, int16_t box, int16_t x);
