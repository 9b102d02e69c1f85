// Icon rules, application entries, the pattern pool and the icon lines of
// the settings file.
#include <cstring>

#include "config/desktop.h"
#include "config/settings.h"
#include "imaging/icons.h"

// Records not in use hang on a free list through the same next field the live list uses, so a
// record is on one list at a time. The free lists start null, so add_rule and add_app_entry return
// null until reset_rules has run.
IconRule rule_pool[rule_pool_size];
IconRule* rule_list;
static IconRule* free_rules;
AppEntry app_pool[app_pool_size];
AppEntry* app_list;
static AppEntry* free_apps;
char pattern_pool[pattern_pool_size];
int16_t pattern_used;

constexpr int icon_line_size = 256;

// Pointers to rules, entries or pool strings kept from before are stale afterwards, because the
// same memory is handed out again.
void reset_rules() {
    pattern_used = 0;
    std::memset(pattern_pool, 0, sizeof pattern_pool);
    rule_list = nullptr;
    app_list = nullptr;
    for (int i = 0; i < rule_pool_size; ++i) {
        rule_pool[i] = IconRule{};
        rule_pool[i].next = i + 1 < rule_pool_size ? &rule_pool[i + 1] : nullptr;
    }
    free_rules = &rule_pool[0];
    for (int i = 0; i < app_pool_size; ++i) {
        app_pool[i] = AppEntry{};
        app_pool[i].next = i + 1 < app_pool_size ? &app_pool[i + 1] : nullptr;
    }
    free_apps = &app_pool[0];
}

// Takes the first free record and puts it at the head of rule_list, so the list runs newest first.
// Null when all 90 are in use.
IconRule* add_rule() {
    IconRule* r = free_rules;
    if (!r) return nullptr;
    // The free list has to move on before the record is cleared, as clearing wipes next.
    free_rules = r->next;
    *r = IconRule{};
    r->next = rule_list;
    rule_list = r;
    return r;
}

// Walks the links rather than the records, so the head needs no case of its own. A rule that is
// not in the list changes nothing. The bytes of its pattern stay used in the pool.
void remove_rule(IconRule* rule) {
    for (IconRule** p = &rule_list; *p; p = &(*p)->next)
        if (*p == rule) {
            *p = rule->next;
            rule->next = free_rules;
            free_rules = rule;
            return;
        }
}

AppEntry* add_app_entry() {
    AppEntry* a = free_apps;
    if (!a) return nullptr;
    free_apps = a->next;
    *a = AppEntry{};
    a->type = rule_application;
    a->next = app_list;
    app_list = a;
    return a;
}

void remove_app_entry(AppEntry* entry) {
    for (AppEntry** p = &app_list; *p; p = &(*p)->next)
        if (*p == entry) {
            *p = entry->next;
            entry->next = free_apps;
            free_apps = entry;
            return;
        }
}

// Copies text with its terminator behind the strings already there; null, with nothing changed,
// when it does not fit. "*.TXT" takes 6 of the 1024 bytes.
char* pool_string(const char* text) {
    int n = int(strlen(text)) + 1;
    if (n > pattern_pool_size - pattern_used) return nullptr;
    char* at = pattern_pool + pattern_used;
    std::memcpy(at, text, size_t(n));
    pattern_used = int16_t(pattern_used + n);
    return at;
}

int assignment_type(const void* assignment) {
    if (!assignment) return -1;
    // An AppEntry is read through IconRule too, so next, flags and type have to stay the first
    // fields, in that order, in both.
    return static_cast<const IconRule*>(assignment)->type;
}

int16_t per_mille_of(int32_t v, int32_t dim) {
    if (dim <= 0) return 0;
    int32_t q = v * 1000 / dim, r = v * 1000 % dim;
    // Rounds to nearest, an exact half down: 2 of 3 gives q 666 and r 2, above 3 / 2 = 1, so 667;
    // 1 of 16 gives 62 with r 8, so 62. pixels_of turns 667 of 3 back into 2.
    return int16_t(r > dim / 2 ? q + 1 : q);
}

