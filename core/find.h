// Finding files by name across a drive.
#pragma once

int find_files_command();
