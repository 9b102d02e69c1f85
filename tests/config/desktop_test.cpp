#include "config/desktop.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "config/shell_files.h"
#include "core/desktop.h"
#include "imaging/bitmaps.h"
#include "imaging/icons.h"
#include "imaging/image_files.h"
#include "windows/records.h"

namespace {

const char sample_ini[] =
    "[Desktop]\r\nConfirmDelete=1\r\nConfirmCopy=1\r\nClickSpeed=2\r\nConfirmReplace=0\r\nMenuDrop=0\r\n"
    "SaveOnExit=1\r\nTaskSwitching=0\r\nSound=1\r\nPicture=0,HILLS.BMP\r\nSaver=2,STARS.BMP\r\n\r\n"
    "[Window1]\r\nScroll=3,1,2\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=0\r\nSortKey=2\r\n"
    "Path=C:\\*.*\r\nMask=*.*\r\n\r\n"
    "[Window2]\r\nScroll=0,0,0\r\nPlace=25,520,950,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
    "Path=~\r\nMask=*.TXT\r\n\r\n"
    "[Icons]\r\n# type:patterns=icon file\r\n0:*.TXT,*.DOC=TEXT.ICF\r\n0:*.BMP=PAINT.ICF\r\n"
    "1:DOCS=FOLDER.ICO\r\n0:EDIT.COM,EDIT.EXE=TEXT.ICO\r\n\r\n"
    "[Colours]\r\nCount=2\r\nCurrent=1\r\n"
    "Scheme0=\"Standard\" Background=13,1,1,7 Frame=8,1,1,7\r\n"
    "Scheme1=\"Ocean\" Background=4,0,1,6 Frame=13,1,1,7\r\n\r\n"
    "[Notes]\r\nKept as it stands.\r\n";

// The sample with every line end replaced.
std::string with_line_ends(const std::string& text, const std::string& end) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            out += end;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The sample behind a long comment, with long lines in the sections the
// shell keeps as they stand and in one it reads.
std::string with_long_lines() {
    std::string s = "; " + std::string(300, 'c') + "\r\n" + sample_ini + std::string(1000, 'n') + "\r\n";
    size_t colours = s.find("[Colours]\r\n") + 11;
    s.insert(colours, "Remark=" + std::string(400, 'r') + "\r\n");
    size_t desktop = s.find("[Desktop]\r\n") + 11;
    s.insert(desktop, "Unknown=" + std::string(600, 'u') + "\r\n");
    return s;
}

class Desktop : public ShellFiles {
protected:
    void TearDown() override {
        free_icons();
        if (current_picture) {
            wm_set_backdrop(nullptr);
            free_bitmap(current_picture);
            current_picture = nullptr;
        }
        ShellFiles::TearDown();
    }
    // The text of a section, header line included, up to the next one (a
    // '[' at the start of a line).
    static std::string section_of(const std::string& file, const std::string& name) {
        size_t at = file.find("[" + name + "]");
        if (at == std::string::npos) return "";
        size_t end = at;
        do end = file.find('[', end + 1);
        while (end != std::string::npos && file[end - 1] != '\n' && file[end - 1] != '\r');
        return file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    static std::vector<std::string> rule_lines(const std::string& file) {
        std::vector<std::string> out;
        std::string icons = section_of(file, "Icons");
        size_t at = 0;
        while (at < icons.size()) {
            size_t end = icons.find("\r\n", at);
            if (end == std::string::npos) end = icons.size();
            std::string line = icons.substr(at, end - at);
            if (!line.empty() && line[0] >= '0' && line[0] <= '9') out.push_back(line);
            at = end + 2;
        }
        return out;
    }
    // Every value of sample_ini, read from TOLBERN.INI as it stands.
    void expect_sample_loads();
    int rules_from_file() {
        int n = 0;
        for (IconRule* r = rule_list; r; r = r->next)
            n += !(r->flags & rule_builtin) && r->type != rule_drive;
        return n;
    }
};

TEST_F(Desktop, ProfileValuesOfTheSettingsAndTaskFiles) {
    char value[32];
    EXPECT_EQ(get_profile_value(file_settings, "Desktop", "Sound", value, sizeof value), 0);
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(get_profile_value(file_settings, "Nothing", "Sound", value, sizeof value), -2);
    EXPECT_EQ(get_profile_value(file_settings, "Desktop", "Kind", value, sizeof value), -3);

    // The task-list file is made when it is first written.
    EXPECT_EQ(set_profile_value(file_tasks, "Tasks", "ExpandedMemory", "64"), 0);
    EXPECT_EQ(get("TOLBTASK.INI"), "[Tasks]\r\nExpandedMemory=64\r\n");
    EXPECT_EQ(set_profile_value(file_tasks, "Tasks", "ExpandedMemory", "128"), 0);
    EXPECT_EQ(get("TOLBTASK.INI"), "[Tasks]\r\nExpandedMemory=128\r\n");
}

TEST_F(Desktop, PendingLaunchCopyTakesTheChange) {
    std::string settings = get("TOLBERN.INI");
    put("TOLBERN.$$$", settings);
    launch_pending = 1;
    EXPECT_EQ(set_profile_value(file_settings, "Colours", "Current", "2"), 0);
    launch_pending = 0;
    EXPECT_EQ(get("TOLBERN.INI"), settings);
    std::string copy = get("TOLBERN.$$$");
    EXPECT_NE(copy.find("Current=2\r\n"), std::string::npos);
    EXPECT_EQ(copy.size(), settings.size());
}

TEST_F(Desktop, ShippedSettingsLoad) {
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(size_t(rules_from_file()), rule_lines(get("TOLBERN.INI")).size());
}

// Each spelling of the sample reads as the sample does: CR LF, LF or CR
// alone, and lines of any length before and between the settings.
TEST_F(Desktop, LoadsEverySetting) {
    const std::pair<const char*, std::string> files[] = {
        {"CR LF", sample_ini},
        {"LF alone", with_line_ends(sample_ini, "\n")},
        {"CR alone", with_line_ends(sample_ini, "\r")},
        {"long lines", with_long_lines()},
    };
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        free_icons();
        put("TOLBERN.INI", file);
        expect_sample_loads();
    }
}

void Desktop::expect_sample_loads() {
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(confirm_copy, 1);
    EXPECT_EQ(confirm_delete, 1);
    EXPECT_EQ(confirm_replace, 0);
    EXPECT_EQ(double_click_speed, 2);
    EXPECT_EQ(save_on_exit, 1);
    // Mode 0 loads no picture even with a name after it.
    EXPECT_EQ(picture_mode, 0);
    EXPECT_STREQ(desktop_picture, "");
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(saver_delay, 2);
    EXPECT_STREQ(saver_picture, "STARS.BMP");
    EXPECT_EQ(scheme_count, 2);
    EXPECT_EQ(current_scheme, 1);
    EXPECT_EQ(panel_settings[0].dir_first_row, 3);
    EXPECT_EQ(panel_settings[0].tree_first_row, 2);
    EXPECT_STREQ(panel_settings[0].path_spec, "C:\\*.*");
    EXPECT_STREQ(panel_settings[1].path_spec, "");
    EXPECT_EQ(window_pool[0].kind, 1);
    EXPECT_EQ(window_pool[0].sort_key, 2);
    EXPECT_EQ(window_pool[1].text_view, 1);
    EXPECT_STREQ(window_pool[1].mask, "*.TXT");
    EXPECT_EQ(saved_panel_rect[0].x, pixels_of(325, 640));
    EXPECT_EQ(saved_panel_rect[1].y, pixels_of(520, 480));
    EXPECT_EQ(saved_tree_x[0], pixels_of(25, 640));
    ASSERT_EQ(rules_from_file(), 4);
    // The rules keep the file's order, ahead of the built-in ones.
    EXPECT_STREQ(rule_list->pattern, "*.TXT,*.DOC");
    EXPECT_EQ(icon_slots[rule_list->slot].file_kind, 0);
    EXPECT_EQ(rule_list->next->next->type, rule_folders);
    EXPECT_EQ(rule_list->next->next->slot, 3);
    EXPECT_STREQ(rule_list->next->next->next->pattern, "EDIT.COM,EDIT.EXE");
    EXPECT_EQ(icon_slots[rule_list->next->next->next->slot].file_kind, 1);
    // Scheme 1 is in use: Background=4,0,1,6 is appearance entry 8.
    EXPECT_EQ(wm::look.v[8][0], 4);
    EXPECT_EQ(wm::look.v[8][3], 6);
    EXPECT_EQ(desktop_grid.icon_cell_w, 96);
    EXPECT_EQ(desktop_grid.icon_cell_h, 32 + 8 + 3);
}

TEST_F(Desktop, ValuesTheFileLeavesOutStartFromTheirDefaults) {
    put("TOLBERN.INI", sample_ini);
    ASSERT_EQ(load_settings(), 1);
    free_icons();
    put("TOLBERN.INI", "[Desktop]\r\nConfirmDelete=1\r\n");
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(confirm_delete, 1);
    EXPECT_EQ(confirm_copy, 0);
    EXPECT_EQ(save_on_exit, 0);
    EXPECT_EQ(saver_delay, 0);
    EXPECT_STREQ(saver_picture, "");
    EXPECT_EQ(scheme_count, 2);
    EXPECT_EQ(current_scheme, -1);
    EXPECT_STREQ(panel_settings[0].path_spec, "");
    EXPECT_EQ(window_pool[0].kind, 0);
    EXPECT_STREQ(window_pool[1].mask, "");
    EXPECT_EQ(rules_from_file(), 0);
}

TEST_F(Desktop, ExecutableIconComesBackUnderItsBaseName) {
    put("APP.EXE", img::ne_file(32));
    put("TOLBERN.INI", "[Icons]\r\n5:*.Q=C:\\APP.EXE\r\n5:*.R=C:\\NONE.EXE\r\n");
    ASSERT_EQ(load_settings(), 1);
    ASSERT_EQ(rules_from_file(), 1);
    EXPECT_EQ(rule_list->type, rule_exe_icon);
    EXPECT_STREQ(icon_slots[rule_list->slot].name, "APP");
    EXPECT_EQ(rule_list->slot, 3 + ico_count);
    save_settings();
    EXPECT_EQ(rule_lines(get("TOLBERN.INI")), std::vector<std::string>{"5:*.Q=APP.ICO"});
    // No APP.ICO was loaded, so the line names no icon any more.
    free_icons();
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(rules_from_file(), 0);
}

TEST_F(Desktop, DesktopPictureIsHandedToTheWindowManager) {
    std::string ini = sample_ini;
    ini.replace(ini.find("Picture=0,"), 10, "Picture=2,");
    put("TOLBERN.INI", ini);
    ASSERT_EQ(load_settings(), 1);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->reserved[0], 2);
    EXPECT_EQ(wm::look.backdrop, current_picture);
    EXPECT_STREQ(desktop_picture, "HILLS.BMP");
}

