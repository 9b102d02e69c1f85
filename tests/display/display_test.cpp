// The displays: input queue, virtual clock, PNG snapshots, and the window
// display's key translation under SDL's dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/internal.h"
#include "gr/device.h"

namespace {

using display::InputEvent;

// Opens a 640 by 480 screen of 16 colours with a display over it for each test, then checks the
// queue, the clock and the pixels from outside. Input goes in through push, an input source or,
// for the window, SDL's own event queue, and comes out through poll. The queue and the hooks
// belong to the process and not to the fixture, so teardown empties and clears them. The screen is
// opened before the display and closed after it.
class Display : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, so the display is not opened without a screen;
    // googletest then skips the test body because SetUp failed.
    void open(display::Kind kind) {
        gr::ScreenMode m{640, 480, 16};
        std::string error;
        ASSERT_TRUE(gr::screen_open(m, &error)) << error;
        display::Options o;
        o.kind = kind;
        o.scale = 2;
        ASSERT_TRUE(display::open(o, &error)) << error;
    }
    void SetUp() override { open(display::Kind::headless); }
    void TearDown() override {
        InputEvent e;
        // An event a test left unread would otherwise be the first one the next test polls.
        while (display::poll(&e)) {}
        display::set_input_source(nullptr);
        display::set_exhausted_handler(nullptr);
        display::close();
        gr::screen_close();
    }
    // The code is a BIOS key word: scan code in the high byte, character in the low one, so 0x1E61
    // is key 1E giving 'a' (61h).
    static InputEvent key(int code) {
        InputEvent e;
        e.kind = InputEvent::key_down;
        e.key = code;
        return e;
    }
};

// Kept at file level because the input source is a plain function without captures; the test that
// installs it sets the count to 0 first.
int source_calls = 0;
// The first call queues Enter and reports true; later calls queue nothing and report false, as a
// source that has run dry.
bool source_pushes_once() {
    if (source_calls++ > 0) return false;
    InputEvent e;
    e.kind = InputEvent::key_down;
    e.key = 0x1C0D;
    display::push(e);
    return true;
}

TEST_F(Display, HeadlessTimeJumpsToTheDeadlineWhenNothingComes) {
    // Times are compared relative to this start, so the test does not depend on where the clock
    // begins.
    uint64_t t0 = display::now_ms();
    EXPECT_FALSE(display::wait(t0 + 2000));
    EXPECT_EQ(display::now_ms(), t0 + 2000);
    EXPECT_FALSE(display::wait(t0 + 62000));
    EXPECT_EQ(display::now_ms(), t0 + 62000);
    // A deadline already past leaves the clock alone.
    EXPECT_FALSE(display::wait(t0));
    EXPECT_EQ(display::now_ms(), t0 + 62000);
    // Moves the clock without a wait: 62000 + 5 gives the 62005 expected below.
    display::advance_ms(5);
    EXPECT_EQ(display::now_ms(), t0 + 62005);
    // Queued input ends the wait at once, without moving time.
    display::push(key(0x011B));
    EXPECT_TRUE(display::wait(t0 + 100000));
    EXPECT_EQ(display::now_ms(), t0 + 62005);
}

TEST_F(Display, HeadlessWaitAsksTheInputSourceThenTheExhaustedHandler) {
    // Static, so that the handler below can count in it without a capture and still convert to a
    // plain function pointer.
    static int exhausted = 0;
    source_calls = 0;
    display::set_input_source(source_pushes_once);
    display::set_exhausted_handler([] { ++exhausted; });
    uint64_t t0 = display::now_ms();
    // UINT64_MAX stands for no deadline. The source supplies Enter here, so the wait succeeds and
    // the clock stays at t0.
    EXPECT_TRUE(display::wait(UINT64_MAX));
    InputEvent e;
    ASSERT_TRUE(display::poll(&e));
    EXPECT_EQ(e.key, 0x1C0D);
    EXPECT_EQ(display::now_ms(), t0);
    // Now the source gives nothing and there is no deadline to jump to, so the exhausted handler
    // runs once and the wait fails.
    EXPECT_FALSE(display::wait(UINT64_MAX));
    EXPECT_EQ(exhausted, 1);
    EXPECT_FALSE(display::wait(t0 + 10));  // a deadline still passes
    // With a finite deadline the wait just times out, so the handler's count stays at 1.
    EXPECT_EQ(exhausted, 1);
}

