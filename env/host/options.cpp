// Command-line options.
#include "host/options.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gr/device.h"

#ifndef TOLBERN_VERSION
// Turns the command line into the one Options object that the rest of the program reads.
// parse_options checks the form and range of each value, filling a local Options that is handed
// out only when everything was accepted. check_option_paths then looks at the host's files, so it
// belongs after parsing. The helpers report trouble as a false result or a text, and the callers
// add the option, drive or path concerned.
#define TOLBERN_VERSION "0"
#endif

namespace host {

namespace {

// The single instance behind options() and mutable_options(); main fills it before the other parts
// start.
Options the_options;

// Used as a printf format with one %s for the program's name, so a percent sign in the text would
// have to be doubled.
const char usage[] =
    "Usage: %s [OPTION]...\n"
    "A two-panel graphical desktop shell with its own window environment and DOS.\n"
    "\n"
    "  --headless              run without a window (for scripts and tests)\n"
    "  --script FILE           feed input from FILE (implies --headless)\n"
    "  --screen MODE           640x480x16 (default), 640x350x16 or 640x200x2\n"
    "  --scale N               window scale, 1 to 8 (default 2)\n"
    "  --drive L=PATH[,KIND[,LABEL]]\n"
    "                          mount host folder PATH as drive L; KIND is fixed\n"
    "                          (default), removable or remote; may be repeated;\n"
    "                          write \\, for a comma and \\\\ for a backslash in PATH;\n"
    "                          a FAT12/FAT16 image file (or a missing FILE.IMG)\n"
    "                          as PATH is a disk-image drive\n"
    "  --dotfiles              show host files whose names begin with a dot\n"
    "  --dos-memory KB         DOS memory in kilobytes, 64 to 640 (default 600)\n"
    "  --country N             DOS country code (default: from the locale)\n"
    "  --ems-pages N           expanded-memory pages of 16 KB, 0 to 2048 (default 256)\n"
    "  --dbcs RANGES           double-byte lead bytes, e.g. 81-9F,E0-FC (up to 12)\n"
    "  --start-dir DIR         host folder the shell starts in\n"
    "  --config-dir DIR        host folder of the settings file\n"
    "  --share-dir DIR         host folder of the data files\n"
    "  --log FILE              write the log of refused calls to FILE\n"
    "  --dosbox PROGRAM        the DOS emulator DOS programs run in (default dosbox)\n"
    "  --dos-timeout SECONDS   end a DOS program after this long, 1 to 86400\n"
    "                          (default 3600, headless 60)\n"
    "  --tasks                 a task manager (the default): programs run as tasks\n"
    "                          beside the desktop\n"
    "  --no-tasks              no task manager: programs are handed over\n"
    "  --help                  show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Environment: TB_SHARE_DIR overrides the data folder, TB_FONT_DIR the folder\n"
    "of the console fonts (default /usr/share/consolefonts).\n";

// Plain decimal digits only: no sign, no blanks.
bool parse_int(const std::string& s, int lo, int hi, int* out) {
    // Nine digits at most keep the value within an int: 999999999 is below 2147483647. Leading
    // zeros are accepted, so 007 is 7.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // *out is written only on success, so a refused value leaves the option's default as it was.
    if (*end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

bool parse_hex_byte(const std::string& s, int* out) {
    // Exactly two characters: 9F gives 159, while 9G fails because the conversion stops at the G.
    if (s.size() != 2) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 16);
    if (*end) return false;
    *out = int(v);
    return true;
}

// Checks the text only; the option keeps it as written. 81-9F,E0-FC is cut into 129 to 159 and 224
// to 252. Each range must run upwards and start at 80h or above, so plain ASCII can never be a
// lead byte.
bool valid_dbcs(const std::string& s) {
    size_t start = 0;
    int ranges = 0;
    // With <= an empty text or a trailing comma still yields one empty part, which is refused for
    // having no dash.
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t dash = part.find('-');
        int lo, hi;
        if (dash == std::string::npos || !parse_hex_byte(part.substr(0, dash), &lo) ||
            !parse_hex_byte(part.substr(dash + 1), &hi) || lo > hi || lo < 0x80)
            return false;
        // Counts the range before comparing, so exactly max_dbcs_ranges of them pass.
        if (++ranges > max_dbcs_ranges) return false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Cuts L=PATH[,KIND[,LABEL]] from left to right. c=/home/a\,b,remote,WORK gives the letter C, the
// folder /home/a,b, the kind remote and the label WORK. *d may be partly filled when false is
// returned, so the caller must drop it then.
bool parse_drive(const std::string& s, DriveOption* d, std::string* why) {
    if (s.size() < 3 || s[1] != '=') {
        *why = "expected L=PATH";
        return false;
    }
    char l = s[0];
    // Letters are stored as capitals, which lets the caller find duplicates by a plain comparison.
    if (l >= 'a' && l <= 'z') l = char(l - 'a' + 'A');
    if (l < 'A' || l > 'Z') {
        *why = "the drive letter must be A to Z";
        return false;
    }
    d->letter = l;
    // The folder runs to the first comma that is not written "\,".
    std::string rest = s.substr(2);
    size_t comma = std::string::npos;
    d->host_path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        // Only "\," and "\\" are escapes; a backslash before another character, or at the very
        // end, stands for itself.
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == ',' || rest[i + 1] == '\\')) {
            d->host_path += rest[++i];
        } else if (rest[i] == ',') {
            comma = i;
            break;
        } else {
            d->host_path += rest[i];
        }
    }
    // Catches a value such as C=,fixed, which passes the length test above.
    if (d->host_path.empty()) {
        *why = "the folder is empty";
        return false;
    }
    if (comma != std::string::npos) {
        std::string tail = rest.substr(comma + 1);
        size_t c2 = tail.find(',');
        // Without a second comma c2 is npos and the whole tail is the kind. An empty kind, as in
        // C=/x, with its trailing comma, is refused as unknown.
        std::string kind = tail.substr(0, c2);
        if (kind == "fixed")
            d->kind = DriveOption::fixed;
        else if (kind == "removable")
            d->kind = DriveOption::removable;
        else if (kind == "remote")
            d->kind = DriveOption::remote;
        else {
            *why = "unknown drive kind '" + kind + "'";
            return false;
        }
        // The label is all that follows the second comma, so it may hold commas itself. The limit
        // of 11 counts bytes.
        if (c2 != std::string::npos) d->label = tail.substr(c2 + 1);
        if (d->label.size() > 11) {
            *why = "a label has at most 11 characters";
            return false;
        }
        // The cast makes bytes above 7Fh compare as large values even where char is signed, so
        // they pass.
        for (char c : d->label)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) {
                *why = "a label holds no control characters";
                return false;
            }
    }
    return true;
}

