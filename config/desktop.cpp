// Loading and saving the desktop state.
#include "config/desktop.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aux/schemes.h"
#include "aux/tasks.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "imaging/bitmaps.h"
#include "imaging/icons.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

uint8_t confirm_copy;
uint8_t confirm_delete;
uint8_t confirm_replace;
uint8_t double_click_speed;
uint8_t menu_drop_mode;
uint8_t save_on_exit;
uint8_t task_switching;
uint8_t picture_mode;
char desktop_picture[picture_name_size];
char saver_picture[picture_name_size];
int16_t scheme_count = 2;
// -1 stands for no current scheme and is also the lowest value read_scheme_keys lets through.
int16_t current_scheme = -1;
DesktopGrid desktop_grid;

constexpr int name_size = 256;
constexpr int value_size = 257;
// Room for an application line: a name, a 64-character path and ten masks.
constexpr int icon_line_read = 255;
constexpr int line_size = pattern_pool_size + 32;

// The open help file while the state is read or written.
static int help_file;

static const char* help_name(int index, char* out);
static int read_key(int handle, int32_t body, int key, char* value);
static int read_number_key(int handle, int32_t body, int key, int* out);
static void read_desktop_section(int handle);
static int read_window_section(int handle, int panel);
static void walk_icon_section(int handle, void (*take)(char* line, int32_t at));
static void cut_comment(char* line);
static int is_comment_line(const char* line);
static void read_icon_line(char* line, int32_t at);
static void read_icon_section(int handle);
static void read_scheme_keys(int handle);
static void add_builtin_rules();
static int clamp(int v, int lo, int hi);
static void default_panel_rect(int panel, Rect* r);
static int write_line(int handle, const char* text);
static int write_number(int handle, int key, const char* format, ...) __attribute__((format(printf, 3, 4)));
static int write_desktop_section(int handle);
static int write_window_section(int handle, int panel);
static void keep_icon_line(char* line, int32_t at);
static int write_comments(int new_file, int old_file, int upto, int* next);
static int write_icon_section(int handle, int old_file);
static void strip_passwords(const char* from, char* to, int size);
static void pending_name(char* path);

// Section and key names come from the open help file, so help_file must be set before any reader
// or writer here runs. out needs room for name_size bytes; returning it lets a call be nested in
// another's arguments.
static const char* help_name(int index, char* out) {
    copy_text(out, read_help_string(help_file, int16_t(index)), name_size);
    return out;
}

// The value of key `key` (a help string) in the section whose body starts
// at body, ended at its line end; 1 when the key is there.
static int read_key(int handle, int32_t body, int key, char* value) {
    char name[name_size];
    help_name(key, name);
    // Emptied first, so a caller that goes on without the key sees an empty string.
    value[0] = 0;
    if (!name[0] || find_key(handle, body, name) < 0) return 0;
    // find_key has left the file at the start of the value, so this read has to follow it
    // directly.
    fio_read_line(handle, value, value_size);
    return 1;
}

// *out changes only when the value begins with a number: "12 x" gives 12, while "x" gives 0 as the
// result and leaves *out alone. Callers can therefore keep their defaults.
static int read_number_key(int handle, int32_t body, int key, int* out) {
    char value[value_size];
    return read_key(handle, body, key, value) && sscanf(value, "%d", out) == 1;
}

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A key that is absent leaves its field as reset_state set it, so reset_state has to run first.
static void read_desktop_section(int handle) {
    char name[name_size];
    int32_t body = find_section(handle, help_name(help_section_desktop, name));
    if (body < 0) return;
    struct {
        int key;
        uint8_t* field;
    } flags[] = {
        {help_key_confirm_copy, &confirm_copy},       {help_key_confirm_delete, &confirm_delete},
        {help_key_confirm_replace, &confirm_replace}, {help_key_click_speed, &double_click_speed},
        {help_key_menu_drop, &menu_drop_mode},        {help_key_save_on_exit, &save_on_exit},
        {help_key_task_switching, &task_switching},
    };
    for (auto& f : flags) {
        int v;
        if (read_number_key(handle, body, f.key, &v)) *f.field = uint8_t(v);
    }
    int sound;
    // The sense is turned round: a nonzero value in the file passes 0 to sound_control, and zero
    // passes 1. write_desktop_section turns it back when saving.
    if (read_number_key(handle, body, help_key_sound, &sound)) sound_control(0, int16_t(sound ? 0 : 1), 0);

    char value[value_size];
    if (read_key(handle, body, help_key_picture, value)) {
        int mode = 0;
        char file[picture_name_size] = "";
        // "2,SKY.IMG" gives mode 2 and the name SKY.IMG. %12s can store 13 bytes with the
        // terminator, so picture_name_size must not be less than that.
        if (sscanf(value, "%d,%12s", &mode, file) < 1) mode = 0;
        picture_mode = uint8_t(clamp(mode, 0, 3));
        // Mode 0 drops the name as well, and load_settings then loads no picture.
        copy_text(desktop_picture, picture_mode ? file : "", picture_name_size);
    }
    if (read_key(handle, body, help_key_saver, value)) {
        int delay = 0;
        char file[picture_name_size] = "";
        sscanf(value, "%d,%12s", &delay, file);
        // Limited to what int8_t holds: a delay of 200 becomes 127 instead of turning negative.
        saver_delay = int8_t(clamp(delay, 0, 127));
        copy_text(saver_picture, file, picture_name_size);
    }
}

