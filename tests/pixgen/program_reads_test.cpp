// The shipped icons, pictures and icon rules as the program's own readers
// take them, in each screen mode.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/desktop.h"
#include "config/dos_drive.h"
#include "config/settings.h"
#include "imaging/bitmaps.h"
#include "imaging/icons.h"
#include "toolkit/graphics.h"

namespace fs = std::filesystem;

namespace {

// Runs load_icons, parse_icon_line and load_bitmap over the shipped files on a test drive and
// checks the slots, rules and forms they leave. The results are read from globals such as
// icon_slots and rule_list, so the fixture sets the start folder and screen metrics before a test
// and clears rules and icons around it. Icons have to be loaded before a rule is parsed, because
// the rule's slot is compared with the loaded slot of the same name.
class ProgramReads : public DosDriveTest {
protected:
    ProgramReads() : DosDriveTest(setup()) {}
    // Static, since it runs before the base class is constructed; it hides the base's setup and
    // changes only the shipped list.
    static envfix::Setup setup() {
        envfix::Setup s = DosDriveTest::setup();
        s.shipped = {".ICO", ".ICF", ".BMO", ".BMF", ".BMP", ".INI"};
        return s;
    }
    void SetUp() override {
        DosDriveTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        copy_text(start_dir, "C:\\", start_dir_size);
        start_drive = 2;
        screen(480, 4);
        reset_rules();
    }
    void TearDown() override {
        reset_rules();
        free_icons();
        DosDriveTest::TearDown();
    }
    void screen(int height, int planes) {
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = int16_t(height);
        screen_metrics.screen_planes = int16_t(planes);
    }
    // Both bounds are included, and -1 means no match. A program icon and its document icon share
    // a name, so the range decides which one is found.
    int slot_named(const char* name, int from, int to) {
        for (int s = from; s <= to; ++s)
            if (std::strcmp(icon_slots[s].name, name) == 0) return s;
        return -1;
    }
};

TEST_F(ProgramReads, EveryIconLoadsInEachScreenMode) {
    const struct { int height, planes, side; } modes[] = {{480, 4, 32}, {350, 4, 32}, {200, 1, 16}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.height);
        // The previous mode's forms go first, and the metrics are set before load_icons, whose
        // forms must match them.
        free_icons();
        screen(m.height, m.planes);
        ASSERT_EQ(load_icons(), 1);
        int icons = 0, documents = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string ext = e.path().extension().string();
            if (ext == ".ICO") ++icons;
            if (ext == ".ICF") ++documents;
        }
        EXPECT_EQ(ico_count + 4, icons);  // the four default slots 0-3 are not counted
        EXPECT_EQ(icf_count, documents);
        for (int s = 0; s < icon_slot_count; ++s) {
            if (!icon_slots[s].image_form) continue;
            SCOPED_TRACE(icon_slots[s].name);
            EXPECT_EQ(icon_slots[s].image_form->width, m.side);
            EXPECT_EQ(icon_slots[s].image_form->height, m.side);
            EXPECT_EQ(icon_slots[s].image_form->planes, m.planes);
            ASSERT_NE(icon_slots[s].mask_form, nullptr);
        }
        // Each program icon shipped with a document icon owns that pair.
        for (int s = first_ico_slot + 1; s < first_ico_slot + ico_count; ++s) {
            SCOPED_TRACE(icon_slots[s].name);
            int doc = icon_slots[s].doc_slot;
            EXPECT_NE(doc, generic_icf_slot);
            EXPECT_STREQ(icon_slots[doc].name, icon_slots[s].name);
            EXPECT_EQ(icon_slots[doc].file_kind, 0);
        }
    }
}

TEST_F(ProgramReads, EveryIconRuleOfTheSettingsFileIsTaken) {
    ASSERT_EQ(load_icons(), 1);
    std::ifstream in(dir / "TOLBERN.INI", std::ios::binary);
    std::string line;
    bool in_icons = false;
    int lines = 0;
    while (std::getline(in, line)) {
        // The binary stream keeps the CR of a CR LF line end, and with it "[Icons]" would not
        // compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_icons = line == "[Icons]";
            continue;
        }
        line = line.substr(0, line.find('#'));
        if (!in_icons || line.empty()) continue;
        ++lines;
        EXPECT_EQ(parse_icon_line(line.c_str()), 1) << line;
        ASSERT_NE(rule_list, nullptr);
        // A line like *.TXT=NOTE.ICF gives base NOTE and document true, so the last icf_count
        // slots are searched.
        std::string file = line.substr(line.find('=') + 1);
        std::string base = file.substr(0, file.find('.'));
        bool document = file.substr(file.find('.') + 1) == "ICF";
        int slot = document ? slot_named(base.c_str(), icon_slot_count - icf_count, icon_slot_count - 1)
                            : slot_named(base.c_str(), first_ico_slot, first_ico_slot + ico_count - 1);
        // The rule just parsed is expected at the head of rule_list.
        EXPECT_EQ(rule_list->slot, slot) << line;
    }
    // Without this, a missing file or an empty section would pass with nothing checked.
    EXPECT_GE(lines, 7);
}

TEST_F(ProgramReads, SidePicturesLoadAsOnePlaneFormsTwoWordsWide) {
    for (const char* name :
         {"FOLDER.BMO", "FOLDPLUS.BMO", "FOLDMNUS.BMO", "OFOLDER.BMO", "GENERIC.BMO", "GENERIC.BMF",
          "FOLDER8.BMO", "FOLDPLS8.BMO", "FOLDMNS8.BMO", "OFOLDER8.BMO", "GENERIC8.BMO", "GENERIC8.BMF"}) {
        SCOPED_TRACE(name);
        MemoryForm* f = load_bitmap(name, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 32);
        EXPECT_EQ(f->planes, 1);
        EXPECT_EQ(f->standard, 1);
        free_bitmap(f);
    }
    MemoryForm* f = load_bitmap("HILLS.BMP", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 640);
    EXPECT_EQ(f->height, 480);
    EXPECT_EQ(f->planes, 4);
    free_bitmap(f);
}

}  // namespace
