// The desktop picture and the screen saver against a frame (16.7 ms): a
// full-screen 16-colour desktop picture drawn behind the desktop, and one
// saver step (blank the old place, jump, draw) for the shipped saver
// picture and for a full-screen one.
#include <benchmark/benchmark.h>

#include "aux/saver.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "imaging/bitmaps.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "tests/support/env_fixture.h"
#include "toolkit/graphics.h"

namespace {

MemoryForm* picture(const char* name) {
    static bool started = false;
    if (!started) {
        envfix::Setup s{.drives = {{'C'}},
                        .shipped = {".BMP"},
                        .display = envfix::Display::headless,
                        .wm = true,
                        .workstation = true,
                        .metrics = true};
        s.host.headless = true;
        envfix::start_once(s);
        copy_text(start_dir, "C:\\", start_dir_size);
        desktop_work_rect = {0, screen_metrics.bar_h, screen_metrics.screen_w,
                             int16_t(screen_metrics.screen_h - screen_metrics.bar_h)};
        started = true;
    }
    return load_bitmap(name, 0);
}

void BM_FullScreenDesktopPicture(benchmark::State& state) {
    MemoryForm* form = picture("HILLS.BMP");
    if (!form) {
        state.SkipWithError("no picture");
        return;
    }
    form->reserved[0] = 1;
    // Handing the picture over repaints the whole desktop with it.
    for (auto _ : state) wm_set_backdrop(form);
    wm_set_backdrop(nullptr);
    state.counters["pixels"] = double(form->width) * form->height;
    free_bitmap(form);
}
BENCHMARK(BM_FullScreenDesktopPicture)->Unit(benchmark::kMicrosecond);

void saver_steps(benchmark::State& state, const char* name) {
    MemoryForm* form = picture(name);
    if (!form) {
        state.SkipWithError("no picture");
        return;
    }
    Rect r = {desktop_work_rect.x, desktop_work_rect.y, form->width, form->height};
    draw_bitmap(form, r.x, r.y);
    for (auto _ : state) {
        gr_set_fill_colour(1);
        fill_rect(mode_replace, 1, 0, r.x, r.y, r.w, r.h);
        move_saver_bitmap(&r);
        draw_bitmap(form, r.x, r.y);
    }
    state.counters["pixels"] = double(form->width) * form->height;
    free_bitmap(form);
}

void BM_SaverStep(benchmark::State& state) { saver_steps(state, "STARS.BMP"); }
BENCHMARK(BM_SaverStep)->Unit(benchmark::kMicrosecond);

void BM_SaverStepFullScreenPicture(benchmark::State& state) { saver_steps(state, "HILLS.BMP"); }
BENCHMARK(BM_SaverStepFullScreenPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
