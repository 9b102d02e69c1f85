// The script runner: key names, commands, running out, and the dump's keys.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "script/keys.h"
#include "script/script.h"
#include "wm/fixture.h"

namespace {

// Each code packs the scan code in the high byte and the character in the low byte: Enter is 0x1C
// with 0x0D, and "a" and "A" share 0x1E but differ in 0x61 and 0x41. Alt keys carry a zero low
// byte, and Ctrl+Q carries the control character 0x11. The shift state covers named modifiers
// alone, so a plain "A" still expects 0.
TEST(ScriptKeys, NamesGiveBiosCodes) {
    struct Case {
        const char* spec;
        int code;
        int shift;
    } cases[] = {
        {"Enter", 0x1C0D, 0},
        {"Esc", 0x011B, 0},
        {"Tab", 0x0F09, 0},
        {"Shift+Tab", 0x0F00, display::shift_left},
        {"F1", 0x3B00, 0},
        {"F10", 0x4400, 0},
        {"F12", 0x8600, 0},  // as the window gives them
        {"Shift+F11", 0x8700, display::shift_left},
        {"Ctrl+F12", 0x8A00, display::shift_ctrl},
        {"Alt+F12", 0x8C00, display::shift_alt},
        {"Up", 0x4800, 0},
        {"Ctrl+Q", 0x1011, display::shift_ctrl},
        {"Alt+S", 0x1F00, display::shift_alt},
        {"Alt+-", 0x8200, display::shift_alt},
        {"KP+", 0x4E2B, 0},
        {"a", 0x1E61, 0},
        {"A", 0x1E41, 0},
        {".", 0x342E, 0},
        {"Space", 0x3920, 0},
        {"Delete", 0x5300, 0},
    };
    for (const Case& c : cases) {
        // The shift starts at -1, a value no case expects, so a parse that succeeds without
        // setting it fails the check below.
        int code = 0, shift = -1;
        ASSERT_TRUE(script::parse_key(c.spec, &code, &shift)) << c.spec;
        EXPECT_EQ(code, c.code) << c.spec;
        EXPECT_EQ(shift, c.shift) << c.spec;
    }
    int code, shift;
    EXPECT_FALSE(script::parse_key("Hyper+Q", &code, &shift));
    EXPECT_FALSE(script::parse_key("", &code, &shift));
}

// Ties a running script to the life of one test, so that lines left unread by one test cannot feed
// the next.
class ScriptRunner : public WmTest {
protected:
    void TearDown() override {
        // The script is stopped first, while what the base fixture set up is still in place.
        script::stop();
        WmTest::TearDown();
    }
    // Polls until the queue is empty, so a second call returns just the events queued since the
    // first. The counts in the tests below depend on this.
    static std::vector<display::InputEvent> queued() {
        std::vector<display::InputEvent> out;
        display::InputEvent e;
        while (display::poll(&e)) out.push_back(e);
        return out;
    }
};

// Runs single commands without starting a script and looks at what each leaves in the queue. A
// click gives three events, with the press at index 1 and the release last.
TEST_F(ScriptRunner, CommandsQueueInput) {
    ASSERT_TRUE(script::run_command("click 10 20 shift ctrl"));
    auto ev = queued();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].kind, display::InputEvent::mouse_down);
    EXPECT_EQ(ev[1].shift, display::shift_left | display::shift_ctrl);
    EXPECT_EQ(ev[2].buttons, 0);
    ASSERT_TRUE(script::run_command("dclick 5 5"));
    EXPECT_EQ(queued().size(), 5u);
    ASSERT_TRUE(script::run_command("type a.B"));
    ev = queued();
    ASSERT_EQ(ev.size(), 3u);
    // Typing gives one event per character, so index 1 is the full stop, with the same code that
    // parse_key gives for ".".
    EXPECT_EQ(ev[1].key, 0x342E);
    uint64_t t = display::now_ms();
    ASSERT_TRUE(script::run_command("wait 250"));
    // The equality is exact: the wait must move the display's clock by 250 ms and no more.
    EXPECT_EQ(display::now_ms(), t + 250);
    EXPECT_TRUE(script::run_command("# a comment"));
    ASSERT_TRUE(script::run_command("move 7 8 # to the corner"));
    EXPECT_EQ(queued().back().x, 7);
    // An empty line succeeds like a comment, since a script may contain both.
    EXPECT_TRUE(script::run_command(""));
    // The failures cover a missing y, an unknown command, an unknown key name, a menu choice and a
    // text that are not there, a time that is no number, and an x out of range.
    for (const char* bad : {"click 10", "jump 1 2", "key Nothing", "menu 3 7", "click-text \"absent\"",
                            "wait soon", "click 99999 0"})
        EXPECT_FALSE(script::run_command(bad)) << bad;
}

