// start_task: a program started as a task, within the task manager's limit.
#include "platform/ems.h"

TaskHooks task_hooks = {nullptr};

int start_task(const char* path, const uint8_t* tail, void* fcb) {
    if (tm_task_table(nullptr) >= max_tasks) {
        if (task_hooks.limit_reached) task_hooks.limit_reached();
        return -1;
    }
    return tm_start_task(path, tail, fcb);
}
