// Host paths opened beneath their mount's root.
//
// Every name of a DOS path is one the host listed, but a listed name may be
// a symbolic link, and a link is resolved by the kernel wherever it leads.
// So every open goes through the mount's root with openat2(RESOLVE_BENEATH):
// a link whose target stays inside behaves as its target, one that leads
// outside fails.  RESOLVE_BENEATH refuses absolute links even when they
// point inside, and kernels before 5.6 lack openat2; both fall back to a
// walk of O_NOFOLLOW steps that reads each link itself.
//
// A copy asks for many names in a few folders, so the folders recently
// used keep a handle each, opened that way; a name inside one is then a
// single O_NOFOLLOW step, and only a link there goes the whole way again.
// A handle follows its folder wherever the folder goes (and a link on its
// way may be swapped meanwhile), so handles last for one DOS call, and a
// folder the call renames or removes lets its handles go at once.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "dos/internal.h"

namespace dos {

namespace {

struct RootFd {
    std::string root;
    int fd = -1;
};

RootFd roots[max_drives];
bool have_openat2 = true;
constexpr int max_links = 40;  // as the kernel allows on one path

// Handles of folders: when all are taken, the least recently used goes.
constexpr int max_folder_handles = 16;

struct FolderHandle {
    int drive = -1;
    std::string host;
    int fd = -1;
    uint64_t last_use = 0;
};

FolderHandle folder_handles[max_folder_handles];
uint64_t handle_clock = 0;

// Handles held, so that the end of a call that opened none costs nothing.
int handles_open = 0;

void let_go(FolderHandle& h) {
    if (h.fd >= 0) {
        close(h.fd);
        --handles_open;
    }
    h = FolderHandle();
}

int root_fd(int d) {
    RootFd& r = roots[d];
    if (r.fd >= 0 && r.root == drives[d].root) return r.fd;
    if (r.fd >= 0) close(r.fd);
    r.root = drives[d].root;
    r.fd = open(r.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return r.fd;
}

// Path of `host` below drive d's root ("." for the root); false when it
// does not lie below it.
bool relative_to_root(int d, const std::string& host, std::string* rel) {
    const std::string& root = drives[d].root;
    if (host == root) {
        rel->assign(1, '.');
        return true;
    }
    size_t skip = root == "/" ? 1 : root.size() + 1;
    if (host.size() <= skip || host.compare(0, root.size(), root) != 0 || host[skip - 1] != '/') return false;
    *rel = host.substr(skip);
    return true;
}

void split_into(const std::string& s, std::deque<std::string>* out, bool front) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= s.size()) {
        size_t slash = s.find('/', at);
        if (slash == std::string::npos) slash = s.size();
        if (slash > at) parts.push_back(s.substr(at, slash - at));
        at = slash + 1;
    }
    if (front)
        out->insert(out->begin(), parts.begin(), parts.end());
    else
        out->insert(out->end(), parts.begin(), parts.end());
}

// The fallback: one O_NOFOLLOW step at a time, links read and resolved
// here, ".." never above the root.  No O_CREAT (open_beneath does that).
int walk(int d, int rootfd, const std::string& rel, int flags) {
    std::vector<int> fds;  // the folders entered so far, below the root
    auto here = [&] { return fds.empty() ? rootfd : fds.back(); };
    auto give_up = [&](int e) {
        for (int f : fds) close(f);
        errno = e;
        return -1;
    };
    std::deque<std::string> todo;
    split_into(rel, &todo, false);
    int links = 0;
    while (!todo.empty()) {
        std::string c = todo.front();
        todo.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            if (fds.empty()) return give_up(EXDEV);
            close(fds.back());
            fds.pop_back();
            continue;
        }
        struct stat st;
        if (fstatat(here(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return give_up(errno);
        if (S_ISLNK(st.st_mode)) {
            if (++links > max_links) return give_up(ELOOP);
            char target[4096];
            ssize_t n = readlinkat(here(), c.c_str(), target, sizeof target - 1);
            if (n <= 0) return give_up(n == 0 ? ENOENT : errno);
            std::string t(target, size_t(n));
            if (t[0] == '/') {
                std::string inside;
                if (!relative_to_root(d, t, &inside)) return give_up(EXDEV);
                for (int f : fds) close(f);
                fds.clear();
                t = inside;
            }
            split_into(t, &todo, true);
            continue;
        }
        if (todo.empty()) {
            int fd = openat(here(), c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            int e = errno;
            for (int f : fds) close(f);
            errno = e;
            return fd;
        }
        int next = openat(here(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return give_up(errno);
        fds.push_back(next);
    }
    int fd = openat(here(), ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC | O_NOCTTY);
    int e = errno;
    for (int f : fds) close(f);
    errno = e;
    return fd;
}

int resolve_beneath(int d, const std::string& host, int flags) {
    std::string rel;
    if (d < 0 || d >= max_drives || !drives[d].mounted || !relative_to_root(d, host, &rel)) {
        errno = ENOENT;
        return -1;
    }
    int rootfd = root_fd(d);
    if (rootfd < 0) return -1;
    if (have_openat2) {
        open_how how{};
        // openat2 refuses flags that O_PATH does not take.
        how.flags = uint64_t(flags | O_CLOEXEC | (flags & O_PATH ? 0 : O_NOCTTY));
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        // EAGAIN: a rename anywhere on the system while ".." was being
        // resolved, so the kernel could not be sure it stayed beneath; it
        // asks for another try.  After a few, the walk below decides.
        int fd = -1;
        for (int tries = 0; tries < 8; ++tries) {
            fd = int(syscall(SYS_openat2, rootfd, rel.c_str(), &how, sizeof how));
            if (fd >= 0 || errno != EAGAIN) break;
        }
        if (fd >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EAGAIN)) return fd;
        if (errno == ENOSYS || errno == EPERM) have_openat2 = false;
    }
    return walk(d, rootfd, rel, flags);
}

// The kept handle of folder `host` of drive d, opened beneath the root
// when not kept yet (unless only a kept one is wanted); -1 when there is
// none.  The handle stays ours.
int folder_handle(int d, const std::string& host, bool kept_only = false) {
    FolderHandle* spare = &folder_handles[0];
    for (FolderHandle& h : folder_handles) {
        if (h.fd >= 0 && h.drive == d && h.host == host) {
            h.last_use = ++handle_clock;
            return h.fd;
        }
        if (spare->fd >= 0 && (h.fd < 0 || h.last_use < spare->last_use)) spare = &h;
    }
    if (kept_only) return -1;
    int fd = resolve_beneath(d, host, O_PATH | O_DIRECTORY);
    if (fd < 0) return -1;
    let_go(*spare);
    *spare = FolderHandle{d, host, fd, ++handle_clock};
    ++handles_open;
    return fd;
}

}  // namespace

int folder_beneath(int d, const std::string& host) {
    if (d < 0 || d >= max_drives || !drives[d].mounted || drives[d].image) return -1;
    return folder_handle(d, host);
}

bool folder_kept(int d, const std::string& host) { return folder_handle(d, host, true) >= 0; }

namespace {

// Splits `host` into its folder and last name; false for a drive's root.
bool split_last(int d, const std::string& host, std::string* folder, std::string* name) {
    size_t slash = host.rfind('/');
    if (host == drives[d].root || slash == std::string::npos || slash + 1 >= host.size()) return false;
    *folder = slash == 0 ? "/" : host.substr(0, slash);
    *name = host.substr(slash + 1);
    return *name != "." && *name != "..";
}

// Opens `host` with one step from its folder's handle, when one is kept
// (a handle made for one open would cost more than the whole way), and
// that settles it: -1 with errno ENOENT for a name that is not there, -2
// when the whole way has to be gone (a link, no handle, anything else).
int open_in_folder(int d, const std::string& host, int flags) {
    std::string folder, name;
    if (d < 0 || d >= max_drives || !drives[d].mounted || !split_last(d, host, &folder, &name)) return -2;
    int dir = folder_handle(d, folder, true);
    if (dir < 0) return -2;
    int fd = openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | (flags & O_PATH ? 0 : O_NOCTTY));
    if (fd < 0) return errno == ENOENT ? -1 : -2;
    struct stat st;
    if ((flags & O_PATH) && (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode))) {
        close(fd);
        return -2;
    }
    return fd;
}

}  // namespace

int open_beneath(int d, const std::string& host, int flags, mode_t mode) {
    int fd;
    if (!(flags & O_CREAT)) {
        fd = open_in_folder(d, host, flags);
        if (fd == -2) fd = resolve_beneath(d, host, flags);
    } else {
        // A new name is made only where no link stands: creating through a
        // link (dangling or not) would make or truncate its target.
        std::string name;
        int parent = parent_beneath(d, host, &name);
        if (parent < 0) return -1;
        struct stat st;
        bool there = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (there && S_ISLNK(st.st_mode))
            fd = (flags & O_EXCL) ? (errno = EEXIST, -1) : resolve_beneath(d, host, flags & ~O_CREAT);
        else if (there && !(flags & O_EXCL))
            fd = openat(parent, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        else
            fd = openat(parent, name.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    }
    // A way out of the mount is, to DOS, no way at all.
    if (fd < 0 && (errno == EXDEV || errno == ELOOP)) errno = ENOENT;
    return fd;
}

int parent_beneath(int d, const std::string& host, std::string* name) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash + 1 >= host.size() || d < 0 || d >= max_drives ||
        !drives[d].mounted) {
        errno = ENOENT;
        return -1;
    }
    *name = host.substr(slash + 1);
    int dir = folder_handle(d, slash == 0 ? "/" : host.substr(0, slash));
    if (dir < 0 && (errno == EXDEV || errno == ELOOP)) errno = ENOENT;
    return dir;
}

bool stat_beneath(int d, const std::string& host, struct stat* st) {
    // One look from the folder's handle, unless the name is a link.
    std::string folder, name;
    if (d >= 0 && d < max_drives && drives[d].mounted && split_last(d, host, &folder, &name)) {
        if (int dir = folder_handle(d, folder); dir >= 0) {
            if (fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            if (!S_ISLNK(st->st_mode)) return true;
        }
    }
    int fd = open_beneath(d, host, O_PATH);
    if (fd < 0) return false;
    bool good = fstat(fd, st) == 0;
    close(fd);
    return good;
}

void folder_handles_expire() {
    if (handles_open == 0) return;
    for (FolderHandle& h : folder_handles)
        if (h.fd >= 0) let_go(h);
}

void folder_moved(const std::string& host) {
    for (FolderHandle& h : folder_handles)
        if (h.fd >= 0 && h.host.compare(0, host.size(), host) == 0 &&
            (h.host.size() == host.size() || h.host[host.size()] == '/' || host == "/"))
            let_go(h);
}

int innermost_drive(const std::string& host) {
    int best = -1;
    std::string rel;
    for (int d = 0; d < max_drives; ++d)
        if (drives[d].mounted && relative_to_root(d, host, &rel) &&
            (best < 0 || drives[d].root.size() > drives[best].root.size()))
            best = d;
    return best;
}

void beneath_stop() {
    for (FolderHandle& h : folder_handles) let_go(h);
    for (RootFd& r : roots) {
        if (r.fd >= 0) close(r.fd);
        r = RootFd();
    }
}

}  // namespace dos
