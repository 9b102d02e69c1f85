// Reading a folder (or the list of drives) into a sorted, masked listing.

#include "windows/listing.h"
#include "tree/drive_tree.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "imaging/icons.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Attribute mask of every folder read: hidden files and folders too, no
// system files and no volume label.
constexpr int16_t listing_search_attributes = 0x12;
// The longest result fits path_size exactly: 3 characters for "C:\", 239 for the folder, 1 for its
// separator and 12 for an 8.3 name make 255, plus the terminator.
constexpr int max_folder_text = 239;

// The search record of every folder read.
uint8_t search_record[search_record_size];
// Cleared as read_listing starts. It tells a folder that could not be entered from the other cases
// in which that function returns 0, such as an exhausted entry pool.
int listing_not_entered;

// The folder is passed without leading or trailing separator: 'C', "A\B", "*", "*" gives
// "C:\A\B\*.*". An extension is ignored when there is no name. Returns 0 and leaves out untouched
// if the folder is too long; out must hold path_size bytes.
int build_path_spec(char drive, const char* folder, const char* name, const char* ext, char* out) {
    int folder_len = folder ? text_length(folder) : 0;
    if (folder_len > max_folder_text) return 0;
    int n = std::snprintf(out, path_size, "%c:\\", drive);
    if (folder_len) n += std::snprintf(out + n, size_t(path_size - n), "%s\\", folder);
    if (name && name[0]) {
        n += std::snprintf(out + n, size_t(path_size - n), "%s", name);
        if (ext && ext[0]) std::snprintf(out + n, size_t(path_size - n), ".%s", ext);
    }
    return 1;
}

// Any output pointer may be null. The outputs are cleared first, so a null or empty path, or a
// missing part, yields empty text. "C:\A\B.TXT" gives 'C', "A", "B" and "TXT".
void split_path(const char* path, char* drive, char* folder, char* name, char* ext) {
    if (drive) *drive = 0;
    if (folder) folder[0] = 0;
    if (name) name[0] = 0;
    if (ext) ext[0] = 0;
    if (!path || !path[0]) return;
    const char* p = path;
    if (path[1] == ':') {
        if (drive) *drive = path[0];
        p = path + 2;
    }
    // The folder runs up to the last separator; the rest is the name.
    const char* last = find_last_char_dbcs(p, '\\');
    const char* file = last ? last + 1 : p;
    if (folder && last) {
        // For "\A\B.TXT" len starts at 3 ("\A\"), drops to 2 without the leading separator and to
        // 1 without the trailing one, leaving "A". For a file in the root, the single separator is
        // dropped as the leading one and the folder stays empty.
        int len = int(last - p) + 1;  // with the trailing '\'
        const char* f = p;
        if (*f == '\\') {
            ++f;
            --len;
        }
        if (len > 0 && f[len - 1] == '\\') --len;
        if (len > path_size - 1) len = path_size - 1;
        if (len < 0) len = 0;
        std::memcpy(folder, f, size_t(len));
        folder[len] = 0;
    }
    // The search starts at the file part, so a dot in a folder name does not count. With several
    // dots the last one starts the extension.
    const char* dot = find_last_char_dbcs(file, '.');
    int name_len = dot ? int(dot - file) : text_length(file);
    if (name) {
        int n = name_len < entry_name_size - 1 ? name_len : entry_name_size - 1;
        std::memcpy(name, file, size_t(n));
        name[n] = 0;
    }
    if (ext && dot) copy_text(ext, dot + 1, 4);
}

// Returns a listing with no entries yet, owned by the caller until free_listing. Null means that
// the pool is empty or the folder text too long; in the second case the listing has already gone
// back.
DirListing* new_listing(char drive, const char* folder, const char* name, const char* ext) {
    DirListing* l = alloc_listing();
    if (!l) return nullptr;
    if (!build_path_spec(drive, folder, name, ext, l->path_spec)) {
        free_listing(l);
        return nullptr;
    }
    return l;
}

