// Task switching with the task manager on the multiplex interrupt: the
// start-up state, the task list and the task settings.
#pragma once

#include <cstdint>

extern int16_t ems_present;
extern int16_t tm_present;
extern uint8_t task_switching;  // the saved preference (settings file)
extern int16_t switching_set;
extern int32_t task_memory_k;

void init_task_switching();
void save_task_memory();

// The task list with task `preselect` chosen (negative: none); always 0.
int task_list_dialog(int preselect = -1);
int task_settings_dialog();

// Fills the task list's rows and memory texts from the task manager; the
// object the dialog starts with.  With redraw, what changed is drawn.
int16_t fill_task_list(int preselect, int16_t redraw);
// 1 when task t may be closed: the user agreed to every warning.
int confirm_close_task(int t);
// The rounded share of amount in total, in per cent; 0 when total is 0.
int32_t task_share_percent(uint16_t amount, uint16_t total);
