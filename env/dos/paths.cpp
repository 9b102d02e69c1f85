// DOS paths to host paths, confined to the drive's mount.
//
// Every component is looked up in its folder's name cache, so only names
// the host listed can be reached; "." and ".." are applied to the DOS
// components, and ".." at a drive's root stays at the root.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "dos/internal.h"

namespace dos {

static std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A folder the name cache knows, or one that opens as a folder beneath
// the mount (the handle then serves the rest of the call).
static bool host_folder(int d, const std::string& h) { return folder_known(h) || folder_beneath(d, h) >= 0; }

static bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string dos_text(const Resolved& r) {
    std::string s = std::string(1, char('A' + r.drive)) + ":\\";
    for (size_t i = 0; i < r.dos.size(); ++i) {
        if (i) s += '\\';
        s += r.dos[i];
    }
    return s;
}

bool host_name_taken(const Resolved& r) {
    if (r.exists) return false;
    struct stat st;
    std::string name;
    int dir = parent_beneath(r.drive, r.host, &name);
    return dir >= 0 ? fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                    : lstat(r.host.c_str(), &st) == 0;
}

int resolve(const char* path, int flags, Resolved* out) {
    *out = Resolved();
    if (!path) return dos_path_not_found;
    size_t len = strnlen(path, max_path + 1);
    if (len == 0 || len > max_path) return dos_path_not_found;

    const char* p = path;
    int d = current_drive;
    if (p[0] && p[1] == ':') {
        char c = char(cp850_upper(uint8_t(p[0])));
        if (c < 'A' || c > 'Z') return dos_path_not_found;
        d = c - 'A';
        p += 2;
    }
    if (d < 0 || d >= max_drives || !drives[d].mounted) return dos_path_not_found;
    if (drives[d].image) return dos_path_not_found;  // image_drive.cpp serves these
    out->drive = d;

    std::vector<std::string> comps, pws;
    size_t inherited = 0;
    if (*p == '\\' || *p == '/') {
        ++p;
    } else {
        comps = drives[d].cwd;
        pws.assign(comps.size(), std::string());
        inherited = comps.size();
    }

    // Split into components, stepping over double-byte characters.
    std::vector<std::string> parts;
    std::string cur;
    bool trailing = false;
    for (const char* q = p; *q; ++q) {
        uint8_t c = uint8_t(*q);
        if (is_lead_byte(c) && q[1]) {
            cur.push_back(char(c));
            cur.push_back(*++q);
            continue;
        }
        if (c == '\\' || c == '/') {
            parts.push_back(cur);
            cur.clear();
            trailing = true;
            continue;
        }
        cur.push_back(char(c));
        trailing = false;
    }
    if (!trailing && (!cur.empty() || parts.empty())) parts.push_back(cur);
    if (*p == 0) parts.clear();

    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& t = parts[i];
        if (t.empty()) return dos_path_not_found;  // doubled separator
        size_t semi = t.find(';');
        std::string name = t.substr(0, semi);
        std::string pw = semi == std::string::npos ? std::string() : t.substr(semi + 1);
        if (name == ".") continue;
        if (name == "..") {
            if (!comps.empty()) {
                comps.pop_back();
                pws.pop_back();
                if (inherited > comps.size()) inherited = comps.size();
            }
            continue;
        }
        comps.push_back(name);
        pws.push_back(pw);
    }

    bool last_is_name =
        !trailing && !comps.empty() && comps.size() > inherited && !(flags & resolve_folder_only);
    if (!parts.empty() && (parts.back() == "." || parts.back() == "..")) last_is_name = false;
    size_t folders = last_is_name ? comps.size() - 1 : comps.size();

    // The current folder's own components were resolved when it was
    // entered: a relative path starts from its host path.
    std::string host = drives[d].root;
    size_t first = 0;
    const Drive& dr = drives[d];
    if (inherited > 0 && !dr.cwd_host.empty() && inherited <= folders) {
        std::string h = dr.cwd_host;
        size_t drop = dr.cwd.size() - inherited;
        bool ok = true;
        for (size_t k = 0; k < drop && ok; ++k) {
            size_t slash = h.rfind('/');
            ok = slash != std::string::npos && slash >= dr.root.size();
            if (ok) h.erase(slash == 0 ? 1 : slash);
        }
        if (ok) {
            host = h;
            first = inherited;
        }
    }
    // Protection is checked on the folders themselves, so the folders above
    // the start (a mount inside a protected folder) count too.
    FolderCheck fc;
    folder_check_begin(d, &fc);
    if (!folder_check(&fc, host, std::string())) return dos_invalid_password;
    for (size_t i = first; i < folders; ++i) {
        std::string up;
        if (!valid_dos_name(comps[i], &up)) return dos_path_not_found;
        std::string hn = host_name_of(host, up, true);
        if (hn.empty()) return dos_path_not_found;
        host = join(host, hn);
        if (!folder_check(&fc, host, i >= inherited ? pws[i] : std::string())) return dos_invalid_password;
        comps[i] = up;
    }
    out->passed = std::move(fc.passed);
    out->parent_host = host;
    if (last_is_name) {
        std::string& last = comps.back();
        out->password = pws.back();
        if ((flags & resolve_wildcards) && has_wildcard(last)) {
            std::string up;
            for (unsigned char c : last) up.push_back(char(cp850_upper(c)));
            last = up;
            out->last = last;
            out->host = host;
        } else {
            std::string up;
            if (!valid_dos_name(last, &up))
                return (flags & resolve_wildcards) ? dos_file_not_found : dos_path_not_found;
            last = up;
            out->last = up;
            bool read = false;
            out->last_host = host_name_of(host, up, false, &read);
            out->exists = !out->last_host.empty();
            // A file used as a folder is a path DOS cannot find (3, not 2).
            if (!out->exists && !read && !host_folder(d, host)) return dos_path_not_found;
            out->host = join(host, out->exists ? out->last_host : cp850_to_utf8(up));
        }
    } else {
        if (!comps.empty() && !host_folder(d, host)) return dos_path_not_found;
        out->host = host;
        out->exists = true;
        if (!pws.empty()) out->password = pws.back();
    }
    out->dos = comps;
    if (dos_text(*out).size() > max_path) return dos_path_not_found;
    return 0;
}

}  // namespace dos
