// Loading the shipped resource file (checks, fix-up to pointers, one
// block), and compiling its sources.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res/loader.h"
#include "rsc/compiler.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error, and the load benchmark
// relies on this to notice a resource file that is not there.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void BM_LoadTolbernRsc(benchmark::State& state) {
    std::vector<uint8_t> b = read_file(std::string(TB_BINARY_DIR) + "/share/tolbern/TOLBERN.RSC");
    if (b.empty()) {
        state.SkipWithError("TOLBERN.RSC is not built");
        return;
    }
    for (auto _ : state) {
        std::string error;
        void* block = res::load_bytes_cell(b.data(), b.size(), 8, 16, &error);
        benchmark::DoNotOptimize(block);
        // Each pass gives its block back before the next load, so blocks do not pile up over the
        // iterations; the time reported therefore covers loading and unloading together.
        res::unload(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_LoadTolbernRsc);

void BM_CompileTolbernSources(benchmark::State& state) {
    std::vector<std::string> sources;
    // Only the paths are gathered here, before the timing starts. The directory iterator promises
    // no particular order.
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(TB_SOURCE_DIR) + "/resources/tolbern"))
        if (e.path().extension() == ".yaml") sources.push_back(e.path().string());
    for (auto _ : state) {
        // Output and error list are new in each pass, so nothing carries over from the last
        // compilation.
        std::vector<uint8_t> out;
        std::vector<std::string> errors;
        benchmark::DoNotOptimize(rsc::compile_files(sources, rsc::Options{}, &out, &errors));
    }
}
BENCHMARK(BM_CompileTolbernSources)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
