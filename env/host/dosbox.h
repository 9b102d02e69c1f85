// DOS programs run in DOSBox, with the stand-in DOS's drives mounted as
// the same letters, the same current folders and the command tail, always
// under a time-out.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "dos/dos.h"

namespace host {

// Time-outs of a run when --dos-timeout gives none.
inline constexpr int dosbox_timeout_window_s = 3600;
inline constexpr int dosbox_timeout_headless_s = 60;

// The DOSBox program (--dosbox) is there and executable.
bool dosbox_available();

// The user's DOSBox configuration, dosbox.conf in the configuration
// folder: written with our defaults when missing, never overwritten.
std::string dosbox_user_config();

// The configuration of one run, read after the user's: the drives, the
// current folders and drive, the program with its tail, then exit.
// Headless runs also get DOSBox's silent, windowless outputs, and a
// memory size in MB (not 0) overrides the user's.  False with *why when a
// host folder cannot be written into DOSBox's command lines.
bool dosbox_run_config(const std::vector<dos::MountedDrive>& drives, char drive, const std::string& program,
                       const std::string& tail, bool headless, std::string* out, std::string* why,
                       int memsize_mb = 0);

// Starts DOSBox on the program in a process group of its own and returns
// its process id, or -1 with *why.  *run_conf is the run's configuration
// file, for the caller to remove once DOSBox has ended.
pid_t start_dosbox(const std::string& program, const std::string& tail, int memsize_mb, std::string* run_conf,
                   std::string* why);

// Runs the program (full DOS path) in DOSBox; returns DOSBox's exit
// status, -1 when it could not start, -2 when the time-out ended it.
int run_dosbox(const std::string& program, const std::string& tail, std::string* why);

}  // namespace host
