// Object trees through the bindings: drawing, finding, changing, template
// editing and the standard click behaviour.
#include <string>

#include "fixture.h"

namespace {

// Builds small object trees as local arrays, passes them to the bindings and checks the pixels
// drawn, the indices returned and the changes made to the trees. Links are array indices: the last
// child's next_link names its parent, and fl_last marks the final array entry, which is the only
// sign of a tree's length. Positions are relative to the parent, so expected screen positions are
// sums along the path from the root. The editing and button tests keep one tree through a series
// of calls, and each step starts from the state the previous one left.
TreeObject make(int next, int first, int last, int type, uintptr_t spec, int x, int y, int w, int h,
                uint16_t flags = 0, uint16_t state = 0) {
    TreeObject o{};
    o.next_link = int16_t(next);
    o.first_child = int16_t(first);
    o.last_child = int16_t(last);
    o.type = uint16_t(type);
    o.object_flags = flags;
    o.object_state = state;
    o.spec = spec;
    o.x = int16_t(x);
    o.y = int16_t(y);
    o.w = int16_t(w);
    o.h = int16_t(h);
    return o;
}

// Returns the colour number stored for a screen position, row by row. The position must lie on the
// screen, as it is not checked here.
int pixel(int x, int y) { return gr::screen().pixels[y * gr::screen().w + x]; }

class WmObjects : public WmTest {};

// The lowest digit of a box's spec is its fill colour, so 0x1072 shows as pixel value 2. The child
// covers x 110 to 159 and y 110 to 149, which puts (130, 130) inside it and (150, 150) just below
// it, on the root.
TEST_F(WmObjects, DrawFindAndHide) {
    // Root box filled solid red (colour 2), a child box solid blue inside.
    TreeObject t[3] = {
        make(-1, 1, 2, obj_box, 0x00001072, 100, 100, 200, 100),
        make(2, -1, -1, obj_box, 0x00001074, 10, 10, 50, 40),
        make(0, -1, -1, obj_string, reinterpret_cast<uintptr_t>("Hello"), 100, 60, 80, 16, fl_last),
    };
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    EXPECT_EQ(pixel(150, 150), 2);
    EXPECT_EQ(pixel(130, 130), 4);
    EXPECT_EQ(wm_object_find(t, 0, 8, 130, 130), 1);
    EXPECT_EQ(wm_object_find(t, 0, 8, 150, 150), 0);
    EXPECT_EQ(wm_object_find(t, 0, 8, 5, 5), -1);
    // With a depth of 0 only the starting object is looked at, so the root is found although the
    // child lies under the point.
    EXPECT_EQ(wm_object_find(t, 0, 0, 130, 130), 0);
    int16_t ox, oy;
    wm_object_offset(t, 2, &ox, &oy);
    // Object 2 sits at (100, 60) in a root at (100, 100), hence (200, 160).
    EXPECT_EQ(ox, 200);
    EXPECT_EQ(oy, 160);
    // Hiding changes only the flag. The blue pixels go when the root is drawn again and its red
    // fill covers them.
    t[1].object_flags |= fl_hidden;
    EXPECT_EQ(wm_object_find(t, 0, 8, 130, 130), 0);
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    EXPECT_EQ(pixel(130, 130), 2);
    // Drawing is clipped.
    t[0].spec = 0x00001073;
    // The clip covers 100 to 119 both ways, so (110, 110) takes the new colour 3 while (150, 150)
    // keeps the old 2.
    wm_object_draw(t, 0, 8, 100, 100, 20, 20);
    EXPECT_EQ(pixel(110, 110), 3);
    EXPECT_EQ(pixel(150, 150), 2);
}

// Broken trees are refused without a hang or a read outside the tree.
TEST_F(WmObjects, BrokenTreesAreRefused) {
    TreeObject loop[3] = {
        make(-1, 1, 2, obj_box, 0x11, 0, 0, 100, 100), make(2, -1, -1, obj_box, 0x11, 0, 0, 10, 10),
        make(1, -1, -1, obj_box, 0x11, 0, 0, 10, 10, fl_last),  // next points back: a loop
    };
    wm_object_draw(loop, 0, 8, 0, 0, 640, 480);
    // Any index from -1 up will do: what matters is that the search comes back although the
    // sibling links 1 and 2 never lead to the root.
    EXPECT_GE(wm_object_find(loop, 0, 8, 5, 5), -1);
    TreeObject outside[2] = {
        make(-1, 1, 1, obj_box, 0x11, 0, 0, 100, 100),
        make(0, 40, -1, obj_box, 0x11, 0, 0, 10, 10, fl_last),
    };
    // The child link 40 points past the two entries. The call gets only a pointer, so fl_last on
    // entry 1 is what shows that 40 is outside.
    EXPECT_EQ(wm_object_find(outside, 0, 8, 5, 5), -1);
    EXPECT_EQ(wm_object_draw(outside, 0, 8, 0, 0, 640, 480), 0);
    // The remaining calls have one bad argument each: a start index beyond the three objects, a
    // negative clip width and no tree at all.
    EXPECT_EQ(wm_object_draw(loop, 7, 8, 0, 0, 640, 480), 0);
    EXPECT_EQ(wm_object_draw(loop, 0, 8, 0, 0, -1, 480), 0);
    EXPECT_EQ(wm_object_find(nullptr, 0, 8, 5, 5), -1);
}

// Records what the drawing callback received. It has to be global because the callback is a plain
// function and cannot carry a reference to the test.
struct UserLog {
    int calls = 0;
    DrawParams last{};
};
UserLog user_log;

int16_t user_draw(DrawParams* p) {
    ++user_log.calls;
    // Copies the whole structure, so that the test can look at the values after the callback has
    // returned.
    user_log.last = *p;
    return 0;
}

// A drawing callback learns from its two states why it was called. In a plain draw they are equal;
// in a state change prev_state holds the old one and state the new one.
TEST_F(WmObjects, UserDrawnObjectsGetTheirParameters) {
    UserBlock ub{user_draw, 77};
    TreeObject t[2] = {
        make(-1, 1, 1, obj_ibox, 0, 50, 50, 200, 100),
        make(0, -1, -1, obj_user, reinterpret_cast<uintptr_t>(&ub), 10, 20, 30, 40, fl_last),
    };
    // The log is shared by the whole program, so it is cleared before the calls are counted.
    user_log = UserLog();
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    ASSERT_EQ(user_log.calls, 1);
    // The root's (50, 50) plus the object's (10, 20) gives (60, 70). The 77 comes from the user
    // block.
    EXPECT_EQ(user_log.last.x, 60);
    EXPECT_EQ(user_log.last.y, 70);
    EXPECT_EQ(user_log.last.parm, 77u);
    EXPECT_EQ(user_log.last.prev_state, user_log.last.state);
    wm_object_change(t, 1, 0, 0, 0, 640, 480, st_selected, 1);
    ASSERT_EQ(user_log.calls, 2);
    EXPECT_EQ(user_log.last.prev_state, 0);
    EXPECT_EQ(user_log.last.state, st_selected);
    // The last argument 0 means no redraw: the state is stored, but the count of calls stays at 2.
    wm_object_change(t, 1, 0, 0, 0, 640, 480, 0, 0);
    EXPECT_EQ(user_log.calls, 2);
    EXPECT_EQ(t[1].object_state, 0);
}

// An 8+3 name field: typed characters fill the '_' places, '.' jumps past
// the template's dot, keys move and delete.
TEST_F(WmObjects, TemplateEditingOfAnEightPlusThreeField) {
    char text[13] = "";
    char templ[] = "________.___";
    char valid[] = "FFFFFFFFFFF";
    // The two lengths include the closing zero: 12 for the 11 characters that can be typed and 13
    // for the template with its dot. The dot belongs to the template and is not stored in the
    // text.
    TextRecord r{text, templ, valid, 3, 0, 0, 0x1180, 0, 0, 12, 13};
    TreeObject t[2] = {
        make(-1, 1, 1, obj_box, 0x00001100, 100, 100, 300, 60),
        make(0, -1, -1, obj_ftext, reinterpret_cast<uintptr_t>(&r), 10, 10, 200, 16, fl_editable | fl_last),
    };
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    int16_t at = 0;
    // Mode 1 starts editing and places the cursor, mode 2 handles one key, and mode 3 ends the
    // editing. The cursor position lives in the caller's variable and is passed to each call.
    wm_object_edit(t, 1, 0, &at, 1);
    EXPECT_EQ(at, 0);
    auto type = [&](const char* s) {
        // The character goes through uint8_t first, so that one above 127 would not turn negative
        // and fill the upper byte, where the scan code belongs.
        for (; *s; ++s) wm_object_edit(t, 1, int16_t(uint8_t(*s)), &at, 2);
    };
    type("read.me");
    // The '.' fills the name up to eight places with blanks, so M and E land at 8 and 9 and the
    // cursor at 10. Small letters are stored as capitals.
    EXPECT_STREQ(text, "READ    ME");
    EXPECT_EQ(at, 10);
    EXPECT_EQ(wm::shown_text(&t[1]), "READ    .ME_");
    wm_object_edit(t, 1, 0x0E08, &at, 2);  // Backspace
    EXPECT_STREQ(text, "READ    M");
    wm_object_edit(t, 1, 0x4700, &at, 2);  // Home
    EXPECT_EQ(at, 0);
    wm_object_edit(t, 1, 0x5300, &at, 2);  // Delete
    // Removing the R moves all that follows one place left, across the dot as well: the M goes
    // from place 8 to 7.
    EXPECT_STREQ(text, "EAD    M");
    wm_object_edit(t, 1, 0x4D00, &at, 2);  // Right
    EXPECT_EQ(at, 1);
    type("\"+");  // not file-name characters
    EXPECT_STREQ(text, "EAD    M");
    wm_object_edit(t, 1, 0x4F00, &at, 2);  // End
    type("*xyzw");                         // wildcards pass, the field is full at 11
    // The text had 8 characters, so '*', X and Y fill places 8 to 10. The z and w find no room and
    // are dropped.
    EXPECT_STREQ(text, "EAD    M*XY");
    for (int k : {0x0F09, 0x1C0D, 0x4800, 0x3B00, 0x1F00}) {  // Tab, Enter, Up, F1, Alt+S
        wm_object_edit(t, 1, int16_t(k), &at, 2);
    }
    // None of these keys edits the text. Those with a zero low byte have no character to insert,
    // and Tab and Enter are not inserted either.
    EXPECT_STREQ(text, "EAD    M*XY");
    wm_object_edit(t, 1, 0x011B, &at, 2);  // Esc clears
    EXPECT_STREQ(text, "");
    EXPECT_EQ(at, 0);
    wm_object_edit(t, 1, 0, &at, 3);
}

// A refused character is skipped without using up a place: "1a2b" under '9' leaves "12". The pairs
// show the case rule too: 'N' turns "a1-b" into "A1B", while 'n' keeps "a1b". 'F' lets '*' through
// where 'f' does not.
TEST_F(WmObjects, ValidationCharacters) {
    struct Case {
        const char* valid;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"9999", "1a2b", "12"},       {"AAAA", "a1 b", "A B"},  {"aaaa", "a1 B", "a B"},
        {"NNNN", "a1-b", "A1B"},      {"nnnn", "a1-b", "a1b"},  {"PPPP", "c:\\x", "C:\\X"},
        {"pppp", "a*?\\", "A\\"},     {"XXXX", "#%~=", "#%~="}, {"FFFF", "a*:/", "A*:"},
        {"ffff", "a*?:\\/. b", "AB"},
    };
    for (const Case& c : cases) {
        char text[5] = "";
        char templ[] = "____";
        char valid[5];
        // The pattern is copied because the record holds pointers that are not const. Each has
        // four characters, which with the closing zero fill the five bytes.
        std::strcpy(valid, c.valid);
        TextRecord r{text, templ, valid, 3, 0, 0, 0x1180, 0, 0, 5, 5};
        TreeObject t[2] = {
            make(-1, 1, 1, obj_ibox, 0, 0, 30, 300, 60),
            make(0, -1, -1, obj_ftext, reinterpret_cast<uintptr_t>(&r), 10, 10, 200, 16,
                 fl_editable | fl_last),
        };
        int16_t at = 0;
        wm_object_edit(t, 1, 0, &at, 1);
        for (const char* s = c.typed; *s; ++s) wm_object_edit(t, 1, int16_t(uint8_t(*s)), &at, 2);
        wm_object_edit(t, 1, 0, &at, 3);
        EXPECT_STREQ(text, c.stored) << c.valid;
    }
}