// Makes the folder of s the current one, one level at a time from the root, so that a password can
// be asked for at the level that needs it. On success s is rewritten to end in "*.*" and must hold
// path_size bytes; on failure its text is kept, though the current drive and folder may have
// changed.
int enter_folder(char* s) {
    char spec[path_size];
    copy_text(spec, s, sizeof spec);
    int letter = spec[0] >= 'a' && spec[0] <= 'z' ? spec[0] - 32 : spec[0];
    int drive = spec[1] == ':' ? letter - 'A' : get_current_drive();
    if (drive < 0 || drive > 25) return 0;
    select_drive(int16_t(drive));
    char built[path_size];
    std::snprintf(built, sizeof built, "%c:\\", 'A' + drive);
    // The step to the root counts as failed when the carry flag is set as well as the call
    // answering zero.
    if (!change_dir(built) && dos_regs.carry) return 0;
    int result = 1;
    // A text shorter than three characters, such as "C:", leaves p on the terminator: the loop is
    // skipped and the root is the result.
    const char* p = text_length(spec) >= 3 ? spec + 3 : spec + text_length(spec);
    while (*p) {
        // A double-byte character is stepped over whole, because its second byte may have the same
        // value as '\'.
        const char* end = p;
        while (*end && *end != '\\' && *end != '*') end += is_lead_byte(uint8_t(*end)) && end[1] ? 2 : 1;
        // The last part is entered only if a separator follows it. "C:\A\B\*.*" enters A and B,
        // while "C:\A\B" enters A and treats B as a file pattern.
        if (end == p || !*end) break;
        if (*end == '*') break;
        int len = int(end - p);
        result = 1;
        int built_len = text_length(built);
        // A path that would not fit fails with "path not found".
        if (built_len + 1 + len >= path_size) return 0;
        // The root already ends in a separator and deeper paths do not, so one is added just from
        // the second level on: "C:\" becomes "C:\A", then "C:\A\B".
        if (built[built_len - 1] != '\\') built[built_len++] = '\\';
        std::memcpy(built + built_len, p, size_t(len));
        built[built_len + len] = 0;
        int attempt = 0;
        // The same level is tried again as long as DOS reports a wrong password and the user hook
        // answers nonzero. The attempt number passed to the hook starts at 0 for every level; any
        // other error ends the walk.
        for (;;) {
            change_dir(built);
            if (!dos_regs.carry) break;
            if (dos_regs.ax != dos_invalid_password) {
                result = 0;
                break;
            }
            password_hooks.strip_password(built);
            if (!password_hooks.ask_folder_password(built, attempt++)) {
                result = 0;
                break;
            }
        }
        if (!result) return 0;
        p = end + 1;
    }
    if (result) {
        // built ends in a separator just for the root: "C:\" gives "C:\*.*", "C:\A" gives
        // "C:\A\*.*".
        if (!append_text_bounded(built, built[text_length(built) - 1] == '\\' ? "*.*" : "\\*.*", path_size))
            return 0;
        copy_text(s, built, path_size);
    }
    return result;
}

// Matches one pattern starting at `pat` (ended by ',' or NUL) against the name.
static int pattern_matches(const char* pat, const char* name) {
    // The name ends at a NUL or at ';'. Letters are compared as they stand, so upper and lower
    // case differ.
    const char* n = name;
    if (pat[0] == '*') {
        // A third character '*' ("*.*") matches everything, and so does a
        // lone '*'; the pattern is never read past its end.
        if (pat[1] == 0 || pat[1] == ',') return 1;
        if (pat[2] == '*') return 1;
        // "*.TXT" is reduced to comparing "TXT" with what follows the first dot. A name without a
        // dot is compared as an empty extension and so fails against "TXT".
        if (pat[1] == '.') {
            pat += 2;
            const char* dot = find_char(name, '.');
            n = dot ? dot + 1 : name + text_length(name);
        }
    }
    while (*n && *pat && *pat != ',' && *n != ';') {
        if (*pat == '?') {
            ++pat;
            if (*n != '.') ++n;
        } else if (*pat == '*') {
            // A star takes the rest of the name up to the dot and never backs up: "A*.TXT" accepts
            // "AXB.TXT", but "A*B.TXT" does not, as nothing is left for the B.
            if (*n == '.')
                ++pat;
            else
                ++n;
        } else if (*pat == *n) {
            ++pat;
            ++n;
        } else {
            break;
        }
    }
    while (*pat == '*' || *pat == '?' || *pat == '.') ++pat;
    // Wildcards and dots left over in the pattern were skipped above, so "A*.*" accepts the plain
    // name "A". Both texts must be used up for a match.
    return (*pat == 0 || *pat == ',') && (*n == 0 || *n == ';');
}

// Tries the comma-separated patterns from left to right and stops at the first match: with
// "*.C,*.H" the name "A.H" fails the first and passes the second. A null argument matches nothing.
int mask_matches(const char* patterns, const char* name) {
    if (!patterns || !name) return 0;
    const char* p = patterns;
    for (;;) {
        if (pattern_matches(p, name)) return 1;
        const char* comma = find_char_dbcs(p, ',');
        if (!comma) return 0;
        p = comma + 1;
    }
}

