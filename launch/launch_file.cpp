// Deciding how an opened file starts: a program with its parameters, a
// batch file through the command interpreter, an APP program with the
// graphic flag, a document through its application or the program the
// user names.  tolbern-single asks for parameters of every program.

#include <cstring>

#include "config/desktop.h"
#include "config/settings.h"
#include "fileops/info_dialogs.h"
#include "launch/command_text.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

// A rule is a wildcard rule when its pattern is empty or starts with a
// wildcard.
static int is_wild(const char* pattern) {
    return !pattern || !pattern[0] || pattern[0] == '*' || pattern[0] == '?';
}

// A name the program rule lists ("*.EXE,*.BAT,*.COM,*.APP").
static int in_executable_list(const char* name) {
    for (const IconRule* r = rule_list; r; r = r->next)
        if ((r->flags & rule_programs) && r->pattern && mask_matches(r->pattern, name)) return 1;
    return 0;
}

static int has_extension(const char* name, const char* ext) {
    const char* sep = last_path_separator(name);
    const char* dot = find_last_char_dbcs(sep ? sep + 1 : name, '.');
    if (!dot) return 0;
    char e[4];
    copy_text(e, dot + 1, sizeof e);
    to_upper(e);
    return std::strcmp(e, ext) == 0;
}

// out (size bytes) = the document's full path as one word of a tail.
static int document_word(const char* dir, const char* name, char drive, char* out, int size) {
    char path[dos_path_size];
    if (!build_path(dir, name, path, sizeof path, drive)) return command_too_long();
    if (!safe_for_command(path)) return 0;
    out[0] = 0;
    if (!append_word(out, path, size)) return command_too_long();
    return 1;
}

static char drive_of(const char* path, char otherwise) {
    return path[0] && path[1] == ':' ? path[0] : otherwise;
}

// The application of a document's rule, by name.
static int open_with_application(const char* app, const char* dir, const char* name, char drive,
                                 const char* batch) {
    if (text_length(app) >= cmd_buffer_size) return command_too_long();
    copy_text(cmd_buffer, app, cmd_buffer_size);
    if (!document_word(dir, name, drive, arg_buffer, arg_buffer_size)) return 0;
    if (batch[0] && mask_matches(batch, app)) {
        char x[cmd_buffer_size];
        copy_text(x, app, sizeof x);
        if (!wm_shell_find(x)) {
            help_alert_text(alert_buttons(1), alert_program_not_found, app);
            return 0;
        }
        if (!prepare_comspec(x, arg_buffer, drive_of(x, drive), "", 1)) return 0;
    } else if (text_length(arg_buffer) > max_tail_text) {
        return command_too_long();
    } else {
        copy_text(tail_buffer + 1, arg_buffer, tail_buffer_size - 1);
    }
    return start_program(0, 2);
}

static int open_with_named_program(const char* dir, const char* name, char drive) {
    int app = 0;
    if (!ask_open_with(&app)) return 0;
    if (!document_word(dir, name, drive, arg_buffer, arg_buffer_size)) return 0;
    if (has_extension(cmd_buffer, "BAT")) {
        char x[cmd_buffer_size];
        copy_text(x, cmd_buffer, sizeof x);
        if (!prepare_comspec(x, arg_buffer, drive_of(x, drive), "", 1)) return 0;
    } else if (app) {
        char x[cmd_buffer_size], d[path_size];
        copy_text(d, dir, sizeof d);
        char dr = drive;
        if (!prepare_qor_bat(x, d, cmd_buffer, &dr, 0)) return 0;
        if (!prepare_comspec(x, arg_buffer, dr, d, 1)) return 0;
    } else if (text_length(arg_buffer) > max_tail_text) {
        return command_too_long();
    } else {
        copy_text(tail_buffer + 1, arg_buffer, tail_buffer_size - 1);
    }
    return start_program(app ? 2 : 0, 2);
}

static int start_listed_program(const char* name) {
#if TOLBERN_SINGLE
    const int app = 0;
#else
    const int app = has_extension(name, "APP");
#endif
    if (app) {
        copy_text(cmd_buffer, name, cmd_buffer_size);
        return start_program(1, 2);
    }
    if (!ask_parameters(name, "", cmd_buffer, cmd_buffer_size, tail_buffer + 1, tail_buffer_size - 1,
                        nullptr))
        return 0;
    return start_program(0, 2);
}

int launch_file(void* rule, int matches, char drive, const char* dir, const char* name) {
    if (!rule || !name) return 0;
    int type = assignment_type(rule);
    if (type != rule_files && type != rule_exe_icon && type != rule_application) return 0;
    // An application entry opens the documents its types name; its own
    // program item is not started from here.
    const AppEntry* app = type == rule_application ? static_cast<const AppEntry*>(rule) : nullptr;
    if (app && (!matches || !app->program_path || !app->program_path[0])) return 0;
    const IconRule* r = app ? nullptr : static_cast<const IconRule*>(rule);
    int prog_rule = r && (r->flags & rule_programs);
    int wild = r && is_wild(r->pattern);

    // The entry's name field has no room for a password: work on a copy.
    char n[dos_path_size];
    copy_text(n, name, sizeof n);
    char p[path_size];
    unpad_dir(dir ? dir : "", p, sizeof p);
    if (!change_to_dir(drive, p) || dos_regs.carry) {
        help_alert(alert_buttons(1), alert_cannot_open_item);
        return 0;
    }

    // A protected file asks for its password before anything starts.
    for (int attempt = 0;;) {
        call_dos(0x3D01, n);
        if (!dos_regs.carry || dos_regs.ax != dos_invalid_password) break;
        password_hooks.strip_password(n);
        if (!password_hooks.ask_file_password(n, attempt++)) break;
    }
    if (dos_regs.carry && dos_regs.ax == dos_invalid_password) return 0;
    if (!dos_regs.carry) close_file(dos_regs.ax);

    // What is recorded carries no password, of the file or of its folders.
    password_hooks.strip_password(n);
    char clean[path_size];
    strip_password_parts(p, clean, sizeof clean);
    if (!safe_for_command(n) || !safe_for_command(clean)) return 0;

    cmd_buffer[0] = 0;
    tail_buffer[0] = 0;
    tail_buffer[1] = 0;
    arg_buffer[0] = 0;

    char batch[name_buffer_size];
    copy_text(batch, get_resource_string(str_batch_mask), sizeof batch);
    // A document opens in its application; a batch file among them is not
    // run.
    if (app) {
        if (!safe_for_command(app->program_path)) return 0;
        return open_with_application(app->program_path, clean, n, drive, batch);
    }
    if (batch[0] && mask_matches(batch, n)) {
        if ((wild || prog_rule) && !ask_parameters(n, "", nullptr, 0, arg_buffer, arg_buffer_size, nullptr))
            return 0;
        if (!prepare_comspec(n, arg_buffer, drive, clean, 1)) return 0;
        return start_program(0, 2);
    }
    if (!wild && !matches) return open_with_application(r->pattern, clean, n, drive, batch);
    if (matches && (prog_rule || (wild && in_executable_list(n)))) return start_listed_program(n);
    // A file named by a rule of its own runs as it is; a plain document
    // never does, it goes to the program the user names.
    if (matches && !wild) {
        copy_text(cmd_buffer, n, cmd_buffer_size);
        return start_program(0, 2);
    }
    return open_with_named_program(clean, n, drive);
}
