// Sizes, dates, times and the text of lines as the panels show them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/desktop.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "windows/display.h"
#include "windows/geometry.h"
#include "windows/listing.h"
#include "windows/panel_env.h"
#include "windows/records.h"

namespace {

// Sets the country data and the month, am and pm texts by hand, so the expected strings do not
// depend on the settings of the machine. The window pool is cleared too, because the window of an
// entry can change what format_line writes.
class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&country_info, 0, sizeof country_info);
        country_info.thousands[0] = ',';
        country_info.date_separator[0] = '-';
        country_info.time_separator[0] = ':';
        const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int i = 0; i < 12; ++i) std::strcpy(month_names[i], months[i]);
        std::strcpy(am_text, "am");
        std::strcpy(pm_text, "pm");
        std::memset(window_pool, 0, sizeof window_pool);
    }
};

// Packs a date as DOS keeps it: years since 1980 from bit 9, the month from bit 5, the day in the
// low five bits. 7 March 1994 gives 14 * 512 + 3 * 32 + 7 = 7271. Nothing is masked, so the parts
// must be in range.
static uint16_t date_of(int year, int month, int day) {
    return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
// Hours start at bit 11 and minutes at bit 5; the low five bits, for the seconds, stay 0. 9:15
// gives 9 * 2048 + 15 * 32 = 18912.
static uint16_t time_of(int h, int m) { return uint16_t((h << 11) | (m << 5)); }

TEST_F(Texts, SizesGetSeparators) {
    EXPECT_STREQ(format_size(0), "0");
    // 999 is the last size without a separator, 1000 the first with one.
    EXPECT_STREQ(format_size(999), "999");
    EXPECT_STREQ(format_size(1000), "1,000");
    EXPECT_STREQ(format_size(1234567), "1,234,567");
    // Sizes from 2 GiB on stay positive.
    EXPECT_STREQ(format_size(3000000000u), "3,000,000,000");
    EXPECT_STREQ(format_size(4294967295u), "4,294,967,295");
    country_info.thousands[0] = '.';
    EXPECT_STREQ(format_size(65536), "65.536");
    // A zero byte as separator means no grouping: the digits follow each other and the string does
    // not end early.
    country_info.thousands[0] = 0;
    EXPECT_STREQ(format_size(65536), "65536");
}

TEST_F(Texts, DatesInTheThreeFormats) {
    uint16_t d = date_of(1994, 3, 7);
    // date_format selects the order: 0 is month, day, year; 1 is day, month, year; 2 is year,
    // month, day.
    country_info.date_format = 0;
    EXPECT_STREQ(format_date(d), "Mar-07-94");
    country_info.date_format = 1;
    EXPECT_STREQ(format_date(d), "07-Mar-94");
    country_info.date_format = 2;
    EXPECT_STREQ(format_date(d), "94-Mar-07");
    // The year keeps two digits from 2000 on, in every format.
    country_info.date_format = 0;
    EXPECT_STREQ(format_date(date_of(2003, 12, 31)), "Dec-31-03");
    EXPECT_STREQ(format_date(date_of(2026, 12, 24)), "Dec-24-26");
    EXPECT_STREQ(format_date(date_of(2099, 1, 2)), "Jan-02-99");
    country_info.date_format = 2;
    EXPECT_STREQ(format_date(date_of(2000, 1, 2)), "00-Jan-02");
    // Format 0 puts the month first, so the month 13 below has to show as three question marks.
    // They are escaped in the literal because two question marks and a dash form a trigraph for
    // the tilde.
    country_info.date_format = 0;
    // A damaged month never reads outside the month names.
    EXPECT_STREQ(format_date(uint16_t((14 << 9) | (13 << 5) | 1)), "\?\?\?-01-94");
}

// Format 0 is the 12-hour clock, where hour 0 shows as 12 am and hour 12 as 12 pm. In format 1
// three blanks stand where the blank and am or pm would be, so both texts are 8 characters wide
// and columns behind the time keep their places.
TEST_F(Texts, TwelveAndTwentyFourHourClock) {
    struct Row {
        int h, m;
        uint8_t format;
        const char* text;
    } rows[] = {
        {0, 5, 0, "12:05 am"},  {12, 30, 0, "12:30 pm"}, {11, 59, 0, "11:59 am"}, {23, 59, 0, "11:59 pm"},
        {13, 0, 0, "01:00 pm"}, {0, 5, 1, "00:05   "},   {23, 59, 1, "23:59   "},
    };
    for (const Row& r : rows) {
        country_info.time_format = r.format;
        EXPECT_STREQ(format_time(time_of(r.h, r.m)), r.text) << r.h << ":" << r.m;
    }
}

TEST_F(Texts, FullLineColumnsAndPairHalf) {
    country_info.time_format = 0;
    FileEntry e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "REPORT.TXT");
    e.size = 1234;
    e.date = date_of(1994, 3, 7);
    e.time = time_of(9, 15);
    e.attributes = attr_archive;
    char line[256];
    // format_line returns the length, and the string is made from that count, not from a
    // terminator in the buffer.
    int n = format_line(&e, line);
    std::string s(line, size_t(n));
    // The line has fixed columns: the name from 4, the extension from 14, the size right-aligned
    // in 17 to 30, the date from 33, the time from 44 and the attribute letters from 55. Name and
    // extension are split at the dot.
    EXPECT_EQ(s.substr(4, 9), "REPORT   ");
    EXPECT_EQ(s.substr(14, 3), "TXT");
    EXPECT_EQ(s.substr(17, 14), "         1,234");
    EXPECT_EQ(s.substr(33, 9), "Mar-07-94");
    EXPECT_EQ(s.substr(44, 8), "09:15 am");
    EXPECT_EQ(s.substr(55, 4), "wa--");

    // The largest size a DOS file can have fills the size column exactly,
    // and the columns after it stay where they are.
    e.size = 4294967295u;
    e.date = date_of(2026, 12, 24);
    std::string big(line, size_t(format_line(&e, line)));
    // 4,294,967,295 has 13 characters and fills columns 18 to 30. The check starts at 16 to show
    // that the last T of TXT and one blank still stand in front of it.
    EXPECT_EQ(big.substr(16, 15), "T 4,294,967,295");
    EXPECT_EQ(big.substr(33, 9), "Dec-24-26");
    EXPECT_EQ(big.size(), s.size());
    e.size = 1234;

    // In the directory half of a pair the line stops after the date.
    window_pool[0].handle = 1;
    window_pool[0].kind = kind_dir_half;
    e.window_ref = 1;
    n = format_line(&e, line);
    // 43 is the start of the date at column 33, its nine characters and one blank.
    EXPECT_EQ(std::string(line, size_t(n)).size(), 43u);
}

