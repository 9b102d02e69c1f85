// 8.3 names and their aliases, and the per-folder name cache.
//
// A host name that is a valid 8.3 name once upper-cased keeps it; any other
// gets an alias STEM~N.EXT.  Aliases are decided in host byte order (not in
// the order the host lists), are kept for the whole run and, through the
// alias store, across runs; an alias number is never given twice for one
// stem in a folder.  Names of DOS devices get aliases too, so that the
// device keeps its name.  A symbolic link that leads out of its mount, or
// dangles, is not listed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dos/internal.h"

namespace dos {

bool show_dotfiles = false;

namespace {

uint32_t hash_bytes(const char* p, size_t n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 16777619u;
    return h;
}

// Slots of an open-addressing table: a power of two, at most half full.
size_t slots_for(size_t n) {
    size_t s = 16;
    while (s < 2 * n) s <<= 1;
    return s;
}

// The entries of one listing by DOS name.  The names live in the entries
// themselves, so the index holds only positions.
struct DosIndex {
    std::vector<int32_t> slots;  // entry number, -1 when free

    void reset(size_t n) { slots.assign(slots_for(n), -1); }
    // The entry that holds `name`, or the free slot where it would go (as
    // the complement of its number, below -1).
    int64_t probe(const std::vector<FolderEntry>& e, const char* name, size_t len) const {
        size_t mask = slots.size() - 1;
        for (size_t at = hash_bytes(name, len) & mask;; at = (at + 1) & mask) {
            int32_t i = slots[at];
            if (i < 0) return -2 - int64_t(at);
            if (std::strncmp(e[size_t(i)].dos, name, 13) == 0 && e[size_t(i)].dos[len] == 0) return i;
        }
    }
    int find(const std::vector<FolderEntry>& e, const std::string& name) const {
        if (slots.empty() || name.size() > 12) return -1;
        int64_t r = probe(e, name.c_str(), name.size());
        return r >= 0 ? int(r) : -1;
    }
    // Entry numbers from `from` on move by d: an entry went in or out there.
    void shift(size_t from, int32_t d) {
        // Without branches, so that it runs many slots at a time.
        int32_t* s = slots.data();
        int32_t f = int32_t(from);
        for (size_t k = 0, n = slots.size(); k < n; ++k) s[k] += d & -int32_t(s[k] >= f);
    }
    // Takes entry i out, moving the rest of its run back so that no probe
    // stops short at the hole.
    void drop(const std::vector<FolderEntry>& e, size_t i) {
        size_t mask = slots.size() - 1;
        auto home = [&](int32_t k) {
            return hash_bytes(e[size_t(k)].dos, strnlen(e[size_t(k)].dos, 12)) & mask;
        };
        size_t hole = home(int32_t(i));
        while (slots[hole] != int32_t(i)) {
            if (slots[hole] < 0) return;
            hole = (hole + 1) & mask;
        }
        for (size_t j = (hole + 1) & mask; slots[j] >= 0; j = (j + 1) & mask) {
            size_t k = home(slots[j]);
            // j may fill the hole unless its home lies after the hole, up to j.
            bool stays = hole <= j ? (k > hole && k <= j) : (k > hole || k <= j);
            if (stays) continue;
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole] = -1;
    }
    // Gives entry i the DOS name (NUL-terminated, at most 12 characters);
    // false when another entry has it already.
    bool take(std::vector<FolderEntry>& e, size_t i, const char* name) {
        size_t len = strnlen(name, 12);
        int64_t r = probe(e, name, len);
        if (r >= 0) return false;
        std::memset(e[i].dos, 0, sizeof e[i].dos);
        std::memcpy(e[i].dos, name, len);
        slots[size_t(-2 - r)] = int32_t(i);
        return true;
    }
};

// Host name -> DOS name, for the run: the names in one block that only
// grows, the table rebuilt twice as large when half full.
struct AssignedTable {
    struct Slot {
        uint32_t at = 0, size = 0, hash = 0;
        bool used = false;
        char dos[13] = {};
    };
    std::vector<Slot> slots;
    std::string names;
    size_t count = 0;