// A drag holds the button past the double-click time before it moves, so
// the press is not taken for a click; its moves come one at a time.
TEST_F(ScriptRunner, DragHoldsThePressThenMovesInSteps) {
    // With this off, running out of lines shows up as a failed wait, which is what ends the loop
    // below.
    script::set_end_on_ran_out(false);
    script::start_text("drag 0 30 100 130\n");
    // Read after the script is started and before the first wait, so it equals the time of the
    // press.
    uint64_t start = display::now_ms();
    std::vector<display::InputEvent> ev;
    // Events are taken through wait, one by one, rather than with queued(), because the drag is
    // spread over time and the clock has to advance between its steps.
    display::InputEvent e;
    while (display::wait(UINT64_MAX) && display::poll(&e)) ev.push_back(e);
    // Index 1 is the press, 2 to 5 are the moves and 6 is the release.
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(ev[1].kind, display::InputEvent::mouse_down);
    EXPECT_EQ(ev[1].time_ms, start);
    EXPECT_GT(ev[2].time_ms, start + uint64_t(wm::double_click_ms()));
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(ev[size_t(i)].kind, display::InputEvent::mouse_move);
        EXPECT_EQ(ev[size_t(i)].buttons, 1);
        // The 100 pixels in x are split into four equal steps: i = 2 gives 25 and i = 5 gives 100,
        // so the pointer is already at the end point when the button is released.
        EXPECT_EQ(ev[size_t(i)].x, 25 * (i - 1));
    }
    EXPECT_EQ(ev.back().kind, display::InputEvent::mouse_up);
    EXPECT_EQ(ev.back().x, 100);
    EXPECT_EQ(ev.back().y, 130);
}

TEST_F(ScriptRunner, RunningOutIsReported) {
    script::set_end_on_ran_out(false);
    script::start_text("key Esc\n# nothing more\n");
    int16_t msg[8], mx, my, b, s, k = 0, c;
    // The first argument asks for keyboard events alone, and the result is the same bit, 1. With
    // no timer requested, nothing but a key or the end of the script can end the wait.
    int ev = wm_wait_events(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &b, &s, &k, &c);
    EXPECT_EQ(ev, 1);
    EXPECT_EQ(k, 0x011B);
    // Delivering the last key does not count as running out. That is noticed when a later wait
    // asks for more and finds just the comment line.
    EXPECT_FALSE(script::ran_out());
    ev = wm_wait_events(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &b, &s, &k, &c);
    EXPECT_EQ(ev, 0);
    EXPECT_TRUE(script::ran_out());
}

// A script's lines end in LF, CR LF or CR alone, in any mix.
TEST_F(ScriptRunner, LinesEndInAnyOfTheThreeWays) {
    script::set_end_on_ran_out(false);
    // The separators are CR, CR LF and LF in turn, and the last line has no ending at all, yet
    // must still run.
    script::start_text("key Esc\rkey Enter\r\nkey Tab\nkey Esc");
    int16_t msg[8], mx, my, b, s, k = 0, c;
    for (int expected : {0x011B, 0x1C0D, 0x0F09, 0x011B}) {
        // Cleared on each pass so that a key left from the pass before cannot satisfy the check;
        // without this, a missed key could go unseen.
        k = 0;
        EXPECT_EQ(
            wm_wait_events(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &b, &s, &k, &c), 1);
        EXPECT_EQ(k, expected);
    }
    EXPECT_FALSE(script::ran_out());
}

