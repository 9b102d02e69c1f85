// What running a handed-over program means on the host: the environment
// classifies the program the shell recorded with wm_shell_write and runs
// it in DOSBox (DOS programs), in the terminal view (host text programs
// and the command interpreter) or detached (graphical programs); then the
// shell starts again.  docs/LAUNCHING.md describes it for users.
#pragma once

#include <string>
#include <vector>

namespace host {

// The environment's own programs.  COMSPEC names the interpreter in the
// start folder; QOR.BAT is found there too.  Neither is a file.
inline constexpr const char* interpreter_name = "COMMAND.COM";
inline constexpr const char* qor_batch_name = "QOR.BAT";
// The format utility stands in the same folder, which PATH names; the
// stand-in DOS runs it itself when 4Bh names it (env/dos/format.cpp).
inline constexpr const char* format_utility_name = "FORMAT.COM";

enum class ProgramKind {
    none,          // missing, or nothing the host can run
    dos_program,   // .COM, .EXE with an "MZ" image, .BAT: DOSBox
    host_program,  // ELF, or a script ("#!") with its execute bit
    interpreter,   // COMMAND.COM of the environment
    qor_batch,     // QOR.BAT of the environment
    own_utility,   // FORMAT.COM of the environment
};

// `dos_name` is the last DOS component (any case), `host_path` the file's
// host path, "" when it does not exist.
ProgramKind classify(const std::string& dos_name, const std::string& host_path);

// A command tail split as DOS programs split theirs: blanks separate,
// double quotes group (and are dropped).
std::vector<std::string> split_words(const std::string& tail);

// What the interpreter is asked: nothing (an interactive shell), or
// "/C PROGRAM ARGUMENTS" with the words as given.  False for anything else.
struct InterpreterCall {
    bool interactive = false;
    std::string program;
    std::vector<std::string> args;
};
bool parse_interpreter_tail(const std::string& tail, InterpreterCall* out);

// How a hand-over is carried out.  The environment's own utility is a
// text program too: a terminal plan with no argv, which the environment
// runs itself over the BIOS text screen (host/utility_view.h).
struct LaunchPlan {
    enum How { refuse, dosbox, terminal, detached } how = refuse;
    std::string why;                // refuse: the alert's lines ('|' between)
    std::vector<std::string> argv;  // terminal, detached: host program and arguments
    std::string cwd;                // host folder it starts in
    std::string dos_program;        // dosbox: full DOS path
    std::string dos_tail;           // dosbox, own utility: the command tail
    bool own_utility = false;       // terminal: FORMAT.COM, run in-process
};
// Works on the stand-in DOS as it is now (current drive and folders).
LaunchPlan plan_launch(const std::string& command, const std::string& tail, int graphic);

// For wm_shell_write: false with the alert's lines when the hand-over
// could not run (no such program, not a program, no DOSBox).
bool launch_possible(const std::string& command, const std::string& tail, int graphic, std::string* why);

// Runs a hand-over; returns once the program has ended (and, in the
// terminal view, a key was pressed) or, when detached, has started.
void run_handover(const std::string& command, const std::string& tail, int graphic);

// The user's host shell: $SHELL, else the password database's, else /bin/sh.
std::string user_shell();

// Starts the shell (`shell`, the program's event loop) again and again,
// with the window manager around each start, and runs what each start
// handed over.  Returns main()'s status: 1 when a start failed.  A window
// manager that cannot start ends the run, naming `program_name`.
int run_sessions(int (*shell)(), const char* program_name);

// In a forked child: standard input and output on /dev/null, the folder
// cwd (none when empty), then av is executed; when that fails, errno goes
// to report_fd and the child ends with 127.
[[noreturn]] void exec_quiet_child(char* const* av, const std::string& cwd, int report_fd);

}  // namespace host
