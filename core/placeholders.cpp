// Operations of modules that have not landed yet.  Each answers "nothing
// done" so that the desktop runs without them; each moves to its own module
// when that module lands.

#include "aux/tasks.h"

// The task list and its settings.
int task_list_dialog() { return 0; }
int task_settings_dialog() { return 0; }
