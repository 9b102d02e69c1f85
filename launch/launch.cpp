// Program launching.

#include "launch/launch.h"

#include <cstdio>

#include "config/settings.h"
#include "platform/dos.h"
#include "platform/wm.h"

char cmd_buffer[cmd_buffer_size];
char tail_buffer[tail_buffer_size];

int change_to_dir(char drive, const char* dir) {
    if (drive == 0) {
        dos_regs.carry = 1;
        dos_regs.ax = dos_path_not_found;
        return 1;
    }
    if (drive == '@') {
        select_drive(start_drive);
        dos_regs.carry = 0;
        return 1;
    }
    int16_t previous = get_current_drive();
    char d = drive >= 'a' && drive <= 'z' ? char(drive - 32) : drive;
    if (d < 'A' || d > 'Z') {
        dos_regs.carry = 1;
        dos_regs.ax = dos_invalid_drive;
        return 0;
    }
    select_drive(int16_t(d - 'A'));
    if (get_current_drive() != d - 'A') {
        select_drive(previous);
        dos_regs.carry = 1;
        dos_regs.ax = dos_invalid_drive;
        return 0;
    }
    int n = std::snprintf(path_buffer, path_buffer_size, "%c:\\%s", d, dir ? dir : "");
    if (n < 0 || n >= path_buffer_size) {
        dos_regs.carry = 1;
        dos_regs.ax = dos_path_not_found;
        return 1;
    }
    change_dir(path_buffer);
    return 1;
}

int shell_run_nothing() { return wm_shell_write(0, 0, 1, cmd_buffer, tail_buffer); }
