// The mount table: one host folder, kind and label per drive letter.
//
// Without --drive options C: is the user's home folder, followed by the
// host's removable media (under /media and /run/media) and its network
// file systems, each group in the order of its mount points.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dos/internal.h"
#include "host/options.h"

namespace dos {

// Fills the table of drive letters from the options, or from the home folder and the host's mounts
// when none are given, then picks the current drive and folder. mounts_start clears the table
// first and mounts everything before it looks at the start and configuration folders, since each
// takes a letter of its own only if no mount holds it already. A slot's number is its letter less
// 'A'. When a start fails, slots filled so far stay filled until mounts_stop runs, which the next
// start does first.
Drive drives[max_drives];
// Index into drives, so 2 is C:. It is -1 while mounts_start searches, and stays so when nothing
// is mounted.
int current_drive = 2;

namespace {

bool remote_type(const std::string& t) {
    static const char* const types[] = {
        "nfs",   "nfs4", "cifs",  "smb3",        "smbfs",       "fuse.sshfs", "sshfs", "afs",
        "ncpfs", "9p",   "davfs", "fuse.davfs2", "fuse.rclone", "glusterfs",  "ceph",  "fuse.glusterfs"};
    for (const char* x : types)
        if (t == x) return true;
    return false;
}

bool octal(char c) { return c >= '0' && c <= '7'; }

// Undoes the octal escapes of /proc/self/mounts ("\040" for a blank).
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // All three digits must lie within the string; a backslash without them is copied as it
        // stands. For "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// An empty HOME counts as unset; the password entry comes next, then the root folder.
std::string home_folder() {
    const char* h = getenv("HOME");
    if (h && *h) return h;
    if (passwd* pw = getpwuid(getuid())) return pw->pw_dir;
    return "/";
}

bool is_folder(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves links and dots. The path must exist: an empty result means it could not be resolved,
// and callers test for that.
std::string canonical(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return std::string();
    return buf;
}

// A regular file, or a missing file named *.IMG whose folder exists (the
// format utility makes it), is a disk image.
bool image_file(const std::string& p) {
    struct stat st;
    // What exists is judged by its type alone, whatever its name; the .IMG rule is for missing
    // files.
    if (stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    if (p.size() < 5) return false;
    std::string ext = p.substr(p.size() - 4);
    for (char& c : ext) c = char(std::toupper(uint8_t(c)));
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    return ext == ".IMG" && is_folder(dir);
}

// Only the folder part is resolved, because the image itself may not exist yet and realpath would
// fail on it.
std::string absolute(const std::string& p) {
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string real = canonical(dir);
    // A root folder is emptied before joining, so "/" and "A.IMG" give "/A.IMG", not "//A.IMG".
    return real.empty() ? p : (real == "/" ? "" : real) + "/" + name;
}

void set_drive(int d, const std::string& root, int kind, const std::string& label) {
    Drive& dr = drives[d];
    dr.mounted = true;
    dr.root = root;
    dr.kind = kind;
    dr.label = label;
    dr.cwd.clear();
    dr.cwd_host = root;
    struct statvfs v;
    // If statvfs fails, the drive counts as writable.
    dr.read_only = statvfs(root.c_str(), &v) == 0 && (v.f_flag & ST_RDONLY);
}

void default_mounts() {
    std::string home = canonical(home_folder());
    if (home.empty()) home.assign(1, '/');
    set_drive(2, home, 1, "");
    std::vector<std::string> removable, remote;
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string dev, dir, type;
        if (!(ls >> dev >> dir >> type)) continue;
        // Unescaped only after the line is split, or a blank in the path would end the field
        // early.
        dir = unescape(dir);
        // The place is tested before the type, so a network file system under /media counts as
        // removable and is listed once.
        if (dir.rfind("/media/", 0) == 0 || dir.rfind("/run/media/", 0) == 0)
            removable.push_back(dir);
        else if (remote_type(type))
            remote.push_back(dir);
    }
    std::sort(removable.begin(), removable.end());
    std::sort(remote.begin(), remote.end());
    // Letters run on from D: through both groups. A mount that is no usable folder takes no
    // letter, and mounts beyond the last letter are left out.
    int d = 3;
    for (auto& r : removable)
        if (d < max_drives && is_folder(r)) set_drive(d++, r, 0, "");
    for (auto& r : remote)
        if (d < max_drives && is_folder(r)) set_drive(d++, r, 2, "");
}

bool inside_mounts(const std::string& host) {
    for (const Drive& dr : drives) {
        if (!dr.mounted || dr.image) continue;
        // The slash added below keeps /home/al from holding /home/alice; a root of "/" is emptied
        // so that the prefix is "/" and not "//".
        std::string root = dr.root == "/" ? "" : dr.root;
        if (host == dr.root || host.rfind(root + "/", 0) == 0) return true;
    }
    return false;
}

// Puts the current drive and folder at a host folder inside a mount.
bool enter_host_folder(const std::string& host) {
    int d;
    std::vector<std::string> cwd;
    // On failure neither the drive's folder nor the current drive has been touched.
    if (!dos_components_of(host, &d, &cwd)) return false;
    drives[d].cwd = cwd;
    drives[d].cwd_host = host;
    current_drive = d;
    return true;
}

}  // namespace

bool mounts_start(const host::Options& o, std::string* error) {
    mounts_stop();
    if (o.drives.empty()) {
        default_mounts();
    } else {
        for (const host::DriveOption& opt : o.drives) {
            char l = char(std::toupper(uint8_t(opt.letter)));
            if (l < 'A' || l > 'Z') {
                *error = "--drive: the drive letter must be A to Z";
                return false;
            }
            int d = l - 'A';
            if (drives[d].mounted) {
                *error = std::string("--drive: drive ") + l + ": is given twice";
                return false;
            }
            // Tested before canonical, which would reject an image file that is still to be made.
            if (image_file(opt.host_path)) {
                if (!image_mount(d, absolute(opt.host_path), int(opt.kind), error)) return false;
                continue;
            }
            std::string root = canonical(opt.host_path);
            if (root.empty() || !is_folder(root)) {
                *error = std::string("--drive ") + l + ": " + opt.host_path + " is not a folder";
                return false;
            }
            // Measured after conversion, since the limit counts code page 850 bytes: an accented
            // letter may take two bytes in UTF-8 but one here.
            std::string label = utf8_to_cp850_upper(opt.label);
            if (label.size() > 11 || label.find('\0') != std::string::npos) {
                *error = std::string("--drive ") + l +
                         ": the label must be at most 11 characters of code page 850";
                return false;
            }
            set_drive(d, root, int(opt.kind), label);
        }
    }
    // C: and later letters come before A: and B:, so with A: and D: mounted the current drive is
    // D:.
    current_drive = -1;
    for (int d = 2; d < max_drives && current_drive < 0; ++d)
        if (drives[d].mounted) current_drive = d;
    for (int d = 0; d < 2 && current_drive < 0; ++d)
        if (drives[d].mounted) current_drive = d;
    if (current_drive < 0) {
        *error = "no drive is mounted";
        return false;
    }
    if (!o.start_dir.empty()) {
        std::string start = canonical(o.start_dir);
        if (start.empty() || !is_folder(start)) {
            *error = "the start folder " + o.start_dir + " is not a folder";
            return false;
        }
        if (!enter_host_folder(start)) {
            // Outside every mount: it gets the last free letter of its own.
            int d = max_drives - 1;
            while (d > 2 && drives[d].mounted) --d;
            // The search goes down from the last letter and stops at C:, so A: and B: are not
            // handed out; a taken slot here means none is free.
            if (drives[d].mounted) {
                *error = "no drive letter is left for the start folder";
                return false;
            }
            set_drive(d, start, 1, "");
            current_drive = d;
        }
    }
    // The configuration folder must be reachable too: outside every mount
    // it gets a letter of its own.
    if (!o.config_dir.empty()) {
        std::string config = canonical(o.config_dir);
        // Unlike the start folder, a configuration folder that does not exist is no error; it just
        // gets no letter. The current drive stays as it was.
        if (!config.empty() && is_folder(config) && !inside_mounts(config)) {
            int d = max_drives - 1;
            while (d > 2 && drives[d].mounted) --d;
            if (drives[d].mounted) {
                *error = "no drive letter is left for the configuration folder";
                return false;
            }
            set_drive(d, config, 1, "");
        }
    }
    return true;
}

void mounts_stop() {
    // Images are unmounted before the entries are blanked, as a blank entry no longer tells that
    // it held one.
    for (int d = 0; d < max_drives; ++d) image_unmount(d);
    for (auto& d : drives) d = Drive();
}

std::string drive_label(int d) {
    const Drive& dr = drives[d];
    if (!dr.label.empty()) return dr.label;
    // Without a given label the last part of the root serves, cut to 11 characters: "My Documents"
    // gives "MY DOCUMENT". A root of "/" gives an empty label.
    size_t slash = dr.root.rfind('/');
    std::string name = slash == std::string::npos ? dr.root : dr.root.substr(slash + 1);
    std::string cp = utf8_to_cp850_upper(name), out;
    for (char c : cp) {
        if (out.size() == 11) break;
        out.push_back(c == 0 || uint8_t(c) < 0x20 ? '_' : c);
    }
    return out;
}

}  // namespace dos