    void prefetch(uint32_t h) const {
        if (!slots.empty()) __builtin_prefetch(&slots[h & (slots.size() - 1)]);
    }
    Slot* find(const char* name, size_t len, uint32_t h) {
        if (slots.empty()) return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            Slot& s = slots[at];
            if (!s.used) return nullptr;
            if (s.hash == h && s.size == len && std::memcmp(names.data() + s.at, name, len) == 0) return &s;
        }
    }
    void grow(size_t want) {
        if (2 * want <= slots.size()) return;
        std::vector<Slot> old = std::move(slots);
        slots.assign(slots_for(want), Slot());
        size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (!s.used) continue;
            size_t at = s.hash & mask;
            while (slots[at].used) at = (at + 1) & mask;
            slots[at] = s;
        }
    }
    void set(const char* name, size_t len, uint32_t h, const char* dos) {
        Slot* s = find(name, len, h);
        if (!s) {
            grow(count + 1);
            size_t mask = slots.size() - 1;
            size_t at = h & mask;
            while (slots[at].used) at = (at + 1) & mask;
            s = &slots[at];
            s->used = true;
            s->at = uint32_t(names.size());
            s->size = uint32_t(len);
            s->hash = h;
            names.append(name, len);
            ++count;
        }
        std::memcpy(s->dos, dos, sizeof s->dos);
    }
};

struct FolderRecord {
    // The folder's state as last read, or as DOS's own last change left it.
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    off_t size = 0;
    nlink_t nlink = 0;
    bool valid = false;
    bool racy = true;
    bool own = false;      // the state is that after DOS's own last change
    uint64_t checked = 0;  // the check in which the folder was found so
    std::shared_ptr<EntryList> entries;
    DosIndex by_dos;
    AssignedTable assigned;                            // for the run
    std::unordered_map<std::string, int> next_number;  // alias stem and extension -> next N
};

// Never evicted: forgetting a folder would forget the aliases given out.
std::unordered_map<std::string, FolderRecord> folders;

// A listing read within this many seconds of the folder's last change may
// miss a change made within the same time stamp; such listings are read
// again on the next use.
constexpr time_t racy_seconds = 1;

// Counts DOS calls: a folder found in its recorded state during a call is
// taken to stay so for the rest of it, as its handle is (beneath.cpp).
uint64_t check_round = 1;

bool same_state(const FolderRecord& rec, const struct stat& st) {
    return rec.dev == st.st_dev && rec.ino == st.st_ino && rec.mtime.tv_sec == st.st_mtim.tv_sec &&
           rec.mtime.tv_nsec == st.st_mtim.tv_nsec && rec.size == st.st_size && rec.nlink == st.st_nlink;
}

void set_state(FolderRecord& rec, const struct stat& st) {
    rec.dev = st.st_dev;
    rec.ino = st.st_ino;
    rec.mtime = st.st_mtim;
    rec.size = st.st_size;
    rec.nlink = st.st_nlink;
}

// A racy listing that DOS has kept up to date through its own changes,
// with the folder as those left it, is as good as a reading now: a change
// by another since would have moved the folder's state.  Within the same
// time stamp one could still hide, so this holds for a second only.
bool own_current(const FolderRecord& rec) {
    return rec.own && time(nullptr) - rec.mtime.tv_sec <= racy_seconds;
}

void alias_part(const std::string& cp, size_t from, size_t to, size_t max, std::string* out) {
    for (size_t i = from; i < to && out->size() < max; ++i) {
        uint8_t c = uint8_t(cp[i]);
        if (c == ' ' || c == '.') continue;
        out->push_back(dos_name_char(c) ? char(cp850_upper(c)) : '_');
    }
}

// An alias for host name `host` that no entry of `taken` has and no name
// of `reserved` is.
std::string make_alias(FolderRecord& rec, const std::string& host, const DosIndex& taken,
                       const std::vector<FolderEntry>& entries,
                       const std::unordered_set<std::string>& reserved) {
    std::string cp = utf8_to_cp850_upper(host);
    size_t start = cp.find_first_not_of('.');
    if (start == std::string::npos) start = cp.size();
    size_t dot = cp.rfind('.');
    if (dot == std::string::npos || dot < start) dot = cp.size();
    std::string stem, ext;
    alias_part(cp, start, dot, 6, &stem);
    if (dot < cp.size()) alias_part(cp, dot + 1, cp.size(), 3, &ext);
    if (stem.empty()) stem.assign(1, '_');
    int& n = rec.next_number[stem + "." + ext];
    if (n == 0) n = 1;
    for (;;) {
        std::string digits = std::to_string(n++);
        size_t room = digits.size() < 7 ? 7 - digits.size() : 0;
        size_t keep = std::min(stem.size(), room);
        std::string cand = stem.substr(0, keep) + "~" + digits;
        if (!ext.empty()) cand += "." + ext;
        if (taken.find(entries, cand) < 0 && !reserved.count(cand)) return cand;
    }
}

