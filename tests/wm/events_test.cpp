// Events through the bindings: alerts, the menu bar, double clicks and
// arrows held on a window frame, driven by queued input and by script
// commands.
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "script/script.h"

namespace {

// Drives the window manager's bindings with queued input or script lines and checks return values,
// message words, selected states and the JSON dump. Most input is queued first, because the calls
// under test block until something answers them; script lines run during such a wait. Messages
// come back through the fixture's wait_message, where bit 0x10 of the result means a message
// arrived and 0x20 that the timer ran out. The trees are plain arrays linked by index, in which
// the last child's next_link names its parent and the root's is -1.
TreeObject make(int next, int first, int last, int type, const char* text, int x, int y, int w, int h,
                uint16_t flags = 0, uint16_t state = 0) {
    TreeObject o{};
    o.next_link = int16_t(next);
    o.first_child = int16_t(first);
    o.last_child = int16_t(last);
    o.type = uint16_t(type);
    o.object_flags = flags;
    o.object_state = state;
    o.spec = reinterpret_cast<uintptr_t>(text);
    o.x = int16_t(x);
    o.y = int16_t(y);
    o.w = int16_t(w);
    o.h = int16_t(h);
    return o;
}

// Adds scripts to the window manager fixture. A script started by one test outlives the call that
// started it, so the teardown has to end it.
class WmEvents : public WmTest {
protected:
    // The script is stopped before the base class tears down, so that none of its remaining lines
    // can act on the next test.
    void TearDown() override {
        script::stop();
        WmTest::TearDown();
    }
    // Runs script lines when the window manager waits for input.
    static void script_lines(const char* text) {
        script::set_end_on_ran_out(false);
        script::start_text(text);
    }
};

TEST_F(WmEvents, AlertAnsweredByKeyboard) {
    // The key has to be queued before the call, since wm_alert returns only once a button is
    // chosen. Enter takes the default button from the low byte of 0x0102, button 2.
    key(0x1C0D);
    EXPECT_EQ(wm_alert(0x0102, "[2][Replace the file?][Yes|No|Cancel]"), 2);
    key(0x011B);
    // Esc takes the button named by the high byte: 0x0201 gives button 2 (Cancel), while the
    // default in the low byte is 1.
    EXPECT_EQ(wm_alert(0x0201, "[3][The disk is not ready.][Retry|Cancel]"), 2);
    // Esc with no escape button does nothing; the first letter chooses.
    key(0x011B);
    // Button numbers start at 1, so the 'c' of Cancel answers 2. The high byte of the first
    // argument is 0 here, which is why the Esc queued before it chooses nothing.
    key(0x2E63);  // 'c'
    EXPECT_EQ(wm_alert(1, "[1][Note][OK|Cancel]"), 2);
    EXPECT_FALSE(wm::alert.shown);
    // A template without its brackets is refused.
    EXPECT_EQ(wm_alert(1, "no brackets here"), 0);
    EXPECT_EQ(wm_alert(1, "[1][unclosed"), 0);
}

TEST_F(WmEvents, AlertAnsweredByMouseAndDumped) {
    std::string dir = ::testing::TempDir();
    std::string dump = dir + "/alert_dump.json";
    // The dump line comes before the click because the alert must still be open when the file is
    // written; the click then ends wm_alert.
    std::string lines = "dump " + dump + "\nclick-text \"Cancel\"\n";
    script_lines(lines.c_str());
    EXPECT_EQ(wm_alert(0x0101, "[3][Copy failed.|The disk is full.][Retry|Cancel]"), 2);
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    nlohmann::json d = nlohmann::json::parse(text);
    ASSERT_TRUE(d["alert"].is_object());
    // A '|' splits the message into lines. The JSON arrays count from 0, so [1] is the second line
    // and the second button, while "default" keeps the button numbers that start at 1.
    EXPECT_EQ(d["alert"]["lines"][1], "The disk is full.");
    EXPECT_EQ(d["alert"]["buttons"][1], "Cancel");
    EXPECT_EQ(d["alert"]["default"], 1);
    bool seen = false;
    // Texts of the alert carry window -1. The flag starts false, so a dump without this text fails
    // just as one with another window number does.
    for (auto& t : d["texts"])
        if (t["string"] == "Copy failed.") seen = t["window"] == -1;
    EXPECT_TRUE(seen);
    EXPECT_EQ(d["screen"]["w"], 640);
    // Once answered, the alert's texts are gone from the dump.
    nlohmann::json after = nlohmann::json::parse(script::dump_json());
    EXPECT_TRUE(after["alert"].is_null());
    for (auto& t : after["texts"]) EXPECT_NE(t["string"], "Copy failed.");
}

// root 0 -> bar 1 -> titles box 2 -> titles 3, 4; screen box 5 -> drop-downs 6, 9.
struct MenuTree {
    TreeObject t[11];
    // Positions are relative to the parent. The File title covers x 8 to 55 on the screen and View
    // starts at 8 + 48 = 56, where its drop-down also begins. Each last child links back to its
    // parent, for example 4 to 2 and 10 to 9, and fl_last marks the final array entry.
    MenuTree() {
        t[0] = make(-1, 1, 5, obj_ibox, nullptr, 0, 0, 640, 480);
        t[1] = make(5, 2, 2, obj_box, nullptr, 0, 0, 640, 19);
        t[1].spec = 0x00001100;
        t[2] = make(1, 3, 4, obj_ibox, nullptr, 8, 0, 200, 19);
        t[3] = make(4, -1, -1, obj_title, " File ", 0, 0, 48, 19);
        t[4] = make(2, -1, -1, obj_title, " View ", 48, 0, 48, 19);
        t[5] = make(0, 6, 9, obj_ibox, nullptr, 0, 20, 640, 460);
        // The screen box starts at y 20, so y -2 puts the top of this drop-down at 18. A border
        // outside it falls on row 17, still inside the bar's 19 rows; the test reads that row
        // after the menu has closed.
        t[6] = make(9, 7, 8, obj_box, nullptr, 8, -2, 120, 40);
        t[6].spec = 0x00FF11F0;  // border outside, reaching into the title
        t[7] = make(8, -1, -1, obj_string, "  Open", 0, 2, 120, 20);
        t[8] = make(6, -1, -1, obj_string, "  Quit", 0, 22, 120, 20, 0, st_disabled);
        t[9] = make(5, 10, 10, obj_box, nullptr, 56, 0, 120, 20);
        t[9].spec = 0x000011F0;
        t[10] = make(9, -1, -1, obj_string, "  Icons", 0, 0, 120, 20, fl_last);
    }
};

// Covers the three ways to choose an item: mouse, script command and keyboard. Each ends in the
// same message, with the title's index in msg[3] and the item's in msg[4]. The title stays
// selected until wm_menu_title_normal resets it, so the test does that between choices.
TEST_F(WmEvents, MenuChoiceArrivesAsMessageTenWithTheTitleHighlighted) {
    MenuTree m;
    wm_menu_bar(m.t, 1);
    wm_menu_enable(m.t, 8, 0);
    click(30, 8);            // the File title
    // Open lies at y 18 + 2 = 20 and is 20 high, so y 30 hits its middle. Quit follows at 40 to
    // 59, which the later click at y 50 hits.
    click(8 + 40, 20 + 10);  // Open
    int16_t msg[8];
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 10);
    EXPECT_EQ(msg[3], 3);
    EXPECT_EQ(msg[4], 7);
    EXPECT_TRUE(m.t[3].object_state & st_selected);
    wm_menu_title_normal(m.t, 3, 1);
    EXPECT_FALSE(m.t[3].object_state & st_selected);
    // A disabled item is not chosen; the press outside closes the menu.
    click(30, 8);
    click(8 + 40, 20 + 30);
    // Without this click the menu would stay open, since the click on the disabled item does not
    // end it. The point lies outside the bar and both drop-downs.
    click(400, 300);
    EXPECT_FALSE(wait_message(msg) & 0x10);
    EXPECT_FALSE(m.t[3].object_state & st_selected);
    // Closed drop-downs leave nothing on the title.
    for (int x = 10; x < 50; ++x) EXPECT_NE(gr::screen().pixels[17 * 640 + x], 1) << x;
    // The script's menu command clicks the title and the item.
    script_lines("menu 4 10\n");
    // The numbers in the script line are object indices, not positions in the menu: title 4 is
    // View and item 10 is Icons.
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[3], 4);
    EXPECT_EQ(msg[4], 10);
    // F10 and the keyboard: Right to View, Down to Icons, Enter.
    wm_menu_title_normal(m.t, 4, 1);
    key(0x4400);
    key(0x4D00);
    key(0x5000);
    key(0x1C0D);
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[3], 4);
    EXPECT_EQ(msg[4], 10);
    nlohmann::json d = nlohmann::json::parse(script::dump_json());
    EXPECT_TRUE(d["menu"]["visible"]);
    EXPECT_EQ(d["menu"]["titles"].size(), 2u);
    EXPECT_EQ(d["menu"]["items"][1]["enabled"], false);
    // The window manager keeps the pointer given to wm_menu_bar, as the later clicks change m.t
    // without it being passed again. The bar is therefore taken down before m goes out of scope.
    wm_menu_bar(nullptr, 0);
    EXPECT_FALSE(wm::menu.visible);
}

