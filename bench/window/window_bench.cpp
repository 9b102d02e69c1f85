// The window display under a virtual X server of its own: the desktop's
// start to its first frame against the plainest SDL program's (bare_sdl) in
// the same run, the peak memory of a windowed run, and presenting a whole
// frame at scale 2 against copying a frame of that size.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/internal.h"
#include "e2e/xserver.h"
#include "gr/device.h"
#include "tests/support/env_fixture.h"

namespace {

xtest::XServer& server() {
    static xtest::XServer x;
    return x;
}

struct Folders {
    envfix::TempFolder root{"tolbern-window-"};
    Folders() {
        root.folder("home");
        root.folder("start");
        root.folder("config");
        root.write("home/README.TXT", "hi\n");
        root.write("home/DOCS/A.TXT");
    }
};
Folders& folders() {
    static Folders f;
    return f;
}

// The desktop in its window, its log on standard output.
std::vector<std::string> desktop_args() {
    Folders& f = folders();
    std::vector<std::string> args =
        envfix::desktop_args(f.root / "none", f.root / "home", f.root / "start", f.root / "config");
    args.erase(args.begin(), args.begin() + 2);  // --script, which means headless
    args.push_back("--log");
    args.push_back("/dev/stdout");
    return args;
}

struct Run {
    pid_t pid = -1;
    int out = -1;  // the program's standard output
    double first_frame_ms = 0;
    std::string why;  // empty: the first frame came
};

// Starts `exe` and waits for it to say its first frame is shown.
Run start(const std::string& exe, const std::vector<std::string>& args) {
    Run r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.why = "no pipe";
        return r;
    }
    auto t0 = std::chrono::steady_clock::now();
    r.pid = server().spawn(exe, args, "", fds[1]);
    close(fds[1]);
    r.out = fds[0];
    std::string seen;
    for (long long end = xtest::now_ms() + 10000; seen.find("first frame shown") == std::string::npos;) {
        pollfd p{r.out, POLLIN, 0};
        int left = int(end - xtest::now_ms());
        char buf[512];
        ssize_t n = left > 0 && poll(&p, 1, left) == 1 ? read(r.out, buf, sizeof buf) : 0;
        if (n <= 0) {
            r.why = exe + " showed no frame: " + seen;
            return r;
        }
        seen.append(buf, size_t(n));
    }
    r.first_frame_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

// Ends the run, by a signal or by the desktop's own Ctrl+Q; answers its
// peak resident memory in kilobytes.
long end_run(Run& r, bool by_key) {
    if (r.pid <= 0) return 0;
    if (by_key)
        server().run("xdotool key --window " + server().find_window("Tolbern", 5000) + " ctrl+q");
    else
        kill(r.pid, SIGTERM);
    struct rusage ru {};
    int status = 0;
    for (long long end = xtest::now_ms() + 10000; wait4(r.pid, &status, WNOHANG, &ru) != r.pid;) {
        if (xtest::now_ms() >= end) {
            kill(r.pid, SIGKILL);
            wait4(r.pid, &status, 0, &ru);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (r.out >= 0) close(r.out);
    r.pid = -1;
    return ru.ru_maxrss;
}

// Each iteration starts both, alternately; the time is the desktop's.
void BM_WindowStartToFirstFrame(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    const std::string exe = std::string(TB_BINARY_DIR) + "/bin/tolbern";
    const std::string bare = std::string(TB_BINARY_DIR) + "/bin/bare_sdl";
    double bare_ms = 0, desktop_ms = 0;
    int n = 0;
    for (auto _ : state) {
        Run b = start(bare, {});
        end_run(b, false);
        Run d = start(exe, desktop_args());
        end_run(d, false);
        if (!b.why.empty() || !d.why.empty()) {
            state.SkipWithError((b.why + d.why).c_str());
            return;
        }
        state.SetIterationTime(d.first_frame_ms / 1000);
        bare_ms += b.first_frame_ms;
        desktop_ms += d.first_frame_ms;
        ++n;
    }
    state.counters["bare_sdl_ms"] = bare_ms / n;
    state.counters["desktop_ms"] = desktop_ms / n;
    state.counters["ratio"] = desktop_ms / bare_ms;
}
BENCHMARK(BM_WindowStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A whole windowed run: start, the banner's two seconds, the desktop drawn,
// Ctrl+Q.  Reported is the peak resident memory.
void BM_WindowRunPeakMemory(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    const std::string exe = std::string(TB_BINARY_DIR) + "/bin/tolbern";
    long peak = 0;
    for (auto _ : state) {
        Run d = start(exe, desktop_args());
        if (!d.why.empty()) {
            end_run(d, false);
            state.SkipWithError(d.why.c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        peak = std::max(peak, end_run(d, true));
    }
    state.counters["peak_kB"] = double(peak);
}
BENCHMARK(BM_WindowRunPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Presenting in this process, in a window on the server.
struct Presenting {
    bool ok = false;
    std::vector<uint8_t> frames[2];
    Presenting() {
        if (!server().ok()) return;
        setenv("DISPLAY", server().display().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        envfix::start_once(envfix::Setup{.display = envfix::Display::bare});
        display::Options o;
        o.kind = display::Kind::window;
        o.scale = 2;
        std::string error;
        ok = display::open(o, &error);
        const gr::Screen& s = gr::screen();
        size_t n = size_t(s.w) * size_t(s.h);
        for (std::vector<uint8_t>& f : frames) f.resize(n);
        // Every row differs between the two, so each present sends it all.
        for (size_t i = 0; i < n; ++i) {
            frames[0][i] = uint8_t((i * 7 + i / 640) & 15);
            frames[1][i] = frames[0][i] ^ 1;
        }
    }
};

Presenting& presenting() {
    static Presenting p;
    return p;
}

void BM_PresentWholeFrameScale2(benchmark::State& state) {
    Presenting& p = presenting();
    if (!p.ok) {
        state.SkipWithError("no window display on the virtual X server");
        return;
    }
    gr::Screen& s = gr::screen();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(s.pixels, p.frames[++i & 1].data(), p.frames[0].size());
        state.ResumeTiming();
        display::present(true);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(s.w) * s.h * 4 * 4);
}
BENCHMARK(BM_PresentWholeFrameScale2)->Unit(benchmark::kMicrosecond);

// Of that, the conversion and scaling alone (the rest is SDL and the X
// server taking the frame).
void BM_ConvertWholeFrameScale2(benchmark::State& state) {
    Presenting& p = presenting();
    if (!p.ok) {
        state.SkipWithError("no window display on the virtual X server");
        return;
    }
    const gr::Screen& s = gr::screen();
    std::vector<uint32_t> out(size_t(s.w) * 2 * size_t(s.h) * 2);
    for (auto _ : state) {
        display::convert_rows_scaled(0, s.h, 2, out.data(), size_t(s.w) * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size() * 4));
}
BENCHMARK(BM_ConvertWholeFrameScale2)->Unit(benchmark::kMicrosecond);

// What presenting is measured against: copying a frame of the window's size.
void BM_MemcpyScaledFrame(benchmark::State& state) {
    std::vector<uint32_t> a(1280 * 960, 0xFF008080u), b(1280 * 960);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.size() * 4));
}
BENCHMARK(BM_MemcpyScaledFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
