// Bitmap files (the desktop and screen-saver pictures, the fixed folder
// pictures) as standard-format memory forms, drawn to the screen, and the
// resource file's bit images converted at start-up.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// Largest side accepted from a bitmap file.
constexpr int max_bitmap_side = 4096;

// The desktop picture handed to the window manager, or null.
extern MemoryForm* current_picture;

// name: a file in start_dir.  replacing: the picture will replace the
// current desktop picture, which may be given up first to make room.  The
// new form, or null.
MemoryForm* load_bitmap(const char* name, int replacing);
void free_bitmap(MemoryForm* form);
void draw_bitmap(MemoryForm* form, int16_t x, int16_t y);
void convert_resource_images(int n);
