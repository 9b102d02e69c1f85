// Hand-overs: what the shell recorded with wm_shell_write is classified
// and run after the shell has ended; then the shell starts again.
#include "host/launch.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "abi/trap.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/driver.h"
#include "host/dosbox.h"
#include "host/options.h"
#include "host/run.h"
#include "host/terminal.h"
#include "host/utility_view.h"
#include "wm/wm_trap.h"

namespace host {

void exec_quiet_child(char* const* av, const std::string& cwd, int report_fd) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
    }
    if (cwd.empty() || chdir(cwd.c_str()) == 0) execv(av[0], av);
    int e = errno;
    (void)!write(report_fd, &e, sizeof e);
    _exit(127);
}

namespace {

// The interpreter may name QOR.BAT, QOR.BAT an application: a few steps
// at most, so a loop of names cannot run on.
constexpr int max_plan_depth = 4;

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// The colon also ends a prefix, so C:EDIT.COM gives EDIT.COM.
std::string last_component(const std::string& dos_path) {
    size_t cut = dos_path.find_last_of("\\:/");
    return cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
}

std::string extension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
}

// n may be at most 4, the size of buf. A file shorter than n bytes does not match.
bool starts_with(const std::string& host_path, const char* magic, size_t n) {
    char buf[4] = {0};
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = read(fd, buf, n);
    close(fd);
    return got == ssize_t(n) && std::memcmp(buf, magic, n) == 0;
}

// Words back into a tail, quoting the ones with blanks (DOSBox splits
// its command line the same way).
std::string join_words(const std::vector<std::string>& words) {
    // The reverse of split_words for words with blanks: A.TXT and MY FILE become A.TXT "MY FILE",
    // which splits into the same two words again.
    std::string t;
    for (const std::string& w : words) {
        if (!t.empty()) t += ' ';
        t += w.find_first_of(" \t") == std::string::npos ? w : "\"" + w + "\"";
    }
    return t;
}

LaunchPlan refused(const std::string& why) {
    LaunchPlan p;
    p.why = why;
    return p;
}

// Resolves one name and follows the programs it names in turn. COMMAND.COM with the tail "/C
// QOR.BAT DRAW X" is the interpreter at depth 0, QOR.BAT at depth 1, and DRAW.APP with the
// argument X at depth 2, now with graphic set to 2. Nothing is started here, so planning can be
// repeated freely.
LaunchPlan plan(const std::string& command, const std::vector<std::string>& words, int graphic, int depth) {
    // Depths 0 to 4 are planned; a fifth nested name is refused.
    if (depth > max_plan_depth) return refused("The programs name each other|without end.");
    std::string dos_path;
    std::string name = upper(last_component(command));
    if (!wm::find_program(command, &dos_path)) {
        // A COMSPEC of another place (C:\COMMAND.COM) still means ours.
        if (name == interpreter_name || name == qor_batch_name)
            dos_path = upper(command);
        else
            return refused("The program " + name + "|cannot be found.");
    }
    std::string host_path;
    // An empty path makes classify go by the environment's own program names, so a failed lookup
    // must leave it empty.
    if (!dos::host_path_of(dos_path, &host_path)) host_path.clear();
    switch (classify(name, host_path)) {
    case ProgramKind::interpreter: {
        InterpreterCall call;
        if (!parse_interpreter_tail(join_words(words), &call))
            return refused("The command interpreter takes|nothing but /C and a program.");
        // An interpreter without a tail becomes the user's host shell, in the terminal view
        // whatever graphic says.
        if (call.interactive) {
            LaunchPlan p;
            p.how = LaunchPlan::terminal;
            p.argv = {user_shell()};
            p.cwd = dos::current_host_folder();
            return p;
        }
        return plan(call.program, call.args, graphic, depth + 1);
    }
    case ProgramKind::qor_batch: {
        // QOR.BAT APP [ARGS]: the graphical application APP.APP.
        if (words.empty()) return refused("QOR.BAT needs the name|of an application.");
        std::string app = words[0];
        // Only the last component is searched for a dot, so a dot in a folder's name does not keep
        // .APP from being added.
        if (last_component(app).find('.') == std::string::npos) app += ".APP";
        return plan(app, std::vector<std::string>(words.begin() + 1, words.end()), 2, depth + 1);
    }
    case ProgramKind::dos_program: {
        // Tested while planning, so that launch_possible can already refuse the program while the
        // shell is still running.
        if (!dosbox_available())
            return refused("DOSBox is not installed, so|the DOS program " + name + "|cannot run.");
        LaunchPlan p;
        p.how = LaunchPlan::dosbox;
        p.dos_program = dos_path;
        p.dos_tail = join_words(words);
        return p;
    }
    case ProgramKind::host_program: {
        LaunchPlan p;
        p.how = graphic ? LaunchPlan::detached : LaunchPlan::terminal;
        p.argv = {host_path};
        // Words are converted one by one, so a word with blanks stays a single argument.
        for (const std::string& w : words) p.argv.push_back(dos::host_argument(w));
        p.cwd = dos::current_host_folder();
        return p;
    }
    case ProgramKind::own_utility: {
        // It writes through the stand-in DOS's image drives, which DOSBox
        // cannot see.
        LaunchPlan p;
        // argv stays empty here, so whoever carries out the plan must look at own_utility before
        // using argv.
        p.how = LaunchPlan::terminal;
        p.own_utility = true;
        p.dos_tail = join_words(words);
        return p;
    }
    case ProgramKind::none: break;
    }
    return refused(name + " is not a program|that can be run here.");
}