// Returns an empty string when the folder is usable, otherwise the reason. It is really opened,
// because stat succeeds even on a folder whose contents may not be read.
std::string folder_problem(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    DIR* d = opendir(path.c_str());
    if (!d) return std::string("cannot be read (") + std::strerror(errno) + ")";
    closedir(d);
    return "";
}

// A drive is a folder or a disk image: a regular file, or a missing
// FILE.IMG in a folder that exists (the format utility makes it).
std::string drive_problem(const std::string& path) {
    struct stat st;
    bool found = stat(path.c_str(), &st) == 0;
    // errno is read right after the failed stat, before another call can change it. Only a file
    // that does not exist may be created later; other errors are reported.
    bool missing = !found && errno == ENOENT;
    if (found && S_ISREG(st.st_mode)) {
        if (access(path.c_str(), R_OK) != 0)
            return std::string("cannot be read (") + std::strerror(errno) + ")";
        return "";
    }
    if (missing && path.size() > 4) {
        std::string ext = path.substr(path.size() - 4);
        // The extension is compared without regard to case, so disk.img passes as well as
        // DISK.IMG.
        for (char& c : ext) c = char(std::toupper(uint8_t(c)));
        size_t slash = path.rfind('/');
        // The folder that would hold the image: "." for A.IMG, "/" for /A.IMG and /x for /x/A.IMG.
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (ext == ".IMG" && folder_problem(dir).empty()) return "";
    }
    // The rest must be folders. A missing path that is no image name also ends here and gets the
    // system's reason for it.
    return folder_problem(path);
}

}  // namespace