// A result of 1 means the dialog goes on and 0 that it ends, with the object that ended it in
// next. No mouse button is held here, so an exit button acts at once.
TEST_F(WmObjects, DialogButtonBehaviour) {
    TreeObject t[6] = {
        make(-1, 1, 5, obj_box, 0x1100, 100, 100, 300, 200),
        make(2, -1, -1, obj_button, reinterpret_cast<uintptr_t>("One"), 10, 10, 60, 20,
             fl_selectable | fl_radio, st_selected),
        make(3, -1, -1, obj_button, reinterpret_cast<uintptr_t>("Two"), 80, 10, 60, 20,
             fl_selectable | fl_radio),
        make(4, -1, -1, obj_button, reinterpret_cast<uintptr_t>("OK"), 10, 60, 60, 20,
             fl_selectable | fl_exit | fl_default),
        make(5, -1, -1, obj_button, reinterpret_cast<uintptr_t>("Go"), 80, 60, 60, 20,
             fl_selectable | fl_touch_exit),
        make(0, -1, -1, obj_button, reinterpret_cast<uintptr_t>("Off"), 150, 60, 60, 20,
             fl_selectable | fl_exit | fl_last, st_disabled),
    };
    // Starts with a value the call would not give, so that the 0 checked below must have been
    // written by it.
    int16_t next = -5;
    // Objects 1 and 2 are radio buttons under the same parent, so choosing 2 takes the selection
    // away from 1.
    EXPECT_EQ(wm_dialog_button(t, 2, 1, &next), 1);
    EXPECT_TRUE(t[2].object_state & st_selected);
    EXPECT_FALSE(t[1].object_state & st_selected);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(wm_dialog_button(t, 3, 1, &next), 0);  // exit, now selected
    EXPECT_EQ(next, 3);
    // The call before left the button selected. It is cleared so that the double click starts from
    // the same state.
    t[3].object_state = 0;
    EXPECT_EQ(wm_dialog_button(t, 3, 2, &next), 0);
    // A double click sets the top bit of the index: 0x8000 + 3. As an int16_t that is negative,
    // hence the cast.
    EXPECT_EQ(uint16_t(next), 0x8003);
    EXPECT_EQ(wm_dialog_button(t, 4, 1, &next), 0);  // touch exit
    EXPECT_EQ(next, 4);
    EXPECT_EQ(wm_dialog_button(t, 5, 1, &next), 1);  // disabled
    EXPECT_EQ(next, 0);
    EXPECT_EQ(t[5].object_state, st_disabled);
    EXPECT_EQ(wm_dialog_button(t, 9, 1, &next), 1);  // outside the tree: refused
    // Centring moves the root into the middle of the desktop.
    int16_t x, y, w, h;
    wm_dialog_center(t, &x, &y, &w, &h);
    // The desktop is 640 wide, so the root of 300 moves to x 170, both in the returned rectangle
    // and in the tree itself.
    EXPECT_EQ(x, (640 - 300) / 2);
    EXPECT_EQ(t[0].x, x);
    EXPECT_EQ(w, 300);
}

