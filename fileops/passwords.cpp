// File and folder passwords: the prompts the DOS layer's retries call, the
// item password command and the default password.
//
// The typed password lives only in remembered_password, for one user
// action; it never reaches the settings file or the screen.
#include "fileops/passwords.h"

#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/menus.h"
#include "core/navigation.h"
#include "fileops/engine.h"
#include "fileops/info_dialogs.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "toolkit/graphics.h"
#include "tree/drive_tree.h"
#include "windows/listing.h"
#include "windows/records.h"
#include "windows/text_utils.h"

// Puts a typed password either into a path, after a ';' and blank-padded to eight, or into
// transfer_password for a DOS call that protects an item or sets the default. The two prompts
// installed as hooks change the caller's path in place and answer whether to go on with it. A
// first attempt may reuse remembered_password without a dialog; a later one shows the prompt. The
// commands run their own dialogs, and every dialog passes through exit_of and then read_password,
// so its field is emptied before the exit is acted on.
constexpr int password_length = 8;

// Kept without padding; an empty string means nothing is remembered, so an empty answer to the
// prompt is not reused.
static char remembered_password[password_length + 1];
// Each stays 1 from attempt 0 until its prompt is first shown, so the try-again line depends on
// whether the user has been asked, not on the attempt number.
static uint8_t folder_first_attempt, file_first_attempt;
// The padded password handed to DOS 43h/3, which reads it at the transfer
// address.
static char transfer_password[password_length + 1];

void forget_remembered_password() { fill_bytes(remembered_password, 0, sizeof remembered_password); }

int strip_password(char* path) {
    char* last = find_last_char_dbcs(path, '\\');
    // Searching from the last '\' leaves the passwords of earlier folders alone: C:\A;X\B;Y
    // becomes C:\A;X\B.
    char* semi = find_char_dbcs(last ? last : path, ';');
    if (semi) *semi = 0;
    return text_length(path);
}

// Blank-padded to exactly eight characters, as DOS takes it.
static void pad_password(const char* password, char* out) {
    int n = 0;
    // A null password counts as empty and gives eight blanks; anything past the eighth character
    // is dropped.
    for (; password && password[n] && n < password_length; ++n) out[n] = password[n];
    for (; n < password_length; ++n) out[n] = ' ';
    out[password_length] = 0;
}

int append_password(char* path, const char* password) {
    int n = strip_password(path);
    // The end mark lands at path[n + 9], so the caller's buffer must hold dos_max_path + 1 bytes.
    if (n + 1 + password_length > dos_max_path) return 0;
    path[n] = ';';
    pad_password(password, path + n + 1);
    return 1;
}

static TreeObject* tree_at(int16_t index) {
    // Starts null so that the callers' test holds if the lookup stores nothing.
    void* t = nullptr;
    wm_resource_address(rt_tree, index, &t);
    return static_cast<TreeObject*>(t);
}

static void show_if(TreeObject* tree, int16_t obj, int on) {
    if (on)
        tree[obj].object_flags &= uint16_t(~fl_hidden);
    else
        tree[obj].object_flags |= fl_hidden;
}

// Typed text without the blanks that pad it.  The field is emptied at
// once, so that no password stays in the tree, also after a cancel.
static void read_password(TreeObject* tree, int16_t obj, char* out) {
    get_object_text(tree, obj, out, password_length + 1);
    set_object_text(tree, obj, "");
    int n = text_length(out);
    while (n > 0 && out[n - 1] == ' ') out[--n] = 0;
}

static int16_t exit_of(TreeObject* tree, int16_t exit) {
    // The top bit is cleared so that the result compares equal to plain object numbers. The exit
    // button is then deselected, or it would still be selected when the tree is next used.
    exit &= 0x7FFF;
    if (exit > 0) tree[exit].object_state &= uint16_t(~st_selected);
    return exit;
}

// Characters of the item line that fit the prompt; a longer path keeps its
// drive and its end around "...".
constexpr int shown_max = 54;

static void shorten(const char* text, char* out) {
    int n = text_length(text);
    if (n <= shown_max) {
        copy_text(out, text, shown_max + 1);
        return;
    }
    // The tail is 54 - 3 - 3 = 48, so a 60-character text keeps characters 0 to 2 and 12 to 59
    // around the dots.
    int head = 3, tail = shown_max - head - 3;
    move_bytes(out, text, head);
    move_bytes(out + head, "...", 3);
    copy_text(out + head + 3, text + n - tail, tail + 1);
}