TEST_F(ScriptRunner, DumpHasTheDocumentedKeys) {
    // The window is created with its full size but opened smaller; the dump must give the opened
    // rectangle.
    int h = wm_window_create(0x0FFF, 0, 20, 640, 460);
    wm_window_set_text(int16_t(h), 2, "C:\\");
    wm_window_open(int16_t(h), 50, 50, 300, 200);
    wm_mouse_form(2, nullptr);
    nlohmann::json d = nlohmann::json::parse(script::dump_json());
    for (const char* k :
         {"screen", "menu", "windows", "texts", "objects", "dialog", "alert", "mouse", "time_ms"})
        EXPECT_TRUE(d.contains(k)) << k;
    ASSERT_EQ(d["windows"].size(), 1u);
    EXPECT_EQ(d["windows"][0]["rect"], nlohmann::json::array({50, 50, 300, 200}));
    EXPECT_EQ(d["windows"][0]["title"], "C:\\");
    EXPECT_EQ(d["windows"][0]["active"], true);
    EXPECT_EQ(d["mouse"]["form"], 2);
    bool title = false;
    // A title counts as a text belonging to its window, so the entry must carry the handle h as
    // well as the string.
    for (auto& t : d["texts"])
        if (t["string"] == "C:\\") title = t["window"] == h;
    EXPECT_TRUE(title);
    // A window over the first hides its title text from the dump.
    int g = wm_window_create(0x0FFF, 0, 20, 640, 460);
    // Covers y 20 to 480 over the full width, and so all of the first window, which spans y 50 to
    // 250.
    wm_window_open(int16_t(g), 0, 20, 640, 460);
    d = nlohmann::json::parse(script::dump_json());
    for (auto& t : d["texts"]) EXPECT_NE(t["string"], "C:\\");
    // Windows are listed from the top down: the one opened last comes first.
    EXPECT_EQ(d["windows"][0]["handle"], g);
}

// A drawn tree stays in the dump's objects while its place on the screen lasts. Closing the window
// drops the tree drawn inside it and leaves the desktop's.
TEST_F(ScriptRunner, DumpedTreesFollowTheirWindows) {
    TreeObject desk[1] = {};
    desk[0] = TreeObject{-1, -1, -1, obj_box, fl_last, 0, 0x1073, 0, 19, 640, 461};
    TreeObject inner[1] = {};
    int h = wm_window_create(0x0B, 0, 20, 640, 460);
    wm_window_open(int16_t(h), 100, 100, 300, 200);
    int16_t x, y, w, hh;
    // Field 4 is the work area, the part inside the borders. The inner tree is built from it,
    // which is why it is filled in only after the window is open.
    wm_window_get(int16_t(h), 4, &x, &y, &w, &hh);
    inner[0] = TreeObject{-1, -1, -1, obj_box, fl_last, 0, 0x1070, x, y, w, hh};
    // The desktop goes first: its clip is the whole screen, so drawn later it would land on top of
    // the inner box.
    wm_object_draw(desk, 0, 8, 0, 0, 640, 480);
    wm_object_draw(inner, 0, 8, x, y, w, hh);
    auto trees = [] {
        nlohmann::json d = nlohmann::json::parse(script::dump_json());
        return d["objects"].size();
    };
    EXPECT_EQ(trees(), 2u);
    wm_window_close(int16_t(h));
    EXPECT_EQ(trees(), 1u);
}

