// Finding '*.TXT' over a drive through the program's run_search against
// find -name '*.TXT' over the same folders.  The corpus is the tree/ part
// of the benchmark corpus (5,000 folders, ten levels), found through
// TB_BENCH_CORPUS; without it the benchmark makes a smaller tree of the
// same kind.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/find.h"
#include "platform/wm.h"
#include "tests/support/env_fixture.h"
#include "tests/support/panels.h"
#include "toolkit/fixup.h"
#include "toolkit/objects.h"
#include "windows/text_utils.h"

#include "resource_names.h"

extern char** environ;

namespace {

struct Corpus {
    std::string tree;
    TreeObject* dialog = nullptr;
    ListHeader header{};

    Corpus() {
        const char* given = std::getenv("TB_BENCH_CORPUS");
        envfix::Setup s{.name = "tbfindbench.",
                        .drives = {{'C'}},
                        .shipped = {".RSC"},
                        .display = envfix::Display::headless,
                        .wm = true,
                        .workstation = true,
                        .metrics = true,
                        .resources = {"TOLBERN.RSC"}};
        if (given && std::filesystem::is_directory(std::filesystem::path(given) / "tree"))
            s.drives[0].folder = (std::filesystem::path(given) / "tree").string();
        else
            s.seed = [](const std::filesystem::path& at) { make(at.string(), 0); };
        s.host.headless = true;
        s.host.ems_pages = 0;
        envfix::start_once(s);
        envfix::start_panels();
        if (!fix_up_resource()) return;
        std::filesystem::path folder = s.drives[0].folder;
        tree = folder.is_absolute() ? folder.string() : envfix::root().path().string();
        void* t = nullptr;
        wm_resource_address(rt_tree, tree_find_files, &t);
        dialog = static_cast<TreeObject*>(t);
        if (!dialog) return;
        auto* box = reinterpret_cast<ControlRecord*>(control_record_of(dialog, obj_find_files_list));
        box->list.list = &header;
        set_object_text(dialog, obj_find_files_pattern, "*       TXT");
        set_object_text(dialog, obj_find_files_drive, "C");
    }
    // Four folders per folder, five levels, ten small files in each, one
    // in three a .TXT.
    static void make(const std::string& dir, int level) {
        for (int i = 0; i < 10; ++i) {
            std::string name = dir + "/FILE" + std::to_string(i) + (i % 3 ? ".DAT" : ".TXT");
            int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) close(fd);
        }
        if (level == 5) return;
        for (int i = 0; i < 4; ++i) {
            std::string sub = dir + "/DIR" + std::to_string(level) + std::to_string(i);
            mkdir(sub.c_str(), 0755);
            make(sub, level + 1);
        }
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_ProgramFind(benchmark::State& state) {
    Corpus& c = corpus();
    if (!c.dialog) {
        state.SkipWithError("the find dialog is missing");
        return;
    }
    set_object_text(c.dialog, obj_find_files_pattern, state.range(0) ? "*       TXT" : "*       XYZ");
    int found = 0;
    for (auto _ : state) found = run_search(c.dialog);
    free_results();
    state.counters["files"] = found;
}

void BM_FindName(benchmark::State& state) {
    Corpus& c = corpus();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(c.tree.c_str()), const_cast<char*>("-name"),
                    const_cast<char*>("*.TXT"), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "find", &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("find cannot be started");
            break;
        }
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
}

BENCHMARK(BM_FindName)->UseRealTime()->Unit(benchmark::kMillisecond);
// Arg 1: '*.TXT', which stops when the results use up DOS memory's block
// table; arg 0: a pattern nothing matches, the whole walk of the drive.
BENCHMARK(BM_ProgramFind)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
