// File and folder passwords: a store of salted hashes in the configuration
// folder, and an in-memory record of the verifications that succeeded.
//
// Store format (text, one item a line after the header line):
//   tolbern-passwords 1
//   MODE<TAB>HASH<TAB>HOST-PATH
// MODE is the DOS password-mode word in hex, HASH a crypto_pwhash_str
// string, HOST-PATH the item's canonical host path with bytes below 21h,
// '%' and 7Fh written as %XX.  A line whose hash cannot be used protects
// its item against every password; a line that cannot be read at all, a
// hash that costs more than the program's own, and a store that exists but
// cannot be read stop start-up, so that the store is never overwritten.
//
// Protection belongs to the item, not to one spelling of its path: an item
// is known by its canonical path and by its device and inode, so a link, a
// hard link or a second mount reach the same entry, and every folder above
// an item is checked, however the item was reached.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

struct StoreEntry {
    uint16_t mode = 0;
    std::string hash;
    bool damaged = false;
    bool known = false;  // dev and ino are the item's
    dev_t dev = 0;
    ino_t ino = 0;
};

// A store holds a line per protected item; no sound one comes near this.
constexpr size_t max_store_bytes = 4u << 20;

std::unordered_map<std::string, StoreEntry> store;
std::string store_file;
std::string default_password;  // normalised, empty: none
unsigned char session_key[crypto_generichash_KEYBYTES];
std::unordered_set<std::string> verified;  // item, hash and keyed digest of the password
unsigned long long hash_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t hash_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
unsigned long checks = 0;

