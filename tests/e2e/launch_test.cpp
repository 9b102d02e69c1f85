// Opening files on the headless desktop without a task manager: a host
// script and a DOS program are handed over, run, and the desktop comes
// back as it was; a document of an application entry opens in its
// program; a plain document is never run; a command tail that DOS cannot
// take is refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Desktop;
namespace fs = std::filesystem;

// Panel 0 a tree pair on the root, panel 1 a single window in icons on
// `folder`; the files named by `own` have a rule of their own, text files
// the usual document rule.
std::string settings(const std::string& folder, const std::string& own) {
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=325,60,650,440,25\r\nKind=1\r\nTextView=1\r\nSortKey=0\r\n"
           "Path=C:\\*.*\r\nMask=*.*\r\n"
           "[Window2]\r\nScroll=0,0,0\r\nPlace=25,521,950,440,25\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=" +
           folder + "\\*.*\r\nMask=*.*\r\n[Icons]\r\n0:*.TXT=TEXT.ICF\r\n0:" + own + "=BATCH.ICF\r\n";
}

struct Place {
    std::string at;  // "X Y" of the text's centre
    bool found = false;
};

Place text_of(const nlohmann::json& d, const std::string& s) {
    Place p;
    if (!d.contains("texts")) return p;
    for (const auto& t : d["texts"])
        if (t.value("string", "") == s && t.value("window", 0) > 0) {
            int x = t["rect"][0], y = t["rect"][1], w = t["rect"][2], h = t["rect"][3];
            p.at = std::to_string(x + w / 2) + " " + std::to_string(y + h / 2);
            p.found = true;
        }
    return p;
}

// The windows' titles, top first.
std::vector<std::string> titles(const nlohmann::json& d) {
    std::vector<std::string> out;
    if (d.contains("windows"))
        for (const auto& w : d["windows"]) out.push_back(w.value("title", ""));
    return out;
}

// Where `name` shows on the desktop at start.
Place start_place(Desktop& d, const std::string& name) {
    EXPECT_EQ(d.run({"wait 2500", "dump start.json", "key Ctrl+Q"}), 0) << d.read(d.root() / "out.txt");
    Place p = text_of(d.dump("start.json"), name);
    EXPECT_TRUE(p.found) << d.dump("start.json")["texts"].dump();
    return p;
}

bool wait_for(const fs::path& p) {
    for (int i = 0; i < 200 && !fs::exists(p); ++i) std::system("sleep 0.01");
    return fs::exists(p);
}

void make_executable(const fs::path& p) { fs::permissions(p, fs::perms::owner_all, fs::perm_options::add); }

TEST(Launching, AHostScriptRunsAndTheDesktopComesBackAsItWas) {
    Desktop d;
    d.file(d.home() / "WORK" / "HELLO.SH", "#!/bin/sh\necho ran > out.txt\n");
    make_executable(d.home() / "WORK" / "HELLO.SH");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK", "HELLO.SH"));
    Place hello = start_place(d, "HELLO.SH");
    ASSERT_TRUE(hello.found);
    // The terminal view holds the ended program until a key.
    ASSERT_EQ(d.run({"wait 2500", "dump before.json", "dclick " + hello.at, "wait 1000", "key Esc",
                     "wait 2500", "dump after.json", "key Ctrl+Q"},
                    "--no-tasks"),
              0)
        << d.read(d.root() / "log.txt") << d.read(d.root() / "out.txt");
    EXPECT_TRUE(wait_for(d.home() / "WORK" / "out.txt")) << d.read(d.root() / "log.txt");
    EXPECT_EQ(d.read(d.home() / "WORK" / "out.txt"), "ran\n");
    nlohmann::json before = d.dump("before.json"), after = d.dump("after.json");
    ASSERT_FALSE(titles(before).empty());
    EXPECT_EQ(titles(after), titles(before));
    EXPECT_TRUE(text_of(after, "HELLO.SH").found);
    EXPECT_FALSE(fs::exists(d.config() / "TOLBERN.$$$"));
}

TEST(Launching, ADosProgramRunsInDosbox) {
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox)";
    if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
    Desktop d;
    // Writes OUT.TXT into the current folder and ends.
    d.file(d.root() / "prog.asm",
           "org 100h\n mov ah,3Ch\n xor cx,cx\n mov dx,fname\n int 21h\n jc done\n mov bx,ax\n"
           " mov ah,40h\n mov cx,2\n mov dx,text\n int 21h\n mov ah,3Eh\n int 21h\n"
           "done:\n mov ax,4C00h\n int 21h\nfname db 'OUT.TXT',0\ntext db 'OK'\n");
    d.file(d.home() / "WORK" / "PROG.COM");
    std::string cmd =
        "nasm -f bin '" + d.path("prog.asm") + "' -o '" + (d.home() / "WORK" / "PROG.COM").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK", "PROG.COM"));
    Place prog = start_place(d, "PROG.COM");
    ASSERT_TRUE(prog.found);
    ASSERT_EQ(d.run({"wait 2500", "dump before.json", "dclick " + prog.at, "wait 2500", "dump after.json",
                     "key Ctrl+Q"},
                    "--no-tasks"),
              0)
        << d.read(d.root() / "log.txt") << d.read(d.root() / "out.txt");
    EXPECT_EQ(d.read(d.home() / "WORK" / "OUT.TXT"), "OK") << d.read(d.root() / "log.txt");
    EXPECT_EQ(titles(d.dump("after.json")), titles(d.dump("before.json")));
    EXPECT_FALSE(fs::exists(d.config() / "TOLBERN.$$$"));
}