TEST_F(ScriptRunner, TextsOutsideTheClipAreNotListed) {
    // Child positions are relative to the parent: the string at 10, 60 in a root at 100, 100
    // covers y 160 to 176 on the screen.
    TreeObject t[2] = {};
    t[0] = TreeObject{-1, 1, 1, obj_ibox, 0, 0, 0, 100, 100, 300, 100};
    t[1] = TreeObject{0,  -1, -1,  obj_string, fl_last, 0, reinterpret_cast<uintptr_t>("Clipped away"),
                      10, 60, 120, 16};
    // This clip ends at y 140, above the string. The second draw's clip reaches y 200 and takes it
    // in whole.
    wm_object_draw(t, 0, 8, 100, 100, 300, 40);
    nlohmann::json d = nlohmann::json::parse(script::dump_json());
    for (auto& x : d["texts"]) EXPECT_NE(x["string"], "Clipped away");
    wm_object_draw(t, 0, 8, 100, 100, 300, 100);
    d = nlohmann::json::parse(script::dump_json());
    int seen = 0;
    for (auto& x : d["texts"]) seen += x["string"] == "Clipped away";
    // Exactly one, so the two draws of the same tree must not leave two entries.
    EXPECT_EQ(seen, 1);
}

// Texts painted over by other means leave the dump; texts under an alert
// come back with the pixels when it closes.
TEST_F(ScriptRunner, TextsFollowThePixels) {
    TreeObject t[2] = {};
    t[0] = TreeObject{-1, 1, 1, obj_ibox, 0, 0, 0, 150, 200, 300, 100};
    t[1] = TreeObject{0,  -1, -1,  obj_string, fl_last, 0, reinterpret_cast<uintptr_t>("Under the alert"),
                      10, 10, 160, 16};
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    auto count = [](const char* text) {
        nlohmann::json d = nlohmann::json::parse(script::dump_json());
        int n = 0;
        for (auto& x : d["texts"]) n += x["string"] == text;
        return n;
    };
    EXPECT_EQ(count("Under the alert"), 1);
    script::set_end_on_ran_out(false);
    // The alert takes its input from the script, so the dump is written while the alert is up, and
    // only then does Enter close it. With the lines swapped, the dump would no longer show the
    // alert's effect.
    script::start_text("dump " + ::testing::TempDir() + "/under.json\nkey Enter\n");
    EXPECT_EQ(
        wm_alert(1, "[1][A long line of text that covers the middle of the screen|and more of it][ OK ]"), 1);
    EXPECT_EQ(count("Under the alert"), 1);
    std::FILE* fp = std::fopen((::testing::TempDir() + "/under.json").c_str(), "rb");
    ASSERT_TRUE(fp);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    std::fclose(fp);
    nlohmann::json during = nlohmann::json::parse(text);
    for (auto& x : during["texts"]) EXPECT_NE(x["string"], "Under the alert");  // hidden while it shows
    gr::Fill f;
    f.colour = 0;
    // Paints through the drawing layer, with no window or object call involved. The rectangle
    // covers the string, which lies at 160, 210 and is 160 by 16.
    gr::fill_rect(gr::Rect{150, 200, 300, 100}, f, gr::Rect{0, 0, 640, 480});
    EXPECT_EQ(count("Under the alert"), 0);
}

