// Searches: 4Eh find first, 4Fh find next, 11h FCB search (volume label),
// and the transfer address (1Ah, 2Fh).
//
// The 43-byte record's first 21 bytes carry the search slot and its
// generation, so several searches (one per folder level of a copy) can run
// at once and a stale record answers "no more files".  A slot keeps its
// folder open and a snapshot of the folder's names, and each entry is
// looked at with fstatat relative to that folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dos/internal.h"

namespace dos {

static uint8_t default_dta[128];
uint8_t* transfer_address = default_dta;

namespace {

// A search slot.  DOS is never told that a search was given up, so when
// every slot is busy the least recently used one is taken over (its record
// then answers 18).
constexpr int max_searches = 64;

struct Search {
    bool used = false;
    uint32_t generation = 0;
    uint64_t last_use = 0;
    int fd = -1;
    std::shared_ptr<const EntryList> list;
    size_t pos = 0;
    uint8_t pattern[11];
    uint8_t mask = 0;
    int drive = 0;
    int dots = 2;  // 0: "." next, 1: ".." next, 2: names
    bool read_only_fs = false;
    struct stat folder;  // the folder itself, for "."
};

Search searches[max_searches];
uint32_t next_generation = 1;
uint64_t use_clock = 0;

enum {
    rec_slot = 13,
    rec_generation = 15,
    rec_drive = 20,
    rec_attr = 21,
    rec_time = 22,
    rec_date = 24,
    rec_size = 26,
    rec_name = 30,
    record_size = 43
};

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void release(int i) {
    Search& s = searches[i];
    if (s.fd >= 0) close(s.fd);
    s = Search();
}

int take_slot() {
    int best = 0;
    for (int i = 0; i < max_searches; ++i) {
        if (!searches[i].used) {
            best = i;
            break;
        }
        if (searches[i].last_use < searches[best].last_use) best = i;
    }
    release(best);
    searches[best].used = true;
    searches[best].generation = next_generation++;
    return best;
}

void fill(uint8_t* dta, int slot, const Search& s, const char* name, uint8_t attr, const struct stat* st) {
    std::memset(dta, 0, record_size);
    dta[0] = uint8_t(s.drive + 1);
    std::memcpy(dta + 1, s.pattern, 11);
    dta[12] = s.mask;
    put16(dta + rec_slot, uint16_t(slot));
    put32(dta + rec_generation, s.generation);
    dta[rec_drive] = uint8_t('A' + s.drive);
    dta[rec_attr] = attr;
    uint16_t t = 0, d = 0x21;  // 1980-01-01
    uint32_t size = 0;
    if (st) {
        pack_time(st->st_mtime, &t, &d);
        if (S_ISREG(st->st_mode)) size = st->st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st->st_size);
    }
    put16(dta + rec_time, t);
    put16(dta + rec_date, d);
    put32(dta + rec_size, size);
    std::strncpy(reinterpret_cast<char*>(dta + rec_name), name, 12);
}

uint8_t attributes_of(const struct stat& st, const FolderEntry& e, bool read_only_fs) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= attr_folder;
    else if (S_ISREG(st.st_mode))
        a |= attr_archive;
    else
        a |= attr_system;
    if (e.dotfile) a |= attr_hidden;
    if (read_only_fs || !host_writable(st)) a |= attr_read_only;
    return a;
}

// Hidden, system and folder entries only when the mask asks for them.
bool wanted(uint8_t attr, uint8_t mask) {
    return (attr & (attr_hidden | attr_system | attr_folder) & ~mask) == 0;
}

bool step(int slot, uint8_t* dta) {
    Search& s = searches[slot];
    s.last_use = ++use_clock;
    while (s.dots < 2) {
        const char* name = s.dots == 0 ? "." : "..";
        s.dots++;
        uint8_t f[11];
        fcb_form(name, f);
        struct stat st = s.folder;
        if ((s.mask & attr_folder) && fcb_match(s.pattern, f) &&
            (s.dots == 1 || fstatat(s.fd, "..", &st, 0) == 0)) {
            fill(dta, slot, s, name, attr_folder, &st);
            return true;
        }
    }
    while (s.pos < s.list->size()) {
        const FolderEntry& e = (*s.list)[s.pos++];
        if (!fcb_match(s.pattern, e.fcb)) continue;
        struct stat st;
        if (fstatat(s.fd, e.host.c_str(), &st, 0) != 0) continue;  // gone, or a dangling link
        uint8_t a = attributes_of(st, e, s.read_only_fs);
        if (!wanted(a, s.mask)) continue;
        fill(dta, slot, s, e.dos, a, &st);
        return true;
    }
    return false;
}