TEST_F(Desktop, SaveKeepsWhatItDoesNotOwnAndTheIconSectionAsItStands) {
    put("TOLBERN.INI", sample_ini);
    std::string before = get("TOLBERN.INI");
    ASSERT_EQ(load_settings(), 1);
    panel_settings[0].rect = {0, 40, 640, 200};
    copy_text(panel_settings[0].path_spec, "C:\\SECRET;pw\\*.*", path_size);
    panel_settings[1].path_spec[0] = '@';
    save_settings();
    std::string after = get("TOLBERN.INI");
    EXPECT_EQ(section_of(after, "Colours"), section_of(before, "Colours"));
    EXPECT_EQ(section_of(after, "Notes"), section_of(before, "Notes"));
    EXPECT_NE(after.find("Place=0,83,1000,417,"), std::string::npos);
    EXPECT_NE(after.find("Path=C:\\SECRET\\*.*\r\n"), std::string::npos);
    EXPECT_EQ(after.find("pw"), std::string::npos);
    EXPECT_NE(after.find("Path=~\r\n"), std::string::npos);
    // Rules in the file's order, the comment line where it stood.
    EXPECT_EQ(section_of(after, "Icons"), section_of(before, "Icons"));
    EXPECT_NE(
        after.find("[Desktop]\r\nConfirmDelete=1\r\nConfirmCopy=1\r\nClickSpeed=2\r\nConfirmReplace=0\r\n"),
        std::string::npos);
    EXPECT_NE(after.find("Picture=0\r\nSaver=2,STARS.BMP\r\n\r\n[Window1]"), std::string::npos);
    std::vector<std::string> shipped;
    for (auto& e : std::filesystem::directory_iterator(share()))
        shipped.push_back(e.path().filename().string());
    std::sort(shipped.begin(), shipped.end());
    EXPECT_EQ(files(), shipped) << "no temporary file is left";

    // Loaded again and saved again, nothing moves.
    free_icons();
    ASSERT_EQ(load_settings(), 1);
    save_settings();
    EXPECT_EQ(section_of(get("TOLBERN.INI"), "Icons"), section_of(before, "Icons"));
}

