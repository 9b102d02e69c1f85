// Command-line options of the environment, parsed once by main() and read
// by every part of the environment.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DriveOption {
    char letter = 0;  // 'A'..'Z'
    std::string host_path;
    enum Kind { removable = 0, fixed = 1, remote = 2 } kind = fixed;
    std::string label;  // empty: from the folder's name
};

struct Options {
    bool headless = false;
    std::string script;  // --script FILE (headless)
    std::string screen = "640x480x16";
    int scale = 2;
    std::vector<DriveOption> drives;  // empty: the default mounts
    bool dotfiles = false;
    int dos_memory_kb = 600;
    int country = -1;  // -1: from the host locale
    int ems_pages = 256;
    std::string dbcs;               // "81-9F,E0-FC" style lead-byte ranges, empty none
    std::string start_dir;          // empty: the per-user data folder
    std::string config_dir;         // empty: the per-user configuration folder
    std::string share_dir;          // where the built data files live
    std::string log_file;           // headless log of refused calls; empty: stderr when headless
    std::string dosbox = "dosbox";  // the DOS emulator handed-over DOS programs run in
    int dos_timeout_s = 0;          // 0: the default time-out of a DOSBox run (dosbox.h)
    bool tasks = true;              // the task manager answers (--no-tasks: not installed)
};

// Parses argv; on error fills *error and returns 2; on --help/--version
// prints and returns 0 with *exit_now true; otherwise returns 0.
int parse_options(int argc, char** argv, Options* out, bool* exit_now, std::string* error);

// The host paths the options name, as the run will need them: the script a
// readable regular file, each drive and the log file's folder a readable
// folder.  False with *error, one line naming the path and what is wrong.
bool check_option_paths(const Options& o, std::string* error);

// The most --dbcs ranges, as many as the DOS table holds.
constexpr int max_dbcs_ranges = 12;

const Options& options();
Options& mutable_options();

// A line for the headless log: refused calls, script problems.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host
