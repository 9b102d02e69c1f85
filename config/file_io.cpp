#include "config/file_io.h"

#include <climits>
#include <cstring>

#include "config/settings.h"
#include "platform/dos.h"

static int failed() { return dos_regs.carry != 0; }

// Files opened for reading are read whole at their first read, seek or
// size and then served from memory until they are closed: the settings,
// help and icon files are read in many small pieces, and each piece would
// otherwise be a trap and a host call or two.  A file too large for a slot,
// empty or a device, or one whose first read fails, is read as it comes.
// Every write first puts the DOS positions of the files held back where
// their readers left them and lets them go, so nothing written while a
// file is open is ever read from a stale copy.
constexpr int read_cache_slots = 4;
constexpr int read_cache_bytes = 32767;

enum { cache_free, cache_fresh, cache_held };

struct ReadCache {
    int handle;
    int state;
    uint32_t size;
    uint32_t position;
    uint8_t bytes[read_cache_bytes];
};

static ReadCache read_caches[read_cache_slots];

static void forget_handle(int handle);
static void take_handle(int handle);
static ReadCache* held_copy(int handle);
static void release(ReadCache& c);
static void release_all();

static void forget_handle(int handle) {
    for (ReadCache& c : read_caches)
        if (c.state != cache_free && c.handle == handle) c.state = cache_free;
}

static void take_handle(int handle) {
    forget_handle(handle);
    for (ReadCache& c : read_caches)
        if (c.state == cache_free) {
            c.handle = handle;
            c.state = cache_fresh;
            return;
        }
}

// The copy of the file of a handle, read at the first call; null when the
// handle is read through DOS.  A fresh handle's position is still 0.
static ReadCache* held_copy(int handle) {
    for (ReadCache& c : read_caches) {
        if (c.state == cache_free || c.handle != handle) continue;
        if (c.state == cache_fresh) {
            // One byte more than a slot holds tells a file that does not fit.
            uint16_t n = read_file(uint16_t(handle), c.bytes, uint16_t(read_cache_bytes));
            if (!failed() && n > 0 && n < read_cache_bytes) {
                c.state = cache_held;
                c.size = n;
                c.position = 0;
                return &c;
            }
            if (!failed() && n > 0) seek_file(uint16_t(handle), 0, 0);
            c.state = cache_free;
            return nullptr;
        }
        return &c;
    }
    return nullptr;
}

// Lets a copy go, with the DOS position put where its reader left it.
static void release(ReadCache& c) {
    if (c.state == cache_held) seek_file(uint16_t(c.handle), int32_t(c.position), 0);
    c.state = cache_free;
}

static void release_all() {
    for (ReadCache& c : read_caches) release(c);
}

int fio_open(const char* path, int mode) {
    char p[path_buffer_size];
    copy_text(p, path, sizeof p);
    int h = open_file(p, mode);
    if (failed()) return 0;
    if (mode == 0)
        take_handle(h);
    else
        forget_handle(h);
    return h;
}

int fio_create(const char* path) {
    char p[path_buffer_size];
    copy_text(p, path, sizeof p);
    int h = create_file(p, 0);
    if (failed()) return 0;
    forget_handle(h);
    return h;
}

int fio_create_beside(const char* beside, char* out, int size) {
    char p[path_buffer_size];
    copy_text(p, beside, sizeof p);
    char* slash = strrchr(p, '\\');
    if (slash)
        slash[1] = 0;
    else
        p[0] = 0;
    // DOS appends the new name to the folder; leave room for it.
    if (int(strlen(p)) + 13 >= size) return 0;
    dos_regs.cx = 0;
    int h = call_dos(0x5A00, p);
    if (failed()) return 0;
    forget_handle(h);
    copy_text(out, p, size);
    return h;
}

int fio_read(int handle, void* buffer, int count) {
    if (count <= 0) return 0;
    if (count > 0xFFFF) count = 0xFFFF;
    if (ReadCache* c = held_copy(handle)) {
        uint32_t left = c->position < c->size ? c->size - c->position : 0;
        int n = uint32_t(count) < left ? count : int(left);
        std::memcpy(buffer, c->bytes + c->position, size_t(n));
        c->position += uint32_t(n);
        // The registers as the read through DOS leaves them.
        dos_regs.bx = uint16_t(handle);
        dos_regs.cx = uint16_t(count);
        dos_regs.ds_dx = buffer;
        dos_regs.ax = uint16_t(n);
        dos_regs.carry = 0;
        return n;
    }
    int n = read_file(uint16_t(handle), buffer, uint16_t(count));
    return failed() ? -1 : n;
}

int fio_read_exact(int handle, void* buffer, int count) { return fio_read(handle, buffer, count) == count; }

int fio_read_text(int handle, char* buffer, int size) {
    if (size <= 0) return 0;
    int n = fio_read(handle, buffer, size - 1);
    if (n < 0) n = 0;
    buffer[n] = 0;
    return n;
}

int fio_read_line(int handle, char* buffer, int size) {
    int n = fio_read_text(handle, buffer, size);
    for (int i = 0; i < n; ++i)
        if (buffer[i] == '\r' || buffer[i] == '\n') {
            buffer[i] = 0;
            break;
        }
    return n;
}

int fio_write(int handle, const void* buffer, int count) {
    if (count < 0 || count > 0xFFFF) return -1;
    release_all();
    int n = write_file(uint16_t(handle), buffer, uint16_t(count));
    return failed() ? -1 : n;
}

