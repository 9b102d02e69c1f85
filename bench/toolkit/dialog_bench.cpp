// Opening a dialog and moving its focus: the largest dialog tree of the
// shipped resource file (after fix-up) centred, reserved and drawn, and a
// dialog run of 100 Tab presses ended by Esc.
#include <benchmark/benchmark.h>

#include "abi/keys.h"
#include "display/display.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "tests/support/env_fixture.h"
#include "toolkit/dialog.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "toolkit/objects.h"

namespace {

// Counts up to and including the object flagged fl_last: a flag at index 4 gives 5. The bound of
// 2000 stops the walk in a tree that lacks the flag.
int object_count(const TreeObject* t) {
    int n = 0;
    while (n < 2000 && !(t[n].object_flags & fl_last)) ++n;
    return n + 1;
}

// The tree with the most objects, among those with a cancel object when
// `cancellable` (Esc must end the Tab run).
TreeObject* largest_tree(bool cancellable) {
    // Both benchmarks come through here, but the resource is fixed up once per process. The flag
    // is set only after success, so a failed fix-up answers null and is tried again on the next
    // call.
    static bool fixed = false;
    if (!fixed) {
        envfix::Setup s{.drives = {{'C'}},
                        .shipped = {".RSC"},
                        .display = envfix::Display::headless,
                        .wm = true,
                        .workstation = true,
                        .metrics = true,
                        .resources = {"TOLBERN.RSC"}};
        s.host.headless = true;
        envfix::start_once(s);
        if (!fix_up_resource()) return nullptr;
        fixed = true;
    }
    TreeObject* best = nullptr;
    int most = 0;
    for (int16_t i = 1; i < 64; ++i) {
        void* t = nullptr;
        // The first index without a tree ends the search, so trees are expected to be numbered
        // without gaps from 1.
        if (!wm_resource_address(rt_tree, i, &t) || !t) break;
        TreeObject* tree = static_cast<TreeObject*>(t);
        if (cancellable && find_by_flags(tree, 0, 0, fl_cancel) <= 0) continue;
        int n = object_count(tree);
        // Of trees equal in size the first one stays.
        if (n > most) {
            most = n;
            best = tree;
        }
    }
    return best;
}

void push_key(int code) {
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    e.key = code;
    display::push(e);
}

void BM_DrawLargestDialog(benchmark::State& state) {
    TreeObject* tree = largest_tree(false);
    if (!tree) {
        state.SkipWithError("no resource");
        return;
    }
    for (auto _ : state) {
        Rect r;
        wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
        wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    }
    state.counters["objects"] = object_count(tree);
}
BENCHMARK(BM_DrawLargestDialog)->Unit(benchmark::kMicrosecond);

void BM_HundredTabs(benchmark::State& state) {
    TreeObject* tree = largest_tree(true);
    if (!tree) {
        state.SkipWithError("no resource");
        return;
    }
    // Placing and drawing happen once, outside the timing, so the loop measures the key presses
    // and the dialog run.
    Rect r;
    wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
    wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    // Needs no check: largest_tree(true) passes over trees where this same search gives 0 or less.
    int16_t cancel = find_by_flags(tree, 0, 0, fl_cancel);
    for (auto _ : state) {
        // All 101 events are queued before the dialog runs, with Esc last so that it ends the run
        // after the Tabs.
        for (int i = 0; i < 100; ++i) push_key(key_tab);
        push_key(key_esc);
        benchmark::DoNotOptimize(dialog_loop(tree, 0));
        // Clears the selected bit on the cancel object and keeps its other state bits, so the next
        // pass does not start with it selected.
        tree[cancel].object_state &= uint16_t(~st_selected);
    }
    state.counters["objects"] = object_count(tree);
}
BENCHMARK(BM_HundredTabs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
