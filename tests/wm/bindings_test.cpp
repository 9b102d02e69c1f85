// The program's bindings: the count table, the pointer bookkeeping of
// wm_mouse_form and wm_alert, and the checks at the trap entry.
#include <cstring>

#include "fixture.h"
#include "script/script.h"

namespace {

class WmBindings : public WmTest {};

TEST_F(WmBindings, RegistrationFillsAppInfoAndGlobal) {
    // The test registers nothing itself; these values are left by the fixture's start.
    EXPECT_GT(app_id, 0);
    EXPECT_EQ(resource_choice, 1);  // 16 colours: TOLBERN.RSC
    EXPECT_EQ(wm_param_block.global, wm_global);
    EXPECT_EQ(trap_get_ptr(wm_global + wm_global_resource_word), nullptr);
    EXPECT_GT(wm_open_application(nullptr), 0);  // tolbern-single passes no AppInfo
}

TEST_F(WmBindings, CountTableHasAnExplicitAddrOutColumn) {
    // A pointer that is not null, so the null expected below must have been written by the failed
    // call.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(wm_resource_address(0, 99, &p), 0);
    EXPECT_EQ(p, nullptr);
    // The binding leaves its counts in wm_control: the operation in word 0, the integers passed in
    // word 1 and the addresses returned in word 4.
    EXPECT_EQ(wm_control[0], 112);
    EXPECT_EQ(wm_control[1], 2);
    EXPECT_EQ(wm_control[4], 1);
    wm_set_backdrop(nullptr);
    EXPECT_EQ(wm_control[0], 133);
    EXPECT_EQ(wm_control[3], 1);
    // The 1 left by the call before must be overwritten, or this operation would claim an address
    // result too.
    EXPECT_EQ(wm_control[4], 0);
    // The table starts at wm_count_first, hence the subtraction. Column 3 is the count for word 4,
    // and 112 is the only operation that may have one.
    for (int op = wm_count_first; op <= wm_count_last; ++op) {
        if (op != 112) {
            EXPECT_EQ(wm_count_table[op - wm_count_first][3], 0) << op;
        }
    }
}

TEST_F(WmBindings, MouseFormCallsOnlyOnChange) {
    // The answer is the form recorded before the call: 257 for shown, 256 for hidden.
    EXPECT_EQ(wm_mouse_form(256, nullptr), 257);
    EXPECT_FALSE(wm::events.mouse_shown);
    // Cleared as a marker: a binding that reaches the trap stores its operation number here, so a
    // 0 afterwards proves that no call was made.
    wm_control[0] = 0;
    EXPECT_EQ(wm_mouse_form(256, nullptr), 256);
    EXPECT_EQ(wm_control[0], 0);  // no call
    EXPECT_EQ(wm_mouse_form(2, nullptr), 256);
    EXPECT_EQ(wm_control[0], 78);
    EXPECT_EQ(wm::events.mouse_form, 2);
    // A change of shape reaches the window manager but leaves the recorded visibility alone, which
    // is why the next call still answers 256.
    EXPECT_EQ(last_mouse_form, 256);
    EXPECT_EQ(wm_mouse_form(257, nullptr), 256);
    EXPECT_TRUE(wm::events.mouse_shown);
}

bool shown_during_alert = false;
// Runs as the input source while the alert waits, the one moment its state can be seen from
// outside. The key pushed at the end lets the alert finish; the result goes into a global because
// the callback has no other way to hand it back.
bool check_pointer() {
    shown_during_alert = wm::events.mouse_shown && wm::alert.shown;
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    e.key = 0x1C0D;
    display::push(e);
    return true;
}

TEST_F(WmBindings, AlertShowsAHiddenPointerAndHidesItAgain) {
    wm_mouse_form(256, nullptr);
    display::set_input_source(check_pointer);
    EXPECT_EQ(wm_alert(1, "[1][Note][ OK ]"), 1);
    // Removed before the checks, so that no later wait for input calls it again.
    display::set_input_source(nullptr);
    EXPECT_TRUE(shown_during_alert);
    EXPECT_FALSE(wm::events.mouse_shown);
    EXPECT_EQ(last_mouse_form, 256);
}

TEST_F(WmBindings, TheTrapRefusesBadBlocks) {
    int16_t control[5] = {104, 40, 5, 0, 0};  // int_in count beyond the array
    // out[0] starts as 9, so the 0 expected below must come from the trap and is not just an
    // untouched array.
    int16_t global[15] = {}, in[16] = {0, 4}, out[7] = {9};
    void* ai[2] = {};
    void* ao[5] = {};
    WmParamBlock pb{control, global, in, out, ai, ao};
    wm_trap(&pb);
    EXPECT_EQ(out[0], 0);
    control[1] = 1;  // too few arguments
    out[0] = 9;
    wm_trap(&pb);
    EXPECT_EQ(out[0], 0);
    control[0] = 100;  // window create: its failure is -1
    control[1] = 99;
    wm_trap(&pb);
    EXPECT_EQ(out[0], -1);
    control[0] = 999;
    control[1] = 2;
    out[0] = 9;
    wm_trap(&pb);
    EXPECT_EQ(out[0], 0);
    // With no arrays there is nowhere to put an answer; this call and the next pass simply by
    // returning.
    WmParamBlock empty{};
    wm_trap(&empty);
    wm_trap(nullptr);
}

// Word 4 carries whatever the program puts there (its binding may hold the
// next operation's first count); the trap answers what the operation defines.
TEST_F(WmBindings, TheTrapIgnoresControlWordFour) {
    // Its address fills every output slot, so a slot the trap wrote can be told from one it left
    // alone.
    int sentinel = 0;
    struct Case {
        int16_t op, in_count, word4;
        bool writes_address;
    } cases[] = {
        {wm_op_resource_address, 2, 16, true},
        {wm_op_resource_address, 2, -3, true},
        {wm_op_resource_address, 2, 0, true},
        {wm_op_graphics_handle, 0, 5, false},
    };
    // Word 4 is tried too large for the five output slots, negative and zero; the address
    // operation must write exactly one slot each time, and the graphics operation none.
    for (const Case& c : cases) {
        int16_t control[5] = {c.op, c.in_count, 5, 0, c.word4};
        int16_t global[15] = {}, in[16] = {0, 99}, out[7] = {9};
        void* ai[2] = {};
        void* ao[5] = {&sentinel, &sentinel, &sentinel, &sentinel, &sentinel};
        WmParamBlock pb{control, global, in, out, ai, ao};
        wm_trap(&pb);
        EXPECT_EQ(ao[0], c.writes_address ? nullptr : &sentinel) << c.op << " " << c.word4;
        for (int i = 1; i < 5; ++i) EXPECT_EQ(ao[i], &sentinel) << c.op << " " << c.word4;
        if (c.op == wm_op_graphics_handle) {
            EXPECT_GT(out[0], 0) << c.word4;
        }
    }
}

TEST_F(WmBindings, ShellEnvironmentAndHandOver) {
    char* value = nullptr;
    EXPECT_NE(wm_shell_environment(&value, "COMSPEC="), 0);
    ASSERT_NE(value, nullptr);
    std::string comspec = value;
    // The last 12 characters are compared, so the folder in front may be anything.
    EXPECT_EQ(comspec.substr(comspec.size() - 12), "\\COMMAND.COM") << comspec;
    EXPECT_NE(wm_shell_environment(&value, "PATH"), 0);
    ASSERT_NE(value, nullptr);
    // The value starts right after the text asked for, so a name given without its '=' gets the
    // sign back as the first character.
    EXPECT_EQ(value[0], '=');
    EXPECT_EQ(wm_shell_environment(&value, "NOSUCH="), 0);
    EXPECT_EQ(value, nullptr);
    // The interpreter with no tail (the user's shell) is always accepted.
    char tail[130];
    const char* words = " ";
    // A DOS command tail is a length byte, the text and a carriage return; here the bytes are 1, a
    // blank and '\r'.
    tail[0] = char(std::strlen(words));
    std::memcpy(tail + 1, words, std::strlen(words));
    tail[1 + std::strlen(words)] = '\r';
    EXPECT_NE(wm_shell_write(1, 0, 0, comspec.c_str(), tail), 0);
    wm::Handover h;
    ASSERT_TRUE(wm::take_handover(&h));
    EXPECT_EQ(h.dos_command, comspec);
    EXPECT_EQ(h.tail, " ");
    // Taking the hand-over also removes it, so a second take finds nothing.
    EXPECT_FALSE(wm::take_handover(&h));
    // A length of 200 reaches past the 130 bytes of tail, and the write is refused with 0.
    tail[0] = char(200);
    EXPECT_EQ(wm_shell_write(1, 0, 0, comspec.c_str(), tail), 0);
}

TEST_F(WmBindings, BackdropModes) {
    uint16_t bits[2] = {0x8000, 0x0000};  // 16x2 standard format, value 1 at (0, 0)
    MemoryForm f{bits, 16, 2, 1, 1, 1, {2, 0, 0}};
    int one = gr::colour_of_value(1);
    wm_set_appearance(8, 0, 0, 1, 0);
    wm_set_backdrop(&f);
    int16_t x, y, w, h;
    // Window 0 is the desktop, and y is the top of its work area; the pattern is expected to start
    // there and not at the top of the screen.
    wm_window_get(0, 4, &x, &y, &w, &h);
    const uint8_t* px = gr::screen().pixels;
    EXPECT_EQ(px[y * 640 + 0], one);
    EXPECT_EQ(px[y * 640 + 16], one);  // tiled
    // The form is 16 by 2, so two rows down and 32 pixels across is again the corner of a tile.
    EXPECT_EQ(px[(y + 2) * 640 + 32], one);
    EXPECT_EQ(px[y * 640 + 1], 0);
    wm_set_backdrop(nullptr);
    // Without a form the desktop returns to its plain fill, colour 0 as set above.
    EXPECT_EQ(px[y * 640 + 16], 0);
}

TEST_F(WmBindings, AppearanceAndGraphicsHandle) {
    int16_t cw, ch, bw, bh;
    EXPECT_NE(wm_graphics_handle(&cw, &ch, &bw, &bh), 0);
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 16);
    EXPECT_GT(bw, cw);
    wm_set_appearance(8, 5, 7, 1, 0);  // the desktop in solid cyan
    int16_t x, y, w, h;
    wm_window_get(0, 4, &x, &y, &w, &h);
    EXPECT_EQ(gr::screen().pixels[(y + 10) * 640 + 10], 5);
    // A preview from a dialog leaves the dialog's area alone.
    wm_dialog_area(0, 0, 0, 0, 0, 100, 100, 200, 100);
    // (150, 150) lies inside the dialog's area. Colour 9 is neither the old fill nor the new one,
    // so any redraw there would show.
    gr::screen().pixels[150 * 640 + 150] = 9;
    wm_set_appearance(8, 6, 7, 1, 0);
    EXPECT_EQ(gr::screen().pixels[150 * 640 + 150], 9);
    EXPECT_EQ(gr::screen().pixels[(y + 10) * 640 + 10], 6);
    wm_dialog_area(3, 0, 0, 0, 0, 100, 100, 200, 100);
    // Once the area is released it is redrawn, and the marked pixel takes the new desktop colour.
    EXPECT_EQ(gr::screen().pixels[150 * 640 + 150], 6);
    wm_set_appearance(99, 0, 0, 0, 0);
}

}  // namespace
