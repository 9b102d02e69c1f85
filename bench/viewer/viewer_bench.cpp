// The viewer on a 200 MiB text file: the background count against
// `wc -lw` of the same file in the same run, and opening the file to its
// first drawn screen.  The file is text/WORDS.TXT of the benchmark corpus,
// found through TB_BENCH_CORPUS; without it the benchmark writes a file of
// the same kind (words, CR LF line ends) into its temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/desktop.h"
#include "platform/wm.h"
#include "tests/support/env_fixture.h"
#include "viewer/state.h"

extern char** environ;

namespace {

constexpr uint64_t file_bytes = 200ull << 20;

struct Corpus {
    std::string host_file;
    double wc_seconds = 0;  // the last wc run, for the comparison

    Corpus() {
        const char* given = std::getenv("TB_BENCH_CORPUS");
        envfix::Setup s{.name = "tbviewbench.",
                        .drives = {{'C'}, {'D', "text"}},
                        .display = envfix::Display::headless,
                        .wm = true,
                        .workstation = true,
                        .metrics = true};
        if (given && std::filesystem::exists(std::filesystem::path(given) / "text" / "WORDS.TXT"))
            s.drives[1].folder = (std::filesystem::path(given) / "text").string();
        else
            s.seed = [](const std::filesystem::path& at) { make(at / "text" / "WORDS.TXT"); };
        // The viewer's info lines come from the resource file.
        s.shipped = {".RSC"};
        s.resources = {"TOLBERN.RSC"};
        s.host.headless = true;
        s.host.ems_pages = 0;
        envfix::start_once(s);
        std::filesystem::path folder = s.drives[1].folder;
        host_file = (folder.is_absolute() ? folder : envfix::root() / folder) / "WORDS.TXT";
        wm_window_get(0, wf_work_area, &desktop_work_rect.x, &desktop_work_rect.y, &desktop_work_rect.w,
                      &desktop_work_rect.h);
    }
    // Lines of one to fourteen words from a small vocabulary, CR LF ends.
    static void make(const std::filesystem::path& p) {
        static const char* words[] = {"the",   "file", "folder", "window", "desktop", "copy", "42",   "DOS",
                                      "alpha", "beta", "view",   "text",   "binary",  "1990", "icon", "menu"};
        std::string chunk;
        uint32_t s = 7;
        while (chunk.size() < (4u << 20)) {
            s = s * 1103515245u + 12345u;
            int n = 1 + int((s >> 16) % 14);
            for (int i = 0; i < n; ++i) {
                s = s * 1103515245u + 12345u;
                chunk += words[(s >> 16) % 16];
                chunk += i + 1 < n ? (((s >> 8) & 7) == 0 ? ", " : " ") : "\r\n";
            }
        }
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        for (uint64_t written = 0; written < file_bytes; written += chunk.size()) {
            size_t n = size_t(std::min<uint64_t>(chunk.size(), file_bytes - written));
            out.write(chunk.data(), std::streamsize(n));
        }
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_WcLw(benchmark::State& state) {
    Corpus& c = corpus();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("wc"), const_cast<char*>("-lw"), const_cast<char*>(c.host_file.c_str()),
                    nullptr};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, "wc", &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("wc cannot be started");
            break;
        }
        int status;
        waitpid(pid, &status, 0);
        c.wc_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    posix_spawn_file_actions_destroy(&fa);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(c.host_file)));
}

// From the first buffer to the end of the count, wake-up after wake-up.
void BM_ViewerCount(benchmark::State& state) {
    Corpus& c = corpus();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (viewer_open("D:\\WORDS.TXT") != 0) {
            state.SkipWithError("the viewer did not open the file");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        while (viewer.counting) viewer_count_idle();
        state.PauseTiming();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["lines"] = double(viewer.count.lines);
        state.counters["words"] = double(viewer.count.words);
        if (viewer.count.bytes != std::filesystem::file_size(c.host_file))
            state.SkipWithError("bytes missed");
        viewer_close();
        state.ResumeTiming();
    }
    if (c.wc_seconds > 0 && seconds > 0) state.counters["times_wc"] = c.wc_seconds / seconds;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(c.host_file)));
}

// Window, buffer, file, the first buffer counted and decided, the first
// screen drawn.
void BM_ViewerOpenToFirstScreen(benchmark::State& state) {
    corpus();
    for (auto _ : state) {
        if (viewer_open("D:\\WORDS.TXT") != 0) {
            state.SkipWithError("the viewer did not open the file");
            break;
        }
        state.PauseTiming();
        viewer_close();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_WcLw)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewerCount)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewerOpenToFirstScreen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
