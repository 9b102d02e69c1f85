// Entry points of the window manager for the rest of the environment.
#pragma once

#include <string>
#include <vector>

struct WmParamBlock;
namespace host {
struct Options;
}

// Carries out one window-manager operation (trap 0xEF with CX = 200).
void wm_trap(WmParamBlock* pb);

namespace wm {

// Before each start of the shell / after it has ended.
bool start(const host::Options& o, std::string* error);
void stop();

// The program recorded with wm_shell_write, taken once by main() after the
// shell has ended.  False when nothing was recorded.
struct Handover {
    std::string dos_command;  // as the shell gave it
    std::string tail;         // command tail without length byte and CR
    int graphic = 0;
};
bool take_handover(Handover* out);

// The full DOS path of a program as wm_shell_find finds it: a path as
// given when it exists, a bare name in the current folder, the start
// folder and along PATH; the interpreter and QOR.BAT of the environment
// in the start folder.  False when not found.
bool find_program(const std::string& name, std::string* dos_path);

}  // namespace wm
