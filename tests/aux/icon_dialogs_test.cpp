/*
 * Checks the helpers behind the icon dialogs: the conversion between typed document types and file
 * masks, the picker's layout and stepping, the mapping of picker positions to icon slots, and the
 * storing and parsing of program entries. The picker and position tests change globals and put
 * them back. The entry tests load the settings first, because entries refer to icon slots and keep
 * their texts in the string pool.
 */
#include "aux/icon_dialogs.h"

#include <cstring>
#include <string>

#include "config/desktop.h"
#include "config/shell_files.h"
#include "imaging/icons.h"
#include "toolkit/graphics.h"

namespace {

// The text is cut into groups of three characters, and each group loses its blanks and is put in
// upper case. "TXT  C" splits into "TXT" and "  C", hence "*.TXT,*.C"; a short last group such as
// "DO" still counts.
TEST(DocumentTypes, MasksFromTypes) {
    const struct {
        const char* types;
        const char* masks;
    } cases[] = {
        {"TXTDOC", "*.TXT,*.DOC"},
        {"txtDoc", "*.TXT,*.DOC"},
        {"TXT  C", "*.TXT,*.C"},
        {" H", "*.H"},
        {"TXTDO", "*.TXT,*.DO"},
        // A group of blanks names no type, and an empty text no mask.
        {"TXT   DOC", "*.TXT,*.DOC"},
        {"", ""},
        {"\x81\x82X", "*.\x81\x82X"},
    };
    for (const auto& c : cases) {
        char out[128];
        masks_from_types(c.types, out, sizeof out);
        EXPECT_STREQ(out, c.masks) << '"' << c.types << '"';
    }
}

// Short types are padded on the left, so "*.C" becomes "  C". Without the padding a following type
// would not start on a multiple of three, and the way back would cut it wrongly.
TEST(DocumentTypes, TypesFromMasks) {
    const struct {
        const char* masks;
        const char* types;
    } cases[] = {
        {"*.TXT,*.DOC", "TXTDOC"}, {"*.TXT,*.C", "TXT  C"}, {"*.H", "  H"}, {"", ""}, {nullptr, ""},
    };
    for (const auto& c : cases) {
        char out[32];
        types_from_masks(c.masks, out, sizeof out);
        EXPECT_STREQ(out, c.types) << (c.masks ? c.masks : "(none)");
        // And back again.
        char masks[128];
        masks_from_types(out, masks, sizeof masks);
        EXPECT_STREQ(masks, c.masks ? c.masks : "");
    }
    // A list too long for the field stops at a whole type.
    char small[8];
    // Eight bytes hold seven characters and the terminator: two types take six, a third would need
    // nine.
    types_from_masks("*.AAA,*.BBB,*.CCC", small, sizeof small);
    EXPECT_STREQ(small, "AAABBB");
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = screen_metrics;
        screen_metrics.bar_h = 20;
        std::memset(tree_, 0, sizeof tree_);
        // Arrows of 20 + 2 at both ends leave 96 - 2 * 22 = 52 for the track.
        tree_[0].h = 96;
    }
    void TearDown() override { screen_metrics = saved_; }
    // Counted from the top of the track: position 0 gives 0 although the track itself starts at
    // 22.
    int16_t thumb_y() const { return tree_[4].y; }
    int16_t thumb_h() const { return tree_[4].h; }
    TreeObject tree_[5];
    ScreenMetrics saved_;
};

TEST_F(Picker, PartsAndThumbFollowTheCount) {
    setup_picker(tree_, 0, 1, 1);
    // Arrows of h + 2 at both ends, the track between them.
    EXPECT_EQ(tree_[1].y, 0);
    EXPECT_EQ(tree_[1].h, 22);
    EXPECT_EQ(tree_[3].y, 22);
    EXPECT_EQ(tree_[3].h, 52);
    EXPECT_EQ(tree_[2].y, 74);
    EXPECT_EQ(tree_[2].h, 22);
    EXPECT_EQ(thumb_h(), 52) << "one position: the thumb fills the track";

    // The height is 52 / count but at least 20 / 2 + 2 = 12, and y is (52 - height) * p / (count -
    // 1), rounded. For position 8 of 17 that is 40 * 8 / 16 = 20.
    const struct {
        int count, p, height, y;
    } cases[] = {
        {2, 0, 26, 0},    {2, 1, 26, 26}, {4, 1, 13, 13},
        {4, 3, 13, 39},   {3, 1, 17, 18},  // 52 / 3 = 17.3; (52 - 17) / 2 = 17.5 rounds up
        {17, 16, 12, 40},                  // 52 / 17 = 3.06 is below h / 2 + 2
        {17, 8, 12, 20},
    };
    for (const auto& c : cases) {
        setup_picker(tree_, 0, 1, c.count);
        set_picker_position(tree_, 0, c.p, c.count);
        EXPECT_EQ(thumb_h(), c.height) << c.count;
        EXPECT_EQ(thumb_y(), c.y) << c.count << " at " << c.p;
    }
}

TEST(PickerSteps, StayWithinThePositions) {
    const struct {
        int p, change, count, next;
    } cases[] = {
        {0, -1, 5, 0}, {0, 1, 5, 1}, {4, 1, 5, 4}, {2, -7, 5, 0}, {0, 1, 1, 0}, {3, 0, 5, 3},
    };
    // The sum is held between 0 and count - 1: 2 - 7 gives 0, and 4 + 1 of 5 positions stays at 4.
    for (const auto& c : cases) EXPECT_EQ(picker_step(c.p, c.change, c.count), c.next) << c.p << c.change;
}

