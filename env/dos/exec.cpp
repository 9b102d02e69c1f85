// 4Bh load and execute, 4Dh return code, and the host program runner.
//
// Programs run without a shell: the command tail is split into an argument
// list (blanks separate, double quotes group), arguments that name a DOS
// path on a mounted drive are given as host paths, and the program starts
// in the host folder of the DOS current folder.  Its output (standard
// output and error) goes character by character, in code page 850, to the
// current vector 10h as teletype calls, a host line end as CR LF.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

// The 4Bh parameter block in its native form (pointers are native).
struct ExecParams {
    uint16_t environment;
    const uint8_t* tail;  // length byte, text, CR
    void* fcb1;
    void* fcb2;
};

uint16_t last_status = 0;

std::vector<std::string> split_tail(const uint8_t* tail) {
    std::vector<std::string> args;
    if (!tail) return args;
    size_t n = tail[0] > 126 ? 126 : tail[0];
    std::string cur;
    bool in_arg = false, quoted = false;
    for (size_t i = 1; i <= n; ++i) {
        char c = char(tail[i]);
        if (c == '\r' || c == 0) break;
        if (c == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_arg) args.push_back(cur);
            cur.clear();
            in_arg = false;
        } else {
            cur.push_back(c);
            in_arg = true;
        }
    }
    if (in_arg) args.push_back(cur);
    return args;
}

bool executable(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

// Decodes UTF-8 output into code page 850 for the teletype.
struct OutputDecoder {
    std::string pending;
    void feed(uint8_t c) {
        if (c < 0x80 && pending.empty()) return emit(c);
        pending.push_back(char(c));
        uint8_t lead = uint8_t(pending[0]);
        size_t need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        if (pending.size() < need) return;
        std::string cp = utf8_to_cp850(pending);
        pending.clear();
        emit(cp.size() == 1 && cp[0] ? uint8_t(cp[0]) : uint8_t('?'));
    }
    static void emit(uint8_t c) {
        if (c == '\n') teletype('\r');
        teletype(c);
    }
};

int spawn(const std::vector<std::string>& argv, const std::string& cwd, int out_fd, int* exec_errno) {
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return -1;
    std::vector<char*> av;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(err_pipe[0]);
        close(err_pipe[1]);
        return -1;
    }
    if (pid == 0) {
        if (out_fd >= 0) {
            int null_in = open("/dev/null", O_RDONLY);
            if (null_in >= 0) dup2(null_in, 0);
            dup2(out_fd, 1);
            dup2(out_fd, 2);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            int e = errno;
            (void)!write(err_pipe[1], &e, sizeof e);
            _exit(127);
        }
        execv(av[0], av.data());
        int e = errno;
        (void)!write(err_pipe[1], &e, sizeof e);
        _exit(127);
    }
    close(err_pipe[1]);
    int e = 0;
    ssize_t n = read(err_pipe[0], &e, sizeof e);
    close(err_pipe[0]);
    *exec_errno = n == sizeof e ? e : 0;
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void exec(TrapRegs* r) {
    if ((r->ax & 0xFF) != 0) return fail(r, dos_invalid_function);
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    const auto* params = static_cast<const ExecParams*>(r->es_bx);
    std::vector<std::string> words = split_tail(params ? params->tail : nullptr);

    std::string program = rs.host;
    if (!rs.exists && rs.last == "FORMAT.COM") {
        // The environment's own utility, run here: DOSBox cannot see image drives.
        std::string tail;
        if (params && params->tail)
            for (size_t i = 1; i <= std::min<size_t>(params->tail[0], 126); ++i) {
                if (params->tail[i] == '\r' || params->tail[i] == 0) break;
                tail.push_back(char(params->tail[i]));
            }
        last_status = uint16_t(run_format_utility(tail));
        r->ax = 0;
        return ok(r);
    }
    if (!rs.exists && rs.last == "COMMAND.COM") {
        // No command interpreter on the host: "/C program arguments" runs
        // the program itself, still without a shell.
        if (words.size() < 2 || (words[0] != "/C" && words[0] != "/c")) return fail(r, dos_file_not_found);
        Resolved inner;
        if (resolve(words[1].c_str(), 0, &inner) != 0 || !inner.exists) return fail(r, dos_file_not_found);
        program = inner.host;
        words.erase(words.begin(), words.begin() + 2);
    } else if (!rs.exists) {
        return fail(r, dos_file_not_found);
    }
    if (!executable(program)) return fail(r, dos_file_not_found);

    std::vector<std::string> argv{program};
    for (const std::string& w : words) argv.push_back(host_argument(w));
    std::string cwd = current_host_folder();

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return fail(r, dos_insufficient_memory);
    int exec_errno = 0;
    int pid = spawn(argv, cwd, out[1], &exec_errno);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return fail(r, dos_insufficient_memory);
    }
    OutputDecoder dec;
    uint8_t buf[512];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) dec.feed(buf[i]);
    }
    close(out[0]);
    int status = wait_status(pid);
    if (exec_errno)
        return fail(r, exec_errno == ENOENT || exec_errno == EACCES ? dos_file_not_found : dos_access_denied);
    last_status = uint16_t(status & 0xFF);
    r->ax = 0;
    ok(r);
}

}  // namespace

// An argument such as C:\DOCS\A.TXT becomes the host path it names.
std::string host_argument(const std::string& a) {
    if (a.size() >= 2 && a[1] == ':' && std::isalpha(uint8_t(a[0]))) {
        Resolved rs;
        if (resolve(a.c_str(), 0, &rs) == 0) return rs.host;
    }
    return cp850_to_utf8(a);
}

std::vector<MountedDrive> mounted_drives() {
    std::vector<MountedDrive> out;
    for (int d = 0; d < max_drives; ++d) {
        if (!drives[d].mounted || drives[d].image) continue;  // DOSBox cannot see disk images
        MountedDrive m;
        m.letter = char('A' + d);
        m.host_root = drives[d].root;
        for (const std::string& c : drives[d].cwd) m.current += (m.current.empty() ? "" : "\\") + c;
        out.push_back(m);
    }
    return out;
}

char current_drive_letter() { return char('A' + current_drive); }

std::string current_host_folder() {
    Resolved here;
    return resolve(".", resolve_folder_only, &here) == 0 ? here.host : std::string();
}

void svc_exec(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x4B: return exec(r);
    case 0x4D: r->ax = last_status; return ok(r);
    }
    fail(r, dos_invalid_function);
}

int run_host_program(const std::vector<std::string>& argv, const std::string& host_cwd) {
    if (argv.empty()) return -1;
    int exec_errno = 0;
    int pid = spawn(argv, host_cwd, -1, &exec_errno);
    if (pid < 0) return -1;
    int status = wait_status(pid);
    return exec_errno ? -1 : status;
}

}  // namespace dos