// Comment lines stay above the rule they stood above and those before the
// first rule at the top; those of a rule that is gone move down to the next
// rule, and a rule added since gets none.
TEST_F(Desktop, IconCommentsFollowTheirRules) {
    const std::string head = "[Icons]\r\n# top\r\n";
    put("TOLBERN.INI", head +
                           "0:*.TXT=TEXT.ICF\r\n  # about bitmaps\r\n\r\n0:*.BMP=PAINT.ICF # inline\r\n"
                           "# about folders\r\n1:DOCS=FOLDER.ICO\r\n# the end\r\n\r\n[Notes]\r\nx\r\n");
    ASSERT_EQ(load_settings(), 1);
    save_settings();
    // Blank lines and comments after a rule on its own line are not kept.
    std::string kept = head +
                       "0:*.TXT=TEXT.ICF\r\n  # about bitmaps\r\n0:*.BMP=PAINT.ICF\r\n# about folders\r\n"
                       "1:DOCS=FOLDER.ICO\r\n# the end\r\n\r\n";
    EXPECT_EQ(section_of(get("TOLBERN.INI"), "Icons"), kept);

    free_icons();
    ASSERT_EQ(load_settings(), 1);
    IconRule* bmp = rule_list->next;
    ASSERT_STREQ(bmp->pattern, "*.BMP");
    remove_rule(bmp);
    IconRule* added = add_rule();
    added->pattern = pool_string("*.NEW");
    added->slot = rule_list->next->slot;  // the TXT rule's slot, whatever its number
    added->type = rule_files;
    save_settings();
    EXPECT_EQ(section_of(get("TOLBERN.INI"), "Icons"),
              "[Icons]\r\n# top\r\n0:*.NEW=TEXT.ICF\r\n0:*.TXT=TEXT.ICF\r\n  # about bitmaps\r\n"
              "# about folders\r\n1:DOCS=FOLDER.ICO\r\n# the end\r\n\r\n");
}

