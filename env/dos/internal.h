// State and helpers shared by the service groups of the stand-in DOS.
// Nothing here leaves env/dos except through dos.h and the traps.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "abi/trap.h"
#include "dos/fat.h"

namespace host {
struct Options;
}

namespace dos {

enum : uint8_t {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_volume = 0x08,
    attr_folder = 0x10,
    attr_archive = 0x20,
};

// Password protection bits of the low nibble of a mode word.
enum : uint16_t { protect_delete = 0x1, protect_write = 0x4, protect_read = 0x8 };

constexpr int max_drives = 26;
constexpr int max_path = 255;  // bytes of a DOS path, NUL not counted

// Register results in one place: every service ends with ok() or fail().
inline void ok(TrapRegs* r) { r->carry = 0; }
inline void fail(TrapRegs* r, uint16_t code) {
    r->carry = 1;
    r->ax = code;
}

// ------------------------------------------------------------------ mounts

struct Drive {
    bool mounted = false;
    std::string root;              // host folder, no trailing '/' (except "/")
    int kind = 1;                  // 0 removable, 1 fixed, 2 remote
    std::string label;             // code page 850, at most 11 characters
    std::vector<std::string> cwd;  // DOS names of the current folder
    std::string cwd_host;          // its host path, "" when not worked out
    bool read_only = false;        // the mount's file system is read-only
    // Protected folders (canonical) passed with their password on the way
    // to the current folder: the current folder and those above it need
    // no password again.
    std::vector<std::string> entered;
    // A disk image instead of a host folder (root is then ""): its volume,
    // null while the image holds no usable file system (image_problem
    // says why; also set for a damaged volume that is only read).
    bool image = false;
    std::string image_path;
    std::shared_ptr<FatVolume> volume;
    std::string image_problem;
    uint32_t volume_generation = 0;  // counts remounts: older handles go stale
};

extern Drive drives[max_drives];
extern int current_drive;  // 0 = A

bool mounts_start(const host::Options& o, std::string* error);
// Drive and DOS names of the components of a host folder inside a mount.
bool dos_components_of(const std::string& host, int* drive, std::vector<std::string>* components);
void mounts_stop();
// Label of a drive as the FCB search answers it (may be empty).
std::string drive_label(int d);

// ------------------------------------------------------------ image drives

// Mounts a disk image file (a missing one waits for the format utility).
bool image_mount(int d, const std::string& path, int kind, std::string* error);
// Opens the image again, after formatting; handles and searches on it go stale.
void image_reload(int d);
void image_unmount(int d);
// Serves a call that concerns an image drive; false for every other call.
bool image_call(TrapRegs* r);
void image_searches_stop();
// File handles of image files share the handle table of files.cpp:
// a handle for slot `slot` of the image file table, or -1 when none is left.
int take_image_handle(int drive, int slot);
// The image slot of a handle, -1 when it is no image file.
int image_handle_slot(uint16_t bx);
void drop_handle(uint16_t bx);

// ------------------------------------------------------------ code page 850

// Appends the code-page-850 form of a UTF-8 name, upper-cased; characters
// without an equivalent become 0 bytes (callers replace or reject them).
std::string utf8_to_cp850_upper(const std::string& s);
std::string utf8_to_cp850(const std::string& s);
// UTF-8 form of a code-page-850 text (for names the program creates).
std::string cp850_to_utf8(const std::string& s);
uint8_t cp850_upper(uint8_t c);
// True for characters allowed in a DOS name here: no DOS-reserved
// character and none that a shell would interpret.
bool dos_name_char(uint8_t c);
// Also allowed in a name that is already 8.3 (a host name kept as it is, or
// a name the program gives): '$', which the shell's own files carry
// (".$$$", "tolbtree.$$C").  Aliases never contain it; no program is ever
// run through a shell.
bool given_name_char(uint8_t c);

// -------------------------------------------------------------- name cache

struct FolderEntry {
    uint64_t ino;      // as the listing gave it, for the order of stats
    uint32_t host_at;  // host name: offset into the list's names
    uint32_t host_size;
    char dos[13];     // DOS name, NUL-terminated
    uint8_t fcb[11];  // blank-padded 8+3 form for matching
    bool dotfile;
    uint8_t type;  // the host's d_type when the folder was read (DT_UNKNOWN when not known)
};

// A folder's names as they were read, in the order read.
struct FolderRead {
    size_t count;
    const char* const* names;
    const uint64_t* inos;
    const uint8_t* types;  // d_type
};

// A folder's entries in host byte order; their host names live together in
// one block, each NUL-terminated.
struct EntryList {
    std::vector<FolderEntry> entries;
    std::string names;
    size_t size() const { return entries.size(); }
    const FolderEntry& operator[](size_t i) const { return entries[i]; }
    const char* host(size_t i) const { return names.data() + entries[i].host_at; }
    // Where host name `name` is or would go in the byte order.
    size_t place(const char* name) const {
        size_t lo = 0, hi = size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (std::strcmp(host(mid), name) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // The entry of host name `name`, or size() when there is none.
    size_t find(const char* name) const {
        size_t at = place(name);
        return at < size() && std::strcmp(host(at), name) == 0 ? at : size();
    }
};

extern bool show_dotfiles;  // --dotfiles: host dot-files listed as hidden

// The name (upper case) names a DOS device (NUL, CON, COM1, EMMXXXX0 ...),
// with any extension.
bool device_name(const std::string& name);
// Valid 8.3 name (any case) that names no device: its upper-cased DOS form
// in *out.
bool natural_dos_name(const std::string& host_name, std::string* out);
// Blank-padded FCB form of a DOS name or pattern ('*' fills with '?').
void fcb_form(const char* name, uint8_t out[11]);
bool fcb_match(const uint8_t pattern[11], const uint8_t name[11]);
// Checks a DOS name given by the program (no wildcards): upper-cased in *out.
bool valid_dos_name(const std::string& name, std::string* out);

// The listing of a host folder with its aliases, refreshed when the folder
// changed.  Aliases given out stay the same for the whole run.  Null when
// the folder cannot be read.
std::shared_ptr<const EntryList> folder_entries(const std::string& host_dir);
// The same for a folder open as fd, with its fstat already made; `read`,
// when given, is what a reading of it in that state gave.
std::shared_ptr<const EntryList> folder_entries(const std::string& host_dir, const struct stat& st, int fd,
                                                const FolderRead* read = nullptr);
// Host name of a DOS name in a host folder ("" when none).  `on_the_way`:
// the name is a folder a path passes through, taken as known without a
// look also in a folder changed within the last second.
// *read: the folder was read just now, as a folder (for a miss).
std::string host_name_of(const std::string& host_dir, const std::string& dos_name, bool on_the_way = false,
                         bool* read = nullptr);
// True while a folder's listing is known and current; like host_name_of,
// callers may then take its existence without asking the host again.
bool folder_known(const std::string& host_dir);
// That listing, or null when it is not known and current.
std::shared_ptr<const EntryList> known_listing(const std::string& host_dir);
// True when the known and current listing of the folder that holds
// host_path lists it as a folder (not a link).
bool listed_as_folder(const std::string& host_path);
// Forget what is known of a folder's contents (after our own changes).
void folder_changed(const std::string& host_dir);
// We made the host name `name` in the folder: known at once where its DOS
// name is sure, else as folder_changed.  `ino` orders its stats in searches.
void folder_added(const std::string& host_dir, const std::string& name, uint64_t ino = 0);
// We removed (or renamed away) the host name `name` of the folder.
void folder_removed(const std::string& host_dir, const std::string& name);
// Asked just before DOS changes a folder (dirfd: a handle of it): whether
// its listing is that of the folder as it stands, so that the change may be
// applied to the listing (folder_added, folder_removed) in place of reading
// the folder again; a folder changed by another must be read.
bool folder_current(const std::string& host_dir, int dirfd);
// After DOS's own change applied to a current listing: the folder's state
// now is recorded, so that a look for a name it lacks needs no reading
// while nobody else changes the folder.
void folder_settle(const std::string& host_dir, int dirfd);
// A DOS call ends: a folder's state found current during it is asked again.
void folder_checks_expire();
void names_stop();

// ------------------------------------------------------------ path resolution

struct Resolved {
    int drive = 0;
    std::vector<std::string> dos;  // DOS components of the full path
    std::string host;              // host path of the whole path
    std::string parent_host;       // host folder that holds the last component
    std::string last;              // last DOS component (may hold wildcards)
    std::string last_host;         // its host name when it exists
    bool exists = false;
    std::string password;             // ";password" of the last component
    std::vector<std::string> passed;  // protected folders passed with a password
};

// Little-endian fields of DOS records, FAT sectors and directory entries.
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return le16(p) | uint32_t(le16(p + 2)) << 16; }
inline uint32_t get32(const uint8_t* p) { return le32(p); }
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

// The 43-byte search record at the transfer address: the search's own
// key, then what find-first/next report.
enum : int {
    rec_key = 13,
    rec_drive = 20,
    rec_attr = 21,
    rec_time = 22,
    rec_date = 24,
    rec_size = 26,
    rec_name = 30,
    record_size = 43
};

enum : int {
    resolve_wildcards = 1,    // the last component may be a pattern
    resolve_folder_only = 2,  // the path names a folder (3Bh, 39h ...)
};

// Resolves a DOS path inside its drive's mount.  0, or the DOS error.
// Protected folders on the way need their password (86 otherwise).
int resolve(const char* path, int flags, Resolved* out);
std::string dos_text(const Resolved& r);  // "C:\\A\\B" without passwords
// A new name's host path is taken by a host file known under another DOS
// name (or differing only in case on a case-blind file system).
bool host_name_taken(const Resolved& r);

// ------------------------------------------------------------ confinement

// Opens a host path of drive d's mount with every link on the way resolved
// beneath the mount's root; a way outside, or a dangling link, fails as a
// missing item (ENOENT).  With O_CREAT a new name is made only where no
// link stands; an existing link is opened as its target.
int open_beneath(int d, const std::string& host, int flags, mode_t mode = 0);
// The folder that holds `host`, opened (O_PATH) beneath the root, for the
// *at calls on its last name (*name).  The handle is kept for the rest of
// the DOS call and is not the caller's to close.
int parent_beneath(int d, const std::string& host, std::string* name);
bool stat_beneath(int d, const std::string& host, struct stat* st);
// A folder was renamed or removed here: handles kept of it and of the
// folders inside it are let go.
void folder_moved(const std::string& host);
// A DOS call ends: the handles kept during it go.
void folder_handles_expire();
// The folder `host` of drive d opened (O_PATH) beneath the root and kept
// for the rest of the DOS call, not the caller's to close; -1 when it is
// no folder there.
int folder_beneath(int d, const std::string& host);
// Whether such a handle of `host` is kept already in this call: it opened
// as a folder.
bool folder_kept(int d, const std::string& host);
// The drive whose mount holds `host` most closely (-1: none).  Its root
// confines the links a listing shows.
int innermost_drive(const std::string& host);
void beneath_stop();

// ------------------------------------------------------------ alias store

// Aliases given in earlier runs (and by other desktops), kept in a store in
// the per-user data folder.  A store that cannot be opened leaves aliases
// to the run alone, with a line in the log.
void alias_store_start(const std::string& data_dir);
void alias_store_stop();
// Starts a change of one folder's aliases: the host names and aliases
// remembered for it (canonical host path) in *remembered.  False when no
// store is at hand.
bool alias_store_begin(const std::string& folder, std::unordered_map<std::string, std::string>* remembered);
// Records the new aliases and ends the change begun.
void alias_store_commit(const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& given);

// ------------------------------------------------------------ passwords

bool passwords_start(const std::string& config_dir, std::string* error);
void passwords_stop();
// Items are known by identity (canonical path, device and inode), however
// their host path was spelt.
uint16_t password_mode(const std::string& host_path);
// Access that needs the protection bits `bits` of the item is allowed.
bool password_allows(const std::string& host_path, uint16_t bits, const std::string& given);

// Folders protect entering and listing whatever their level; the folders
// met while resolving one path, and every folder above each of them.
struct FolderCheck {
    int drive = 0;
    bool active = false;  // some item is protected
    std::unordered_set<std::string> checked;
    std::vector<std::string> passed;  // protected folders passed with a password
};
void folder_check_begin(int drive, FolderCheck* fc);
// The folder and those above it allow entering, with `given` (the password
// of the component that led to it), the default password, or because they
// were entered already.
bool folder_check(FolderCheck* fc, const std::string& host_folder, const std::string& given);
// The drive's current folder is now cwd_host, reached past `passed`.
void folders_entered(int drive, const std::string& cwd_host, const std::vector<std::string>& passed);
// The start folder was chosen on the host: the protected folders it lies
// in count as entered on its drive.
void start_folders_entered();
// The store's key of an item (canonical path); "" when nothing is protected.
std::string password_key(const std::string& host_path);
int set_password(const std::string& host_path, uint16_t mode, const std::string& password);
// Entries follow renames and deletes, by key.
void password_moved(const std::string& from, const std::string& to);
void password_removed(const std::string& host_path);
void set_default_password(const char* eight);

// ------------------------------------------------------------ service groups

// The next key of keyboard.cpp, -1 when none will come.
int read_key();
void keyboard_reset();

void svc_search(TrapRegs* r);     // 11h, 4Eh, 4Fh
void svc_files(TrapRegs* r);      // 3Ch-46h, 56h, 57h, 5Ah
void svc_folders(TrapRegs* r);    // 39h, 3Ah, 3Bh, 47h
void svc_drives(TrapRegs* r);     // 0Eh, 19h, 36h, 4408h, 4409h, 440Eh
void svc_memory(TrapRegs* r);     // 48h, 49h
void svc_country(TrapRegs* r);    // 37h, 38h, 65h
void svc_vectors(TrapRegs* r);    // 25h, 35h
void svc_exec(TrapRegs* r);       // 4Bh, 4Dh
void svc_passwords(TrapRegs* r);  // 4454h (4302h and 4303h are with 43h)
void svc_truename(TrapRegs* r);   // 60h

// fstatat of each name relative to the folder fd, several at a time on
// helper threads when there are enough of them.
struct EntryStat {
    bool found;
    struct stat st;
};
void stat_entries(int fd, const char* const* names, size_t count, EntryStat* out);
// The same in two halves: begin hands the batch to the helpers (or does it
// at once when it is not worth sharing) and returns; end takes part in what
// is left and waits for the rest.  One batch at a time: a begin ends the one
// before.  names, out and fd stay valid until the end.
void stat_entries_begin(int fd, const char* const* names, size_t count, EntryStat* out);
void stat_entries_end();
void stat_pool_stop();
// Looking ahead: the helpers open folder `name` of the folder parent_fd
// (not through a link) and stat its entries and its "..", since a search
// of it is likely to come next: the entries of `list`, its known listing,
// or without one those they read themselves.  parent_fd stays open until
// the look-ahead is taken or dropped.  False when it is not done (no
// helpers, or a listing too long for one batch).  One at a time: a post,
// and any batch of stats, drop the one before.
constexpr size_t ahead_max = 128;
bool stat_ahead_post(int parent_fd, const char* name, std::shared_ptr<const EntryList> list);
// True when the look-ahead is of folder `st`, which is in the state the
// helpers saw, nothing was changed through DOS since it was posted and it
// is still fresh.  Then: what the helpers read of the folder (null when
// they had its listing), for reading the folder in that state; and the
// binding to the listing the search uses (false: not usable with it),
// after which its entries' stats are found by number (null: not fetched,
// stat it yourself), until it is dropped.
bool stat_ahead_take(const struct stat& st);
const FolderRead* stat_ahead_read();
bool stat_ahead_bind(const EntryList& list);
const EntryStat* stat_ahead_entry(size_t i);
const EntryStat* stat_ahead_dotdot();
void stat_ahead_drop();
// A change through DOS: what the look-ahead fetched may no longer hold.
void stat_ahead_forget();

// Transfer address (1Ah / 2Fh).
extern uint8_t* transfer_address;
void searches_stop();

bool memory_start(int kb, std::string* error);
void memory_stop();
bool country_start(const host::Options& o, std::string* error);
void files_stop();
void vectors_start();
// The BIOS video service behind vector 10h, and its text screen.
void bios_video(TrapRegs* r);
void video_reset();
// Teletype output of one character through the current vector 10h.
void teletype(uint8_t c);
// Write permission as the host grants it to this process.
bool host_writable(const struct stat& st);
// Lead byte of a double-byte character (--dbcs ranges).
bool is_lead_byte(uint8_t c);
// Packed DOS time and date of a host time.
void pack_time(time_t t, uint16_t* time, uint16_t* date);
time_t unpack_time(uint16_t time, uint16_t date);

}  // namespace dos