// Waits for a press of button 1, counting up to two clicks, or for a timer of 2000 ms; 0x22 is the
// button bit 2 plus the timer bit 0x20. The timer keeps a lost press from hanging the test. The
// speed argument has no effect here.
int wait_click(int speed_unused, int16_t* clicks) {
    (void)speed_unused;
    int16_t msg[8], mx, my, b, s, k;
    return wm_wait_events(0x22, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 2000, 0, &mx, &my, &b, &s, &k,
                          clicks);
}

TEST_F(WmEvents, DoubleClicksInVirtualTime) {
    struct Case {
        int speed;
        int gap_ms;
        int clicks;
    } cases[] = {{2, 0, 2}, {2, 200, 2}, {2, 500, 1}, {0, 500, 2}, {4, 200, 1}};
    // A higher speed setting allows a shorter gap. At speed 2 a gap of 200 ms still makes a double
    // click and 500 ms does not; speed 0 accepts 500 ms, and speed 4 rejects 200 ms.
    for (const Case& c : cases) {
        wm_set_double_click(int16_t(c.speed), 1);
        // The press times start slightly ahead of the current time, so the gaps depend on the
        // stamps in the events and not on how fast the test runs.
        uint64_t t0 = display::now_ms() + 5;
        push(display::InputEvent::mouse_down, 300, 300, 1, t0);
        push(display::InputEvent::mouse_up, 300, 300, 0, t0 + 10);
        // The gap runs from the first release at t0 + 10 to the second press. With a gap of 200
        // the presses are 210 ms apart.
        push(display::InputEvent::mouse_down, 300, 300, 1, t0 + 10 + c.gap_ms);
        push(display::InputEvent::mouse_up, 300, 300, 0, t0 + 20 + c.gap_ms);
        int16_t clicks = 0;
        ASSERT_TRUE(wait_click(c.speed, &clicks) & 2);
        EXPECT_EQ(clicks, c.clicks) << "speed " << c.speed << " gap " << c.gap_ms;
        // Two presses too far apart must not be lost: the first wait reports one click, and the
        // second press is still there for another wait.
        if (c.clicks == 1) {
            ASSERT_TRUE(wait_click(c.speed, &clicks) & 2);  // the second press on its own
            EXPECT_EQ(clicks, 1);
        }
        display::InputEvent e;
        // Throws away events that are still queued, such as a final release, so that they cannot
        // disturb the next case.
        while (display::poll(&e)) {}
    }
    // With 0 as the second argument the call answers with the current speed, here the 4 left by
    // the last case, and not with the 0 passed in.
    EXPECT_EQ(wm_set_double_click(0, 0), 4);
}

