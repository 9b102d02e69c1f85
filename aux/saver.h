// The screen saver: its run over a blanked desktop and its settings dialog.
#pragma once

#include "toolkit/graphics.h"

// Shows saver_picture over the blanked desktop until a key, a button or a
// mouse movement; 0 at once when there is no picture.  The result of
// closing the saver's window.
int run_screen_saver();
// Moves the picture's rectangle to its next place inside the desktop's
// work area (the time of day gives the jump).
void move_saver_bitmap(Rect* r);
// The next place from the seconds and hundredths of the time of day, for
// a work area (X, Y, W, H).
void next_saver_place(Rect* r, const Rect* area, int seconds, int hundredths);
int saver_settings_dialog();
