// Folders: 39h make, 3Ah remove, 3Bh change, 47h current folder.
// Current folders are kept per drive as DOS names, up to 255 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/internal.h"

namespace dos {

namespace {

void make_dir(TrapRegs* r) {
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    if (rs.last.empty() || rs.exists || host_name_taken(rs) || device_name(rs.last))
        return fail(r, dos_access_denied);
    std::string name;
    int parent = parent_beneath(rs.drive, rs.host, &name);
    bool current = folder_current(rs.parent_host, parent);
    int made = parent < 0 ? -1 : mkdirat(parent, name.c_str(), 0777);
    int e = errno;
    if (made != 0) return fail(r, e == ENOENT ? dos_path_not_found : dos_access_denied);
    if (current) {
        folder_added(rs.parent_host, name);
        folder_settle(rs.parent_host, parent);
    } else {
        folder_changed(rs.parent_host);
    }
    r->ax = 0;
    ok(r);
}

void remove_dir(TrapRegs* r) {
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    if (rs.dos.empty()) return fail(r, dos_access_denied);  // a drive's root
    if (!rs.exists) return fail(r, dos_path_not_found);
    struct stat st;
    if (!stat_beneath(rs.drive, rs.host, &st) || !S_ISDIR(st.st_mode)) return fail(r, dos_path_not_found);
    for (int d = 0; d < max_drives; ++d)
        if (d == rs.drive && drives[d].mounted && drives[d].cwd == rs.dos) return fail(r, dos_current_folder);
    if (!password_allows(rs.host, protect_delete, rs.password)) return fail(r, dos_invalid_password);
    // A link to a folder is no folder to remove (rmdir refuses it).
    std::string name, item = password_key(rs.host);
    int parent = parent_beneath(rs.drive, rs.host, &name);
    int removed = parent < 0 ? -1 : unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    if (removed != 0) return fail(r, dos_access_denied);
    folder_changed(rs.parent_host);
    folder_changed(rs.host);
    folder_moved(rs.host);
    if (!item.empty()) password_removed(item);
    r->ax = 0;
    ok(r);
}

void change_dir(TrapRegs* r) {
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), resolve_folder_only, &rs))
        return fail(r, uint16_t(e));
    // A folder whose listing is known is a folder, and so is one that its
    // parent's current listing lists as one, or that the path's resolving
    // opened as one; only others are asked of the host (a tree scan returns
    // to each parent many times, and enters each folder once).
    struct stat st;
    if (!folder_known(rs.host) && !listed_as_folder(rs.host) && !folder_kept(rs.drive, rs.host) &&
        (!stat_beneath(rs.drive, rs.host, &st) || !S_ISDIR(st.st_mode)))
        return fail(r, dos_path_not_found);
    drives[rs.drive].cwd = rs.dos;
    drives[rs.drive].cwd_host = rs.host;
    folders_entered(rs.drive, rs.host, rs.passed);
    r->ax = 0;
    ok(r);
}

void current_dir(TrapRegs* r) {
    int d = (r->dx & 0xFF) == 0 ? current_drive : (r->dx & 0xFF) - 1;
    if (d < 0 || d >= max_drives || !drives[d].mounted) return fail(r, dos_invalid_drive);
    char* out = static_cast<char*>(r->ds_si);
    if (!out) return fail(r, dos_access_denied);
    std::string s;
    for (size_t i = 0; i < drives[d].cwd.size(); ++i) {
        if (i) s += '\\';
        s += drives[d].cwd[i];
    }
    // resolve() never lets a current folder exceed 255 bytes with its "C:\".
    if (s.size() > max_path) s.resize(max_path);
    std::memcpy(out, s.c_str(), s.size() + 1);
    r->ax = 0x0100;
    ok(r);
}

}  // namespace

void svc_folders(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x39: return make_dir(r);
    case 0x3A: return remove_dir(r);
    case 0x3B: return change_dir(r);
    case 0x47: return current_dir(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
