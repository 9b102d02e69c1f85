// The per-user folders of the shell: the start folder (resource files,
// icons, pictures, tree files) and the configuration folder (settings and
// task-list files).
#pragma once

#include <string>

namespace host {

struct Options;

// Fills in the default folders (XDG data and configuration homes), creates
// them, and seeds them from the share folder: files the user may change are
// copied only when missing; the shell's own resource files are refreshed
// when the share folder holds other ones.  False with *error on failure.
bool prepare_folders(Options* o, std::string* error);

// The files the shell cannot start without and that a user may have put
// in place: each there must be a regular file it can read.  False with
// *error naming the host path and what is wrong.
bool check_start_files(const Options& o, std::string* error);

}  // namespace host
