// Which icon rule or application entry decides an entry's icon and how it
// is opened.
#include <cstring>

#include "config/desktop.h"
#include "windows/listing.h"
#include "windows/records.h"

void* find_assignment(const FileEntry* entry) {
    if (!entry) return nullptr;
    if (entry->attributes & attr_program_marker) {
        for (AppEntry* a = app_list; a; a = a->next)
            if (a->name && std::strcmp(a->name, entry->name) == 0) return a;
        return nullptr;
    }
    int folder = (entry->attributes & attr_folder) != 0;
    if (!folder)
        for (AppEntry* a = app_list; a; a = a->next)
            if (a->doc_patterns && mask_matches(a->doc_patterns, entry->name)) return a;
    for (IconRule* r = rule_list; r; r = r->next) {
        // A program-icon rule is for files: a folder it matched would be
        // started as a program.
        int kind_fits = folder ? r->type == rule_folders : r->type == rule_files || r->type == rule_exe_icon;
        if (kind_fits && r->pattern && mask_matches(r->pattern, entry->name)) return r;
    }
    return nullptr;
}