static int prompt(char* path, const char* shown, uint8_t* first_attempt, int folder) {
    TreeObject* tree = tree_at(tree_password_prompt);
    if (!tree) return 0;
    // Holds a blank on each side of the shortened text and the end mark: 1 + 54 + 1 + 1 = 57.
    char item[shown_max + 3];
    char cut[shown_max + 1];
    shorten(shown, cut);
    item[0] = ' ';
    copy_text(item + 1, cut, shown_max + 1);
    append_text(item, " ");
    set_object_text(tree, obj_password_prompt_item_path, item);
    // The tree is reused, so without this the object would keep the width of the previous item.
    tree[obj_password_prompt_item_path].w = int16_t(text_length(item) * screen_metrics.char_w);
    set_object_text(tree, obj_password_prompt_password, "");
    show_if(tree, obj_password_prompt_folder_caption, folder);
    show_if(tree, obj_password_prompt_file_caption, !folder);
    show_if(tree, obj_password_prompt_try_again, !*first_attempt);
    *first_attempt = 0;

    int16_t exit = exit_of(tree, run_dialog(tree, obj_password_prompt_password, help_password_prompt, 1));
    char typed[password_length + 1];
    read_password(tree, obj_password_prompt_password, typed);
    if (exit == obj_password_prompt_cancel) return 0;
    if (!append_password(path, typed)) return 0;
    // Remembered only once the path has taken it, so a cancelled or oversized answer leaves the
    // earlier password in place.
    copy_text(remembered_password, typed, sizeof remembered_password);
    return 1;
}

// A remembered password serves a first attempt only where the path already
// carries one, so that one typed password is not sent to unrelated items.
static int use_remembered(char* path) {
    return remembered_password[0] && find_char_dbcs(path, ';') && append_password(path, remembered_password);
}

int ask_folder_password(char* path, int attempt) {
    if (attempt == 0) {
        folder_first_attempt = 1;
        // No prompt was shown on this way out, so the flag stays 1: if the caller comes back with
        // attempt 1, the first dialog still opens without the try-again line.
        if (use_remembered(path)) return 1;
    }
    // Every password part is left out of what the prompt shows.
    char shown[dos_path_size];
    // A ';' starts a password part and the next '\' ends it, so C:\A;X\B is shown as C:\A\B.
    int n = 0, in_password = 0;
    for (const char* p = path; *p && n < dos_max_path; ++p) {
        if (*p == ';') in_password = 1;
        if (*p == '\\') in_password = 0;
        if (!in_password) shown[n++] = *p;
    }
    shown[n] = 0;
    return prompt(path, shown, &folder_first_attempt, 1);
}

int ask_file_password(char* path, int attempt) {
    // Stripping first means that a ';' found by use_remembered belongs to a folder earlier in the
    // path. The path also stays stripped when the prompt is cancelled.
    strip_password(path);
    if (attempt == 0) {
        file_first_attempt = 1;
        if (use_remembered(path)) return 1;
    }
    char* last = find_last_char_dbcs(path, '\\');
    return prompt(path, last ? last + 1 : path, &file_first_attempt, 0);
}

// The initialiser goes by position, and both prompts have the same signature, so swapping them
// would still compile.
void install_password_prompts() { password_hooks = {ask_folder_password, ask_file_password, strip_password}; }

// Repeats the level in the three low hex digits and sets the top bit: 13 gives 0xD + 0xD0 + 0xD00
// + 0x8000 = 0x8DDD, and 5 gives 0x8555.
uint16_t password_mode(int level) { return uint16_t(level + level * 16 + level * 256 + 0x8000); }

// Nothing is put between the two parts, so folder must already end in '\'.
static int item_path(const char* folder, const char* name, char* out) {
    copy_text(out, folder, dos_path_size);
    return append_text_bounded(out, name, dos_path_size);
}

static int set_password_mode(const char* folder, const char* name, const char* password, uint16_t mode) {
    char path[dos_path_size];
    if (!item_path(folder, name, path)) return 0;
    pad_password(password, transfer_password);
    // The transfer address is borrowed for this call only; if it were not put back, later
    // transfers could land in the password buffer.
    void* saved = get_transfer_address();
    set_transfer_address(transfer_password);
    file_attributes(path, 3, mode);
    set_transfer_address(saved);
    fill_bytes(transfer_password, 0, sizeof transfer_password);
    return !dos_regs.carry;
}

int set_item_password(const char* folder, const char* name, const char* password, int level) {
    return set_password_mode(folder, name, password, password_mode(level));
}

int remove_item_password(const char* folder, const char* name) {
    // Mode 0 is passed as it is, because password_mode(0) would give 0x8000.
    return set_password_mode(folder, name, "", 0);
}

uint16_t get_item_password_mode(const char* folder, const char* name) {
    char path[dos_path_size];
    // A path that does not fit answers 0, which file_password reads as an unprotected file.
    if (!item_path(folder, name, path)) return 0;
    return file_attributes(path, 2, 0);
}

int set_default_password(const char* password) {
    pad_password(password, transfer_password);
    call_dos(0x4454, transfer_password);
    fill_bytes(transfer_password, 0, sizeof transfer_password);
    return !dos_regs.carry;
}

