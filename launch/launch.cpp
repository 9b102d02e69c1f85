// Program launching: the command buffers, the command interpreter and
// QOR.BAT, the hand-over to the environment, a task or a DOS child.

#include "launch/launch.h"

#include <cstdio>
#include <cstring>

#include "aux/tasks.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "launch/command_text.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

char cmd_buffer[cmd_buffer_size];
char tail_buffer[tail_buffer_size];
char arg_buffer[arg_buffer_size];

// The tail text while it is built: 126 characters and the NUL.
static char* const tail_text = tail_buffer + 1;
constexpr int tail_text_size = tail_buffer_size - 1;

// The two file control blocks of a DOS child (4Bh reads 2 x 22 bytes).
static uint8_t exec_scratch[44];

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

int build_path(const char* dir, const char* name, char* out, int size, char drive) {
    if (!out || size < 4) return 0;
    if (!dir) dir = "";
    if (!name) name = "";
    out[0] = drive;
    out[1] = ':';
    out[2] = 0;
    int ok = 1;
    if (dir[0] != '\\') ok &= append_text_bounded(out, "\\", size);
    ok &= append_text_bounded(out, dir, size);
    int len = text_length(out);
    if (name[0] != '\\' && out[len - 1] != '\\') ok &= append_text_bounded(out, "\\", size);
    ok &= append_text_bounded(out, name, size);
    if (!ok) out[0] = 0;
    return ok;
}

int prepare_comspec(const char* program, const char* args, char drive, const char* dir, int with_tail) {
    if (!program) program = "";
    if (!args) args = "";
    if (!dir) dir = "";
    char* value = nullptr;
    wm_shell_environment(&value, "COMSPEC=");
    if (!value) return 0;
    if (text_length(value) >= cmd_buffer_size) return command_too_long();
    copy_text(cmd_buffer, value, cmd_buffer_size);
    tail_text[0] = 0;

    if (!with_tail) {
        // Only a drive written as "X:" is selected; a bare name leaves the
        // current folder as it is.
        if (cmd_buffer[0] && cmd_buffer[1] == ':') {
            char d = cmd_buffer[0];
            if (d >= 'a' && d <= 'z') d = char(d - 32);
            if (d >= 'A' && d <= 'Z') select_drive(d - 'A');
        }
        char* last = last_path_separator(cmd_buffer);
        if (last) {
            // "C:" and "" keep their separator: they name a root.
            char* cut = last == cmd_buffer || last[-1] == ':' ? last + 1 : last;
            char kept = *cut;
            *cut = 0;
            if (cmd_buffer[0]) change_dir(cmd_buffer);
            *cut = kept;
        }
        return 1;
    }

    if (!safe_for_command(dir)) return 0;
    // The program's path is one word of the tail; a program text that holds
    // a blank already is a program with its words (QOR.BAT and its
    // application), quoted by whoever built it.
    int has_words = find_char(program, ' ') != nullptr;
    if (!has_words && !safe_for_command(program)) return 0;
    char path[cmd_buffer_size + 8];
    std::snprintf(path, sizeof path, "%c:\\", drive);
    int ok = 1;
    if (dir[0] == '\\') path[2] = 0;
    if (dir[0]) {
        ok &= append_text_bounded(path, dir, int(sizeof path));
        int len = text_length(path);
        if (path[len - 1] != '\\' && program[0] != '\\')
            ok &= append_text_bounded(path, "\\", int(sizeof path));
    }
    const char* p = program;
    if (program[0] && program[1] == ':') p = program + (program[2] == '\\' ? 3 : 2);
    ok &= append_text_bounded(path, p, int(sizeof path));
    if (!ok) return command_too_long();
    ok &= append_text_bounded(tail_text, "/C ", tail_text_size);
    ok &= has_words ? append_text_bounded(tail_text, path, tail_text_size)
                    : append_word(tail_text, path, tail_text_size);
    if (args[0]) {
        ok &= append_text_bounded(tail_text, " ", tail_text_size);
        ok &= append_text_bounded(tail_text, args, tail_text_size);
    }
    if (!ok) {
        tail_text[0] = 0;
        return command_too_long();
    }
    return 1;
}

