/*
 * Checks how icon assignment lines become rules and how a file entry finds the one that applies to
 * it. Rules, application entries and pattern text come from fixed pools behind global lists, and
 * icon names resolve against the global icon_slots. The Rules fixture therefore empties the lists
 * and fills the slots before each test, which then parses lines or takes entries directly. The
 * conversion between pixels and thousandths takes only numbers and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/desktop.h"
#include "config/settings.h"
#include "imaging/icons.h"
#include "windows/records.h"

namespace {

class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        reset_rules();
        for (IconSlot& s : icon_slots) s = IconSlot{};
        // Slots as load_icons leaves them: defaults, two program icons, one
        // document icon of its own and the generic one.
        const struct {
            int slot;
            const char* name;
        } names[] = {{0, "HARDDRV"}, {1, "FLOPPY"}, {2, "NET"},   {3, "FOLDER"},  {4, "GENERIC"},
                     {5, "EDIT"},    {6, "PAINT"},  {70, "EDIT"}, {71, "GENERIC"}};
        for (const auto& n : names) copy_text(icon_slots[n.slot].name, n.name, sizeof icon_slots[0].name);
        ico_count = 3;
        icf_count = 2;
    }
    void TearDown() override { reset_rules(); }
};

// The extension decides which slots count: EDIT.ICO gives slot 5 and EDIT.ICF slot 70, while
// PAINT.ICF fails because PAINT stands only at 6. Names match with case, so edit.ICO fails too. A
// refused line must leave no half-made rule in the list.
TEST_F(Rules, IconLinesNameLoadedSlots) {
    const struct {
        const char* line;
        int added;
        int type, slot;
        const char* pattern;
    } cases[] = {
        {"0:*.TXT=EDIT.ICF", 1, 0, 70, "*.TXT"},
        {"0:*.DOC=EDIT.ICO", 1, 0, 5, "*.DOC"},
        {"1:WORK=FOLDER.ICO", 1, 1, 3, "WORK"},
        {"0:A#B.TXT=PAINT.ICO", 1, 0, 6, "A#B.TXT"},
        {"0:*.X=GENERIC.ICF", 1, 0, 71, "*.X"},
        {"0:*.Y=PAINT.ICF", 0, 0, 0, ""},
        {"0:*.Z=edit.ICO", 0, 0, 0, ""},
        {"0:*.Z=NOSUCH.ICO", 0, 0, 0, ""},
        {"2:A=HARDDRV.ICO", 0, 0, 0, ""},
        {"7:*.Z=EDIT.ICO", 0, 0, 0, ""},
        {"0*.Z=EDIT.ICO", 0, 0, 0, ""},
        {"0:*.Z", 0, 0, 0, ""},
        {"0:=EDIT.ICO", 0, 0, 0, ""},
        {"0:*.Z=EDIT", 0, 0, 0, ""},
        {"", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Clears the rules but must keep icon_slots, which SetUp fills once for the whole table.
        // The head of the list can then only be the current line's rule.
        reset_rules();
        EXPECT_EQ(parse_icon_line(c.line), c.added) << c.line;
        if (!c.added) {
            EXPECT_EQ(rule_list, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(rule_list, nullptr);
        EXPECT_EQ(rule_list->type, c.type) << c.line;
        EXPECT_EQ(rule_list->slot, c.slot) << c.line;
        EXPECT_EQ(rule_list->flags, 0) << c.line;
        EXPECT_STREQ(rule_list->pattern, c.pattern) << c.line;
    }
}

TEST_F(Rules, LinesEndUpInReverseOrder) {
    parse_icon_line("0:*.A=EDIT.ICO");
    parse_icon_line("0:*.B=PAINT.ICO");
    ASSERT_NE(rule_list, nullptr);
    EXPECT_STREQ(rule_list->pattern, "*.B");
    EXPECT_STREQ(rule_list->next->pattern, "*.A");
}

TEST_F(Rules, PoolsRunOutQuietly) {
    for (int i = 0; i < rule_pool_size; ++i) ASSERT_NE(add_rule(), nullptr);
    EXPECT_EQ(add_rule(), nullptr);
    EXPECT_EQ(parse_icon_line("0:*.A=EDIT.ICO"), 0);
    IconRule* second = rule_list->next;
    remove_rule(second);
    EXPECT_EQ(add_rule(), second);

    reset_rules();
    // The terminator counts: of the pool's N bytes this text takes N - 9, leaving 9. Ten
    // characters need 11 and are refused without using anything up, so eight characters and their
    // terminator still fit exactly.
    std::string long_pattern(pattern_pool_size - 10, 'P');
    EXPECT_NE(pool_string(long_pattern.c_str()), nullptr);
    EXPECT_EQ(pool_string("0123456789"), nullptr);
    EXPECT_NE(pool_string("01234567"), nullptr);
    EXPECT_EQ(pool_string(""), nullptr);
    // A rule whose pattern does not fit is given back.
    EXPECT_EQ(parse_icon_line("0:*.A=EDIT.ICO"), 0);
    EXPECT_EQ(rule_list, nullptr);

    reset_rules();
    for (int i = 0; i < app_pool_size; ++i) ASSERT_NE(add_app_entry(), nullptr);
    EXPECT_EQ(add_app_entry(), nullptr);
    EXPECT_EQ(app_list->type, rule_application);
}

// The trip to thousandths must not lose a pixel: 1 of 640 is 1.56 and becomes 2, and 2 thousandths
// of 640 is 1.28, which gives 1 again. A dimension of zero gives 0 instead of a division.
TEST(PanelPlaces, ThousandthsRoundTrip) {
    const struct {
        int pixels, dim, per_mille;
    } cases[] = {{640, 640, 1000}, {0, 640, 0}, {320, 640, 500}, {1, 640, 2}, {479, 480, 998}, {17, 350, 49}};
    for (const auto& c : cases) {
        EXPECT_EQ(per_mille_of(c.pixels, c.dim), c.per_mille) << c.pixels << "/" << c.dim;
        EXPECT_EQ(pixels_of(per_mille_of(c.pixels, c.dim), c.dim), c.pixels) << c.pixels << "/" << c.dim;
    }
    EXPECT_EQ(per_mille_of(5, 0), 0);
}

// The catch-all is added first, so the later *.TXT,*.DOC rule stands ahead of it and wins for
// A.TXT. An application's document patterns beat the catch-all for READ.ME, but not for a folder
// of that name. A program marker needs an application entry: #OTHER.EXE finds nothing although *.*
// would fit it.
TEST_F(Rules, AssignmentsFollowTheLists) {
    IconRule* any_file = add_rule();
    any_file->type = rule_files;
    any_file->pattern = pool_string("*.*");
    IconRule* folder = add_rule();
    folder->type = rule_folders;
    folder->pattern = pool_string("*.*");
    IconRule* text = add_rule();
    text->type = rule_files;
    text->pattern = pool_string("*.TXT,*.DOC");
    AppEntry* app = add_app_entry();
    app->name = pool_string("#EDIT.EXE");
    app->doc_patterns = pool_string("*.ME");

    FileEntry e{};
    auto lookup = [&](const char* name, uint8_t attributes) {
        copy_text(e.name, name, sizeof e.name);
        e.attributes = attributes;
        return find_assignment(&e);
    };
    EXPECT_EQ(lookup("A.TXT", 0), text);
    EXPECT_EQ(lookup("A.BIN", 0), any_file);
    EXPECT_EQ(lookup("A.TXT", attr_folder), folder);
    EXPECT_EQ(lookup("READ.ME", 0), app);
    EXPECT_EQ(lookup("READ.ME", attr_folder), folder);
    EXPECT_EQ(lookup("#EDIT.EXE", attr_program_marker), app);
    EXPECT_EQ(lookup("#OTHER.EXE", attr_program_marker), nullptr);
    EXPECT_EQ(assignment_type(nullptr), -1);
    EXPECT_EQ(assignment_type(text), rule_files);
    EXPECT_EQ(assignment_type(app), rule_application);
}

}  // namespace
