// Files: handles (3Ch-3Fh, 40h, 42h, 5Ah), names (41h, 43h, 56h), file
// times (57h) and the handle and device answers of IOCTL (4400h, 4407h).
//
// Host devices, sockets and pipes answer "system" and are never opened, so
// that no copy can hang on a pipe; files are opened non-blocking and
// checked again after the open in case one was swapped in meanwhile.
// Every host path is opened beneath its mount's root (beneath.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/internal.h"
#include "ems/ems.h"

namespace dos {

namespace {

// Handles 0-4 are the standard devices, as DOS opens them.  One table for
// the whole run; when it is full, opens fail with error 4.
constexpr int max_handles = 20;
constexpr int first_file_handle = 5;

struct Handle {
    bool used = false;
    bool device = false;  // a standard device or the EMS driver
    bool ems_device = false;
    int fd = -1;
    int mode = 2;  // 0 read, 1 write, 2 both
    int drive = 0;
    int image_slot = -1;  // an image file (image_drive.cpp)
    // The file position, kept here so that a write need not ask for it;
    // the descriptor is this handle's alone.  -1: ask the host.
    int64_t pos = -1;
};

Handle handles[max_handles];

void reset_handles() {
    for (int i = 0; i < max_handles; ++i) {
        if (handles[i].fd >= 0) close(handles[i].fd);
        handles[i] = Handle();
    }
    for (int i = 0; i < first_file_handle; ++i) {
        handles[i].used = true;
        handles[i].device = true;
    }
}

Handle* handle_of(uint16_t bx) {
    if (bx >= max_handles || !handles[bx].used) return nullptr;
    return &handles[bx];
}

int free_handle() {
    for (int i = first_file_handle; i < max_handles; ++i)
        if (!handles[i].used) return i;
    return -1;
}

uint16_t errno_code(int e) {
    switch (e) {
    case ENOENT: return dos_file_not_found;
    case ENOTDIR: return dos_path_not_found;
    case EXDEV: return dos_not_same_device;
    case EMFILE:
    case ENFILE: return dos_too_many_open;
    default: return dos_access_denied;
    }
}

// A file opened without blocking and confirmed a regular file.
int open_regular(int drive, const std::string& path, int flags, mode_t perm, uint16_t* code) {
    int fd = open_beneath(drive, path, flags | O_NONBLOCK, perm);
    if (fd < 0) {
        *code = errno_code(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *code = dos_access_denied;
        return -1;
    }
    // O_NONBLOCK is the only status flag set on our descriptors.
    fcntl(fd, F_SETFL, 0);
    return fd;
}

bool names_ems_device(const char* path) {
    if (!path) return false;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    std::string n;
    for (const char* p = base; *p && *p != '.'; ++p) n.push_back(char(cp850_upper(uint8_t(*p))));
    return n == "EMMXXXX0" && ems::installed();
}

void give_handle(TrapRegs* r, int h, int fd, int mode, int drive) {
    handles[h] = Handle();
    handles[h].used = true;
    handles[h].fd = fd;
    handles[h].mode = mode;
    handles[h].drive = drive;
    handles[h].pos = fd >= 0 ? 0 : -1;
    r->ax = uint16_t(h);
    ok(r);
}

void create_file(TrapRegs* r) {
    uint16_t attrs = r->cx;
    if (attrs & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    if (rs.last.empty()) return fail(r, dos_path_not_found);
    if (host_name_taken(rs) || (!rs.exists && device_name(rs.last))) return fail(r, dos_access_denied);
    if (rs.exists) {
        struct stat st;
        if (stat_beneath(rs.drive, rs.host, &st)) {
            if (!S_ISREG(st.st_mode) || !host_writable(st)) return fail(r, dos_access_denied);
            if (!password_allows(rs.host, protect_write, rs.password)) return fail(r, dos_invalid_password);
        }
    }
    int h = free_handle();
    if (h < 0) return fail(r, dos_too_many_open);
    std::string name;
    int parent = rs.exists ? -1 : parent_beneath(rs.drive, rs.host, &name);
    bool current = parent >= 0 && folder_current(rs.parent_host, parent);
    uint16_t code;
    int fd = open_regular(rs.drive, rs.host, O_RDWR | O_CREAT | O_TRUNC, 0666, &code);
    if (fd < 0) return fail(r, code);
    if (attrs & attr_read_only) {
        struct stat st;
        if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~mode_t(0222));
    }
    if (current) {
        folder_added(rs.parent_host, name);
        folder_settle(rs.parent_host, parent);
    } else if (!rs.exists) {
        folder_changed(rs.parent_host);
    }
    give_handle(r, h, fd, 2, rs.drive);
}

void open_file(TrapRegs* r) {
    int mode = r->ax & 0x07;
    if (mode > 2) return fail(r, dos_invalid_access);
    const char* path = static_cast<const char*>(r->ds_dx);
    int h = free_handle();
    if (names_ems_device(path)) {
        if (h < 0) return fail(r, dos_too_many_open);
        give_handle(r, h, -1, mode, 0);
        handles[h].device = handles[h].ems_device = true;
        return;
    }
    Resolved rs;
    if (int e = resolve(path, 0, &rs)) return fail(r, uint16_t(e));
    if (!rs.exists || rs.last.empty()) return fail(r, dos_file_not_found);
    struct stat st;
    if (!stat_beneath(rs.drive, rs.host, &st)) return fail(r, dos_file_not_found);
    if (!S_ISREG(st.st_mode)) return fail(r, dos_access_denied);
    if (mode != 0 && !host_writable(st)) return fail(r, dos_access_denied);
    uint16_t bits = mode == 0 ? protect_read : mode == 1 ? protect_write : protect_read | protect_write;
    if (!password_allows(rs.host, bits, rs.password)) return fail(r, dos_invalid_password);
    if (h < 0) return fail(r, dos_too_many_open);
    uint16_t code;
    int fd = open_regular(rs.drive, rs.host, mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR, 0, &code);
    if (fd < 0) return fail(r, code);
    give_handle(r, h, fd, mode, rs.drive);
}

void close_file(TrapRegs* r) {
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    if (h->fd >= 0) close(h->fd);
    *h = Handle();
    ok(r);
}

void read_file(TrapRegs* r) {
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    if (r->cx && !r->ds_dx) return fail(r, dos_access_denied);
    if (h->device) {
        r->ax = 0;
        return ok(r);
    }
    if (h->mode == 1) return fail(r, dos_access_denied);
    size_t done = 0;
    auto* buf = static_cast<uint8_t*>(r->ds_dx);
    while (done < r->cx) {
        ssize_t n = read(h->fd, buf + done, r->cx - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            h->pos = -1;
            return fail(r, dos_access_denied);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    if (h->pos >= 0) h->pos += int64_t(done);
    r->ax = uint16_t(done);
    ok(r);
}

void write_file(TrapRegs* r) {
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    if (r->cx && !r->ds_dx) return fail(r, dos_access_denied);
    if (h->device) {
        r->ax = r->cx;
        return ok(r);
    }
    if (h->mode == 0) return fail(r, dos_access_denied);
    off_t at = h->pos >= 0 ? off_t(h->pos) : lseek(h->fd, 0, SEEK_CUR);
    if (r->cx == 0) {
        // DOS sets the file's end at the current position on a write of 0.
        if (at < 0 || ftruncate(h->fd, at) != 0) return fail(r, dos_access_denied);
        r->ax = 0;
        return ok(r);
    }
    // No file grows past the 32-bit positions of DOS: the rest is a short
    // count, as on a full disk.
    size_t room = at < 0 ? 0 : size_t(std::min<int64_t>(0xFFFFFFFFll - at, r->cx));
    size_t done = 0;
    const auto* buf = static_cast<const uint8_t*>(r->ds_dx);
    while (done < room) {
        ssize_t n = write(h->fd, buf + done, room - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;  // a short count: disk full
        if (n < 0) {
            h->pos = -1;
            return fail(r, dos_access_denied);
        }
        done += size_t(n);
    }
    h->pos = at < 0 ? -1 : int64_t(at) + int64_t(done);
    r->ax = uint16_t(done);
    ok(r);
}

void seek_file(TrapRegs* r) {
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    int method = r->ax & 0xFF;
    if (method > 2) return fail(r, dos_invalid_function);
    uint32_t raw = uint32_t(r->cx) << 16 | r->dx;
    int64_t offset = method == 0 ? int64_t(raw) : int64_t(int32_t(raw));
    if (h->device) {
        r->ax = r->dx = 0;
        return ok(r);
    }
    off_t base = method == 0 ? 0 : lseek(h->fd, 0, method == 1 ? SEEK_CUR : SEEK_END);
    if (base < 0) return fail(r, dos_access_denied);
    // DOS positions are 32 bits and a seek never fails: one before the
    // start wraps to a position beyond the end, where reads give 0 bytes.
    int64_t to = (int64_t(base) + offset) & 0xFFFFFFFFll;
    h->pos = -1;
    if (lseek(h->fd, off_t(to), SEEK_SET) < 0) return fail(r, dos_access_denied);
    h->pos = to;
    r->ax = uint16_t(to);
    r->dx = uint16_t(to >> 16);
    ok(r);
}

void delete_file(TrapRegs* r) {
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    if (!rs.exists || rs.last.empty()) return fail(r, dos_file_not_found);
    std::string name;
    int parent = parent_beneath(rs.drive, rs.host, &name);
    if (parent < 0) return fail(r, dos_file_not_found);
    struct stat st, target;
    bool found = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool link = found && S_ISLNK(st.st_mode);
    if (found && link) found = stat_beneath(rs.drive, rs.host, &target);
    uint16_t refused = !found                                                     ? dos_file_not_found
                       : S_ISDIR(st.st_mode) || (link && S_ISDIR(target.st_mode)) ? dos_access_denied
                       : S_ISREG(st.st_mode) && !host_writable(st)                ? dos_access_denied
                                                                                  : 0;
    // Deleting a link removes the link alone, but needs what its target needs.
    if (!refused && !password_allows(rs.host, protect_delete, rs.password)) refused = dos_invalid_password;
    std::string item = link ? std::string() : password_key(rs.host);
    bool current = !refused && folder_current(rs.parent_host, parent);
    if (!refused && unlinkat(parent, name.c_str(), 0) != 0) refused = errno_code(errno);
    if (refused) return fail(r, refused);
    if (current) {
        folder_removed(rs.parent_host, name);
        folder_settle(rs.parent_host, parent);
    } else {
        folder_changed(rs.parent_host);
    }
    if (!item.empty()) password_removed(item);
    r->ax = 0;
    ok(r);
}

bool is_current_folder_or_above(const Resolved& rs) {
    for (int d = 0; d < max_drives; ++d) {
        if (!drives[d].mounted || d != rs.drive) continue;
        const auto& cwd = drives[d].cwd;
        if (cwd.size() >= rs.dos.size() && std::equal(rs.dos.begin(), rs.dos.end(), cwd.begin())) return true;
    }
    return false;
}

void rename_file(TrapRegs* r) {
    Resolved from, to;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &from)) return fail(r, uint16_t(e));
    if (int e = resolve(static_cast<const char*>(r->es_di), 0, &to)) return fail(r, uint16_t(e));
    if (from.drive != to.drive) return fail(r, dos_not_same_device);
    if (!from.exists || from.last.empty()) return fail(r, dos_file_not_found);
    if (to.last.empty()) return fail(r, dos_path_not_found);
    if (to.exists || host_name_taken(to) || device_name(to.last)) return fail(r, dos_access_denied);
    // One look at the name from its folder's handle tells a link, and
    // anything else's kind.
    std::string from_name, to_name;
    int from_dir = parent_beneath(from.drive, from.host, &from_name);
    struct stat st, link;
    bool looked = from_dir >= 0 && fstatat(from_dir, from_name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
    bool is_link = looked && S_ISLNK(link.st_mode);
    bool folder = looked && !is_link ? S_ISDIR(link.st_mode)
                                     : stat_beneath(from.drive, from.host, &st) && S_ISDIR(st.st_mode);
    // DOS renames a folder within its parent only; moving it elsewhere is refused.
    bool same_parent =
        from.dos.size() == to.dos.size() && std::equal(from.dos.begin(), from.dos.end() - 1, to.dos.begin());
    if (folder && !same_parent) return fail(r, dos_access_denied);
    if (!password_allows(from.host, protect_delete, from.password)) return fail(r, dos_invalid_password);
    if (folder && is_current_folder_or_above(from)) return fail(r, dos_access_denied);
    if (from_dir < 0) return fail(r, dos_file_not_found);
    int to_dir = parent_beneath(to.drive, to.host, &to_name);
    if (to_dir < 0) return fail(r, dos_path_not_found);
    std::string item = is_link ? std::string() : password_key(from.host);
    // Both listings follow the move when they were current; a link moved
    // elsewhere may lead somewhere else from there, so its new folder is read.
    bool one_folder = from.parent_host == to.parent_host;
    bool from_current = folder_current(from.parent_host, from_dir);
    bool to_current = one_folder ? from_current : folder_current(to.parent_host, to_dir);
    if (is_link && !one_folder) to_current = false;
    int moved = renameat(from_dir, from_name.c_str(), to_dir, to_name.c_str());
    int e = errno;
    if (moved != 0) return fail(r, errno_code(e));
    if (from_current) folder_removed(from.parent_host, from_name);
    if (to_current) folder_added(to.parent_host, to_name, looked && !is_link ? link.st_ino : 0);
    if (from_current) folder_settle(from.parent_host, from_dir);
    if (to_current && !one_folder) folder_settle(to.parent_host, to_dir);
    if (!from_current) folder_changed(from.parent_host);
    if (!to_current) folder_changed(to.parent_host);
    if (folder) folder_moved(from.host);
    if (!item.empty()) password_moved(item, password_key(to.host));
    r->ax = 0;
    ok(r);
}

void attributes(TrapRegs* r) {
    int sub = r->ax & 0xFF;
    if (sub > 3) return fail(r, dos_invalid_function);
    Resolved rs;
    if (int e = resolve(static_cast<const char*>(r->ds_dx), 0, &rs)) return fail(r, uint16_t(e));
    if (!rs.exists) return fail(r, dos_file_not_found);
    struct stat st;
    if (!stat_beneath(rs.drive, rs.host, &st)) return fail(r, dos_file_not_found);
    switch (sub) {
    case 0: {
        uint8_t a = S_ISDIR(st.st_mode) ? attr_folder : S_ISREG(st.st_mode) ? attr_archive : attr_system;
        if (!rs.last_host.empty() && rs.last_host[0] == '.') a |= attr_hidden;
        if (!host_writable(st)) a |= attr_read_only;
        r->cx = a;
        r->ax = a;
        return ok(r);
    }
    case 1: {
        if (r->cx & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
        if (!password_allows(rs.host, protect_write, rs.password)) return fail(r, dos_invalid_password);
        // DOS keeps a folder's read-only bit without any effect on creating
        // in it; the host's write bits would forbid that, so they stay.
        if (S_ISDIR(st.st_mode)) return ok(r);
        mode_t m = (r->cx & attr_read_only) ? st.st_mode & ~mode_t(0222) : st.st_mode | S_IWUSR;
        if ((m & 07777) == (st.st_mode & 07777)) return ok(r);
        // Through the descriptor, so that the item checked is the one changed.
        int fd = open_beneath(rs.drive, rs.host, O_PATH);
        bool changed = fd >= 0 && chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), m & 07777) == 0;
        if (fd >= 0) close(fd);
        if (!changed) return fail(r, dos_access_denied);
        return ok(r);
    }
    case 2:
        r->cx = password_mode(rs.host);
        r->ax = r->cx;
        return ok(r);
    case 3: {
        if (!transfer_address) return fail(r, dos_access_denied);
        if (!password_allows(rs.host, 0xF, rs.password)) return fail(r, dos_invalid_password);
        std::string pw(reinterpret_cast<const char*>(transfer_address), 8);
        if (int e = set_password(rs.host, r->cx, pw)) return fail(r, uint16_t(e));
        return ok(r);
    }
    }
}

void file_time(TrapRegs* r) {
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    int sub = r->ax & 0xFF;
    if (sub > 1) return fail(r, dos_invalid_function);
    if (h->device) return fail(r, dos_access_denied);
    if (sub == 0) {
        struct stat st;
        if (fstat(h->fd, &st) != 0) return fail(r, dos_access_denied);
        pack_time(st.st_mtime, &r->cx, &r->dx);
        return ok(r);
    }
    timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[0].tv_sec = 0;
    ts[1].tv_sec = unpack_time(r->cx, r->dx);
    ts[1].tv_nsec = 0;
    if (futimens(h->fd, ts) != 0) return fail(r, dos_access_denied);
    ok(r);
}

void create_unique(TrapRegs* r) {
    char* path = static_cast<char*>(r->ds_dx);
    if (!path) return fail(r, dos_path_not_found);
    size_t len = strnlen(path, max_path + 1);
    // The caller leaves room for the name; the result must still be a
    // path of at most 255 bytes.
    bool need_sep = len > 0 && path[len - 1] != '\\' && path[len - 1] != '/' && !(len == 2 && path[1] == ':');
    if (len + (need_sep ? 1 : 0) + 8 > max_path) return fail(r, dos_path_not_found);
    if (r->cx & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
    Resolved rs;
    if (len == 0 || (len == 2 && path[1] == ':')) {
        std::string here = std::string(path, len) + ".";
        if (int e = resolve(here.c_str(), resolve_folder_only, &rs)) return fail(r, uint16_t(e));
    } else if (int e = resolve(path, resolve_folder_only, &rs)) {
        return fail(r, uint16_t(e));
    }
    int h = free_handle();
    if (h < 0) return fail(r, dos_too_many_open);
    static uint32_t counter = 0;
    static const uint32_t pid = uint32_t(getpid());
    for (int tries = 0; tries < 1000; ++tries) {
        char name[9];
        uint32_t v = uint32_t(time(nullptr)) * 2654435761u ^ pid << 8 ^ ++counter * 40503u;
        snprintf(name, sizeof name, "%08X", v);
        std::string host = (rs.host == "/" ? "" : rs.host) + "/" + name;
        int dir = folder_beneath(rs.drive, rs.host);
        bool current = folder_current(rs.host, dir);
        int fd = open_beneath(rs.drive, host, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(r, errno_code(errno));
        if (r->cx & attr_read_only) fchmod(fd, 0444);
        if (need_sep) path[len++] = '\\';
        std::memcpy(path + len, name, 9);
        if (current) {
            folder_added(rs.host, name);
            folder_settle(rs.host, dir);
        } else {
            folder_changed(rs.host);
        }
        return give_handle(r, h, fd, 2, rs.drive);
    }
    fail(r, dos_access_denied);
}

void ioctl(TrapRegs* r) {
    int sub = r->ax & 0xFF;
    if (sub == 0x08 || sub == 0x09 || sub == 0x0E) return svc_drives(r);
    if (sub == 0x54) return svc_passwords(r);
    if (sub != 0x00 && sub != 0x07) return fail(r, dos_invalid_function);
    Handle* h = handle_of(r->bx);
    if (!h) return fail(r, dos_invalid_handle);
    if (sub == 0x00) {
        r->dx = h->device ? uint16_t(0x80 | (r->bx < 3 ? 0x03 : 0)) : uint16_t(h->drive & 0x3F);
        r->ax = r->dx;
    } else {
        r->ax = (r->ax & 0xFF00) | 0xFF;
    }
    ok(r);
}

}  // namespace

int take_image_handle(int drive, int slot) {
    int h = free_handle();
    if (h < 0) return -1;
    handles[h] = Handle();
    handles[h].used = true;
    handles[h].drive = drive;
    handles[h].image_slot = slot;
    return h;
}

int image_handle_slot(uint16_t bx) {
    Handle* h = handle_of(bx);
    return h ? h->image_slot : -1;
}

void drop_handle(uint16_t bx) {
    if (Handle* h = handle_of(bx); h && !h->device) {
        if (h->fd >= 0) close(h->fd);
        *h = Handle();
    }
}

bool host_writable(const struct stat& st) {
    // The process's identity does not change during a run: asked once.
    static const uid_t uid = geteuid();
    static const gid_t gid = getegid();
    static bool have_groups = false;
    static gid_t groups[64];
    static int ngroups = 0;
    if (uid == 0) return (st.st_mode & 0222) != 0;
    if (st.st_uid == uid) return st.st_mode & S_IWUSR;
    if (!have_groups) {
        ngroups = getgroups(64, groups);
        if (ngroups < 0) ngroups = 0;
        have_groups = true;
    }
    bool member = st.st_gid == gid;
    for (int i = 0; i < ngroups && !member; ++i) member = groups[i] == st.st_gid;
    return member ? (st.st_mode & S_IWGRP) : (st.st_mode & S_IWOTH);
}

// Local time of t.  Offsets from UTC change only at multiples of 15
// minutes, so one conversion serves every time of the same quarter hour: a
// search of a folder whose files were written together converts once.
static bool local_time(time_t t, tm* out) {
    constexpr time_t quarter = 900;
    static time_t cached_start = 1;  // no quarter starts at 1
    static tm cached;
    time_t start = t - ((t % quarter) + quarter) % quarter;
    if (start != cached_start) {
        if (!localtime_r(&start, &cached)) return false;
        cached_start = start;
    }
    // Old zones with offsets in seconds have no aligned quarters.
    if (cached.tm_sec != 0 || cached.tm_min % 15 != 0) return localtime_r(&t, out) != nullptr;
    *out = cached;
    int rest = int(t - start);
    out->tm_min += rest / 60;
    out->tm_sec += rest % 60;
    return true;
}

void pack_time(time_t t, uint16_t* time_out, uint16_t* date_out) {
    tm lt;
    if (!local_time(t, &lt) || lt.tm_year < 80) {
        *time_out = 0;
        *date_out = 0x21;
        return;
    }
    if (lt.tm_year > 207) {
        *time_out = uint16_t(23 << 11 | 59 << 5 | 29);
        *date_out = uint16_t(127 << 9 | 12 << 5 | 31);
        return;
    }
    *time_out = uint16_t(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
    *date_out = uint16_t((lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
}

time_t unpack_time(uint16_t t, uint16_t d) {
    tm lt{};
    lt.tm_year = 80 + (d >> 9);
    lt.tm_mon = ((d >> 5) & 0xF) - 1;
    lt.tm_mday = d & 0x1F;
    lt.tm_hour = t >> 11;
    lt.tm_min = (t >> 5) & 0x3F;
    lt.tm_sec = (t & 0x1F) * 2;
    // As mktime reads local fields (tm_isdst -1), without its look at the
    // zone file on every call: the fields taken as UTC, less an offset in
    // force at the time they give.  Zones change offset far less often than
    // daily, so the offsets a day either side are the ones to try; of two
    // readings (clocks put back) the earlier, in a gap (clocks put forward)
    // the offset before it.
    time_t base = timegm(&lt);
    auto offset_at = [](time_t at) -> long {
        tm o;
        return local_time(at, &o) ? o.tm_gmtoff : 0;
    };
    long before = offset_at(base - 86400), after = offset_at(base + 86400);
    bool by_before = offset_at(base - before) == before, by_after = offset_at(base - after) == after;
    if (by_before && by_after) return std::min(base - before, base - after);
    if (by_before) return base - before;
    if (by_after) return base - after;
    return base - std::min(before, after);
}

void files_stop() { reset_handles(); }

void svc_files(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x3C: return create_file(r);
    case 0x3D: return open_file(r);
    case 0x3E: return close_file(r);
    case 0x3F: return read_file(r);
    case 0x40: return write_file(r);
    case 0x41: return delete_file(r);
    case 0x42: return seek_file(r);
    case 0x43: return attributes(r);
    case 0x44: return ioctl(r);
    case 0x56: return rename_file(r);
    case 0x57: return file_time(r);
    case 0x5A: return create_unique(r);
    }
    fail(r, dos_invalid_function);
}

}  // namespace dos