// Tests the script, then the drives, then the log's folder, and stops at the first problem.
// Options that were not given are empty and skipped.
bool check_option_paths(const Options& o, std::string* error) {
    if (!o.script.empty()) {
        struct stat st;
        std::string why;
        if (stat(o.script.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (S_ISDIR(st.st_mode))
            why = "is a folder";
        else if (!S_ISREG(st.st_mode))
            why = "is not a regular file";
        else if (access(o.script.c_str(), R_OK) != 0)
            why = std::string("cannot be read (") + std::strerror(errno) + ")";
        if (!why.empty()) {
            *error = "the script " + o.script + ": " + why;
            return false;
        }
    }
    for (const DriveOption& d : o.drives) {
        std::string why = drive_problem(d.host_path);
        if (!why.empty()) {
            *error = std::string("drive ") + d.letter + ": " + d.host_path + ": " + why;
            return false;
        }
    }
    if (!o.log_file.empty()) {
        // Only the folder is tested, since the log file itself may not exist yet and is opened at
        // the first message.
        size_t slash = o.log_file.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : o.log_file.substr(0, slash);
        std::string why = folder_problem(dir);
        if (!why.empty()) {
            *error = "the log file's folder " + dir + ": " + why;
            return false;
        }
    }
    return true;
}

const Options& options() { return the_options; }
Options& mutable_options() { return the_options; }

// Returns 0, or 2 with *error set. *out is written only at the very end, so a refused command
// line, --help and --version leave it untouched.
int parse_options(int argc, char** argv, Options* out, bool* exit_now, std::string* error) {
    Options o;
    *exit_now = false;
    // Messages show the name without its folder. argv[0] may be missing or null, in which case a
    // fixed name is used.
    const char* prog = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    prog = prog ? prog + 1 : (argc > 0 && argv[0] ? argv[0] : "tolbern");
    // One line whatever the values hold: control characters show as '?'.
    auto bad = [&](std::string why) {
        // The values come from the user and may hold line breaks or escape codes, which would
        // otherwise reach the terminal.
        for (char& c : why)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
        *error = why + " (try '" + prog + " --help')";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        // Splits at the first equals sign, so --drive=C=/x becomes --drive with the value C=/x.
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        // Takes the value after the equals sign or else the next argument, moving i past it. The
        // next argument is taken even when it begins with dashes. "--script=" counts as having a
        // value, an empty one, so options that need text test for that themselves.
        auto take = [&](std::string* v) {
            if (has_value) {
                *v = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        auto flag = [&]() { return !has_value; };
        std::string v;
        // Tested before the two options act, so --help=x is an error and prints no help.
        if ((arg == "--help" || arg == "--version") && has_value) {
            return bad(arg + " takes no value");
        } else if (arg == "--help") {
            std::printf(usage, prog);
            *exit_now = true;
            return 0;
        } else if (arg == "--version") {
            std::printf("%s %s\n", prog, TOLBERN_VERSION);
            *exit_now = true;
            return 0;
        } else if (arg == "--headless") {
            if (!flag()) return bad("--headless takes no value");
            o.headless = true;
        } else if (arg == "--tasks") {
            if (!flag()) return bad("--tasks takes no value");
            o.tasks = true;
        } else if (arg == "--no-tasks") {
            if (!flag()) return bad("--no-tasks takes no value");
            // With both --tasks and --no-tasks given, the later one holds.
            o.tasks = false;
        } else if (arg == "--dotfiles") {
            if (!flag()) return bad("--dotfiles takes no value");
            o.dotfiles = true;
        } else if (arg == "--script") {
            if (!take(&v) || v.empty()) return bad("--script needs a file");
            o.script = v;
            // No option turns this off again, so the place of --script on the command line does
            // not matter.
            o.headless = true;
        } else if (arg == "--screen") {
            gr::ScreenMode m;
            if (!take(&v)) return bad("--screen needs a mode");
            // The mode is parsed only to refuse a bad one early; the text is kept and parsed again
            // in main.
            if (!gr::parse_screen_mode(v, &m))
                return bad("unknown screen mode '" + v + "' (640x480x16, 640x350x16 or 640x200x2)");
            o.screen = v;
        } else if (arg == "--scale") {
            if (!take(&v) || !parse_int(v, 1, 8, &o.scale)) return bad("--scale needs a number from 1 to 8");
        } else if (arg == "--drive") {
            DriveOption d;
            std::string why;
            if (!take(&v)) return bad("--drive needs L=PATH");
            if (!parse_drive(v, &d, &why)) return bad("bad --drive '" + v + "': " + why);
            // A letter can name one folder only, and c= after C= is a duplicate too.
            for (const DriveOption& e : o.drives)
                if (e.letter == d.letter) return bad(std::string("drive ") + d.letter + " is given twice");
            o.drives.push_back(d);
        } else if (arg == "--dos-memory") {
            if (!take(&v) || !parse_int(v, 64, 640, &o.dos_memory_kb))
                return bad("--dos-memory needs a number of kilobytes from 64 to 640");
        } else if (arg == "--country") {
            if (!take(&v) || !parse_int(v, 1, 999, &o.country))
                return bad("--country needs a number from 1 to 999");
        } else if (arg == "--ems-pages") {
            if (!take(&v) || !parse_int(v, 0, 2048, &o.ems_pages))
                return bad("--ems-pages needs a number from 0 to 2048");
        } else if (arg == "--dos-timeout") {
            if (!take(&v) || !parse_int(v, 1, 86400, &o.dos_timeout_s))
                return bad("--dos-timeout needs a number of seconds from 1 to 86400");
        } else if (arg == "--dosbox") {
            if (!take(&v) || v.empty()) return bad("--dosbox needs a program");
            o.dosbox = v;
        } else if (arg == "--dbcs") {
            if (!take(&v) || !valid_dbcs(v))
                return bad("--dbcs needs ranges of hex bytes such as 81-9F,E0-FC");
            o.dbcs = v;
        } else if (arg == "--start-dir" || arg == "--config-dir" || arg == "--share-dir" || arg == "--log") {
            if (!take(&v) || v.empty()) return bad(arg + " needs a value");
            if (arg == "--start-dir")
                o.start_dir = v;
            else if (arg == "--config-dir")
                o.config_dir = v;
            else if (arg == "--share-dir")
                o.share_dir = v;
            else
                o.log_file = v;
        } else {
            // Shows the argument as it was typed, because arg has already lost its value part.
            return bad("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    *out = o;
    return 0;
}

}  // namespace host