// Panel 0 takes the half rectangle itself and panel 1 the same size directly below it: with y 20
// and height 200, panel 1 starts at y 220.
static void default_panel_rect(int panel, Rect* r) {
    *r = panel_half_rect;
    if (panel == 1) r->y = int16_t(r->y + r->h);
}

// 0 when the section is missing.
static int read_window_section(int handle, int panel) {
    char base[name_size], name[name_size + 12];
    help_name(help_section_window, base);
    // The panels count from 0 but their sections from 1, so panel 0 reads the section whose name
    // ends in 1.
    snprintf(name, sizeof name, "%s%d", base, panel + 1);
    int32_t body = find_section(handle, name);
    if (body < 0) return 0;
    PanelSettings& s = panel_settings[panel];
    DirWindow& w = window_pool[panel];
    char value[value_size];
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    // All three numbers must be there, or none of them is taken.
    if (read_key(handle, body, help_key_window_scroll, value) && sscanf(value, "%d,%d,%d", &a, &b, &c) == 3) {
        s.dir_first_row = int16_t(clamp(a, 0, 32767));
        s.tree_first_char = int16_t(clamp(b, 0, 32767));
        s.tree_first_row = int16_t(clamp(c, 0, 32767));
    }
    // The rectangle stays empty when the key is missing or holds fewer than five numbers, which
    // leads to the default place further down.
    Rect r = {0, 0, 0, 0};
    int16_t tree_x = 0;
    if (read_key(handle, body, help_key_window_place, value) &&
        sscanf(value, "%d,%d,%d,%d,%d", &a, &b, &c, &d, &e) == 5) {
        // Places are stored in thousandths of the screen's width and height, so a layout saved at
        // one resolution still fits another.
        int sw = screen_metrics.screen_w, sh = screen_metrics.screen_h;
        r.x = pixels_of(clamp(a, 0, 1000), sw);
        r.y = pixels_of(clamp(b, 0, 1000), sh);
        r.w = pixels_of(clamp(c, 0, 1000), sw);
        r.h = pixels_of(clamp(d, 0, 1000), sh);
        tree_x = pixels_of(clamp(e, 0, 1000), sw);
    }
    // A width or height that comes to nothing would give a panel that cannot be seen, so the
    // default replaces the whole rectangle, tree position included.
    if (r.w <= 0 || r.h <= 0) {
        default_panel_rect(panel, &r);
        tree_x = r.x;
    }
    // What was read goes to the saved_ variables; write_window_section takes its numbers from the
    // panel settings' own rect and tree_x instead.
    saved_panel_rect[panel] = r;
    saved_tree_x[panel] = tree_x;
    int v;
    // Only two kinds can come from the file: anything but kind_dir_half counts as 0.
    if (read_number_key(handle, body, help_key_window_kind, &v))
        w.kind = int16_t(v == kind_dir_half ? kind_dir_half : 0);
    if (read_number_key(handle, body, help_key_window_text_view, &v)) w.text_view = int16_t(v ? 1 : 0);
    if (read_number_key(handle, body, help_key_window_sort_key, &v))
        w.sort_key = int16_t(clamp(v, sort_by_name, last_user_sort_key));
    if (read_key(handle, body, help_key_window_path, value)) {
        char spec[path_size] = "";
        sscanf(value, "%255s", spec);
        // "~" is what write_window_section stores for a path that starts with '@'; it comes back
        // as an empty path. The limit of 255 characters above relies on path_size being at least
        // 256.
        copy_text(s.path_spec, std::strcmp(spec, "~") == 0 ? "" : spec, path_size);
    }
    if (read_key(handle, body, help_key_window_mask, value)) {
        char mask[mask_size] = "";
        sscanf(value, "%64s", mask);
        copy_text(w.mask, mask, mask_size);
    }
    return 1;
}

