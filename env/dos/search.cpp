// Searches: 4Eh find first, 4Fh find next, 11h FCB search (volume label),
// and the transfer address (1Ah, 2Fh).
//
// The 43-byte record's first 21 bytes carry the search slot and its
// generation (bytes 13-16) and the searched folder's number (17-19), so
// several searches (one per folder level of a copy) can run at once and a
// stale record answers "no more files".  A slot keeps its folder open and a
// snapshot of the folder's names; the entries are looked at with fstatat
// relative to that folder, a batch at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "abi/dos_search.h"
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
    uint32_t generation = 0;
    int fd = -1;
    std::shared_ptr<const EntryList> list;
    size_t pos = 0;
    // Stats of the entries from stats_from on, fetched a batch at a time.
    size_t stats_from = 0;
    std::vector<EntryStat> stats;
    uint8_t pattern[11];
    uint8_t mask = 0;
    int drive = 0;
    bool label = false;  // the volume label next (a root search whose mask asks for it)
    int dots = 2;        // 0: "." next, 1: ".." next, 2: names
    bool read_only_fs = false;
    std::string host;    // the folder searched
    struct stat folder;  // the folder itself, for "."
    uint32_t folder_number = 0;
    // Folders it returns are looked ahead into until one of them is not
    // searched next: then it is no tree walk.
    bool look_ahead = true;
};

Search searches[max_searches];
// When each slot was last used, 0 while it is free: looked through at
// every find-first, so kept apart from the slots.
uint64_t slot_use[max_searches];
uint32_t next_generation = 1;
// The search whose folder the look-ahead under way is in (it opens the
// folder through the search's handle), and the search that reads its
// stats, once taken.
Search* ahead_by = nullptr;
Search* ahead_for = nullptr;

void ahead_detach(bool keep_stats = true);

// Slot and generation share one 32-bit word of the record: the slot in the
// low bits, the generation above (it wraps, skipping 0, which no search has).
constexpr int slot_bits = 6;
static_assert(max_searches <= 1 << slot_bits);
constexpr uint32_t generation_mask = 0xFFFFFFFFu >> slot_bits;

// Folder numbers of the run, by host identity; never reused.
constexpr uint32_t max_folder_number = (1u << 8 * search_folder_bytes) - 1;
struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
    size_t operator()(const FolderId& f) const { return std::hash<uint64_t>()(uint64_t(f.ino) * 31 + f.dev); }
};
std::unordered_map<FolderId, uint32_t, FolderIdHash> folder_numbers;

uint32_t folder_number(const struct stat& st) {
    auto it = folder_numbers.find({st.st_dev, st.st_ino});
    if (it != folder_numbers.end()) return it->second;
    if (folder_numbers.size() >= max_folder_number) return 0;
    uint32_t n = uint32_t(folder_numbers.size()) + 1;
    folder_numbers.emplace(FolderId{st.st_dev, st.st_ino}, n);
    return n;
}
uint64_t use_clock = 0;

void fetch_end_of(const Search& s);

void release(int i) {
    Search& s = searches[i];
    fetch_end_of(s);  // its batch may still use the folder and its names
    if (ahead_by == &s || ahead_for == &s) ahead_detach(false);
    if (s.fd >= 0) close(s.fd);
    s = Search();
    slot_use[i] = 0;
}

int take_slot() {
    int best = 0;
    for (int i = 0; i < max_searches; ++i) {
        if (!slot_use[i]) {
            best = i;
            break;
        }
        if (slot_use[i] < slot_use[best]) best = i;
    }
    release(best);
    slot_use[best] = ++use_clock;
    searches[best].generation = next_generation;
    next_generation = (next_generation + 1) & generation_mask;
    if (next_generation == 0) next_generation = 1;
    return best;
}

