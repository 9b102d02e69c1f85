// Finding files by name across a drive.
#pragma once

struct DirWindow;

// Searches the drive of w's listing; with no directory window current (w
// none) the start drive.
int find_files_command(DirWindow* w);
