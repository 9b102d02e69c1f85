// The per-drive tree files: a drive's chain of tree lines saved in the
// start folder while the shell runs, in blocks of fixed-size records, and
// read back only when its size and level rules check out.

#include <cstdio>
#include <cstring>

#include "config/file_io.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "texts/texts.h"
#include "tree/drive_tree.h"
#include "tree/tree_internal.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

constexpr int tree_record_bytes = 46;
constexpr int tree_block_records = 100;

static uint8_t tree_block[tree_block_records * tree_record_bytes];

static void tree_file_name(int drive, char* out) {
    copy_text(out, start_dir, path_size);
    char name[16];
    std::snprintf(name, sizeof name, "tolbtree.$$%c", 'A' + drive);
    append_text_bounded(out, name, path_size);
}

void delete_tree_files() {
    char name[path_size];
    for (int d = 0; d < 26; ++d) {
        tree_file_name(d, name);
        file_attributes(name, 1, 0);
        delete_file(name);
    }
}

void delete_tree_file(int drive) {
    char name[path_size];
    tree_file_name(drive, name);
    file_attributes(name, 1, 0);
    delete_file(name);
}

int drive_of_chain(const FileEntry* first) {
    if (!first) return -1;
    int c = first->name[0];
    if (c >= 'a' && c <= 'z') c -= 32;
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

static void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

static void encode_record(const FileEntry* e, uint8_t* r) {
    std::memset(r, 0, tree_record_bytes);
    r[4] = e->drive_letter;
    r[5] = e->attributes;
    put16(r + 6, e->time);
    put16(r + 8, e->date);
    put16(r + 10, uint16_t(e->size));
    put16(r + 12, uint16_t(e->size >> 16));
    std::memcpy(r + 14, e->name, entry_name_size);
    r[27] = e->line_kind;
    std::memcpy(r + 28, e->branch, branch_size);
    r[39] = e->expand_mark;
}

// A record from a tree file becomes a folder line, whatever the file holds.
static void decode_record(const uint8_t* r, FileEntry* e) {
    e->drive_letter = r[4];
    e->attributes = attr_folder;
    e->time = get16(r + 6);
    e->date = get16(r + 8);
    e->size = 0;
    std::memcpy(e->name, r + 14, entry_name_size);
    e->name[entry_name_size - 1] = 0;
    e->line_kind = r[27];
    std::memcpy(e->branch, r + 28, branch_size);
    e->branch[branch_size - 1] = 0;
    e->expand_mark = r[39];
    e->window_ref = 0;
    e->object_ref = -1;
    e->assignment = nullptr;
}

int save_tree_file(FileEntry* first) {
    int drive = drive_of_chain(first);
    if (drive < 0) return 0;
    // Only the chain the cache names is kept; a copy of it is not written.
    if (tree_cache[drive] && tree_cache[drive] != first) return 0;
    tree_cache[drive] = nullptr;
    // A tree that could not be kept leaves no older file behind either.
    if (tree_stale[drive]) {
        delete_tree_file(drive);
        return 0;
    }
    int n = 0;
    for (const FileEntry* e = first; e && n < entry_pool_size; e = e->next) ++n;
    uint32_t free_bytes = 0, total = 0;
    free_space(start_drive + 1, &total, &free_bytes);
    if (free_bytes < uint32_t(tree_record_bytes * n + 2)) {
        delete_tree_file(drive);
        return 0;
    }
    char name[path_size];
    tree_file_name(drive, name);
    uint16_t h = create_file(name, 0x02);
    if (dos_regs.carry) {
        delete_tree_file(drive);
        return 0;
    }
    int ok = 1;
    uint8_t count[2];
    put16(count, uint16_t(n));
    if (write_file(h, count, 2) != 2 || dos_regs.carry) ok = 0;
    int in_block = 0;
    int written = 0;
    for (const FileEntry* e = first; e && ok && written < n; e = e->next, ++written) {
        encode_record(e, tree_block + in_block * tree_record_bytes);
        if (++in_block == tree_block_records || written + 1 == n) {
            int bytes = in_block * tree_record_bytes;
            if (write_file(h, tree_block, uint16_t(bytes)) != bytes || dos_regs.carry) ok = 0;
            in_block = 0;
        }
    }
    close_file(h);
    if (!ok) {
        file_attributes(name, 1, 0);
        delete_file(name);
    }
    return ok;
}

// Checks that a chain read from a file keeps the level rules: the root
// first at level 0 with an empty branch, then each line at most one level
// deeper than the line before, its branch one character longer than its level.
static int chain_is_sound(const FileEntry* first, int drive) {
    if (!first || (first->line_kind & 0x0F) != 1 || level_of(first) != 0 || first->branch[0]) return 0;
    char root[4] = {char('A' + drive), ':', '\\', 0};
    if (std::strcmp(first->name, root) != 0) return 0;
    int prev = -1;
    for (const FileEntry* e = first->next; e; e = e->next) {
        int l = level_of(e);
        if ((e->line_kind & 0x0F) != 1 || l >= tree_levels || l > prev + 1 || !e->name[0]) return 0;
        if (text_length(e->branch) != l + 1) return 0;
        prev = l;
    }
    return 1;
}

// Reads a drive's tree file into the listing.  A file that disagrees with
// its size, or whose lines break the level rules, is dropped, and so is one
// that cannot be read whole: the drive is then scanned again.
int read_tree_file(DirListing* l, int drive, int loud) {
    char name[path_size];
    tree_file_name(drive, name);
    int h = fio_open(name, 0);
    if (!h) return 0;
    uint8_t count[2];
    if (!fio_read_exact(h, count, 2)) {
        fio_close(h);
        delete_tree_file(drive);
        return 0;
    }
    int n = get16(count);
    int32_t size_check = fio_seek(h, 0, 2);
    fio_seek(h, 2, 0);
    if (n == 0 || n > entry_pool_size || size_check != 2 + tree_record_bytes * n) {
        fio_close(h);
        delete_tree_file(drive);
        return 0;
    }
    FileEntry* last = nullptr;
    FileEntry* first = nullptr;
    int lines = 0;
    int left = n;
    int ok = 1;
    while (left > 0 && ok) {
        int now = left < tree_block_records ? left : tree_block_records;
        int bytes = now * tree_record_bytes;
        if (!fio_read_exact(h, tree_block, bytes)) {
            ok = 0;
            break;
        }
        for (int i = 0; i < now; ++i) {
            const uint8_t* r = tree_block + i * tree_record_bytes;
            if (r[14] == 0) continue;
            FileEntry* e = alloc_entry();
            if (!e) {
                if (loud) help_alert(alert_buttons(1), alert_entry_pool_full);
                ok = 0;
                break;
            }
            decode_record(r, e);
            e->next = nullptr;
            if (last)
                last->next = e;
            else
                first = e;
            last = e;
            ++lines;
        }
        left -= now;
    }
    fio_close(h);
    if (ok && !chain_is_sound(first, drive)) ok = 0;
    if (!ok) {
        free_entries_plain(first);
        delete_tree_file(drive);
        return 0;
    }
    first->attributes = 0;
    l->first_entry = first;
    l->entry_count = int16_t(lines - 1);
    return 1;
}