TEST_F(Texts, FoldersParentsDrivesAndTreeLines) {
    char line[256];
    FileEntry e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "SUB");
    e.attributes = attr_folder;
    e.date = date_of(1994, 3, 7);
    std::string s(line, size_t(format_line(&e, line)));
    // A folder shows no size, so the line is blank from the end of the name to the date at column
    // 33.
    EXPECT_EQ(s.substr(0, 33), "    SUB                          ");
    EXPECT_EQ(s.substr(55, 4), "w-d-");
    e.attributes = attr_folder | attr_parent_item;
    std::strcpy(e.name, "..");
    // The parent item has a line of its own form, three blanks and the name. Date and attributes
    // are left out although e.date is still set.
    EXPECT_EQ(std::string(line, size_t(format_line(&e, line))), "   ..");

    // The four pieces of the tree picture are set to plain characters, so they can be told apart
    // in the expected texts.
    tree_chars[0] = 'T';
    tree_chars[1] = 'L';
    tree_chars[2] = 'o';
    tree_chars[3] = '|';
    // In front of the name, a T or L at the end of the branch takes 6 columns, a '|' before it 5
    // and a blank 2. For "| L" that is 5 + 2 + 6 = 13, so DEEP starts at column 13 and its picture
    // at 10. The name is padded to 12 characters.
    struct Row {
        const char* branch;
        const char* name;
        const char* text;
        int picture;
    } rows[] = {
        {"", "C:\\", "   C:\\         ", 0},
        {"T", "DOS", " To   DOS         ", 3},
        {"|L", "BIN", " |o   Lo   BIN         ", 8},
        {" T", "X", "   To   X           ", 5},
        {"| L", "DEEP", " |o     Lo   DEEP        ", 10},
    };
    for (const Row& r : rows) {
        std::memset(&e, 0, sizeof e);
        // The high half of line_kind is one less than the length of the branch, but not below 0;
        // the low half is 1. "| L" gives 0x21.
        e.line_kind =
            uint8_t(((int(std::strlen(r.branch)) - 1 < 0 ? 0 : int(std::strlen(r.branch)) - 1) << 4) | 1);
        std::strcpy(e.branch, r.branch);
        std::strcpy(e.name, r.name);
        e.attributes = attr_folder;
        std::string t(line, size_t(format_line(&e, line)));
        EXPECT_EQ(t, r.text) << r.branch;
        // The picture takes the three blanks just before the name.
        EXPECT_EQ(side_picture_column(&e), r.picture) << r.branch;
        EXPECT_EQ(t.substr(size_t(r.picture), 3), "   ") << r.branch;
    }
}

