// Windows through the bindings: handles, stacking, visible rectangle
// lists, fields, redraw messages.
#include <vector>

#include "fixture.h"

namespace {

struct R {
    int16_t x, y, w, h;
};

R get(int h, int field) {
    R r{};
    wm_window_get(int16_t(h), int16_t(field), &r.x, &r.y, &r.w, &r.h);
    return r;
}

std::vector<R> visible_list(int h) {
    std::vector<R> out;
    R r = get(h, 11);
    for (int guard = 0; r.w > 0 && r.h > 0 && guard < 100; ++guard) {
        out.push_back(r);
        r = get(h, 12);
    }
    return out;
}

bool in(const R& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

class WmWindows : public WmTest {};

TEST_F(WmWindows, HandlesAreLowestFreeAndRunOut) {
    const int parts = 0x0FFF;
    int a = wm_window_create(parts, 0, 20, 640, 460);
    int b = wm_window_create(parts, 0, 20, 640, 460);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    wm_window_delete(int16_t(a));
    EXPECT_EQ(wm_window_create(parts, 0, 20, 640, 460), 1);
    int made = 2;
    while (wm_window_create(parts, 0, 20, 640, 460) > 0) ++made;
    EXPECT_GE(made, 8);
    EXPECT_EQ(wm_window_create(parts, 0, 20, 640, 460), -1);
    EXPECT_EQ(wm_window_create(parts, 0, 20, -5, 460), -1);
}

// Three overlapping windows: every point of a window's outer rectangle is
// in its visible list exactly when no window above covers it.
TEST_F(WmWindows, VisibleListsOfThreeOverlappingWindows) {
    const int parts = 0x0FEF;
    R rects[3] = {{40, 60, 300, 200}, {200, 120, 300, 200}, {120, 220, 300, 180}};
    int h[3];
    for (int i = 0; i < 3; ++i) {
        h[i] = wm_window_create(parts, 0, 20, 640, 460);
        wm_window_open(int16_t(h[i]), rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    }
    EXPECT_EQ(get(0, 10).x, h[2]);
    auto check = [&](int order_top_first[3]) {
        for (int k = 0; k < 3; ++k) {
            int i = order_top_first[k];
            std::vector<R> list = visible_list(h[i]);
            for (size_t a = 1; a < list.size(); ++a) ASSERT_GE(list[a].y, list[a - 1].y);
            for (int y = rects[i].y; y < rects[i].y + rects[i].h; y += 3) {
                for (int x = rects[i].x; x < rects[i].x + rects[i].w; x += 3) {
                    bool covered = false;
                    for (int j = 0; j < k; ++j) covered |= in(rects[order_top_first[j]], x, y);
                    int hits = 0;
                    for (const R& r : list) hits += in(r, x, y);
                    ASSERT_EQ(hits, covered ? 0 : 1) << "window " << h[i] << " at " << x << "," << y;
                }
            }
        }
    };
    int order1[3] = {2, 1, 0};
    check(order1);
    // The desktop's list is what no window covers.
    std::vector<R> desk = visible_list(0);
    for (const R& r : desk)
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(in(rects[i], r.x, r.y));
        }
    // Topping the bottom window sends untopped to the old top.
    drain_messages();
    wm_window_set(int16_t(h[0]), 10, 0, 0, 0, 0);
    EXPECT_EQ(get(0, 10).x, h[0]);
    int order2[3] = {0, 2, 1};
    check(order2);
    int16_t msg[8];
    bool untopped = false, redraw = false;
    while (wait_message(msg, 0) & 0x10) {
        if (msg[0] == 30 && msg[3] == h[2]) untopped = true;
        if (msg[0] == 20 && msg[3] == h[0]) redraw = true;
    }
    EXPECT_TRUE(untopped);
    EXPECT_TRUE(redraw);
    // A quiet top changes the order but sends no untopped message.
    wm_window_set(int16_t(h[1]), 20, 0, 0, 0, 0);
    EXPECT_EQ(get(0, 10).x, h[1]);
    untopped = false;
    while (wait_message(msg, 0) & 0x10)
        if (msg[0] == 30) untopped = true;
    EXPECT_FALSE(untopped);
}

TEST_F(WmWindows, FieldsAndCalc) {
    const int parts = 0x0FFF;
    int h = wm_window_create(parts, 0, 20, 600, 440);
    wm_window_open(int16_t(h), 10, 30, 300, 200);
    R work = get(h, 4);
    int16_t bx, by, bw, bh;
    wm_window_calc(0, parts, work.x, work.y, work.w, work.h, &bx, &by, &bw, &bh);
    EXPECT_EQ(bx, 10);
    EXPECT_EQ(by, 30);
    EXPECT_EQ(bw, 300);
    EXPECT_EQ(bh, 200);
    R full = get(h, 7);
    EXPECT_EQ(full.w, 600);
    // 19 gives the full rectangle and keeps the old one as previous.
    wm_window_set(int16_t(h), 19, 0, 20, 600, 440);
    EXPECT_EQ(get(h, 5).w, 600);
    EXPECT_EQ(get(h, 6).w, 300);
    wm_window_set(int16_t(h), 16, 500, 0, 0, 0);
    EXPECT_EQ(get(h, 16).x, 500);
    R desk = get(0, 4);
    EXPECT_GT(desk.y, 0);
    EXPECT_EQ(desk.y + desk.h, 480);
    // Unknown handles and fields are refused with result 0.
    EXPECT_EQ(wm_window_get(9, 4, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wm_window_get(int16_t(h), 77, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wm_window_set(int16_t(h), 5, 0, 0, -4, 10), 0);
    EXPECT_EQ(wm_window_open(-3, 0, 0, 10, 10), 0);
    EXPECT_EQ(wm_window_find(int16_t(20), int16_t(40)), h);
    EXPECT_EQ(wm_window_find(int16_t(599), int16_t(459)), h);
    wm_window_close(int16_t(h));
    EXPECT_EQ(wm_window_find(int16_t(20), int16_t(40)), 0);
}

// A tree pair: the partner is topped normally, the other half quietly.  The
// quiet one is on top and takes clicks as button events; field 18 alone
// decides the looks of windows that were given it.
TEST_F(WmWindows, QuietTopAndLooks) {
    int a = wm_window_create(0x0FEF, 0, 20, 640, 460);
    int b = wm_window_create(0x0FEF, 0, 20, 640, 460);
    int v = wm_window_create(0x0FEF, 0, 20, 640, 460);
    wm_window_open(int16_t(a), 10, 40, 200, 200);
    wm_window_open(int16_t(b), 200, 40, 200, 200);
    wm_window_open(int16_t(v), 400, 300, 200, 150);
    EXPECT_TRUE(wm::looks_active(v));
    wm_window_set(int16_t(v), 10, 0, 0, 0, 0);
    wm_window_set(int16_t(b), 18, 1, 0, 0, 0);
    wm_window_set(int16_t(a), 18, 0, 0, 0, 0);
    wm_window_set(int16_t(a), 10, 0, 0, 0, 0);
    wm_window_set(int16_t(a), 18, 1, 0, 0, 0);
    wm_window_set(int16_t(b), 18, 0, 0, 0, 0);
    wm_window_set(int16_t(b), 20, 0, 0, 0, 0);
    EXPECT_EQ(get(0, 10).x, b);
    EXPECT_TRUE(wm::looks_active(b));
    EXPECT_FALSE(wm::looks_active(a));
    EXPECT_FALSE(wm::looks_active(v));
    EXPECT_EQ(get(a, 18).x, 1);
    EXPECT_TRUE(wm::looks_active(b));
    EXPECT_NE(wm_window_set(0, 10, 0, 0, 0, 0), 0);  // the desktop takes the keyboard
    EXPECT_FALSE(wm::looks_active(v));
    EXPECT_EQ(get(0, 10).x, b);
    EXPECT_EQ(wm_window_set(0, 5, 0, 0, 10, 10), 0);
    drain_messages();
    R work = get(b, 4);
    click(work.x + 20, work.y + 20);
    int16_t msg[8], mx, my, bs, ks, k, c = 0;
    int ev =
        wm_wait_events(0x32, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 100, 0, &mx, &my, &bs, &ks, &k, &c);
    EXPECT_EQ(ev, 2);
    EXPECT_EQ(c, 1);
    // A click on a window below tops it by message, not by a button event.
    R wa = get(a, 4);
    click(wa.x + 5, wa.y + 5);
    ev = wm_wait_events(0x32, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 100, 0, &mx, &my, &bs, &ks, &k, &c);
    EXPECT_EQ(ev, 0x10);
    EXPECT_EQ(msg[0], 21);
    EXPECT_EQ(msg[3], a);
    EXPECT_EQ(msg[4], wa.x + 5);
}

// Giving a dialog area back sends redraws to every window and the desktop
// for what lay beneath it.
TEST_F(WmWindows, ReleasingTheDialogAreaSendsRedraws) {
    int a = wm_window_create(0x0B, 0, 20, 640, 460);
    int b = wm_window_create(0x0B, 0, 20, 640, 460);
    wm_window_open(int16_t(a), 20, 40, 200, 150);
    wm_window_open(int16_t(b), 400, 40, 200, 150);
    drain_messages();
    dialog_start_object = 7;
    wm_dialog_area(1, 0, 0, 0, 0, 150, 100, 200, 200);
    EXPECT_EQ(dialog_start_object, 7);
    wm_dialog_area(0, 0, 0, 0, 0, 150, 100, 200, 200);
    EXPECT_EQ(dialog_start_object, 0);
    wm_dialog_area(3, 0, 0, 0, 0, 150, 100, 200, 200);
    int16_t msg[8];
    bool desk = false, win_a = false, win_b = false;
    while (wait_message(msg, 0) & 0x10) {
        ASSERT_EQ(msg[0], 20);
        R r{msg[4], msg[5], msg[6], msg[7]};
        EXPECT_GE(r.x, 150);
        EXPECT_LE(r.x + r.w, 350);
        if (msg[3] == 0) desk = true;
        if (msg[3] == a) win_a = true;
        if (msg[3] == b) win_b = true;
    }
    EXPECT_TRUE(desk);
    EXPECT_TRUE(win_a);
    EXPECT_FALSE(win_b);
    EXPECT_EQ(wm_dialog_area(0, 0, 0, 0, 0, 0, 0, -1, 5), 0);
}

}  // namespace
