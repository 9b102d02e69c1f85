// Copying, deleting, new folders and dropping items.
#pragma once

#include <cstdint>

struct DirWindow;

int drop_items(int16_t source, int16_t target, int16_t object, int16_t x, int16_t y);
void refresh_drive_windows(DirWindow* w);
int new_folder(DirWindow* w);
int delete_selection();
