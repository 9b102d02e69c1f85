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
int show_item_info(int16_t object);
int mask_dialog(DirWindow* w);
