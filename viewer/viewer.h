// The file viewer.
#pragma once

#include <cstdint>

// Handle of the viewer's window while it is open, else 0.
int16_t viewer_handle();
int viewer_message(int16_t* msg);
int view_selected_file();
