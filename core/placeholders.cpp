// Operations of modules that have not landed yet.  Each answers "nothing
// done" so that the desktop runs without them; each moves to its own module
// when that module lands.

#include "aux/tasks.h"
#include "launch/format.h"

// Formatting, the task list and its settings.
int format_selected_drive(int16_t) { return 0; }
int task_list_dialog() { return 0; }
int task_settings_dialog() { return 0; }
