// The open-with dialog: the user names the program that opens a document.

#include <cstring>

#include "abi/trap.h"
#include "config/settings.h"
#include "fileops/info_dialogs.h"
#include "launch/command_text.h"
#include "launch/launch.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "windows/text_utils.h"

// Runs the dialog and turns its fields into a command in cmd_buffer: the folder, a backslash if it
// lacks one, the program name and .EXE when the name has no dot. It answers 1 with the command
// ready, 0 when the user leaves by another object or names no program, and the answer of
// command_too_long when an append fails, with cmd_buffer emptied first. *app depends on the typed
// extension alone.
int ask_open_with(int* app) {
    *app = 0;
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_open_with, &t);
    TreeObject* tree = static_cast<TreeObject*>(t);
    if (!tree) return 0;
    int16_t exit = run_dialog(tree, obj_open_with_program_name, help_open_with, 1);
    if (exit >= 0) tree[exit].object_state &= int16_t(~st_selected);
    if (exit != obj_open_with_start) return 0;

    char folder[cmd_buffer_size], field[16], name[16];
    get_object_text(tree, obj_open_with_program_folder, folder, sizeof folder);
    get_object_text(tree, obj_open_with_program_name, field, sizeof field);
    field_to_name(field, name);
    if (!name[0]) return 0;
    // The extension field starts at position 8 of the 8+3 form.
    char ext[4] = {0};
    // A field of "EDIT    APP" gives ext "APP" and sets *app to 1; with eight characters or fewer
    // ext stays empty and *app is 0.
    if (text_length(field) > 8) {
        int n = 0;
        for (const char* p = field + 8; *p && n < 3; ++p)
            if (*p != ' ') ext[n++] = char(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    }
    *app = std::strcmp(ext, "APP") == 0;

    cmd_buffer[0] = 0;
    int ok = 1;
    // '@' (or nothing) names no folder: the program is looked for.
    if (folder[0] && folder[0] != '@') {
        ok &= append_text_bounded(cmd_buffer, folder, cmd_buffer_size);
        int len = text_length(cmd_buffer);
        if (cmd_buffer[len - 1] != '\\') ok &= append_text_bounded(cmd_buffer, "\\", cmd_buffer_size);
    }
    ok &= append_text_bounded(cmd_buffer, name, cmd_buffer_size);
    if (!find_char(name, '.')) ok &= append_text_bounded(cmd_buffer, ".EXE", cmd_buffer_size);
    if (!ok) {
        cmd_buffer[0] = 0;
        return command_too_long();
    }
    return 1;
}
