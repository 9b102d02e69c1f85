// The task manager through the multiplex trap: host scripts started as
// tasks, listed, shown in the terminal view and brought back by the hot
// key, closed, and none left running when the run ends, however it ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "abi/keys.h"
#include "display/display.h"
#include "gr/device.h"
#include "host/run.h"
#include "host/terminal.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "script/keys.h"
#include "tasks/tasks.h"
#include "tests/support/env_test.h"
#include "tests/support/processes.h"
#include "tests/support/screen_text.h"
#include "wm/wm_internal.h"

namespace {

namespace fs = std::filesystem;

// Each writes its process id into the file its argument names.
const char ask_script[] =
    "#!/bin/sh\necho $$ > \"$1\"\necho ASK-READY\nread line\necho \"got $line\" > \"$1.txt\"\n"
    "while :; do sleep 100; done\n";
// Deaf to the polite signals: only the forcible end stops it.
const char deaf_script[] = "#!/bin/sh\ntrap '' TERM HUP\necho $$ > \"$1\"\nwhile :; do sleep 100; done\n";
const char brief_script[] = "#!/bin/sh\nexit 0\n";
const char flood_script[] = "#!/bin/sh\nwhile :; do echo FLOOD-FLOOD-FLOOD-FLOOD-FLOOD-FLOOD-FLOOD; done\n";
// Stands in for DOSBox: keeps the run's configuration and stays.
const char fake_dosbox[] = "#!/bin/sh\ncat \"$4\" > \"${0%/*}/run.conf\"\nexec sleep 1000\n";

envfix::Setup task_setup() {
    envfix::Setup s{.display = envfix::Display::headless, .keep_screen = true, .wm = true};
    s.name = "tasks_";
    s.drives = {{'C'}};
    s.config = "CONFIG";
    s.host.headless = true;
    s.host.tasks = true;
    s.files = {{"BIN/ASK.SH", ask_script},
               {"BIN/DEAF.SH", deaf_script},
               {"BIN/BRIEF.SH", brief_script},
               {"BIN/FLOOD.SH", flood_script},
               {"BIN/GAME.COM", "\xC3"},
               {"FAKE/dosbox", fake_dosbox},
               {"CONFIG/", ""}};
    return s;
}

void push_key(int code) {
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    e.key = code;
    display::push(e);
}

using envfix::group_running;
using envfix::running;

bool settles(bool (*done)(pid_t), pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (done(pid)) return true;
        usleep(10000);
    }
    return false;
}
bool group_gone(pid_t g) { return !group_running(g); }

class Tasks : public EnvTest {
public:
    Tasks() : EnvTest(task_setup()) {}
    void SetUp() override {
        display::set_input_source(nullptr);
        display::InputEvent e;
        while (display::poll(&e)) {}
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        tm_set_switching(1);  // tasks stay in the background once started
        root = envfix::root().path();
        for (const char* f : {"BIN/ASK.SH", "BIN/DEAF.SH", "BIN/BRIEF.SH", "BIN/FLOOD.SH", "FAKE/dosbox"})
            fs::permissions(root / f, fs::perms::owner_all, fs::perm_options::add);
    }
    void TearDown() override {
        tasks::end_all();
        display::set_input_source(nullptr);
        display::set_idle_hook(nullptr);
        EnvTest::TearDown();
    }
    // Starts a program with the given tail through the binding the shell uses.
    static int start(const char* path, const std::string& tail = "") {
        uint8_t t[130];
        t[0] = uint8_t(tail.size());
        std::memcpy(t + 1, tail.data(), tail.size());
        t[1 + tail.size()] = '\r';
        uint8_t fcb[16] = {};
        return tm_start_task(path, t, fcb);
    }
    static std::string name_of(const TaskTable& t, int index) {
        return std::string(t.names + 8 * t.slots[index], 8);
    }
    static pid_t read_pid(const fs::path& p) {
        for (int i = 0; i < 300; ++i) {
            std::ifstream in(p);
            pid_t pid = 0;
            if (in >> pid && pid > 0) return pid;
            usleep(10000);
        }
        return 0;
    }
    fs::path root;
};

// Shown: the terminal's text is on the screen; keys go to the program,
// and the hot key, as a script names it, brings the desktop back.
int show_step = 0;
bool shown_on_screen = false;
fs::path ask_answer;

