// The modal dialog handler.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// Runs a drawn dialog from object `start` until an exit object is chosen;
// returns that object, or -1 when help was asked for.
int16_t dialog_loop(TreeObject* tree, int16_t start);
