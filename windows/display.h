// Window contents: grid, layout, titles and info lines.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"

struct DirWindow;
struct FileEntry;

void compute_grid(DirWindow* w);
// Counts and clamps the window's rows and columns; the first entry to show.
FileEntry* layout_window(DirWindow* w, int16_t columns, int16_t rows);
// Rebuilds the window's item objects; 1 when a tree half's horizontal
// position had to change.
int fill_window(DirWindow* w, const Rect* work);
void refresh_icon_windows();
// The three share one static buffer: copy each result before the next.
const char* format_size(uint32_t v);
const char* format_date(uint16_t d);
const char* format_time(uint16_t t);
// The text of a file or tree line into out (256 bytes); its length.
int format_line(const FileEntry* e, char* out);
int line_width(const FileEntry* e, int minimum);
// Character column of a line's side picture (before horizontal scrolling);
// a tree line's expand mark is hit over the same three cells.
int side_picture_column(const FileEntry* e);
int16_t choose_icon(const FileEntry* e, const void* assignment);
void compose_window_texts(DirWindow* w);
// Fits a title (at most 511 characters) to the window, into title_size.
void shorten_title(char* text, int16_t handle);
