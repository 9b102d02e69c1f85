// The desktop state the settings file keeps, the icon rules and
// application entries that decide each item's icon and how it opens, and
// the two operations that move the state between memory and the file.
#pragma once

#include <cstdint>

struct FileEntry;

// One icon assignment by name pattern.
struct IconRule {
    IconRule* next;
    uint8_t flags;
    uint8_t type;   // rule_files, rule_folders, rule_drive, rule_exe_icon
    char* pattern;  // in pattern_pool: a mask list, or a drive letter
    uint8_t slot;
};

// One installed application (built by the configuration dialogs).
struct AppEntry {
    AppEntry* next;
    uint8_t flags;
    uint8_t type;  // always rule_application
    char* name;
    uint8_t slot;
    uint8_t doc_slot;
    char* program_path;
    char* doc_patterns;
};

enum : uint8_t {
    rule_files = 0,
    rule_folders = 1,
    rule_drive = 2,
    rule_application = 4,
    rule_exe_icon = 5,
};
enum : uint8_t { rule_builtin = 0x80, rule_programs = 0x02, rule_drive_flag = 0x01 };

constexpr int rule_pool_size = 90;
constexpr int app_pool_size = 100;
constexpr int pattern_pool_size = 1024;
constexpr int picture_name_size = 13;
constexpr int max_schemes = 10;

extern IconRule rule_pool[rule_pool_size];
extern IconRule* rule_list;
extern AppEntry app_pool[app_pool_size];
extern AppEntry* app_list;
extern char pattern_pool[pattern_pool_size];
extern int16_t pattern_used;

// Preferences of the desktop section.
extern uint8_t confirm_copy;
extern uint8_t confirm_delete;
extern uint8_t confirm_replace;
extern uint8_t double_click_speed;
extern uint8_t menu_drop_mode;
extern uint8_t save_on_exit;
extern uint8_t task_switching;
extern uint8_t picture_mode;
extern char desktop_picture[picture_name_size];
extern char saver_picture[picture_name_size];
extern int16_t scheme_count;
extern int16_t current_scheme;

struct DesktopGrid {
    int16_t icon_cell_w;
    int16_t icon_cell_h;
};
extern DesktopGrid desktop_grid;

// 1 loaded; -2 no help file, or one without sound settings names; -3 a
// default icon missing, -4 one damaged (name in path_buffer); -5 the
// settings file over config_file_cap, -6 there but unreadable (path in
// path_buffer); 0 no settings file nor pending-launch copy.
int load_settings();
void save_settings();

// The AppEntry or IconRule deciding the entry's icon and opening, or null.
void* find_assignment(const FileEntry* entry);
// Type of an assignment (both records keep it at the same place), or -1
// for none.
int assignment_type(const void* assignment);

IconRule* add_rule();
void remove_rule(IconRule* rule);
AppEntry* add_app_entry();
void remove_app_entry(AppEntry* entry);
char* pool_string(const char* text);
// Resets both pools, the lists and the pattern pool.
void reset_rules();

// One line of the icon section, "T:pattern=name.ext"; 1 when a rule was
// added.  The line is not changed.
int parse_icon_line(const char* line);

int16_t per_mille_of(int32_t v, int32_t dim);
int16_t pixels_of(int32_t t, int32_t dim);
