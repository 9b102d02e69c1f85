// Task switching with the task manager on the multiplex interrupt.
#pragma once

#include <cstdint>

extern int16_t ems_present;
extern int16_t tm_present;
extern uint8_t task_switching;  // the saved preference (settings file)
extern int16_t switching_set;
extern int32_t task_memory_k;

void init_task_switching();
void save_task_memory();
int task_list_dialog();
int task_settings_dialog();
