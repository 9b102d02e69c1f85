// Selecting lines by click and shift-click, one selected line in a tree
// half, expand marks, moving a tree's selection to a path, and the two
// halves of a pair kept together when one is sized or moved.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/desktop.h"
#include "core/navigation.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/panel_env.h"
#include "windows/selection.h"

namespace {

class Selection : public PanelEnvTest {
protected:
    DirWindow* open(int record, int16_t kind, Rect r) {
        DirWindow* w = &window_pool[record];
        int16_t parts = (kind & kind_tree_half) ? 0xFFB : (kind & kind_dir_half) ? 0x1FD : 0x1FF;
        w->handle = wm_window_create(parts, 0, 20, 640, 460);
        w->kind = kind;
        w->text_view = 1;
        w->box_object = int16_t(record + 2);
        wm_window_open(w->handle, r.x, r.y, r.w, r.h);
        return w;
    }
    // Lines "level:name" make a tree; plain names make file lines.
    void fill(DirWindow* w, const std::vector<std::string>& lines) {
        DirListing* l = alloc_listing();
        FileEntry* last = nullptr;
        for (const std::string& s : lines) {
            FileEntry* e = alloc_entry();
            bool tree = s.size() > 2 && s[1] == ':' && s[0] >= '0' && s[0] <= '9';
            std::snprintf(e->name, sizeof e->name, "%s", (tree ? s.substr(2) : s).c_str());
            if (tree || w->kind & kind_tree_half) e->line_kind = uint8_t(((tree ? s[0] - '0' : 0) << 4) | 1);
            e->attributes = attr_folder;
            if (last)
                last->next = e;
            else
                l->first_entry = e;
            last = e;
        }
        w->listing = l;
        if (w->kind & kind_tree_half) compute_branches(l);
        current_window = uint8_t(w->handle);
        layout();
    }
    void layout() {
        DirWindow* w = find_window(current_window);
        Rect r = work(w);
        fill_window(w, &r);
    }
    Rect work(const DirWindow* w) {
        Rect r;
        wm_window_get(w->handle, 4, &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    Rect outer(const DirWindow* w) {
        Rect r;
        wm_window_get(w->handle, 5, &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    FileEntry* entry(DirWindow* w, int n) {
        FileEntry* e = w->listing->first_entry;
        while (n-- > 0) e = e->next;
        return e;
    }
    // A click on the line's text, shift or double as asked.
    int click(DirWindow* w, int line, int16_t shift = 0, int dbl = 0, int dx = 60) {
        Rect r = work(w);
        return select_item_at(w->handle, ContentsTree, w->box_object, int16_t(r.x + dx),
                              int16_t(r.y + line * grid.pitch_y + grid.pitch_y / 2), shift, &r, dbl, 1);
    }
    std::string selected(DirWindow* w) {
        std::string s;
        for (FileEntry* e = w->listing->first_entry; e; e = e->next)
            if (e->object_ref >= first_item_object &&
                (ContentsTree[e->object_ref].object_state & st_selected))
                s += std::string(s.empty() ? "" : ",") + e->name;
        return s;
    }
};

TEST_F(Selection, ClicksShiftClicksAndEmptySpace) {
    DirWindow* w = open(0, 0, {0, 40, 500, 300});
    fill(w, {"A", "B", "C", "D"});
    click(w, 1);
    EXPECT_EQ(selected(w), "B");
    click(w, 2);
    EXPECT_EQ(selected(w), "C");
    click(w, 0, 1);
    EXPECT_EQ(selected(w), "A,C");
    // A click on a selected item keeps the whole selection, for dragging.
    click(w, 2);
    EXPECT_EQ(selected(w), "A,C");
    // Shift-click on a selected item deselects only that one.
    click(w, 0, 2);
    EXPECT_EQ(selected(w), "C");
    click(w, 1, 1);
    EXPECT_EQ(selected(w), "B,C");
    // A double click makes its item the only one.
    click(w, 1, 0, 1);
    EXPECT_EQ(selected(w), "B");
    // Empty space below the lines deselects everything.
    click(w, 8);
    EXPECT_EQ(selected(w), "");
    EXPECT_EQ(first_selected(w->box_object, 0), 0);
}

TEST_F(Selection, ATreeHalfHasOneSelectedLineAndTogglesItsMarks) {
    DirWindow* t = open(2, kind_tree_half, {0, 40, 300, 300});
    fill(t, {"C:\\", "0:A", "1:A1", "2:A1X", "0:B"});
    click(t, 1);
    click(t, 4, 1);
    EXPECT_EQ(selected(t), "B");
    // A click on a mark toggles the branch and selects nothing: the first
    // closes the open children, the second the line itself.
    FileEntry* a = entry(t, 1);
    ASSERT_EQ(a->expand_mark, '-');
    int16_t cw = screen_metrics.large_cell_w;
    int16_t mark_x = int16_t(side_picture_column(a) * cw + cw);
    EXPECT_EQ(click(t, 1, 0, 0, mark_x), 1);
    EXPECT_EQ(a->expand_mark, '-');
    EXPECT_EQ(entry(t, 2)->expand_mark, '+');
    EXPECT_EQ(t->used_rows, 4);
    EXPECT_EQ(click(t, 1, 0, 0, mark_x), 1);
    EXPECT_EQ(a->expand_mark, '+');
    EXPECT_EQ(t->used_rows, 3);
    // '-' on a collapsed line does nothing; '+' opens one level.
    Rect r = work(t);
    int16_t y = int16_t(r.y + grid.pitch_y + grid.pitch_y / 2);
    tree_key('-', t->handle, t->box_object, int16_t(r.x + 20), y, 0);
    EXPECT_EQ(a->expand_mark, '+');
    tree_key('+', t->handle, t->box_object, int16_t(r.x + 20), y, 0);
    EXPECT_EQ(a->expand_mark, '-');
    EXPECT_EQ(entry(t, 2)->expand_mark, '+');
    // Alt+'+' opens all levels; '-' then closes the children first.
    tree_key('+', t->handle, t->box_object, int16_t(r.x + 20), y, 1);
    EXPECT_EQ(entry(t, 2)->expand_mark, '-');
    tree_key('-', t->handle, t->box_object, int16_t(r.x + 20), y, 0);
    EXPECT_EQ(a->expand_mark, '-');
    EXPECT_EQ(entry(t, 2)->expand_mark, '+');
    tree_key('-', t->handle, t->box_object, int16_t(r.x + 20), y, 0);
    EXPECT_EQ(a->expand_mark, '+');
    // A leaf line has no mark to toggle.
    y = int16_t(r.y + 2 * grid.pitch_y + grid.pitch_y / 2);
    tree_key('+', t->handle, t->box_object, int16_t(r.x + 20), y, 1);
    EXPECT_EQ(entry(t, 4)->expand_mark, 'o');
}

TEST_F(Selection, TheTreeFollowsAPath) {
    DirWindow* t = open(2, kind_tree_half, {0, 40, 300, 120});
    std::vector<std::string> lines = {"C:\\", "0:X", "1:B"};
    for (int i = 0; i < 30; ++i) lines.push_back("1:F" + std::to_string(i));
    lines.insert(lines.end(), {"0:B", "1:DEEP", "0:Z"});
    fill(t, lines);
    select_tree_path("C:\\B\\DEEP\\");
    EXPECT_EQ(selected(t), "DEEP");
    FileEntry* deep = entry(t, 34);
    ASSERT_STREQ(deep->name, "DEEP");
    EXPECT_GE(deep->object_ref, first_item_object);
    // The row is that of the shown lines; collapsed lines do not count.
    entry(t, 1)->expand_mark = '+';
    select_tree_path("C:\\B\\DEEP\\");
    EXPECT_EQ(selected(t), "DEEP");
    EXPECT_LE(t->first_row, 3);
    // A name found only outside the parent's subtree is not taken.
    select_tree_path("C:\\X\\DEEP\\");
    EXPECT_NE(selected(t), "DEEP");
    // A path on another drive selects the root.
    select_tree_path("D:\\B\\");
    EXPECT_EQ(selected(t), "C:\\");
    EXPECT_EQ(t->first_row, 0);
}

TEST_F(Selection, ThePairStaysTogether) {
    desktop_grid.icon_cell_w = 64;
    DirWindow* t = open(2, kind_tree_half, {0, 40, 200, 300});
    DirWindow* d = open(0, kind_dir_half, {199, 40, 300, 300});
    t->partner = d->handle;
    d->partner = t->handle;
    fill(d, {"A"});
    fill(t, {"C:\\"});
    // Moving the directory half drags the tree half along; widths stay.
    Rect r = outer(d);
    r.x = int16_t(r.x + 40);
    r.y = int16_t(r.y + 16);
    window_sized(d, &r);
    EXPECT_EQ(outer(t).x + outer(t).w - 1, outer(d).x);
    EXPECT_EQ(outer(t).w, 200);
    EXPECT_EQ(outer(t).y, outer(d).y);
    // Sizing the tree half wider than the pair allows leaves the directory
    // half at its minimum width.
    int total = outer(t).w + outer(d).w;
    Rect tr = outer(t);
    tr.w = 490;
    window_sized(t, &tr);
    int minimum = 64 + (screen_metrics.screen_h > 300 ? 40 : 0);
    EXPECT_EQ(outer(d).w, minimum);
    EXPECT_EQ(outer(t).w + outer(d).w, total);
    EXPECT_EQ(outer(t).x + outer(t).w - 1, outer(d).x);
    desktop_grid.icon_cell_w = 0;
}

}  // namespace
