// Window title, application entry and icon dialogs.
#pragma once

#include <cstdint>

struct FileEntry;

int window_title_dialog();
int app_entry_dialog(FileEntry* e);
int icon_dialog(FileEntry* e, int16_t object);
