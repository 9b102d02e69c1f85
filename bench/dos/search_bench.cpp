// Searches of the stand-in DOS against the host's own listing calls:
// find-first/next over 739 and 20,000 entries (with aliases) against
// readdir and stat of the same folder, and a drive-tree walk of 5,000
// folders against a readdir walk that, like find -type d, uses d_type.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "abi/trap.h"
#include "dos/dos.h"
#include "dos/internal.h"
#include "tests/support/env_fixture.h"

namespace {

// Makes the folders that the benchmarks list and walk, once, while the environment starts. It
// holds only the host path of drive C's root; the host calls build their paths on it, while the
// DOS calls reach the same folders as C:\.
struct Tree {
    std::string root;
    Tree() {
        envfix::Setup s{.name = "tbdosbench.", .drives = {{'C'}}, .config = "config"};
        s.host.ems_pages = 0;
        s.seed = [](const std::filesystem::path& at) {
            std::string r = at.string();
            make_files(r, "f739", 739);
            make_files(r, "f20000", 20000);
            // 20 folders of 250 folders, a few files in each of the 20.
            mkdir((r + "/tree").c_str(), 0755);
            for (int i = 0; i < 20; ++i) {
                std::string top = r + "/tree/branch" + std::to_string(i);
                mkdir(top.c_str(), 0755);
                for (int j = 0; j < 5; ++j) touch(top + "/file" + std::to_string(j) + ".txt");
                // With the 20 branch folders this gives 20 + 20 * 250 = 5,020 folders, the item
                // count that the tree scans report. The names are longer than eight characters, so
                // none is a plain 8.3 name.
                for (int j = 0; j < 250; ++j) mkdir((top + "/Sub Folder " + std::to_string(j)).c_str(), 0755);
            }
            // This comes last because making an entry renews its folder's modification time, which
            // would undo the ageing.
            age(r);
        };
        envfix::start_once(s);
        root = envfix::root().path().string();
    }
    static void touch(const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0644)); }
    // Folders changed in the last second are read again on every use.
    static void age(const std::string& p) {
        nftw(
            p.c_str(),
            [](const char* q, const struct stat* st, int type, FTW*) {
                if (type == FTW_D) {
                    // Both times, access first and then modification, move back 100 seconds and
                    // lose their fraction. That puts each folder well outside the one-second
                    // window.
                    timespec ts[2] = {{st->st_atime - 100, 0}, {st->st_mtime - 100, 0}};
                    utimensat(AT_FDCWD, q, ts, 0);
                }
                return 0;
            },
            32, FTW_PHYS);
    }
    static void make_files(const std::string& root, const char* name, int n) {
        std::string dir = root + "/" + name;
        mkdir(dir.c_str(), 0755);
        // Half are valid 8.3 names, half need an alias.
        for (int i = 0; i < n; ++i)
            touch(dir + (i % 2 ? "/f" + std::to_string(i) + ".dat"
                               : "/Long File Name " + std::to_string(i) + ".data"));
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

// Makes one DOS call: ax holds the function number in its high byte, p goes in as DS:DX and cx as
// the attribute mask. The registers come back by value, so callers can test carry for the end of a
// search.
TrapRegs call(uint16_t ax, const void* p = nullptr, uint16_t cx = 0) {
    TrapRegs r{};
    r.ax = ax;
    r.cx = cx;
    r.ds_dx = const_cast<void*>(p);
    trap_21(&r);
    return r;
}

// Counts the matches of a pattern. Function 1Ah first names rec as the transfer area; 4Eh then
// fills it with the first match, and 4Fh continues from the search state kept there. Carry ends
// the loop, so a pattern without a match gives 0.
int find_all(const char* pattern, uint16_t mask) {
    uint8_t rec[43];
    call(0x1A00, rec);
    int n = 0;
    for (TrapRegs r = call(0x4E00, pattern, mask); !r.carry; r = call(0x4F00)) ++n;
    return n;
}

// Counts the entries that stat accepts. The host also lists "." and "..", so a folder of 739 files
// gives 741.
int readdir_stat(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0) ++n;
    }
    closedir(d);
    return n;
}

void BM_FindFirstNext(benchmark::State& state, const char* name, bool cold) {
    std::string dir = tree().root + "/" + name;
    // The second character tells the two folders apart: '7' is f739, anything else f20000. The DOS
    // path is spelled in capitals.
    std::string pattern = std::string("C:\\") + (name[1] == '7' ? "F739" : "F20000") + "\\*.*";
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            // Reported with the clock stopped, so a cold pass times the search and what it has to
            // read again, but not this call.
            dos::folder_changed(dir);
            state.ResumeTiming();
        }
        // Mask 0x16 adds hidden (0x02), system (0x04) and directory (0x10) entries to the plain
        // files.
        benchmark::DoNotOptimize(find_all(pattern.c_str(), 0x16));
    }
    state.SetItemsProcessed(state.iterations() * (name[1] == '7' ? 739 : 20000));
}

// The name cache alone: the folder read again and its names decided.
void BM_NameCache(benchmark::State& state, const char* name) {
    std::string dir = tree().root + "/" + name;
    for (auto _ : state) {
        // Unlike in the cold search, this call is inside the timed part.
        dos::folder_changed(dir);
        benchmark::DoNotOptimize(dos::folder_entries(dir));
    }
    state.SetItemsProcessed(state.iterations() * (name[1] == '7' ? 739 : 20000));
}

