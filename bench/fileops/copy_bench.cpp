// Copying a folder tree through the shell (File > Copy to the other panel in
// a headless run) against a bare read/write loop with the shell's own
// buffer size, and against cp -a.  The set copied is the copy/ part of the
// benchmark corpus (200 files, about 500 MB), found through
// TB_BENCH_CORPUS; without it the benchmark makes a tree of 85 folders
// with eight files of 256 KB to 1 MB each.  The shell's time is the run
// with the copy less a run that only starts and quits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resource_names.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int shell_buffer = 65008;  // the largest block of 65,520 less 512

struct Corpus {
    e2e::Desktop desktop;
    fs::path source_root;  // drive D:, which holds the set
    fs::path tree;         // the set copied, a folder of D:
    std::string dos_name;  // its DOS name
    uintmax_t bytes = 0;
    double startup_seconds = 0;

    Corpus() {
        const char* given = std::getenv("TB_BENCH_CORPUS");
        if (given && fs::is_directory(fs::path(given) / "copy")) {
            source_root = fs::absolute(given);
            tree = source_root / "copy";
            dos_name = "COPY";
        } else {
            source_root = desktop.root() / "source";
            tree = source_root / "TREE";
            dos_name = "TREE";
            make(tree, 0);
        }
        for (const auto& e :
             fs::recursive_directory_iterator(tree, fs::directory_options::follow_directory_symlink))
            if (e.is_regular_file()) bytes += e.file_size();
        desktop.file(
            desktop.config() / "TOLBERN.INI",
            "[Desktop]\r\nSaveOnExit=0\r\nConfirmCopy=0\r\n"
            "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
            "Path=C:\\DST\\*.*\r\nMask=*.*\r\n"
            "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
            "Path=D:\\*.*\r\nMask=*.*\r\n");
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) run_shell(false);
        startup_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 3;
    }

    // 4 x 4 x 4 folders, eight files of 256 KB to 1 MB in each of the 85.
    static void make(const fs::path& dir, int level) {
        fs::create_directories(dir);
        std::string block(1 << 20, 'c');
        for (int i = 0; i < 8; ++i) {
            int fd = open((dir / ("FILE" + std::to_string(i) + ".DAT")).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0) continue;
            size_t n = size_t(256 << 10) * size_t(1 + i % 4);
            if (write(fd, block.data(), n) < 0) n = 0;
            close(fd);
        }
        if (level == 3) return;
        for (int i = 0; i < 4; ++i) make(dir / ("DIR" + std::to_string(i)), level + 1);
    }

    fs::path dest() const { return desktop.home() / "DST"; }

    void fresh_dest() {
        fs::remove_all(dest());
        fs::create_directories(dest());
        sync();
    }

    int run_shell(bool copy) {
        std::vector<std::string> lines = {"wait 2500"};
        if (copy)
            lines.insert(lines.end(), {"click-text \"    " + dos_name + " \"", "wait 600",
                                       "menu " + std::to_string(obj_menu_title_file) + " " +
                                           std::to_string(obj_menu_copy_to_other),
                                       "wait 300"});
        lines.push_back("key Ctrl+Q");
        return desktop.run(lines, "--drive D=" + source_root.string());
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void report(benchmark::State& state, double seconds, Corpus& c) {
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = double(c.bytes) / 1e6 / seconds;
}

// One copy by the shell into a fresh target: its seconds, less those of an
// idle start and quit; a negative answer when the shell did not copy.
double shell_copy(Corpus& c) {
    c.fresh_dest();
    auto t0 = std::chrono::steady_clock::now();
    int status = c.run_shell(true);
    double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - c.startup_seconds;
    if (status != 0 || !fs::exists(c.dest() / c.dos_name)) return -1;
    return s > 1e-6 ? s : 1e-6;
}

void BM_ShellCopy(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        double s = shell_copy(c);
        if (s < 0) {
            state.SkipWithError("the shell did not copy the tree");
            break;
        }
        report(state, s, c);
    }
}

// mkdir, then open, read/write with the shell's buffer, set the time, close.
void copy_tree(const fs::path& from, const fs::path& to, std::vector<char>& buffer) {
    fs::create_directory(to);
    for (const auto& e : fs::directory_iterator(from)) {
        fs::path t = to / e.path().filename();
        if (e.is_directory()) {
            copy_tree(e.path(), t, buffer);
            continue;
        }
        int in = open(e.path().c_str(), O_RDONLY);
        int out = open(t.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ssize_t n;
        while (in >= 0 && out >= 0 && (n = read(in, buffer.data(), buffer.size())) > 0)
            if (write(out, buffer.data(), size_t(n)) != n) break;
        struct stat st {};
        if (in >= 0 && fstat(in, &st) == 0) {
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (out >= 0) futimens(out, times);
        }
        if (in >= 0) close(in);
        if (out >= 0) close(out);
    }
}

void BM_ReadWriteLoop(benchmark::State& state) {
    Corpus& c = corpus();
    std::vector<char> buffer(shell_buffer);
    for (auto _ : state) {
        c.fresh_dest();
        auto t0 = std::chrono::steady_clock::now();
        copy_tree(c.tree, c.dest() / "TREE", buffer);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), c);
    }
}

void BM_CpA(benchmark::State& state) {
    Corpus& c = corpus();
    std::string cmd = "cp -a '" + c.tree.string() + "/.' '" + (c.dest() / "TREE").string() + "'";
    for (auto _ : state) {
        c.fresh_dest();
        fs::create_directories(c.dest() / "TREE");
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("cp -a failed");
            break;
        }
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), c);
    }
}

// The shell and the loop in turns, so that both meet the same state of the
// machine and its page cache: the counter is the shell's throughput as a
// share of the loop's over all the turns.
void BM_ShellOverLoop(benchmark::State& state) {
    Corpus& c = corpus();
    std::vector<char> buffer(shell_buffer);
    double loop_s = 0, shell_s = 0;
    for (auto _ : state) {
        c.fresh_dest();
        auto t0 = std::chrono::steady_clock::now();
        copy_tree(c.tree, c.dest() / "TREE", buffer);
        loop_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double s = shell_copy(c);
        if (s < 0) {
            state.SkipWithError("the shell did not copy the tree");
            break;
        }
        shell_s += s;
        state.SetIterationTime(s);
    }
    if (shell_s > 0) state.counters["shell/loop"] = loop_s / shell_s;
}

BENCHMARK(BM_ReadWriteLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellOverLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
