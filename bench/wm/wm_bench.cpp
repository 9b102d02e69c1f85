// Drawing speed of the window manager: a tree of 200 icons, and a full
// redraw of a 640x480 desktop with two windows of 100 objects each, drawn
// the way the shell does it (redraw messages, visible rectangle lists).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/wm.h"
#include "tests/support/env_fixture.h"
#include "wm/wm_internal.h"
#include "wm/wm_trap.h"

namespace {

uint8_t icon_mask[32 * 4];
uint8_t icon_image[32 * 4];

void setup() {
    // The library may call a benchmark function several times while it settles the iteration
    // count, so the start must happen on the first call only.
    static bool done = false;
    if (done) return;
    done = true;
    envfix::start_once(envfix::Setup{.display = envfix::Display::headless, .wm = true});
    for (int i = 0; i < 32 * 4; ++i) {
        icon_mask[i] = 0xFF;
        // The product wraps at 256, giving uneven bytes: i = 7 makes 259, stored as 3.
        icon_image[i] = uint8_t(i * 37);
    }
}

// A root box holding `count` icons in a grid of cells.
struct IconTree {
    // All three vectors get their final size at once, because tree objects point into icons and
    // icon records point into names; growing either later would leave those pointers dangling.
    std::vector<TreeObject> t;
    std::vector<IconRecord> icons;
    std::vector<std::string> names;
    IconTree(int count, int x, int y, int w, int h)
        : t(size_t(count) + 1), icons(size_t(count)), names(size_t(count)) {
        t[0] = TreeObject{-1,         1,          int16_t(count), obj_box,    0,         0,
                          0x00001070, int16_t(x), int16_t(y),     int16_t(w), int16_t(h)};
        // w must be at least 64, or cols is 0 and the divisions below fail. At 640 wide there are
        // 10 columns, so icon 23 lands at x 192, y 88.
        int cols = w / 64;
        for (int i = 0; i < count; ++i) {
            names[size_t(i)] = "FILE" + std::to_string(i) + ".TXT";
            IconRecord& r = icons[size_t(i)];
            r = IconRecord{icon_mask, icon_image, &names[size_t(i)][0], 0x1000, 0, 0, 16, 0, 32, 32, 0, 34,
                           64,        8};
            TreeObject& o = t[size_t(i) + 1];
            // The root is object 0, so icon i is object i + 1 and its next sibling is i + 2.
            o = TreeObject{int16_t(i + 2),
                           -1,
                           -1,
                           obj_icon,
                           0,
                           0,
                           reinterpret_cast<uintptr_t>(&r),
                           int16_t((i % cols) * 64),
                           int16_t((i / cols) * 44),
                           64,
                           44};
        }
        // The last icon has no sibling: its link returns to the root, and fl_last marks the end of
        // the tree.
        t[size_t(count)].next_link = 0;
        t[size_t(count)].object_flags |= fl_last;
    }
};

void BM_Draw200Icons(benchmark::State& state) {
    setup();
    IconTree tree(200, 0, 20, 640, 460);
    for (auto _ : state) {
        wm_object_draw(tree.t.data(), 0, 8, 0, 0, 640, 480);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Draw200Icons)->Unit(benchmark::kMillisecond);

void BM_FullDesktopRedraw(benchmark::State& state) {
    setup();
    int a = wm_window_create(0x0FFF, 0, 20, 640, 460);
    int b = wm_window_create(0x0FFF, 0, 20, 640, 460);
    wm_window_open(int16_t(a), 10, 30, 400, 300);
    wm_window_open(int16_t(b), 220, 160, 410, 310);
    int16_t x, y, w, h;
    // Each tree is laid over its window's work area, so the icons move with the window's place.
    wm_window_get(int16_t(a), 4, &x, &y, &w, &h);
    IconTree ta(100, x, y, w, h);
    wm_window_get(int16_t(b), 4, &x, &y, &w, &h);
    IconTree tb(100, x, y, w, h);
    int16_t msg[8], mx, my, bs, ks, k, c;
    for (auto _ : state) {
        // Marks the whole screen for redrawing; the loop below then answers messages until a wait
        // returns without bit 0x10.
        wm::redraw_area(wm::screen_rect());
        while (wm_wait_events(0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &bs, &ks, &k,
                              &c) &
               0x10) {
            if (msg[0] != 20 || msg[3] == 0) continue;
            TreeObject* t = msg[3] == a ? ta.t.data() : tb.t.data();
            int16_t r[4];
            // Code 11 fetches the first visible rectangle and code 12 each following one; an empty
            // rectangle ends the list.
            wm_window_get(msg[3], 11, &r[0], &r[1], &r[2], &r[3]);
            while (r[2] > 0 && r[3] > 0) {
                wm_object_draw(t, 0, 8, r[0], r[1], r[2], r[3]);
                wm_window_get(msg[3], 12, &r[0], &r[1], &r[2], &r[3]);
            }
        }
        benchmark::ClobberMemory();
    }
    // The function may run more than once, so its windows must not pile up on the desktop.
    wm_window_delete(int16_t(a));
    wm_window_delete(int16_t(b));
}
BENCHMARK(BM_FullDesktopRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
