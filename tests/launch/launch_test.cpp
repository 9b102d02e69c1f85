// Launching over the real environment: the paths and "/C" tails built for
// the command interpreter and QOR.BAT, the tail that start_program closes
// and hands over, and which way launch_file takes for each kind of rule.
// What the environment recorded is read back from its hand-over record.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "abi/keys.h"
#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "display/display.h"
#include "host/dosbox.h"
#include "launch/command_text.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"
#include "wm/wm_internal.h"

namespace {

namespace fs = std::filesystem;

const char script[] = "#!/bin/sh\necho \"$@\" > ran.txt\n";

struct PathCase {
    const char* dir;
    const char* name;
    char drive;
    const char* out;
};

TEST(BuildPath, DriveFolderAndNameWithOneSeparatorEach) {
    const PathCase cases[] = {
        {"BIN", "RUN.BAT", 'C', "C:\\BIN\\RUN.BAT"},
        {"", "RUN.BAT", 'C', "C:\\RUN.BAT"},
        {"\\BIN", "RUN.BAT", 'D', "D:\\BIN\\RUN.BAT"},
        {"BIN", "", 'C', "C:\\BIN\\"},
        {"", "", 'C', "C:\\"},
        {"BIN\\", "RUN.BAT", 'C', "C:\\BIN\\RUN.BAT"},
        {"BIN", "\\RUN.BAT", 'C', "C:\\BIN\\RUN.BAT"},
        {"MY DOCS", "A.TXT", 'C', "C:\\MY DOCS\\A.TXT"},
    };
    for (const PathCase& c : cases) {
        char out[64];
        EXPECT_EQ(build_path(c.dir, c.name, out, sizeof out, c.drive), 1) << c.dir << " " << c.name;
        EXPECT_STREQ(out, c.out);
    }
    // A path that does not fit leaves nothing half-written.
    char small[12];
    EXPECT_EQ(build_path("FOLDERS", "NAME.EXT", small, sizeof small, 'C'), 0);
    EXPECT_STREQ(small, "");
}

struct TextCase {
    const char* in;
    const char* out;
};

TEST(LaunchTexts, PaddingAndPasswordsLeaveWhatARecordedCommandMayHold) {
    // Only the blank padding of 8+3 fields goes; a blank inside a name stays.
    const TextCase unpadded[] = {
        {"MY DOCS", "MY DOCS"},
        {"GAMES   ", "GAMES"},
        {"GAMES   \\SUB", "GAMES\\SUB"},
        {"NAME    .EXT", "NAME.EXT"},
        {"A B\\C  D  \\E", "A B\\C  D\\E"},
        {"", ""},
    };
    for (const TextCase& c : unpadded) {
        char out[64];
        unpad_dir(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << '"' << c.in << '"';
    }
    const TextCase stripped[] = {
        {"C:\\A;PW\\X;SECRET\\GAME.EXE", "C:\\A\\X\\GAME.EXE"},
        {"GAME.EXE;PW", "GAME.EXE"},
        {"C:\\BIN\\GAME.EXE", "C:\\BIN\\GAME.EXE"},
    };
    for (const TextCase& c : stripped) {
        char out[64];
        std::strcpy(out, c.in);
        strip_password_parts(out, out, sizeof out);
        EXPECT_STREQ(out, c.out);
    }
}

envfix::Setup launch_setup() {
    envfix::Setup s{.display = envfix::Display::headless, .keep_screen = true, .wm = true};
    s.name = "tblaunch";
    s.drives = {{'C'}};
    s.config = "";
    s.shipped = {"*"};
    s.resources = {"TOLBERN.RSC"};
    s.host.headless = true;
    s.files = {{"BIN/HELLO.SH", script},        {"BIN/GAME.EXE", script},
               {"BIN/DRAW.APP", script},        {"SHOW.SH", script},
               {"DOCS/A.TXT", "text"},          {"DOCS/README.TXT", script},
               {"BIN/RUN.BAT", "@echo off\r\n"}};
    return s;
}

class Launching : public EnvTest {
protected:
    Launching() : EnvTest(launch_setup()) {}

    void SetUp() override {
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        root = envfix::root().path();
        for (const char* f : {"BIN/HELLO.SH", "BIN/GAME.EXE", "BIN/DRAW.APP", "SHOW.SH", "DOCS/README.TXT"})
            fs::permissions(root / f, fs::perms::owner_all, fs::perm_options::add);
        select_drive(2);
        record_start_dir();
        launch_pending = 0;
        wm::shell.recorded = false;
        alerts.clear();
        // No desktop was started: the desktop tree is a lone root, as the
        // dialogs' repair of what they covered draws it.
        for (TreeObject& o : desktop_tree) o = TreeObject{};
        desktop_tree[0] = TreeObject{-1, -1, -1, obj_ibox, fl_last, 0, 0, 0, 0, 640, 480};
        // Every alert is noted and answered with Enter.
        display::set_input_source([] {
            if (!wm::alert.shown) return false;
            for (int i = 0; i < wm::alert.line_count; ++i) alerts += wm::alert.lines[i] + " ";
            alerts += "|";
            display::InputEvent e;
            e.kind = display::InputEvent::key_down;
            e.key = key_enter;
            display::push(e);
            return true;
        });
    }
    void TearDown() override {
        display::set_input_source(nullptr);
        EnvTest::TearDown();
    }

    static std::string comspec() {
        char* value = nullptr;
        wm_shell_environment(&value, "COMSPEC=");
        return value ? value : "";
    }
    static std::string current_dir() {
        char buf[dos_path_size];
        get_current_dir(0, buf);
        return std::string(1, char('A' + get_current_drive())) + ":\\" + buf;
    }
    static std::string tail_text() { return std::string(tail_buffer + 1); }
    static void set_tail(const std::string& text) { std::strcpy(tail_buffer + 1, text.c_str()); }
    static IconRule rule(uint8_t flags, const char* pattern) {
        IconRule r{};
        r.type = rule_files;
        r.flags = flags;
        r.pattern = const_cast<char*>(pattern);
        return r;
    }

    fs::path root;
    static std::string alerts;
};

std::string Launching::alerts;

struct ComspecCase {
    const char* program;
    const char* args;
    char drive;
    const char* dir;
    const char* tail;
};

TEST_F(Launching, InterpreterTailsNameTheProgramByItsFullPath) {
    const ComspecCase cases[] = {
        {"RUN.BAT", "X", 'C', "BIN", "/C C:\\BIN\\RUN.BAT X"},
        {"RUN.BAT", "", 'C', "\\BIN", "/C C:\\BIN\\RUN.BAT"},
        {"C:\\TOOLS\\RUN.BAT", "C:\\DOCS\\A.TXT", 'C', "", "/C C:\\TOOLS\\RUN.BAT C:\\DOCS\\A.TXT"},
        {"D:\\RUN.BAT", "", 'D', "", "/C D:\\RUN.BAT"},
        // A folder with a blank stays one word of the tail.
        {"RUN.BAT", "X", 'C', "MY DOCS", "/C \"C:\\MY DOCS\\RUN.BAT\" X"},
        // QOR.BAT with its application: words already.
        {"C:\\QOR.BAT C:\\TOOLS\\DRAW", "C:\\A.TXT", 'C', "", "/C C:\\QOR.BAT C:\\TOOLS\\DRAW C:\\A.TXT"},
    };
    for (const ComspecCase& c : cases) {
        cmd_buffer[0] = 0;
        ASSERT_EQ(prepare_comspec(c.program, c.args, c.drive, c.dir, 1), 1) << c.program;
        EXPECT_EQ(std::string(cmd_buffer), comspec());
        EXPECT_EQ(tail_text(), c.tail);
    }
    EXPECT_EQ(alerts, "");
}

TEST_F(Launching, RunBatInBinHandsOverTheInterpreterWithABlankInFront) {
    if (!host::dosbox_available()) GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox)";
    change_dir("C:\\BIN");
    ASSERT_EQ(prepare_comspec("RUN.BAT", "X", 'C', "BIN", 1), 1);
    ASSERT_NE(start_program(0, 2), 0) << alerts;
    EXPECT_EQ(wm::shell.command, comspec());
    EXPECT_EQ(wm::shell.tail, " /C C:\\BIN\\RUN.BAT X");
    EXPECT_EQ(uint8_t(tail_buffer[0]), 20);
    EXPECT_EQ(tail_buffer[21], '\r');
}

TEST_F(Launching, InterpreterTailsThatDoNotFitOrMisleadAreRefusedWithTheirAlert) {
    std::string deep;
    while (deep.size() < 125) deep += "FOLDER\\";
    EXPECT_EQ(prepare_comspec("RUN.BAT", "", 'C', deep.c_str(), 1), 0);
    EXPECT_NE(alerts.find("too long"), std::string::npos) << alerts;
    EXPECT_EQ(tail_text(), "");

    for (const char* program : {"A&B.BAT", "A|B.BAT", "A>B.BAT", "A\"B.BAT", "A;PW.BAT"}) {
        alerts.clear();
        EXPECT_EQ(prepare_comspec(program, "", 'C', "", 1), 0) << program;
        EXPECT_NE(alerts.find("instruction"), std::string::npos) << program << ": " << alerts;
    }
    alerts.clear();
    EXPECT_EQ(prepare_comspec("RUN.BAT", "", 'C', "A&B", 1), 0);
    EXPECT_NE(alerts.find("instruction"), std::string::npos) << alerts;
}

TEST_F(Launching, WithoutATailTheInterpreterFolderBecomesCurrent) {
    std::string value = comspec();
    size_t cut = value.rfind('\\');
    std::string folder = value.substr(0, cut);
    if (!folder.empty() && folder.back() == ':') folder += '\\';
    change_dir("C:\\DOCS");
    ASSERT_EQ(prepare_comspec("", "", 0, "", 0), 1);
    EXPECT_EQ(current_dir(), folder);
    EXPECT_EQ(tail_text(), "");
    // A COMSPEC without a drive or without a folder: nothing is read
    // before the start of the text, and a bare name leaves the folder.
    for (const char* bare : {"COMMAND.COM", "\\COMMAND.COM"}) {
        change_dir("C:\\DOCS");
        wm::shell.env_block = std::string("COMSPEC=") + bare + '\0' + '\0';
        ASSERT_EQ(prepare_comspec("", "", 0, "", 0), 1) << bare;
        EXPECT_EQ(std::string(cmd_buffer), bare);
        EXPECT_EQ(current_dir(), bare[0] == '\\' ? "C:\\" : "C:\\DOCS") << bare;
    }
    wm::shell.env_block = std::string(1, '\0');
    EXPECT_EQ(prepare_comspec("RUN.BAT", "", 'C', "", 1), 0);  // no COMSPEC: quietly nothing
    EXPECT_EQ(alerts, "");
}

TEST_F(Launching, QorBatNamesTheApplicationWithoutItsExtension) {
    struct QorCase {
        const char* app;
        const char* dir;
        int with_dir;
        const char* word;
    } cases[] = {
        {"C:\\TOOLS\\DRAW.APP", "", 0, "C:\\TOOLS\\DRAW"},
        // The extension is the last dot of the name, not of a folder.
        {"C:\\V1.0\\DRAW.APP", "", 0, "C:\\V1.0\\DRAW"},
        {"C:\\V1.0\\DRAW", "", 0, "C:\\V1.0\\DRAW"},
        {"DRAW.APP", "TOOLS", 1, "C:\\TOOLS\\DRAW"},
    };
    for (const QorCase& c : cases) {
        char out[cmd_buffer_size], dir[64], drive = 'C';
        std::strcpy(dir, c.dir);
        ASSERT_EQ(prepare_qor_bat(out, dir, c.app, &drive, c.with_dir), 1) << c.app;
        std::string s = out;
        size_t blank = s.find(' ');
        ASSERT_NE(blank, std::string::npos) << s;
        EXPECT_EQ(s.substr(blank + 1), c.word);
        EXPECT_EQ(s.substr(blank - 7, 7), "QOR.BAT");
        EXPECT_STREQ(dir, "");
        EXPECT_EQ(drive, s[0]);
    }
}

TEST_F(Launching, StartProgramClosesTheTailAndHandsItOver) {
    struct TailCase {
        const char* command;
        const char* text;
        int graphic;
        std::string bytes;  // length byte, text, CR
        const char* recorded;
    } cases[] = {
        {"GAME.EXE", "-X", 0, std::string("\x03 -X\r", 5), "GAME.EXE"},
        {"GAME.EXE", "", 0, std::string("\x00\r", 2), "GAME.EXE"},
        {"DRAW.APP", "-X", 1, std::string("\x02-X\r", 4), "DRAW.APP"},
        // A password part never reaches the recorded command.
        {"C:\\BIN;PW\\GAME.EXE;KEY", "", 0, std::string("\x00\r", 2), "C:\\BIN\\GAME.EXE"},
    };
    for (const TailCase& c : cases) {
        change_dir("C:\\BIN");
        std::strcpy(cmd_buffer, c.command);
        set_tail(c.text);
        wm::shell.recorded = false;
        ASSERT_NE(start_program(c.graphic, 2), 0) << c.command << ": " << alerts;
        EXPECT_EQ(std::string(tail_buffer, c.bytes.size()), c.bytes) << c.command;
        EXPECT_TRUE(wm::shell.recorded);
        EXPECT_EQ(wm::shell.command, c.recorded);
        EXPECT_EQ(wm::shell.graphic, c.graphic);
        EXPECT_EQ(launch_pending, 1);
    }
}

TEST_F(Launching, TailsOver126CharactersAreRefusedWithTheirAlert) {
    change_dir("C:\\BIN");
    std::strcpy(cmd_buffer, "GAME.EXE");
    // 126 characters fit as they are; the blank in front makes 127.
    set_tail(std::string(126, 'x'));
    ASSERT_NE(start_program(1, 2), 0) << alerts;
    EXPECT_EQ(uint8_t(tail_buffer[0]), 126);
    EXPECT_EQ(tail_buffer[127], '\r');
    wm::shell.recorded = false;
    set_tail(std::string(126, 'x'));
    EXPECT_EQ(start_program(0, 2), 0);
    EXPECT_NE(alerts.find("too long"), std::string::npos) << alerts;
    EXPECT_FALSE(wm::shell.recorded);
    EXPECT_EQ(launch_pending, 0);
}

TEST_F(Launching, EachKindOfRuleTakesItsOwnWay) {
    IconRule own = rule(0, "HELLO.SH");
    IconRule programs = rule(rule_builtin | rule_programs, "*.EXE,*.BAT,*.COM,*.APP");
    IconRule documents = rule(rule_builtin, "*.*");
    IconRule texts = rule(0, "*.TXT,*.DOC");
    IconRule application = rule(0, "SHOW.SH");
    rule_list = &programs;

    // A file with a rule of its own runs as it is, in its folder.
    ASSERT_NE(launch_file(&own, 1, 'C', "BIN", "HELLO.SH"), 0) << alerts;
    EXPECT_EQ(wm::shell.command, "HELLO.SH");
    EXPECT_EQ(wm::shell.tail, "");
    EXPECT_EQ(current_dir(), "C:\\BIN");

    // An APP program starts without a dialog, with the graphic flag.
    wm::shell.recorded = false;
    ASSERT_NE(launch_file(&programs, 1, 'C', "BIN", "DRAW.APP"), 0) << alerts;
    EXPECT_EQ(wm::shell.command, "DRAW.APP");
    EXPECT_EQ(wm::shell.graphic, 1);

    // A document of a named application: the application with the
    // document's full path.
    wm::shell.recorded = false;
    change_dir("C:\\BIN");
    ASSERT_NE(launch_file(&application, 0, 'C', "DOCS", "A.TXT"), 0) << alerts;
    EXPECT_EQ(wm::shell.command, "SHOW.SH");
    EXPECT_EQ(wm::shell.tail, " C:\\DOCS\\A.TXT");

    // A plain document is never run, even an executable one: it goes to
    // the open-with dialog, which is cancelled here.
    launch_pending = 0;
    for (IconRule* r : {&documents, &texts}) {
        wm::shell.recorded = false;
        EXPECT_EQ(launch_file(r, 1, 'C', "DOCS", "README.TXT"), 0);
        EXPECT_FALSE(wm::shell.recorded);
        EXPECT_EQ(launch_pending, 0);
    }
    EXPECT_EQ(alerts, "");
    rule_list = nullptr;
}

TEST_F(Launching, LaunchesThatCannotStartSayWhy) {
    IconRule own = rule(0, "HELLO.SH");
    IconRule application = rule(0, "SHOW.SH");
    // The folder is gone.
    EXPECT_EQ(launch_file(&own, 1, 'C', "NOPE", "HELLO.SH"), 0);
    EXPECT_NE(alerts.find("cannot be opened"), std::string::npos) << alerts;
    // A name a command line would misread.
    alerts.clear();
    EXPECT_EQ(launch_file(&own, 1, 'C', "BIN", "A&B.SH"), 0);
    EXPECT_NE(alerts.find("instruction"), std::string::npos) << alerts;
    // A document whose path makes the tail too long.
    std::string deep;
    while (deep.size() < 120) deep += "FOLDER\\";
    deep += "DOCS";
    envfix::root().write(deep + "/A.TXT", "x");
    std::string dos = deep;
    for (char& c : dos)
        if (c == '/') c = '\\';
    alerts.clear();
    EXPECT_EQ(launch_file(&application, 0, 'C', dos.c_str(), "A.TXT"), 0);
    EXPECT_NE(alerts.find("too long"), std::string::npos) << alerts;
    EXPECT_FALSE(wm::shell.recorded);
}

}  // namespace