// Calls `take` with each line of the open file's icon section, cut at its
// CR or LF, and the line's position.
static void walk_icon_section(int handle, void (*take)(char* line, int32_t at)) {
    char name[name_size];
    int32_t body = find_section(handle, help_name(help_section_icons, name));
    if (body < 0) return;
    // The section runs to the next line that starts with '['. That offset counts from the body, so
    // body is added to it. Without a further section the end is open, and the loop stops when a
    // seek, read or skip fails.
    int32_t next = find_line_start(handle, "[");
    int32_t end = next >= 0 ? body + next : INT32_MAX;
    int32_t at = body;
    while (at < end) {
        if (fio_seek(handle, at, 0) != at) break;
        char line[icon_line_read + 1];
        if (fio_read_line(handle, line, sizeof line) <= 0) break;
        take(line, at);
        // The line may be longer than the buffer, and take may have moved the file position. Going
        // back to the line's start lets skip_line measure its full length, so the next round
        // begins at a true line start.
        fio_seek(handle, at, 0);
        int32_t next_line = skip_line(handle);
        if (next_line < 0) break;
        at += next_line;
    }
}

// A line without its comment and trailing blanks.  '#' starts a comment at
// the start of a line or after a blank, so that file names holding '#'
// keep it.
static void cut_comment(char* line) {
    // For example, "A#1.TXT # note" is cut at the second '#', and the loop below then drops the
    // blank, leaving "A#1.TXT".
    for (int i = 0; line[i]; ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            line[i] = 0;
            break;
        }
    int len = int(strlen(line));
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t')) line[--len] = 0;
}

// Needed beside cut_comment, which turns a comment line and a blank line alike into an empty
// string; keep_icon_line has to tell the two apart.
static int is_comment_line(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    return *line == '#';
}

// The position is unused here; it is in the signature because walk_icon_section also serves
// keep_icon_line, which needs it.
static void read_icon_line(char* line, int32_t) {
    cut_comment(line);
    if (line[0]) parse_icon_line(line);
}

static void read_icon_section(int handle) {
    // Each rule goes to the head of the list: turning the rules of the file
    // round afterwards keeps the file's order, so the first of two rules
    // that match a name wins in every run and a save writes them back as
    // they were.
    IconRule* before = rule_list;
    walk_icon_section(handle, read_icon_line);
    // The turned part is joined onto the rules that were there before. With built-in rules B and
    // file rules 1 and 2, the list goes from 2, 1, B to 1, 2, B, so the user's rules are tried
    // ahead of the built-in ones.
    IconRule* turned = before;
    IconRule* r = rule_list;
    // Stopping at the old head leaves the built-in rules in their own order.
    while (r && r != before) {
        IconRule* next = r->next;
        r->next = turned;
        turned = r;
        r = next;
    }
    rule_list = turned;
    // Application entries alike (the list is empty before the section).
    AppEntry* apps = nullptr;
    for (AppEntry* a = app_list; a;) {
        AppEntry* next = a->next;
        a->next = apps;
        apps = a;
        a = next;
    }
    app_list = apps;
}

// Reads only the two numbers, with -1 allowed for the current scheme. load_settings calls
// finish_schemes later, once these are in place.
static void read_scheme_keys(int handle) {
    char name[name_size];
    int32_t body = find_section(handle, help_name(help_section_colours, name));
    if (body < 0) return;
    int v;
    if (read_number_key(handle, body, help_key_scheme_count, &v)) scheme_count = int16_t(clamp(v, 0, 32767));
    if (read_number_key(handle, body, help_key_current_scheme, &v))
        current_scheme = int16_t(clamp(v, -1, 32767));
}