bool listed(const char* n) {
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) return false;
    return n[0] != '.' || show_dotfiles;
}

// A link is listed when it resolves, beneath the mount that holds its
// folder, to something that exists.
bool link_listed(const std::string& dir, const char* name, unsigned char type, int dirfd) {
    if (type != DT_UNKNOWN && type != DT_LNK) return true;
    std::string path = dir;
    if (path != "/") path.push_back('/');
    path.append(name);
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (dirfd >= 0 ? fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 : lstat(path.c_str(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode)) return true;
    }
    int d = innermost_drive(dir);
    if (d < 0) return false;
    int fd = open_beneath(d, path, O_PATH);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Sorting names in byte order, eight bytes at a time: each name's next
// eight bytes as one big-endian number, sorted by a radix sort of those
// numbers, then each run of names equal so far sorted on the next eight.
// The time grows with the bytes that tell names apart, not with their
// number, and each name is read once per eight bytes in order.
struct Keyed {
    uint64_t key;
    uint32_t at;     // offset of the NUL-terminated name
    uint32_t index;  // its place in the order read
};

uint64_t chunk_at(const char* p) {
    uint64_t k = 0;
    for (int j = 0; j < 8 && p[j]; ++j) k |= uint64_t(uint8_t(p[j])) << (56 - 8 * j);
    return k;
}

void sort_names(Keyed* a, Keyed* scratch, size_t n, const char* base, size_t depth) {
    for (size_t i = 0; i < n; ++i) a[i].key = chunk_at(base + a[i].at + depth);
    if (n < 24) {
        for (size_t i = 1; i < n; ++i) {
            Keyed v = a[i];
            size_t j = i;
            for (; j > 0 && (a[j - 1].key > v.key ||
                             (a[j - 1].key == v.key && std::strcmp(base + a[j - 1].at, base + v.at) > 0));
                 --j)
                a[j] = a[j - 1];
            a[j] = v;
        }
        return;
    }
    uint32_t count[8][256] = {};
    for (size_t i = 0; i < n; ++i)
        for (int d = 0; d < 8; ++d) ++count[d][uint8_t(a[i].key >> 8 * d)];
    Keyed* from = a;
    Keyed* to = scratch;
    for (int d = 0; d < 8; ++d) {
        if (count[d][uint8_t(a[0].key >> 8 * d)] == n) continue;  // one value for all: nothing to do
        uint32_t start[256], sum = 0;
        for (int b = 0; b < 256; ++b) {
            start[b] = sum;
            sum += count[d][b];
        }
        for (size_t i = 0; i < n; ++i) to[start[uint8_t(from[i].key >> 8 * d)]++] = from[i];
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, n * sizeof *a);
    // Names whose eight bytes are equal and go on (no NUL among them).
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && a[j].key == a[i].key) ++j;
        if (j - i > 1 && (a[i].key & 0xFF) != 0) sort_names(a + i, scratch + i, j - i, base, depth + 8);
        i = j;
    }
}

