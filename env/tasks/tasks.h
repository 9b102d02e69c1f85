// The task manager (INT 2Fh, AH = 27h): programs the desktop starts run on
// beside it as tasks, and the desktop switches to them and back.  Task 0
// is the desktop.  docs/TASKS.md describes it for users.
#pragma once

#include <string>

namespace tasks {

// The most tasks, the desktop counted.
inline constexpr int max_tasks = 20;
// Brings the desktop back from any task.
inline constexpr const char* hot_key_name = "Ctrl+F12";
// Output taken from each task's terminal per step of a wait, so that a
// task that floods its terminal leaves the desktop its time.
inline constexpr size_t slice_bytes = 16384;
// After the polite signal, how long a task has to end before it is killed.
inline constexpr int grace_ms = 1000;
// A DOS task's memory comes from the allowance: this much at most, in
// whole megabytes, and at least one megabyte must be left for it.
inline constexpr int dos_task_kb = 4096;

// The background work of one step of a wait: output read, ended tasks
// taken out of the table.  Installed as the display's idle hook.
void idle_step();

// Ends every task (politely, then by force after the grace period) and
// reaps them.  Runs at exit; safe to call more than once.
void end_all();

// The process ids of the running tasks, in table order (for tests).
int task_pids(int* out, int max);
// How often the allowance was set (2703h) since the start (for tests).
int allowance_sets();

}  // namespace tasks
