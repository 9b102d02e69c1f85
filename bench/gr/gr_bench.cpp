// Speed of the graphics device and of presenting frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "display/display.h"
#include "gr/device.h"
#include "tests/support/env_fixture.h"

namespace {

struct Screen {
    Screen() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        envfix::start_once(envfix::Setup{.display = envfix::Display::bare});
        // A window display is optional: without it the frame is not presented.
        std::string error;
        display::Options o;
        o.kind = display::Kind::window;
        window = display::open(o, &error);
    }
    bool window = false;
};
Screen& screen() {
    static Screen s;
    return s;
}

const gr::Rect all{0, 0, 640, 480};

void BM_FillScreenSolid(benchmark::State& st) {
    screen();
    int c = 0;
    for (auto _ : st) gr::fill_rect(all, gr::Fill{1, 1, ++c & 15, gr::Mode::replace}, all);
}
BENCHMARK(BM_FillScreenSolid);

void BM_FillScreenPattern(benchmark::State& st) {
    screen();
    gr::Mode mode = gr::Mode(st.range(0));
    for (auto _ : st) gr::fill_rect(all, gr::Fill{2, 4, 3, mode}, all);
}
BENCHMARK(BM_FillScreenPattern)->Arg(1)->Arg(2)->Arg(3);

void BM_ScreenOfText(benchmark::State& st) {
    screen();
    char line[80];
    for (int i = 0; i < 80; ++i) line[i] = char(0x20 + i);
    for (auto _ : st)
        for (int row = 0; row < 30; ++row)
            gr::text(0, row * 16, line, 80, gr::Font::large, 1, 0, gr::Mode::replace, all);
    st.SetItemsProcessed(st.iterations() * 80 * 30);
}
BENCHMARK(BM_ScreenOfText);

void BM_CopyRaster64(benchmark::State& st) {
    screen();
    std::vector<uint16_t> bits(4 * 4 * 64, 0x5A5A);
    MemoryForm f{bits.data(), 64, 64, 4, 0, 4, {}};
    for (auto _ : st) gr::copy_raster(&f, nullptr, 3, gr::Rect{0, 0, 64, 64}, 100, 100, all);
}
BENCHMARK(BM_CopyRaster64);

void BM_CopyRasterMono64(benchmark::State& st) {
    screen();
    std::vector<uint16_t> bits(4 * 64, 0x5A5A);
    MemoryForm f{bits.data(), 64, 64, 4, 0, 1, {}};
    for (auto _ : st)
        gr::copy_raster_mono(&f, nullptr, gr::Mode::transparent, 1, 0, gr::Rect{0, 0, 64, 64}, 100, 100, all);
}
BENCHMARK(BM_CopyRasterMono64);

void BM_ConvertFrame(benchmark::State& st) {
    screen();
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : st) {
        display::convert_frame(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t(out.size() * 4));
}
BENCHMARK(BM_ConvertFrame);

// What converting is measured against: copying the converted frame.
void BM_MemcpyConvertedFrame(benchmark::State& st) {
    std::vector<uint32_t> a(640 * 480, 0xFF00FF00u), b(640 * 480);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t(a.size() * 4));
}
BENCHMARK(BM_MemcpyConvertedFrame);

// Presenting after a one-pixel change: the changed row is found, converted,
// scaled and sent (SDL's dummy driver: nothing reaches a screen).
void BM_PresentFrame(benchmark::State& st) {
    if (!screen().window) {
        st.SkipWithError("no window display");
        return;
    }
    for (auto _ : st) {
        gr::fill_rect(gr::Rect{0, 0, 1, 1}, gr::Fill{1, 1, 1, gr::Mode::xor_}, all);
        display::present(true);
    }
}
BENCHMARK(BM_PresentFrame);

// Presenting a frame of which every row changed, at the window's scale 2:
// the display's own work, without an X server taking the frame (the window
// benchmark has that).
void BM_PresentWholeFrameScale2(benchmark::State& st) {
    if (!screen().window) {
        st.SkipWithError("no window display");
        return;
    }
    for (auto _ : st) {
        st.PauseTiming();
        gr::fill_rect(all, gr::Fill{1, 1, 1, gr::Mode::xor_}, all);
        st.ResumeTiming();
        display::present(true);
    }
    st.SetBytesProcessed(st.iterations() * int64_t(1280 * 960 * 4));
}
BENCHMARK(BM_PresentWholeFrameScale2)->Unit(benchmark::kMicrosecond);

// What presenting is measured against: copying a frame of the window's size.
void BM_MemcpyScaledFrame(benchmark::State& st) {
    std::vector<uint32_t> a(1280 * 960, 0xFF00FF00u), b(1280 * 960);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t(a.size() * 4));
}
BENCHMARK(BM_MemcpyScaledFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
