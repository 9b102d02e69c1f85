// The settings file format and its primitives: finding sections and keys in
// an open file, writing header and key lines, copying a file's remainder,
// and reading or changing one value.  The task-list file uses the same
// primitives through get_profile_value and set_profile_value.
//
// No handle stays open between operations.  name_buffer and path_buffer are
// shared with the resource and help strings: every call may overwrite them,
// so callers copy out what they keep.
#pragma once

#include <cstdint>

#include "resource_names.h"

constexpr int name_buffer_size = 256;
constexpr int path_buffer_size = 256;
constexpr int start_dir_size = 256;

// The file name fetched last (resource and help strings land here too).
extern char name_buffer[name_buffer_size];
// Full path of the file found or opened last by open_config_file.
extern char path_buffer[path_buffer_size];

// Drive current at start-up (0 = A) and "X:\dir\" of that drive, always
// ending in a backslash.
extern int16_t start_drive;
extern char start_dir[start_dir_size];

// Set while a program waits to be run by the environment after the shell
// ends; the settings then go to the pending-launch copy.
extern uint8_t launch_pending;

// File ids: the help file, else the resource string naming the file.
constexpr int file_help = -1;
constexpr int file_tasks = str_tasks_file;
constexpr int file_settings = str_settings_file;

// open_config_file flags (callers also pass cfg_open, which does nothing).
enum : uint16_t {
    cfg_open = 0x0001,
    cfg_create = 0x0002,
    cfg_delete = 0x0004,
    cfg_pending = 0x8000,
};

void record_start_dir();

// Settings and task-list files larger than this are refused and left alone.
constexpr uint32_t config_file_cap = 4u << 20;

// What the last open_config_file found: the file opened, is not there, is
// there but cannot be opened (DOS error in config_open_dos_error), or is
// larger than config_file_cap.
enum : uint8_t { cfg_opened, cfg_missing, cfg_unreadable, cfg_too_large };
extern uint8_t config_open_result;
extern int config_open_dos_error;

// Handle of the opened or created file, or 0 (config_open_result says
// why).  The full path is left in path_buffer.  With cfg_delete a found file
// is deleted and 0 comes back.
int open_config_file(uint16_t flags, int file_id, int mode);
// As open_config_file, asking the user to retry (resource string text_id in
// the retry alert) until it opens or the user gives up (then 0).  A Retry
// that fails the same way as the one before goes on without the file; a
// file over the cap gets alert_file_too_large and no retry.
int open_config_file_retry(uint16_t flags, int file_id, int mode, int text_id);
// name: 256-byte buffer holding a file name; replaced by the configuration
// directory + "\" + name.  1 when that file exists.
int locate_config_file(char* name);

// Offsets are 32-bit file positions; -1 is "not found".  Lines may be of
// any length and end in CR, LF or CR LF.
int32_t find_text(int handle, const char* text);
// As find_text, for text at the start of a line (the position counts as
// one): section headers, and the '[' that ends a section, are found only
// there.
int32_t find_line_start(int handle, const char* text);
// Moves past the end of the line the position is in; the offset of the
// next line from the position, or -1 when the file ends first.
int32_t skip_line(int handle);
int32_t find_section(int handle, const char* name);
int32_t find_key(int handle, int32_t body, const char* key);
// 0, or -2 when fewer bytes were written.
int write_section_header(int handle, const char* name);
int write_key_value(int handle, const char* key, const char* value);
// Copies the source from its position to the target at its position, cuts
// the target there and seeks both to 0.  1, or 0 when a read, write or the
// cut failed.
int copy_remainder(int target, int source);
// Appends section `name` of the old file (header and body) to the end of
// the new one; a missing section becomes an empty one.  1, or 0 on a write
// failure.
int copy_section(const char* name, int old_handle, int new_handle);

// 0: value copied (always terminated, cut to size - 1); -1: file cannot be
// opened; -2: no such section; -3: no such key.
int get_profile_value(int file_id, const char* section, const char* key, char* buffer, int size);
// 0 when done; -1 when the file cannot be opened; -2 when the new contents
// could not be written (the file is then left as it was and alert_cannot_write
// has named it).
int set_profile_value(int file_id, const char* section, const char* key, const char* value);

// The same on a file already open (handle), which they close; set_value_in
// also needs the file's full path.
int get_value_in(int handle, const char* section, const char* key, char* buffer, int size);
int set_value_in(int handle, const char* path, const char* section, const char* key, const char* value);

// Bounded copy: at most size - 1 bytes and always a terminator.
void copy_text(char* to, const char* from, int size);
// Bounded append to a NUL-terminated buffer of `size` bytes; 1 when all fit.
int append_text_bounded(char* to, const char* from, int size);