TEST(IconPositions, RunOverTheFolderTheProgramsAndTheDocuments) {
    int16_t saved_ico = ico_count, saved_icf = icf_count;
    ico_count = 6;
    icf_count = 4;
    // Position 0 is the folder in slot 3, the six programs follow in slots 4 to 9, and the four
    // documents start at slot 68, so position 7 is the first of them.
    const struct {
        int position, slot;
    } cases[] = {
        {0, 3}, {1, 4}, {6, 9}, {7, 68}, {10, 71},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(position_to_slot(c.position), c.slot) << c.position;
        EXPECT_EQ(slot_to_position(c.slot), c.position) << c.slot;
    }
    // Slots outside the positions (drives, unused) give the first.
    for (int s : {0, 2, 10, 67}) EXPECT_EQ(slot_to_position(s), 0) << s;
    // The checks above are EXPECTs, so a failed case still gets here and the counts are restored
    // for later tests.
    ico_count = saved_ico;
    icf_count = saved_icf;
}

TEST(SpecificRules, NameOneFile) {
    char star[] = "*.TXT", query[] = "?.C", name[] = "EDIT.EXE", empty[] = "";
    const struct {
        char* pattern;
        int specific;
    } cases[] = {{star, 0}, {query, 0}, {name, 1}, {empty, 0}, {nullptr, 0}};
    // A pattern is specific when it has text and no wildcard; an empty or null one names no file.
    for (const auto& c : cases) {
        IconRule r{};
        r.pattern = c.pattern;
        EXPECT_EQ(is_specific_rule(&r), c.specific) << (c.pattern ? c.pattern : "(none)");
    }
    EXPECT_EQ(is_specific_rule(nullptr), 0);
}

class AppEntries : public ShellFiles {
protected:
    void SetUp() override {
        ShellFiles::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked for before going on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(load_settings(), 1);
    }
    void TearDown() override {
        free_icons();
        ShellFiles::TearDown();
    }
};

TEST_F(AppEntries, AnEditKeepsUnchangedTextsAndAFullPoolKeepsTheOldEntry) {
    AppEntry* a = store_app_entry(nullptr, "#EDIT", "C:\\EDIT.EXE", "TXTDOC", first_ico_slot);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->doc_patterns, "*.TXT,*.DOC");
    EXPECT_EQ(a->type, rule_application);
    EXPECT_EQ(a->doc_slot, icon_slots[first_ico_slot].doc_slot);
    // Editing only the types takes pool room for the types alone.
    int16_t used = pattern_used;
    // Passing an entry edits it in place and returns the same pointer. Only "*.TXT" and its
    // terminator, 6 bytes, are added to the pool.
    EXPECT_EQ(store_app_entry(a, "#EDIT", "C:\\EDIT.EXE", "TXT", first_ico_slot), a);
    EXPECT_EQ(pattern_used, used + int16_t(std::strlen("*.TXT") + 1));

    // Fill the pool but for a few bytes: the edit fails whole.
    std::string filler(size_t(pattern_pool_size - pattern_used - 8), 'x');
    // The filler's terminator leaves 7 of the 8 bytes, the size of "#WRITE" with its own. The name
    // alone would fit but the path would not, which shows up a store that changes the entry text
    // by text.
    ASSERT_NE(pool_string(filler.c_str()), nullptr);
    char* name = a->name;
    EXPECT_EQ(store_app_entry(a, "#WRITE", "C:\\WRITE.EXE", "DOC", first_ico_slot + 1), nullptr);
    // Compares pointers: the entry must still hold its old pool string, not an equal copy.
    EXPECT_EQ(a->name, name);
    EXPECT_STREQ(a->program_path, "C:\\EDIT.EXE");
    EXPECT_STREQ(a->doc_patterns, "*.TXT");
    EXPECT_EQ(a->slot, first_ico_slot);
    EXPECT_EQ(app_list, a);
    EXPECT_EQ(a->next, nullptr) << "a failed new entry stays out of the list";
    EXPECT_EQ(store_app_entry(nullptr, "#NEW", "C:\\NEW.EXE", "", first_ico_slot), nullptr);
    EXPECT_EQ(a->next, nullptr);
}

TEST_F(AppEntries, EntryLinesOfTheIconSectionAreRead) {
    EXPECT_EQ(parse_icon_line("4:#EDIT=GENERIC.ICO;C:\\EDIT.EXE;*.TXT,*.DOC"), 1);
    ASSERT_NE(app_list, nullptr);
    EXPECT_STREQ(app_list->name, "#EDIT");
    EXPECT_STREQ(app_list->program_path, "C:\\EDIT.EXE");
    EXPECT_STREQ(app_list->doc_patterns, "*.TXT,*.DOC");
    EXPECT_STREQ(icon_slots[app_list->slot].name, "GENERIC");
    // Lines that name no program icon or miss a part are left out.
    for (const char* bad : {"4:#A=NOSUCH.ICO;C:\\A.EXE;*.A", "4:#A=GENERIC.ICF;C:\\A.EXE;*.A",
                            "4:#A=GENERIC.ICO;C:\\A.EXE", "4:=GENERIC.ICO;C:\\A.EXE;*.A", "4:#A"})
        EXPECT_EQ(parse_icon_line(bad), 0) << bad;
}

}  // namespace
