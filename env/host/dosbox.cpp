// DOSBox runs.  The user's configuration comes first, so that their
// settings stand; the per-run one only adds the mounts and the commands
// of [autoexec], which DOSBox runs after the user's own.
#include "host/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "display/display.h"
#include "host/options.h"

namespace host {

namespace {

// Written by dosbox_user_config when no file exists yet. Its memsize can still be replaced for one
// run, since start_dosbox passes the per-run file after this one.
const char default_config[] =
    "# DOSBox settings for the programs the desktop starts.  Written once by\n"
    "# the desktop; edit freely, it is never overwritten.  The drives, the\n"
    "# current folders and the program come from the desktop at each start.\n"
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "\n"
    "[dosbox]\n"
    "memsize=16\n"
    "\n"
    "[cpu]\n"
    "core=auto\n"
    "cycles=auto\n"
    "\n"
    "[autoexec]\n";

// Looks a bare name up in PATH, first match first, and returns an empty string when nothing fits.
// A name with a slash comes back unchecked, so dosbox_available tests the result itself.
std::string search_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        // An empty PATH entry traditionally means the current folder; it is skipped here.
        if (dir.empty()) continue;
        std::string p = dir + "/" + program;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string();
}

// DOSBox reads its command lines itself: a host folder is quoted, so it
// must not hold a quote or a line end.
bool quotable(const std::string& s) { return s.find_first_of("\"\r\n") == std::string::npos; }

// A positive option wins; zero or less selects the default for headless or windowed runs.
int timeout_s() {
    if (options().dos_timeout_s > 0) return options().dos_timeout_s;
    return options().headless ? dosbox_timeout_headless_s : dosbox_timeout_window_s;
}

}  // namespace

