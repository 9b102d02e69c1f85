// The task list's texts as fill_task_list makes them from the task
// manager: numbers and names of the other tasks, the desktop left out,
// and the share of the allowance the tasks use.
#include "aux/tasks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/keys.h"
#include "core/desktop.h"
#include "display/display.h"
#include "host/options.h"
#include "platform/ems.h"
#include "platform/wm.h"
#include "tasks/tasks.h"
#include "tests/support/env_test.h"
#include "toolkit/fixup.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"
#include "windows/text_utils.h"

#include "resource_names.h"

namespace {

namespace fs = std::filesystem;

const char stay_script[] = "#!/bin/sh\nwhile :; do sleep 100; done\n";
// Stands in for DOSBox: stays until it is ended.
const char fake_dosbox[] = "#!/bin/sh\nexec sleep 1000\n";

envfix::Setup list_setup() {
    envfix::Setup s{.drives = {{'C'}},
                    .display = envfix::Display::headless,
                    .keep_screen = true,
                    .wm = true,
                    .workstation = true,
                    .metrics = true,
                    .resources = {"TOLBERN.RSC"}};
    s.name = "tasklist_";
    s.shipped = {".RSC"};
    s.host.headless = true;
    s.host.tasks = true;
    s.files = {{"BIN/STAY.SH", stay_script}, {"BIN/GAME.COM", "\xC3"}, {"FAKE/dosbox", fake_dosbox}};
    return s;
}

class TaskListTexts : public EnvTest {
protected:
    TaskListTexts() : EnvTest(list_setup()) {}
    void SetUp() override {
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        tm_set_switching(1);  // the list is how these tasks are reached
        // Closing a dialog repairs the desktop behind it: give it a desktop
        // of one object, as the start-up would build a whole one.
        desktop_tree[0] = TreeObject{-1, -1, -1, obj_box, fl_last, 0, 0, 0, 0, 640, 480};
        fs::path root = envfix::root().path();
        for (const char* f : {"BIN/STAY.SH", "FAKE/dosbox"})
            fs::permissions(root / f, fs::perms::owner_all, fs::perm_options::add);
        host::mutable_options().dosbox = (root / "FAKE" / "dosbox").string();
        // The resource is loaded afresh with each start.
        ASSERT_NE(fix_up_resource(), nullptr);
        void* t = nullptr;
        wm_resource_address(rt_tree, tree_task_list, &t);
        tree = static_cast<TreeObject*>(t);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override {
        tasks::end_all();
        EnvTest::TearDown();
    }
    static int start(const char* path) {
        uint8_t tail[2] = {0, '\r'}, fcb[16] = {};
        return tm_start_task(path, tail, fcb);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        ControlRecord* box = reinterpret_cast<ControlRecord*>(control_record_of(tree, obj_task_list_list));
        for (const ListItem* i = box && box->list.list ? box->list.list->first : nullptr; i; i = i->next)
            out.push_back(std::string(i->text) + ((i->state & st_selected) ? " *" : ""));
        return out;
    }
    std::string text(int16_t obj) { return object_text(tree, obj); }

public:
    void look(std::vector<std::string>* r, uint16_t* switch_state, uint16_t* close_state) {
        *r = rows();
        *switch_state = tree[obj_task_list_switch_to].object_state;
        *close_state = tree[obj_task_list_close_task].object_state;
    }

protected:
    TreeObject* tree = nullptr;
};

TEST_F(TaskListTexts, RowsNumberTheOtherTasksAndTheShareIsRounded) {
    // The desktop alone: no rows, nothing to switch to or close.
    EXPECT_EQ(fill_task_list(-1, 0), obj_task_list_leave);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(tree[obj_task_list_switch_to].object_state & st_disabled);
    EXPECT_TRUE(tree[obj_task_list_close_task].object_state & st_disabled);

    // A DOS task of 1024K (all of an allowance of 64 pages), then out of
    // allowances of 3072K, 1536K and none; then enough host tasks for a
    // two-digit number.
    tm_set_memory(64);
    ASSERT_EQ(start("C:\\BIN\\GAME.COM"), 1);
    fill_task_list(1, 0);
    EXPECT_EQ(rows(), std::vector<std::string>({" 2 GAME     *"}));
    EXPECT_EQ(tree[obj_task_list_switch_to].object_state, 0);
    const struct {
        int pages;
        const char* share;
    } shares[] = {{64, "100%"}, {192, "33%"}, {96, "67%"}, {0, "0%"}};
    for (const auto& c : shares) {
        tm_set_memory(c.pages);
        fill_task_list(-1, 0);
        EXPECT_EQ(text(obj_task_list_memory_amount), "1024K") << c.pages;
        EXPECT_EQ(text(obj_task_list_memory_share), c.share) << c.pages;
    }

    for (int i = 2; i <= 9; ++i) ASSERT_EQ(start("C:\\BIN\\STAY.SH"), i);
    EXPECT_EQ(fill_task_list(9, 0), obj_task_list_switch_to);
    std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0], " 2 GAME    ");
    EXPECT_EQ(r[1], " 3 STAY    ");
    EXPECT_EQ(r[8], "10 STAY     *");
}

