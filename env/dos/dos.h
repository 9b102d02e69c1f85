// Entry points of the stand-in DOS for the rest of the environment.
// The traps themselves (trap_21, trap_67, trap_2f, trap_10) are defined in
// env/dos and env/ems as abi/trap.h declares them.
#pragma once

#include <string>
#include <vector>

namespace host {
struct Options;
}

namespace dos {

// Sets up the mounts, memory, country data and password store; fails with a
// clear message on bad options or a damaged store.
bool start(const host::Options& o, std::string* error);
// Exit status for the start that failed: 2 for bad options, 1 for a data
// file (the password store) that cannot be used.
int start_failure_status();
void stop();

// The shell has ended: everything it held (memory blocks, open files,
// searches) is given back, so that the next start of the shell begins
// with all of DOS's memory free.
void program_ended();

// Host path of a DOS path (for the environment's own use: resource loader,
// hand-over); false when it names nothing inside the mounts.
bool host_path_of(const std::string& dos_path, std::string* host_path);

// DOS path ("X:\\DIR\\SUB") of a host folder inside the mounts; false when
// no drive holds it.
bool dos_path_of(const std::string& host_path, std::string* dos_path);

// Runs a host program for a hand-over or for 4Bh: argv[0] is the host path.
// Returns the exit status, or -1 when it could not be started.
int run_host_program(const std::vector<std::string>& argv, const std::string& host_cwd);

// The mounted drives with their host folders and current folders, and the
// current drive: what a DOS program run elsewhere (DOSBox) is given.
struct MountedDrive {
    char letter = 'C';
    std::string host_root;
    std::string current;  // DOS current folder, without the drive and the first backslash
};
std::vector<MountedDrive> mounted_drives();
char current_drive_letter();

// Host path of a DOS path that need not exist yet (its folder must): the
// arguments of handed-over host programs.  The text itself, in UTF-8,
// when it names nothing on a drive.
std::string host_argument(const std::string& dos_text);

// Host folder of the current DOS folder, "" when it has gone.
std::string current_host_folder();

// What programs wrote through the BIOS video service (vector 10h when no
// hook replaced it): the 80 x 25 text screen, rows ending with '\n',
// blank rows below the cursor left out.
std::string video_text();

// The keyboard of the environment's own programs (the format utility):
// characters typed ahead are taken first; then the key source is asked,
// which waits for the next key and answers its character, or 0 when no
// key will come (the program then stops as if cancelled).
void type_keys(const std::string& chars);
void set_key_source(int (*next_key)());

// The environment's format utility run on a command tail ("A: /V"), as
// 4Bh runs it: output through vector 10h, answers from the keyboard above.
// The exit status (0 done, 3 cancelled, 4 refused).
int run_format_utility(const std::string& tail);

// Number of INT 21h calls served so far (tests count the program's calls).
unsigned long call_count();
// Searches that took their entries' stats from the stat helpers' look-ahead
// (tests check that a tree walk used it).
unsigned long looked_ahead_count();

// Number of password hashes checked so far (verifications remembered for
// the run are not checked again).
unsigned long password_checks();

// Password hashes made from now on use libsodium's minimum limits (tests).
void use_minimum_password_cost();

}  // namespace dos
