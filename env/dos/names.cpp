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
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dos/internal.h"

namespace dos {

bool show_dotfiles = false;

namespace {

struct FolderRecord {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool valid = false;
    bool racy = true;
    std::shared_ptr<EntryList> entries;
    std::unordered_map<std::string, int> by_dos;
    std::unordered_map<std::string, std::string> assigned;  // host name -> DOS name, for the run
    std::unordered_map<std::string, int> next_number;       // alias stem and extension -> next N
};

// Never evicted: forgetting a folder would forget the aliases given out.
std::unordered_map<std::string, FolderRecord> folders;

// A listing read within this many seconds of the folder's last change may
// miss a change made within the same time stamp; such listings are read
// again on the next use.
constexpr time_t racy_seconds = 1;

void alias_part(const std::string& cp, size_t from, size_t to, size_t max, std::string* out) {
    for (size_t i = from; i < to && out->size() < max; ++i) {
        uint8_t c = uint8_t(cp[i]);
        if (c == ' ' || c == '.') continue;
        out->push_back(dos_name_char(c) ? char(cp850_upper(c)) : '_');
    }
}

std::string make_alias(FolderRecord& rec, const std::string& host,
                       const std::unordered_map<std::string, int>& taken,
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
        if (!taken.count(cand) && !reserved.count(cand)) return cand;
    }
}

void fill_entry(FolderEntry* e, const std::string& host, const std::string& dos_name) {
    e->host = host;
    std::memset(e->dos, 0, sizeof e->dos);
    std::memcpy(e->dos, dos_name.data(), std::min<size_t>(dos_name.size(), 12));
    fcb_form(e->dos, e->fcb);
    e->dotfile = !host.empty() && host[0] == '.';
}

bool listed(const char* n) {
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) return false;
    return n[0] != '.' || show_dotfiles;
}

// A link is listed when it resolves, beneath the mount that holds its
// folder, to something that exists.
bool link_listed(const std::string& dir, const char* name, unsigned char type, int dirfd) {
    std::string path = dir;
    if (path != "/") path.push_back('/');
    path.append(name);
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (dirfd >= 0 ? fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 : lstat(path.c_str(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode)) return true;
    } else if (type != DT_LNK) {
        return true;
    }
    int d = innermost_drive(dir);
    if (d < 0) return false;
    int fd = open_beneath(d, path, O_PATH);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Remembered aliases are worth asking for when a name needs an alias, or
// when a natural name looks like one (it must not take a remembered one).
bool store_matters(const std::vector<std::string>& names, const FolderRecord& rec) {
    for (const std::string& n : names) {
        if (rec.assigned.count(n)) continue;
        std::string nat;
        if (!natural_dos_name(n, &nat) || nat.find('~') != std::string::npos) return true;
    }
    return false;
}

// fd: a descriptor of the folder, freshly opened (its position at the
// start), read directly; -1 opens the folder by name.
void rescan(FolderRecord& rec, const std::string& dir, const struct stat& st, int fd) {
    std::vector<std::string> names;
    if (fd >= 0) {
        alignas(8) char buf[32768];
        ssize_t n;
        while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
            for (ssize_t at = 0; at < n;) {
                auto* de = reinterpret_cast<dirent64*>(buf + at);
                if (listed(de->d_name) && link_listed(dir, de->d_name, de->d_type, fd))
                    names.emplace_back(de->d_name);
                at += de->d_reclen;
            }
        }
    } else if (DIR* d = opendir(dir.c_str())) {
        while (dirent* de = readdir(d))
            if (listed(de->d_name) && link_listed(dir, de->d_name, de->d_type, -1))
                names.emplace_back(de->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());

    std::vector<std::string> dos_of(names.size());
    std::unordered_map<std::string, int> taken;
    taken.reserve(names.size() * 2);
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = rec.assigned.find(names[i]);
        if (it != rec.assigned.end() && taken.emplace(it->second, int(i)).second) dos_of[i] = it->second;
    }
    // Aliases of earlier runs come next, before natural names: a remembered
    // alias is never given to another name, also when that name is gone.
    std::unordered_map<std::string, std::string> remembered;
    std::unordered_set<std::string> reserved;
    std::string canonical;
    bool storing = false;
    if (store_matters(names, rec)) {
        char real[PATH_MAX];
        if (realpath(dir.c_str(), real)) canonical = real;
        storing = !canonical.empty() && alias_store_begin(canonical, &remembered);
    }
    if (storing) {
        for (auto& [host, alias] : remembered) reserved.insert(alias);
        for (size_t i = 0; i < names.size(); ++i) {
            auto it = remembered.find(names[i]);
            if (dos_of[i].empty() && it != remembered.end() && taken.emplace(it->second, int(i)).second)
                dos_of[i] = it->second;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::string nat;
        if (dos_of[i].empty() && natural_dos_name(names[i], &nat) && !reserved.count(nat) &&
            taken.emplace(nat, int(i)).second)
            dos_of[i] = nat;
    }
    std::vector<std::pair<std::string, std::string>> given;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!dos_of[i].empty()) continue;
        dos_of[i] = make_alias(rec, names[i], taken, reserved);
        taken.emplace(dos_of[i], int(i));
        given.emplace_back(names[i], dos_of[i]);
    }
    if (storing) alias_store_commit(canonical, given);

    auto list = std::make_shared<EntryList>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        fill_entry(&(*list)[i], names[i], dos_of[i]);
        rec.assigned[names[i]] = dos_of[i];
    }
    rec.entries = list;
    rec.by_dos = std::move(taken);
    rec.dev = st.st_dev;
    rec.ino = st.st_ino;
    rec.mtime = st.st_mtim;
    rec.valid = true;
    rec.racy = time(nullptr) - st.st_mtim.tv_sec <= racy_seconds;
}

