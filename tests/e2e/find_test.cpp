// File > Find on the headless desktop: searching a drive, the results with
// their shortened paths, going to one, and the alerts of bad fields.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;
namespace fs = e2e::fs;

// Panel 0 on C:\ in text lines.
std::string settings() {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=0\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=C:\\*.*\r\nMask=*.*\r\n";
}

std::string alert_lines(const nlohmann::json& d) {
    return d.is_object() && d["alert"].is_object() ? d["alert"]["lines"].dump() : "";
}

// Texts of the dialog layer (dialogs, alerts, menus).
std::vector<std::string> dialog_texts(const nlohmann::json& d) {
    std::vector<std::string> out;
    for (const auto& t : d["texts"])
        if (t.value("window", 0) == -1) out.push_back(t["string"]);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

// Makes C: current by a click on its title, opens Find, types the
// pattern and the drive, presses Search and dumps found.json; `after` runs
// next, then the desktop quits.
nlohmann::json search(Desktop& d, const std::string& pattern, const std::string& drive,
                      const std::vector<std::string>& after = {}) {
    d.file(d.config() / "TOLBERN.INI", settings());
    std::vector<std::string> script = {"wait 2500", "click-text \" C:\\*.* \"", "wait 400", "menu 4 24",
                                       "wait 100"};
    if (!pattern.empty()) script.push_back("type " + pattern);
    script.push_back("key Tab");
    script.push_back("key Backspace");
    if (!drive.empty()) script.push_back("type " + drive);
    script.insert(script.end(), {"click-text \"Search\"", "wait 1000", "dump found.json"});
    script.insert(script.end(), after.begin(), after.end());
    script.insert(script.end(), {"key Esc", "wait 100", "key Esc", "wait 100", "menu 4 33"});
    d.run(script);
    return d.dump("found.json");
}

// Mode 000 keeps out only other users when the tests run as root: the
// program then runs as nobody, who owns the test's folder.
bool lock_folder(Desktop& d, const fs::path& folder) {
    fs::permissions(folder, fs::perms::none);
    if (geteuid() != 0) return true;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
    std::string chown = "chown -R 65534:65534 '" + d.root().string() + "'";
    if (std::system(chown.c_str()) != 0) return false;
    d.run_as("setpriv --reuid=65534 --regid=65534 --clear-groups");
    return true;
}

// 5,000 folders: 50 at the top with 99 each, a small file in every one;
// far more than the entry pool can hold as a tree.
void make_big_tree(Desktop& d) {
    for (int i = 0; i < 50; ++i) {
        char top[16];
        std::snprintf(top, sizeof top, "TOP%02d", i);
        for (int j = 0; j < 99; ++j) {
            char sub[16];
            std::snprintf(sub, sizeof sub, "SUB%02d", j);
            fs::create_directories(d.home() / top / sub);
        }
    }
    d.file(d.home() / "TOP07" / "SUB50" / "TARGA.TXT", "a");
    d.file(d.home() / "TOP31" / "SUB02" / "LONGNAME" / "ANOTHER1" / "ANOTHER2" / "TARGET.TXT", "t");
}

TEST(Find, AFileDeepInFiveThousandFoldersIsFoundAndGoneTo) {
    Desktop d;
    make_big_tree(d);
    nlohmann::json found = search(d, "TARG*.TXT", "C",
                                  {"click-text \"...UB02\\LONGNAME\\ANOTHER1\\ANOTHER2\\TARGET.TXT\"",
                                   "wait 400", "click-text \"Go to\"", "wait 1000", "dump went.json"});
    std::vector<std::string> texts = dialog_texts(found);
    // The path of 41 characters with a 10-character name keeps its last 31.
    EXPECT_TRUE(has(texts, "C:\\TOP07\\SUB50\\TARGA.TXT")) << found["texts"].dump();
    EXPECT_TRUE(has(texts, "...UB02\\LONGNAME\\ANOTHER1\\ANOTHER2\\TARGET.TXT")) << found["texts"].dump();

    nlohmann::json went = d.dump("went.json");
    ASSERT_TRUE(went.is_object()) << d.read(d.root() / "log.txt");
    EXPECT_EQ(went["dialog"], nullptr);
    bool titled = false;
    for (const auto& w : went["windows"])
        if (w.value("title", "") == " C:\\TOP31\\SUB02\\LONGNAME\\ANOTHER1\\ANOTHER2\\*.* ") titled = true;
    EXPECT_TRUE(titled) << went["windows"].dump();
    bool selected = false;
    for (const auto& o : went["objects"])
        if (o.value("text", "").find("TARGET") != std::string::npos && (o.value("state", 0) & 1))
            selected = true;
    EXPECT_TRUE(selected) << went["objects"].dump();
}

TEST(Find, BadFieldsAndNoMatchSayWhy) {
    struct Case {
        const char* pattern;
        const char* drive;
        const char* says;  // a word of the alert, or "" for none
    } cases[] = {
        {"", "C", "name to look for"},
        {"*.TXT", "", "letter of a drive"},
        {"*.TXT", "Q", "letter of a drive"},
        {"NOTHERE.XYZ", "C", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.drive);
        Desktop d;
        d.file(d.home() / "A" / "B" / "NOTE.TXT", "n");
        nlohmann::json found = search(d, c.pattern, c.drive);
        ASSERT_TRUE(found.is_object()) << d.read(d.root() / "out.txt");
        if (c.says[0]) {
            EXPECT_NE(alert_lines(found).find(c.says), std::string::npos) << alert_lines(found);
        } else {
            EXPECT_EQ(alert_lines(found), "");
            std::vector<std::string> texts = dialog_texts(found);
            EXPECT_FALSE(has(texts, "C:\\A\\B\\NOTE.TXT"));
        }
    }
}

// A folder that cannot be entered is left out, and the search goes on with
// the folders after it, whether the drive's tree fits in the pool or not.
TEST(Find, AFolderThatCannotBeEnteredIsSkipped) {
    for (int big = 0; big < 2; ++big) {
        SCOPED_TRACE(big ? "5,000 folders" : "a small tree");
        Desktop d;
        if (big) make_big_tree(d);
        d.file(d.home() / "AAA" / "INSIDE" / "HIDDEN.TXT", "h");
        d.file(d.home() / "AAA" / "INSIDE" / "DEEPER" / "HIDDEN2.TXT", "h");
        d.file(d.home() / "BBB" / "SEEN.TXT", "s");
        d.file(d.home() / "BBB" / "CCC" / "SEEN2.TXT", "s");
        if (!lock_folder(d, d.home() / "AAA" / "INSIDE")) GTEST_SKIP() << "cannot run as another user";
        nlohmann::json found = search(d, "*.TXT", "C");
        ASSERT_TRUE(found.is_object()) << d.read(d.root() / "out.txt");
        std::vector<std::string> texts = dialog_texts(found);
        EXPECT_TRUE(has(texts, "C:\\BBB\\SEEN.TXT")) << found["texts"].dump();
        EXPECT_TRUE(has(texts, "C:\\BBB\\CCC\\SEEN2.TXT")) << found["texts"].dump();
        EXPECT_FALSE(has(texts, "C:\\AAA\\INSIDE\\HIDDEN.TXT"));
        if (big) {
            EXPECT_TRUE(has(texts, "...UB02\\LONGNAME\\ANOTHER1\\ANOTHER2\\TARGET.TXT"));
        }
        fs::permissions(d.home() / "AAA" / "INSIDE", fs::perms::owner_all);
    }
}

}  // namespace