// The host's listing alone: getdents of the folder.
void BM_Readdir(benchmark::State& state, const char* name) {
    std::string dir = tree().root + "/" + name;
    for (auto _ : state) {
        int n = 0;
        DIR* d = opendir(dir.c_str());
        while (readdir(d)) ++n;
        closedir(d);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * (name[1] == '7' ? 739 : 20000));
}

void BM_ReaddirStat(benchmark::State& state, const char* name) {
    std::string dir = tree().root + "/" + name;
    for (auto _ : state) benchmark::DoNotOptimize(readdir_stat(dir));
    state.SetItemsProcessed(state.iterations() * (name[1] == '7' ? 739 : 20000));
}

// The drive tree's walk: one record per level, folders only taken.
int dos_walk(char* path, size_t len, int depth) {
    // Each level needs its own record, since a search's state lives in it and the levels above are
    // still in the middle of theirs.
    uint8_t rec[43];
    call(0x1A00, rec);
    // All levels share one path buffer, and len is the length of this level's folder in it. The
    // five bytes include the closing zero.
    std::memcpy(path + len, "\\*.*", 5);
    int n = 0;
    for (TrapRegs r = call(0x4E00, path, 0x16); !r.carry; r = call(0x4F00)) {
        const char* name = reinterpret_cast<char*>(rec + 30);
        // Byte 21 of the record is the attribute and the name starts at byte 30. Skipping names
        // with a leading dot keeps the walk from entering "." and "..".
        if (!(rec[21] & 0x10) || name[0] == '.') continue;
        ++n;
        // Depths 0 to 9 are listed; a folder found at depth 9 is counted but not entered.
        if (depth < 9) {
            // For "C:\TREE" (7) and a name of seven letters such as BRANCH0, the new length is 7 +
            // 1 + 7 = 15.
            size_t l = len + 1 + strlen(name);
            path[len] = '\\';
            std::strcpy(path + len + 1, name);
            n += dos_walk(path, l, depth + 1);
            // The deeper level left the transfer area on its own record. Without this, the next
            // 4Fh would not continue this level's search.
            call(0x1A00, rec);
        }
        path[len] = 0;
    }
    return n;
}

// Counts the folders below an open one. It takes over dirfd: fdopendir hands it to the stream and
// closedir closes it, so callers must not close it themselves.
int readdir_walk(int dirfd) {
    int n = 0;
    DIR* d = fdopendir(dirfd);
    while (dirent* e = readdir(d)) {
        if (e->d_type != DT_DIR || e->d_name[0] == '.') continue;
        ++n;
        // Opening relative to dirfd needs no path building; dirfd stays valid until closedir. A
        // folder that cannot be opened is still counted.
        int sub = openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY);
        if (sub >= 0) n += readdir_walk(sub);
    }
    closedir(d);
    return n;
}

void BM_TreeScanDos(benchmark::State& state, bool cold) {
    char path[512];
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            // Called with the clock stopped, so that the cold run times only the walk that
            // follows.
            dos::names_stop();
            state.ResumeTiming();
        }
        // The walk writes into this buffer, so the start path is set anew for each pass.
        std::strcpy(path, "C:\\TREE");
        benchmark::DoNotOptimize(dos_walk(path, strlen(path), 0));
    }
    state.SetItemsProcessed(state.iterations() * 5020);
}

void BM_TreeScanReaddir(benchmark::State& state) {
    std::string dir = tree().root + "/tree";
    for (auto _ : state) benchmark::DoNotOptimize(readdir_walk(open(dir.c_str(), O_RDONLY | O_DIRECTORY)));
    state.SetItemsProcessed(state.iterations() * 5020);
}

// find -type d itself, output to /dev/null.
void BM_TreeScanFindCommand(benchmark::State& state) {
    std::string dir = tree().root + "/tree";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(dir.c_str()), const_cast<char*>("-type"),
                    const_cast<char*>("d"), nullptr};
    for (auto _ : state) {
        pid_t pid;
        // posix_spawnp returns the error number itself, so anything but 0 means no child to wait
        // for. The break still reaches the clean-up below.
        if (posix_spawnp(&pid, "find", &fa, nullptr, argv, environ) != 0) {
            state.SkipWithError("find cannot be started");
            break;
        }
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
    state.SetItemsProcessed(state.iterations() * 5020);
}

// The second argument only names the case in the report; those after it are passed to the
// function.
BENCHMARK_CAPTURE(BM_Readdir, f739, "f739");
BENCHMARK_CAPTURE(BM_NameCache, f739, "f739");
BENCHMARK_CAPTURE(BM_ReaddirStat, f739, "f739");
BENCHMARK_CAPTURE(BM_FindFirstNext, f739, "f739", false);
BENCHMARK_CAPTURE(BM_FindFirstNext, f739_cold, "f739", true);
BENCHMARK_CAPTURE(BM_Readdir, f20000, "f20000");
BENCHMARK_CAPTURE(BM_NameCache, f20000, "f20000");
BENCHMARK_CAPTURE(BM_ReaddirStat, f20000, "f20000");
BENCHMARK_CAPTURE(BM_FindFirstNext, f20000, "f20000", false);
BENCHMARK_CAPTURE(BM_FindFirstNext, f20000_cold, "f20000", true);
// The work is done in a child process, whose processor time is not counted here, so elapsed time
// is what must be measured.
BENCHMARK(BM_TreeScanFindCommand)->UseRealTime();
BENCHMARK(BM_TreeScanReaddir);
BENCHMARK_CAPTURE(BM_TreeScanDos, cached, false);
BENCHMARK_CAPTURE(BM_TreeScanDos, cold, true);

}  // namespace

BENCHMARK_MAIN();