int32_t fio_seek(int handle, int32_t offset, int method) {
    ReadCache* c = method >= 0 && method <= 2 ? held_copy(handle) : nullptr;
    if (c) {
        // DOS positions are 32 bits and wrap; a seek of a readable file
        // never fails.
        uint32_t base = method == 0 ? 0 : method == 1 ? c->position : c->size;
        uint32_t at = base + uint32_t(offset);
        c->position = at;
        dos_regs.bx = uint16_t(handle);
        dos_regs.cx = uint16_t(uint32_t(offset) >> 16);
        dos_regs.ax = uint16_t(at);
        dos_regs.dx = uint16_t(at >> 16);
        dos_regs.carry = 0;
        return at > INT32_MAX ? -1 : int32_t(at);
    }
    for (ReadCache& r : read_caches)
        if (r.state != cache_free && r.handle == handle) release(r);
    uint32_t at = seek_file(uint16_t(handle), offset, method);
    return failed() || at > INT32_MAX ? -1 : int32_t(at);
}

int fio_size(int handle, uint32_t* size) {
    if (ReadCache* c = held_copy(handle)) {
        *size = c->size;
        dos_regs.bx = uint16_t(handle);
        dos_regs.cx = uint16_t(c->position >> 16);
        dos_regs.ax = uint16_t(c->position);
        dos_regs.dx = uint16_t(c->position >> 16);
        dos_regs.carry = 0;
        return 1;
    }
    uint32_t here = seek_file(uint16_t(handle), 0, 1);
    if (failed()) return 0;
    uint32_t end = seek_file(uint16_t(handle), 0, 2);
    int ok = !failed();
    seek_file(uint16_t(handle), int32_t(here), 0);
    if (ok) *size = end;
    return ok && !failed();
}

int fio_last_error() { return dos_regs.carry ? dos_regs.ax : 0; }

int fio_truncate(int handle) {
    char none = 0;
    return fio_write(handle, &none, 0) == 0;
}

int fio_close(int handle) {
    forget_handle(handle);
    return handle > 0 && close_file(uint16_t(handle));
}

int fio_delete(const char* path) {
    char p[path_buffer_size];
    copy_text(p, path, sizeof p);
    delete_file(p);
    return !failed();
}

int fio_rename(const char* from, const char* to) {
    char a[path_buffer_size], b[path_buffer_size];
    copy_text(a, from, sizeof a);
    copy_text(b, to, sizeof b);
    rename_file(a, b);
    return !failed();
}

int fio_find_first(const char* pattern, int attributes, uint8_t* record) {
    void* saved = get_transfer_address();
    set_transfer_address(record);
    char p[path_buffer_size];
    copy_text(p, pattern, sizeof p);
    int ok = find_first(p, uint16_t(attributes));
    set_transfer_address(saved);
    return ok;
}

int fio_find_next(uint8_t* record) {
    void* saved = get_transfer_address();
    set_transfer_address(record);
    int ok = find_next();
    set_transfer_address(saved);
    return ok;
}

int fio_exists(const char* path) {
    uint8_t record[search_record_size];
    return fio_find_first(path, 0, record);
}

int fio_read_only(const char* path) {
    char p[path_buffer_size];
    copy_text(p, path, sizeof p);
    uint16_t attributes = file_attributes(p, 0, 0);
    return !failed() && (attributes & 0x01) != 0;
}

int fio_replace(const char* fresh, const char* target) {
    if (fio_read_only(target)) return 0;
    if (!fio_exists(target)) return fio_rename(fresh, target);
    // A free name beside the target takes the old file until the new one
    // is in place.
    char aside[path_buffer_size];
    int h = fio_create_beside(target, aside, sizeof aside);
    if (!h) return 0;
    fio_close(h);
    if (!fio_delete(aside) || !fio_rename(target, aside)) return 0;
    if (!fio_rename(fresh, target)) {
        fio_rename(aside, target);
        return 0;
    }
    fio_delete(aside);
    return 1;
}

void* fio_alloc(int32_t bytes) {
    if (bytes <= 0) return nullptr;
    return alloc_memory(bytes);
}

void fio_free(void* block) {
    if (block) free_memory(block);
}

int32_t fio_largest_free() { return largest_free_memory(); }

void fio_time_of_day(int* h, int* m, int* s, int* cs) { get_time_of_day(h, m, s, cs); }

int fio_select_drive(int drive) { return select_drive(drive); }

int fio_change_dir(const char* path) {
    char p[path_buffer_size];
    copy_text(p, path, sizeof p);
    int n = int(strlen(p));
    // "C:\" stays as it is; "C:\DIR\" loses its last backslash.
    if (n > 3 && p[n - 1] == '\\') p[n - 1] = 0;
    change_dir(p);
    return !failed();
}

int fio_current_drive() { return get_current_drive(); }

int fio_current_dir(int drive, char* out, int size) {
    char dir[path_buffer_size] = "";
    get_current_dir(drive, dir);
    copy_text(out, dir, size);
    return 1;
}

int fio_drive_count() {
    int current = get_current_drive();
    int n = select_drive(current);
    return n;
}

int fio_drive_kind(int drive) { return drive_kind(drive); }

static int is_lead(uint8_t ch) {
    for (int i = 0; i + 1 < int(sizeof dbcs_ranges.bytes); i += 2) {
        uint8_t first = dbcs_ranges.bytes[i], last = dbcs_ranges.bytes[i + 1];
        if (first == 0 && last == 0) return 0;
        if (ch >= first && ch <= last) return 1;
    }
    return 0;
}

int fio_dbcs_state(uint8_t ch, int previous) {
    if (ch == 0) return 0;
    if (previous == 1) return 2;
    return is_lead(ch);
}