// The order of the rows matters. Each new rule goes to the head of the list, so the program
// patterns, added after the "*.*" row for files, are met before it; the other way round "*.*"
// would match every program first.
static void add_builtin_rules() {
    static const struct {
        uint8_t type, flags;
        const char* pattern;
        uint8_t slot;
    } rows[] = {
        {rule_files, rule_builtin, "*.*", 71},
        {rule_folders, rule_builtin, "*.*", 3},
        {rule_files, rule_builtin | rule_programs, "*.EXE,*.BAT,*.COM,*.APP", 4},
    };
    for (const auto& row : rows) {
        IconRule* r = add_rule();
        // With no rule left to hand out, the remaining rows and the drive rules are given up.
        if (!r) return;
        r->type = row.type;
        r->flags = row.flags;
        r->pattern = pool_string(row.pattern);
        r->slot = row.slot;
    }
    // The current drive is noted before the drives are examined and selected again at the end, so
    // that loading does not change it.
    int saved_drive = fio_current_drive();
    int drives = fio_drive_count();
    // Indexed by drive kind: kind 0 gets slot 1, kind 1 slot 0 and kind 2 slot 2. The range check
    // in the loop keeps other kinds from reading past the table; such drives get no rule.
    static const uint8_t slot_of_kind[] = {1, 0, 2};
    for (int d = 0; d < drives && d < 26; ++d) {
        int kind = fio_drive_kind(d);
        if (kind < 0 || kind > 2) continue;
        IconRule* r = add_rule();
        if (!r) break;
        char letter[2] = {char('A' + d), 0};
        r->type = rule_drive;
        r->flags = rule_drive_flag;
        r->pattern = pool_string(letter);
        r->slot = slot_of_kind[kind];
    }
    fio_select_drive(saved_drive);
}

// Every value the file may set starts as it is when the file does not set
// it: the shell may be started again in the same process.
static void reset_state() {
    confirm_copy = confirm_delete = confirm_replace = 0;
    double_click_speed = menu_drop_mode = save_on_exit = task_switching = 0;
    picture_mode = 0;
    desktop_picture[0] = saver_picture[0] = 0;
    saver_delay = 0;
    scheme_count = 2;
    current_scheme = -1;
    // The window manager must let go of the picture before its memory is freed. Clearing the
    // pointer keeps a later reset from freeing it again.
    if (current_picture) {
        wm_set_backdrop(nullptr);
        free_bitmap(current_picture);
        current_picture = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        PanelSettings& s = panel_settings[i];
        s.dir_first_row = s.tree_first_char = s.tree_first_row = 0;
        s.path_spec[0] = 0;
        DirWindow& w = window_pool[i];
        w.kind = w.text_view = w.sort_key = 0;
        w.mask[0] = 0;
    }
}

// Every name the settings file is read and written with: a help file that
// lacks one, spells one twice or holds other than printable characters
// would make the next save write nameless or wrong lines.
static int help_names_sound(int handle) {
    static const int16_t names[] = {
        help_section_desktop,     help_key_confirm_copy, help_key_confirm_delete, help_key_confirm_replace,
        help_key_click_speed,     help_key_menu_drop,    help_key_save_on_exit,   help_key_task_switching,
        help_key_sound,           help_key_picture,      help_key_saver,          help_section_window,
        help_key_window_scroll,   help_key_window_place, help_key_window_kind,    help_key_window_text_view,
        help_key_window_sort_key, help_key_window_path,  help_key_window_mask,    help_section_icons,
        help_section_colours,     help_key_scheme_count, help_key_current_scheme, help_key_scheme,
        help_element_background,  help_element_frame,    help_element_title,      help_element_menu_bar,
        help_element_dialog,      help_element_button,   help_element_highlight,  help_section_notes,
    };
    constexpr int count = int(sizeof names / sizeof names[0]);
    constexpr int longest = 32;
    // The names accepted so far, each later one being compared with them. A name of 33 characters
    // is refused above, so an accepted one fits with its terminator.
    static char seen[count][longest + 1];
    for (int i = 0; i < count; ++i) {
        const char* text = read_help_string(int16_t(handle), names[i]);
        int len = int(strlen(text));
        if (len == 0 || len > longest) return 0;
        for (int j = 0; j < len; ++j) {
            uint8_t c = uint8_t(text[j]);
            // Blanks and control characters are refused, and so are '=', '[' and ']', which
            // separate keys from values and mark section headers.
            if (c <= ' ' || c >= 0x7F || c == '=' || c == '[' || c == ']') return 0;
        }
        for (int j = 0; j < i; ++j)
            if (std::strcmp(seen[j], text) == 0) return 0;
        copy_text(seen[i], text, sizeof seen[i]);
    }
    return 1;
}

