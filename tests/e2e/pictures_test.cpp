// The desktop picture and the screen saver through the headless display
// with virtual time: when the saver starts and what it leaves behind, its
// settings dialog, and the desktop-picture dialog with what the settings
// file keeps of it.

#include <gtest/gtest.h>

#include <string>

#include "abi/trap.h"
#include "e2e/harness.h"
#include "e2e/pixels.h"
#include "resource_names.h"
#include "tests/imaging/image_files.h"

namespace {

using e2e::Desktop;
using e2e::Shot;

// Drives the desktop with scripted waits, clicks and keys, then judges each run by the JSON dumps
// and PNG snapshots it left and by the settings file it wrote. The helpers build menu commands,
// find windows and dialog objects in a dump, and compare rectangles of two snapshots; the tests
// combine them. A test keeps one Desktop for several runs, so what one run saves in TOLBERN.INI is
// what the next one starts with. Each script has to finish before its dumps and snapshots are
// read, which is why every run is asserted first.
std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

// The saver's window: the one without parts.
const nlohmann::json* saver_window(const nlohmann::json& d) {
    // The default of -1 keeps a window entry that lacks the "parts" key from passing for the
    // saver's.
    for (const auto& w : d["windows"])
        if (w.value("parts", -1) == 0) return &w;
    // A result points into `d`, so a caller that goes on using it must keep the dump in a
    // variable; a temporary dump serves only for a comparison with nullptr in the same statement.
    return nullptr;
}

// A snapshot that can't be read fails the test but doesn't stop it, since a fatal assertion can't
// be used in a function that returns a value. The caller then goes on with a Shot of width and
// height 0, which reads as white everywhere.
Shot shot(const Desktop& d, const std::string& name) {
    Shot s;
    EXPECT_TRUE(s.read(d.path(name))) << name;
    return s;
}

// Stops at the first pixel that differs. Points outside a snapshot count as white, so the
// rectangle may reach past an edge, and a difference in size alone isn't noticed.
bool same_area(const Shot& a, const Shot& b, int x, int y, int w, int h) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            if (a.at(xx, yy) != b.at(xx, yy)) return false;
    return true;
}

// The desktop shows between the panels and the screen's left edge.
constexpr int margin_x = 0, margin_y = 30, margin_w = 14, margin_h = 440;

// Objects of the dialog carry window -1, and the default of 0 shuts out those without the key. The
// text must match in full, so part of a file name finds nothing.
const nlohmann::json* dialog_object(const nlohmann::json& d, const std::string& text) {
    for (const auto& o : d["objects"])
        if (o.value("window", 0) == -1 && o.value("text", "") == text) return &o;
    return nullptr;
}

// A text that isn't in the dialog also gives false, so a check for "not selected" means something
// only once the text is known to be listed.
bool selected(const nlohmann::json& d, const std::string& text) {
    const nlohmann::json* o = dialog_object(d, text);
    return o && ((*o)["state"].get<int>() & st_selected);
}

// A radio button of the dialog (the menu bar's tree has objects of the
// same numbers).
bool radio_selected(const nlohmann::json& d, int index) {
    for (const auto& o : d["objects"])
        if (o.value("index", -1) == index && o.value("ext_type", -1) == 7)
            return (o["state"].get<int>() & st_selected) != 0;
    return false;
}

