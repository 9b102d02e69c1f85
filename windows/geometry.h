// Window geometry, scrolling and views.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"

struct DirWindow;

void window_sized(DirWindow* w, const Rect* outer);
void arrow(int16_t handle, int16_t action);
void slider_moved(int16_t handle, int16_t position, int vertical);
void set_view(DirWindow* w, int16_t text_view, int16_t sort_key);
void scroll_rows(DirWindow* w, int16_t n);
void scroll_chars(DirWindow* w, int16_t n);
// A window of its own (viewer, titled windows) over the desktop work area;
// its handle, or -1 after telling the user.
int16_t open_plain_window(int16_t parts, const char* title, const char* info, Rect* work);