TEST_F(Texts, LineWidths) {
    // With cells 8 pixels wide, a width is the number of characters times 8.
    screen_metrics.large_cell_w = 8;
    tree_chars[2] = 'o';
    FileEntry e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "A.TXT");
    // A file line is at least 18 characters.
    EXPECT_EQ(line_width(&e, 0), 18 * 8);
    // The second argument is a lower bound: 1000 wins over the 144 pixels of the short line.
    EXPECT_EQ(line_width(&e, 1000), 1000);
    std::strcpy(e.name, "VERYLONG.TXT");
    e.line_kind = 0x21;
    std::strcpy(e.branch, "| T");
    e.expand_mark = '-';
    // 3 + 6 + 5 + 6 for the branch, 12 for the name.
    EXPECT_EQ(line_width(&e, 0), 32 * 8);
    // With 'o' in place of '-' the line is two characters shorter: 18 for the branch and 12 for
    // the name.
    e.expand_mark = 'o';
    EXPECT_EQ(line_width(&e, 0), 30 * 8);
}

// A listing in a record of the window pool, without a window.
class Layout : public ::testing::Test {
protected:
    // Entries are linked by pointers into pool_, so it gets its size once here and must not grow
    // during a test; 60 is also the most that entries() can link. With one column, rows and
    // entries are the same until a test sets more.
    void SetUp() override {
        std::memset(window_pool, 0, sizeof window_pool);
        std::memset(&listing_, 0, sizeof listing_);
        pool_.assign(60, FileEntry{});
        w_ = &window_pool[0];
        w_->listing = &listing_;
        grid.columns = 1;
    }
    // Builds the listing anew from the start of pool_ and ends it with a null link. With n = 0 the
    // listing has no first entry.
    void entries(int n) {
        for (int i = 0; i < n; ++i) {
            FileEntry* e = &pool_[size_t(i)];
            std::memset(e, 0, sizeof *e);
            std::snprintf(e->name, sizeof e->name, "E%u", unsigned(i % 1000));
            e->next = i + 1 < n ? &pool_[size_t(i + 1)] : nullptr;
        }
        listing_.first_entry = n ? &pool_[0] : nullptr;
    }
    std::vector<FileEntry> pool_;
    DirListing listing_;
    DirWindow* w_;
};

TEST_F(Layout, OnlyTheParentGivesOneCell) {
    entries(1);
    // layout_window is given the room in columns and rows, stores the used and visible counts in
    // the window and returns the first entry to show.
    EXPECT_EQ(layout_window(w_, 5, 5), &pool_[0]);
    EXPECT_EQ(w_->used_rows, 1);
    EXPECT_EQ(w_->used_columns, 1);
    EXPECT_EQ(w_->visible_rows, 1);
    // With no entries there is nothing to return, yet one row is still counted as used.
    entries(0);
    EXPECT_EQ(layout_window(w_, 5, 5), nullptr);
    EXPECT_EQ(w_->used_rows, 1);
}