TEST(ScreenSaver, StartsAfterTwoQuietPeriodsAndLeavesTheScreenAsItWas) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", "[Desktop]\r\nSaver=1,STARS.BMP\r\n");
    // All waits are virtual milliseconds. After Esc, one.json is taken at 31,100 and saver.json at
    // 61,100, one on each side of the moment the saver starts.
    ASSERT_EQ(d.run({"wait 2500", "key Esc", "wait 100", "snap before.png", "wait 31000", "dump one.json",
                     "wait 30000", "snap saver.png", "dump saver.json",
                     // Inside the 16-pixel box round the mouse: the saver goes on.
                     "move 5 5", "wait 1500", "dump small.json", "key Space", "wait 300", "snap after.png",
                     "dump after.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");

    EXPECT_EQ(saver_window(d.dump("one.json")), nullptr) << "one quiet period after a key is not enough";
    nlohmann::json on = d.dump("saver.json");
    const nlohmann::json* w = saver_window(on);
    ASSERT_NE(w, nullptr) << on["windows"].dump();
    // The first entry of "windows" is the topmost window.
    EXPECT_EQ(on["windows"][0]["handle"], (*w)["handle"]) << "the saver's window is on top";
    EXPECT_FALSE(on["mouse"]["shown"].get<bool>());
    EXPECT_NE(saver_window(d.dump("small.json")), nullptr) << "a move of 5 pixels ended the saver";

    nlohmann::json after = d.dump("after.json");
    EXPECT_EQ(saver_window(after), nullptr);
    EXPECT_TRUE(after["mouse"]["shown"].get<bool>());
    Shot before = shot(d, "before.png"), saver = shot(d, "saver.png"), back = shot(d, "after.png");
    ASSERT_EQ(before.w, back.w);
    // Compares every byte of the two screens, menu bar included, so anything left behind by the
    // saver shows up.
    EXPECT_TRUE(before.rgb == back.rgb) << "the desktop is not drawn as it was";
    // Blanked below the menu bar, which stays.
    EXPECT_TRUE(same_area(before, saver, 0, 0, before.w, 18));
    // More than half of the area from row 20 down must be black, which leaves room for the saver's
    // picture. On a 640 x 400 screen that is over 640 * 380 / 2 = 121,600 pixels.
    EXPECT_GT(saver.black(0, 20, saver.w, saver.h - 20), saver.w * (saver.h - 20) / 2);
}

TEST(ScreenSaver, APictureLargerThanTheScreenStaysStillAndAMoveEndsIt) {
    Desktop d;
    // No input at all; the first wait brings the panels' redraws, so here
    // too two quiet periods start the saver.
    d.file(d.config() / "TOLBERN.INI", "[Desktop]\r\nSaver=1,HILLS.BMP\r\n");
    ASSERT_EQ(
        d.run({"wait 2500", "snap before.png", "wait 61000", "snap s1.png", "dump s1.json", "wait 3000",
               "snap s2.png", "move 200 200", "wait 300", "snap after.png", "dump after.json", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    ASSERT_NE(saver_window(d.dump("s1.json")), nullptr);
    EXPECT_EQ(saver_window(d.dump("after.json")), nullptr) << "a move out of the box did not end the saver";
    Shot before = shot(d, "before.png"), s1 = shot(d, "s1.png"), s2 = shot(d, "s2.png");
    // The two snapshots are 3 virtual seconds apart with no input between them, so a picture that
    // moved would differ.
    EXPECT_TRUE(s1.rgb == s2.rgb) << "a picture as large as the desktop moved";
    // Without this check, two equal snapshots of an untouched desktop would pass as a picture that
    // stays still.
    EXPECT_FALSE(same_area(before, s1, 0, 20, s1.w, s1.h - 20));
    EXPECT_TRUE(same_area(before, s1, 0, 0, s1.w, 18)) << "the picture covered the menu bar";
    EXPECT_TRUE(before.rgb == shot(d, "after.png").rgb);
}

// The dialog's delay field, found by a first run.
const nlohmann::json* delay_field(const nlohmann::json& d) {
    // Index and type are tested together with the window, because index numbers repeat between
    // object trees.
    for (const auto& o : d["objects"])
        if (o.value("window", 0) == -1 && o.value("index", -1) == obj_screen_saver_delay &&
            o.value("type", 0) == obj_ftext)
            return &o;
    return nullptr;
}

TEST(ScreenSaver, SettingsCutTheDelayAndNoneLeavesNoPicture) {
    Desktop d;
    d.file(d.config() / "TOLBERN.INI", "[Desktop]\r\nSaver=2,STARS.BMP\r\n");
    const std::string open = menu(obj_menu_title_options, obj_menu_screen_saver);
    const std::string save = menu(obj_menu_title_options, obj_menu_save_settings);
    // This run only looks: it leaves the dialog with Esc, and its dump supplies the field's
    // position for the click in the next run.
    ASSERT_EQ(
        d.run({"wait 2500", open, "wait 1000", "dump dialog.json", "key Esc", "wait 300", "key Ctrl+Q"}), 0);
    nlohmann::json dialog = d.dump("dialog.json");
    EXPECT_TRUE(Desktop::shows(dialog, "None"));
    EXPECT_TRUE(selected(dialog, "STARS.BMP"));
    EXPECT_FALSE(selected(dialog, "None"));
    const nlohmann::json* field = delay_field(dialog);
    ASSERT_NE(field, nullptr);
    EXPECT_NE((*field)["text"].get<std::string>().find('2'), std::string::npos) << field->dump();
    const auto& r = (*field)["rect"];
    // The rectangle is x, y, width, height. The click lands 2 pixels inside the left edge at half
    // the height: 100, 50, 30, 16 gives "click 102 58".
    std::string click_field = "click " + std::to_string(r[0].get<int>() + 2) + " " +
                              std::to_string(r[1].get<int>() + r[3].get<int>() / 2);

    // Three digits are more minutes than the 8-bit delay holds.
    ASSERT_EQ(
        d.run({"wait 2500", open, "wait 1000", "click-text \"None\"", "wait 1000", click_field, "wait 1000",
               "key Backspace", "key Backspace", "key Backspace", "type 300", "key Enter", "wait 300", save,
               menu(obj_menu_title_view, obj_menu_start_saver), "wait 1500", "dump none.json", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "out.txt");
    std::string ini = d.read(d.config() / "TOLBERN.INI");
    // The 300 typed is cut to 127, the largest signed 8-bit value, and "None" leaves nothing after
    // the comma.
    EXPECT_NE(ini.find("Saver=127,\r\n"), std::string::npos) << ini;
    // The saver was started from the menu here, so the long delay can't be the reason that no
    // window appeared.
    EXPECT_EQ(saver_window(d.dump("none.json")), nullptr) << "the saver ran without a picture";

    // Unchecked: off, whatever the field holds.
    ASSERT_EQ(d.run({"wait 2500", open, "wait 1000", "click-text \"Screen saver on\"", "wait 1000",
                     "click-text \"STARS.BMP\"", "wait 1000", "key Enter", "wait 300", save, "key Ctrl+Q"}),
              0);
    ini = d.read(d.config() / "TOLBERN.INI");
    // This run began with the 127 and the empty name saved before. Switching the saver off writes
    // 0 for the delay but still keeps the picture chosen.
    EXPECT_NE(ini.find("Saver=0,STARS.BMP\r\n"), std::string::npos) << ini;
}

TEST(DesktopPicture, ChosenRefusedWhenDamagedAndKeptAcrossARestart) {
    Desktop d;
    // A header that promises 64 x 64 pixels, and rows for only two.
    d.file(d.start() / "BROKEN.BMP", img::bmp_file(64, 64, 4, std::string(64, '\x11')));
    const std::string open = menu(obj_menu_title_options, obj_menu_desktop_picture);
    const std::string save = menu(obj_menu_title_options, obj_menu_save_settings);
    // The order matters: plain.png has to come before any picture is chosen, and weave.png before
    // the damaged file is tried, as both are the yardsticks for later snapshots. The Enter after
    // alert.json dismisses the alert, so that kept.png shows the bare desktop again.
    ASSERT_EQ(d.run({"wait 2500",
                     "snap plain.png",
                     open,
                     "wait 1000",
                     "dump list.json",
                     "click-text \"WEAVE.BMP\"",
                     "wait 1000",
                     "click-text \"tiled\"",
                     "wait 1000",
                     "key Enter",
                     "wait 300",
                     "snap weave.png",
                     open,
                     "wait 1000",
                     "click-text \"BROKEN.BMP\"",
                     "wait 1000",
                     "key Enter",
                     "wait 300",
                     "dump alert.json",
                     "key Enter",
                     "wait 300",
                     "snap kept.png",
                     save,
                     "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json list = d.dump("list.json");
    for (const char* name : {"None", "WEAVE.BMP", "HILLS.BMP", "BROKEN.BMP"})
        EXPECT_NE(dialog_object(list, name), nullptr) << name;
    EXPECT_TRUE(selected(list, "None")) << "no picture yet";

    Shot plain = shot(d, "plain.png"), weave = shot(d, "weave.png");
    // Only the strip left of the panels is compared, as the desktop itself shows there.
    EXPECT_FALSE(same_area(plain, weave, margin_x, margin_y, margin_w, margin_h));
    nlohmann::json alert = d.dump("alert.json");
    ASSERT_TRUE(alert["alert"].is_object()) << "a damaged picture was taken silently";
    EXPECT_NE(alert["alert"]["lines"].dump().find("BROKEN.BMP"), std::string::npos) << alert["alert"].dump();
    // The whole screen is compared, so this also proves that the alert and the dialog were cleared
    // away.
    EXPECT_TRUE(weave.rgb == shot(d, "kept.png").rgb) << "the old picture went";
    std::string ini = d.read(d.config() / "TOLBERN.INI");
    // Saving comes after the refusal, so the file must name the last picture that was accepted,
    // with 2 for the tiled mode.
    EXPECT_NE(ini.find("Picture=2,WEAVE.BMP\r\n"), std::string::npos) << ini;

    // Started again: the same picture; then one larger than the screen,
    // centred; then "None" with another mode still chosen.
    ASSERT_EQ(d.run({"wait 2500",
                     "snap restart.png",
                     open,
                     "wait 1000",
                     "dump again.json",
                     "click-text \"HILLS.BMP\"",
                     "wait 1000",
                     "click-text \"centred\"",
                     "wait 1000",
                     "key Enter",
                     "wait 300",
                     "snap hills.png",
                     open,
                     "wait 1000",
                     "click-text \"None\"",
                     "wait 1000",
                     "click-text \"stretched\"",
                     "wait 1000",
                     "key Enter",
                     "wait 300",
                     "snap none.png",
                     save,
                     "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "out.txt");
    nlohmann::json again = d.dump("again.json");
    EXPECT_TRUE(selected(again, "WEAVE.BMP"));
    EXPECT_TRUE(radio_selected(again, obj_desktop_picture_tiled));
    // weave.png comes from the earlier run, so equality here means the picture was loaded again
    // from the saved settings.
    EXPECT_TRUE(same_area(weave, shot(d, "restart.png"), margin_x, margin_y, margin_w, margin_h));
    Shot hills = shot(d, "hills.png");
    // Differing from both the tiled picture and the plain desktop rules out that the choice was
    // ignored and that the picture was merely dropped.
    EXPECT_FALSE(same_area(hills, weave, margin_x, margin_y, margin_w, margin_h));
    EXPECT_FALSE(same_area(hills, plain, margin_x, margin_y, margin_w, margin_h));
    EXPECT_TRUE(same_area(plain, shot(d, "none.png"), margin_x, margin_y, margin_w, margin_h));
    ini = d.read(d.config() / "TOLBERN.INI");
    // With no picture the line ends right after the 0: neither a name nor the "stretched" mode
    // chosen with "None" is kept.
    EXPECT_NE(ini.find("Picture=0\r\n"), std::string::npos) << ini;
}

}  // namespace
