// Operations of modules that have not landed yet.  Each answers "nothing
// done" so that the desktop runs without them; each moves to its own module
// when that module lands.

#include "aux/icon_dialogs.h"
#include "aux/tasks.h"
#include "core/menus.h"
#include "core/mouse.h"
#include "core/navigation.h"
#include "fileops/passwords.h"
#include "launch/format.h"
#include "launch/launch.h"
#include "toolkit/control.h"
#include "tree/drive_tree.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/listing.h"
#include "windows/selection.h"

// Mouse, navigation.

// Listings, layout, geometry, selection.

// File operations, passwords, dialogs.
void forget_remembered_password() {}
int password_command(int16_t) { return 0; }
int default_password_command() { return 0; }
int file_information(const char*, FileEntry*) { return 0; }
int folder_information(const char*, FileEntry*) { return 0; }
int drive_information(char) { return 1; }
int ask_parameters(const char*, const char*, char*, int, char*, int, int*) { return 0; }

// Formatting, auxiliary dialogs.
int format_selected_drive(int16_t) { return 0; }
int16_t title_window;
int window_title_dialog() { return 0; }
int app_entry_dialog(FileEntry*) { return 0; }
int icon_dialog(FileEntry*, int16_t) { return 0; }
int task_list_dialog() { return 0; }
int task_settings_dialog() { return 0; }
int colour_scheme_dialog() { return 0; }