static void select_if(TreeObject* tree, int16_t obj, int on) {
    if (on)
        tree[obj].object_state |= st_selected;
    else
        tree[obj].object_state &= uint16_t(~st_selected);
}

static int is_selected(const TreeObject* tree, int16_t obj) {
    return (tree[obj].object_state & st_selected) != 0;
}

static void file_password(const char* folder, const char* name) {
    TreeObject* tree = tree_at(tree_file_password);
    if (!tree) return;
    uint16_t mode = get_item_password_mode(folder, name);
    // The low hex digit holds the level. Levels 0 and 1 have neither bit 4 nor bit 8, so an
    // unprotected file also opens with this choice selected.
    select_if(tree, obj_file_password_protect_delete, !(mode & 0x4) && !(mode & 0x8));
    select_if(tree, obj_file_password_protect_change, (mode & 0xF) == 5);
    select_if(tree, obj_file_password_protect_read, (mode & 0xF) == 13);
    char field[16];
    name_to_field(name, field);
    set_object_text(tree, obj_file_password_file_name, field);
    set_object_text(tree, obj_file_password_password, "");
    int16_t exit = exit_of(tree, run_dialog(tree, obj_file_password_password, help_file_password, 1));
    char typed[password_length + 1];
    read_password(tree, obj_file_password_password, typed);
    if (exit == obj_file_password_cancel) return;
    int level = is_selected(tree, obj_file_password_protect_change)   ? 5
                : is_selected(tree, obj_file_password_protect_delete) ? 1
                                                                      : 0;
    // 13 is 8 + 4 + 1 and contains the bits of 5 and 1, so read protection gives 13 whatever was
    // chosen above.
    if (is_selected(tree, obj_file_password_protect_read)) level |= 13;
    if (exit == obj_file_password_set && typed[0])
        set_item_password(folder, name, typed, level);
    else
        remove_item_password(folder, name);
}

// Offers no choice of level: a folder is always given 13, which becomes mode 0x8DDD.
static void folder_password(char* path_spec, const char* folder, const char* name) {
    TreeObject* tree = tree_at(tree_folder_password);
    if (!tree) return;
    enter_folder(path_spec);
    char field[16];
    name_to_field(name, field);
    set_object_text(tree, obj_folder_password_folder_name, field);
    set_object_text(tree, obj_folder_password_password, "");
    int16_t exit = exit_of(tree, run_dialog(tree, obj_folder_password_password, help_folder_password, 1));
    char typed[password_length + 1];
    read_password(tree, obj_folder_password_password, typed);
    if (exit == obj_folder_password_cancel) return;
    // As for a file, an empty password removes the protection rather than
    // protecting the folder with eight blanks.
    if (exit == obj_folder_password_set && typed[0])
        set_item_password(folder, name, typed, 13);
    else
        remove_item_password(folder, name);
}

int password_command(int16_t object) {
    DirWindow* w = find_window(current_window);
    FileEntry* e = nullptr;
    void* a = w ? entry_for_object(w, object, &e, nullptr) : nullptr;
    // An object without an entry, or a window without a listing, answers 0 before any dialog
    // opens.
    if (!a || !e || !w->listing) return 0;
    if (w->kind & kind_tree_half) set_tree_listing_dir(w->listing);
    char spec[dos_path_size];
    copy_text(spec, w->listing->path_spec, sizeof spec);
    // The folder of the listing, up to and including its last '\'.
    char folder[dos_path_size];
    copy_text(folder, spec, sizeof folder);
    char* last = find_last_char_dbcs(folder, '\\');
    if (!last) return 0;
    // Cutting after the '\' keeps the ending that item_path relies on: C:\DOCS\*.* gives C:\DOCS\.
    last[1] = 0;
    int kind = assignment_type(a);
    if (kind == rule_files || kind == rule_exe_icon)
        file_password(folder, e->name);
    else if (kind == rule_folders && !(e->attributes & attr_parent_item))
        folder_password(spec, folder, e->name);
    else
        return 0;
    // Reached after a cancel as well, since the dialogs report nothing back; the answer 1 means
    // the item was of a kind that takes a password.
    refresh_drive_windows(w);
    return 1;
}

int default_password_command() {
    TreeObject* tree = tree_at(tree_default_password);
    if (!tree) return 0;
    set_object_text(tree, obj_default_password_password, "");
    int16_t exit = exit_of(tree, run_dialog(tree, obj_default_password_password, help_default_password, 1));
    char typed[password_length + 1];
    read_password(tree, obj_default_password_password, typed);
    if (exit == obj_default_password_cancel) return 0;
    // The old default goes first, so any exit other than set and cancel just clears it.
    set_default_password("");
    if (exit == obj_default_password_set) set_default_password(typed);
    return 1;
}
