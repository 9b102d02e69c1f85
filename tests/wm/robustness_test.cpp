// Every operation with arbitrary words and a choice of sound, broken and
// missing trees: no crash, no hang, and the window state stays consistent.
#include <random>

#include "fixture.h"

namespace {

// Drives wm_call with 4000 pseudo-random requests: a round picks an operation, fills the shared
// arrays wm_int_in and wm_addr_in, makes the call and then inspects wm::stack. State carries over
// between calls, so later operations meet the windows and holds that earlier ones left. After the
// loop the remaining update and mouse holds are given back.
class WmRobustness : public WmTest {};

TEST_F(WmRobustness, ArbitraryArgumentsAreSurvived) {
    TreeObject good[3] = {};
    good[0] = TreeObject{-1, 1, 2, obj_box, 0, 0, 0x11F1, 10, 30, 200, 100};
    good[1] = TreeObject{2, -1, -1, obj_string, 0, 0, reinterpret_cast<uintptr_t>("text"), 5, 5, 50, 16};
    good[2] = TreeObject{0, -1, -1, obj_box, fl_last, 0, 0x11F1, 60, 5, 50, 16};
    TreeObject looping[2] = {};
    looping[0] = TreeObject{-1, 1, 1, obj_box, 0, 0, 0x11, 0, 30, 100, 100};
    // Object 1 is its own next object and its own child, so a walk that simply follows the links
    // never gets back to the root.
    looping[1] = TreeObject{1, 1, 1, obj_box, fl_last, 0, 0x11, 0, 0, 10, 10};
    TreeObject* trees[3] = {nullptr, good, looping};
    char text[32] = "[1][line][ OK ]";
    static const int ops[] = {19, 21,  24,  25,  26,  31,  32,  33,  37,  40,  42,  43, 44,
                              45, 46,  47,  51,  52,  53,  54,  56,  70,  72,  76,  77, 78,
                              79, 100, 101, 102, 103, 104, 105, 106, 107, 108, 112, 132};
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> word(-40, 700);
    for (int i = 0; i < 4000; ++i) {
        int op = ops[rng() % (sizeof ops / sizeof ops[0])];
        for (int k = 0; k < wm_int_in_words; ++k) wm_int_in[k] = int16_t(word(rng));
        // These words are cleared after the random fill, which would otherwise overwrite the
        // zeros.
        if (op == 24 || op == 25) {
            wm_int_in[14] = wm_int_in[15] = 0;
            wm_int_in[1] = 0;
            wm_int_in[0] = 0;
        }
        if (op == 107) wm_int_in[0] = int16_t(rng() % 5);
        wm_addr_in[0] = trees[rng() % 3];
        wm_addr_in[1] = nullptr;
        if (op == 52) wm_addr_in[0] = rng() % 2 ? text : nullptr;
        if (op == 25 || op == 21) wm_addr_in[0] = nullptr;
        wm_call(op);
        // The stack never lists a handle twice or a closed window.
        for (int a = 0; a < wm::stack.count; ++a) {
            int h = wm::stack.order[a];
            // A failed ASSERT leaves the test at once, so the release loops at the end do not run
            // in that case.
            ASSERT_TRUE(wm::valid_handle(h) && wm::stack.win[h].opened);
            for (int b = a + 1; b < wm::stack.count; ++b) ASSERT_NE(h, wm::stack.order[b]);
        }
    }
    while (wm::events.update_count > 0) wm_window_update(0);
    while (wm::events.mouse_taken > 0) wm_window_update(2);
}

}  // namespace
