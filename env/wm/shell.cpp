// The shell's hand-over record, the program search and the environment's
// variable table.
#include <sys/stat.h>

#include <cstring>

#include "dos/dos.h"
#include "host/launch.h"
#include "host/options.h"
#include "wm/wm_internal.h"
#include "wm/wm_ops.h"

namespace wm {

// Keeps one shared record of the next program to start, together with the environment table, and
// looks programs up by name. shell_setup must run first: it fixes the start folder and builds the
// table that find_program and op_shell_environment read. op_shell_write checks a command and
// stores it in the record without starting it. Names are DOS paths throughout and are turned into
// host paths only to see whether a file exists.
ShellState shell;

// Without the terminator, so a buffer for a path needs 128 bytes.
constexpr int max_dos_path = 127;
static std::string start_dir;  // DOS path of the folder current at the first start

// Current drive and folder through the stand-in DOS, as "C:\\FOLDER".
static std::string current_dos_dir() {
    // DOS function 19h returns the drive in AL with 0 for A, so 2 becomes 'C'. Function 47h with
    // DL 0 gives that drive's folder without drive or leading backslash, which are added below.
    TrapRegs r{};
    r.ax = 0x1900;
    trap_21(&r);
    char drive = char('A' + (r.ax & 0xFF));
    char buf[80] = {0};
    TrapRegs q{};
    q.ax = 0x4700;
    q.dx = 0;
    q.ds_si = buf;
    trap_21(&q);
    // If the call fails, the result is the root of the drive.
    if (q.carry) buf[0] = 0;
    buf[sizeof buf - 1] = 0;
    std::string out;
    out += drive;
    out += ":\\";
    out += buf;
    return out;
}

static std::string join(const std::string& dir, const std::string& name);

static std::string own_program_path(const char* name) { return join(start_dir, name); }

void shell_setup() {
    // Only the first call sets the folder; later ones keep it even if the current folder has
    // changed.
    if (start_dir.empty()) start_dir = current_dos_dir();
    // Building the table again makes pointers that op_shell_environment has handed out invalid.
    shell.env_block.clear();
    auto add = [](const std::string& entry) {
        shell.env_block += entry;
        shell.env_block += '\0';
    };
    // The interpreter and QOR.BAT are the environment's own programs in the
    // start folder (host/launch.h says what they do); no file stands there.
    add("COMSPEC=" + own_program_path(host::interpreter_name));
    // The start folder holds the environment's utilities (FORMAT.COM).
    add("PATH=C:\\;C:\\DOS;" + start_dir);
    // The variable that names the shell's configuration directory.
    std::string config;
    // A configuration folder with no DOS path is replaced by the start folder.
    if (!dos::dos_path_of(host::options().config_dir, &config)) config = start_dir;
    add("TOLBERN=" + config);
    // Each entry ends in a zero, and this further zero is the empty entry at which searches stop.
    shell.env_block += '\0';
}

void op_shell_write(Call& c) {
    int run = c.in[0];
    // Withdraws the record; the other fields keep their old values, so recorded must be tested
    // before they are used.
    if (run == 0) {
        shell.recorded = false;
        c.out[0] = 1;
        return;
    }
    const char* cmd = static_cast<const char*>(c.addr_in[0]);
    const unsigned char* tail = static_cast<const unsigned char*>(c.addr_in[1]);
    // The terminator is looked for within 256 bytes first, so that strlen below cannot run on past
    // them.
    if (!cmd || !std::memchr(cmd, 0, 256)) {
        refuse(c.name, "no command");
        return;
    }
    int cmd_len = int(std::strlen(cmd));
    if (cmd_len == 0 || cmd_len > max_dos_path) {
        refuse(c.name, "command name too long");
        return;
    }
    std::string t;
    // The first byte is a count, and the text ends at it, at a carriage return or at a zero,
    // whichever comes first. No tail is the same as an empty one.
    if (tail) {
        int n = tail[0];
        if (n > 126) {
            refuse(c.name, "command tail too long");
            return;
        }
        for (int i = 0; i < n && tail[1 + i] != '\r' && tail[1 + i] != 0; ++i) t += char(tail[1 + i]);
    }
    std::string why;
    // A command that cannot be started is reported to the user here, and an earlier record stays
    // as it was.
    if (!host::launch_possible(cmd, t, c.in[1], &why)) {
        host::log("wm: %s %s: %s", c.name, cmd, why.c_str());
        run_alert(0x0101, ("[3][" + why + "][ Cancel ]").c_str());
        return;
    }
    shell.recorded = true;
    shell.command = cmd;
    shell.tail = t;
    shell.graphic = c.in[1];
    shell.kind = c.in[2];
    c.out[0] = 1;
}

// Only regular files count; a folder of that name does not.
static bool exists(const std::string& dos_path) {
    std::string host;
    if (!dos::host_path_of(dos_path, &host)) return false;
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "C:\\" and "A" give "C:\\A", and "C:\\DOS" and "A" give "C:\\DOS\\A".
static std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == ':')) return dir + name;
    return dir + "\\" + name;
}

