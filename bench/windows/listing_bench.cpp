// Reading, sorting and laying out a folder of 738 entries through the
// program's read_listing and fill_window, against a bare readdir, stat and
// sort of the same folder.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/windows/panel_bench_env.h"
#include "windows/display.h"
#include "windows/listing.h"

namespace {

constexpr int folder_entries = 738;  // with the parent item: the whole entry pool

// Both benchmarks share this fixture: the program reads the folder through window w as FLAT on
// drive C, and the bare loop reads the same files through the host path flat.
struct Folder {
    std::string root;
    std::string flat;
    DirWindow* w = nullptr;
    // The environment has to start first, because the window calls below need the window manager.
    // The empty drive string puts C on the temporary folder, and make fills that folder during the
    // start.
    Folder() {
        bench_env::start("tbpanelbench.", "",
                         [](const std::filesystem::path& at) { make(at.string() + "/FLAT"); });
        root = envfix::root().path().string();
        flat = root + "/FLAT";
        w = &window_pool[0];
        w->handle = wm_window_create(0x1FF, 0, 20, 640, 460);
        w->kind = 0;
        w->text_view = 1;
        w->sort_key = 0;
        w->box_object = 2;
        std::strcpy(w->mask, "*.*");
        wm_window_open(w->handle, 0, 20, 640, 460);
        current_window = uint8_t(w->handle);
    }
    // 718 files of varied sizes and 20 folders, 8.3 names.
    static void make(const std::string& flat) {
        mkdir(flat.c_str(), 0755);
        uint32_t seed = 20240601;
        for (int i = 0; i < folder_entries - 20; ++i) {
            // A linear congruential step from a fixed seed, wrapping at 32 bits, so each run gets
            // the same names and sizes.
            seed = seed * 1103515245u + 12345u;
            char name[32];
            // The two varying extension letters repeat after 676 files, so entries 0 and 676 both
            // end in AAX and only the number tells them apart. seed >> 17 is at most 32767, which
            // fits the five digits.
            std::snprintf(name, sizeof name, "/F%05u.%c%c%c", unsigned(seed >> 17) % 100000,
                          'A' + int(i % 26), 'A' + int((i / 26) % 26), 'X');
            int fd = open((flat + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                // Sets a size below 64 KiB without writing any data.
                if (ftruncate(fd, off_t((seed >> 8) % 65536)) != 0) bench_env::fail("cannot size a file");
                close(fd);
            }
        }
        for (int i = 0; i < 20; ++i) mkdir((flat + "/SUB" + std::to_string(i)).c_str(), 0755);
    }
};

Folder& folder() {
    // Built on the first call, which both benchmarks make ahead of their timed loops.
    static Folder f;
    return f;
}

void BM_ProgramReadSortLayout(benchmark::State& state) {
    Folder& f = folder();
    DirWindow* w = f.w;
    Rect work;
    wm_window_get(w->handle, 4, &work.x, &work.y, &work.w, &work.h);
    int16_t key = int16_t(state.range(0));
    for (auto _ : state) {
        w->sort_key = key;
        w->listing = new_listing('C', "FLAT", "*", "*");
        read_listing(w);
        fill_window(w, &work);
        benchmark::DoNotOptimize(w->listing->entry_count);
        // Checking and freeing are kept out of the measured time. A whole listing has 739 entries:
        // the 738 in the folder and the parent item.
        state.PauseTiming();
        if (w->listing->entry_count != folder_entries + 1)
            state.SkipWithError("the folder was not read whole");
        free_listing(w->listing);
        w->listing = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}

struct HostEntry {
    // Eight characters, a dot, three more and the terminator.
    char name[13];
    uint8_t folder;
    uint32_t size;
    int64_t mtime;
};

// What any listing of the folder must do at least: read the names, stat
// each entry relative to the open folder, and sort by name.
void BM_ReaddirStatSort(benchmark::State& state) {
    Folder& f = folder();
    std::vector<HostEntry> entries;
    // Room is reserved before the loop so that no iteration pays for the vector growing.
    entries.reserve(folder_entries + 2);
    for (auto _ : state) {
        entries.clear();
        int fd = open(f.flat.c_str(), O_RDONLY | O_DIRECTORY);
        DIR* d = fdopendir(fd);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
            HostEntry h;
            std::snprintf(h.name, sizeof h.name, "%.12s", e->d_name);
            h.folder = S_ISDIR(st.st_mode);
            h.size = uint32_t(st.st_size);
            h.mtime = st.st_mtime;
            entries.push_back(h);
        }
        // closedir also closes fd, which fdopendir took over.
        closedir(d);
        std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
            // The flag is 0 or 1, so the descending order puts folders ahead of files.
            if (a.folder != b.folder) return a.folder > b.folder;
            return std::strcmp(a.name, b.name) < 0;
        });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}

BENCHMARK(BM_ReaddirStatSort);
BENCHMARK(BM_ProgramReadSortLayout)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