// What the pixels of a run show decides whether the dump lists it: moved
// by a screen copy it goes along; painted over by a text of the same shape,
// by blank space, or by a copy of other pixels it leaves; inverted or
// crossed by a one-pixel line it stays.
TEST_F(ScriptRunner, TextsAreWhatThePixelsShow) {
    // Returns the rectangle of every listed run with this text, so a test can tell a moved run
    // from one that is listed twice or gone.
    auto where = [](const char* text) {
        nlohmann::json d = nlohmann::json::parse(script::dump_json());
        std::vector<nlohmann::json> at;
        for (auto& x : d["texts"])
            if (x["string"] == text) at.push_back(x["rect"]);
        return at;
    };
    auto draw = [](int y, const char* s) {
        gr::text(100, y, s, int(std::strlen(s)), gr::Font::large, 1, 0, gr::Mode::replace,
                 gr::Rect{0, 0, 640, 480});
    };
    const gr::Rect screen{0, 0, 640, 480};
    gr::Fill white;
    white.colour = 0;
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so each change spells out
        // its own clip instead of using the locals above.
        void (*change)();
        int y;  // where the run is then, -1 gone
    };
    const Case cases[] = {
        {"copied up a line",
         [] {
             // Source and target overlap. The 32 rows from 216 land at 200, so the run's old rows
             // are overwritten by the blank rows from 232, and one copy of the run remains.
             gr::copy_raster(nullptr, nullptr, 3, gr::Rect{100, 216, 200, 32}, 100, 200,
                             gr::Rect{0, 0, 640, 480});
         },
         200},
        {"another text of the same shape",
         [] {
             gr::text(100, 216, "F050      DAT", 13, gr::Font::large, 1, 0, gr::Mode::replace,
                      gr::Rect{0, 0, 640, 480});
         },
         -1},
        {"blank space",
         [] {
             gr::Fill f;
             f.colour = 0;
             gr::fill_rect(gr::Rect{100, 216, 104, 16}, f, gr::Rect{0, 0, 640, 480});
         },
         -1},
        {"other pixels copied over it",
         [] {
             // The source is a blank part of the freshly cleared screen, the size of the run: 13
             // characters of 8 pixels make 104.
             gr::copy_raster(nullptr, nullptr, 3, gr::Rect{300, 300, 104, 16}, 100, 216,
                             gr::Rect{0, 0, 640, 480});
         },
         -1},
        {"inverted",
         [] {
             gr::invert_rect(gr::Rect{100, 216, 104, 16}, gr::Rect{0, 0, 640, 480});
         },
         216},
        {"crossed by a dotted line",
         [] {
             // Row 231 is the last of the run's 16 rows, which start at 216, and the line extends
             // past both its ends.
             gr::hline(96, 210, 231, 1, gr::Mode::replace, 0xAAAA, gr::Rect{0, 0, 640, 480});
         },
         216},
    };
    for (const Case& c : cases) {
        // Clearing the screen also removes the run left by the case before, so the cases do not
        // depend on their order.
        gr::fill_rect(screen, white, screen);
        draw(216, "F049      DAT");
        // Proves the run is listed before the change; otherwise the cases that expect it gone
        // would pass without testing anything.
        ASSERT_EQ(where("F049      DAT").size(), 1u) << c.name;
        c.change();
        std::vector<nlohmann::json> at = where("F049      DAT");
        if (c.y < 0) {
            EXPECT_TRUE(at.empty()) << c.name;
        } else {
            ASSERT_EQ(at.size(), 1u) << c.name;
            EXPECT_EQ(at[0], nlohmann::json::array({100, c.y, 104, 16})) << c.name;
        }
    }
}

}  // namespace

// A script is read only from a regular file of sensible size: a FIFO would
// block the start, a device or a huge file would never end.
TEST(ScriptFile, OnlyARegularFileOfSensibleSizeIsRead) {
    std::string dir = ::testing::TempDir() + "/script_file";
    std::filesystem::create_directories(dir);
    std::string fifo = dir + "/fifo", big = dir + "/big.txt";
    // A FIFO left by an interrupted run would make mkfifo fail, since it does not replace an
    // existing path.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_TRUE(f);
        // The newline is written at offset 16 MiB + 1, which makes the file 16,777,218 bytes long,
        // while the skipped part need not take up disk space.
        ASSERT_EQ(std::fseek(f, (off_t(16) << 20) + 1, SEEK_SET), 0);  // sparse
        std::fputc('\n', f);
        std::fclose(f);
    }
    struct Case {
        std::string path;
        const char* said;
    } cases[] = {{fifo, "is not a regular file"},
                 {dir, "is not a regular file"},
                 {"/dev/zero", "is not a regular file"},
                 {big, "is too large"},
                 {dir + "/missing.txt", "cannot be read"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(script::start(c.path, &error)) << c.path;
        // Searches for the phrase inside the message, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
    }
    std::filesystem::remove_all(dir);
}