TEST_F(WmEvents, ArrowsRepeatWhileHeld) {
    const int parts = 0x0FEF;
    int h = wm_window_create(parts, 0, 20, 640, 460);
    wm_window_open(int16_t(h), 100, 100, 300, 250);
    // Opening the window queues redraw messages. They are removed first, or they would use up some
    // of the counted waits below.
    drain_messages();
    wm::Rect up = wm::frame_part_rect(h, wm::part_up);
    int x = up.x + up.w / 2, y = up.y + up.h / 2;
    push(display::InputEvent::mouse_move, x, y, 0);
    // No release follows yet, so this single press has to produce all six arrow messages.
    push(display::InputEvent::mouse_down, x, y, 1);
    int arrows = 0;
    int16_t msg[8];
    uint64_t start = display::now_ms();
    for (int i = 0; i < 6; ++i) {
        if ((wait_message(msg, 1000) & 0x10) && msg[0] == 24 && msg[3] == h) {
            EXPECT_EQ(msg[4], 2);
            ++arrows;
        }
    }
    EXPECT_EQ(arrows, 6);
    // Each wait may last 1000 ms, so finishing all six in less shows that the messages come from
    // the repeat and not from the timer running out.
    EXPECT_LT(display::now_ms() - start, 1000u);
    push(display::InputEvent::mouse_up, x, y, 0);
    // The result is exactly the timer bit: after the release no further arrow message is waiting.
    EXPECT_EQ(wait_message(msg, 300), 0x20);
    // A click in the track below the slider pages down.
    wm::Rect track = wm::frame_part_rect(h, wm::part_vtrack);
    // The slider is still at the top of its track, so a point 2 above the track's bottom edge lies
    // below it. The message is 24 again, with 1 for a page down where the up arrow gave 2.
    click(track.x + 2, track.bottom() - 2);
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 24);
    EXPECT_EQ(msg[4], 1);
    // The closer sends 22 at the press.
    wm::Rect closer = wm::frame_part_rect(h, wm::part_closer);
    click(closer.x + 3, closer.y + 3);
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 22);
}

