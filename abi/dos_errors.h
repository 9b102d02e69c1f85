// DOS error codes: what the stand-in DOS returns in AX with the carry set,
// and what the program tests or hands to wm_error_alert.
#pragma once

#include <cstdint>

enum : uint16_t {
    dos_invalid_function = 1,
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open = 4,
    dos_access_denied = 5,
    dos_invalid_handle = 6,
    dos_insufficient_memory = 8,
    dos_invalid_block = 9,
    dos_invalid_access = 12,
    dos_invalid_drive = 15,
    dos_current_folder = 16,
    dos_not_same_device = 17,
    dos_no_more_files = 18,
    dos_write_protected = 19,
    dos_drive_not_ready = 21,
    dos_seek_error = 25,
    dos_write_fault = 29,
    dos_read_fault = 30,
    dos_file_exists = 80,
    dos_invalid_password = 86,
};