TEST_F(Display, QueueOrderCoalescingAndMouseState) {
    InputEvent m;
    m.kind = InputEvent::mouse_move;
    m.x = 1;
    display::push(m);
    m.x = 2;
    display::push(m);  // replaces the move before it
    // The key separates the moves: the one to 3 cannot merge with the one to 2 across it, which
    // leaves move 2, key, move 3.
    display::push(key(0x1E61));
    m.x = 3;
    display::push(m);
    InputEvent e;
    // Peeking leaves the event queued, so the poll below takes the same move.
    ASSERT_TRUE(display::peek(&e));
    EXPECT_EQ(e.x, 2);
    ASSERT_TRUE(display::poll(&e));
    int x, y, b, s;
    // The mouse state follows the events taken, not those pushed: it reads 2 while the move to 3
    // still waits.
    display::mouse_state(&x, &y, &b, &s);
    EXPECT_EQ(x, 2);
    ASSERT_TRUE(display::poll(&e));
    EXPECT_EQ(e.kind, InputEvent::key_down);
    ASSERT_TRUE(display::poll(&e));
    EXPECT_EQ(e.x, 3);
    EXPECT_FALSE(display::poll(&e));
    // A full queue drops what comes after, and keeps what it has.
    for (int i = 0; i < 300; ++i) display::push(key(0x0200 + i));
    int n = 0;
    while (display::poll(&e)) ++n;
    // Of the 300 keys pushed, 256 fit and 44 are lost.
    EXPECT_EQ(n, 256);
}

TEST_F(Display, ClosingAsksToQuitAndASecondUnansweredCloseEnds) {
    display::close_requested();
    InputEvent e;
    ASSERT_TRUE(display::poll(&e));
    // The request arrives as an ordinary Ctrl+Q key, so a program sees it through its normal
    // input.
    EXPECT_EQ(e.key, 0x1011);
    EXPECT_EQ(e.shift, display::shift_ctrl);
    display::close_requested();  // the first was taken: asks again
    // The threadsafe style starts the test program anew for the child, which runs this test from
    // its beginning up to the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The request just above is still unread, so this one ends the process with code 1. That
    // happens in the child; the parent goes on to teardown.
    EXPECT_EXIT(display::close_requested(), ::testing::ExitedWithCode(1), "does not respond");
}