TEST(Launching, APlainDocumentIsNeverRun) {
    Desktop d;
    // Executable, but a document by its rule: it goes to the open-with
    // dialog, which Esc closes without running anything.
    d.file(d.home() / "WORK" / "README.TXT", "#!/bin/sh\necho ran > ran.txt\n");
    make_executable(d.home() / "WORK" / "README.TXT");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK", "NONE.COM"));
    Place doc = start_place(d, "README.TXT");
    ASSERT_TRUE(doc.found);
    ASSERT_EQ(d.run({"wait 2500", "dump before.json", "dclick " + doc.at, "wait 2500", "dump asked.json",
                     "key Esc", "wait 600", "dump after.json", "key Ctrl+Q"},
                    "--no-tasks"),
              0);
    nlohmann::json asked = d.dump("asked.json");
    EXPECT_FALSE(asked["dialog"].is_null()) << "the open-with dialog is shown";
    EXPECT_TRUE(asked["alert"].is_null()) << asked["alert"].dump();
    nlohmann::json after = d.dump("after.json");
    EXPECT_TRUE(after["dialog"].is_null());
    EXPECT_TRUE(after["alert"].is_null()) << after["alert"].dump();
    EXPECT_EQ(titles(after), titles(d.dump("before.json")));
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "ran.txt"));
    EXPECT_FALSE(fs::exists(d.config() / "TOLBERN.$$$"));
}

// An application entry for *.TXT and *.BAT names a host script: a
// document of either type opens in it, with the document's path as the one
// argument; the batch file is not run itself.
TEST(Launching, AnApplicationEntryOpensItsDocuments) {
    for (const char* doc : {"README.TXT", "RUN.BAT"}) {
        SCOPED_TRACE(doc);
        Desktop d;
        d.file(d.home() / "WORK" / "README.TXT", "text");
        d.file(d.home() / "WORK" / "RUN.BAT", "@echo off\r\n");
        d.file(d.home() / "BIN" / "SHOW.SH",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + d.path("args.txt") + "'\n");
        make_executable(d.home() / "BIN" / "SHOW.SH");
        d.file(d.config() / "TOLBERN.INI",
               settings("C:\\WORK", "NONE.COM") + "4:#SHOW=GENERIC.ICO;C:\\BIN\\SHOW.SH;*.TXT,*.BAT\r\n");
        Place place = start_place(d, doc);
        ASSERT_TRUE(place.found);
        ASSERT_EQ(d.run({"wait 2500", "dump before.json", "dclick " + place.at, "wait 1000", "key Esc",
                         "wait 2500", "dump after.json", "key Ctrl+Q"},
                        "--no-tasks"),
                  0)
            << d.read(d.root() / "log.txt") << d.read(d.root() / "out.txt");
        ASSERT_TRUE(wait_for(d.root() / "args.txt")) << d.read(d.root() / "log.txt");
        std::string args = d.read(d.root() / "args.txt");
        ASSERT_FALSE(args.empty());
        ASSERT_EQ(args.back(), '\n') << args;
        args.pop_back();
        EXPECT_EQ(args.find('\n'), std::string::npos) << "one argument: " << args;
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent(args, d.home() / "WORK" / doc, ec)) << args;
        EXPECT_EQ(titles(d.dump("after.json")), titles(d.dump("before.json")));
    }
}

TEST(Launching, ATailOver126CharactersIsRefusedWithItsAlert) {
    Desktop d;
    // "/C C:\", nine folders of twelve characters and the batch file's
    // name make more than 126.
    std::string dos = "C:", host;
    for (int i = 0; i < 9; ++i) {
        dos += "\\FOLDER" + std::to_string(10 + i) + ".DIR";
        host += "FOLDER" + std::to_string(10 + i) + ".DIR/";
    }
    d.file(d.home() / host / "RUN.BAT", "@echo off\r\n");
    d.file(d.config() / "TOLBERN.INI", settings(dos, "RUN.BAT"));
    Place run = start_place(d, "RUN.BAT");
    ASSERT_TRUE(run.found);
    ASSERT_EQ(d.run({"wait 2500", "dclick " + run.at, "dump alert.json", "key Enter", "wait 600",
                     "dump after.json", "key Ctrl+Q"},
                    "--no-tasks"),
              0);
    nlohmann::json alert = d.dump("alert.json");
    ASSERT_FALSE(alert["alert"].is_null());
    EXPECT_NE(alert["alert"].dump().find("too long"), std::string::npos) << alert["alert"].dump();
    EXPECT_TRUE(d.dump("after.json")["alert"].is_null());
    EXPECT_FALSE(fs::exists(d.config() / "TOLBERN.$$$"));
}

}  // namespace
