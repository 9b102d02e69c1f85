/*
 * Checks the functions that search an object tree and change its states: lookup by flags and by
 * extended type, parents, absolute rectangles, subtree states, radio buttons, user blocks and the
 * focus mark. Each test builds its own tree, so changed types and states do not carry over to the
 * next. Expected object numbers follow the order of the add calls, so an object inserted into the
 * sample shifts the numbers in the tests that use it.
 */
#include "toolkit/objects.h"

#include <gtest/gtest.h>

#include "toolkit/tree_builder.h"

namespace {

// 0 root
//   1 button (selectable, default)
//   2 box, hidden
//     3 value field (selectable, ext 16)
//   4 box at (100, 50)
//     5 string (editable)
//     6 button (selectable) at (7, 9)
//   7 button (selectable, last)
struct SampleTree : TreeBuilder {
    // The first argument is the parent's number, and positions are relative to that parent. Object
    // 3 is not hidden itself; it sits inside hidden box 2.
    SampleTree() {
        add(-1, obj_box, 0, 0, 0, 10, 20, 300, 200);
        add(0, obj_button, fl_selectable | fl_default);
        add(0, obj_box, fl_hidden);
        add(2, type_word(ext_value_field, obj_boxed_text), fl_selectable);
        add(0, obj_box, 0, 0, 0, 100, 50, 80, 40);
        add(4, obj_string, fl_editable);
        add(4, obj_button, fl_selectable, 0, 0, 7, 9, 30, 12);
        add(0, obj_button, fl_selectable | fl_last);
    }
};

TEST(Objects, FindByFlagsWalksInTreeOrderWithoutWrapping) {
    SampleTree t;
    TreeObject* tree = t.tree();
    // The third argument is the direction: 0 searches forward, 1 backward. The start object is not
    // a candidate, and a search that runs off either end gives -1.
    EXPECT_EQ(find_by_flags(tree, 0, 0, focusable), 1);
    EXPECT_EQ(find_by_flags(tree, 1, 0, focusable), 5);  // 3 lies in a hidden subtree
    EXPECT_EQ(find_by_flags(tree, 5, 0, focusable), 6);
    EXPECT_EQ(find_by_flags(tree, 7, 0, focusable), -1);
    EXPECT_EQ(find_by_flags(tree, 1, 1, focusable), -1);
    EXPECT_EQ(find_by_flags(tree, 6, 1, focusable), 5);
    // Going backward from the root starts at the end of the tree.
    EXPECT_EQ(find_by_flags(tree, 0, 1, focusable), 7);
    // Direction 2 does not depend on the start: from 5 it still gives 1, the default button.
    EXPECT_EQ(find_by_flags(tree, 5, 2, 0), 1);
    EXPECT_EQ(find_by_flags(tree, 0, 0, fl_cancel), -1);
}

TEST(Objects, FindByExtTypeSeesHiddenObjects) {
    SampleTree t;
    TreeObject* tree = t.tree();
    EXPECT_EQ(find_by_ext_type(tree, 0, ext_value_field), 3);
    // Here the start object does count, unlike in find_by_flags.
    EXPECT_EQ(find_by_ext_type(tree, 3, ext_value_field), 3);
    EXPECT_EQ(find_by_ext_type(tree, 4, ext_value_field), -1);
    // The ancestor search begins above the object, so its own matching type is not found.
    EXPECT_EQ(find_ancestor_by_ext_type(tree, 3, ext_value_field), -1);
    tree[2].type = type_word(ext_control, obj_user);
    EXPECT_EQ(find_ancestor_by_ext_type(tree, 3, ext_control), 2);
}

TEST(Objects, ParentsAndAbsoluteRectangles) {
    SampleTree t;
    TreeObject* tree = t.tree();
    EXPECT_EQ(parent_of(tree, 0), -1);
    EXPECT_EQ(parent_of(tree, 1), 0);
    EXPECT_EQ(parent_of(tree, 3), 2);
    // Object 5 has a sibling after it and object 6 is the last child; both must lead to box 4.
    EXPECT_EQ(parent_of(tree, 5), 4);
    EXPECT_EQ(parent_of(tree, 6), 4);
    EXPECT_EQ(parent_of(tree, 7), 0);
    Rect r;
    absolute_rect(tree, 6, &r);
    EXPECT_EQ(r.x, 10 + 100 + 7);
    EXPECT_EQ(r.y, 20 + 50 + 9);
    EXPECT_EQ(r.w, 30);
    EXPECT_EQ(r.h, 12);
}

TEST(Objects, SubtreeStateChangesDescendantsOnly) {
    SampleTree t;
    TreeObject* tree = t.tree();
    // Different starting states show whether a call touches one bit or replaces the whole state.
    tree[4].object_state = st_outlined;
    tree[6].object_state = st_disabled;
    set_subtree_state(tree, 4, st_selected, 1, 0);
    EXPECT_EQ(tree[4].object_state, st_outlined);
    EXPECT_EQ(tree[5].object_state, st_selected);
    EXPECT_EQ(tree[6].object_state, st_disabled | st_selected);
    set_subtree_state(tree, 4, st_selected, 0, 0);
    EXPECT_EQ(tree[5].object_state, 0);
    EXPECT_EQ(tree[6].object_state, st_disabled);
    // Mode 2 assigns the state where 1 adds the bit and 0 clears it, so object 6 loses
    // st_disabled.
    set_subtree_state(tree, 4, st_checked, 2, 0);
    EXPECT_EQ(tree[5].object_state, st_checked);
    EXPECT_EQ(tree[6].object_state, st_checked);
    EXPECT_EQ(tree[4].object_state, st_outlined);

    // A leaf that is not a string keeps the new value itself.
    set_subtree_state(tree, 7, st_crossed, 1, 0);
    EXPECT_EQ(tree[7].object_state, st_crossed);
}

TEST(Objects, NothingToDeselectChangesNothing) {
    TreeBuilder t;
    t.add(-1, obj_box);
    t.add(0, obj_button, fl_radio);
    t.add(0, obj_button, fl_radio);
    // Neither button is selected, so there is no sibling to deselect, and the call must not select
    // one either.
    deselect_radio_sibling(t.tree(), 1, 1);
    EXPECT_EQ(t.objects[1].object_state, 0);
    EXPECT_EQ(t.objects[2].object_state, 0);
}

TEST(Objects, ControlRecordOfUserBlock) {
    // The spec leads to the block, and the block's second member is the result. 0x1234 is only
    // compared, never used as an address.
    UserBlock u{nullptr, 0x1234};
    TreeObject tree[1] = {};
    tree[0].spec = reinterpret_cast<uintptr_t>(&u);
    EXPECT_EQ(control_record_of(tree, 0), 0x1234u);
}

}  // namespace

namespace {

TEST(Objects, FocusMarkIgnoresObjectsThatCannotTakeIt) {
    SampleTree t;
    TreeObject* tree = t.tree();
    show_focus_mark(tree, 0);
    // There is no object -1, so the number must be turned away before the tree is indexed.
    show_focus_mark(tree, -1);
    show_focus_mark(tree, 4);  // a box is not focusable
    hide_focus_mark(tree, 1);  // not focused: nothing to remove
    for (const TreeObject& o : t.objects) EXPECT_EQ(o.object_state & (st_focused | st_unfocusing), 0);
}

}  // namespace