// A graphical program goes on on its own: the grandchild of a child that
// ends at once, in a session of its own, so nobody has to wait for it.
bool start_detached(const std::vector<std::string>& argv, const std::string& cwd) {
    int report[2];
    // The pipe tells whether the exec worked. Its ends close on a successful exec, so the parent
    // then reads end of file; a failed exec writes errno into it first.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    std::vector<char*> av;
    // The pointers borrow from argv, which outlives both forks; execv needs the closing null
    // pointer.
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        // The session is made before the second fork, so the program belongs to it without being
        // its leader and cannot pick up a controlling terminal by opening one.
        setsid();
        if (fork() != 0) _exit(0);
        exec_quiet_child(av.data(), cwd, report[1]);
    }
    // The parent's own write end must be closed first, or the read below would never see end of
    // file.
    close(report[1]);
    int status = 0;
    // Collects the child that ends at once, so no zombie stays behind; the program itself is not
    // waited for.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    int e = 0;
    ssize_t n = read(report[0], &e, sizeof e);
    close(report[0]);
    // A whole int read means that exec_quiet_child reported an errno.
    return n != sizeof e;
}

}  // namespace

ProgramKind classify(const std::string& dos_name, const std::string& host_path) {
    std::string name = upper(dos_name);
    // The environment's own names count only when no host file was found. A real COMMAND.COM on a
    // mounted drive has a host path and so becomes an ordinary DOS program below.
    if (host_path.empty()) {
        if (name == interpreter_name) return ProgramKind::interpreter;
        if (name == qor_batch_name) return ProgramKind::qor_batch;
        if (name == format_utility_name) return ProgramKind::own_utility;
        return ProgramKind::none;
    }
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ProgramKind::none;
    std::string ext = extension(name);
    // BAT and COM files have no signature to test, so the extension decides.
    if (ext == "BAT" || ext == "COM") return ProgramKind::dos_program;
    // An EXE without either signature is not refused yet: it may still pass as a host program
    // below.
    if (ext == "EXE" && (starts_with(host_path, "MZ", 2) || starts_with(host_path, "ZM", 2)))
        return ProgramKind::dos_program;
    if (access(host_path.c_str(), X_OK) == 0 && (starts_with(host_path,
                                                             "\x7f"
                                                             "ELF",
                                                             4) ||
                                                 starts_with(host_path, "#!", 2)))
        return ProgramKind::host_program;
    return ProgramKind::none;
}