bool dosbox_available() {
    std::string p = search_path(options().dosbox);
    struct stat st;
    // The regular-file test matters because access with X_OK also succeeds on a folder that can be
    // entered.
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

std::string dosbox_user_config() {
    std::string path = options().config_dir + "/dosbox.conf";
    struct stat st;
    // Whatever already stands at this path is left alone, which keeps the user's edits.
    if (stat(path.c_str(), &st) != 0) {
        std::ofstream f(path);
        f << default_config;
    }
    return path;
}

// Builds the text without touching the disk. On success *out is set; on failure only *why is, so
// both pointers must be valid.
bool dosbox_run_config(const std::vector<dos::MountedDrive>& drives, char drive, const std::string& program,
                       const std::string& tail, bool headless, std::string* out, std::string* why,
                       int memsize_mb) {
    std::string c;
    if (headless) c += "[sdl]\noutput=surface\n\n[mixer]\nnosound=true\n\n";
    // With 0 or less the section is left out, and the memsize of the user's file stands.
    if (memsize_mb > 0) c += "[dosbox]\nmemsize=" + std::to_string(memsize_mb) + "\n\n";
    c += "[autoexec]\n";
    for (const dos::MountedDrive& d : drives) {
        if (!quotable(d.host_root)) {
            *why = std::string("The folder of drive ") + d.letter + ":|cannot be given to DOSBox.";
            return false;
        }
        // For drive C at /srv/c with current folder GAMES this adds: mount c "/srv/c", then C:,
        // then cd \GAMES. Setting bit 0x20 turns the letter into lower case. Changing to the drive
        // first makes cd act on that drive.
        c += std::string("mount ") + char(d.letter | 0x20) + " \"" + d.host_root + "\"\n";
        c += std::string(1, d.letter) + ":\n";
        c += "cd \\" + d.current + "\n";
    }
    // Each line of [autoexec] is a command, so a line end inside either string would split it into
    // extra commands.
    if (program.find_first_of("\r\n") != std::string::npos ||
        tail.find_first_of("\r\n") != std::string::npos) {
        *why = "The program's name or parameters|cannot be given to DOSBox.";
        return false;
    }
    // The mounts leave the last drive current, so the wanted one is chosen again before the
    // program runs.
    c += std::string(1, drive) + ":\n";
    c += program + (tail.empty() ? "" : " " + tail) + "\n";
    // Closes DOSBox once the program returns; run_dosbox waits for that process to end.
    c += "exit\n";
    *out = c;
    return true;
}

// Returns the child's pid, or -1 with *why set. On success the caller owns two things: the child,
// which it must wait for, and the file named in *run_conf, which it must delete after DOSBox is
// done.
pid_t start_dosbox(const std::string& program, const std::string& tail, int memsize_mb, std::string* run_conf,
                   std::string* why) {
    std::string exe = search_path(options().dosbox);
    if (exe.empty()) {
        *why = "DOSBox is not installed.";
        return -1;
    }
    bool headless = options().headless;
    std::string text;
    if (!dosbox_run_config(dos::mounted_drives(), dos::current_drive_letter(), program, tail, headless, &text,
                           why, memsize_mb))
        return -1;
    const char* tmp = std::getenv("TMPDIR");
    *run_conf = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolbern-dosbox-XXXXXX";
    // Replaces the six X in place, so *run_conf then holds the real name of the newly created
    // file.
    int fd = mkstemp(run_conf->data());
    if (fd < 0) {
        *why = "The DOSBox settings cannot be written.";
        run_conf->clear();
        return -1;
    }
    (void)!write(fd, text.data(), text.size());
    close(fd);

    // The order counts: the per-run file comes second, so its settings override the user's.
    std::vector<std::string> args{exe, "-conf", dosbox_user_config(), "-conf", *run_conf, "-noconsole"};
    // These pointers lead into the strings of args, which must stay unchanged until the exec. The
    // same holds for envp and env_text.
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    // The environment is made before the fork: the child only execs.
    std::vector<std::string> env_text;
    if (headless) env_text = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // When headless, inherited values of the two variables are dropped, so that each name appears
    // once, with the dummy driver.
    for (char** e = environ; *e; ++e)
        if (!headless ||
            (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0))
            env_text.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child leads its own process group, so run_dosbox can signal it together with its
        // descendants. Parent and child both make this call, so the group exists whichever runs
        // first.
        setpgid(0, 0);
        // Nothing outlives the desktop, even one killed outright.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null_in = open("/dev/null", O_RDWR);
        if (null_in >= 0) {
            dup2(null_in, 0);
            dup2(null_in, 1);
            dup2(null_in, 2);
        }
        execve(av[0], av.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the desktop; run_dosbox then returns 127.
        _exit(127);
    }
    if (pid < 0) {
        *why = "DOSBox cannot be started.";
        unlink(run_conf->c_str());
        run_conf->clear();
        return -1;
    }
    setpgid(pid, pid);
    return pid;
}

// Returns the exit code of DOSBox, -1 if it could not be started or was ended by a signal, or -2
// after a timeout.
int run_dosbox(const std::string& program, const std::string& tail, std::string* why) {
    std::string run_conf;
    pid_t pid = start_dosbox(program, tail, 0, &run_conf, why);
    if (pid < 0) return -1;
    int status = -1;
    if (pid > 0) {
        setpgid(pid, pid);
        // Wait in steps, keeping the desktop's window answering its host.
        auto started = std::chrono::steady_clock::now();
        long limit_ms = timeout_s() * 1000L;
        int ws = 0;
        bool timed_out = false;
        for (;;) {
            long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count());
            // WNOHANG returns 0 while the child runs, so the loop goes on serving the window. An
            // error other than EINTR ends the wait too.
            pid_t done = waitpid(pid, &ws, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            // With a limit of 60 s, SIGTERM goes out once at 60000 ms. If the child is still there
            // at 62000 ms, SIGKILL follows. The negative pid addresses the whole group.
            if (waited >= limit_ms && !timed_out) {
                timed_out = true;
                kill(-pid, SIGTERM);
            } else if (waited >= limit_ms + 2000) {
                kill(-pid, SIGKILL);
            }
            display::pump();
            display::InputEvent e;
            while (display::poll(&e)) {}  // keys meant for DOSBox's own window
            usleep(20000);
        }
        // A timeout takes precedence, even if DOSBox answered SIGTERM with a normal exit.
        status = timed_out ? -2 : WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        if (timed_out) *why = "The DOS program ran too long|and was ended.";
    }
    unlink(run_conf.c_str());
    return status;
}

}  // namespace host
