// The dialog handler's key table and clicks, driven through the headless
// display: each case runs dialog_loop on a small drawn tree with keys
// queued, and reads the focus from the object that ends the dialog.
#include "toolkit/dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/keys.h"
#include "toolkit/control.h"
#include "toolkit/env_fixture.h"
#include "toolkit/objects.h"
#include "toolkit/tree_builder.h"

namespace {

// Set when the dialog waited for more than the case queued; the dialog is
// then ended with Esc so that a fault cannot hang the test.
bool ran_dry;
// Keys given only once the dialog waits with nothing queued, after letting
// time pass once (so that they come after a click's double-click wait).
std::vector<int> later;
bool idle;

bool feed_later() {
    idle = !idle;
    if (idle) return false;
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    if (!later.empty()) {
        e.key = later.front();
        later.erase(later.begin());
    } else if (!ran_dry) {
        ran_dry = true;
        e.key = key_esc;
    } else {
        return false;
    }
    display::push(e);
    return true;
}

// The keys' tree: an edit field, buttons, a default and a cancel button.
struct KeyTree {
    char text[8] = "AB", templ[8] = "____", valid[8] = "XXXX";
    char save[8] = "_Save", skip[8] = "_Skip", plain[8] = "Plain", ok[4] = "OK", cancel[8] = "Cancel",
         help[8] = "Help";
    TextRecord edit_record{};
    TreeBuilder b;
    int edit, save_button, skip_button, plain_button, ok_button, cancel_button, help_button = -1;

    explicit KeyTree(bool with_help = false) {
        edit_record.text = text;
        edit_record.templ = templ;
        edit_record.valid = valid;
        edit_record.font = 3;
        edit_record.text_len = sizeof text;
        edit_record.templ_len = 5;
        b.add(-1, obj_box, 0, 0, 0x1100, 0, 0, 320, 200);
        edit = b.add(0, obj_ftext, fl_editable, 0, reinterpret_cast<uintptr_t>(&edit_record), 10, 10, 80, 16);
        save_button = button(save, fl_selectable | fl_exit, 0, 10, 40);
        // A disabled child's letter must not take Alt+S.
        skip_button = button(skip, fl_selectable | fl_exit, st_disabled, 90, 40);
        plain_button = button(plain, fl_selectable, 0, 170, 40);
        if (with_help) {
            help_button = button(help, fl_selectable | fl_exit, 0, 10, 160);
            b.objects[size_t(help_button)].type = type_word(ext_help, obj_button);
        }
        ok_button = button(ok, fl_selectable | fl_exit | fl_default, 0, 130, 160);
        cancel_button = button(cancel, fl_selectable | fl_exit | fl_cancel | fl_last, 0, 210, 160);
    }
    int button(char* label, uint16_t flags, uint16_t state, int16_t x, int16_t y) {
        return b.add(0, obj_button, flags, state, reinterpret_cast<uintptr_t>(label), x, y, 70, 16);
    }
    TreeObject* tree() { return b.tree(); }
};

class Dialog : public ToolkitEnvTest {
protected:
    void SetUp() override {
        ToolkitEnvTest::SetUp();
        if (HasFatalFailure()) return;
        ran_dry = false;
        later.clear();
        idle = false;
        display::set_input_source(feed_later);
    }
    void TearDown() override {
        display::set_input_source(nullptr);
        ToolkitEnvTest::TearDown();
    }