// fd: a descriptor of the folder, freshly opened (its position at the
// start), read directly; -1 opens the folder by name.  `pre`: the names
// already read, in the folder's state st.
void rescan(FolderRecord& rec, const std::string& dir, const struct stat& st, int fd,
            const FolderRead* pre = nullptr) {
    // The names as the host lists them, one block, then their order.
    std::string block;
    std::vector<uint32_t> at;
    std::vector<uint64_t> inode;
    std::vector<uint8_t> type;
    auto take = [&](const char* name, uint64_t ino, uint8_t t) {
        inode.push_back(ino);
        type.push_back(t);
        at.push_back(uint32_t(block.size()));
        block.append(name, std::strlen(name) + 1);
    };
    if (pre) {
        for (size_t k = 0; k < pre->count; ++k)
            if (listed(pre->names[k]) && link_listed(dir, pre->names[k], pre->types[k], fd))
                take(pre->names[k], pre->inos[k], pre->types[k]);
    } else if (fd >= 0) {
        alignas(8) char buf[32768];
        ssize_t n;
        while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
            for (ssize_t pos = 0; pos < n;) {
                auto* de = reinterpret_cast<dirent64*>(buf + pos);
                if (listed(de->d_name) && link_listed(dir, de->d_name, de->d_type, fd))
                    take(de->d_name, de->d_ino, de->d_type);
                pos += de->d_reclen;
            }
        }
    } else if (DIR* d = opendir(dir.c_str())) {
        while (dirent* de = readdir(d))
            if (listed(de->d_name) && link_listed(dir, de->d_name, de->d_type, -1))
                take(de->d_name, de->d_ino, de->d_type);
        closedir(d);
    }
    size_t count = at.size();
    // What the run has given these names already, looked up in the order
    // read (the block's own order), a few names ahead so that the table's
    // memory is on its way when it is needed; what later steps need of a
    // name is copied out here, so that they never go back to the table.
    struct Read {
        uint32_t size, hash;
        bool dotfile, known;
        char dos[13];
    };
    std::vector<Read> read(count);
    for (size_t k = 0; k < count; ++k) {
        read[k].size = uint32_t(std::strlen(block.data() + at[k]));
        read[k].hash = hash_bytes(block.data() + at[k], read[k].size);
        read[k].dotfile = block[at[k]] == '.';
    }
    constexpr size_t ahead = 8;
    for (size_t k = 0; k < count; ++k) {
        if (k + ahead < count) rec.assigned.prefetch(read[k + ahead].hash);
        const AssignedTable::Slot* slot = rec.assigned.find(block.data() + at[k], read[k].size, read[k].hash);
        read[k].known = slot != nullptr;
        if (slot) std::memcpy(read[k].dos, slot->dos, sizeof read[k].dos);
    }
    std::vector<Keyed> order(count), scratch(count);
    for (size_t k = 0; k < count; ++k) order[k] = Keyed{0, at[k], uint32_t(k)};
    sort_names(order.data(), scratch.data(), count, block.data(), 0);
    scratch.clear();

    auto list = std::make_shared<EntryList>();
    list->names = std::move(block);
    std::vector<FolderEntry>& e = list->entries;
    e.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Read& r = read[order[i].index];
        e[i].host_at = order[i].at;
        e[i].ino = inode[order[i].index];
        e[i].type = type[order[i].index];
        e[i].host_size = r.size;
        e[i].dotfile = r.dotfile;
        std::memset(e[i].dos, 0, sizeof e[i].dos);
    }
    auto host_of = [&](size_t i) { return std::string(list->host(i), e[i].host_size); };

    DosIndex taken;
    taken.reset(count);
    for (size_t i = 0; i < count; ++i)
        if (const Read& r = read[order[i].index]; r.known) taken.take(e, i, r.dos);
    // Aliases of earlier runs come next, before natural names: a remembered
    // alias is never given to another name, also when that name is gone.
    // They are worth asking for when a name needs an alias, or when a
    // natural name looks like one (it must not take a remembered one).
    std::unordered_map<std::string, std::string> remembered;
    std::unordered_set<std::string> reserved;
    std::vector<std::pair<uint32_t, std::string>> natural;  // entry, its natural name
    bool store_matters = false;
    for (size_t i = 0; i < count; ++i) {
        if (read[order[i].index].known) continue;
        std::string nat;
        if (!natural_dos_name(host_of(i), &nat) || nat.find('~') != std::string::npos) store_matters = true;
        if (!nat.empty()) natural.emplace_back(uint32_t(i), std::move(nat));
    }
    std::string canonical;
    bool storing = false;
    if (store_matters) {
        char real[PATH_MAX];
        if (realpath(dir.c_str(), real)) canonical = real;
        storing = !canonical.empty() && alias_store_begin(canonical, &remembered);
    }
    if (storing) {
        for (auto& [host, alias] : remembered) reserved.insert(alias);
        for (size_t i = 0; i < count; ++i) {
            if (e[i].dos[0]) continue;
            auto it = remembered.find(host_of(i));
            if (it != remembered.end()) taken.take(e, i, it->second.c_str());
        }
    }
    for (const auto& [i, nat] : natural)
        if (!e[i].dos[0] && !reserved.count(nat)) taken.take(e, i, nat.c_str());
    std::vector<std::pair<std::string, std::string>> given;
    for (size_t i = 0; i < count; ++i) {
        if (e[i].dos[0]) continue;
        std::string host = host_of(i);
        std::string alias = make_alias(rec, host, taken, e, reserved);
        taken.take(e, i, alias.c_str());
        given.emplace_back(std::move(host), std::move(alias));
    }
    if (storing) alias_store_commit(canonical, given);

    // What the run remembers changes only for new names (and a name whose
    // DOS name went to another).
    for (size_t i = 0; i < count; ++i) {
        FolderEntry& f = e[i];
        fcb_form(f.dos, f.fcb);
        const Read& r = read[order[i].index];
        if (!r.known || std::memcmp(r.dos, f.dos, sizeof f.dos) != 0)
            rec.assigned.set(list->host(i), f.host_size, r.hash, f.dos);
    }
    rec.entries = list;
    rec.by_dos = std::move(taken);
    set_state(rec, st);
    rec.own = false;
    rec.valid = true;
    rec.racy = time(nullptr) - st.st_mtim.tv_sec <= racy_seconds;
}