// Returns 1 when the settings were read and 0 when there is no settings file. -2 means the help
// file is missing or its names are unusable, -5 that the settings file is too large and -6 that it
// cannot be read; a load_icons result other than 1 is passed on. Each way out after the help file
// was opened closes it.
int load_settings() {
    reset_state();
    reset_rules();
    // Built-in rules have to be in the list before the file is read, since read_icon_section puts
    // the file's rules in front of what it finds there.
    add_builtin_rules();
    help_file = open_config_file(cfg_open, file_help, 0);
    if (!help_file) return -2;
    if (!help_names_sound(help_file)) {
        fio_close(help_file);
        help_file = 0;
        return -2;
    }
    int icons = load_icons();
    if (icons != 1) {
        fio_close(help_file);
        help_file = 0;
        return icons;
    }
    // The pending copy, written by a save made while a launch was pending, is preferred. Only when
    // it is missing is the ordinary file tried; a pending copy that is too large or unreadable
    // ends the load with its own code.
    int h = open_config_file(cfg_open | cfg_pending, file_settings, 0);
    if (!h && config_open_result == cfg_missing) h = open_config_file(cfg_open, file_settings, 0);
    if (!h) {
        fio_close(help_file);
        help_file = 0;
        if (config_open_result == cfg_too_large) return -5;
        if (config_open_result == cfg_unreadable) return -6;
        return 0;
    }
    // Both panels get default places first, because a missing window section sets nothing. If the
    // first section is missing, the second is not looked for.
    for (int i = 0; i < 2; ++i) {
        default_panel_rect(i, &saved_panel_rect[i]);
        saved_tree_x[i] = saved_panel_rect[i].x;
    }
    read_desktop_section(h);
    for (int i = 0; i < 2; ++i)
        if (!read_window_section(h, i)) break;
    read_icon_section(h);
    read_scheme_keys(h);
    fio_close(h);
    fio_close(help_file);
    help_file = 0;

    // A picture that cannot be shown this time keeps its mode and name, so
    // that the next save does not forget the user's choice.
    if (desktop_picture[0]) {
        MemoryForm* form = load_bitmap(desktop_picture, 0);
        if (form) {
            // The mode travels inside the form, so it is set before the form becomes the backdrop.
            form->reserved[0] = picture_mode;
            wm_set_backdrop(form);
        }
        // Null when loading failed, in which case reset_state has nothing to free.
        current_picture = form;
    }
    finish_schemes();
    // Twelve characters wide, enough for an 8.3 name such as "FILENAME.TXT".
    desktop_grid.icon_cell_w = int16_t(12 * screen_metrics.small_cell_w);
    // Slot 0 gives the height for the whole grid. A 32-pixel icon over an 8-pixel text line makes
    // a cell of 43; without an image the icon part counts as 0.
    int16_t icon_h = icon_slots[0].image_form ? icon_slots[0].image_form->height : 0;
    desktop_grid.icon_cell_h = int16_t(icon_h + screen_metrics.small_cell_h + 3);
    // The pending copy serves one start only. It is removed after everything has been read, so the
    // next start uses the ordinary file.
    open_config_file(cfg_open | cfg_delete | cfg_pending, file_settings, 0);
    return 1;
}

// Gives 1 only when the whole text was written. It adds no line end; callers write "\r\n"
// themselves.
static int write_line(int handle, const char* text) {
    int n = int(strlen(text));
    return fio_write(handle, text, n) == n;
}

// Takes any printf format, so paths and lists of numbers go through it too. write_key_value
// reports success as 0, which is turned into 1 here to suit the ok chains.
static int write_number(int handle, int key, const char* format, ...) {
    char name[name_size], value[value_size];
    help_name(key, name);
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof value, format, args);
    va_end(args);
    return write_key_value(handle, name, value) == 0;
}

