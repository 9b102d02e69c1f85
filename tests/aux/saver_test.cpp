// Where the screen saver's picture jumps: always inside the work area,
// and not at all when it is as large as the area.
#include "aux/saver.h"

#include <gtest/gtest.h>

namespace {

TEST(SaverPlace, StaysInsideTheWorkArea) {
    const Rect area = {0, 20, 640, 460};
    struct Case {
        Rect from;
        int seconds, hundredths;
        int16_t x, y;
    };
    const Case cases[] = {
        // (59 * 101 + 0) mod 640 = 199; (99 * 47 + 20) mod 460 = 73.
        {{0, 20, 128, 96}, 59, 99, 199, 73},
        // Past the right and bottom edges: pulled back to them.
        {{500, 20, 128, 96}, 1, 8, 512, 384},
        // A wrap below the area's top is lifted to it.
        {{0, 0, 128, 96}, 0, 0, 0, 20},
        // Wider than the area: stays at its left edge, moves down.
        {{0, 100, 800, 96}, 30, 50, 0, 150},
        // As large as the area: does not move.
        {{0, 20, 640, 460}, 45, 77, 0, 20},
        // Larger than the screen both ways.
        {{0, 20, 1024, 768}, 12, 34, 0, 20},
    };
    for (const Case& c : cases) {
        Rect r = c.from;
        next_saver_place(&r, &area, c.seconds, c.hundredths);
        EXPECT_EQ(r.x, c.x) << c.from.x << "," << c.from.y << " s=" << c.seconds;
        EXPECT_EQ(r.y, c.y) << c.from.x << "," << c.from.y << " cs=" << c.hundredths;
        EXPECT_EQ(r.w, c.from.w);
        EXPECT_EQ(r.h, c.from.h);
    }
}

TEST(SaverPlace, EveryTimeOfDayKeepsThePictureWhole) {
    const Rect area = {0, 20, 640, 460};
    Rect r = {0, 20, 200, 150};
    for (int s = 0; s < 60; ++s) {
        for (int cs = 0; cs < 100; cs += 7) {
            next_saver_place(&r, &area, s, cs);
            ASSERT_GE(r.x, area.x);
            ASSERT_GE(r.y, area.y);
            ASSERT_LE(r.x + r.w, area.x + area.w);
            ASSERT_LE(r.y + r.h, area.y + area.h);
        }
    }
}

}  // namespace