    static void draw(TreeObject* tree) {
        Rect r;
        wm_dialog_center(tree, &r.x, &r.y, &r.w, &r.h);
        wm_object_draw(tree, 0, 8, r.x, r.y, r.w, r.h);
    }
    static void key(int code) {
        display::InputEvent e;
        e.kind = display::InputEvent::key_down;
        e.key = code;
        display::push(e);
    }
    static void click_on(TreeObject* tree, int16_t obj) {
        Rect r;
        absolute_rect(tree, obj, &r);
        int x = r.x + r.w / 2, y = r.y + r.h / 2;
        for (auto [kind, buttons] : {std::pair{display::InputEvent::mouse_move, 0},
                                     {display::InputEvent::mouse_down, 1},
                                     {display::InputEvent::mouse_up, 0}}) {
            display::InputEvent e;
            e.kind = kind;
            e.x = x;
            e.y = y;
            e.buttons = buttons;
            display::push(e);
        }
    }
    // Runs the dialog on the queued keys; fails the case when it waited for
    // more.
    int16_t run(TreeObject* tree, int start, const std::vector<int>& keys) {
        draw(tree);
        for (int k : keys) key(k);
        int16_t result = dialog_loop(tree, int16_t(start));
        EXPECT_FALSE(ran_dry) << "the dialog did not end on the keys given";
        return result;
    }
};

TEST_F(Dialog, KeyTableMovesTheFocusAndEndsTheDialog) {
    struct Case {
        const char* what;
        int start;  // an object of KeyTree by its place below
        std::vector<int> keys;
        int result;
    };
    // Places: 1 edit, 2 save, 3 skip (disabled), 4 plain, 5 ok, 6 cancel.
    const Case cases[] = {
        {"Tab from the last object wraps to the first", 6, {key_tab, key_tab, key_enter}, 2},
        {"Shift-Tab from the first wraps to the last, even from inside a text",
         1,
         {key_shift_tab, key_enter},
         6},
        {"Left inside the text only moves the cursor", 1, {key_arrow_left, key_enter}, 5},
        {"Left at the text's start leaves it backwards",
         1,
         {key_arrow_left, key_arrow_left, key_arrow_left, key_enter},
         6},
        {"Right at the text's end leaves it forwards", 1, {key_arrow_right, key_enter}, 2},
        {"Right inside the text only moves the cursor", 1, {key_arrow_left, key_arrow_right, key_enter}, 5},
        {"Enter on a focused exit button beats the default", 2, {key_enter}, 2},
        {"Enter on a plain button takes the default", 4, {key_enter}, 5},
        {"PgDn outside a control changes nothing", 2, {key_page_down, key_enter}, 2},
        {"Down from the last object wraps to the first", 6, {key_arrow_down, key_arrow_down, key_enter}, 2},
        {"Up from the first object wraps to the last", 1, {key_arrow_up, key_enter}, 6},
        {"Alt+S takes the enabled child, not the later disabled one", 4, {key_code(scan_s)}, 2},
        {"Esc presses the cancel button", 2, {key_esc}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTree t;
        const int places[] = {0,           t.edit,         t.save_button, t.skip_button, t.plain_button,
                              t.ok_button, t.cancel_button};
        ran_dry = false;
        int16_t result = run(t.tree(), places[c.start], c.keys);
        EXPECT_EQ(result, places[c.result]);
        for (int i = 1; i < int(t.b.objects.size()); ++i)
            EXPECT_FALSE(t.tree()[i].object_state & (st_focused | st_unfocusing)) << "object " << i;
    }
}

TEST_F(Dialog, SpaceTogglesTheFocusAndKeepsIt) {
    KeyTree t;
    // Space selects the plain button; the focus stays, so Enter then takes
    // the default.
    EXPECT_EQ(run(t.tree(), t.plain_button, {key_space, key_enter}), t.ok_button);
    EXPECT_TRUE(t.tree()[t.plain_button].object_state & st_selected);
}

TEST_F(Dialog, F1AsksForHelpEvenWhenTheHelpButtonIsHidden) {
    KeyTree t(true);
    t.tree()[t.help_button].object_flags |= fl_hidden;
    EXPECT_EQ(run(t.tree(), 0, {key_f1}), -1);
    // Running again clears the help button's selection and goes on.
    EXPECT_TRUE(t.tree()[t.help_button].object_state & st_selected);
    EXPECT_EQ(run(t.tree(), t.save_button, {key_enter}), t.save_button);
    EXPECT_FALSE(t.tree()[t.help_button].object_state & st_selected);
    // Without a help button F1 does nothing.
    KeyTree plain;
    EXPECT_EQ(run(plain.tree(), plain.save_button, {key_f1, key_enter}), plain.save_button);
}

TEST_F(Dialog, TabSkipsTheOtherRowsOfAList) {
    char rows[3][8] = {"one", "two", "three"}, done[8] = "Done", other[8] = "Other";
    TreeBuilder b;
    b.add(-1, obj_box, 0, 0, 0x1100, 0, 0, 320, 200);
    int first = b.add(0, obj_button, fl_selectable, 0, reinterpret_cast<uintptr_t>(other), 10, 10, 70, 16);
    int row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = b.add(0, type_word(ext_row, obj_string), fl_selectable, 0,
                       reinterpret_cast<uintptr_t>(rows[i]), 10, int16_t(40 + 16 * i), 100, 16);
    int after = b.add(0, obj_button, fl_selectable | fl_exit | fl_last, 0, reinterpret_cast<uintptr_t>(done),
                      10, 120, 70, 16);
    b.objects[size_t(first)].object_flags |= fl_exit | fl_cancel;
    EXPECT_EQ(run(b.tree(), row[0], {key_tab, key_enter}), after);
    // An exit button stays selected; a second Enter would take it back.
    b.objects[size_t(after)].object_state = 0;
    EXPECT_EQ(run(b.tree(), row[2], {key_shift_tab, key_enter}), first);
    // Down moves between the rows themselves.
    b.objects[size_t(first)].object_state = 0;
    EXPECT_EQ(run(b.tree(), row[0], {key_arrow_down, key_arrow_down, key_arrow_down, key_enter}), after);
}

TEST_F(Dialog, APressOnAScrollArrowKeepsTheFocus) {
    KeyTree t;
    TreeBuilder& b = t.b;
    ControlRecord record{};
    int container = b.add(0, type_word(ext_control, obj_user), 0, 0, 0, 250, 10, 16, 100);
    int arrow = b.add(container, type_word(ext_arrow_forward, obj_box), fl_selectable | fl_touch_exit, 0,
                      0x1100, 0, 0, 16, 16);
    record.tree = b.tree();
    record.container = int16_t(container);
    record.maximum = 10;
    record.small_step = record.page_step = 1;
    record.kind_word = kind_value_scroller;
    record.user_block.draw = draw_entry;
    record.user_block.parm = reinterpret_cast<uintptr_t>(&record);
    b.objects[size_t(container)].spec = reinterpret_cast<uintptr_t>(&record.user_block);
    // The arrow is now the tree's last object.
    b.objects[size_t(t.cancel_button)].object_flags &= uint16_t(~fl_last);
    b.objects[size_t(arrow)].object_flags |= fl_last;
    draw(t.tree());
    click_on(t.tree(), int16_t(arrow));
    later = {key_enter};
    EXPECT_EQ(dialog_loop(t.tree(), int16_t(t.save_button)), t.save_button);
    EXPECT_FALSE(ran_dry);
}

// A key that comes while a press is counted for a double click came
// after it: the press ends the dialog first.
TEST_F(Dialog, AKeyAfterAClickComesAfterIt) {
    static KeyTree* t;
    static int step;
    KeyTree tree;
    t = &tree;
    step = 0;
    // Both come as the dialog waits, the click first.
    display::set_input_source([] {
        if (step++ == 0)
            click_on(t->tree(), int16_t(t->save_button));
        else if (step == 2)
            key(key_esc);
        return step <= 2;
    });
    draw(t->tree());
    EXPECT_EQ(dialog_loop(t->tree(), int16_t(t->ok_button)), t->save_button);
}

TEST_F(Dialog, AClickOutsideTheDialogChangesNothing) {
    KeyTree t;
    draw(t.tree());
    display::InputEvent e;
    for (auto [kind, buttons] :
         {std::pair{display::InputEvent::mouse_down, 1}, {display::InputEvent::mouse_up, 0}}) {
        e.kind = kind;
        e.x = 2;
        e.y = 470;
        e.buttons = buttons;
        display::push(e);
    }
    later = {key_enter};
    EXPECT_EQ(dialog_loop(t.tree(), int16_t(t.save_button)), t.save_button);
    EXPECT_FALSE(ran_dry);
}

// The table's entries are bytes: an object past 255 is no shortcut, where it
// would otherwise name the object 256 places before it.
TEST(Shortcuts, OnlyDirectChildrenUpTo255WithTheirLastLetter) {
    static char texts[300][8];
    TreeBuilder b;
    b.add(-1, obj_box);
    for (int i = 1; i < 300; ++i) {
        std::strcpy(texts[i], "x");
        b.add(0, obj_string, 0, 0, reinterpret_cast<uintptr_t>(texts[i]));
    }
    std::strcpy(texts[5], "_Save");
    std::strcpy(texts[9], "_sure");  // later children win, in either case
    std::strcpy(texts[20], "a__b");  // "__" shows one '_' and marks nothing
    std::strcpy(texts[257], "_Quit");
    build_shortcut_table(b.tree(), 0);
    EXPECT_EQ(lookup_shortcut(key_code(scan_s)), 9);
    EXPECT_EQ(lookup_shortcut(key_code(scan_s, 's')), 9);
    EXPECT_EQ(lookup_shortcut(key_code(scan_q)), -1);
    EXPECT_EQ(lookup_shortcut(key_code(letter_scans['B' - 'A'])), -1);
    EXPECT_EQ(lookup_shortcut(key_f1), -1);
}

}  // namespace
