// The modal dialog handler: keyboard and mouse interaction of a dialog tree
// that its caller has drawn, with a focus mark, Alt+letter shortcuts and
// the program's own controls.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/repeat.h"

struct EventParams;

// One byte a letter A to Z: the object Alt+letter activates, 0 for none.
// Rebuilt by every dialog_loop, so objects above 255 cannot be shortcuts.
constexpr int shortcut_letters = 26;
extern uint8_t shortcut_table[shortcut_letters];

// Runs a drawn dialog from object `start` (0 or -1: the first focusable
// object) until an object ends it; returns that object, or -1 when help
// was asked for (F1, or the help button).
int16_t dialog_loop(TreeObject* tree, int16_t start);

int16_t first_focus_object(TreeObject* tree, int16_t start);
void build_shortcut_table(const TreeObject* tree, int16_t root);
// The object Alt+letter (or the letter) activates, or -1.
int16_t lookup_shortcut(int16_t key);

// Gives the program's own object kinds their behaviour once the window
// manager has said that obj ends the dialog: 1 goes on, 0 ends it.
int16_t activate_object(TreeObject* tree, int16_t obj, int16_t clicks, EventParams* event, int16_t* out);
// 1 when the object's state is the same at the end as at the start.
int16_t track_toggle(TreeObject* tree, int16_t obj, EventParams* event);
// 1 when the object was already selected.
int16_t select_radio(TreeObject* tree, int16_t obj, EventParams* event);

// Holding a button on a control (repeat_while_held, repeat_interval,
// beep) lives in toolkit/repeat.h.
using HeldAction = RepeatAction;