// Bytes are compared as signed values, so characters from 0x80 up sort before the ASCII ones. The
// terminator takes part too, which puts "AB" before "ABC".
static int compare_names(const char* a, const char* b) {
    int n = text_length(b) + 1;
    for (int i = 0; i < n; ++i) {
        int8_t ca = int8_t(a[i]), cb = int8_t(b[i]);
        if (ca != cb) return ca - cb;
        if (!a[i]) break;
    }
    return 0;
}

// The dot is part of the result, and a name without one gives empty text, so such names come first
// when sorting by type.
static const char* extension_of(const char* name) {
    const char* dot = find_char(name, '.');
    return dot ? dot : "";
}

// A negative result puts a first. The parent item leads, then folders, then files, whatever the
// sort key. The key is taken from the window in current_window, so a caller must set that before
// sorting; without such a window names decide.
int compare_entries(const FileEntry* a, const FileEntry* b) {
    if (a->attributes & attr_parent_item) return -1;
    if (b->attributes & attr_parent_item) return 1;
    int fa = a->attributes & attr_folder, fb = b->attributes & attr_folder;
    if (fa != fb) return fa ? -1 : 1;
    DirWindow* w = find_window(current_window);
    int key = w ? w->sort_key : sort_by_name;
    switch (key) {
    case sort_by_name: return compare_names(a->name, b->name);
    case sort_by_date: {
        // Unsigned, so dates from 2044 on still sort as newer.
        if (a->date != b->date) return a->date < b->date ? 1 : -1;
        // Operands are b minus a, so newer entries come first. A DOS time holds the hour in the
        // top 5 bits, then 6 bits of minutes and 5 of two-second units: 13:05:10 is 13, 5 and 5.
        int d = (b->time >> 11) - (a->time >> 11);
        if (d) return d;
        d = ((b->time >> 5) & 63) - ((a->time >> 5) & 63);
        if (d) return d;
        return (b->time & 31) - (a->time & 31);
    }
    case sort_by_size:
        if (a->size != b->size) return a->size > b->size ? -1 : 1;
        return compare_names(a->name, b->name);
    case sort_by_type: {
        int c = compare_names(extension_of(a->name), extension_of(b->name));
        return c ? c : compare_names(a->name, b->name);
    }
    case sort_by_drive: return int(a->drive_letter) - int(b->drive_letter);
    // A negative answer makes sort_listing leave the pair as it is, so an unknown key does not
    // reorder two folders or two files.
    default: return -1;
    }
}

// A Shell sort on sort_slots, not on the chain: the first n slots must hold the entries, as
// accept_entry leaves them, and n may not exceed entry_pool_size. For n = 10 the gaps are 5, 2 and
// 1. The argument first is returned just for an empty listing.
FileEntry* sort_listing(int n, FileEntry* first) {
    if (n <= 0) return first;
    for (int g = n / 2; g > 0; g /= 2)
        for (int i = g; i < n; ++i)
            for (int j = i - g; j >= 0; j -= g) {
                if (compare_entries(sort_slots[j], sort_slots[j + g]) <= 0) break;
                FileEntry* t = sort_slots[j];
                sort_slots[j] = sort_slots[j + g];
                sort_slots[j + g] = t;
            }
    // The chain still has the reading order at this point; its links are rebuilt from the sorted
    // slots, ending in null.
    for (int i = 0; i < n; ++i) sort_slots[i]->next = i + 1 < n ? sort_slots[i + 1] : nullptr;
    return sort_slots[0];
}

// Appends an accepted entry to the chain and counts it.
static void accept_entry(DirListing* l, FileEntry** last, FileEntry* e) {
    l->total_bytes += e->size;
    // The count goes on even when the slots are full, which is why callers limit it before
    // sorting.
    if (l->entry_count < entry_pool_size) sort_slots[l->entry_count] = e;
    ++l->entry_count;
    if (*last)
        (*last)->next = e;
    else
        l->first_entry = e;
    *last = e;
    e->next = nullptr;
    if (e->attributes & attr_folder) ++dir_totals.folders;
    // Folders, program markers, the parent item and drives stay out of the file totals, whereas
    // total_bytes above takes the size of whatever is accepted.
    if (!(e->attributes & (attr_folder | attr_program_marker | attr_parent_item | attr_drive_item))) {
        ++dir_totals.files;
        dir_totals.bytes += e->size;
    }
}

