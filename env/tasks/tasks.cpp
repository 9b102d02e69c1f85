// INT 2Fh, the multiplex interrupt: the task manager on AH = 27h.
//
// A task is a host process in a session of its own: a host text program
// in a terminal view, a DOS program in its own DOSBox, a graphical
// program with no terminal.  Each is its own process group, so closing a
// task, leaving the desktop or a signal that ends it reaches everything
// the task started.  With --no-tasks, 2700h answers AL = 0 and nothing
// else answers.
#include "tasks/tasks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "display/display.h"
#include "dos/dos.h"
#include "host/dosbox.h"
#include "host/launch.h"
#include "host/options.h"
#include "host/terminal.h"
#include "host/utility_view.h"
#include "wm/wm_internal.h"

namespace tasks {

namespace {

struct Task {
    enum Kind { terminal, dosbox, graphic } kind = terminal;
    pid_t pid = -1;  // also the process group
    int slot = 0;    // of the name table
    host::TerminalView* view = nullptr;
    int memory_kb = 0;     // of the allowance (DOS tasks)
    std::string run_conf;  // DOSBox's configuration of the run
};

// The parameter block of 2707h, the one of DOS 4Bh (pointers native).
struct StartBlock {
    uint16_t environment;
    const uint8_t* tail;  // length byte, text, CR
    void* fcb1;
    void* fcb2;
};

constexpr int default_allowance_pages = 256;
constexpr int max_allowance_pages = 4095;  // its kilobytes fit a register

// Task i + 1 of the table; a task keeps its place in memory while it is
// shown, whatever the table does meanwhile.
std::vector<std::unique_ptr<Task>> live;
Task* shown = nullptr;  // the terminal task on the screen
// Task switching as the desktop last asked for it.  Off, a program started
// as a task takes the screen at once, as a handed-over one would, since
// the desktop offers no list to reach it by.
bool switching = false;
int allowance_pages = -1;  // -1: not set yet
int allowance_set_count = 0;
bool exit_hooks = false;
bool in_idle = false;

uint8_t slot_table[max_tasks];
char name_table[max_tasks * 8];
const char desktop_name[8] = {'T', 'O', 'L', 'B', 'E', 'R', 'N', ' '};

// The process groups for a signal handler, which must not look at `live`.
volatile pid_t groups[max_tasks];

int allowance() {
    if (allowance_pages < 0) {
        int ems = host::options().ems_pages;
        allowance_pages = ems < default_allowance_pages ? ems : default_allowance_pages;
    }
    return allowance_pages;
}

int memory_in_use_kb() {
    int kb = 0;
    for (const auto& t : live) kb += t->memory_kb;
    return kb;
}

void note_group(pid_t pid, bool add) {
    for (int i = 0; i < max_tasks; ++i) {
        if (add && groups[i] == 0) {
            groups[i] = pid;
            return;
        }
        if (!add && groups[i] == pid) {
            groups[i] = 0;
            return;
        }
    }
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Ends a process group and reaps its leader: the polite signal, the
// grace period, then SIGKILL for whatever of the group is left.
// Async-signal-safe, for the signal handler too.
void end_group(pid_t pid, int grace) {
    kill(-pid, SIGHUP);
    kill(-pid, SIGTERM);
    bool reaped = false;
    for (int waited = 0; waited < grace; waited += 10) {
        if (!reaped) {
            pid_t r = waitpid(pid, nullptr, WNOHANG);
            reaped = r == pid || (r < 0 && errno == ECHILD);
        }
        if (reaped && kill(-pid, 0) != 0) return;
        sleep_ms(10);
    }
    kill(-pid, SIGKILL);
    if (!reaped)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Takes task index i out of the table; its process has been reaped.
void remove_task(size_t i) {
    std::unique_ptr<Task> gone = std::move(live[i]);
    const Task& t = *gone;
    live.erase(live.begin() + long(i));
    note_group(t.pid, false);
    // What the task left running in its group goes with it.
    kill(-t.pid, SIGKILL);
    if (t.view) host::terminal_close(t.view);
    if (!t.run_conf.empty()) unlink(t.run_conf.c_str());
}

// True when the task's process has ended (and is reaped now).
bool has_ended(Task& t) {
    pid_t r = waitpid(t.pid, nullptr, WNOHANG);
    return r == t.pid || (r < 0 && errno == ECHILD);
}

struct sigaction previous[NSIG];
constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void on_signal(int sig) {
    for (int i = 0; i < max_tasks; ++i)
        if (groups[i] > 0) {
            kill(-groups[i], SIGTERM);
            kill(-groups[i], SIGHUP);
        }
    for (int i = 0; i < max_tasks; ++i)
        if (groups[i] > 0) {
            end_group(groups[i], 300);
            groups[i] = 0;
        }
    // The handler that was there (the window's own) goes on from here.
    const struct sigaction& p = previous[sig];
    if (!(p.sa_flags & SA_SIGINFO) && p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN) {
        p.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_exit_hooks() {
    if (exit_hooks) return;
    exit_hooks = true;
    std::atexit(end_all);
    for (int sig : ending_signals) {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &previous[sig]);
    }
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// The 8-character DOS name of a program path, blanks after it.
void dos_name(const std::string& path, char out[8]) {
    size_t cut = path.find_last_of("\\:/");
    std::string name = upper(cut == std::string::npos ? path : path.substr(cut + 1));
    name = name.substr(0, name.find('.'));
    for (int i = 0; i < 8; ++i) out[i] = i < int(name.size()) ? name[size_t(i)] : ' ';
}

// The interpreter's "/C PROGRAM" names the task after PROGRAM.
std::string task_program(const std::string& path, const std::string& tail) {
    size_t cut = path.find_last_of("\\:/");
    std::string name = upper(cut == std::string::npos ? path : path.substr(cut + 1));
    host::InterpreterCall call;
    if (name == host::interpreter_name && host::parse_interpreter_tail(tail, &call) && !call.interactive)
        return call.program;
    return path;
}

std::string extension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t cut = path.find_last_of("\\:/");
    if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return "";
    return upper(path.substr(dot + 1));
}

// A graphical program in a session of its own, no terminal.
pid_t start_graphic(const std::vector<std::string>& argv, const std::string& cwd) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    std::vector<char*> av;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        host::exec_quiet_child(av.data(), cwd, report[1]);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    int e = 0;
    ssize_t n = read(report[0], &e, sizeof e);
    close(report[0]);
    if (n == sizeof e) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        return -1;
    }
    return pid;
}

void refuse(const std::string& program, const std::string& why) {
    host::log("tasks: %s: %s", program.c_str(), why.c_str());
    wm::run_alert(0x0101, ("[3][" + why + "][ Cancel ]").c_str());
}

// The environment's own utility writes through the FAT layer of this
// process, so it cannot run beside the desktop: it runs in its view over
// the whole screen until it ends, as a hand-over runs it, and the desktop
// comes back as it was.  0: no task was started, and nothing went wrong.
int run_own_utility(const std::string& tail) {
    wm::SavedArea saved;
    wm::save_area(&saved, wm::screen_rect());
    host::run_utility_view(tail);
    wm::restore_area(&saved);
    display::present(true);
    return 0;
}

// 2707h: the new task's index, 0 when the environment's own utility ran
// in its place, or -1.
int start_task(const char* path, const uint8_t* tail_block) {
    if (!path) return -1;
    std::string program = path, tail;
    if (tail_block) {
        int n = tail_block[0] > 126 ? 126 : tail_block[0];
        for (int i = 0; i < n && tail_block[1 + i] != '\r' && tail_block[1 + i] != 0; ++i)
            tail += char(tail_block[1 + i]);
    }
    if (int(live.size()) + 1 >= max_tasks) {
        refuse(program, "No more tasks can be started.|Close one first.");
        return -1;
    }
    host::LaunchPlan p = host::plan_launch(program, tail, extension(program) == "APP" ? 1 : 0);
    if (p.how == host::LaunchPlan::terminal && p.own_utility) return run_own_utility(p.dos_tail);
    Task t;
    std::string why;
    switch (p.how) {
    case host::LaunchPlan::refuse: why = p.why; break;
    case host::LaunchPlan::terminal:
        t.kind = Task::terminal;
        t.view = host::terminal_open(p.argv, p.cwd);
        t.pid = t.view ? host::terminal_pid(t.view) : -1;
        break;
    case host::LaunchPlan::detached:
        t.kind = Task::graphic;
        t.pid = start_graphic(p.argv, p.cwd);
        break;
    case host::LaunchPlan::dosbox: {
        t.kind = Task::dosbox;
        int left = allowance() * 16 - memory_in_use_kb();
        int mb = (left < dos_task_kb ? left : dos_task_kb) / 1024;
        if (mb < 1) {
            why = "The task memory is used up,|so the DOS program cannot start.";
            break;
        }
        t.memory_kb = mb * 1024;
        t.pid = host::start_dosbox(p.dos_program, p.dos_tail, mb, &t.run_conf, &why);
        break;
    }
    }
    if (t.pid < 0) {
        std::string name = program.substr(program.find_last_of("\\:/") + 1);
        refuse(program, why.empty() ? "The program " + upper(name) + "|could not be started." : why);
        return -1;
    }
    // The name slot: the first no task holds.
    for (int s = 1; s < max_tasks; ++s) {
        bool used = false;
        for (const auto& o : live) used = used || o->slot == s;
        if (!used) {
            t.slot = s;
            break;
        }
    }
    dos_name(task_program(program, tail), name_table + t.slot * 8);
    install_exit_hooks();
    note_group(t.pid, true);
    live.push_back(std::make_unique<Task>(t));
    return int(live.size());
}

std::string status_line(const Task& t) {
    std::string name(name_table + t.slot * 8, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return " " + name + "    " + hot_key_name + ": back to the desktop ";
}

// The terminal task on the whole screen until the hot key, or, once it
// has ended, until any key or click.
void show_terminal(Task& task) {
    wm::SavedArea saved;
    wm::save_area(&saved, wm::screen_rect());
    shown = &task;
    host::TerminalView* v = task.view;
    host::terminal_show(v, status_line(task));
    bool headless = display::kind() == display::Kind::headless;
    bool ended = false, quit = false;
    for (;;) {
        display::pump();
        display::InputEvent e;
        bool had_input = false, back = false;
        while (!back && display::poll(&e)) {
            had_input = true;
            if (e.kind == display::InputEvent::quit_request) {
                quit = back = true;
            } else if (e.kind == display::InputEvent::key_down && uint16_t(e.key) == uint16_t(key_ctrl_f12)) {
                back = true;
            } else if (ended) {
                back = e.kind == display::InputEvent::key_down || e.kind == display::InputEvent::mouse_down;
            } else if (e.kind == display::InputEvent::key_down) {
                host::terminal_key(v, e.key, e.shift);
            }
        }
        if (back) break;
        if (!ended) {
            host::terminal_read(v, slice_bytes * 4);
            if (has_ended(task)) {
                ended = true;
                host::terminal_drain(v);
                host::terminal_status(v, host::terminal_ended_line);
            }
        }
        if (!had_input) {
            // Waits run the other tasks' steps; headless, the script's next line.
            display::wait(display::now_ms() + 20);
            if (headless) usleep(2000);
        }
    }
    host::terminal_hide(v);
    shown = nullptr;
    wm::restore_area(&saved);
    display::present(true);
    if (ended) {
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i].get() == &task) {
                remove_task(i);
                break;
            }
    }
    if (quit) {
        display::InputEvent q;
        q.kind = display::InputEvent::quit_request;
        display::push(q);
    }
}

// A task with a window of its own: raised when the host lets us.
void raise_window(const Task& t) {
    if (host::options().headless) return;
    std::string pid = std::to_string(t.pid);
    pid_t child = fork();
    if (child == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execlp("xdotool", "xdotool", "search", "--pid", pid.c_str(), "windowactivate", (char*)nullptr);
        _exit(127);
    }
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

// 2706h: 0, or -1 when there is no such task.
int switch_to(int index) {
    if (index == 0) return 0;
    if (index < 0 || index > int(live.size()) || shown) return -1;
    Task& t = *live[size_t(index - 1)];
    if (has_ended(t)) {
        remove_task(size_t(index - 1));
        return -1;
    }
    if (t.kind == Task::terminal)
        show_terminal(t);
    else
        raise_window(t);
    return 0;
}

void close_task(int index) {
    if (index <= 0 || index > int(live.size())) return;
    Task& t = *live[size_t(index - 1)];
    if (&t == shown) return;
    end_group(t.pid, grace_ms);
    remove_task(size_t(index - 1));
}

void fill_table(TrapRegs* r) {
    std::memcpy(name_table, desktop_name, 8);
    slot_table[0] = 0;
    for (size_t i = 0; i < live.size(); ++i) slot_table[i + 1] = uint8_t(live[i]->slot);
    r->cx = uint16_t(live.size() + 1);
    r->bx = 0;
    r->ds_si = slot_table;
    r->es_di = name_table;
}

}  // namespace

void idle_step() {
    if (in_idle || live.empty()) return;
    in_idle = true;
    for (size_t i = 0; i < live.size();) {
        Task& t = *live[i];
        if (&t == shown) {
            ++i;
            continue;
        }
        if (t.view) host::terminal_read(t.view, slice_bytes);
        if (has_ended(t)) {
            remove_task(i);
            continue;
        }
        ++i;
    }
    in_idle = false;
}

void end_all() {
    for (const auto& t : live) {
        kill(-t->pid, SIGHUP);
        kill(-t->pid, SIGTERM);
    }
    while (!live.empty()) {
        end_group(live.back()->pid, grace_ms);
        remove_task(live.size() - 1);
    }
    shown = nullptr;
}

int allowance_sets() { return allowance_set_count; }

int task_pids(int* out, int max) {
    int n = 0;
    for (const auto& t : live)
        if (n < max) out[n++] = t->pid;
    return n;
}

}  // namespace tasks

extern "C" void trap_2f(TrapRegs* r) {
    if (!r || (r->ax >> 8) != 0x27) return;
    if (!host::options().tasks) return;  // 2700h keeps AL = 0: not installed
    display::set_idle_hook(tasks::idle_step);
    switch (r->ax) {
    case 0x2700: r->ax = 0x27FF; break;
    case 0x2701:
        tasks::idle_step();
        tasks::fill_table(r);
        break;
    case 0x2702: r->dx = uint16_t(tasks::allowance()); break;
    case 0x2703:
        ++tasks::allowance_set_count;
        tasks::allowance_pages = r->dx > tasks::max_allowance_pages ? tasks::max_allowance_pages : r->dx;
        break;
    case 0x2704:
        tasks::switching = r->dx != 0;
        r->dx = 0;
        break;
    case 0x2706: r->dx = uint16_t(tasks::switch_to(int16_t(r->dx))); break;
    case 0x2707: {
        const auto* block = static_cast<const tasks::StartBlock*>(r->es_bx);
        int index = tasks::start_task(static_cast<const char*>(r->ds_dx), block ? block->tail : nullptr);
        r->dx = uint16_t(index);
        if (index > 0 && !tasks::switching) tasks::switch_to(index);
        break;
    }
    case 0x2708: tasks::close_task(int16_t(r->dx)); break;
    case 0x270C: r->ax = 0; break;  // open DOS files: a host task has none of ours
    case 0x270D: {
        int i = int16_t(r->dx);
        r->dx = i > 0 && i <= int(tasks::live.size()) ? 0 : 1;  // a running task: warn before closing
        break;
    }
    case 0x2714:
        r->dx = uint16_t(tasks::memory_in_use_kb());
        r->cx = uint16_t(tasks::allowance() * 16);
        break;
    }
}
