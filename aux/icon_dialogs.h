// Window title, application entry and icon dialogs.
#pragma once

#include <cstdint>

struct FileEntry;

// The plain window the title dialog opened (0 none).  It has no directory
// record; the File menu makes application entries in it.
extern int16_t title_window;

int window_title_dialog();
int app_entry_dialog(FileEntry* e);
int icon_dialog(FileEntry* e, int16_t object);