// Of two rules that match a name the file's first one wins, in every run.
TEST_F(Desktop, TheFirstOfTwoMatchingRulesWinsAfterEverySave) {
    put("TOLBERN.INI", "[Icons]\r\n0:*.TXT=TEXT.ICF\r\n0:READ*.*=PAINT.ICF\r\n");
    FileEntry e{};
    std::strcpy(e.name, "README.TXT");
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(load_settings(), 1);
        const void* a = find_assignment(&e);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(static_cast<const IconRule*>(a)->pattern, "*.TXT") << "run " << run;
        save_settings();
        free_icons();
    }
}

TEST_F(Desktop, WhileALaunchIsPendingTheCopyReceivesTheState) {
    put("TOLBERN.INI", sample_ini);
    std::string before = get("TOLBERN.INI");
    ASSERT_EQ(load_settings(), 1);
    confirm_copy = 0;
    launch_pending = 1;
    save_settings();
    launch_pending = 0;
    EXPECT_EQ(get("TOLBERN.INI"), before);
    std::string copy = get("TOLBERN.$$$");
    EXPECT_NE(copy.find("ConfirmCopy=0\r\n"), std::string::npos);

    // The next start reads the copy and removes it.
    confirm_copy = 1;
    free_icons();
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(confirm_copy, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "TOLBERN.$$$"));
}

TEST_F(Desktop, MissingFilesAreReported) {
    std::filesystem::remove(dir / "GENERIC.ICF");
    EXPECT_EQ(load_settings(), -3);
    EXPECT_STREQ(path_buffer, "GENERIC.ICF");
    free_icons();
    std::filesystem::remove(dir / "TOLBERN.INI");
    put("GENERIC.ICF", get("TEXT.ICF"));
    EXPECT_EQ(load_settings(), 0);
    EXPECT_STREQ(path_buffer, "C:\\TOLBERN.INI");
    // Saving never makes a settings file.
    save_settings();
    EXPECT_FALSE(std::filesystem::exists(dir / "TOLBERN.INI"));
    free_icons();
    std::filesystem::remove(dir / "TOLBHELP.RSC");
    EXPECT_EQ(load_settings(), -2);
}

