// Operations of modules that have not landed yet.  Each answers "nothing
// done" so that the desktop runs without them; each moves to its own module
// when that module lands.

#include "launch/format.h"

// Formatting.
int format_selected_drive(int16_t) { return 0; }