int16_t pixels_of(int32_t t, int32_t dim) {
    int32_t q = t * dim / 1000, r = t * dim % 1000;
    return int16_t(r > 500 ? q + 1 : q);
}

// Slot among [first, last] whose name is `name`, or -1.
static int slot_named(const char* name, int first, int last) {
    for (int s = first; s <= last; ++s)
        if (s >= 0 && s < icon_slot_count && std::strcmp(icon_slots[s].name, name) == 0) return s;
    return -1;
}

// "4:name=icon.ICO;program path;document masks": an application entry.
static int parse_app_line(char* line) {
    char* name = line + 2;
    char* equals = strchr(name, '=');
    if (!equals || equals == name) return 0;
    *equals = 0;
    char* icon = equals + 1;
    char* path = strchr(icon, ';');
    if (!path) return 0;
    *path++ = 0;
    char* masks = strchr(path, ';');
    if (!masks) return 0;
    *masks++ = 0;
    char* dot = strrchr(icon, '.');
    if (!dot || std::strcmp(dot, ".ICO") != 0) return 0;
    *dot = 0;
    int slot = slot_named(icon, first_ico_slot, first_ico_slot + ico_count - 1);
    if (slot < 0) return 0;
    // Room for the three strings and their terminators is checked before an entry is taken, so
    // none of the pool_string calls below can fail and leave it half filled.
    int room = int(strlen(name) + strlen(path) + strlen(masks)) + 3;
    if (room > pattern_pool_size - pattern_used) return 0;
    AppEntry* a = add_app_entry();
    if (!a) return 0;
    a->name = pool_string(name);
    a->program_path = pool_string(path);
    a->doc_patterns = pool_string(masks);
    a->slot = uint8_t(slot);
    a->doc_slot = icon_slots[slot].doc_slot;
    return 1;
}

int parse_icon_line(const char* text) {
    char line[icon_line_size];
    copy_text(line, text, sizeof line);
    if (line[0] - '0' == rule_application && line[1] == ':') return parse_app_line(line);
    // Malformed lines are skipped: type 0, 1 or 5, then ':', a pattern,
    // '=', a name and '.' with an extension.
    int type = line[0] - '0';
    if ((type != rule_files && type != rule_folders && type != rule_exe_icon) || line[1] != ':') return 0;
    char* pattern = line + 2;
    char* equals = strchr(pattern, '=');
    if (!equals || equals == pattern) return 0;
    *equals = 0;
    char* name = equals + 1;
    // The last dot counts, so folders in a path may have dots: C:\A.B\X.EXE gives EXE.
    char* dot = strrchr(name, '.');
    if (!dot || dot == name) return 0;
    const char* extension = dot + 1;

    int slot = -1;
    if (std::strcmp(extension, "ICO") == 0) {
        *dot = 0;
        // Slots 0-3 are candidates too, so a rule on a drive or the folder
        // icon survives a save.
        slot = slot_named(name, 0, first_ico_slot + ico_count - 1);
    } else if (std::strcmp(extension, "EXE") == 0 && type == rule_exe_icon) {
        int s = next_free_ico_slot();
        if (s < 0 || !read_exe_icon(name, s)) return 0;
        const char* base = strrchr(name, '\\');
        base = base ? base + 1 : name;
        int i = 0;
        for (; i < 8 && base[i] && base[i] != '.'; ++i) icon_slots[s].name[i] = base[i];
        icon_slots[s].name[i] = 0;
        icon_slots[s].file_kind = 1;
        icon_slots[s].doc_slot = generic_icf_slot;
        // ico_count sets the end of the .ICO name searches, so it has to grow with each icon
        // loaded here.
        ++ico_count;
        slot = s;
    } else {
        *dot = 0;
        slot = slot_named(name, icon_slot_count - icf_count, icon_slot_count - 1);
    }
    if (slot < 0) return 0;
    IconRule* r = add_rule();
    if (!r) return 0;
    r->pattern = pool_string(pattern);
    if (!r->pattern) {
        // A rule without a pattern must not stay in the list.
        remove_rule(r);
        return 0;
    }
    r->type = uint8_t(type);
    r->flags = 0;
    r->slot = uint8_t(slot);
    return 1;
}