// The drive names come from resource texts: only a "%c" or "%s" takes the
// letter, anything else is copied as it stands, and the result is cut to
// the 12 characters of an entry name.
static void format_drive_name(char* out, const char* fmt, char letter) {
    if (!fmt) fmt = "%c:";
    int j = 0;
    for (int i = 0; fmt[i] && j < entry_name_size - 1; ++i) {
        if (fmt[i] == '%' && (fmt[i + 1] == 'c' || fmt[i + 1] == 's')) {
            out[j++] = letter;
            ++i;
        } else if (fmt[i] == '%' && fmt[i + 1] == '%') {
            // A doubled percent sign gives one; a percent sign before anything else falls to the
            // plain copy below.
            out[j++] = '%';
            ++i;
        } else {
            out[j++] = fmt[i];
        }
    }
    out[j] = 0;
}

// Builds an entry and an icon for each drive rule, until the objects or entries run out. The icons
// hang under object 1 of the contents tree, shared by whatever window shows the drives, so an
// earlier set is released first.
static int drives_listing(DirWindow* w, DirListing* l) {
    free_entries(l->first_entry);
    l->first_entry = nullptr;
    l->entry_count = 0;
    l->total_bytes = 0;
    TreeObject* box = &ContentsTree[1];
    box->x = box->y = 0;
    box->w = screen_metrics.screen_w;
    box->h = screen_metrics.screen_h;
    // The icons of the previous read go back to the free objects.
    for (int16_t o = box->first_child; o >= first_item_object;) {
        int16_t next = ContentsTree[o].next_link;
        ContentsTree[o].next_link = ContentsTree[o].first_child = ContentsTree[o].last_child = -1;
        o = next;
    }
    box->first_child = box->last_child = -1;
    std::memset(&dir_totals, 0, sizeof dir_totals);
    FileEntry* last = nullptr;
    for (IconRule* r = rule_list; r; r = r->next) {
        if (r->type != rule_drive) continue;
        int16_t o = -1;
        for (int i = first_item_object; i < contents_objects; ++i)
            if (ContentsTree[i].next_link == -1) {
                o = int16_t(i);
                break;
            }
        if (o < 0) break;
        FileEntry* e = alloc_entry();
        if (!e) {
            help_alert(alert_buttons(1), alert_entry_pool_full);
            break;
        }
        TreeObject* t = &ContentsTree[o];
        t->first_child = t->last_child = -1;
        t->x = t->y = 0;
        t->w = desktop_grid.icon_cell_w;
        t->h = desktop_grid.icon_cell_h;
        t->type = obj_colour_icon;
        t->object_state = 0xC0;
        // The flags are written whole, so the tree's last object must get its end mark again when
        // it is used for an icon.
        t->object_flags = o == contents_objects - 1 ? fl_last : 0;
        wm_object_add(ContentsTree, 1, o);
        e->drive_letter = uint8_t(r->pattern ? r->pattern[0] : 'C');
        e->attributes = attr_folder | attr_drive_item;
        int string = r->slot == 0 ? str_drive_fixed : r->slot == 1 ? str_drive_floppy : str_drive_other;
        const char* fmt = get_resource_string(string);
        char formatted[entry_name_size];
        format_drive_name(formatted, fmt, char(e->drive_letter));
        copy_text(e->name, formatted, entry_name_size);
        IconRecord* block = &icon_block_table[o];
        fill_icon_block(block, r->slot);
        // The icon shows the text inside the entry itself, so the entry must stay allocated while
        // the icon is in the tree.
        block->text = e->name;
        t->spec = reinterpret_cast<uintptr_t>(block);
        object_icon_slot[o] = r->slot;
        e->object_ref = o;
        e->window_ref = w ? w->handle : 0;
        e->assignment = r;
        accept_entry(l, &last, e);
    }
    int16_t saved = w ? w->sort_key : sort_by_name;
    uint8_t saved_current = current_window;
    // compare_entries finds its key through the current window, so both are switched for the sort
    // and restored afterwards; the user's own sort key survives.
    if (w) {
        w->sort_key = sort_by_drive;
        current_window = uint8_t(w->handle);
    }
    int n = l->entry_count < entry_pool_size ? l->entry_count : entry_pool_size;
    l->first_entry = sort_listing(n, l->first_entry);
    current_window = saved_current;
    if (w) w->sort_key = saved;
    return 18;
}