using envfix::drawn_at_top_left;

bool show_input() {
    if (show_step == 0 && host::terminal_text().find("ASK-READY") != std::string::npos) {
        shown_on_screen = drawn_at_top_left("ASK-READY");
        for (char c : std::string("abc")) push_key(c);
        push_key(key_enter);
        show_step = 1;
        return true;
    }
    if (show_step == 1 && fs::exists(ask_answer)) {
        int code = 0, shift = 0;
        EXPECT_TRUE(script::parse_key("Ctrl+F12", &code, &shift));
        push_key(code);
        show_step = 2;
        return true;
    }
    usleep(2000);
    return false;
}

// Runs `show` (a start or a switch that shows the ASK task whose pid file
// is `pid`) with those keys coming, checks that the task was shown and
// wrote its answer, and gives back what `show` returned.
int show_and_answer(const fs::path& pid, const std::function<int()>& show) {
    show_step = 0;
    shown_on_screen = false;
    ask_answer = pid.string() + ".txt";
    display::set_input_source(show_input);
    int result = show();
    display::set_input_source(nullptr);
    EXPECT_EQ(show_step, 2);
    EXPECT_TRUE(shown_on_screen);
    std::ifstream answer(ask_answer);
    std::string got;
    std::getline(answer, got);
    EXPECT_EQ(got, "got abc");
    return result;
}

// With task switching off there is no list to reach a task by, so a task
// takes the screen as soon as it starts; the hot key or its end gives the
// desktop back, and it runs on in the background.
TEST_F(Tasks, WithSwitchingOffANewTaskIsShownAtOnce) {
    tm_set_switching(0);
    fs::path one = root / "one.pid";
    EXPECT_EQ(show_and_answer(one, [&] { return start("C:\\BIN\\ASK.SH", one.string()); }), 1);
    EXPECT_EQ(host::terminal_text(), "");
    EXPECT_EQ(tm_task_table(nullptr), 2);
}

TEST_F(Tasks, HostScriptsRunAsTasksAreListedShownAndClosed) {
    ASSERT_EQ(tm_installed(), 1);
    fs::path one = root / "one.pid", two = root / "two.pid";
    EXPECT_EQ(start("C:\\BIN\\ASK.SH", one.string()), 1);
    EXPECT_EQ(start("C:\\BIN\\DEAF.SH", two.string()), 2);
    pid_t ask = read_pid(one), deaf = read_pid(two);
    ASSERT_GT(ask, 0);
    ASSERT_GT(deaf, 0);

    TaskTable t{};
    ASSERT_EQ(tm_task_table(&t), 3);
    EXPECT_EQ(t.current, 0);
    EXPECT_EQ(name_of(t, 0), "TOLBERN ");
    EXPECT_EQ(name_of(t, 1), "ASK     ");
    EXPECT_EQ(name_of(t, 2), "DEAF    ");
    EXPECT_EQ(tm_task_busy(1), 0);  // running: closing warns

    // Switching shows the task over the whole screen and gives the
    // desktop's screen back afterwards.
    const gr::Screen& scr = gr::screen();
    gr::fill_rect({0, 0, scr.w, scr.h}, gr::Fill{1, 1, 3, gr::Mode::replace}, {0, 0, scr.w, scr.h});
    std::vector<uint8_t> desktop(scr.pixels, scr.pixels + size_t(scr.w) * size_t(scr.h));
    EXPECT_EQ(show_and_answer(one, [] { return tm_switch_to(1); }), 0);
    EXPECT_TRUE(std::equal(desktop.begin(), desktop.end(), scr.pixels));
    EXPECT_EQ(host::terminal_text(), "");
    EXPECT_EQ(tm_task_table(nullptr), 3);  // still running in the background

    // No such task, and the desktop itself.
    EXPECT_LT(tm_switch_to(7), 0);
    EXPECT_EQ(tm_switch_to(0), 0);

    // Closing the deaf one takes the forcible end; the other stays.
    tm_close_task(2);
    EXPECT_TRUE(settles(group_gone, deaf));
    ASSERT_EQ(tm_task_table(&t), 2);
    EXPECT_EQ(name_of(t, 1), "ASK     ");
    EXPECT_TRUE(running(ask));
    tm_close_task(1);
    EXPECT_TRUE(settles(group_gone, ask));
    EXPECT_EQ(tm_task_table(nullptr), 1);
}

