// start_task: a program started as a task, within the task manager's limit.
// Kept apart from ems.cpp so that the expanded-memory calls do not bring
// the alert texts with them.
#include "platform/ems.h"
#include "texts/texts.h"

#include "resource_names.h"

int start_task(const char* path, const uint8_t* tail, void* fcb) {
    if (tm_task_table(nullptr) >= max_tasks) {
        help_alert(1, alert_too_many_tasks);
        return -1;
    }
    return tm_start_task(path, tail, fcb);
}
