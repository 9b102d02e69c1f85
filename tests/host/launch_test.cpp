// Hand-overs as the environment carries them out: which programs go
// where, the interpreter's "/C" tails, a host script run and the shell
// started again, the terminal view, DOS programs in DOSBox.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "abi/keys.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "host/dosbox.h"
#include "host/launch.h"
#include "host/terminal.h"
#include "platform/wm.h"
#include "tests/support/env_test.h"
#include "tests/support/screen_text.h"
#include "wm/wm_internal.h"
#include "wm/wm_trap.h"

namespace {

namespace fs = std::filesystem;

// Takes programs from a name and command tail to what the environment does with them: sort by
// kind, plan, record, then run in the terminal view, detached, in DOSBox or in process, or refuse
// with an alert. The fixture builds a small drive C: with scripts, DOS files and documents, and
// clears display input before and after each test. Tests of the planning step only look at the
// returned plan, while the others run real scripts or a freshly assembled DOS program. Since
// alerts and the terminal view wait for keys, those tests install an input source first, which
// both presses the keys and records what was on the screen.
const char show_script[] = "#!/bin/sh\necho \"$@\" > shown.txt\n";
// Prints, takes a line from the keyboard, writes what it got.
const char ask_script[] = "#!/bin/sh\necho HELLO-TERM\nread line\necho \"got $line\" > answer.txt\n";

// The parameter lets a derived fixture name a DOSBox that does not exist, while all other settings
// stay the same.
envfix::Setup launch_setup(const char* dosbox = "dosbox") {
    envfix::Setup s{.display = envfix::Display::headless, .keep_screen = true, .wm = true};
    s.name = "launch_";
    s.drives = {{'C'}};
    s.config = "CONFIG";
    s.host.headless = true;
    s.host.dosbox = dosbox;
    s.host.dos_timeout_s = 30;
    // The contents matter more than the names, since three files share the ending EXE but hold
    // different things. The ELF mark is split into two literals because E is a hex digit and would
    // otherwise be read as part of the \x7f escape.
    s.files = {{"BIN/SHOW.SH", show_script},
               {"BIN/ASK.SH", ask_script},
               {"BIN/DRAW.APP", show_script},
               {"BIN/RUN.BAT", "@echo off\r\n"},
               {"BIN/GAME.EXE", "MZ\x90"},
               {"BIN/LINUX.EXE",
                "\x7f"
                "ELF"},
               {"BIN/PLAIN.EXE", "#!/bin/sh\n"},
               {"DOCS/README.TXT", "text"},
               {"DOCS/MY FILE.TXT", "x"},
               {"CONFIG/", ""}};
    return s;
}

// Adds the owner's rights to the existing ones instead of replacing the mode.
void make_executable(const fs::path& p) { fs::permissions(p, fs::perms::owner_all, fs::perm_options::add); }

class Launch : public EnvTest {
protected:
    explicit Launch(envfix::Setup s = launch_setup()) : EnvTest(std::move(s)) {}
    // The input source goes first and the queue is drained next, so that keys left by an earlier
    // test cannot answer an alert here. A fatal failure in the base only leaves the base's own
    // function, hence the check before root is used.
    void SetUp() override {
        display::set_input_source(nullptr);
        display::InputEvent e;
        while (display::poll(&e)) {}
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        root = envfix::root().path();
        // PLAIN.EXE is left out on purpose: it is the script without an execute bit that the
        // classification test needs.
        for (const char* f : {"BIN/SHOW.SH", "BIN/ASK.SH", "BIN/DRAW.APP", "BIN/LINUX.EXE"})
            make_executable(root / f);
    }
    void TearDown() override {
        display::set_input_source(nullptr);
        EnvTest::TearDown();
    }
    // Polls at most 300 times with 10 ms between, so about 3 seconds, and then reports whether the
    // file is there.
    static bool wait_for(const fs::path& p) {
        for (int i = 0; i < 300 && !fs::exists(p); ++i) usleep(10000);
        return fs::exists(p);
    }
    // A file that cannot be opened reads as an empty string, so a missing result shows up as a
    // failed comparison.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Goes through the DOS call 3Bh (change directory), with the function number in the high byte
    // of AX and failure reported in the carry flag. Programs started afterwards are expected to
    // run in this folder.
    static void change_dir(const char* dos) {
        TrapRegs r{};
        r.ax = 0x3B00;
        r.ds_dx = const_cast<char*>(dos);
        trap_21(&r);
        ASSERT_FALSE(r.carry) << dos;
    }
    static std::string comspec() {
        char* value = nullptr;
        wm_shell_environment(&value, "COMSPEC=");
        return value ? value : "";
    }
    fs::path root;
};

// Rows without a file pass an empty host path, so COMMAND.COM, qor.bat and FORMAT.COM are
// recognised by name alone, while NOPE.COM stays unknown.
TEST_F(Launch, ProgramsAreClassifiedByTheirContent) {
    using K = host::ProgramKind;
    struct Case {
        const char* name;
        const char* file;  // below the drive; null: no file
        K kind;
    } cases[] = {
        {"RUN.BAT", "BIN/RUN.BAT", K::dos_program},
        {"GAME.EXE", "BIN/GAME.EXE", K::dos_program},
        {"LINUX.EXE", "BIN/LINUX.EXE", K::host_program},  // ELF with its execute bit
        {"PLAIN.EXE", "BIN/PLAIN.EXE", K::none},          // a script without it
        {"SHOW.SH", "BIN/SHOW.SH", K::host_program},
        {"README.TXT", "DOCS/README.TXT", K::none},
        {"NOPE.COM", nullptr, K::none},
        {"COMMAND.COM", nullptr, K::interpreter},
        {"qor.bat", nullptr, K::qor_batch},
        {"FORMAT.COM", nullptr, K::own_utility},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::classify(c.name, c.file ? (root / c.file).string() : ""), c.kind) << c.name;
}

TEST_F(Launch, InterpreterTailsNameAProgramWithHostArguments) {
    struct Case {
        const char* tail;
        int how;              // LaunchPlan::How
        // A word with a slash is taken as a path below the drive's root and any other is compared
        // as it stands: "BIN/SHOW.SH" gets the root in front, "-x" does not.
        const char* argv[3];  // host paths below the drive, or words as given
    } cases[] = {
        {" /C C:\\BIN\\SHOW.SH C:\\DOCS\\README.TXT",
         host::LaunchPlan::terminal,
         {"BIN/SHOW.SH", "DOCS/README.TXT", nullptr}},
        {"/c c:\\bin\\show.sh -x", host::LaunchPlan::terminal, {"BIN/SHOW.SH", "-x", nullptr}},
        {"/CC:\\BIN\\SHOW.SH", host::LaunchPlan::terminal, {"BIN/SHOW.SH", nullptr, nullptr}},
        {"/C C:\\BIN\\SHOW.SH \"two words\" C:\\DOCS\\MYFILE~1.TXT",
         host::LaunchPlan::terminal,
         {"BIN/SHOW.SH", "two words", "DOCS/MY FILE.TXT"}},
        {"/C QOR.BAT C:\\BIN\\DRAW C:\\DOCS\\README.TXT",
         host::LaunchPlan::detached,
         {"BIN/DRAW.APP", "DOCS/README.TXT", nullptr}},
        {"/C C:\\DOCS\\README.TXT", host::LaunchPlan::refuse, {}},
        {"/C C:\\BIN\\NOPE.SH", host::LaunchPlan::refuse, {}},
        {"/K C:\\BIN\\SHOW.SH", host::LaunchPlan::refuse, {}},
        {"/C", host::LaunchPlan::refuse, {}},
        {"/C COMMAND.COM /C COMMAND.COM /C COMMAND.COM /C COMMAND.COM /C COMMAND.COM /C X",
         host::LaunchPlan::refuse,
         {}},
    };
    std::string interpreter = comspec();
    ASSERT_FALSE(interpreter.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        host::LaunchPlan p = host::plan_launch(interpreter, c.tail, 0);
        EXPECT_EQ(int(p.how), c.how) << p.why;
        // A refused plan only has to give its reason; its other fields are not looked at.
        if (c.how == host::LaunchPlan::refuse) {
            EXPECT_FALSE(p.why.empty());
            continue;
        }
        std::vector<std::string> want;
        for (const char* a : c.argv)
            if (a) want.push_back(std::strchr(a, '/') ? (root / a).string() : a);
        EXPECT_EQ(p.argv, want);
        // No test step has changed the folder yet, so the plan must start in the root of the
        // drive. After the change to DOCS below, the folder must follow.
        EXPECT_EQ(p.cwd, root.string());
    }
    // No tail: the user's own shell, in the current folder.
    change_dir("C:\\DOCS");
    host::LaunchPlan shell = host::plan_launch(interpreter, "", 0);
    EXPECT_EQ(shell.how, host::LaunchPlan::terminal);
    EXPECT_EQ(shell.argv, std::vector<std::string>{host::user_shell()});
    EXPECT_EQ(shell.cwd, (root / "DOCS").string());
}

// The format utility handed over, directly or through the interpreter, is
// run by the environment itself with its tail: DOSBox cannot see image
// drives.
TEST_F(Launch, TheFormatUtilityIsRunInProcessWithItsTail) {
    char utility[128] = "FORMAT.COM";
    ASSERT_NE(wm_shell_find(utility), 0);
    const std::pair<std::string, std::string> routes[] = {
        {utility, " A: /v"},
        {comspec(), "/C FORMAT.COM A: /v"},
    };
    // Both routes must give the same plan. The first loses only its leading blank, the second also
    // its "/C FORMAT.COM", and each leaves "A: /v". The argument list is empty because no host
    // program is to be started.
    for (const auto& [command, tail] : routes) {
        SCOPED_TRACE(command + tail);
        host::LaunchPlan p = host::plan_launch(command, tail, 0);
        EXPECT_EQ(p.how, host::LaunchPlan::terminal) << p.why;
        EXPECT_TRUE(p.own_utility);
        EXPECT_TRUE(p.argv.empty());
        EXPECT_EQ(p.dos_tail, "A: /v");
    }
}

// The terminal view shows what the program prints, passes keys on, and
// goes back to the desktop after a key once the program has ended.
int terminal_step = 0;
// Shared through file scope, because the input source takes no arguments. The test resets these
// before it starts the sessions.
bool text_drawn = false;
fs::path answer_file;

using envfix::drawn_at_top_left;

void push_key(int code) {
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    e.key = code;
    display::push(e);
}

// Works in two steps. Once HELLO-TERM has arrived, it notes whether the text is also drawn, as the
// view is gone later, and types abc and Enter to satisfy the script's read. Once the answer file
// exists it sends Esc. The file appears when the script opens it, slightly before the script ends,
// so the step is never advanced and Esc is sent again on each call. With nothing to do it sleeps 2
// ms to avoid a busy loop.
bool terminal_input() {
    if (terminal_step == 0 && host::terminal_text().find("HELLO-TERM") != std::string::npos) {
        text_drawn = drawn_at_top_left("HELLO-TERM");
        for (char c : std::string("abc")) push_key(c);
        push_key(key_enter);
        terminal_step = 1;
        return true;
    }
    if (terminal_step == 1 && fs::exists(answer_file)) {
        push_key(key_esc);
        return true;
    }
    usleep(2000);
    return false;
}

int sessions = 0;
std::string handed_over;
// Stands in for the desktop shell. The first call records a hand-over, which makes run_sessions
// run the program and call again; the second records none, which ends the loop.
int shell_that_hands_over_once() {
    if (++sessions == 1) {
        // A DOS command tail is a length byte, the text and a carriage return, so this one is
        // empty.
        char tail[2] = {0, '\r'};
        EXPECT_NE(wm_shell_write(1, 0, 2, handed_over.c_str(), tail), 0);
    }
    return 1;
}

TEST_F(Launch, HostScriptRunsInTheTerminalViewAndTheShellStartsAgain) {
    terminal_step = 0;
    text_drawn = false;
    sessions = 0;
    answer_file = root / "DOCS" / "answer.txt";
    // The script writes answer.txt by a relative name, so the current folder decides where the
    // file lands.
    change_dir("C:\\DOCS");
    handed_over = "C:\\BIN\\ASK.SH";
    display::set_input_source(terminal_input);
    EXPECT_EQ(host::run_sessions(shell_that_hands_over_once, "test"), 0);
    EXPECT_EQ(sessions, 2);  // started again after the program
    EXPECT_TRUE(text_drawn);
    EXPECT_EQ(slurp(answer_file), "got abc\n");  // in the current folder, keys passed on
    EXPECT_EQ(host::terminal_text(), "");
}

TEST_F(Launch, GraphicProgramRunsDetachedWithItsArguments) {
    change_dir("C:\\DOCS");
    host::run_handover("C:\\BIN\\SHOW.SH", "C:\\DOCS\\README.TXT one", 1);
    ASSERT_TRUE(wait_for(root / "DOCS" / "shown.txt"));
    // The shell creates shown.txt before echo writes to it, so seeing the file does not yet mean
    // it is filled.
    usleep(50000);
    EXPECT_EQ(slurp(root / "DOCS" / "shown.txt"), (root / "DOCS" / "README.TXT").string() + " one\n");
}

TEST_F(Launch, RefusedHandOverShowsAnAlertAndRecordsNothing) {
    static std::string seen;
    seen.clear();
    // The alert waits for a key inside wm_shell_write, so its lines can only be collected from the
    // input source, which then closes it with Enter. The text is static because the lambda
    // captures nothing.
    display::set_input_source([] {
        for (int i = 0; i < wm::alert.line_count; ++i) seen += wm::alert.lines[i] + "|";
        push_key(key_enter);
        return true;
    });
    char tail[2] = {0, '\r'};
    EXPECT_EQ(wm_shell_write(1, 0, 2, "C:\\DOCS\\README.TXT", tail), 0);
    EXPECT_NE(seen.find("README.TXT"), std::string::npos) << seen;
    EXPECT_FALSE(wm::take_handover(nullptr));
}

TEST_F(Launch, DosboxRunConfigurationMountsTheSameDrivesAndFolders) {
    std::vector<dos::MountedDrive> drives = {{'C', "/home/u", "WORK\\SUB"}, {'D', "/media/stick", ""}};
    std::string conf, why;
    // Each drive is mounted, selected and put in its own folder, an empty one giving "cd \". The
    // current drive is selected last, which is why D: appears twice in the expected text.
    ASSERT_TRUE(host::dosbox_run_config(drives, 'D', "C:\\BIN\\GAME.EXE", "-X", true, &conf, &why));
    EXPECT_NE(conf.find("[mixer]\nnosound=true"), std::string::npos);
    size_t at = conf.find("[autoexec]\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(conf.substr(at),
              "[autoexec]\nmount c \"/home/u\"\nC:\ncd \\WORK\\SUB\nmount d \"/media/stick\"\nD:\n"
              "cd \\\nD:\nC:\\BIN\\GAME.EXE -X\nexit\n");
    ASSERT_TRUE(host::dosbox_run_config(drives, 'C', "C:\\A.COM", "", false, &conf, &why));
    EXPECT_EQ(conf.find("nosound"), std::string::npos);  // the user's sound settings stand
    // The mount line puts the path in double quotes, so a path that contains one must be refused
    // with a reason.
    drives[0].host_root = "/home/u/\"odd";
    EXPECT_FALSE(host::dosbox_run_config(drives, 'C', "C:\\A.COM", "", false, &conf, &why));
    EXPECT_FALSE(why.empty());
    // The user's configuration is written once and then left alone.
    std::string user = host::dosbox_user_config();
    std::ofstream(user) << "# mine\n";
    EXPECT_EQ(host::dosbox_user_config(), user);
    EXPECT_EQ(slurp(user), "# mine\n");
}

TEST_F(Launch, DosProgramRunsInDosboxInTheCurrentFolder) {
    if (!host::dosbox_available()) GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox)";
    if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm is not installed";
    // Writes its command tail into OUT.TXT of the current folder.
    std::ofstream(root / "prog.asm")
        << "org 100h\n mov ah,3Ch\n xor cx,cx\n mov dx,fname\n int 21h\n jc done\n"
           " mov bx,ax\n mov ah,40h\n xor ch,ch\n mov cl,[80h]\n mov dx,81h\n"
           " int 21h\n mov ah,3Eh\n int 21h\ndone:\n mov ax,4C00h\n int 21h\n"
           "fname db 'OUT.TXT',0\n";
    std::string cmd =
        "nasm -f bin '" + (root / "prog.asm").string() + "' -o '" + (root / "BIN/PROG.COM").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    fs::remove(root / "prog.asm");
    change_dir("C:\\DOCS");
    host::run_handover("C:\\BIN\\PROG.COM", "HELLO C:\\DOCS\\README.TXT", 0);
    // The program writes as many bytes as the length byte at 80h says, starting at 81h, so the
    // blank before the first argument is part of the result. The document keeps its DOS path,
    // unlike in a hand-over to a host script.
    EXPECT_EQ(slurp(root / "DOCS" / "OUT.TXT"), " HELLO C:\\DOCS\\README.TXT");
}

