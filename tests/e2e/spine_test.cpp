// The desktop as a whole, headless: start-up, the banner, the menu bar,
// quitting, and the start-up failures a user can run into.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;

TEST(Spine, BannerThenMenuBarThenQuitSavesSettings) {
    Desktop d;
    int status = d.run({"wait 500", "dump banner.json", "wait 2000", "dump desk.json", "menu 4 33"});
    ASSERT_EQ(status, 0) << d.read(d.root() / "out.txt");

    nlohmann::json banner = d.dump("banner.json");
    ASSERT_TRUE(banner.is_object());
    EXPECT_TRUE(Desktop::shows(banner, "Tolbern"));

    nlohmann::json desk = d.dump("desk.json");
    ASSERT_TRUE(desk.is_object());
    EXPECT_TRUE(desk["menu"]["visible"].get<bool>());
    EXPECT_EQ(desk["menu"]["titles"].size(), 5u);
    // The banner is gone after two seconds of (virtual) time.
    EXPECT_FALSE(Desktop::shows(desk, "A desktop shell with two panels"));
    EXPECT_TRUE(desk["alert"].is_null());
    EXPECT_GE(desk["windows"].size(), 2u);

    // Quitting saved the settings in the configuration folder, with CR LF.
    std::string ini = d.read(d.config() / "TOLBERN.INI");
    EXPECT_NE(ini.find("[Window1]\r\n"), std::string::npos);
    EXPECT_NE(ini.find("[Window2]\r\n"), std::string::npos);
}

TEST(Spine, CtrlQEndsTheShell) {
    Desktop d;
    EXPECT_EQ(d.run({"wait 2500", "key Ctrl+Q"}), 0);
}

TEST(Spine, ScriptThatRunsOutEndsWithStatusThree) {
    Desktop d;
    EXPECT_EQ(d.run({"wait 2500"}), 3);
}

// Each file start-up cannot do without, missing: the alert that names it,
// nothing else drawn, and the run ends with status 1.
TEST(Spine, MissingFilesShowTheirAlertAndEnd) {
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"TOLBERN.RSC", "TOLBERN.RSC?"},
        {"TOLBHELP.RSC", "TOLBHELP.RSC?"},
        {"TOLBERN.INI", "TOLBERN.INI"},
        {"FOLDER.ICO", "FOLDER.ICO"},
    };
    for (const Case& c : cases) {
        Desktop d;
        e2e::fs::path share = d.root() / "share";
        e2e::fs::copy(e2e::fs::path(TB_BINARY_DIR) / "share" / "tolbern", share);
        e2e::fs::remove(share / c.file);
        std::string option = "--share-dir ";
        option += share.string();
        int status = d.run({"wait 100", "dump alert.json", "key Enter"}, option);
        EXPECT_EQ(status, 1) << c.file;
        nlohmann::json a = d.dump("alert.json");
        ASSERT_TRUE(a.is_object()) << c.file;
        ASSERT_TRUE(a["alert"].is_object()) << c.file;
        std::string lines = a["alert"]["lines"].dump();
        EXPECT_NE(lines.find(c.says), std::string::npos) << c.file << ": " << lines;
        EXPECT_FALSE(a["menu"]["visible"].get<bool>()) << c.file;
        EXPECT_TRUE(a["windows"].empty()) << c.file;
    }
}

TEST(Spine, SmallScreensUseTheirOwnResourcesAndBanner) {
    Desktop d;
    int status = d.run({"wait 500", "dump banner.json", "wait 2000", "dump desk.json", "key Ctrl+Q"},
                       "--screen 640x200x2");
    ASSERT_EQ(status, 0) << d.read(d.root() / "out.txt");
    nlohmann::json desk = d.dump("desk.json");
    EXPECT_EQ(desk["screen"]["h"].get<int>(), 200);
    EXPECT_EQ(desk["screen"]["colours"].get<int>(), 2);
    EXPECT_TRUE(desk["menu"]["visible"].get<bool>());
}

}  // namespace