// The writes are chained through ok: after the first failure nothing more is written, and
// save_settings discards the new file.
static int write_desktop_section(int handle) {
    char name[name_size];
    int ok = write_section_header(handle, help_name(help_section_desktop, name)) == 0;
    ok = ok && write_number(handle, help_key_confirm_delete, "%d", confirm_delete);
    ok = ok && write_number(handle, help_key_confirm_copy, "%d", confirm_copy);
    ok = ok && write_number(handle, help_key_click_speed, "%d", double_click_speed);
    ok = ok && write_number(handle, help_key_confirm_replace, "%d", confirm_replace);
    ok = ok && write_number(handle, help_key_menu_drop, "%d", menu_drop_mode);
    ok = ok && write_number(handle, help_key_save_on_exit, "%d", save_on_exit);
    ok = ok && write_number(handle, help_key_task_switching, "%d", task_switching);
    // Asks for the sound state with -1 and stores 1 when the answer is 0, the reverse of what
    // read_desktop_section does.
    ok = ok && write_number(handle, help_key_sound, "%d", sound_control(0, -1, 0) == 0 ? 1 : 0);
    if (picture_mode == 0)
        ok = ok && write_number(handle, help_key_picture, "%d", 0);
    else
        ok = ok && write_number(handle, help_key_picture, "%d,%s", picture_mode, desktop_picture);
    ok = ok && write_number(handle, help_key_saver, "%d,%s", saver_delay, saver_picture);
    return ok && write_line(handle, "\r\n");
}

// Password parts (';' up to the next '\') never reach the file.
static void strip_passwords(const char* from, char* to, int size) {
    // "A:\DIR;PW\X.TXT" becomes "A:\DIR\X.TXT": the ';' starts the skipping, and the '\' ends it
    // and is itself copied.
    int j = 0, skipping = 0, state = 0;
    for (int i = 0; from[i] && j < size - 1; ++i) {
        // Follows two-byte characters, so that a second byte with the value of '\' or ';' is not
        // taken for a separator.
        state = fio_dbcs_state(uint8_t(from[i]), state);
        if (state == 0 && from[i] == ';')
            skipping = 1;
        else if (state == 0 && from[i] == '\\')
            skipping = 0;
        if (!skipping) to[j++] = from[i];
    }
    to[j] = 0;
}

static int write_window_section(int handle, int panel) {
    char base[name_size], name[name_size + 12];
    help_name(help_section_window, base);
    snprintf(name, sizeof name, "%s%d", base, panel + 1);
    const PanelSettings& s = panel_settings[panel];
    const DirWindow& w = window_pool[panel];
    int sw = screen_metrics.screen_w, sh = screen_metrics.screen_h;
    char spec[path_size];
    // A path that starts with '@' is not stored itself; the "~" put in its place reads back as an
    // empty path.
    if (s.path_spec[0] == '@')
        copy_text(spec, "~", sizeof spec);
    else
        strip_passwords(s.path_spec, spec, sizeof spec);
    int ok = write_section_header(handle, name) == 0;
    ok = ok && write_number(handle, help_key_window_scroll, "%d,%d,%d", s.dir_first_row, s.tree_first_char,
                            s.tree_first_row);
    // The reverse of the reading side: pixels become thousandths of the screen, in the order x, y,
    // width, height, tree position.
    ok = ok && write_number(handle, help_key_window_place, "%d,%d,%d,%d,%d", per_mille_of(s.rect.x, sw),
                            per_mille_of(s.rect.y, sh), per_mille_of(s.rect.w, sw),
                            per_mille_of(s.rect.h, sh), per_mille_of(s.tree_x, sw));
    ok = ok && write_number(handle, help_key_window_kind, "%d", w.kind);
    ok = ok && write_number(handle, help_key_window_text_view, "%d", w.text_view);
    ok = ok && write_number(handle, help_key_window_sort_key, "%d", w.sort_key);
    ok = ok && write_number(handle, help_key_window_path, "%s", spec);
    // An empty mask is written as "*.*", so the key has a value in the file.
    ok = ok && write_number(handle, help_key_window_mask, "%s", w.mask[0] ? w.mask : "*.*");
    return ok && write_line(handle, "\r\n");
}

