// 60h truename: the one spelling of a place.  The path is resolved as every
// call resolves it (current folder, "." and "..", case, password parts);
// a place that several drive letters reach (two letters on one host folder,
// or a letter on a folder inside another's) is then named through the
// lowest of them, so that the shell can tell one file or folder under two
// spellings.  The last component need not exist and may hold wildcards.
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

std::string upper(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint8_t c = uint8_t(s[i]);
        if (is_lead_byte(c) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        out += char(cp850_upper(c));
    }
    return out;
}

// An image has one letter and every name in it is its own DOS name: its
// paths need only "." and ".." applied.
int image_text(const char* p, int d, std::string* out) {
    std::vector<std::string> comps;
    if (*p == '\\' || *p == '/')
        ++p;
    else
        comps = drives[d].cwd;
    std::string cur;
    for (;; ++p) {
        uint8_t c = uint8_t(*p);
        if (c && is_lead_byte(c) && p[1]) {
            cur += char(c);
            cur += *++p;
            continue;
        }
        if (c && c != '\\' && c != '/') {
            cur += char(c);
            continue;
        }
        std::string name = upper(cur.substr(0, cur.find(';')));
        cur.clear();
        if (name.empty() && c) return dos_path_not_found;  // doubled separator
        if (name == "..") {
            if (!comps.empty()) comps.pop_back();
        } else if (!name.empty() && name != ".") {
            comps.push_back(name);
        }
        if (!c) break;
    }
    *out = std::string(1, char('A' + d)) + ":\\";
    for (size_t i = 0; i < comps.size(); ++i) *out += (i ? "\\" : "") + comps[i];
    return 0;
}

}  // namespace

// DS:SI the path, ES:DI a buffer of 256 bytes.
void svc_truename(TrapRegs* r) {
    const char* path = static_cast<const char*>(r->ds_si);
    char* out = static_cast<char*>(r->es_di);
    if (!path || !path[0]) return fail(r, dos_path_not_found);
    if (!out) return fail(r, dos_access_denied);
    int d = current_drive;
    if (path[0] && path[1] == ':') d = cp850_upper(uint8_t(path[0])) - 'A';
    if (d < 0 || d >= max_drives || !drives[d].mounted) return fail(r, dos_path_not_found);
    std::string text;
    if (drives[d].image) {
        if (int e = image_text(path[1] == ':' ? path + 2 : path, d, &text)) return fail(r, uint16_t(e));
    } else {
        Resolved rs;
        if (int e = resolve(path, resolve_wildcards, &rs)) return fail(r, uint16_t(e));
        // dos_path_of names a host path through the first mount that holds it.
        if (!(rs.exists && dos_path_of(rs.host, &text))) {
            if (!rs.last.empty() && dos_path_of(rs.parent_host, &text)) {
                if (text.back() != '\\') text += '\\';
                text += upper(rs.last);
            } else {
                text = upper(dos_text(rs));
            }
        }
    }
    if (text.size() > size_t(max_path)) return fail(r, dos_path_not_found);
    text.copy(out, text.size());
    out[text.size()] = 0;
    ok(r);
}

}  // namespace dos
