// The file viewer: one file at a time, as text or hexadecimal, in a window
// of its own with an event loop of its own.
#pragma once

#include <cstdint>

struct DirWindow;
struct FileEntry;

// Handle of the viewer's window while it is open, else 0.
int16_t viewer_handle();
// Views the item shown by `object` in the current window when its
// assignment is a file rule; the viewer's result (0 when nothing ran).
int view_selected_file(int16_t object);
// Runs the viewer on an item of w until it closes: 0 normally, or the
// result of the desktop's handler for the event that ended it; -4 no
// window, -5 no memory for the buffer, -6 the file cannot be opened.
int open_viewer(const DirWindow* w, const FileEntry* item);
// A message of msg_buffer: the viewer's own are handled here, the others
// passed on to the desktop.
int viewer_message(int16_t* msg);
// Waits for one event and handles it.
void viewer_step(int16_t handle);
void viewer_key(int16_t key, int16_t handle);