// Drags on the frame send the requested rectangle; the environment does
// not apply it.
TEST_F(WmEvents, DragsOnTheFrame) {
    const int parts = 0x0FEF;
    int h = wm_window_create(parts, 0, 20, 640, 460);
    wm_window_open(int16_t(h), 100, 100, 300, 250);
    drain_messages();
    wm::Rect title = wm::frame_part_rect(h, wm::part_title);
    int x = title.x + title.w / 2, y = title.y + 5;
    script_lines(("drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 40) + " " +
                  std::to_string(y + 30) + "\n")
                     .c_str());
    int16_t msg[8];
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 28);
    // The pointer moves by 40 and 30, so the window's corner goes from (100, 100) to (140, 130).
    // The width of 300 is sent unchanged.
    EXPECT_EQ(msg[4], 140);
    EXPECT_EQ(msg[5], 130);
    EXPECT_EQ(msg[6], 300);
    // The window has not moved, because applying the rectangle is left to the program. The sizer's
    // position below is therefore still that of the original window.
    EXPECT_EQ(wm::stack.win[h].rect.x, 100);
    wm::Rect sizer = wm::frame_part_rect(h, wm::part_sizer);
    script_lines(("drag " + std::to_string(sizer.x + 2) + " " + std::to_string(sizer.y + 2) + " " +
                  std::to_string(sizer.x - 98) + " " + std::to_string(sizer.y + 22) + "\n")
                     .c_str());
    // The drag goes from +2 to -98 across and from +2 to +22 down, a change of -100 and +20. The
    // size asked for is 300 - 100 = 200 by 250 + 20 = 270.
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 27);
    EXPECT_EQ(msg[6], 200);
    EXPECT_EQ(msg[7], 270);
    wm::Rect slider = wm::frame_part_rect(h, wm::part_vslider);
    wm::Rect track = wm::frame_part_rect(h, wm::part_vtrack);
    script_lines(("drag " + std::to_string(slider.x + 2) + " " + std::to_string(slider.y + 2) + " " +
                  std::to_string(slider.x + 2) + " " + std::to_string(track.bottom() + 50) + "\n")
                     .c_str());
    ASSERT_TRUE(wait_message(msg) & 0x10);
    EXPECT_EQ(msg[0], 26);
    // The drag ends 50 below the track, yet the position stops at 1000, the end of the scale.
    EXPECT_EQ(msg[4], 1000);
}