// The comment lines of the icon section of the file being replaced, each
// with the rule line it stood before, so that a save keeps them where they
// are.  Comment lines beyond kept_comments_size are not kept; a rule line
// longer than a line read never matches, so its comments move down to the
// next rule that does.
constexpr int kept_comments_size = 128;
static struct {
    int16_t rules;     // rule lines seen
    int16_t comments;  // comment lines kept
    int32_t comment_at[kept_comments_size];
    int16_t comment_before[kept_comments_size];  // index of the rule line below; `rules` for none
    char rule_text[rule_pool_size][icon_line_read + 1];
    // Set once a written rule has claimed the old line, so that two identical rules claim two
    // different lines and each keeps its own comments.
    uint8_t rule_used[rule_pool_size];
} kept;

// Only the position of a comment is stored; write_comments reads the text again, so the old file
// must stay open until the section is written. Blank lines are neither kept nor counted.
static void keep_icon_line(char* line, int32_t at) {
    if (is_comment_line(line)) {
        if (kept.comments >= kept_comments_size) return;
        kept.comment_at[kept.comments] = at;
        kept.comment_before[kept.comments++] = kept.rules;
        return;
    }
    cut_comment(line);
    if (!line[0]) return;
    // Text is stored only while there is room, but the count goes on, so the comment indexes still
    // follow the file's order.
    if (kept.rules < rule_pool_size) copy_text(kept.rule_text[kept.rules], line, icon_line_read + 1);
    ++kept.rules;
}

// Writes the kept comments from *next on that stood before rule line
// `upto` or an earlier one.
static int write_comments(int new_file, int old_file, int upto, int* next) {
    int ok = 1;
    // *next only moves forward, so no comment is written twice, however often this is called for
    // one section.
    for (; ok && *next < kept.comments && kept.comment_before[*next] <= upto; ++*next) {
        char line[icon_line_read + 1];
        // A comment that cannot be read back is passed over and does not make the save fail.
        if (fio_seek(old_file, kept.comment_at[*next], 0) != kept.comment_at[*next] ||
            fio_read_line(old_file, line, sizeof line) <= 0)
            continue;
        ok = write_line(new_file, line) && write_line(new_file, "\r\n");
    }
    return ok;
}

static int write_icon_section(int handle, int old_file) {
    // The record is static and still holds the last save's lines, so it is cleared before the old
    // file is walked.
    std::memset(&kept, 0, sizeof kept);
    walk_icon_section(old_file, keep_icon_line);
    int known = kept.rules < rule_pool_size ? kept.rules : rule_pool_size;
    int next = 0;
    char name[name_size];
    int ok = write_section_header(handle, help_name(help_section_icons, name)) == 0;
    // What stood above the first rule is the section's head and stays there.
    ok = ok && write_comments(handle, old_file, 0, &next);
    for (const IconRule* r = rule_list; ok && r; r = r->next) {
        // Built-in and drive rules are made anew by add_builtin_rules at each load; writing them
        // would double them.
        if ((r->flags & rule_builtin) || r->type == rule_drive || !r->pattern) continue;
        // Slots up to 3 + ico_count are named as ICO icons, those above as ICF.
        const char* extension = r->slot > 3 + ico_count ? "ICF" : "ICO";
        char line[line_size];
        snprintf(line, sizeof line, "%d:%s=%s.%s", r->type, r->pattern, icon_slots[r->slot].name, extension);
        // The comments above this rule's old line, and those of rules that
        // went, come before it.
        for (int i = 0; i < known; ++i)
            if (!kept.rule_used[i] && std::strcmp(kept.rule_text[i], line) == 0) {
                kept.rule_used[i] = 1;
                // Suppose the old file held a comment, rule A, a second comment and rule B, and A
                // is gone. The first comment was written as the section's head; B matches index 1,
                // so the second one is written here, just above B.
                ok = write_comments(handle, old_file, i, &next);
                break;
            }
        ok = ok && write_line(handle, line) && write_line(handle, "\r\n");
    }
    // Application entries follow the rules, as lines of type 4.
    for (const AppEntry* a = app_list; ok && a; a = a->next) {
        // Entries without a name or with a slot outside the icon table cannot be written as a line
        // and are left out.
        if (!a->name || a->slot >= icon_slot_count) continue;
        char path[path_size], line[line_size];
        strip_passwords(a->program_path ? a->program_path : "", path, sizeof path);
        snprintf(line, sizeof line, "%d:%s=%s.ICO;%s;%s", rule_application, a->name, icon_slots[a->slot].name,
                 path, a->doc_patterns ? a->doc_patterns : "");
        ok = write_line(handle, line) && write_line(handle, "\r\n");
    }
    // Whatever is still unwritten, such as comments below the last rule, closes the section.
    ok = ok && write_comments(handle, old_file, kept.rules, &next);
    return ok && write_line(handle, "\r\n");
}