void find_first(TrapRegs* r) {
    if (!transfer_address) return fail(r, dos_access_denied);
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), resolve_wildcards, &rs))
        return fail(r, uint16_t(e));
    if (rs.last.empty()) return fail(r, dos_file_not_found);
    bool wild = rs.last.find_first_of("*?") != std::string::npos;
    uint8_t mask = uint8_t(r->cx);
    uint8_t pattern[11];
    fcb_form(rs.last.c_str(), pattern);

    if (mask == attr_volume) {
        // The volume label alone, from the root folder only.
        std::string label = drive_label(rs.drive);
        std::string name = label.substr(0, 8);
        if (label.size() > 8) name.append(1, '.').append(label, 8, std::string::npos);
        uint8_t f[11];
        std::memset(f, ' ', 11);
        std::memcpy(f, label.data(), label.size());
        if (rs.dos.size() > 1 || label.empty() || !fcb_match(pattern, f))
            return fail(r, wild ? dos_no_more_files : dos_file_not_found);
        Search s;
        s.drive = rs.drive;
        std::memcpy(s.pattern, pattern, 11);
        s.mask = mask;
        fill(transfer_address, 0xFFFF, s, name.c_str(), attr_volume, nullptr);
        r->ax = 0;
        return ok(r);
    }

    int fd = open_beneath(rs.drive, rs.parent_host, O_RDONLY | O_DIRECTORY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return fail(r, dos_path_not_found);
    }
    auto list = folder_entries(rs.parent_host, st, fd);
    if (!list) {
        close(fd);
        return fail(r, dos_path_not_found);
    }
    int slot = take_slot();
    Search& s = searches[slot];
    s.fd = fd;
    s.list = list;
    std::memcpy(s.pattern, pattern, 11);
    s.mask = mask;
    s.drive = rs.drive;
    s.dots = rs.dos.size() > 1 ? 0 : 2;
    s.read_only_fs = drives[rs.drive].read_only;
    s.folder = st;
    if (!step(slot, transfer_address)) {
        release(slot);
        return fail(r, wild ? dos_no_more_files : dos_file_not_found);
    }
    r->ax = 0;
    ok(r);
}

void find_next(TrapRegs* r) {
    uint8_t* dta = transfer_address;
    if (!dta) return fail(r, dos_no_more_files);
    unsigned slot = dta[rec_slot] | dta[rec_slot + 1] << 8;
    if (slot >= unsigned(max_searches) || !searches[slot].used ||
        searches[slot].generation != get32(dta + rec_generation))
        return fail(r, dos_no_more_files);
    if (!step(int(slot), dta)) {
        release(int(slot));
        return fail(r, dos_no_more_files);
    }
    r->ax = 0;
    ok(r);
}

// 11h with an extended FCB: only the volume-label search is answered.
void fcb_search(TrapRegs* r) {
    const uint8_t* fcb = static_cast<const uint8_t*>(r->ds_dx);
    r->ax = (r->ax & 0xFF00) | 0xFF;
    if (!fcb || !transfer_address || fcb[0] != 0xFF || !(fcb[6] & attr_volume)) return;
    int d = fcb[7] == 0 ? current_drive : fcb[7] - 1;
    if (d < 0 || d >= max_drives || !drives[d].mounted) return;
    std::string label = drive_label(d);
    if (label.empty()) return;
    uint8_t* out = transfer_address;
    std::memset(out, 0, 40);
    out[0] = 0xFF;
    out[6] = attr_volume;
    out[7] = uint8_t(d + 1);
    std::memset(out + 8, ' ', 11);
    std::memcpy(out + 8, label.data(), label.size() > 11 ? 11 : label.size());
    out[8 + 11] = attr_volume;
    r->ax &= 0xFF00;
}

}  // namespace

void searches_stop() {
    for (int i = 0; i < max_searches; ++i) release(i);
    transfer_address = default_dta;
}

void svc_search(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x11: return fcb_search(r);
    case 0x1A: transfer_address = r->ds_dx ? static_cast<uint8_t*>(r->ds_dx) : default_dta; return ok(r);
    case 0x2F: r->es_bx = transfer_address; return ok(r);
    case 0x4E: return find_first(r);
    case 0x4F: return find_next(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
