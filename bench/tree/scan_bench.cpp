// A drive-tree scan through the program's open_tree against find -type d
// over the same folders.  The corpus (5,000 folders in 55,000 entries, ten
// levels deep) is the tree/ part of the benchmark corpus, found through
// TB_BENCH_CORPUS; without it the benchmark makes a smaller tree of the
// same shape.  The tree of 5,000 lines needs more entries than the pool's
// 739: for the measurement only, the free list is widened with entries of
// the benchmark's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/windows/panel_bench_env.h"

extern char** environ;

namespace {

struct Corpus {
    std::string root;  // mounted as drive C
    std::string tree;  // the folders scanned
    int folders = 0;
    std::vector<FileEntry> extra;

    Corpus() {
        const char* given = std::getenv("TB_BENCH_CORPUS");
        std::string drive;
        std::function<void(const std::filesystem::path&)> seed;
        if (given && std::filesystem::is_directory(std::filesystem::path(given) / "tree"))
            drive = (std::filesystem::path(given) / "tree").string();
        else
            seed = [this](const std::filesystem::path& at) { make(at.string(), 0); };
        bench_env::start("tbtreebench.", drive, seed);
        root = drive.empty() ? envfix::root().path().string() : drive;
        tree = root;
        for (auto it = std::filesystem::recursive_directory_iterator(root);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_directory()) ++folders;
        extra.resize(size_t(folders) + 16);
    }
    // 1,000 folders in 11,000 entries: four folders per folder, five levels,
    // ten small files in each.
    int make(const std::string& dir, int level) {
        int n = 0;
        for (int i = 0; i < 10; ++i) {
            int fd = open((dir + "/FILE" + std::to_string(i) + ".DAT").c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) close(fd);
        }
        if (level == 5) return 0;
        for (int i = 0; i < 4 && folders_made < 1000; ++i) {
            std::string sub = dir + "/DIR" + std::to_string(level) + std::to_string(i);
            mkdir(sub.c_str(), 0755);
            ++folders_made;
            n += 1 + make(sub, level + 1);
        }
        return n;
    }
    int folders_made = 0;
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

// The pool as start-up leaves it, with the benchmark's entries after it.
void widen_pool(Corpus& c) {
    init_entry_pool();
    for (FileEntry& e : c.extra) {
        e.line_kind = 0;
        free_entry(&e);
    }
}

void BM_ProgramTreeScan(benchmark::State& state) {
    Corpus& c = corpus();
    static DirListing* l = alloc_listing();
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        widen_pool(c);
        init_tree_cache();
        l->first_entry = nullptr;
        std::strcpy(l->path_spec, "C:\\*.*");
        state.ResumeTiming();
        if (!open_tree(l, 0)) {
            state.SkipWithError("the scan did not finish");
            break;
        }
        state.PauseTiming();
        lines = -1;
        for (FileEntry* e = l->first_entry; e; e = e->next) ++lines;
        state.ResumeTiming();
    }
    if (lines != c.folders) state.SkipWithError("the tree lacks folders");
    tree_cache[2] = nullptr;
    l->first_entry = nullptr;
    state.counters["folders"] = lines;
    state.SetItemsProcessed(state.iterations() * c.folders);
}

// One `find -type d` over the tree: false when it cannot be started.
bool run_find(Corpus& c) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(c.tree.c_str()), const_cast<char*>("-type"),
                    const_cast<char*>("d"), nullptr};
    pid_t pid;
    bool started = posix_spawnp(&pid, "find", &fa, nullptr, argv, environ) == 0;
    if (started) {
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
    return started;
}

// The scan and find in turns, so that both meet the same state of the
// machine: the counter is the scan's time as a share of find's over all
// the turns.
void BM_ScanOverFind(benchmark::State& state) {
    Corpus& c = corpus();
    static DirListing* l = alloc_listing();
    double find_s = 0, scan_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!run_find(c)) {
            state.SkipWithError("find cannot be started");
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        widen_pool(c);
        init_tree_cache();
        l->first_entry = nullptr;
        std::strcpy(l->path_spec, "C:\\*.*");
        auto t2 = std::chrono::steady_clock::now();
        if (!open_tree(l, 0)) {
            state.SkipWithError("the scan did not finish");
            break;
        }
        auto t3 = std::chrono::steady_clock::now();
        find_s += std::chrono::duration<double>(t1 - t0).count();
        scan_s += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
    }
    tree_cache[2] = nullptr;
    l->first_entry = nullptr;
    if (find_s > 0) state.counters["scan/find"] = scan_s / find_s;
}

// The first scan of a run, before the DOS layer knows any folder: one
// turn, run alone in a fresh process (--benchmark_filter=FirstScan),
// several times.
void BM_FirstScanOverFind(benchmark::State& state) { BM_ScanOverFind(state); }

void BM_FindTypeD(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state)
        if (!run_find(c)) {
            state.SkipWithError("find cannot be started");
            break;
        }
    state.counters["folders"] = c.folders;
    state.SetItemsProcessed(state.iterations() * c.folders);
}

BENCHMARK(BM_FirstScanOverFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindTypeD)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramTreeScan)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOverFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