// Passwords reach DOS blank-padded to eight characters in any case.
std::string normalise(const std::string& p) {
    std::string s;
    for (size_t i = 0; i < p.size() && i < 8 && p[i]; ++i) s.push_back(char(cp850_upper(uint8_t(p[i]))));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string escape(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

bool unescape(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out->push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || !isxdigit(uint8_t(s[i + 1])) || !isxdigit(uint8_t(s[i + 2]))) return false;
        out->push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return !out->empty() && (*out)[0] == '/';
}

bool save_store() {
    if (store_file.empty()) return false;
    std::string dir = store_file.substr(0, store_file.rfind('/'));
    mkdir(dir.c_str(), 0700);
    std::string tmp = store_file + ".new";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) return false;
    fchmod(fileno(f), 0600);
    bool good = fprintf(f, "tolbern-passwords 1\n") > 0;
    for (auto& [path, e] : store)
        // The hash as it was read, every byte of it, so that a line reads
        // back as it was (a damaged one stays damaged).
        good = good && fprintf(f, "%04X\t", e.mode) > 0 &&
               fwrite(e.hash.data(), 1, e.hash.size(), f) == e.hash.size() &&
               fprintf(f, "\t%s\n", escape(path).c_str()) > 0;
    good = fflush(f) == 0 && fsync(fileno(f)) == 0 && good;
    good = fclose(f) == 0 && good;
    if (!good || rename(tmp.c_str(), store_file.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string verified_key(const std::string& path, const StoreEntry& e, const std::string& pw) {
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(pw.data()), pw.size(),
                       session_key, sizeof session_key);
    return path + '\0' + e.hash + '\0' + std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

bool verify(const std::string& path, const StoreEntry& e, const std::string& pw) {
    if (e.damaged || pw.empty()) return false;
    std::string key = verified_key(path, e, pw);
    if (verified.count(key)) return true;
    ++checks;
    if (crypto_pwhash_str_verify(e.hash.c_str(), pw.data(), pw.size()) != 0) return false;
    verified.insert(key);
    return true;
}

void identify(const std::string& path, StoreEntry* e) {
    struct stat st;
    e->known = stat(path.c_str(), &st) == 0;
    e->dev = e->known ? st.st_dev : 0;
    e->ino = e->known ? st.st_ino : 0;
}

// The canonical path of an item, also of one not made yet (its folder's
// canonical path and its name); "" when its folder does not exist.
std::string canonical(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) return real;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return std::string();
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    if (!realpath(dir.c_str(), real)) return std::string();
    std::string out = real;
    return (out == "/" ? "" : out) + path.substr(slash);
}

// The entry of an item by its canonical path, else by its device and inode
// (a hard link, a folder mounted twice).  *key: the entry's path.
const StoreEntry* entry_of(const std::string& canon, std::string* key) {
    auto it = store.find(canon);
    if (it != store.end()) {
        *key = it->first;
        return &it->second;
    }
    struct stat st;
    if (stat(canon.c_str(), &st) != 0) return nullptr;
    for (auto& [path, e] : store)
        if (e.known && e.dev == st.st_dev && e.ino == st.st_ino) {
            *key = path;
            return &e;
        }
    return nullptr;
}

bool allowed(const std::string& host_path, uint16_t bits, const std::string& given) {
    if (store.empty()) return true;
    std::string key;
    const StoreEntry* e = entry_of(canonical(host_path), &key);
    if (!e || (e->mode & bits & 0xF) == 0) return true;
    return verify(key, *e, normalise(given)) || verify(key, *e, default_password);
}

bool same_or_above(const std::string& folder, const std::string& path) {
    if (folder == "/") return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Reads "m=65536,t=2,p=1" of an argon2 hash string; false when it has none.
bool hash_cost(const std::string& hash, unsigned long long* mem_kib, unsigned long long* ops) {
    size_t m = hash.find("$m="), t = hash.find(",t="), p = hash.find(",p=");
    if (m == std::string::npos || t == std::string::npos || p == std::string::npos || !(m < t && t < p))
        return false;
    char* end;
    *mem_kib = std::strtoull(hash.c_str() + m + 3, &end, 10);
    if (end != hash.c_str() + t) return false;
    *ops = std::strtoull(hash.c_str() + t + 3, &end, 10);
    return end == hash.c_str() + p;
}

}  // namespace

unsigned long password_checks() { return checks; }

void use_minimum_password_cost() {
    hash_ops = crypto_pwhash_OPSLIMIT_MIN;
    hash_mem = crypto_pwhash_MEMLIMIT_MIN;
}

bool passwords_start(const std::string& config_dir, std::string* error) {
    store.clear();
    verified.clear();
    default_password.clear();
    if (sodium_init() < 0) {
        *error = "the password library could not be started";
        return false;
    }
    randombytes_buf(session_key, sizeof session_key);
    // Set only once the store is read: a store that stops the start is
    // never written.
    store_file.clear();
    std::string file = config_dir.empty() ? std::string() : config_dir + "/passwords";
    if (file.empty()) return true;
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
        store_file = file;  // no store yet: nothing is protected
        return true;
    }
    // Not blocking, so that a FIFO in its place cannot hang the start.
    auto unreadable = [&](const std::string& why) {
        *error = "the password store " + file + " " + why +
                 "; protected items stay locked, so the desktop does not start until it is mended or removed";
        return false;
    };
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return unreadable(std::string("cannot be read (") + strerror(errno) + ")");
    std::string text;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && size_t(st.st_size) <= max_store_bytes) {
        char buf[65536];
        ssize_t got = 0;
        while (text.size() <= max_store_bytes &&
               ((got = read(fd, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)))
            if (got > 0) text.append(buf, size_t(got));
        if (got < 0) {
            close(fd);
            return unreadable(std::string("cannot be read (") + strerror(errno) + ")");
        }
    }
    close(fd);
    if (!regular) return unreadable("is not a regular file");
    if (text.size() > max_store_bytes || size_t(st.st_size) > max_store_bytes)
        return unreadable("is larger than " + std::to_string(max_store_bytes >> 20) + " MiB");
    std::string line;
    size_t at = 0;
    auto next_line = [&] {
        if (at >= text.size()) return false;
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line.assign(text, at, end - at);
        at = end + 1;
        return true;
    };
    int n = 0;
    auto damaged = [&](const char* why) {
        *error = "the password store " + file + " is damaged (line " + std::to_string(n) + ": " + why +
                 "); protected items stay locked until it is mended or removed";
        return false;
    };
    if (!next_line() || line != "tolbern-passwords 1") {
        n = 1;
        return damaged("not a password store");
    }
    n = 1;
    while (next_line()) {
        ++n;
        if (line.empty()) continue;
        size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) return damaged("missing fields");
        std::string mode = line.substr(0, t1), hash = line.substr(t1 + 1, t2 - t1 - 1), path;
        if (mode.size() != 4 || mode.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return damaged("bad mode word");
        if (!unescape(line.substr(t2 + 1), &path)) return damaged("bad path");
        StoreEntry e;
        e.mode = uint16_t(std::stoi(mode, nullptr, 16));
        e.hash = hash;
        unsigned long long mem_kib = 0, ops = 0;
        e.damaged = hash.rfind("$argon2", 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES ||
                    std::any_of(hash.begin(), hash.end(), [](char c) { return c <= ' ' || c > '~'; }) ||
                    !hash_cost(hash, &mem_kib, &ops);
        // One wrong password must not cost more than one the program makes.
        if (!e.damaged &&
            (mem_kib > crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 || ops > crypto_pwhash_OPSLIMIT_INTERACTIVE))
            return damaged("the hash costs more than the desktop's own");
        if (e.damaged) e.mode |= 0xF;
        identify(path, &e);
        store[path] = e;
    }
    store_file = file;
    return true;
}

void passwords_stop() {
    store.clear();
    verified.clear();
    default_password.clear();
    sodium_memzero(session_key, sizeof session_key);
}

uint16_t password_mode(const std::string& host_path) {
    if (store.empty()) return 0;
    std::string key;
    const StoreEntry* e = entry_of(canonical(host_path), &key);
    return e ? e->mode : 0;
}

bool password_allows(const std::string& host_path, uint16_t bits, const std::string& given) {
    return allowed(host_path, bits, given);
}

void folder_check_begin(int drive, FolderCheck* fc) {
    *fc = FolderCheck();
    fc->drive = drive;
    fc->active = !store.empty();
}

bool folder_check(FolderCheck* fc, const std::string& host_folder, const std::string& given) {
    if (!fc->active) return true;
    std::string canon = canonical(host_folder);
    if (canon.empty()) return true;  // gone: the call fails on its own
    const std::vector<std::string>& entered = drives[fc->drive].entered;
    // The folder itself and each one above it, up to the host's root.
    for (std::string at = canon;;) {
        if (!fc->checked.insert(at).second) break;
        std::string key;
        const StoreEntry* e = entry_of(at, &key);
        bool inside_entered = false;
        for (const std::string& f : entered) inside_entered = inside_entered || f == key;
        // The password given at a component opens what it leads into: the
        // folder and those above it not met before on this path.
        if (e && !inside_entered) {
            if (!verify(key, *e, normalise(given)) && !verify(key, *e, default_password)) return false;
            fc->passed.push_back(key);
        }
        if (at == "/") break;
        size_t slash = at.rfind('/');
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    return true;
}

void folders_entered(int drive, const std::string& cwd_host, const std::vector<std::string>& passed) {
    std::vector<std::string>& entered = drives[drive].entered;
    std::string canon = store.empty() ? std::string() : canonical(cwd_host);
    std::vector<std::string> kept;
    for (const std::string& f : entered)
        if (!canon.empty() && same_or_above(f, canon)) kept.push_back(f);
    for (const std::string& f : passed) kept.push_back(f);
    entered = kept;
}

void start_folders_entered() {
    if (store.empty()) return;
    for (int d = 0; d < max_drives; ++d) {
        if (!drives[d].mounted || drives[d].cwd.empty()) continue;
        std::vector<std::string> passed;
        for (std::string at = canonical(drives[d].cwd_host); !at.empty();) {
            std::string key;
            if (entry_of(at, &key)) passed.push_back(key);
            if (at == "/") break;
            size_t slash = at.rfind('/');
            at = slash == 0 ? "/" : at.substr(0, slash);
        }
        drives[d].entered = passed;
    }
}

std::string password_key(const std::string& host_path) {
    return store.empty() ? std::string() : canonical(host_path);
}

int set_password(const std::string& given_path, uint16_t mode, const std::string& password) {
    std::string pw = normalise(password);
    std::string host_path = canonical(given_path);
    if (host_path.empty()) return dos_file_not_found;
    std::string key;
    if (!store.empty() && entry_of(host_path, &key))
        host_path = key;  // a second name of an entry changes that entry
    auto old = store.find(host_path);
    StoreEntry saved;
    bool had = old != store.end();
    if (had) saved = old->second;
    if ((mode & 0xF) == 0 || pw.empty()) {
        if (!had) return 0;
        store.erase(host_path);
    } else {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, pw.data(), pw.size(), hash_ops, hash_mem) != 0)
            return dos_insufficient_memory;
        StoreEntry e;
        e.mode = uint16_t(mode | 0x8000);
        e.hash = out;
        identify(host_path, &e);
        store[host_path] = e;
        verified.insert(verified_key(host_path, e, pw));
    }
    if (!save_store()) {
        if (had)
            store[host_path] = saved;
        else
            store.erase(host_path);
        return dos_access_denied;
    }
    return 0;
}

void password_moved(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, StoreEntry>> moved;
    for (auto it = store.begin(); it != store.end();) {
        const std::string& p = it->first;
        if (p == from ||
            (p.size() > from.size() && p.compare(0, from.size(), from) == 0 && p[from.size()] == '/')) {
            moved.emplace_back(to + p.substr(from.size()), it->second);
            it = store.erase(it);
        } else {
            ++it;
        }
    }
    if (moved.empty()) return;
    for (auto& m : moved) store[m.first] = m.second;
    save_store();
}

void password_removed(const std::string& host_path) {
    if (store.erase(host_path)) save_store();
}

void set_default_password(const char* eight) { default_password = normalise(std::string(eight, 8)); }

void svc_passwords(TrapRegs* r) {
    // 4454h: the default password, eight blank-padded characters at DS:DX.
    if (!r->ds_dx) return fail(r, dos_access_denied);
    set_default_password(static_cast<const char*>(r->ds_dx));
    ok(r);
}

}  // namespace dos