FolderRecord* record_from(const std::string& dir, const struct stat& st, int fd) {
    if (!S_ISDIR(st.st_mode)) return nullptr;
    FolderRecord& rec = folders[dir];
    if (!rec.valid || rec.racy || rec.dev != st.st_dev || rec.ino != st.st_ino ||
        rec.mtime.tv_sec != st.st_mtim.tv_sec || rec.mtime.tv_nsec != st.st_mtim.tv_nsec)
        rescan(rec, dir, st, fd);
    return &rec;
}

FolderRecord* record_of(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return nullptr;
    return record_from(dir, st, -1);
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

std::shared_ptr<const EntryList> folder_entries(const std::string& host_dir, const struct stat& st, int fd) {
    FolderRecord* rec = record_from(host_dir, st, fd);
    if (!rec) return nullptr;
    return rec->entries;
}

std::string host_name_of(const std::string& host_dir, const std::string& dos_name) {
    // A name the cache knows is taken without looking at the folder: if it
    // has gone, the call that uses it fails as it would have.  Only a miss
    // reads the folder again, so that new names are seen.
    auto known = folders.find(host_dir);
    if (known != folders.end() && known->second.valid && !known->second.racy) {
        auto it = known->second.by_dos.find(dos_name);
        if (it != known->second.by_dos.end()) return (*known->second.entries)[size_t(it->second)].host;
    }
    FolderRecord* rec = record_of(host_dir);
    if (!rec) return std::string();
    auto it = rec->by_dos.find(dos_name);
    if (it == rec->by_dos.end()) return std::string();
    return (*rec->entries)[size_t(it->second)].host;
}

bool folder_known(const std::string& host_dir) {
    auto it = folders.find(host_dir);
    return it != folders.end() && it->second.valid && !it->second.racy;
}

void folder_changed(const std::string& host_dir) {
    auto it = folders.find(host_dir);
    if (it != folders.end()) it->second.valid = false;
}

void names_stop() { folders.clear(); }

}  // namespace dos