// The dialog's input: at its first wait the chosen task's process is
// killed and Switch pressed; at the next the list is looked at and left.
struct EndBeforeSwitch {
    static inline pid_t victim = 0;
    static inline int step = 0;
    static inline std::vector<std::string> seen;
    static inline uint16_t switch_state = 0, close_state = 0;
    static inline TaskListTexts* test = nullptr;
    static void key(int code) {
        display::InputEvent e;
        e.kind = display::InputEvent::key_down;
        e.key = code;
        display::push(e);
    }
    static bool feed() {
        switch (step++) {
        case 0: {
            kill(-victim, SIGKILL);
            // Ended but not reaped: the task manager finds that out itself.
            siginfo_t info{};
            waitid(P_PID, id_t(victim), &info, WEXITED | WNOWAIT);
            key(key_enter);
            return true;
        }
        case 1:
            test->look(&seen, &switch_state, &close_state);
            key(key_esc);
            return true;
        default: return step < 6 && (key(key_esc), true);
        }
    }
};

TEST_F(TaskListTexts, ASwitchToATaskThatEndedMeanwhileLeavesNoSelection) {
    tm_set_memory(64);
    ASSERT_EQ(start("C:\\BIN\\STAY.SH"), 1);
    ASSERT_EQ(start("C:\\BIN\\GAME.COM"), 2);
    int pids[2], left[2];
    ASSERT_EQ(tasks::task_pids(pids, 2), 2);
    // The first task ends after the list is filled; the other moves up
    // into its place in the table and must not be switched to instead.
    EndBeforeSwitch::victim = pids[0];
    EndBeforeSwitch::test = this;
    display::set_input_source(EndBeforeSwitch::feed);
    task_list_dialog(1);
    display::set_input_source(nullptr);
    EXPECT_EQ(EndBeforeSwitch::seen, std::vector<std::string>({" 2 GAME    "}));
    EXPECT_TRUE(EndBeforeSwitch::switch_state & st_disabled);
    EXPECT_TRUE(EndBeforeSwitch::close_state & st_disabled);
    // The other task was not switched to: it is still listed, and runs.
    ASSERT_EQ(tasks::task_pids(left, 2), 1);
    EXPECT_EQ(left[0], pids[1]);
}

// Keys for the settings dialog, a negative one a click on that object
// (time passes before it, so that two clicks are no double click); after
// them no more input comes, which ends a dialog still open as cancelled.
struct SettingsKeys {
    static constexpr int click_ok = -obj_task_settings_ok;
    static constexpr int click_more = -obj_task_settings_allowance_more;
    static inline std::vector<int> keys;
    static bool feed() {
        display::InputEvent e;
        e.kind = display::InputEvent::key_down;
        if (!keys.empty() && keys.front() < 0) {
            int16_t obj = int16_t(-keys.front());
            keys.erase(keys.begin());
            void* t = nullptr;
            wm_resource_address(rt_tree, tree_task_settings, &t);
            Rect r;
            absolute_rect(static_cast<TreeObject*>(t), obj, &r);
            display::advance_ms(1000);
            for (auto [kind, buttons] : {std::pair{display::InputEvent::mouse_move, 0},
                                         {display::InputEvent::mouse_down, 1},
                                         {display::InputEvent::mouse_up, 0}}) {
                e.kind = kind;
                e.x = r.x + r.w / 2;
                e.y = r.y + r.h / 2;
                e.buttons = buttons;
                display::push(e);
            }
            return true;
        }
        if (keys.empty()) return false;
        e.key = keys.front();
        keys.erase(keys.begin());
        display::push(e);
        return true;
    }
};

TEST_F(TaskListTexts, AnUnchangedAllowanceIsNotSentToTheTaskManager) {
    init_task_switching();
    ASSERT_TRUE(tm_present);
    // Opening the dialog asks for the largest allowance and puts the old
    // one back: two settings.  Only a changed value adds a third at OK.
    const struct {
        std::vector<int> keys;
        int sets, step;
    } cases[] = {
        {{key_enter}, 2, 0},
        {{SettingsKeys::click_ok}, 2, 0},
        {{key_tab, key_tab, key_arrow_right, SettingsKeys::click_ok}, 3, 1},
        {{key_tab, key_tab, key_arrow_right, key_arrow_left, SettingsKeys::click_ok}, 2, 0},
        {{key_tab, key_tab, key_arrow_right, key_esc}, 2, 0},
        // One click on the step arrow: one step.
        {{SettingsKeys::click_more, SettingsKeys::click_ok}, 3, 1},
    };
    display::set_input_source(SettingsKeys::feed);
    for (const auto& c : cases) {
        tm_set_memory(100);
        int before = tasks::allowance_sets();
        int32_t kept_k = task_memory_k;
        SettingsKeys::keys = c.keys;
        task_settings_dialog();
        EXPECT_EQ(tasks::allowance_sets() - before, c.sets) << c.keys.size();
        EXPECT_EQ(tm_get_memory(), 100 + c.step) << c.keys.size();
        EXPECT_EQ(task_memory_k, c.step ? (100 + c.step) * 16 : kept_k) << c.keys.size();
    }
    display::set_input_source(nullptr);
}

TEST(TaskShare, PerCentRoundsHalvesUpAndANoughtTotalIsNought) {
    const struct {
        uint16_t amount, total;
        int32_t percent;
    } cases[] = {{1, 3, 33}, {2, 3, 67}, {1, 200, 1}, {1, 201, 0}, {0, 0, 0}, {5, 0, 0}, {65535, 65535, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(task_share_percent(c.amount, c.total), c.percent) << c.amount << "/" << c.total;
}

}  // namespace