void fill(uint8_t* dta, int slot, const Search& s, const char* name, uint8_t attr, const struct stat* st) {
    std::memset(dta, 0, record_size);
    dta[0] = uint8_t(s.drive + 1);
    std::memcpy(dta + 1, s.pattern, 11);
    dta[12] = s.mask;
    put32(dta + rec_key, uint32_t(slot) | s.generation << slot_bits);
    for (int i = 0; i < search_folder_bytes; ++i)
        dta[search_rec_folder + i] = uint8_t(s.folder_number >> 8 * i);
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

// Entries whose stats are fetched together: enough to share out, few
// enough that a search's first answer comes at once.
constexpr size_t stat_batch = 128;

// The one batch of stats under way: whose, the entries it covers, and
// where each name's answer goes.  A search starts its first batch as soon
// as the folder is open, so that the helpers stat while the caller returns
// "." and ".." and the program takes them in.
struct Fetch {
    Search* owner = nullptr;
    size_t from = 0, end = 0, n = 0;
    const char* names[stat_batch];
    size_t at[stat_batch];
    EntryStat fetched[stat_batch];
};
Fetch fetch;

void fetch_end();

// Starts the stats of entry i of the search's list and the matching
// entries after it.
void fetch_begin(Search& s, size_t i) {
    fetch_end();
    ahead_detach();
    const EntryList& list = *s.list;
    const char* names[stat_batch] = {};
    size_t at[stat_batch], n = 0, j = i;
    for (; j < list.size() && n < stat_batch; ++j)
        if (j == i || fcb_match(s.pattern, list[j].fcb)) {
            at[n] = j - i;
            names[n++] = list.host(j);
        }
    // In inode order: the host keeps the inodes of a folder's files
    // together in the order they were made, so the stats find their
    // memory close by, however large the folder.
    size_t by_inode[stat_batch];
    for (size_t k = 0; k < n; ++k) by_inode[k] = k;
    std::sort(by_inode, by_inode + n,
              [&](size_t a, size_t b) { return list[i + at[a]].ino < list[i + at[b]].ino; });
    for (size_t k = 0; k < n; ++k) {
        fetch.names[k] = names[by_inode[k]];
        fetch.at[k] = at[by_inode[k]];
    }
    fetch.owner = &s;
    fetch.from = i;
    fetch.end = j;
    fetch.n = n;
    stat_entries_begin(s.fd, fetch.names, n, fetch.fetched);
}

// Waits for the batch under way and gives its stats to its search.
void fetch_end() {
    if (!fetch.owner) return;
    stat_entries_end();
    Search& s = *fetch.owner;
    fetch.owner = nullptr;
    s.stats_from = fetch.from;
    s.stats.assign(fetch.end - fetch.from, EntryStat{false, {}});
    for (size_t k = 0; k < fetch.n; ++k) s.stats[fetch.at[k]] = fetch.fetched[k];
}

void fetch_end_of(const Search& s) {
    if (fetch.owner == &s) fetch_end();
}

// The stats of entry i of the search's list, fetched with the matching
// entries after it when not yet known.
const EntryStat& entry_stat(Search& s, size_t i) {
    if (ahead_for == &s) {
        if (const EntryStat* e = stat_ahead_entry(i)) return *e;
        static EntryStat own;
        own.found = fstatat(s.fd, s.list->host(i), &own.st, 0) == 0;
        return own;
    }
    if (fetch.owner == &s && i >= fetch.from && i < fetch.end) fetch_end();
    if (i < s.stats_from || i >= s.stats_from + s.stats.size()) {
        fetch_begin(s, i);
        fetch_end();
    }
    return s.stats[i - s.stats_from];
}

// Starts the stats of the search's first matching entry and those after it.
void fetch_first(Search& s) {
    const EntryList& list = *s.list;
    for (size_t i = 0; i < list.size(); ++i)
        if (fcb_match(s.pattern, list[i].fcb)) return fetch_begin(s, i);
}

// Ends the look-ahead; the search that reads it keeps all its stats
// unless it is going too.
void ahead_detach(bool keep_stats) {
    if (Search* s = ahead_for; s && keep_stats) {
        s->stats_from = 0;
        s->stats.resize(s->list->size());
        for (size_t k = 0; k < s->stats.size(); ++k) s->stats[k] = entry_stat(*s, k);
    }
    ahead_for = nullptr;
    ahead_by = nullptr;
    stat_ahead_drop();
}

// A folder the search returns is looked ahead into, unless the one before
// was not searched next.
void look_ahead(Search& s, size_t i) {
    bool missed = ahead_by == &s;
    ahead_detach();
    if (missed) {
        s.look_ahead = false;
        return;
    }
    const char* name = s.list->host(i);
    std::string sub = s.host;
    if (sub.back() != '/') sub += '/';
    sub += name;
    if (stat_ahead_post(s.fd, name, known_listing(sub))) ahead_by = &s;
}

// Hidden, system and folder entries only when the mask asks for them.
bool wanted(uint8_t attr, uint8_t mask) {
    return (attr & (attr_hidden | attr_system | attr_folder) & ~mask) == 0;
}

// The drive's label as a search answers it (8.3 form), when it matches.
bool volume_entry(int drive, const uint8_t pattern[11], std::string* name) {
    std::string label = drive_label(drive);
    *name = label.substr(0, 8);
    if (label.size() > 8) name->append(1, '.').append(label, 8, std::string::npos);
    uint8_t f[11];
    std::memset(f, ' ', 11);
    std::memcpy(f, label.data(), std::min<size_t>(label.size(), 11));
    return !label.empty() && fcb_match(pattern, f);
}

bool step(int slot, uint8_t* dta) {
    Search& s = searches[slot];
    slot_use[slot] = ++use_clock;
    if (s.label) {
        s.label = false;
        std::string name;
        if (volume_entry(s.drive, s.pattern, &name)) {
            fill(dta, slot, s, name.c_str(), attr_volume, nullptr);
            return true;
        }
    }
    while (s.dots < 2) {
        const char* name = s.dots == 0 ? "." : "..";
        s.dots++;
        uint8_t f[11];
        fcb_form(name, f);
        struct stat st = s.folder;
        const EntryStat* up = s.dots == 2 && ahead_for == &s ? stat_ahead_dotdot() : nullptr;
        if (up) st = up->st;
        if ((s.mask & attr_folder) && fcb_match(s.pattern, f) &&
            (s.dots == 1 || up || fstatat(s.fd, "..", &st, 0) == 0)) {
            fill(dta, slot, s, name, attr_folder, &st);
            return true;
        }
    }
    while (s.pos < s.list->size()) {
        size_t i = s.pos++;
        const FolderEntry& e = (*s.list)[i];
        if (!fcb_match(s.pattern, e.fcb)) continue;
        const EntryStat& es = entry_stat(s, i);
        if (!es.found) continue;  // gone, or a dangling link
        uint8_t a = attributes_of(es.st, e, s.read_only_fs);
        if (!wanted(a, s.mask)) continue;
        fill(dta, slot, s, e.dos, a, &es.st);
        if ((a & attr_folder) && s.look_ahead) look_ahead(s, i);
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
        std::string name;
        if (rs.dos.size() > 1 || !volume_entry(rs.drive, pattern, &name))
            return fail(r, wild ? dos_no_more_files : dos_file_not_found);
        Search s;
        s.drive = rs.drive;
        std::memcpy(s.pattern, pattern, 11);
        s.mask = mask;
        fill(transfer_address, 0, s, name.c_str(), attr_volume, nullptr);  // generation 0: no next
        r->ax = 0;
        return ok(r);
    }

    int fd = open_beneath(rs.drive, rs.parent_host, O_RDONLY | O_DIRECTORY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return fail(r, dos_path_not_found);
    }
    // What the helpers fetched ahead, when it is of this folder as it is.
    bool ahead = ahead_by && stat_ahead_take(st);
    ahead_by = nullptr;
    auto list = folder_entries(rs.parent_host, st, fd, ahead ? stat_ahead_read() : nullptr);
    if (ahead && !(list && stat_ahead_bind(*list))) {
        stat_ahead_drop();
        ahead = false;
    }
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
    // A root search that asks for the label among the rest gets it first, as DOS gives it.
    s.label = (mask & attr_volume) && rs.dos.size() <= 1;
    s.read_only_fs = drives[rs.drive].read_only;
    s.host = std::move(rs.parent_host);
    s.folder = st;
    s.folder_number = folder_number(st);
    if (ahead)
        ahead_for = &s;
    else
        fetch_first(s);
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
    uint32_t key = get32(dta + rec_key);
    unsigned slot = key & ((1u << slot_bits) - 1);
    if (slot >= unsigned(max_searches) || !slot_use[slot] || searches[slot].generation != key >> slot_bits)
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
    folder_numbers.clear();
    stat_pool_stop();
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
