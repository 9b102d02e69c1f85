// Opening items and moving windows between places.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"

struct DirWindow;

int open_selection();
int open_item(int16_t object);
int change_window_dir(DirWindow* w, int16_t o, char drive, const char* dir, const char* name, const char* ext,
                      int quiet, int redraw);
int load_window_listing(DirWindow* w, int open, int16_t o, char drive, const char* dir, const char* name,
                        const char* ext, const Rect* rect, int redraw);
int reread_window(int redraw);
void select_tree_path(const char* path);
// Moves the keyboard cursor to an object of the current window and makes it
// the one selected line.
void cursor_to_object(DirWindow* w, int16_t o);
int show_item_info(int16_t object);
// Puts new_path in place of old_path at the start of spec when old_path is
// a whole leading folder of it (case and password parts ignored).  Answers
// 1 when replaced, 0 when old_path does not lead spec, -1 when the result
// would not fit in `size` and spec became its drive's root with its mask.
int replace_leading_path(char* spec, int size, const char* old_path, const char* new_path);