// Colour icons: a mask bit of 1 keeps the background, others take the
// image's pixel value; selection inverts.  Mono icons draw the mask in the
// background colour and the image in the foreground colour.
TEST_F(WmObjects, IconsDrawMaskAndImage) {
    // Standard format: the leftmost pixel in the most significant bit of a word.
    uint16_t mask_bits[16] = {}, image_bits[4 * 16] = {};
    mask_bits[0] = 0x8000;                                         // (0, 0) keeps the background
    for (int y = 0; y < 16; ++y) image_bits[y] = 0xFFFF;           // plane 0: value 1 ...
    // The planes follow one another, 16 words each for 16 rows of 16 pixels, so plane 2 begins at
    // word 32. Planes 0 and 2 set give 1 + 4 = 5.
    for (int y = 0; y < 16; ++y) image_bits[16 * 2 + y] = 0xFFFF;  // ... plus plane 2: 5
    MemoryForm mask{mask_bits, 16, 16, 1, 1, 1, {0, 0, 0}};
    MemoryForm image{image_bits, 16, 16, 1, 1, 4, {0, 0, 0}};
    IconRecord ic{&mask, &image, const_cast<char*>("X"), 0x1000, 0, 0, 0, 0, 16, 16, 0, 16, 16, 8};
    TreeObject t[2] = {
        make(-1, 1, 1, obj_box, 0x00001073, 200, 200, 100, 100),
        make(0, -1, -1, obj_colour_icon, reinterpret_cast<uintptr_t>(&ic), 10, 10, 16, 24, fl_last),
    };
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    // The icon starts at (210, 210), the one pixel whose mask bit is set, so the box's fill 3
    // shows through. Its right neighbour shows the image.
    EXPECT_EQ(pixel(210, 210), 3);
    EXPECT_EQ(pixel(211, 210), gr::colour_of_value(5));
    t[1].object_state = st_selected;
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    // Inverting the four bits of 5 gives 10. The value is turned into a colour number by
    // colour_of_value before it is compared.
    EXPECT_EQ(pixel(211, 210), gr::colour_of_value(10));
    // Device format (as the program's fix-up leaves resource icons).
    uint16_t mono_mask[16], mono_image[16] = {};
    // The mask needs no conversion: with all bits set it is the same in either format. The image
    // has a single pixel, whose place depends on the format.
    for (uint16_t& w : mono_mask) w = 0xFFFF;
    uint16_t standard_row = 0x8000;
    MemoryForm from{&standard_row, 16, 1, 1, 1, 1, {0, 0, 0}};
    MemoryForm to{&mono_image[0], 16, 1, 1, 0, 1, {0, 0, 0}};
    gr::transform_raster(&from, &to);
    IconRecord mi{mono_mask, mono_image, nullptr, 0x1400, 0, 0, 0, 0, 16, 16, 0, 0, 0, 0};
    t[1].type = obj_icon;
    t[1].spec = reinterpret_cast<uintptr_t>(&mi);
    // The state is reset because the icon would otherwise be drawn inverted from the step before.
    t[1].object_state = 0;
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    // In 0x1400 the first digit is the foreground 1 and the second the background 4. The image's
    // only pixel is at the left, and the mask fills the one next to it.
    EXPECT_EQ(pixel(210, 210), 1);
    EXPECT_EQ(pixel(211, 210), 4);
}

