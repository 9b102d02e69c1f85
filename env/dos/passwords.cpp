// File and folder passwords: a store of salted hashes in the configuration
// folder, and an in-memory record of the verifications that succeeded.
//
// Store format (text, one item a line after the header line):
//   tolbern-passwords 1
//   MODE<TAB>HASH<TAB>HOST-PATH
// MODE is the DOS password-mode word in hex, HASH a crypto_pwhash_str
// string, HOST-PATH the item's host path with bytes below 21h, '%' and 7Fh
// written as %XX.  A line whose hash cannot be used protects its item
// against every password; a line that cannot be read at all stops start-up.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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
};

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
        good = good && fprintf(f, "%04X\t%s\t%s\n", e.mode, e.hash.c_str(), escape(path).c_str()) > 0;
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

bool allowed(const std::string& path, uint16_t bits, const std::string& given) {
    auto it = store.find(path);
    if (it == store.end() || (it->second.mode & bits & 0xF) == 0) return true;
    return verify(path, it->second, normalise(given)) || verify(path, it->second, default_password);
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
    store_file = config_dir.empty() ? std::string() : config_dir + "/passwords";
    if (store_file.empty()) return true;
    std::ifstream in(store_file);
    if (!in) return true;  // no store yet: nothing is protected
    std::string line;
    int n = 0;
    auto damaged = [&](const char* why) {
        *error = "the password store " + store_file + " is damaged (line " + std::to_string(n) + ": " + why +
                 "); protected items stay locked until it is mended or removed";
        return false;
    };
    if (!std::getline(in, line) || line != "tolbern-passwords 1") {
        n = 1;
        return damaged("not a password store");
    }
    n = 1;
    while (std::getline(in, line)) {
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
        e.damaged = hash.rfind("$argon2", 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES;
        if (e.damaged) e.mode |= 0xF;
        store[path] = e;
    }
    return true;
}

void passwords_stop() {
    store.clear();
    verified.clear();
    default_password.clear();
    sodium_memzero(session_key, sizeof session_key);
}

uint16_t password_mode(const std::string& host_path) {
    auto it = store.find(host_path);
    return it == store.end() ? 0 : it->second.mode;
}

bool password_allows(const std::string& host_path, uint16_t bits, const std::string& given) {
    return allowed(host_path, bits, given);
}

bool folder_allows(const std::string& host_path, const std::string& given) {
    return allowed(host_path, 0xF, given);
}

int set_password(const std::string& host_path, uint16_t mode, const std::string& password) {
    std::string pw = normalise(password);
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
