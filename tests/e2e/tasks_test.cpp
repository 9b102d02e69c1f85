// Tasks on the headless desktop: host scripts started from a window run
// as tasks, the task list shows them, switches to one and back by the hot
// key and closes one after its warning; quitting leaves no process of the
// run behind.  Without a task manager the settings dialog says so and the
// allowance is still saved.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"
#include "tests/support/processes.h"

namespace {

using e2e::Desktop;
namespace fs = std::filesystem;

// One window in text lines on `folder`; ONE.SH and TWO.SH have rules of
// their own, so that opening them runs them.
std::string settings(const std::string& folder, int switching) {
    return "[Desktop]\r\nSaveOnExit=0\r\nTaskSwitching=" + std::to_string(switching) +
           "\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,900,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=" +
           folder + "\\*.*\r\nMask=*.*\r\n[Icons]\r\n0:ONE.SH=BATCH.ICF\r\n0:TWO.SH=BATCH.ICF\r\n";
}

// Writes its process id, then stays until it is ended.
const char task_script[] = "#!/bin/sh\necho $$ > \"${0##*/}.pid\"\necho READY\nwhile :; do sleep 100; done\n";

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

using envfix::group_running;
using envfix::running;

pid_t read_pid(const fs::path& p) {
    std::ifstream in(p);
    pid_t pid = 0;
    return in >> pid ? pid : 0;
}

// The rows of the task list, top first, " *" after a chosen one.
std::vector<std::string> rows(const nlohmann::json& d) {
    std::vector<std::string> out;
    if (d.contains("objects"))
        for (const auto& o : d["objects"])
            if (o.value("ext_type", 0) == 19) {
                std::string text = o.value("text", std::string());
                text.erase(text.find_last_not_of(' ') + 1);
                if (!text.empty()) out.push_back(text + ((o.value("state", 0) & 1) ? " *" : ""));
            }
    return out;
}

std::string alert_text(const nlohmann::json& d) { return d["alert"].is_null() ? "" : d["alert"].dump(); }

TEST(TaskList, ProgramsRunAsTasksAreListedSwitchedToClosedAndEndWithTheDesktop) {
    Desktop d;
    for (const char* f : {"ONE.SH", "TWO.SH"}) {
        d.file(d.home() / "WORK" / f, task_script);
        fs::permissions(d.home() / "WORK" / f, fs::perms::owner_all, fs::perm_options::add);
    }
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK", 1));
    // The first click makes the window current; two clicks in a row are a
    // double click.  Each start opens the task list with the new task
    // chosen; its buttons are reached by their keys.
    ASSERT_EQ(d.run({"wait 2500",          "click-text \"ONE\"",
                     "wait 600",           "click-text \"ONE\"",
                     "click-text \"ONE\"", "wait 600",
                     "dump one.json",      "key Esc",
                     "wait 600",           "click-text \"TWO\"",
                     "click-text \"TWO\"", "wait 600",
                     "dump two.json",      "key Enter",
                     "wait 1000",          "dump shown.json",
                     "key Ctrl+F12",       "wait 600",
                     "dump back.json",     "key Alt+C",
                     "wait 300",           "dump warning.json",
                     "key Enter",          "wait 600",
                     "dump closed.json",   "key Esc",
                     "wait 600",           "dump desktop.json",
                     "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt") << d.read(d.root() / "out.txt");

    EXPECT_EQ(rows(d.dump("one.json")), std::vector<std::string>({" 2 ONE *"}));
    EXPECT_EQ(rows(d.dump("two.json")), std::vector<std::string>({" 2 ONE", " 3 TWO *"}));
    // The terminal takes the screen; the hot key gives the list back.
    nlohmann::json shown = d.dump("shown.json");
    EXPECT_TRUE(Desktop::shows(shown, " TWO    Ctrl+F12: back to the desktop")) << shown["texts"].dump();
    EXPECT_EQ(rows(d.dump("back.json")), std::vector<std::string>({" 2 ONE", " 3 TWO *"}));
    EXPECT_NE(alert_text(d.dump("warning.json")).find("TWO"), std::string::npos)
        << alert_text(d.dump("warning.json"));
    nlohmann::json closed = d.dump("closed.json");
    EXPECT_EQ(rows(closed), std::vector<std::string>({" 2 ONE"}));
    EXPECT_TRUE(alert_text(closed).empty());
    EXPECT_TRUE(d.dump("desktop.json")["dialog"].is_null());

    // Closed, and ended with the desktop: no process of either is left.
    pid_t one = read_pid(d.home() / "WORK" / "ONE.SH.pid"), two = read_pid(d.home() / "WORK" / "TWO.SH.pid");
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    EXPECT_FALSE(group_running(one));
    EXPECT_FALSE(group_running(two));
    // Nothing was handed over.
    EXPECT_FALSE(fs::exists(d.config() / "TOLBERN.$$$"));
}

// The task list opens straight after the double click that started the
// task: the first click on one of its buttons counts.
TEST(TaskList, TheFirstClickAfterAStartByDoubleClickCounts) {
    Desktop d;
    d.file(d.home() / "WORK" / "ONE.SH", task_script);
    fs::permissions(d.home() / "WORK" / "ONE.SH", fs::perms::owner_all, fs::perm_options::add);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK", 1));
    ASSERT_EQ(
        d.run({"wait 2500", "click-text \"ONE\"", "wait 600", "click-text \"ONE\"", "click-text \"ONE\"",
               "dump list.json", "click-text \"Leave\"", "wait 600", "dump left.json", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    EXPECT_EQ(rows(d.dump("list.json")), std::vector<std::string>({" 2 ONE *"}));
    EXPECT_TRUE(d.dump("left.json")["dialog"].is_null()) << d.dump("left.json")["texts"].dump();
}

TEST(TaskList, WithoutATaskManagerTheSettingsSayItAndTheAllowanceIsSaved) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", settings("C:\\", 0));
    const std::string open = menu(obj_menu_title_options, obj_menu_task_settings);
    ASSERT_EQ(d.run({"wait 2500", open, "wait 600", "dump first.json", "key Esc", "wait 600", "key Ctrl+Q"},
                    "--no-tasks"),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json first = d.dump("first.json");
    EXPECT_TRUE(Desktop::shows(first, "No task manager is loaded")) << first["texts"].dump();
    // Two steps up from the allowance's value field.
    ASSERT_EQ(d.run({"wait 2500", open, "wait 600", "key Tab", "key Tab", "key Right", "key Right",
                     "wait 600", "dump changed.json", "click-text \"OK\"", "wait 600",
                     menu(obj_menu_title_options, obj_menu_save_settings), "wait 600", "key Ctrl+Q"},
                    "--no-tasks"),
              0)
        << d.read(d.root() / "out.txt");
    EXPECT_TRUE(Desktop::shows(d.dump("changed.json"), "32K")) << d.dump("changed.json")["texts"].dump();
    EXPECT_NE(d.read(d.config() / "TOLBTASK.INI").find("ExpandedMemory=32"), std::string::npos)
        << d.read(d.config() / "TOLBTASK.INI");
    // Read back at the next start: the dialog shows it.
    ASSERT_EQ(d.run({"wait 2500", open, "wait 600", "dump again.json", "key Esc", "wait 600", "key Ctrl+Q"},
                    "--no-tasks"),
              0);
    EXPECT_TRUE(Desktop::shows(d.dump("again.json"), "32K")) << d.dump("again.json")["texts"].dump();
}

}  // namespace
