/*
 * Checks how drawn object trees are turned into toolkit controls, from the helpers that parse
 * option text up to the whole conversion. The conversion goes over the same trees twice:
 * measure_pass returns the bytes its records need, the test allocates them as one block, and
 * convert_pass fills that block while it rewrites types, specs and flags in place. Measuring has
 * to come first, because conversion changes the type words that measuring counts by. Tests that
 * set half_cell, screen_metrics or radio_bitmaps put the old value back, since these are globals.
 */
#include "toolkit/fixup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/graphics.h"
#include "toolkit/listbox.h"
#include "toolkit/marks.h"
#include "toolkit/objects.h"
#include "toolkit/tree_builder.h"

int16_t draw_calls;
// External linkage lets toolkit code call this; the count shows whether draw_entry passed a draw
// on to it.
int16_t draw_user_object(DrawParams*) {
    ++draw_calls;
    return 0;
}

namespace {

// The returned pointer stands just past the separator, so handing it back reads the next token.
// Leading blanks are skipped at that point, which is why " 34" yields "34"; at the end of the
// string the pointer rests on the terminator.
TEST(FixUp, ReadTokenSplitsAtSeparators) {
    char buf[16];
    const char* p = read_token(buf, sizeof buf, "  12, 34");
    EXPECT_STREQ(buf, "12");
    p = read_token(buf, sizeof buf, p);
    EXPECT_STREQ(buf, "34");
    EXPECT_EQ(*p, 0);

    // A newline stops every later read at the same place.
    p = read_token(buf, sizeof buf, "5\n6");
    EXPECT_STREQ(buf, "5");
    for (int i = 0; i < 3; ++i) {
        const char* q = read_token(buf, sizeof buf, p);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(q, p);
    }

    // Trailing blanks stay; every separator of the set ends a token.
    p = read_token(buf, sizeof buf, "\ta b ;c|d[e]f\rg");
    EXPECT_STREQ(buf, "a b ");
    for (const char* want : {"c", "d", "e", "f", "g"}) {
        p = read_token(buf, sizeof buf, p);
        EXPECT_STREQ(buf, want);
    }
}

TEST(FixUp, ReadTokenIsBoundedByItsBuffer) {
    char buf[4];
    const char* p = read_token(buf, sizeof buf, "abcdefgh,x");
    // Three letters and the terminator fill the buffer. The remaining "defgh" is consumed together
    // with its comma, so the next read yields "x" and not the tail of the cut token.
    EXPECT_STREQ(buf, "abc");
    read_token(buf, sizeof buf, p);
    EXPECT_STREQ(buf, "x");
}

TEST(FixUp, CharInSet) {
    EXPECT_EQ(char_in_set(' ', " \t"), 1);
    EXPECT_EQ(char_in_set('\t', " \t"), 1);
    EXPECT_EQ(char_in_set('x', " \t"), 0);
    EXPECT_EQ(char_in_set('m', "a-z"), 1);
    EXPECT_EQ(char_in_set('M', "a-z"), 0);
    // A '-' with nothing after it is an ordinary member, not an open range: "a-" holds just 'a'
    // and '-'.
    EXPECT_EQ(char_in_set('-', "a-"), 1);
    EXPECT_EQ(char_in_set('b', "a-"), 0);
    EXPECT_EQ(char_in_set('5', "A-Z0-9_"), 1);
    EXPECT_EQ(char_in_set('_', "A-Z0-9_"), 1);
    // Signed comparison: a byte above 127 is below 'a'.
    EXPECT_EQ(char_in_set(0xE9, "\x80-z"), 1);
}

TEST(FixUp, MakeUserObjectKeepsTheOldSpec) {
    TreeBuilder t;
    t.add(-1, type_word(201, obj_box), 0, 0, 0x1234);
    std::vector<char> block(block_part(sizeof(UserBlock)));
    char* end = make_user_object(t.tree(), 0, block.data());
    // The result points past the space used, rounded by block_part, so a caller can place the next
    // record there. The object's spec now points at the block, and the old spec survives only as
    // the block's parm.
    EXPECT_EQ(end, block.data() + block.size());
    EXPECT_EQ(t.objects[0].type, type_word(201, obj_user));
    UserBlock* u = reinterpret_cast<UserBlock*>(t.objects[0].spec);
    EXPECT_EQ(u, reinterpret_cast<UserBlock*>(block.data()));
    EXPECT_EQ(u->parm, 0x1234u);
    EXPECT_EQ(u->draw, draw_entry);
    draw_calls = 0;
    DrawParams p{};
    EXPECT_EQ(u->draw(&p), 0);
    EXPECT_EQ(draw_calls, 1);
}

TEST(FixUp, RadioBitmapsAreReservedOnceAcrossTrees) {
    TreeBuilder a, b;
    a.add(-1, obj_box);
    a.add(0, type_word(ext_radio, obj_button));
    a.add(0, type_word(ext_radio, obj_button), fl_hidden);
    b.add(-1, obj_box);
    int hidden = b.add(0, obj_ibox, fl_hidden);
    b.add(hidden, type_word(ext_radio, obj_button));
    b.add(0, type_word(ext_check, obj_button));
    TreeObject* trees[] = {a.tree(), b.tree()};
    int32_t user = int32_t(block_part(sizeof(UserBlock)));
    // The four user blocks are three radio buttons and one check box. Being hidden, or lying under
    // a hidden parent, saves nothing, while the bitmaps are added once however many radio buttons
    // or trees there are.
    EXPECT_EQ(measure_pass(trees, 2), 4 * user + int32_t(block_part(sizeof(RadioBitmaps))));
    EXPECT_GE(block_part(sizeof(RadioBitmaps)), 1300u);
}

TEST(FixUp, MeasureCountsByTypeWord) {
    TreeBuilder t;
    t.add(-1, obj_box);
    t.add(0, obj_user);
    t.add(0, type_word(ext_scroller_source, obj_ibox));
    t.add(0, type_word(ext_list_source, obj_string));
    t.add(0, type_word(220, obj_string));
    t.add(0, type_word(20, obj_string));         // a string kind the program leaves alone
    t.add(0, type_word(ext_control, obj_user));  // already converted: nothing
    t.add(0, obj_icon);
    TreeObject* trees[] = {t.tree()};
    int32_t user = int32_t(block_part(sizeof(UserBlock)));
    int32_t control = int32_t(block_part(sizeof(ControlRecord)));
    // Eight objects need only four records. The list source, 220 and 20 are all obj_string, so it
    // is the extended part of the type word that decides between a control record, a user block
    // and nothing.
    EXPECT_EQ(measure_pass(trees, 1), 2 * user + 2 * control);
}

// A dialog with a user area, a list box (rows box with three rows and an
// image row), a help button, nudged objects, and its frame.
TEST(FixUp, ConvertPassBuildsControlsInPlace) {
    char list_text[] = " 16 ,65";
    TreeBuilder t;
    t.add(-1, obj_box, 0, st_shadowed, 0x1141, 0, 0, 200, 100);
    int area = t.add(0, type_word(205, obj_box), 0, 0, 0x77);
    int list = t.add(0, type_word(ext_list_source, obj_string), 0, 0, reinterpret_cast<uintptr_t>(list_text));
    int rows = t.add(list, type_word(ext_rows_box, obj_ibox));
    t.add(rows, type_word(ext_row, obj_string));
    t.add(rows, obj_string);
    t.add(rows, type_word(ext_row, obj_text));
    t.add(rows, obj_image);
    int help = t.add(0, type_word(ext_help, obj_button), fl_hidden);
    int nudged = t.add(0, obj_string, fl_nudge_y | fl_nudge_h, 0, 0, 5, 10, 20, 8);

    int16_t saved_half = half_cell, saved_planes = screen_metrics.screen_planes;
    // A value set by hand makes the nudges predictable: y goes from 10 to 10 + 7 = 17 and h from 8
    // to 8 + 7 = 15.
    half_cell = 7;
    screen_metrics.screen_planes = 4;
    TreeObject* trees[] = {t.tree()};
    std::vector<char> block(size_t(measure_pass(trees, 1)));
    convert_pass(trees, 1, block.data());
    half_cell = saved_half;
    screen_metrics.screen_planes = saved_planes;

    TreeObject* tree = t.tree();
    // With 4 planes the root's box gets a new spec and the look flags, and loses its shadow. The
    // same box on 1 plane is left as it was, as FrameKeepsItsLookOnFewColours shows.
    EXPECT_EQ(tree[0].spec, (uintptr_t(3) << 16) | 0x100B);
    EXPECT_EQ(tree[0].object_flags, fl_look_3d | fl_look_colour);
    EXPECT_EQ(tree[0].object_state, 0);

    // Records are handed out in walk order.
    UserBlock* u = reinterpret_cast<UserBlock*>(tree[area].spec);
    EXPECT_EQ(reinterpret_cast<char*>(u), block.data());
    EXPECT_EQ(u->parm, 0x77u);
    EXPECT_EQ(tree[area].type, type_word(205, obj_user));

    EXPECT_EQ(tree[list].type, type_word(ext_control, obj_user));
    ControlRecord* r = reinterpret_cast<ControlRecord*>(control_record_of(tree, list));
    // The list's record starts right after the area's user block, because the area comes earlier
    // in the tree.
    EXPECT_EQ(reinterpret_cast<char*>(r), block.data() + block_part(sizeof(UserBlock)));
    EXPECT_EQ(r->tree, tree);
    EXPECT_EQ(r->container, list);
    EXPECT_EQ(r->kind_word, kind_list_box);
    EXPECT_EQ(r->list.row_flags, 16);
    EXPECT_EQ(r->list.list_options, 65);
    // The rows box has four children, but the plain string at rows + 2 is not counted. The image
    // is, and it receives the row extension so that it is later recognised as a row.
    EXPECT_EQ(r->list.row_count, 3);
    EXPECT_EQ(r->list.list, nullptr);
    EXPECT_EQ(r->list.on_select, nullptr);
    EXPECT_EQ(tree[rows + 2].type, obj_string);  // not a row
    EXPECT_EQ(tree[rows + 4].type, type_word(ext_row, obj_image));

    EXPECT_FALSE(tree[help].object_flags & fl_hidden);
    EXPECT_EQ(tree[nudged].y, 17);
    EXPECT_EQ(tree[nudged].h, 15);
}

TEST(FixUp, FrameKeepsItsLookOnFewColours) {
    TreeBuilder t;
    t.add(-1, obj_box, 0, st_shadowed, 0x1141);
    int16_t saved_planes = screen_metrics.screen_planes;
    screen_metrics.screen_planes = 1;
    TreeObject* trees[] = {t.tree()};
    // A lone box needs no record, so no block has to be passed.
    convert_pass(trees, 1, nullptr);
    screen_metrics.screen_planes = saved_planes;
    EXPECT_EQ(t.objects[0].spec, 0x1141u);
    EXPECT_EQ(t.objects[0].object_state, st_shadowed);
}

TEST(FixUp, ListBoxWithoutOptionsOrRows) {
    char list_text[] = "3";
    TreeBuilder t;
    t.add(-1, type_word(ext_list_source, obj_string), 0, 0, reinterpret_cast<uintptr_t>(list_text));
    std::vector<char> block(block_part(sizeof(ControlRecord)));
    build_list_box(t.tree(), 0, block.data());
    ControlRecord* r = reinterpret_cast<ControlRecord*>(block.data());
    EXPECT_EQ(r->list.row_flags, 3);
    // Without a comma there is no second number and the options become 0; without a rows box below
    // the object the row count is 0 too.
    EXPECT_EQ(r->list.list_options, 0);
    EXPECT_EQ(r->list.row_count, 0);
}

TEST(FixUp, EllipsesStayInsideTheirRasters) {
    RadioBitmaps bitmaps{};
    RadioBitmaps* saved = radio_bitmaps;
    radio_bitmaps = &bitmaps;
    // The largest radii with the centre at (33, 33) reach row 65.
    draw_ellipse_into(33, 33, 32, 32, 0);
    draw_ellipse_into(33, 33, 32, 32, 1);
    auto bit = [](const uint16_t* bits, int x, int y) {
        // A row is radio_row_words words long and the leftmost pixel is a word's highest bit: x =
        // 33 is in word 2, shifted down by 14.
        return (bits[y * radio_row_words + x / 16] >> (15 - x % 16)) & 1;
    };
    EXPECT_EQ(bit(bitmaps.ring, 1, 33), 1);
    EXPECT_EQ(bit(bitmaps.ring, 33, 1), 1);
    EXPECT_EQ(bit(bitmaps.ring, 33, 33), 0);
    EXPECT_EQ(bit(bitmaps.dot, 33, 33), 1);
    EXPECT_EQ(bit(bitmaps.dot, 1, 33), 1);
    EXPECT_EQ(bit(bitmaps.dot, 2, 2), 0);

    // A small ring is closed: every row between top and bottom has exactly
    // two pixels or a run at the top and bottom.
    RadioBitmaps small{};
    radio_bitmaps = &small;
    draw_ellipse_into(8, 6, 7, 5, 0);
    // Centre (8, 6) with radii 7 and 5 covers rows 1 to 11. Mirror symmetry about column 8 makes
    // the outermost pixels of a row add up to 16, for example 1 + 15 in the middle row; an empty
    // row would leave both at -1.
    for (int y = 1; y <= 11; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < 17; ++x)
            if (bit(small.ring, x, y)) {
                if (left < 0) left = x;
                right = x;
            }
        EXPECT_GE(left, 0) << y;
        EXPECT_EQ(left + right, 16) << y;
    }
    radio_bitmaps = saved;
}

}  // namespace