FolderRecord* record_from(const std::string& dir, const struct stat& st, int fd,
                          const FolderRead* pre = nullptr) {
    if (!S_ISDIR(st.st_mode)) return nullptr;
    FolderRecord& rec = folders[dir];
    if (!rec.valid || !same_state(rec, st) || (rec.racy && !own_current(rec))) rescan(rec, dir, st, fd, pre);
    rec.checked = check_round;
    return &rec;
}

FolderRecord* record_of(const std::string& dir) {
    struct stat st;
    auto known = folders.find(dir);
    if (known != folders.end() && known->second.valid &&
        (!known->second.racy || own_current(known->second))) {
        if (known->second.checked == check_round) return &known->second;
        if (stat(dir.c_str(), &st) != 0) return nullptr;
        return record_from(dir, st, -1);
    }
    // To be read in any case: read through the descriptor its stat came from.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FolderRecord* rec = fstat(fd, &st) == 0 ? record_from(dir, st, fd) : nullptr;
    close(fd);
    return rec;
}

}  // namespace

bool device_name(const std::string& name) {
    static const char* const devices[] = {"NUL",  "CON",  "AUX",  "PRN",  "CLOCK$", "COM1",    "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3",   "EMMXXXX0"};
    std::string stem = name.substr(0, name.find('.'));
    for (const char* d : devices)
        if (stem == d) return true;
    return false;
}

bool natural_dos_name(const std::string& host_name, std::string* out) {
    std::string cp = utf8_to_cp850_upper(host_name);
    if (device_name(cp)) return false;
    size_t dot = cp.find('.');
    size_t name_len = dot == std::string::npos ? cp.size() : dot;
    if (name_len < 1 || name_len > 8) return false;
    if (dot != std::string::npos) {
        size_t ext_len = cp.size() - dot - 1;
        if (ext_len < 1 || ext_len > 3 || cp.find('.', dot + 1) != std::string::npos) return false;
    }
    for (size_t i = 0; i < cp.size(); ++i)
        if (i != dot && !given_name_char(uint8_t(cp[i]))) return false;
    *out = cp;
    return true;
}

bool valid_dos_name(const std::string& name, std::string* out) {
    std::string up;
    for (unsigned char c : name) up.push_back(char(cp850_upper(c)));
    size_t dot = up.find('.');
    size_t name_len = dot == std::string::npos ? up.size() : dot;
    if (name_len < 1 || name_len > 8) return false;
    if (dot != std::string::npos) {
        size_t ext_len = up.size() - dot - 1;
        if (ext_len > 3 || up.find('.', dot + 1) != std::string::npos) return false;
        if (ext_len == 0) up.pop_back();  // "NAME." is NAME
    }
    for (size_t i = 0; i < up.size(); ++i)
        if (i != dot && !given_name_char(uint8_t(up[i]))) return false;
    *out = up;
    return true;
}

