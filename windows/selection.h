// Selection, dragging and tree-line toggling.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

int16_t item_at(TreeObject* tree, int16_t box, int16_t x, int16_t y);
int select_item_at(int16_t handle, TreeObject* tree, int16_t box, int16_t x, int16_t y, int16_t shift,
                   const Rect* clip, int dbl, int in_window);
void set_all_states(TreeObject* tree, int16_t box, const Rect* clip, int16_t state);
void tree_key(char mark, int16_t handle, int16_t box, int16_t x, int16_t y, int all);