// The pending-launch copy: the file part's extension becomes ".$$$".
static void pending_name(char* path) {
    // The dot is looked for only after the last '\', so a folder name with a dot is left alone.
    char* slash = strrchr(path, '\\');
    char* dot = strrchr(slash ? slash : path, '.');
    // The five bytes are ".$$$" and its terminator, and they must fit in the path buffer.
    // "C:\X.INF" becomes "C:\X.$$$"; a file name without a dot stays as it is.
    if (dot && (dot - path) + 5 <= path_buffer_size) std::memcpy(dot, ".$$$", 5);
}

// Writes the state to a new file beside the old one and swaps it in only when every section and
// the close succeeded. The old file must be there to read from, since the icon comments, colour
// schemes and notes are carried over from it.
void save_settings() {
    help_file = open_config_file_retry(cfg_open, file_help, 0, str_disk_shell_file);
    if (!help_file) return;
    // The same check as on loading: with unusable names nothing is written, and the old settings
    // stay.
    if (!help_names_sound(help_file)) {
        fio_close(help_file);
        help_file = 0;
        return;
    }
    int old_file = open_config_file(cfg_open, file_settings, 0);
    if (!old_file) {
        char name[path_buffer_size];
        copy_text(name, get_resource_string(file_settings), sizeof name);
        char shown[path_buffer_size];
        copy_text(shown, name, sizeof shown);
        // The alert appears only when the settings file can be found but was not opened. With no
        // file at all the save ends quietly.
        if (wm_shell_find(name)) help_alert_text(alert_buttons(1), alert_cannot_write, shown);
        fio_close(help_file);
        help_file = 0;
        return;
    }
    char target[path_buffer_size];
    // path_buffer is shared, so the path of the settings file just opened is copied before other
    // calls can use the buffer.
    copy_text(target, path_buffer, sizeof target);
    if (launch_pending) pending_name(target);

    // The new state goes to a file of its own; the old file is replaced
    // only once the new one is complete.
    char fresh[path_buffer_size];
    int new_file = fio_create_beside(target, fresh, sizeof fresh);
    int ok = new_file != 0;
    if (ok) {
        char name[name_size];
        ok = write_desktop_section(new_file) && write_window_section(new_file, 0) &&
             write_window_section(new_file, 1) && write_icon_section(new_file, old_file);
        ok = ok && copy_section(help_name(help_section_colours, name), old_file, new_file);
        ok = ok && copy_section(help_name(help_section_notes, name), old_file, new_file);
        // A failed close counts as a failed write, because the last data may only reach the disk
        // then.
        if (!fio_close(new_file)) ok = 0;
    }
    // Closed before the replacement, and only now, because the sections above still read from it.
    fio_close(old_file);
    if (ok) ok = fio_replace(fresh, target);
    if (!ok) {
        // An incomplete new file is removed, so a failed save leaves nothing beside the settings.
        if (new_file) fio_delete(fresh);
        help_alert_text(alert_buttons(1), alert_cannot_write, target);
    } else {
        char section[name_size], key[name_size], value[16];
        // The colour section was copied as it stood, with the old current scheme in it, so that
        // one key is brought up to date after the swap.
        help_name(help_section_colours, section);
        help_name(help_key_current_scheme, key);
        snprintf(value, sizeof value, "%d", current_scheme);
        set_profile_value(file_settings, section, key, value);
    }
    fio_close(help_file);
    help_file = 0;
    // Done whether or not the settings could be written, but not reached by the early returns
    // above.
    save_task_memory();
}
