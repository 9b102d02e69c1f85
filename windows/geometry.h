// Window geometry, scrolling, views, and splitting and joining pairs.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"

struct DirWindow;

void window_sized(DirWindow* w, const Rect* outer);
void arrow(int16_t handle, int16_t action);
void slider_moved(int16_t handle, int16_t position, int vertical);
void set_view(DirWindow* w, int16_t text_view, int16_t sort_key);
DirWindow* split_window(DirWindow* w);
DirWindow* join_pair(DirWindow* w);