TEST_F(Desktop, DamagedValuesAreBoundedAndClamped) {
    put("TOLBERN.INI", "[Desktop]\r\nPicture=2," + std::string(40, 'P') +
                           "\r\nSaver=3\r\n[Window1]\r\nKind=4\r\nSortKey=9\r\n"
                           "TextView=7\r\nPath=" +
                           std::string(200, 'D') + "\r\nMask=" + std::string(100, 'M') +
                           "\r\nPlace=-5,2000,0,0,0\r\n[Icons]\r\n0:A#B.TXT=TEXT.ICF\r\n0:*.Q=TEXT.ICF # a "
                           "comment\r\n#0:*.R=TEXT.ICF\r\n"
                           "junk line\r\n9:*.S=TEXT.ICF\r\n0:*.T=NOSUCH.ICO\r\n");
    panel_half_rect = {16, 40, 608, 200};
    ASSERT_EQ(load_settings(), 1);
    // Not found: nothing shown, the choice kept (the name cut to its field).
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(std::strlen(desktop_picture), size_t(picture_name_size - 1));
    EXPECT_EQ(picture_mode, 2);
    EXPECT_EQ(saver_delay, 3);
    EXPECT_STREQ(saver_picture, "");
    EXPECT_EQ(window_pool[0].kind, 0);
    EXPECT_EQ(window_pool[0].sort_key, 3);
    EXPECT_EQ(window_pool[0].text_view, 1);
    EXPECT_EQ(std::strlen(panel_settings[0].path_spec), 200u);
    EXPECT_EQ(std::strlen(window_pool[0].mask), size_t(mask_size - 1));
    EXPECT_GT(saved_panel_rect[0].w, 0);
    EXPECT_EQ(rules_from_file(), 2);
    EXPECT_STREQ(rule_list->pattern, "A#B.TXT");
    EXPECT_STREQ(rule_list->next->pattern, "*.Q");
}

TEST_F(Desktop, APictureThatCannotBeShownIsNotForgotten) {
    std::string ini = sample_ini;
    ini.replace(ini.find("Picture=0,HILLS.BMP"), 19, "Picture=2,NOPE.BMP");
    put("TOLBERN.INI", ini);
    ASSERT_EQ(load_settings(), 1);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_EQ(wm::look.backdrop, nullptr);
    save_settings();
    EXPECT_NE(get("TOLBERN.INI").find("Picture=2,NOPE.BMP\r\n"), std::string::npos);
}

// Lines longer than any buffer and lines ended by CR alone come back whole
// and in their place after a save: the sections the shell keeps stand as
// they were, and what it writes itself is there.
TEST_F(Desktop, SaveKeepsLongLinesAndOtherLineEndsWhole) {
    const std::pair<const char*, std::string> files[] = {
        {"long lines", with_long_lines()},
        {"CR alone", with_line_ends(sample_ini, "\r")},
        {"'[' inside a line",
         std::string(sample_ini).replace(std::string(sample_ini).find("0:*.BMP="), 8, "0:*.BMP,[.BMF=")},
    };
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        free_icons();
        put("TOLBERN.INI", file);
        ASSERT_EQ(load_settings(), 1);
        save_settings();
        // Twice: the icon lines change order at each save.
        free_icons();
        ASSERT_EQ(load_settings(), 1);
        save_settings();
        std::string after = get("TOLBERN.INI");
        // The lines the shell writes itself (headers, the scheme in use)
        // end in CR LF; every other one stands as it was.
        auto written = [](std::string text, const std::vector<std::string>& lines) {
            for (const std::string& line : lines) {
                size_t at = text.find(line + "\r");
                if (at != std::string::npos && text.compare(at + line.size(), 2, "\r\n") != 0)
                    text.insert(at + line.size() + 1, "\n");
            }
            return text;
        };
        EXPECT_EQ(section_of(after, "Colours"),
                  written(section_of(file, "Colours"), {"[Colours]", "Current=1"}));
        EXPECT_EQ(section_of(after, "Notes"), written(section_of(file, "Notes"), {"[Notes]"}));
        EXPECT_EQ(rule_lines(after).size(), 4u);
        free_icons();
        ASSERT_EQ(load_settings(), 1);
        EXPECT_EQ(double_click_speed, 2);
        EXPECT_STREQ(window_pool[1].mask, "*.TXT");
        EXPECT_EQ(current_scheme, 1);
    }
}