TEST_F(WmEvents, HeldButtonLoopsProgress) {
    push(display::InputEvent::mouse_down, 100, 100, 1);
    int16_t clicks;
    // Taking the press through a wait first makes the button count as held, with the moves and the
    // release still queued.
    ASSERT_TRUE(wait_click(0, &clicks) & 2);
    push(display::InputEvent::mouse_move, 120, 110, 1);
    push(display::InputEvent::mouse_move, 160, 130, 1);
    push(display::InputEvent::mouse_up, 160, 130, 0);
    int16_t x = 0, y = 0, b = 1, s;
    int polls = 0;
    // Nothing but the polling itself takes events here, so each call has to move the queue on. The
    // limit of 10 turns a button that never comes up into a failed check and not an endless loop.
    while (b && polls < 10) {
        wm_mouse_state(&x, &y, &b, &s);
        ++polls;
    }
    EXPECT_LE(polls, 3);  // queued moves may be merged
    EXPECT_EQ(b, 0);
    EXPECT_EQ(x, 160);
    // The rubber box follows the mouse until the release.
    push(display::InputEvent::mouse_down, 100, 100, 1);
    ASSERT_TRUE(wait_click(0, &clicks) & 2);
    push(display::InputEvent::mouse_move, 150, 130, 1);
    push(display::InputEvent::mouse_up, 150, 130, 0);
    int16_t w = 0, h = 0;
    // The box starts at (100, 100) and the release is at (150, 130), which gives 50 by 30. Both
    // exceed the least size of 10.
    wm_rubber_box(100, 100, 10, 10, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
}

TEST_F(WmEvents, MouseRectanglesAndSlideBox) {
    push(display::InputEvent::mouse_move, 50, 50, 0);
    int16_t msg[8], mx, my, b, s, k, c;
    // Leave flag on a rectangle the mouse is inside: reported after the move out.
    push(display::InputEvent::mouse_move, 200, 200, 0);
    int ev = wm_wait_events(0x24, 0, 0, 0, 1, 0, 0, 100, 100, 0, 0, 0, 0, 0, msg, 500, 0, &mx, &my, &b, &s,
                            &k, &c);
    EXPECT_EQ(ev, 4);
    EXPECT_EQ(mx, 200);
    // Flag 0 waits for the mouse to be inside the rectangle. It already stands at (200, 200),
    // within 150 to 249, so no new event is needed.
    ev = wm_wait_events(0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150, 150, 100, 100, msg, 500, 0, &mx, &my, &b, &s,
                        &k, &c);
    EXPECT_EQ(ev, 8);
    // The slider follows the mouse to the end of its track.
    TreeObject t[3] = {
        make(-1, 1, 2, obj_box, nullptr, 100, 100, 20, 200),
        make(2, -1, -1, obj_box, nullptr, 0, 0, 20, 200),
        make(0, -1, -1, obj_box, nullptr, 0, 0, 20, 20, fl_last),
    };
    // The three boxes were built as siblings. The links are rewritten here so that the slider 2 is
    // the child of the track 1, and the track the only child of the root.
    t[0].spec = t[1].spec = 0x1011;
    t[2].spec = 0x1071;
    t[2].next_link = 1;
    t[1].first_child = t[1].last_child = 2;
    t[0].first_child = t[0].last_child = 1;
    t[1].next_link = 0;
    push(display::InputEvent::mouse_move, 110, 105, 0);
    push(display::InputEvent::mouse_down, 110, 105, 1);
    int16_t clicks;
    ASSERT_TRUE(wait_click(0, &clicks) & 2);
    push(display::InputEvent::mouse_move, 110, 400, 1);
    push(display::InputEvent::mouse_up, 110, 400, 0);
    // The slider is 20 high in a track of 200, so it can travel 180. The mouse goes far below the
    // track, and the result is held at 1000.
    EXPECT_EQ(wm_slide_box(t, 1, 2, 1), 1000);
}

TEST_F(WmEvents, ErrorAlertsUseTheEnvironmentsTexts) {
    std::string lines = "dump " + ::testing::TempDir() + "/error_alert.json\nkey Enter\n";
    script_lines(lines.c_str());
    EXPECT_EQ(wm_error_alert(19), 1);
    key(0x1C0D);
    // The script's lines were used up by the first alert, so this one is answered from the queue.
    // The file read below therefore still describes alert 19.
    EXPECT_EQ(wm_error_alert(123), 1);
    std::FILE* f = std::fopen((::testing::TempDir() + "/error_alert.json").c_str(), "rb");
    ASSERT_TRUE(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    nlohmann::json d = nlohmann::json::parse(text);
    EXPECT_EQ(d["alert"]["lines"][0], "The disk is write-protected.");
}

// A script's pause lets the program's timers run inside it: an arrow held
// for a second repeats as it would in real time.
TEST_F(WmEvents, ScriptedHoldRepeatsTheArrow) {
    int h = wm_window_create(0x0FEF, 0, 20, 640, 460);
    wm_window_open(int16_t(h), 100, 100, 300, 250);
    drain_messages();
    wm::Rect down = wm::frame_part_rect(h, wm::part_down);
    std::string at = std::to_string(down.x + 2) + " " + std::to_string(down.y + 2);
    script_lines(("press " + at + "\nwait 1000\nrelease " + at + "\n").c_str());
    int16_t msg[8];
    int arrows = 0;
    // Forty waits of 100 ms reach well past the one second of holding, so arrows that kept coming
    // after the release would also be counted and break the upper limit.
    for (int i = 0; i < 40; ++i)
        if ((wait_message(msg, 100) & 0x10) && msg[0] == 24 && msg[4] == 3) ++arrows;
    EXPECT_GE(arrows, 6);
    EXPECT_LE(arrows, 8);
}

TEST_F(WmEvents, MessagesAndAQueuedKeyArriveTogether) {
    int h = wm_window_create(0x0B, 0, 20, 640, 460);
    wm_window_open(int16_t(h), 100, 100, 300, 250);  // queues redraws
    key(0x3920);
    int16_t msg[8], mx, my, b, s, k = 0, c;
    // The mask 0x11 asks for a key and a message without a timer. Both are ready, and one call
    // must deliver them together, not one per call.
    int ev = wm_wait_events(0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &b, &s, &k, &c);
    EXPECT_EQ(ev, 0x11);
    EXPECT_EQ(msg[0], 20);
    EXPECT_EQ(k, 0x3920);
}

TEST_F(WmEvents, KeysArrivingWhileBusyAreKept) {
    key(0x1E61);
    // The key is already queued when this wait starts. A wait that asks only for time must leave
    // it for the next call that asks for keys.
    wm_wait_timer(100, 0);
    int16_t msg[8], mx, my, b, s, k = 0, c;
    int ev =
        wm_wait_events(0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 10, 0, &mx, &my, &b, &s, &k, &c);
    EXPECT_TRUE(ev & 1);
    EXPECT_EQ(k, 0x1E61);
}

}  // namespace