void fcb_form(const char* name, uint8_t out[11]) {
    std::memset(out, ' ', 11);
    if (name[0] == '.') {
        out[0] = '.';
        if (name[1] == '.') out[1] = '.';
        return;
    }
    const char* p = name;
    int pos = 0;
    for (; *p && *p != '.'; ++p) {
        if (*p == '*') {
            while (pos < 8) out[pos++] = '?';
        } else if (pos < 8) {
            out[pos++] = cp850_upper(uint8_t(*p));
        }
    }
    if (*p != '.') return;
    ++p;
    pos = 8;
    for (; *p && *p != '.'; ++p) {
        if (*p == '*') {
            while (pos < 11) out[pos++] = '?';
        } else if (pos < 11) {
            out[pos++] = cp850_upper(uint8_t(*p));
        }
    }
}

bool fcb_match(const uint8_t pattern[11], const uint8_t name[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

std::shared_ptr<const EntryList> folder_entries(const std::string& host_dir) {
    FolderRecord* rec = record_of(host_dir);
    if (!rec) return nullptr;
    return rec->entries;
}

std::shared_ptr<const EntryList> folder_entries(const std::string& host_dir, const struct stat& st, int fd,
                                                const FolderRead* read) {
    FolderRecord* rec = record_from(host_dir, st, fd, read);
    if (!rec) return nullptr;
    return rec->entries;
}

namespace {

// The host name of DOS name `dos_name` in the record's listing ("" when none).
std::string host_of(const FolderRecord& rec, const std::string& dos_name) {
    int i = rec.by_dos.find(rec.entries->entries, dos_name);
    if (i < 0) return std::string();
    return std::string(rec.entries->host(size_t(i)), rec.entries->entries[size_t(i)].host_size);
}

}  // namespace

std::string host_name_of(const std::string& host_dir, const std::string& dos_name, bool on_the_way,
                         bool* read) {
    if (read) *read = false;
    // A name the cache knows is taken without looking at the folder: if it
    // has gone, the call that uses it fails as it would have.  In a folder
    // changed within the last second, the last name of a path costs one
    // look at that name (a name gone there may leave its DOS name to a new
    // one); it keeps its DOS name for the run while it exists.  Only a miss
    // reads the folder again, so that new names are seen.
    auto known = folders.find(host_dir);
    if (known != folders.end() && known->second.valid) {
        FolderRecord& rec = known->second;
        int i = rec.by_dos.find(rec.entries->entries, dos_name);
        if (i >= 0) {
            std::string host(rec.entries->host(size_t(i)), rec.entries->entries[size_t(i)].host_size);
            if (!rec.racy || on_the_way) return host;
            // Kept up to date by DOS alone, the listing is the folder's
            // while the folder's state is the one DOS left: one look at the
            // folder (or none again in this call) settles it.
            if (own_current(rec)) {
                FolderRecord* now = record_of(host_dir);
                if (!now) return std::string();
                if (read) *read = true;
                return host_of(*now, dos_name);
            }
            struct stat st;
            std::string path = host_dir == "/" ? "/" + host : host_dir + "/" + host;
            if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return host;
        }
    }
    FolderRecord* rec = record_of(host_dir);
    if (!rec) return std::string();
    if (read) *read = true;
    return host_of(*rec, dos_name);
}

namespace {

// The folder's record when its listing is known and current, else null.
const FolderRecord* current_record(const std::string& host_dir) {
    auto it = folders.find(host_dir);
    return it != folders.end() && it->second.valid && !it->second.racy ? &it->second : nullptr;
}

}  // namespace

std::shared_ptr<const EntryList> known_listing(const std::string& host_dir) {
    const FolderRecord* rec = current_record(host_dir);
    return rec ? rec->entries : nullptr;
}

bool folder_known(const std::string& host_dir) { return current_record(host_dir) != nullptr; }

namespace {

// The record's listing, copied first when a search still holds it.
EntryList& own_list(FolderRecord& rec) {
    if (rec.entries.use_count() > 1) rec.entries = std::make_shared<EntryList>(*rec.entries);
    return *rec.entries;
}

}  // namespace

bool listed_as_folder(const std::string& host_path) {
    size_t slash = host_path.rfind('/');
    if (slash == std::string::npos || slash + 1 == host_path.size()) return false;
    const FolderRecord* rec = current_record(slash == 0 ? std::string("/") : host_path.substr(0, slash));
    if (!rec) return false;
    const EntryList& list = *rec->entries;
    size_t at = list.find(host_path.c_str() + slash + 1);
    return at < list.size() && list[at].type == DT_DIR;
}

void folder_added(const std::string& host_dir, const std::string& name, uint64_t ino) {
    auto it = folders.find(host_dir);
    if (it == folders.end() || !it->second.valid) return;
    FolderRecord& rec = it->second;
    // Placed without reading the folder only when the name would get its
    // own DOS name in a reading too: a natural name that is free, looks
    // like no alias and was given no other in this run.
    std::string nat;
    uint32_t h = hash_bytes(name.data(), name.size());
    const AssignedTable::Slot* given = rec.assigned.find(name.data(), name.size(), h);
    if (!listed(name.c_str()) || !natural_dos_name(name, &nat) || nat.find('~') != std::string::npos ||
        rec.by_dos.find(rec.entries->entries, nat) >= 0 || (given && nat != given->dos)) {
        rec.valid = false;
        return;
    }
    EntryList& list = own_list(rec);
    size_t at = list.place(name.c_str());
    if (at < list.size() && list.host(at) == name) {  // there already: not ours to place
        rec.valid = false;
        return;
    }
    FolderEntry e{};
    e.ino = ino;
    e.host_at = uint32_t(list.names.size());
    e.host_size = uint32_t(name.size());
    e.dotfile = name[0] == '.';
    list.names.append(name.c_str(), name.size() + 1);
    list.entries.insert(list.entries.begin() + ptrdiff_t(at), e);
    if (2 * list.size() > rec.by_dos.slots.size()) {
        DosIndex index;
        index.reset(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            char dos[13];
            std::memcpy(dos, i == at ? nat.c_str() : list.entries[i].dos,
                        i == at ? nat.size() + 1 : sizeof dos);
            index.take(list.entries, i, dos);
        }
        rec.by_dos = std::move(index);
    } else {
        rec.by_dos.shift(at, 1);
        rec.by_dos.take(list.entries, at, nat.c_str());
    }
    fcb_form(list.entries[at].dos, list.entries[at].fcb);
    rec.assigned.set(name.data(), name.size(), h, list.entries[at].dos);
    rec.racy = true;  // changed just now
}

void folder_removed(const std::string& host_dir, const std::string& name) {
    auto it = folders.find(host_dir);
    if (it == folders.end() || !it->second.valid || !listed(name.c_str())) return;
    FolderRecord& rec = it->second;
    size_t at = rec.entries->place(name.c_str());
    if (at >= rec.entries->size() || rec.entries->host(at) != name) {
        rec.valid = false;
        return;
    }
    EntryList& list = own_list(rec);
    // Its DOS name is free again, as a reading would leave it; its host
    // name's bytes stay in the block until the folder is read again.
    rec.by_dos.drop(list.entries, at);
    list.entries.erase(list.entries.begin() + ptrdiff_t(at));
    rec.by_dos.shift(at + 1, -1);
    rec.racy = true;
}

bool folder_current(const std::string& host_dir, int dirfd) {
    auto it = folders.find(host_dir);
    if (it == folders.end() || !it->second.valid) return false;
    FolderRecord& rec = it->second;
    if (rec.checked == check_round) return true;
    struct stat st;
    if (dirfd < 0 || fstat(dirfd, &st) != 0 || !same_state(rec, st)) return false;
    rec.checked = check_round;
    return true;
}

void folder_checks_expire() { ++check_round; }

void folder_settle(const std::string& host_dir, int dirfd) {
    auto it = folders.find(host_dir);
    if (it == folders.end() || !it->second.valid) return;
    FolderRecord& rec = it->second;
    struct stat st;
    if (dirfd < 0 || fstat(dirfd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        rec.valid = false;
        return;
    }
    set_state(rec, st);
    rec.own = true;
    rec.racy = true;
    rec.checked = check_round;
}

void folder_changed(const std::string& host_dir) {
    auto it = folders.find(host_dir);
    if (it != folders.end()) it->second.valid = false;
}

void names_stop() { folders.clear(); }

}  // namespace dos