// Quotes may open in the middle of a word: A"B C"D gives the one word AB CD. A pair of quotes with
// nothing between gives an empty word, and an unclosed quote runs to the end of the tail.
std::vector<std::string> split_words(const std::string& tail) {
    std::vector<std::string> words;
    std::string cur;
    bool in_word = false, quoted = false;
    for (char c : tail) {
        // A DOS command tail ends with a carriage return; what follows it in the buffer is not
        // part of it.
        if (c == '\r' || c == 0) break;
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(cur);
            cur.clear();
            in_word = false;
        } else {
            cur += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(cur);
    return words;
}

bool parse_interpreter_tail(const std::string& tail, InterpreterCall* out) {
    *out = InterpreterCall();
    std::vector<std::string> words = split_words(tail);
    if (words.empty()) {
        out->interactive = true;
        return true;
    }
    // "/C PROGRAM", also written "/CPROGRAM" as DOS allows.
    std::string first = words[0];
    // The bit 0x20 turns C into c, so both cases are accepted. The size is tested first because
    // two characters are read.
    if (first.size() < 2 || first[0] != '/' || (first[1] | 0x20) != 'c') return false;
    words.erase(words.begin());
    // "/CEDIT A.TXT" loses its first word and gets EDIT back in its place, leaving EDIT and A.TXT
    // as in the spaced form.
    if (first.size() > 2) words.insert(words.begin(), first.substr(2));
    // "/C" with no program after it is refused, not taken as a call for an interactive shell.
    if (words.empty()) return false;
    out->program = words[0];
    out->args.assign(words.begin() + 1, words.end());
    return true;
}

LaunchPlan plan_launch(const std::string& command, const std::string& tail, int graphic) {
    return plan(command, split_words(tail), graphic, 0);
}

bool launch_possible(const std::string& command, const std::string& tail, int graphic, std::string* why) {
    LaunchPlan p = plan_launch(command, tail, graphic);
    if (p.how != LaunchPlan::refuse) return true;
    *why = p.why;
    return false;
}

// Each candidate must be an absolute path that can be executed, otherwise the next one is tried.
// The result is a copy, since getpwuid's record may be overwritten by a later call.
std::string user_shell() {
    const char* s = std::getenv("SHELL");
    if (s && *s == '/' && access(s, X_OK) == 0) return s;
    if (passwd* pw = getpwuid(getuid()))
        if (pw->pw_shell && *pw->pw_shell == '/' && access(pw->pw_shell, X_OK) == 0) return pw->pw_shell;
    return "/bin/sh";
}

// Plans afresh, because files may have changed since launch_possible was asked. The shell has
// ended by now, so a failure goes to the log and not to an alert.
void run_handover(const std::string& command, const std::string& tail, int graphic) {
    LaunchPlan p = plan_launch(command, tail, graphic);
    std::string why;
    switch (p.how) {
    case LaunchPlan::refuse: why = p.why; break;
    case LaunchPlan::terminal:
        // Must come before run_in_terminal, because this plan has no argv to start.
        if (p.own_utility)
            run_utility_view(p.dos_tail);
        else if (run_in_terminal(p.argv, p.cwd) < 0)
            why = "could not be started";
        break;
    case LaunchPlan::detached:
        if (!start_detached(p.argv, p.cwd)) why = "could not be started";
        break;
    case LaunchPlan::dosbox:
        // Any exit status from 0 up means DOSBox ran, so a reason left in why is dropped; -1 and
        // -2 keep it for the log.
        if (run_dosbox(p.dos_program, p.dos_tail, &why) >= 0) why.clear();
        break;
    }
    if (!why.empty()) log("hand-over: %s: %s", command.c_str(), why.c_str());
}

// The DOS current drive and folder, as "C:\\FOLDER", through the stand-in DOS.
static std::string dos_current_folder() {
    TrapRegs r{};
    // Function 19h returns the current drive in AL, 0 for A.
    r.ax = 0x1900;
    trap_21(&r);
    char buf[80] = {0};
    TrapRegs q{};
    // Function 47h with DL 0 means the current drive. It gives the folder without drive or leading
    // backslash, so drive 2 and the text TOLBERN make C:\TOLBERN.
    q.ax = 0x4700;
    q.ds_si = buf;
    trap_21(&q);
    if (q.carry) buf[0] = 0;
    buf[sizeof buf - 1] = 0;
    return std::string(1, char('A' + (r.ax & 0xFF))) + ":\\" + buf;
}

static void dos_change_folder(const std::string& folder) {
    TrapRegs r{};
    // Function 0Eh selects the drive. It is needed besides 3Bh, which changes the folder of the
    // drive it names but not the current drive. The folder must begin with a capital drive letter.
    r.ax = 0x0E00;
    r.dx = uint16_t(folder[0] - 'A');
    trap_21(&r);
    TrapRegs q{};
    q.ax = 0x3B00;
    q.ds_dx = const_cast<char*>(folder.c_str());
    trap_21(&q);
}

int run_sessions(int (*shell)(), const char* program_name) {
    std::string error;
    // The shell starts again where it first started, not in the folder the
    // program ran in: it finds its own files there.
    std::string home = dos_current_folder();
    // The environment's own utility reads the display's keys, in a captured
    // run of the desktop and in a hand-over alike.
    dos::set_key_source(next_display_key);
    for (;;) {
        if (!wm::start(options(), &error)) {
            std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
            dos::stop();
            end_run(1);
        }
        int started = shell();
        // The window manager and the DOS side are closed down before the hand-over is taken and
        // its program runs.
        wm::stop();
        dos::program_ended();
        // The shell could not start; it has told the user why.
        if (!started) return 1;
        gr::driver_reset();
        wm::Handover h;
        // Without a recorded hand-over the shell was simply left, and the run ends with status 0.
        if (!wm::take_handover(&h)) return 0;
        run_handover(h.dos_command, h.tail, h.graphic);
        dos_change_folder(home);
    }
}

}  // namespace host
