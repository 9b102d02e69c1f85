// The desktop in its real window, driven by real X input, shows pixel for
// pixel what the same steps show headless: the window display takes its own
// paths (real time, SDL's events and its scaled presenting) that the
// headless tests never run.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/xserver.h"

namespace {

using e2e::Desktop;

constexpr int scale = 2;  // the window's default

// Each step as the headless script gives it and as xdotool does it in the
// window (W stands for the window, coordinates in window pixels).
struct Step {
    const char* what;
    const char* script;
    const char* xdotool;
};
const Step steps[] = {
    {"the desktop after the banner", "", ""},
    {"a click on an icon of the inactive window", "click 262 131", "mousemove --window W 524 262 click 1"},
    {"a double click on a folder in the active window", "dclick 365 88",
     "mousemove --window W 730 176 click --repeat 2 --delay 60 1"},
    {"a menu opened by mouse", "click 110 7", "mousemove --window W 220 14 click 1"},
    {"the menu closed with Esc", "key Esc", "key --window W Escape"},
};

void same_files(Desktop& d) {
    d.file("home/README.TXT", "hi\n");
    d.file("home/DOCS/A.TXT");
    d.file("home/GAMES/B.TXT");
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(RealWindow, ClicksMenuAndQuitShowWhatHeadlessShows) {
    xtest::XServer x;
    if (!x.ok()) GTEST_SKIP() << "no X server could be started here: " << x.why();
    int status = 0;
    x.run("command -v xdotool && command -v import", &status);
    ASSERT_EQ(status, 0) << "xdotool and ImageMagick's import are needed (tools/ensure-deps installs them)";

    // Headless first: a picture after every step.
    Desktop headless;
    same_files(headless);
    std::vector<std::string> script{"wait 2500"};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (*steps[i].script) script.push_back(steps[i].script);
        script.push_back("wait 700");
        script.push_back("snap step" + std::to_string(i) + ".png");
    }
    script.push_back("key Ctrl+Q");
    ASSERT_EQ(headless.run(script), 0) << headless.read(headless.root() / "out.txt");

    // The same in the window, in real time.
    Desktop windowed;
    same_files(windowed);
    std::vector<std::string> args =
        envfix::desktop_args(windowed.root() / "none", windowed.home(), windowed.start(), windowed.config());
    args.erase(args.begin(), args.begin() + 2);  // --script, which means headless
    args.push_back("--log");
    args.push_back(windowed.path("log.txt"));
    pid_t pid = x.spawn(std::string(TB_BINARY_DIR) + "/bin/tolbern", args, windowed.root().string(),
                        windowed.path("out.txt"));
    ASSERT_GT(pid, 0);
    std::string w = x.find_window("Tolbern", 10000);
    if (w.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "no window appeared: " << windowed.read(windowed.root() / "out.txt");
    }

    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        xtest::Rgb want, got;
        ASSERT_TRUE(xtest::read_png(headless.path("step" + std::to_string(i) + ".png"), &want));
        if (*steps[i].xdotool) x.run("xdotool " + replace_all(steps[i].xdotool, "W", w));
        // Real time: the banner's two seconds, a double click's wait; the
        // window has until the time-out to come to the headless picture.
        long diff = -1;
        int fx = 0, fy = 0;
        std::string shot = windowed.path("window" + std::to_string(i) + ".png");
        for (long long end = xtest::now_ms() + 10000; xtest::now_ms() < end;) {
            x.run("import -window " + w + " png:" + shot);
            if (xtest::read_png(shot, &got) &&
                (diff = xtest::scaled_difference(got, want, scale, &fx, &fy)) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(diff, 0) << diff << " pixels differ, the first at window (" << fx << ", " << fy
                           << "): " << std::hex << (got.px.empty() ? 0 : got.at(fx, fy)) << " against "
                           << want.at(fx / scale, fy / scale);
        // Past the double-click time, so the next click stands alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }

    x.run("xdotool key --window " + w + " ctrl+q");
    bool ended = xtest::wait_exit(pid, 10000, &status);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "Ctrl+Q did not end the desktop";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << windowed.read(windowed.root() / "out.txt");
    // Quitting saved the settings as headless did.
    EXPECT_EQ(windowed.read(windowed.config() / "TOLBERN.INI"),
              headless.read(headless.config() / "TOLBERN.INI"));
}

}  // namespace