// The focus mark of the window manager's own kinds comes and goes with the
// two-step protocol of the dialog toolkit.
TEST_F(WmObjects, FocusMarkShowsAndGoes) {
    TreeObject t[2] = {
        make(-1, 1, 1, obj_ibox, 0, 100, 100, 200, 100),
        make(0, -1, -1, obj_string, reinterpret_cast<uintptr_t>("Name"), 10, 10, 80, 20,
             fl_selectable | fl_last),
    };
    wm_object_draw(t, 0, 8, 0, 0, 640, 480);
    int x = 111, y = 111;  // a dot of the mark's top line
    wm_object_change(t, 1, 0, 0, 0, 640, 480, st_focused, 1);
    int marked = 0;
    for (int i = 0; i < 8; ++i) marked += pixel(x + i, y) == 1;
    // The mark is a dotted line, so only some of the eight pixels must be black.
    EXPECT_GE(marked, 3);
    wm_object_change(t, 1, 0, 0, 0, 640, 480, st_unfocusing, 1);
    // This second step only clears the state and does not redraw. The mark must already have been
    // removed by the change to st_unfocusing.
    wm_object_change(t, 1, 0, 0, 0, 640, 480, 0, 0);
    int left = 0;
    for (int i = 0; i < 8; ++i) left += pixel(x + i, y) == 1;
    EXPECT_EQ(left, 0);
}