TEST_F(Layout, ScrolledToTheEndThenEnlargedPullsBack) {
    entries(50);
    grid.columns = 3;  // 17 rows, the last one with two entries
    // 12 is the last first row that fills five rows, 17 - 5, and 12 * 3 = 36 is the index of the
    // entry there.
    w_->first_row = 12;
    FileEntry* first = layout_window(w_, 3, 5);
    EXPECT_EQ(w_->used_rows, 17);
    EXPECT_EQ(w_->first_row, 12);
    EXPECT_EQ(first, &pool_[36]);
    // Enlarged to ten rows: no empty rows below the last.
    first = layout_window(w_, 3, 10);
    // 17 rows less 10 visible ones leave 7 as the highest first row, which begins with entry 7 * 3
    // = 21.
    EXPECT_EQ(w_->first_row, 7);
    EXPECT_EQ(first, &pool_[21]);
    // Larger than the listing: everything from the top.
    layout_window(w_, 9, 40);
    EXPECT_EQ(w_->first_row, 0);
    EXPECT_EQ(w_->visible_rows, 17);
    EXPECT_EQ(w_->visible_columns, 3);
    // Columns are clamped the same way.
    w_->first_column = 2;
    grid.columns = 3;
    // Room for two of three columns allows a first column of 1 at most, so the 2 is pulled back.
    layout_window(w_, 2, 5);
    EXPECT_EQ(w_->first_column, 1);
}

TEST_F(Layout, CollapsedBranchesAreNotCounted) {
    entries(6);
    w_->kind = kind_tree_half;
    const char* branches[6] = {"", "T", "|T", "|L", "T", "L"};
    for (int i = 0; i < 6; ++i) {
        pool_[size_t(i)].line_kind = 1;
        std::strcpy(pool_[size_t(i)].branch, branches[i]);
        pool_[size_t(i)].expand_mark = 'o';
    }
    // The branch strings put entries 2 and 3 below entry 1, and '+' marks that one as collapsed.
    // Entries 0, 1, 4 and 5 are left, so four rows are used and row 2 is entry 4.
    pool_[1].expand_mark = '+';
    w_->first_row = 2;
    EXPECT_EQ(layout_window(w_, 1, 2), &pool_[4]);
    EXPECT_EQ(w_->used_rows, 4);
    // A hidden entry ends up with -1 here; the memset in entries() had left 0.
    EXPECT_EQ(pool_[2].object_ref, -1);
}

TEST(Sliders, ZeroDivisorsMeanEverythingFits) {
    // Sliders work in thousandths. The size is visible / used, so 2 of 3 gives 666.7, rounded to
    // 667.
    EXPECT_EQ(slider_size(5, 0), 1000);
    EXPECT_EQ(slider_size(5, 5), 1000);
    EXPECT_EQ(slider_size(1, 3), 333);
    EXPECT_EQ(slider_size(2, 3), 667);
    // The position is first / (used - visible): 1 / (3 - 1) is half way, 500. When everything is
    // visible that divisor is 0 and the position is 0, even for a first row of 3.
    EXPECT_EQ(slider_position(0, 5, 5), 0);
    EXPECT_EQ(slider_position(3, 5, 5), 0);
    EXPECT_EQ(slider_position(1, 1, 3), 500);
    EXPECT_EQ(scaled_div(1, 1, 0), 0);
    // Halves go away from zero.
    EXPECT_EQ(scaled_div(1, 1, 2), 1);
    EXPECT_EQ(scaled_div(-1, 1, 2), -1);
    EXPECT_EQ(scaled_div(-1, 1, 3), 0);
}

