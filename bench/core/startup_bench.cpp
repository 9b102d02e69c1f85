// Whole-process start-up: the desktop started headless and drawn, up to its
// first idle wait, where its script has run out and the run ends (virtual
// time makes the banner's two seconds free); against a text-mode file
// manager started in a terminal, drawn and quit with F10, in the same run.
// Peak memory of the desktop is reported as well.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/env_fixture.h"

namespace {

struct Fixture {
    envfix::TempFolder root{"tolbern-startup-"};
    Fixture() {
        root.folder("home");
        root.folder("start");
        root.folder("config");
        // The banner stays two seconds of virtual time, which cost nothing;
        // then the script has nothing more, and the first idle wait ends it.
        root.write("script.txt", "wait 2100\n");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs one desktop start; answers its peak resident memory in kilobytes.
long run_desktop() {
    Fixture& f = fixture();
    std::string exe = std::string(TB_BINARY_DIR) + "/bin/tolbern";
    std::vector<std::string> args =
        envfix::desktop_args(f.root / "script.txt", f.root / "home", f.root / "start", f.root / "config");
    std::vector<char*> argv{exe.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    return ru.ru_maxrss;
}

void BM_DesktopStartPaintQuit(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) peak = run_desktop();
    state.counters["peak_kB"] = double(peak);
}
BENCHMARK(BM_DesktopStartPaintQuit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: started in a pseudo-terminal, drawn, and quit with F10.
bool run_peer() {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return false;
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("HOME", fixture().root.path().c_str(), 1);
        execlp("mc", "mc", "-u", "--nosubshell", nullptr);
        _exit(127);
    }
    // Wait until it has drawn its panels (a screenful of output), then quit.
    char buf[4096];
    size_t seen = 0;
    while (seen < 2000) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen += size_t(n);
    }
    const char f10[] = "\x1b[21~";
    ssize_t w = write(master, f10, sizeof f10 - 1);
    (void)w;
    while (read(master, buf, sizeof buf) > 0) {}
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

void BM_PeerFileManagerStartPaintQuit(benchmark::State& state) {
    if (std::system("command -v mc >/dev/null 2>&1") != 0) {
        state.SkipWithError("mc is not installed (apt-get install mc)");
        return;
    }
    for (auto _ : state)
        if (!run_peer()) {
            state.SkipWithError("mc did not run");
            return;
        }
}
BENCHMARK(BM_PeerFileManagerStartPaintQuit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