static void copy_search_result(FileEntry* e) {
    const uint8_t* r = search_record;
    e->drive_letter = r[20];
    // 0x37 keeps the read-only, hidden, system, folder and archive bits. Bits 0x08, 0x40 and 0x80
    // have meanings of their own in an entry and must not come in from the disk.
    e->attributes = uint8_t(r[21] & 0x37);
    // The record stores its numbers low byte first; 0x34 followed by 0x12 gives 0x1234. Joining
    // single bytes avoids any alignment demand.
    e->time = uint16_t(r[22] | (r[23] << 8));
    e->date = uint16_t(r[24] | (r[25] << 8));
    e->size = uint32_t(r[26]) | uint32_t(r[27]) << 8 | uint32_t(r[28]) << 16 | uint32_t(r[29]) << 24;
    std::memcpy(e->name, r + 30, entry_name_size);
    e->name[entry_name_size - 1] = 0;
    if (e->name[0] == '#') e->attributes |= attr_program_marker;
    // A low nibble of 1 would make free_entries treat the chain as a drive tree and save it.
    e->line_kind &= 0xF0;
}

// Tree halves and the drives list branch off to their own readers. A folder read returns the AX
// value of its last search, or 0 if it could not begin.
int read_listing(DirWindow* w) {
    listing_not_entered = 0;
    if (!w || !w->listing) return 0;
    DirListing* l = w->listing;
    if (w->kind & kind_tree_half) return read_tree_listing(w);
    if (l->path_spec[0] == '@') return drives_listing(w, l);

    l->entry_count = 0;
    l->total_bytes = 0;
    // The old entries go back before the first new one is taken, since a large folder could not be
    // held twice in the pool.
    free_entries(l->first_entry);
    l->first_entry = nullptr;
    std::memset(&dir_totals, 0, sizeof dir_totals);

    FileEntry* pending = alloc_entry();
    if (!pending) {
        help_alert(alert_buttons(1), alert_entry_pool_full);
        return 0;
    }
    // The parent item travels through the loop as its first entry, before any search has run, and
    // carries the folder bit so that the mask does not reject it.
    pending->attributes = attr_parent_item | attr_folder;
    const char* parent_name = get_resource_string(str_parent_item);
    copy_text(pending->name, parent_name ? parent_name : "..", entry_name_size);
    // A folder that cannot be entered gives the entry back; the caller
    // goes up a level once this read has returned.
    if (!enter_folder(l->path_spec)) {
        free_entry(pending);
        listing_not_entered = 1;
        return 0;
    }
    uint8_t* rec = search_record;
    rec[30] = 0;
    set_transfer_address(search_record);

    FileEntry* last = nullptr;
    int first_search = 1;
    int is_result = 0;
    int16_t ax = 0;
    char mask[mask_size];
    // An empty mask would reject ordinary file names, so it is read as "*.*".
    copy_text(mask, w->mask[0] ? w->mask : "*.*", sizeof mask);
    for (;;) {
        // An entry that was rejected is still pending and is filled again. A new one is needed
        // just after an acceptance; if the pool is then empty, the entries read so far are kept
        // and sorted.
        if (!pending) {
            pending = alloc_entry();
            if (!pending) {
                help_alert(alert_buttons(1), alert_entry_pool_full);
                break;
            }
        }
        if (is_result && rec[30] == '.') {
            // "." and ".." are never listed.
        } else {
            if (is_result) copy_search_result(pending);
            int accepted = (pending->attributes & (attr_folder | attr_parent_item | attr_drive_item)) ||
                           mask_matches(mask, pending->name);
            if (accepted) {
                accept_entry(l, &last, pending);
                pending = nullptr;
            }
        }
        int ok;
        if (first_search) {
            // enter_folder has made the path end in "*.*", so DOS returns every name and the
            // window's mask is applied here. That lets folders through whatever the mask says.
            char spec[path_size];
            copy_text(spec, l->path_spec, sizeof spec);
            ok = find_first(spec, listing_search_attributes);
            first_search = 0;
        } else {
            ok = find_next();
        }
        // Saved at once, because a later DOS call may change the registers.
        ax = int16_t(dos_regs.ax);
        if (!ok) break;
        is_result = 1;
    }
    if (pending) free_entry(pending);
    int n = l->entry_count < entry_pool_size ? l->entry_count : entry_pool_size;
    // The order is the window's own, whichever window is current.
    uint8_t saved_current = current_window;
    current_window = uint8_t(w->handle);
    l->first_entry = sort_listing(n, l->first_entry);
    current_window = saved_current;
    // accept_entry counted the parent item as a folder, so one is taken off.
    if (dir_totals.folders) --dir_totals.folders;
    return ax;
}
