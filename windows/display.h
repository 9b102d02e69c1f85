// Window contents: grid, layout, titles and info lines.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"

struct DirWindow;

void compute_grid(DirWindow* w);
void fill_window(DirWindow* w, const Rect* work);
void compose_window_texts(DirWindow* w);
