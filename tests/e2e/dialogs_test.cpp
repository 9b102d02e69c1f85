// Dialogs driven by keyboard alone through the headless display: the
// preferences dialog from the Options menu, and what it leaves in the
// settings file.

#include <gtest/gtest.h>

#include <string>

#include "abi/trap.h"
#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;

// A check box or radio button of the dialog (the menu bar's tree has
// objects of the same numbers).
const nlohmann::json* mark_object(const nlohmann::json& d, int index) {
    for (const auto& o : d["objects"]) {
        int ext = o.value("ext_type", -1);
        if (o.value("index", -1) == index && (ext == 7 || ext == 8)) return &o;
    }
    return nullptr;
}

std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

TEST(Dialogs, PreferencesByKeyboardReachTheSettingsFile) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", "[Desktop]\r\nConfirmDelete=1\r\nClickSpeed=2\r\nSaveOnExit=0\r\n");
    ASSERT_EQ(
        d.run({"wait 2500", menu(obj_menu_title_options, obj_menu_preferences), "wait 100", "dump open.json",
               // The focus starts on the first check box: Space clears it.
               "key Space", "key Alt+Q", "dump changed.json", "key Enter", "wait 100", "dump closed.json",
               menu(obj_menu_title_options, obj_menu_save_settings), "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");

    nlohmann::json open = d.dump("open.json");
    ASSERT_TRUE(open["dialog"].is_array()) << open.dump();
    EXPECT_TRUE(Desktop::shows(open, "Preferences"));
    // Labels are drawn without their shortcut marks.
    EXPECT_TRUE(Desktop::shows(open, "Quick"));
    EXPECT_FALSE(Desktop::shows(open, "_Quick"));
    const nlohmann::json* quick = mark_object(open, obj_preferences_speed_4);
    ASSERT_NE(quick, nullptr);
    EXPECT_FALSE((*quick)["state"].get<int>() & st_selected);

    nlohmann::json changed = d.dump("changed.json");
    quick = mark_object(changed, obj_preferences_speed_4);
    const nlohmann::json* mid = mark_object(changed, obj_preferences_speed_3);
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(mid, nullptr);
    EXPECT_TRUE((*quick)["state"].get<int>() & st_selected);
    EXPECT_FALSE((*mid)["state"].get<int>() & st_selected) << "the old speed stays selected";
    const nlohmann::json* del = mark_object(changed, obj_preferences_confirm_delete);
    ASSERT_NE(del, nullptr);
    EXPECT_FALSE((*del)["state"].get<int>() & st_selected);

    nlohmann::json closed = d.dump("closed.json");
    EXPECT_TRUE(closed["dialog"].is_null()) << closed["dialog"].dump();
    EXPECT_FALSE(Desktop::shows(closed, "Preferences"));

    std::string ini = d.read(d.config() / "TOLBERN.INI");
    EXPECT_NE(ini.find("ConfirmDelete=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ClickSpeed=3\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ConfirmCopy="), std::string::npos) << ini;
}

}  // namespace