class LaunchWithoutDosbox : public Launch {
protected:
    LaunchWithoutDosbox() : Launch(launch_setup("/nonexistent/dosbox")) {}
};

TEST_F(LaunchWithoutDosbox, DosProgramIsRefusedWithAnAlertSayingSo) {
    static std::string seen;
    seen.clear();
    display::set_input_source([] {
        // The source may be asked for input while no alert is up, so lines are collected only
        // while one is shown.
        if (wm::alert.shown)
            for (int i = 0; i < wm::alert.line_count; ++i) seen += wm::alert.lines[i] + "|";
        push_key(key_enter);
        return true;
    });
    char tail[4] = {2, '-', 'X', '\r'};
    for (const char* program : {"C:\\BIN\\GAME.EXE", "C:\\BIN\\RUN.BAT"}) {
        seen.clear();
        EXPECT_EQ(wm_shell_write(1, 0, 2, program, tail), 0) << program;
        EXPECT_NE(seen.find("DOSBox is not installed"), std::string::npos) << seen;
    }
    // Through the interpreter too.
    const char words[] = " /C C:\\BIN\\RUN.BAT";
    char t[64];
    // Builds the tail by hand: the 18 characters of words give a length byte of 18, the text fills
    // 1 to 18 and the carriage return goes to 19. The terminating zero is not copied.
    t[0] = char(std::strlen(words));
    std::memcpy(t + 1, words, std::strlen(words));
    t[1 + std::strlen(words)] = '\r';
    seen.clear();
    EXPECT_EQ(wm_shell_write(1, 0, 2, comspec().c_str(), t), 0);
    EXPECT_NE(seen.find("DOSBox"), std::string::npos) << seen;
    EXPECT_FALSE(wm::take_handover(nullptr));
}

}  // namespace
