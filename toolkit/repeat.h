// Holding the mouse button on a control: an action repeated on a timer or
// on mouse movement until the wait reports an event of the exit mask, the
// repeat interval the scroll parts use, and the dialog beep.
#pragma once

#include <cstdint>

#include "abi/trap.h"

struct EventParams;

// dx, dy: the mouse's offset from obj's origin when the hold began (0, 0
// without a tree).  Answers non-zero when it did something.
using RepeatAction = int16_t (*)(EventParams* request, TreeObject* tree, int16_t obj, int16_t dx, int16_t dy,
                                 int32_t argument);

// Answers the events that ended the hold (0 when no input can come any
// more, so a finished script never leaves a hold spinning).
int16_t repeat_while_held(EventParams* request, int16_t exit_mask, TreeObject* tree, int16_t obj,
                          RepeatAction action, int32_t argument);
// Milliseconds between repeats, from the double-click speed.
int32_t repeat_interval();
void beep();

// A request waiting for the left button's release, the mouse data copied
// from event.
void release_request(EventParams* request, const EventParams* event);
void set_request_timer(EventParams* request, int32_t ms);
