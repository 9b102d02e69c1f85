// Task switching: start-up state and the saved allowance.

#include "aux/tasks.h"

#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "platform/ems.h"
#include "texts/texts.h"

#include "resource_names.h"

int16_t ems_present;
int16_t tm_present;
int16_t switching_set;
int32_t task_memory_k;

static void task_file_names(char* section, char* key, int size) {
    const char* s = get_resource_string(str_tasks_section);
    copy_text(section, s ? s : "", size);
    s = get_resource_string(str_tasks_key);
    copy_text(key, s ? s : "", size);
}

void init_task_switching() {
    ems_present = int16_t(ems_device_ready());
    tm_present = int16_t(tm_installed());
    switching_set = task_switching ? 1 : 0;
    if (task_switching && tm_present && tm_set_switching(1) != 0) switching_set = 0;
    if (tm_present) {
        task_memory_k = int32_t(tm_get_memory()) * 16;
        return;
    }
    char section[64], key[64], value[21];
    task_file_names(section, key, sizeof section);
    if (get_profile_value(file_tasks, section, key, value, sizeof value) != 0) {
        task_memory_k = 0;
        return;
    }
    task_memory_k = int32_t(std::strtol(value, nullptr, 10));
}

void save_task_memory() {
    char section[64], key[64], value[21];
    task_file_names(section, key, sizeof section);
    std::snprintf(value, sizeof value, "%ld", long(task_memory_k));
    set_profile_value(file_tasks, section, key, value);
}