TEST_F(Tasks, AnEndedTaskLeavesTheTableAndFailedStartsAreRefused) {
    EXPECT_EQ(start("C:\\BIN\\BRIEF.SH"), 1);
    int count = 0;
    for (int i = 0; i < 300 && (count = tm_task_table(nullptr)) != 1; ++i) usleep(10000);
    EXPECT_EQ(count, 1);

    static int alerts = 0;
    alerts = 0;
    display::set_input_source([] {
        if (wm::alert.shown) ++alerts;
        push_key(key_enter);
        return true;
    });
    EXPECT_LT(start("C:\\BIN\\NOPE.SH"), 0);
    EXPECT_LT(start("C:\\CONFIG"), 0);
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(tm_task_table(nullptr), 1);
}

TEST_F(Tasks, DosTasksTakeTheirMemoryFromTheAllowance) {
    host::mutable_options().dosbox = (root / "FAKE" / "dosbox").string();
    EXPECT_EQ(tm_get_memory(), 256);  // as many pages as expanded memory has
    tm_set_memory(96);                // 1.5 MB: one task of one megabyte
    EXPECT_EQ(tm_get_memory(), 96);
    int total = -1;
    EXPECT_EQ(tm_memory_use(&total), 0);
    EXPECT_EQ(total, 96 * 16);

    EXPECT_EQ(start("C:\\BIN\\GAME.COM"), 1);
    EXPECT_EQ(tm_memory_use(&total), 1024);
    for (int i = 0; i < 300 && !fs::exists(root / "FAKE" / "run.conf"); ++i) usleep(10000);
    usleep(20000);
    std::ifstream conf(root / "FAKE" / "run.conf");
    std::string text((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[dosbox]\nmemsize=1\n"), std::string::npos) << text;
    TaskTable t{};
    ASSERT_EQ(tm_task_table(&t), 2);
    EXPECT_EQ(name_of(t, 1), "GAME    ");

    display::set_input_source([] {
        push_key(key_enter);
        return true;
    });
    EXPECT_LT(start("C:\\BIN\\GAME.COM"), 0);  // half a megabyte is left
    tm_close_task(1);
    EXPECT_EQ(tm_memory_use(&total), 0);
    EXPECT_EQ(start("C:\\BIN\\GAME.COM"), 1);
}

TEST_F(Tasks, AFloodingTaskDoesNotStarveInput) {
    EXPECT_EQ(start("C:\\BIN\\FLOOD.SH"), 1);
    EXPECT_EQ(start("C:\\BIN\\ASK.SH", (root / "ask.pid").string()), 2);
    // Every wait of the desktop takes its key at once, while the flood goes on.
    int keys = 0;
    for (int i = 0; i < 200; ++i) {
        push_key('a');
        display::InputEvent e;
        if (display::wait(display::now_ms() + 1000) && display::poll(&e) && e.key == 'a') ++keys;
    }
    EXPECT_EQ(keys, 200);
    EXPECT_EQ(tm_task_table(nullptr), 3);
}

// The run ends with tasks running, by its own exit path or by a signal,
// in a child process (whose exit takes the test's folder with it).
// Afterwards no process of any task runs.
void end_run_with_tasks(bool by_signal) {
    envfix::TempFolder pids("tasks_pids");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (Tasks::start("C:\\BIN\\ASK.SH", (pids / "1").string()) != 1 ||
            Tasks::start("C:\\BIN\\DEAF.SH", (pids / "2").string()) != 2)
            _exit(20);
        if (!Tasks::read_pid(pids / "1") || !Tasks::read_pid(pids / "2")) _exit(21);
        std::ofstream(pids / "ready") << "1";
        if (by_signal) raise(SIGTERM);
        host::end_run(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (by_signal) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_TRUE(fs::exists(pids / "ready"));
    for (const char* f : {"1", "2"}) {
        pid_t pid = Tasks::read_pid(pids / f);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(settles(group_gone, pid)) << f;
    }
}

TEST_F(Tasks, NoTaskOutlivesTheRunsExit) { end_run_with_tasks(false); }
TEST_F(Tasks, NoTaskOutlivesASignalThatEndsTheRun) { end_run_with_tasks(true); }

}  // namespace