TEST_F(Display, SnapshotIsAPalettePngOfTheScreen) {
    gr::Rect all{0, 0, 640, 480};
    // Left half colour 4, right half colour 14, so that the two opposite corners checked below
    // differ.
    gr::fill_rect(gr::Rect{0, 0, 320, 480}, gr::Fill{1, 1, 4, gr::Mode::replace}, all);
    gr::fill_rect(gr::Rect{320, 0, 320, 480}, gr::Fill{1, 1, 14, gr::Mode::replace}, all);
    // The process number keeps test programs running side by side out of each other's folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tb_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    std::string error;
    ASSERT_TRUE(display::snapshot_png(path, &error)) << error;

    png_image img;
    std::memset(&img, 0, sizeof img);
    // libpng's simplified reader refuses an image whose version is not set; the other fields have
    // to start at zero.
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 480u);
    // Until it is changed below, format describes the file itself, so the palette has to be
    // checked first.
    EXPECT_TRUE(img.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_LE(img.colormap_entries, 16u);
    // Asks libpng to expand the palette. PNG_IMAGE_SIZE depends on this, so it is set before the
    // buffer is sized: 640 * 480 * 3 = 921600 bytes.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    // Packs three bytes as 0xRRGGBB to compare with colour_rgb. Pixel (639, 479) starts at byte
    // 921597, the last three of the buffer.
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * 640 + x) * 3];
        return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(at(0, 0), gr::colour_rgb(4));
    EXPECT_EQ(at(639, 479), gr::colour_rgb(14));
    // The folder does not exist, so the snapshot has to fail and give a reason.
    EXPECT_FALSE(display::snapshot_png((dir / "missing" / "x.png").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST_F(Display, ConvertedFrameFollowsThePalette) {
    gr::Screen& s = gr::screen();
    // Steps of 7 pass through all 16 colours. As 640 * 7 is a multiple of 16, rows would be alike
    // without i / 640, and a row mix-up would go unseen.
    for (int i = 0; i < s.w * s.h; ++i) s.pixels[i] = uint8_t((i * 7 + i / 640) & 15);
    std::vector<uint32_t> frame(size_t(s.w) * s.h);
    display::convert_frame(frame.data());
    for (int i = 0; i < s.w * s.h; ++i)
        ASSERT_EQ(frame[size_t(i)], 0xFF000000u | gr::colour_rgb(s.pixels[i])) << i;
}

// The window's frames: every pixel a scale x scale block of its colour,
// whatever the scale (the vector path and the plain one), nothing written
// beyond a row's pixels.
TEST_F(Display, ScaledRowsRepeatEachPixel) {
    gr::Screen& s = gr::screen();
    for (int i = 0; i < s.w * s.h; ++i) s.pixels[i] = uint8_t((i * 7 + i / 640) & 15);
    // Its top byte is 12h while a converted pixel has FFh there, so an overwritten guard cannot
    // pass for an intact one.
    const uint32_t guard = 0x12345678u;
    for (int k : {1, 2, 3}) {
        SCOPED_TRACE(k);
        // The rows run from y0 up to but not including y1: 12 rows, which become 36 at scale 3.
        // Starting at 5 shows that row y0 lands at the start of the buffer.
        const int y0 = 5, y1 = 17;
        // Counted in pixels, not bytes, with three spare ones in each row for the guard.
        size_t pitch = size_t(s.w * k + 3);
        std::vector<uint32_t> out(pitch * size_t((y1 - y0) * k), guard);
        display::convert_rows_scaled(y0, y1, k, out.data(), pitch);
        for (int y = 0; y < (y1 - y0) * k; ++y) {
            const uint32_t* row = &out[size_t(y) * pitch];
            // Integer division finds the source pixel: at scale 3, output (7, 4) comes from column
            // 2 of screen row 5 + 1 = 6.
            for (int x = 0; x < s.w * k; ++x)
                ASSERT_EQ(row[x], 0xFF000000u | gr::colour_rgb(s.pixels[(y0 + y / k) * s.w + x / k]))
                    << x << "," << y;
            for (size_t x = size_t(s.w * k); x < pitch; ++x) ASSERT_EQ(row[x], guard) << y;
        }
    }
}

TEST_F(Display, WithoutADisplayTheWindowSaysHowToRunHeadless) {
    // SetUp opened a headless display; it has to go before another kind is tried.
    display::close();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    display::Options o;
    o.kind = display::Kind::window;
    std::string error;
    if (display::open(o, &error)) GTEST_SKIP() << "this machine has a display of its own";
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    // A failed open must not prevent a later one; this also gives teardown an open display to
    // close.
    o.kind = display::Kind::headless;
    ASSERT_TRUE(display::open(o, &error));
}

class WindowDisplay : public Display {
protected:
    // SDL reads these variables when it starts its drivers, so they are set before the window
    // opens. The dummy drivers need neither a screen nor a sound device.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        open(display::Kind::window);
    }
    // keysym.mod stays 0, so the display can learn of Shift, Ctrl and Alt only from the down and
    // up events of those keys.
    void send_key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    void send_text(const char* s) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event starts zeroed and the copy stops one byte short, so the text stays terminated.
        std::strncpy(e.text.text, s, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // Returns the codes of the key-down events and discards other kinds, leaving the queue empty
    // for the next case.
    std::vector<int> keys_after_pump() {
        display::wait(display::now_ms());  // pumps, returns at once
        std::vector<int> out;
        InputEvent e;
        while (display::poll(&e))
            if (e.kind == InputEvent::key_down) out.push_back(e.key);
        return out;
    }
};

TEST_F(WindowDisplay, HostKeysBecomeBiosCodes) {
    // text is the UTF-8 that SDL sends beside the key, or null for none. In the code its character
    // becomes one DOS byte: e acute, C3 A9, gives 82h under scan code 12h.
    struct Case {
        const char* what;
        SDL_Scancode modifier, key;
        const char* text;
        int code;
    } cases[] = {
        {"Escape", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_ESCAPE, nullptr, 0x011B},
        {"Enter", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_RETURN, nullptr, 0x1C0D},
        {"Tab", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_TAB, nullptr, 0x0F09},
        {"Shift+Tab", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_TAB, nullptr, 0x0F00},
        {"F1", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F1, nullptr, 0x3B00},
        {"F10", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F10, nullptr, 0x4400},
        {"Up", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UP, nullptr, 0x4800},
        {"PgDn", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_PAGEDOWN, nullptr, 0x5100},
        {"keypad +", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_PLUS, nullptr, 0x4E2B},
        {"keypad -", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_MINUS, nullptr, 0x4A2D},
        {"Ctrl+Q", SDL_SCANCODE_LCTRL, SDL_SCANCODE_Q, nullptr, 0x1011},
        {"Ctrl+Left", SDL_SCANCODE_RCTRL, SDL_SCANCODE_LEFT, nullptr, 0x7300},
        {"Ctrl+Right", SDL_SCANCODE_LCTRL, SDL_SCANCODE_RIGHT, nullptr, 0x7400},
        {"Alt+A, its text dropped", SDL_SCANCODE_LALT, SDL_SCANCODE_A, "a", 0x1E00},
        {"Alt+-", SDL_SCANCODE_LALT, SDL_SCANCODE_MINUS, "-", 0x8200},
        {"Alt+=", SDL_SCANCODE_LALT, SDL_SCANCODE_EQUALS, "=", 0x8300},
        {"a", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_A, "a", 0x1E61},
        {"Shift+a", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_A, "A", 0x1E41},
        {"e acute", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_E, "\xC3\xA9", 0x1282},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order is that of real typing: modifier, key, text, then the releases. Without the
        // last release the modifier would still be held in the next case.
        if (c.modifier != SDL_SCANCODE_UNKNOWN) send_key(c.modifier, true);
        send_key(c.key, true);
        if (c.text) send_text(c.text);
        send_key(c.key, false);
        if (c.modifier != SDL_SCANCODE_UNKNOWN) send_key(c.modifier, false);
        std::vector<int> got = keys_after_pump();
        // A key and its text must give one code, not two; stopping here also keeps got[0] within
        // bounds.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.code) << std::hex << got[0];
    }
}

TEST_F(WindowDisplay, ShiftStateAndClosing) {
    send_key(SDL_SCANCODE_RSHIFT, true);
    send_key(SDL_SCANCODE_LCTRL, true);
    send_key(SDL_SCANCODE_F2, true);
    display::wait(display::now_ms());
    InputEvent e;
    ASSERT_TRUE(display::poll(&e));
    // The first event polled already carries both flags, so the modifier keys queued no events of
    // their own.
    EXPECT_EQ(e.shift, display::shift_right | display::shift_ctrl);
    send_key(SDL_SCANCODE_RSHIFT, false);
    send_key(SDL_SCANCODE_LCTRL, false);
    SDL_Event q{};
    // SDL's quit event takes the same way as close_requested and arrives as Ctrl+Q.
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    std::vector<int> got = keys_after_pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], 0x1011);
    // Presenting and converting a frame.
    gr::Rect all{0, 0, 640, 480};
    gr::fill_rect(all, gr::Fill{1, 1, 4, gr::Mode::replace}, all);
    display::present(true);
    // These calls return nothing to compare; the test only needs them to run under the dummy
    // driver.
    for (int form : {2, 4, 7, 0}) display::set_pointer_form(form);
    display::set_window_shown(false);
    display::set_window_shown(true);
    std::vector<uint32_t> frame(640 * 480);
    display::convert_frame(frame.data());
    EXPECT_EQ(frame[1234], 0xFF000000u | gr::colour_rgb(4));
}

}  // namespace