static std::string upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    return s;
}

// A name with a path is looked for only there. A bare name is tried in the current folder, the
// start folder, the PATH folders and last among the environment's own programs, so a real file
// wins over those. The output is set only on success.
bool find_program(const std::string& given, std::string* dos_path) {
    std::string name = upper(given);
    if (name.empty()) return false;
    std::string found;
    bool has_path = name.find('\\') != std::string::npos || name.find(':') != std::string::npos;
    if (has_path) {
        // These have no file, so they must be compared by name before the test for existence.
        if (name == own_program_path(host::interpreter_name) ||
            name == own_program_path(host::qor_batch_name) ||
            name == own_program_path(host::format_utility_name))
            found = name;
        else if (exists(name))
            found = name.size() > 1 && name[1] == ':' ? name : join(current_dos_dir(), name);
    } else {
        std::string dirs[2] = {current_dos_dir(), start_dir};
        for (const std::string& d : dirs)
            if (found.empty() && exists(join(d, name))) found = join(d, name);
        const char* path = nullptr;
        for (size_t at = 0; at < shell.env_block.size();
             at += std::strlen(shell.env_block.c_str() + at) + 1) {
            if (shell.env_block.compare(at, 5, "PATH=") == 0) path = shell.env_block.c_str() + at + 5;
            if (shell.env_block[at] == 0) break;
        }
        std::string rest = path ? path : "";
        while (found.empty() && !rest.empty()) {
            size_t semi = rest.find(';');
            // When there is no semicolon left, substr takes all the rest; empty parts are passed
            // over.
            std::string d = rest.substr(0, semi);
            rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
            if (!d.empty() && exists(join(d, name))) found = join(d, name);
        }
        // The environment's own programs, found where COMSPEC says.
        if (found.empty() && (name == host::interpreter_name || name == host::qor_batch_name ||
                              name == host::format_utility_name))
            found = own_program_path(name.c_str());
    }
    // The limit lets op_shell_find copy the result into a 128-byte buffer.
    if (found.empty() || found.size() > size_t(max_dos_path)) return false;
    *dos_path = found;
    return true;
}

void op_shell_find(Call& c) {
    char* buf = static_cast<char*>(c.addr_in[0]);
    // The same buffer takes the result, so it must have room for 128 bytes however short the name
    // is. It stays unchanged when nothing is found.
    if (!buf || !std::memchr(buf, 0, max_dos_path + 1)) {
        refuse(c.name, "no name");
        return;
    }
    std::string found;
    if (!find_program(buf, &found)) return;
    std::memcpy(buf, found.c_str(), found.size() + 1);
    c.out[0] = 1;
}

void op_shell_environment(Call& c) {
    char** result = static_cast<char**>(c.addr_in[0]);
    const char* name = static_cast<const char*>(c.addr_in[1]);
    if (!result) {
        refuse(c.name, "no result pointer");
        return;
    }
    *result = nullptr;
    if (!name || !std::memchr(name, 0, 128)) {
        refuse(c.name, "no name");
        return;
    }
    size_t len = std::strlen(name);
    for (size_t at = 0; at < shell.env_block.size() && shell.env_block[at];
         at += std::strlen(shell.env_block.c_str() + at) + 1) {
        // The name is compared with the start of each entry, so "PATH=" yields the value, while
        // "PATH" yields text that begins with the '='. The result points into the table itself.
        if (len > 0 && shell.env_block.compare(at, len, name) == 0) {
            *result = &shell.env_block[at + len];
            c.out[0] = 1;
            return;
        }
    }
}

}  // namespace wm