// A help file that opens but lacks sound names stops the load before the
// settings file is touched.
TEST_F(Desktop, DamagedHelpFileStopsTheLoad) {
    const std::string help = get("TOLBHELP.RSC");
    auto word = [&](size_t at) { return size_t(uint8_t(help[at]) | uint8_t(help[at + 1]) << 8); };
    const size_t table = word(10);
    auto entry = [&](int n) { return table + 4 * size_t(n); };
    auto string_at = [&](int n) { return word(entry(n)) | word(entry(n) + 2) << 16; };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"a name empty",
         [&](std::string& h) { h.replace(entry(help_key_sound), 4, std::string("\x22\0\0\0", 4)); }},
        {"a name twice",
         [&](std::string& h) {
             h.replace(entry(help_key_confirm_delete), 4, h.substr(entry(help_key_confirm_copy), 4));
         }},
        {"a name not printable", [&](std::string& h) { h[string_at(help_section_desktop)] = '\x07'; }},
        {"cut after the string table", [&](std::string& h) { h.resize(entry(help_section_notes)); }},
    };
    put("TOLBERN.INI", sample_ini);
    for (const Case& c : cases) {
        std::string damaged = help;
        c.damage(damaged);
        put("TOLBHELP.RSC", damaged);
        EXPECT_EQ(load_settings(), -2) << c.what;
        free_icons();
    }
    put("TOLBHELP.RSC", help);
    EXPECT_EQ(get("TOLBERN.INI"), sample_ini);
}

// A read-only settings file is neither replaced nor joined by a stray
// temporary file, however often the state is saved.
TEST_F(Desktop, ReadOnlySettingsFileIsLeftAlone) {
    put("TOLBERN.INI", sample_ini);
    ASSERT_EQ(load_settings(), 1);
    std::vector<std::string> before = files();
    std::filesystem::permissions(dir / "TOLBERN.INI", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
    confirm_copy = 0;
    for (int i = 0; i < 3; ++i) save_settings();
    EXPECT_EQ(get("TOLBERN.INI"), sample_ini);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(
        std::filesystem::status(dir / "TOLBERN.INI").permissions() & std::filesystem::perms::owner_write,
        std::filesystem::perms::none);
    std::filesystem::permissions(dir / "TOLBERN.INI", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// Settings and task-list files past the cap, up to sizes past 4 GB, are
// refused without a byte read or written.
TEST_F(Desktop, OversizedFilesAreRefusedAndLeftAlone) {
    const uintmax_t sizes[] = {config_file_cap + 1, uintmax_t(3) << 30, uintmax_t(5) << 30};
    for (uintmax_t size : sizes) {
        SCOPED_TRACE(size);
        put("TOLBERN.INI", sample_ini);
        std::filesystem::resize_file(dir / "TOLBERN.INI", size);
        EXPECT_EQ(load_settings(), -5);
        EXPECT_STREQ(path_buffer, "C:\\TOLBERN.INI");
        save_settings();
        EXPECT_EQ(std::filesystem::file_size(dir / "TOLBERN.INI"), size);

        put("TOLBTASK.INI", "[Tasks]\r\nExpandedMemory=64\r\n");
        std::filesystem::resize_file(dir / "TOLBTASK.INI", size);
        char value[16];
        EXPECT_EQ(get_profile_value(file_tasks, "Tasks", "ExpandedMemory", value, sizeof value), -1);
        EXPECT_EQ(set_profile_value(file_tasks, "Tasks", "ExpandedMemory", "128"), -1);
        EXPECT_EQ(std::filesystem::file_size(dir / "TOLBTASK.INI"), size);
        free_icons();
    }
    std::filesystem::remove(dir / "TOLBTASK.INI");
    put("TOLBERN.INI", sample_ini);
}

// A default icon that is there but cannot be made into an icon is named as
// damaged, not as missing; an extra one is left out.
TEST_F(Desktop, DamagedIconFiles) {
    const std::string folder = get("FOLDER.ICO");
    put("AAAA.ICO", "not an icon");
    ASSERT_EQ(load_settings(), 1);
    free_icons();
    put("FOLDER.ICO", "not an icon either");
    EXPECT_EQ(load_settings(), -4);
    EXPECT_STREQ(path_buffer, "FOLDER.ICO");
    put("FOLDER.ICO", folder);
    std::filesystem::remove(dir / "AAAA.ICO");
}

}  // namespace