// Real windows of the window manager.
class Windows : public PanelEnvTest {
protected:
    // Creates the window, fills its record and opens it at r. Record 0 gets box 2 of ContentsTree
    // and record 1 box 3. The tree bit of kind is tested before the directory bit, so it decides
    // the parts if both are set.
    DirWindow* open(int record, int16_t kind, Rect r, int16_t text_view = 1) {
        DirWindow* w = &window_pool[record];
        int16_t parts = (kind & kind_tree_half) ? 0xFFB : (kind & kind_dir_half) ? 0x1FD : 0x1FF;
        w->handle = wm_window_create(parts, 0, 20, 640, 460);
        w->kind = kind;
        w->text_view = text_view;
        w->box_object = int16_t(record + 2);
        wm_window_open(w->handle, r.x, r.y, r.w, r.h);
        return w;
    }
    // Links n entries named F000.TXT, F001.TXT and so on from the shared pool into the window. n
    // must not exceed the number of free entries, as each one is written to as soon as it is
    // allocated.
    void listing_of(DirWindow* w, int n) {
        DirListing* l = alloc_listing();
        FileEntry* last = nullptr;
        for (int i = 0; i < n; ++i) {
            FileEntry* e = alloc_entry();
            std::snprintf(e->name, sizeof e->name, "F%03u.TXT", unsigned(i % 1000));
            if (last)
                last->next = e;
            else
                l->first_entry = e;
            last = e;
        }
        l->entry_count = int16_t(n);
        w->listing = l;
    }
    Rect work(DirWindow* w) {
        Rect r;
        wm_window_get(w->handle, 4, &r.x, &r.y, &r.w, &r.h);
        return r;
    }
    // Counts the item objects in the window's box. Items have numbers from first_item_object up,
    // so a smaller link ends the walk.
    int items(DirWindow* w) {
        int n = 0;
        for (int16_t o = ContentsTree[w->box_object].first_child; o >= first_item_object;
             o = ContentsTree[o].next_link)
            ++n;
        return n;
    }
};

TEST_F(Windows, ANarrowTextWindowStillHasACellAndAPitch) {
    DirWindow* w = open(0, 0, {0, 40, 20, 200});
    compute_grid(w);
    EXPECT_GE(grid.cell_w, screen_metrics.large_cell_w);
    // A pitch of 0 could not divide a work area into columns, so even a window 20 pixels wide has
    // to give at least 1.
    EXPECT_GE(grid.pitch_x, 1);
    EXPECT_EQ(grid.columns, 1);
}

TEST_F(Windows, OnePartlyVisibleRowMoreThanFitsAndObjectsRunOut) {
    DirWindow* w = open(0, 0, {0, 40, 400, 200});
    listing_of(w, 100);
    Rect r = work(w);
    fill_window(w, &r);
    // grid is shared between windows, so the row count is taken before the second window is
    // filled.
    int rows = r.h / grid.pitch_y;
    EXPECT_EQ(w->visible_rows, rows);
    EXPECT_EQ(items(w), rows + 1);
    // 199 item objects for all windows: a second window of small icons
    // gets the rest, and its other entries are not shown.
    desktop_grid.icon_cell_w = 16;
    desktop_grid.icon_cell_h = 16;
    DirWindow* v = open(1, 0, {0, 20, 640, 460}, 0);
    listing_of(v, 400);
    Rect rv = work(v);
    fill_window(v, &rv);
    EXPECT_EQ(items(w) + items(v), contents_objects - first_item_object);
    EXPECT_LT(items(v), 400);
    // Clears the small cells set above, so that they do not carry over into later tests.
    desktop_grid.icon_cell_w = desktop_grid.icon_cell_h = 0;
}