// With the button held, an exit button follows the mouse and ends the
// dialog only when released over it.
TEST_F(WmObjects, DialogButtonTracksTheHeldButton) {
    TreeObject t[2] = {
        make(-1, 1, 1, obj_box, 0x11F0, 100, 100, 300, 200),
        make(0, -1, -1, obj_button, reinterpret_cast<uintptr_t>("OK"), 10, 10, 60, 20,
             fl_selectable | fl_exit | fl_last),
    };
    // The button covers x 110 to 169 and y 110 to 129. Both rounds press inside it and leave it,
    // but only the second returns to (125, 118) before the release.
    for (bool release_over : {false, true}) {
        t[1].object_state = 0;
        push(display::InputEvent::mouse_down, 120, 120, 1);
        int16_t msg[8], mx, my, b, s, k, c;
        // Takes the press from the queue, so that the button counts as held when wm_dialog_button
        // begins to follow it.
        ASSERT_TRUE(
            wm_wait_events(2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx, &my, &b, &s, &k, &c) &
            2);
        push(display::InputEvent::mouse_move, 300, 300, 1);
        if (release_over) push(display::InputEvent::mouse_move, 125, 118, 1);
        push(display::InputEvent::mouse_up, release_over ? 125 : 300, release_over ? 118 : 300, 0);
        int16_t next = -1;
        int r = wm_dialog_button(t, 1, 1, &next);
        EXPECT_EQ(r, release_over ? 0 : 1);
        // Released outside, the button is left unselected and the dialog goes on.
        EXPECT_EQ(bool(t[1].object_state & st_selected), release_over);
    }
}

TEST_F(WmObjects, AddAndOrder) {
    TreeObject t[4] = {
        make(-1, 1, 2, obj_ibox, 0, 0, 0, 100, 100),
        make(2, -1, -1, obj_box, 0x11, 0, 0, 10, 10),
        make(0, -1, -1, obj_box, 0x11, 20, 0, 10, 10),
        make(-1, -1, -1, obj_box, 0x11, 40, 0, 10, 10, fl_last),
    };
    // Object 3 starts with no parent. Adding it puts it after the last child, which makes the
    // chain 1, 2, 3 and back to 0.
    wm_object_add(t, 0, 3);
    EXPECT_EQ(t[0].last_child, 3);
    EXPECT_EQ(t[2].next_link, 3);
    EXPECT_EQ(t[3].next_link, 0);
    // Position -1 moves the object to the end of its siblings, giving 2, 3, 1 and back to 0. Only
    // links change; the entries stay where they are in the array, so fl_last remains right on
    // entry 3.
    wm_object_order(t, 1, -1);
    EXPECT_EQ(t[0].first_child, 2);
    EXPECT_EQ(t[0].last_child, 1);
    EXPECT_EQ(t[3].next_link, 1);
    EXPECT_EQ(t[1].next_link, 0);
}

}  // namespace
