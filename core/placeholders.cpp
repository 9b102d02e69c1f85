// Operations of modules that have not landed yet.  Each answers "nothing
// done" so that the desktop runs without them; each moves to its own module
// when that module lands.

#include "aux/tasks.h"
#include "core/menus.h"
#include "core/mouse.h"
#include "core/navigation.h"
#include "fileops/engine.h"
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
int drop_items(int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
void refresh_drive_windows(DirWindow*) {}
int new_folder(DirWindow*) { return 0; }
int delete_selection() { return 0; }

// Formatting, auxiliary dialogs.
int format_selected_drive(int16_t) { return 0; }
int task_list_dialog() { return 0; }
int task_settings_dialog() { return 0; }
