// Expanded memory (INT 67h) and the task manager on the multiplex
// interrupt (INT 2Fh, AH = 27h).
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Both raise their interrupt with dos_regs (all eight registers and the
// pointer fields loaded and stored back); the carry word is left alone.
uint16_t raise_ems();
uint16_t raise_multiplex();

// ems_call's own register block.
struct EmsRegs {
    uint16_t ax, bx, cx, dx, ds, es;
    void* es_bx;  // the page frame of 41h
};
// Raises INT 67h with r; answers AH, the driver's status (0 success).
int ems_call(EmsRegs* r);

// The entry pool's four pages; 0 when none were taken.
extern uint16_t pool_handle;
// Read by reserve_pool_pages.
extern uint16_t ems_frame_segment;
extern uint8_t ems_version;
extern uint16_t ems_mappable_pages;
extern uint16_t ems_free_pages;

int ems_driver_present();
// 1 and *out = the page frame with four pages mapped, or 0.
int reserve_pool_pages(void** out);
void release_pool_pages();
int ems_device_ready();
uint16_t ems_total_pages();

constexpr int max_tasks = 20;

// What 2701h answers.  The index table and the name table (8 bytes a slot,
// not terminated) come in the SI and DI pointer fields.
struct TaskTable {
    uint16_t count;
    uint16_t current;
    const uint8_t* slots;
    const char* names;
};

int tm_installed();
int tm_task_table(TaskTable* out);  // the count
int tm_get_memory();                // pages
void tm_set_memory(int pages);
int tm_set_switching(int on);                                         // not 0: refused
int tm_switch_to(int index);                                          // negative: failure
int tm_start_task(const char* path, const uint8_t* tail, void* fcb);  // index, negative on failure
void tm_close_task(int index);
int tm_open_count(int index);
int tm_task_busy(int index);       // 0: closing needs a warning
int tm_memory_use(int* total_kb);  // KB used

// Starts a program as a task: task_hooks.limit_reached and -1 when
// max_tasks are running, else tm_start_task's answer.
int start_task(const char* path, const uint8_t* tail, void* fcb);

// limit_reached tells the user that no more tasks can start (installed at
// start-up); null shows nothing.
struct TaskHooks {
    void (*limit_reached)();
};
extern TaskHooks task_hooks;