int prepare_qor_bat(char* out, char* dir, const char* app, char* drive, int with_dir) {
    char b[cmd_buffer_size];
    copy_text(b, "QOR.BAT", sizeof b);
    if (!wm_shell_find(b)) {
        help_alert_text(alert_buttons(1), alert_program_not_found, "QOR.BAT");
        return 0;
    }
    int ok = 1;
    if (b[0] && b[1] == ':') {
        char d = b[0] >= 'a' && b[0] <= 'z' ? char(b[0] - 32) : b[0];
        select_drive(d - 'A');
        *drive = d;
    } else {
        char full[cmd_buffer_size];
        ok &= build_path("", b, full, sizeof full, *drive);
        copy_text(b, full, sizeof b);
    }
    if (!safe_for_command(b)) return 0;
    out[0] = 0;
    ok &= append_word(out, b, cmd_buffer_size);
    ok &= append_text_bounded(out, " ", cmd_buffer_size);
    // The application's word: with_dir's directory, then the name.
    char a[cmd_buffer_size];
    a[0] = 0;
    if (with_dir) ok &= build_path(dir, "", a, sizeof a, *drive);
    dir[0] = 0;
    // The application without its extension: the last '.' after the last
    // separator, so a dot in a folder name stays.
    ok &= append_text_bounded(a, app, sizeof a);
    const char* sep = last_path_separator(a);
    char* dot = find_last_char_dbcs(sep ? sep + 1 : a, '.');
    if (dot) *dot = 0;
    if (!safe_for_command(a)) return 0;
    ok &= append_word(out, a, cmd_buffer_size);
    if (!ok) {
        out[0] = 0;
        return command_too_long();
    }
    return 1;
}

int start_program(int graphic, int mode) {
    if (tm_present) wm_shell_find(cmd_buffer);
    // A password part never goes to the environment with the command.
    strip_password_parts(cmd_buffer, cmd_buffer, cmd_buffer_size);
    int n = int(strnlen(tail_text, tail_text_size));
    if (n > 0 && graphic == 0) {
        if (n + 1 > max_tail_text) {
            launch_pending = 0;
            return command_too_long();
        }
        std::memmove(tail_text + 1, tail_text, size_t(n));
        tail_text[0] = ' ';
        ++n;
    }
    if (n > max_tail_text) {
        launch_pending = 0;
        return command_too_long();
    }
    tail_buffer[0] = char(n);
    tail_text[n] = '\r';
    int result = 0;
    if (mode != 0) {
        if (tm_present) {
            int t = start_task(cmd_buffer, reinterpret_cast<const uint8_t*>(tail_buffer), exec_scratch);
            if (switching_set) task_list_dialog(t);
        } else {
            result = wm_shell_write(1, int16_t(graphic), int16_t(mode), cmd_buffer, tail_buffer);
        }
    } else {
        dos_exec(cmd_buffer, reinterpret_cast<const uint8_t*>(tail_buffer), exec_scratch);
    }
    if (mode == -1) result = 0;
    launch_pending = uint8_t(result != 0);
    return result;
}

int dos_exec(const char* program, const uint8_t* tail, void* scratch) {
    // Natively the call returns on the caller's own stack, so nothing has
    // to be saved around it.
    ExecParams params{0, tail, scratch, scratch};
    dos_regs.es_bx = &params;
    call_dos(0x4B00, const_cast<char*>(program));
    dos_regs.es_bx = nullptr;
    return dos_regs.carry ? -int(dos_regs.ax) : 0;
}

int run_named_program(DirWindow* w) {
    const char* editor = get_resource_string(str_editor);
    copy_text(cmd_buffer, editor ? editor : "", cmd_buffer_size);
    char found[cmd_buffer_size];
    copy_text(found, cmd_buffer, sizeof found);
    if (!cmd_buffer[0] || !wm_shell_find(found)) {
        help_alert_text(alert_buttons(1), alert_program_not_found, cmd_buffer);
        return 0;
    }
    if (switching_set) tm_set_switching(0);
    tail_buffer[0] = 0;
    tail_text[0] = '\r';
    int result = wm_shell_write(1, 0, 2, cmd_buffer, tail_buffer);
    launch_pending = uint8_t(result != 0);
    if (result) {
        // A tree window's folder is its partner's listing; with no
        // directory window current, the start folder.
        DirWindow* from = w && (w->kind & kind_tree_half) ? find_window(w->partner) : w;
        char drive = 0;
        char dir[path_size];
        if (from && from->listing) {
            split_path(from->listing->path_spec, &drive, dir, nullptr, nullptr);
            change_to_dir(drive, dir);
        } else if (!w && start_dir[0]) {
            split_path(start_dir, &drive, dir, nullptr, nullptr);
            change_to_dir(drive, dir);
        }
    }
    return result;
}

int run_command_interpreter() {
    if (!prepare_comspec("", "", 0, "", 0)) return 0;
    wm_menu_title_normal(menu_tree, obj_menu_title_options, 1);
    return start_program(0, 2);
}