TEST_F(Windows, PageDownAtTheEndKeepsTheLastPageFull) {
    DirWindow* w = open(0, 0, {0, 40, 400, 200});
    listing_of(w, 40);
    Rect r = work(w);
    fill_window(w, &r);
    // Arrow 1 is a page down, 3 a row down and 2 a row up. The first row stops at used_rows -
    // visible_rows, so no blank rows appear below the last entry.
    for (int i = 0; i < 10; ++i) arrow(w->handle, 1);
    EXPECT_EQ(w->first_row, w->used_rows - w->visible_rows);
    arrow(w->handle, 3);
    EXPECT_EQ(w->first_row, w->used_rows - w->visible_rows);
    arrow(w->handle, 2);
    EXPECT_EQ(w->first_row, w->used_rows - w->visible_rows - 1);
    // Horizontal arrows in an ordinary window change nothing.
    int16_t row = w->first_row;
    arrow(w->handle, 5);
    arrow(w->handle, 7);
    EXPECT_EQ(w->first_row, row);
    EXPECT_EQ(w->first_char, 0);
    // Sliders: the top and the bottom.
    slider_moved(w->handle, 0, 1);
    EXPECT_EQ(w->first_row, 0);
    slider_moved(w->handle, 1000, 1);
    EXPECT_EQ(w->first_row, w->used_rows - w->visible_rows);
}

TEST_F(Windows, AListingThatFitsDoesNotScroll) {
    DirWindow* w = open(0, kind_tree_half, {0, 40, 400, 300});
    listing_of(w, 3);
    Rect r = work(w);
    fill_window(w, &r);
    // A tree half can also scroll sideways by characters, so all eight arrow codes are tried, and
    // both first_row and first_char have to stay 0.
    for (int16_t a = 0; a < 8; ++a) arrow(w->handle, a);
    slider_moved(w->handle, 1000, 1);
    slider_moved(w->handle, 1000, 0);
    EXPECT_EQ(w->first_row, 0);
    EXPECT_EQ(w->first_char, 0);
    EXPECT_EQ(slider_size(w->visible_rows, w->used_rows), 1000);
    // A widening that leaves nothing to scroll: the position stays 0.
    w->first_char = 4;
    w->widest_chars = w->visible_chars;
    // The furthest position is widest_chars - visible_chars, here 0, so neither the old 4 nor the
    // step of 5 survives.
    scroll_chars(w, 5);
    EXPECT_EQ(w->first_char, 0);
}

TEST_F(Windows, TitlesAreShortenedAndBounded) {
    DirWindow* w = open(0, 0, {0, 40, 200, 200});
    char text[512];
    std::strcpy(text, " C:\\ALPHA\\BETA\\GAMMA\\DELTA\\*.* ");
    // The text is shortened in place: three dots replace folders behind the drive, while the mask
    // and the blanks at both ends stay.
    shorten_title(text, w->handle);
    Rect r = work(w);
    int width = r.w / screen_metrics.large_cell_w - 2;
    EXPECT_LE(int(std::strlen(text)), width);
    EXPECT_EQ(std::string(text).substr(0, 8), " C:\\...\\");
    EXPECT_NE(std::string(text).find("*.* "), std::string::npos);
    // A long path with a long mask fits the 81-byte title and info line.
    DirWindow* wide = open(1, 0, {0, 20, 640, 460});
    std::string folder;
    // 26 names of 8 characters and 25 backslashes make 233 characters. With the drive in front and
    // the mask behind, the search path has 240.
    for (int i = 0; i < 26; ++i) folder += std::string(i ? "\\" : "") + "ABCDEFGH";
    wide->listing = new_listing('C', folder.c_str(), "*", "*");
    ASSERT_NE(wide->listing, nullptr);
    // Fills the mask up to its last byte before the terminator, the longest one the record can
    // hold.
    std::memset(wide->mask, 'M', mask_size - 1);
    wide->mask[mask_size - 1] = 0;
    dir_totals = {4000000000u, 4000000000u, 4000000000u};
    compose_window_texts(wide);
    EXPECT_LT(std::strlen(wide->title), size_t(title_size));
    EXPECT_LT(std::strlen(wide->info_line), size_t(info_line_size));
    // The path is the search path without the three characters of *.* at its end. Unlike the title
    // it is not shortened.
    EXPECT_EQ(std::strlen(wide->path), std::strlen(wide->listing->path_spec) - 3);
}

}  // namespace
