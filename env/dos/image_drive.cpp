// Drives that are disk images: the DOS services of a folder drive (paths,
// searches, files, folders, attributes, times, free space, the label) on
// the FAT layer of fat.h.
//
// trap_21 asks image_call() first; it serves every call that names an
// image drive by path or drive number, or uses a handle or search record
// of one.  An image without a usable file system answers 21 (drive not
// ready) to everything until it is formatted; one that is damaged or
// write-protected on the host reads but answers 19 to every write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "abi/dos_search.h"
#include "dos/internal.h"
#include "host/options.h"

namespace dos {

namespace {

// ------------------------------------------------------------ paths

struct ImagePath {
    int drive = 0;
    std::vector<std::string> dos;  // DOS components of the full path
    uint32_t parent = fat_root;    // folder holding the last component
    std::string last;              // last component, "" for a folder path
    // Also true for a folder path, whose folders were all found on the way. entry then stays at
    // its default, so callers test last before they use it.
    bool exists = false;
    FatEntry entry;  // the last component's entry when it exists
    bool is_root = false;
};

// Null while the drive has no usable file system, and between image_unmount() and the next
// image_reload(). The number must be a valid index.
FatVolume* volume_of(int d) { return drives[d].volume.get(); }

bool entry_is_folder(const FatEntry& e) { return fat_entry_attr(e) & attr_folder; }
bool entry_is_label(const FatEntry& e) {
    return (fat_entry_attr(e) & (attr_volume | attr_folder)) == attr_volume;
}

// The entry of a name (no wildcards) in a folder, labels left out.
int find_entry(const FatVolume& v, uint32_t folder, const std::string& name, FatEntry* out) {
    std::vector<FatEntry> list;
    if (!fat_read_dir(v, folder, &list)) return dos_read_fault;
    // Both names are compared in the blank-padded 11-byte form, so "A.TXT" meets the stored "A
    // TXT". A folder that cannot be read has an error of its own, which image_resolve() passes on
    // instead of calling the path missing.
    uint8_t want[11], have[11];
    fcb_form(name.c_str(), want);
    for (const FatEntry& e : list) {
        if (entry_is_label(e)) continue;
        fat_entry_name(e, have);
        if (std::memcmp(want, have, 11) == 0) {
            *out = e;
            return 0;
        }
    }
    return dos_file_not_found;
}

// A folder's first cluster, checked: a subfolder entry without a valid
// cluster is a damaged entry.
bool folder_cluster(const FatVolume& v, const FatEntry& e, uint32_t* c) {
    *c = fat_entry_cluster(e);
    if (*c == 0) return true;  // ".." of a folder in the root
    return fat_valid_cluster(v, *c);
}

// A path without a drive, a null one included, belongs to the current drive. Anything but a letter
// before the colon gives -1, which is_image() turns down.
int drive_of_path(const char* path) {
    if (path && path[0] && path[1] == ':') {
        char c = char(cp850_upper(uint8_t(path[0])));
        return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
    }
    return current_drive;
}

// The range is tested before the table is indexed, so callers may pass numbers straight from
// registers or records.
bool is_image(int d) { return d >= 0 && d < max_drives && drives[d].mounted && drives[d].image; }

// Resolves a DOS path on an image drive, as resolve() does on folders.
int image_resolve(const char* path, int flags, ImagePath* out) {
    *out = ImagePath();
    if (!path) return dos_path_not_found;
    // The scan stops one byte past the limit, which is enough to tell a path that is too long.
    size_t len = strnlen(path, max_path + 1);
    if (len == 0 || len > max_path) return dos_path_not_found;
    int d = drive_of_path(path);
    const char* p = path[1] == ':' ? path + 2 : path;
    if (!is_image(d)) return dos_path_not_found;
    out->drive = d;
    FatVolume* v = volume_of(d);
    if (!v) return dos_drive_not_ready;

    std::vector<std::string> comps;
    // Counts the leading components that come from the current folder and not from the path. With
    // A\B current, ".." leaves A with a count of 1, so A is a folder path; "..\C" gives A and C
    // with a count of 1, so C is a last name.
    size_t inherited = 0;
    if (*p == '\\' || *p == '/') {
        ++p;
    } else {
        comps = drives[d].cwd;
        inherited = comps.size();
    }
    std::vector<std::string> parts;
    std::string cur;
    bool trailing = false;
    for (const char* q = p; *q; ++q) {
        if (*q == '\\' || *q == '/') {
            parts.push_back(cur);
            cur.clear();
            trailing = true;
        } else {
            cur.push_back(*q);
            trailing = false;
        }
    }
    if (!trailing && !cur.empty()) parts.push_back(cur);
    for (const std::string& t : parts) {
        // An empty part comes from a doubled separator and makes the path invalid. The leading
        // separator was stepped over before, so "C:\" has no parts at all and means the root.
        if (t.empty()) return dos_path_not_found;
        std::string name = t.substr(0, t.find(';'));  // no passwords on disk images
        if (name == ".") continue;
        if (name == "..") {
            // In the root ".." has nothing to take away and stays there.
            if (!comps.empty()) comps.pop_back();
            inherited = std::min(inherited, comps.size());
            continue;
        }
        comps.push_back(name);
    }
    // The last component is kept apart as a name, which need not exist, only when the path itself
    // supplied it and did not end in a separator. A path that ends in "." or ".." names a folder
    // too. Otherwise the walk below covers all components.
    bool last_is_name =
        !trailing && !comps.empty() && comps.size() > inherited && !(flags & resolve_folder_only);
    if (!parts.empty() && (parts.back() == "." || parts.back().substr(0, 2) == "..")) last_is_name = false;
    size_t folders = last_is_name ? comps.size() - 1 : comps.size();

    // Each folder found becomes the place to look for the next one, as folder_cluster() stores its
    // cluster in `at`. Components of the current folder are walked again too, so one that has gone
    // gives path not found.
    uint32_t at = fat_root;
    for (size_t i = 0; i < folders; ++i) {
        std::string up;
        if (!valid_dos_name(comps[i], &up)) return dos_path_not_found;
        FatEntry e;
        int err = find_entry(*v, at, up, &e);
        if (err == dos_read_fault) return err;
        if (err || !entry_is_folder(e) || !folder_cluster(*v, e, &at)) return dos_path_not_found;
        // The normalized name replaces the typed one, so that the later comparisons with the
        // drive's current folder match by plain equality.
        comps[i] = up;
    }
    out->parent = at;
    if (last_is_name) {
        std::string& last = comps.back();
        // A pattern is only upper-cased and not looked up, so exists stays false; find_first()
        // does the matching.
        if ((flags & resolve_wildcards) && last.find_first_of("*?") != std::string::npos) {
            std::string up;
            for (unsigned char c : last) up.push_back(char(cp850_upper(c)));
            last = up;
            out->last = up;
        } else {
            std::string up;
            if (!valid_dos_name(last, &up))
                return (flags & resolve_wildcards) ? dos_file_not_found : dos_path_not_found;
            last = up;
            out->last = up;
            int err = find_entry(*v, at, up, &out->entry);
            if (err == dos_read_fault) return err;
            out->exists = err == 0;
        }
    } else {
        out->exists = true;
        out->is_root = comps.empty();
    }
    out->dos = comps;
    // The limit applies to the full path with drive and root, not to the text the caller passed: a
    // short relative name can still fail in a deep current folder.
    std::string text = std::string(1, char('A' + d)) + ":\\";
    for (size_t i = 0; i < comps.size(); ++i) text += (i ? "\\" : "") + comps[i];
    if (text.size() > max_path) return dos_path_not_found;
    return 0;
}

void now(uint16_t* t, uint16_t* d) { pack_time(time(nullptr), t, d); }

// Writes need a sound volume whose image the host lets us write.
bool can_write(int d) { return volume_of(d) && volume_of(d)->writable; }

// ------------------------------------------------------------ open files

struct ImageFile {
    bool used = false;
    int drive = 0;
    uint32_t generation = 0;  // of the drive's volume: a reformat makes the handle stale
    FatEntry entry;
    // Working copies of the entry's first cluster and size, which fat_write() may change;
    // update_entry() carries them back into the entry. pos may lie beyond size after a seek.
    uint32_t first = 0, size = 0, pos = 0;
    // 0 reads, 1 writes, 2 does both, as in the low bits of an open call.
    int mode = 2;
};

// The table is shared by all image drives, so this bounds their open files together.
constexpr int max_image_files = 16;
ImageFile files[max_image_files];

// Gives null for a handle that is not an image handle, for a free slot, and for a file whose
// volume has been dropped or reloaded since it was opened. Callers answer invalid handle then, so
// an entry of the old file system is never written into a new one.
ImageFile* file_of(uint16_t bx) {
    int slot = image_handle_slot(bx);
    if (slot < 0 || slot >= max_image_files || !files[slot].used) return nullptr;
    ImageFile& f = files[slot];
    if (!volume_of(f.drive) || drives[f.drive].volume_generation != f.generation) return nullptr;
    return &f;
}

void give_file(TrapRegs* r, int drive, const FatEntry& e, int mode) {
    int slot = 0;
    while (slot < max_image_files && files[slot].used) ++slot;
    if (slot == max_image_files) return fail(r, dos_too_many_open);
    // The handle is tied to the slot number, so the slot is found first. It is marked used only
    // once a handle is granted; a refusal leaves it free.
    int h = take_image_handle(drive, slot);
    if (h < 0) return fail(r, dos_too_many_open);
    ImageFile& f = files[slot];
    f = ImageFile();
    f.used = true;
    f.drive = drive;
    f.generation = drives[drive].volume_generation;
    f.entry = e;
    f.first = fat_entry_cluster(e);
    f.size = fat_entry_size(e);
    f.mode = mode;
    r->ax = uint16_t(h);
    ok(r);
}

// ------------------------------------------------------------ searches

constexpr int max_image_searches = 64;
// A search record's key holds the slot in its low 6 bits and the generation in the 26 above.
constexpr int slot_bits = 6;
static_assert(max_image_searches <= 1 << slot_bits);

struct ImageSearch {
    bool used = false;
    uint32_t generation = 0;
    uint64_t last_use = 0;
    int drive = 0;
    // The folder's entries as read by find_first(). find_next() continues in this copy, so changes
    // made to the folder meanwhile do not show.
    std::vector<FatEntry> list;
    size_t pos = 0;
    uint8_t pattern[11];
    uint8_t mask = 0;
    // Set while the volume label is still to be offered; search_step() clears it on its first
    // pass.
    bool label = false;
    uint32_t folder_number = 0;
    uint32_t volume_generation = 0;  // a reformat ends the search
};

ImageSearch searches[max_image_searches];
uint32_t next_generation = 1;
uint64_t use_clock = 0;

// Takes the first free slot, or else the search that was used longest ago. A program may abandon a
// search without ending it, so slots must be reclaimed. The new generation makes the evicted
// search's key stale, and its next step ends with no more files.
int take_search() {
    int best = 0;
    for (int i = 0; i < max_image_searches; ++i) {
        if (!searches[i].used) {
            best = i;
            break;
        }
        if (searches[i].last_use < searches[best].last_use) best = i;
    }
    searches[best] = ImageSearch();
    searches[best].used = true;
    searches[best].generation = next_generation;
    // The generation has to fit the 26 bits left in the key. Zero is skipped on wrapping, so a
    // record filled with zeros never matches a live search.
    next_generation = (next_generation + 1) & (0xFFFFFFFFu >> slot_bits);
    if (next_generation == 0) next_generation = 1;
    return best;
}

void fill(uint8_t* dta, int slot, const ImageSearch& s, const std::string& name, uint8_t attr, uint16_t t,
          uint16_t d, uint32_t size) {
    std::memset(dta, 0, record_size);
    // The drive number counts from 1 here; image_call() reads this byte to route the following
    // find-next call.
    dta[0] = uint8_t(s.drive + 1);
    std::memcpy(dta + 1, s.pattern, 11);
    dta[12] = s.mask;
    // Slot 5 with generation 3 gives 5 + 3 * 64 = 197, and find_next() gets back 197 & 63 = 5 and
    // 197 >> 6 = 3.
    put32(dta + rec_key, uint32_t(slot) | s.generation << slot_bits);
    for (int i = 0; i < search_folder_bytes; ++i)
        dta[search_rec_folder + i] = uint8_t(s.folder_number >> 8 * i);
    dta[20] = uint8_t('A' + s.drive);
    dta[rec_attr] = attr;
    put16(dta + rec_time, t);
    put16(dta + rec_date, d);
    put32(dta + rec_size, size);
    // A full 8.3 name has 12 characters, which leaves no room for strncpy() to add a terminator;
    // the zero after it comes from clearing the record first.
    std::strncpy(reinterpret_cast<char*>(dta + rec_name), name.c_str(), 12);
}

// An entry is left out if it is hidden, system or a folder and the mask does not ask for that bit.
// A hidden system file thus needs both bits in the mask. Plain files always pass, and read-only
// and archive play no part.
bool wanted(uint8_t attr, uint8_t mask) {
    return (attr & (attr_hidden | attr_system | attr_folder) & ~mask) == 0;
}

bool label_entry(const FatVolume& v, FatEntry* out) {
    std::vector<FatEntry> root;
    if (!fat_read_dir(v, fat_root, &root)) return false;
    for (const FatEntry& e : root)
        if (entry_is_label(e)) {
            *out = e;
            return true;
        }
    return false;
}

// The label as a search answers it: 8.3 form, blanks of the name kept out.
std::string label_search_name(const FatEntry& e) {
    std::string raw(reinterpret_cast<const char*>(e.raw), 11);
    std::string name = raw.substr(0, 8);
    // For a part that is all blanks the search gives npos, and npos + 1 wraps to 0, so the whole
    // part is erased. A label "BACKUP  DSK" comes out as "BACKUP.DSK".
    name.erase(name.find_last_not_of(' ') + 1);
    std::string ext = raw.substr(8);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? name : name + "." + ext;
}

// Fills the record with the next match of a search and returns false when there is none. Both
// find_first() and find_next() work through it, and they free the slot when it fails.
bool search_step(int slot, uint8_t* dta) {
    ImageSearch& s = searches[slot];
    s.last_use = ++use_clock;
    FatVolume* v = volume_of(s.drive);
    // Cluster numbers and entries of a volume that was dropped or reloaded mean nothing now, so
    // the search ends.
    if (!v || drives[s.drive].volume_generation != s.volume_generation) return false;
    if (s.label) {
        // Cleared before the lookup, so the label gets one chance even when it is missing or does
        // not match the pattern.
        s.label = false;
        FatEntry e;
        if (label_entry(*v, &e)) {
            uint8_t n[11];
            fat_entry_name(e, n);
            if (fcb_match(s.pattern, n)) {
                fill(dta, slot, s, label_search_name(e), attr_volume, fat_entry_time(e), fat_entry_date(e),
                     0);
                return true;
            }
        }
    }
    while (s.pos < s.list.size()) {
        // The position moves on before the filters run, so the next call starts behind this entry
        // whether it was answered or skipped.
        const FatEntry& e = s.list[s.pos++];
        // Labels are answered above and must not turn up again as files.
        if (fat_entry_attr(e) & attr_volume) continue;
        uint8_t n[11];
        fat_entry_name(e, n);
        if (!fcb_match(s.pattern, n)) continue;
        uint8_t a =
            fat_entry_attr(e) & (attr_read_only | attr_hidden | attr_system | attr_folder | attr_archive);
        if (!wanted(a, s.mask)) continue;
        uint32_t size = (a & attr_folder) ? 0 : fat_entry_size(e);
        fill(dta, slot, s, fat_entry_dos_name(e), a, fat_entry_time(e), fat_entry_date(e), size);
        return true;
    }
    return false;
}

void find_first(TrapRegs* r) {
    if (!transfer_address) return fail(r, dos_access_denied);
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), resolve_wildcards, &ip))
        return fail(r, uint16_t(e));
    if (ip.last.empty()) return fail(r, dos_file_not_found);
    bool wild = ip.last.find_first_of("*?") != std::string::npos;
    FatVolume* v = volume_of(ip.drive);
    int slot = take_search();
    ImageSearch& s = searches[slot];
    s.drive = ip.drive;
    s.volume_generation = drives[ip.drive].volume_generation;
    fcb_form(ip.last.c_str(), s.pattern);
    s.mask = uint8_t(r->cx);
    s.folder_number = ip.parent + 1;
    // The path then holds nothing but the name or pattern, so the search is in the root, the only
    // folder where the label is looked for.
    bool root = ip.dos.size() <= 1;
    s.label = (s.mask & attr_volume) && root;
    // A mask of exactly the volume bit asks for the label alone; the list then stays empty and the
    // folder is not read.
    if (s.mask != attr_volume && !fat_read_dir(*v, ip.parent, &s.list)) {
        searches[slot] = ImageSearch();
        return fail(r, dos_read_fault);
    }
    if (!search_step(slot, transfer_address)) {
        searches[slot] = ImageSearch();
        // A pattern without a match ends like an exhausted search, while a plain name is reported
        // as a missing file.
        return fail(r, wild ? dos_no_more_files : dos_file_not_found);
    }
    r->ax = 0;
    ok(r);
}

void find_next(TrapRegs* r) {
    uint8_t* dta = transfer_address;
    // image_call() has already made sure that the transfer address is set.
    uint32_t key = get32(dta + rec_key);
    unsigned slot = key & ((1u << slot_bits) - 1);
    // The key comes from the program's memory, so slot, use and generation are all checked before
    // the search is touched. A key left from an ended or evicted search fails on one of them.
    if (slot >= unsigned(max_image_searches) || !searches[slot].used ||
        searches[slot].generation != key >> slot_bits)
        return fail(r, dos_no_more_files);
    if (!search_step(int(slot), dta)) {
        searches[slot] = ImageSearch();
        return fail(r, dos_no_more_files);
    }
    r->ax = 0;
    ok(r);
}

void fcb_search(TrapRegs* r, int d) {
    // FFh in AL means no match and stands for every early return; only a label found clears it at
    // the end. AH is kept.
    r->ax = (r->ax & 0xFF00) | 0xFF;
    FatVolume* v = volume_of(d);
    FatEntry e;
    if (!v || !transfer_address || !label_entry(*v, &e)) return;
    uint8_t* out = transfer_address;
    // The answer is an extended FCB: 7 bytes of header, the drive number, then a 32-byte directory
    // entry, 40 in all. Its attribute byte lies at offset 11 of the entry.
    std::memset(out, 0, 40);
    out[0] = 0xFF;
    out[6] = attr_volume;
    out[7] = uint8_t(d + 1);
    std::memcpy(out + 8, e.raw, 11);
    out[8 + 11] = attr_volume;
    r->ax &= 0xFF00;
}

// ------------------------------------------------------------ services

void free_space(TrapRegs* r, int d) {
    FatVolume* v = volume_of(d);
    if (!v || v->cluster_sectors > 0xFFFF) {
        // This call reports failure by FFFFh in AX and not by an error code, so it still finishes
        // through ok().
        r->ax = 0xFFFF;
        return ok(r);
    }
    r->ax = uint16_t(v->cluster_sectors);
    r->bx = uint16_t(fat_free_clusters(*v));
    r->cx = uint16_t(v->sector_size);
    r->dx = uint16_t(v->clusters);
    ok(r);
}

// Makes a new entry in the parent named by `ip`; the entry in *out.
int add_entry(const ImagePath& ip, uint8_t attr, FatEntry* out) {
    FatVolume* v = volume_of(ip.drive);
    uint64_t at;
    // The slot is a position in the image, which the new entry carries along so that
    // fat_write_entry() knows where to put it.
    if (!fat_free_slot(v, ip.parent, &at)) return dos_access_denied;
    uint8_t name[11];
    fcb_form(ip.last.c_str(), name);
    uint16_t t, d;
    now(&t, &d);
    *out = fat_new_entry(at, name, attr, t, d);
    return fat_write_entry(*v, *out) ? 0 : dos_write_fault;
}

// Makes an empty file, or empties an existing one in place so that it keeps its directory slot.
// Folders and read-only files are refused. The caller must have checked can_write().
int create(const ImagePath& ip, uint16_t attrs, FatEntry* out) {
    FatVolume* v = volume_of(ip.drive);
    if (ip.exists) {
        uint8_t a = fat_entry_attr(ip.entry);
        if (a & (attr_folder | attr_read_only | attr_volume)) return dos_access_denied;
        // The entry lets go of the clusters first, then the table frees them.
        FatEntry e = ip.entry;
        // Remembered before the entry is cleared, as nothing else leads to the old chain
        // afterwards.
        uint32_t first = fat_entry_cluster(e);
        fat_set_entry_cluster(&e, 0);
        fat_set_entry_size(&e, 0);
        uint16_t t, d;
        now(&t, &d);
        fat_set_entry_time(&e, t, d);
        // The old attributes are replaced, not merged: archive is set, and only read-only, hidden
        // and system are taken from the caller.
        e.raw[11] = uint8_t(attr_archive | (attrs & (attr_read_only | attr_hidden | attr_system)));
        if (!fat_write_entry(*v, e)) return dos_write_fault;
        fat_free_chain(v, first);
        if (!fat_flush(v)) return dos_write_fault;
        *out = e;
        return 0;
    }
    return add_entry(ip, uint8_t(attr_archive | (attrs & (attr_read_only | attr_hidden | attr_system))), out);
}

void create_file(TrapRegs* r) {
    if (r->cx & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (ip.last.empty()) return fail(r, dos_path_not_found);
    if (!can_write(ip.drive)) return fail(r, dos_write_protected);
    FatEntry e;
    if (int err = create(ip, r->cx, &e)) return fail(r, uint16_t(err));
    give_file(r, ip.drive, e, 2);
}

void create_unique(TrapRegs* r) {
    char* path = static_cast<char*>(r->ds_dx);
    if (!path) return fail(r, dos_path_not_found);
    size_t len = strnlen(path, max_path + 1);
    // "A:" gets no separator, because "A:\" would turn the drive's current folder into its root.
    // An empty path gets none for the same reason.
    bool need_sep = len > 0 && path[len - 1] != '\\' && path[len - 1] != '/' && !(len == 2 && path[1] == ':');
    // The name takes 8 characters, so the limit is checked for the finished path before anything
    // is made.
    if (len + (need_sep ? 1 : 0) + 8 > max_path) return fail(r, dos_path_not_found);
    if (r->cx & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
    std::string base(path, len);
    if (need_sep) base += '\\';
    static uint32_t counter = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        char name[9];
        // The counter changes with each try, so names differ even within one second. A name that
        // already exists just leads to the next try, up to 1000 times.
        snprintf(name, sizeof name, "%08X", uint32_t(time(nullptr)) * 2654435761u ^ ++counter * 40503u);
        ImagePath ip;
        if (int e = image_resolve((base + name).c_str(), 0, &ip)) return fail(r, uint16_t(e));
        if (ip.exists) continue;
        if (!can_write(ip.drive)) return fail(r, dos_write_protected);
        FatEntry e;
        if (int err = create(ip, r->cx, &e)) return fail(r, uint16_t(err));
        // The name goes into the caller's own buffer, which must have room for it: the optional
        // separator, 8 digits and the final zero. "C:\TMP" becomes "C:\TMP\" and the name. This
        // happens only after the file was made, so an error leaves the buffer as it was.
        std::memcpy(path + len, (std::string(need_sep ? "\\" : "") + name).c_str(), (need_sep ? 1 : 0) + 9);
        return give_file(r, ip.drive, e, 2);
    }
    fail(r, dos_access_denied);
}

void open_file(TrapRegs* r) {
    // Only the low three bits select the access; the others of the byte are ignored.
    int mode = r->ax & 0x07;
    if (mode > 2) return fail(r, dos_invalid_access);
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (!ip.exists || ip.last.empty()) return fail(r, dos_file_not_found);
    uint8_t a = fat_entry_attr(ip.entry);
    if (a & (attr_folder | attr_volume)) return fail(r, dos_access_denied);
    if (mode != 0 && (a & attr_read_only)) return fail(r, dos_access_denied);
    // A write-protected or damaged image is refused at opening already, not only at the first
    // write.
    if (mode != 0 && !can_write(ip.drive)) return fail(r, dos_write_protected);
    give_file(r, ip.drive, ip.entry, mode);
}

void close_file(TrapRegs* r) {
    int slot = image_handle_slot(r->bx);
    // The slot is cleared without asking file_of(), so a handle gone stale through a reformat can
    // still be closed. Nothing has to be written here, since write_file() stores the entry after
    // each write.
    if (slot >= 0 && slot < max_image_files) files[slot] = ImageFile();
    drop_handle(r->bx);
    ok(r);
}

void read_file(TrapRegs* r) {
    ImageFile* f = file_of(r->bx);
    if (!f) return fail(r, dos_invalid_handle);
    // A null buffer is accepted as long as no bytes are asked for.
    if (r->cx && !r->ds_dx) return fail(r, dos_access_denied);
    if (f->mode == 1) return fail(r, dos_access_denied);
    long n =
        fat_read(*volume_of(f->drive), f->first, f->size, f->pos, static_cast<uint8_t*>(r->ds_dx), r->cx);
    if (n < 0) return fail(r, dos_read_fault);
    f->pos += uint32_t(n);
    r->ax = uint16_t(n);
    ok(r);
}

// The file's entry follows its data and table: size, first cluster, time.
bool update_entry(ImageFile* f) {
    fat_set_entry_cluster(&f->entry, f->first);
    fat_set_entry_size(&f->entry, f->size);
    uint16_t t, d;
    now(&t, &d);
    fat_set_entry_time(&f->entry, t, d);
    f->entry.raw[11] |= attr_archive;
    return fat_write_entry(*volume_of(f->drive), f->entry);
}

void write_file(TrapRegs* r) {
    ImageFile* f = file_of(r->bx);
    if (!f) return fail(r, dos_invalid_handle);
    if (r->cx && !r->ds_dx) return fail(r, dos_access_denied);
    if (f->mode == 0) return fail(r, dos_access_denied);
    if (!can_write(f->drive)) return fail(r, dos_write_protected);
    FatVolume* v = volume_of(f->drive);
    // Only a position inside the file cuts it; at or past the end the call goes on to the ordinary
    // write below.
    if (r->cx == 0 && f->pos < f->size) {
        // A write of 0 bytes sets the end at the position: the entry first,
        // then the clusters beyond go.
        uint32_t first = f->first;
        f->size = f->pos;
        // An empty file owns no clusters, so its entry must hold cluster 0. The local copy still
        // leads fat_truncate() to the old chain.
        if (f->pos == 0) f->first = 0;
        if (!update_entry(f)) return fail(r, dos_write_fault);
        if (!fat_truncate(v, &first, f->pos)) return fail(r, dos_write_fault);
        r->ax = 0;
        return ok(r);
    }
    // First cluster and size go by pointer because a write that extends the file changes them;
    // update_entry() then stores the new values.
    long n = fat_write(v, &f->first, &f->size, f->pos, static_cast<const uint8_t*>(r->ds_dx), r->cx);
    if (n < 0) return fail(r, dos_write_fault);
    f->pos += uint32_t(n);
    if (!update_entry(f)) return fail(r, dos_write_fault);
    r->ax = uint16_t(n);
    ok(r);
}

void seek_file(TrapRegs* r) {
    ImageFile* f = file_of(r->bx);
    if (!f) return fail(r, dos_invalid_handle);
    int method = r->ax & 0xFF;
    if (method > 2) return fail(r, dos_invalid_function);
    uint32_t raw = uint32_t(r->cx) << 16 | r->dx;
    int64_t base = method == 0 ? 0 : method == 1 ? f->pos : f->size;
    // From the start the offset is unsigned and reaches the full 4 GB range; from the position or
    // the end it is signed. At position 100, method 1 with FFFFFFF6h means -10 and gives 90.
    int64_t offset = method == 0 ? int64_t(raw) : int64_t(int32_t(raw));
    // The result wraps at 32 bits and is not held to the file's size: one byte back from 0 gives
    // FFFFFFFFh. Seeking itself never changes the file.
    f->pos = uint32_t((base + offset) & 0xFFFFFFFFll);
    r->ax = uint16_t(f->pos);
    r->dx = uint16_t(f->pos >> 16);
    ok(r);
}

void file_time(TrapRegs* r) {
    ImageFile* f = file_of(r->bx);
    if (!f) return fail(r, dos_invalid_handle);
    int sub = r->ax & 0xFF;
    if (sub > 1) return fail(r, dos_invalid_function);
    if (sub == 0) {
        r->cx = fat_entry_time(f->entry);
        r->dx = fat_entry_date(f->entry);
        return ok(r);
    }
    if (!can_write(f->drive)) return fail(r, dos_write_protected);
    // The stamp holds only until the next write through this handle, when update_entry() sets the
    // current time again.
    fat_set_entry_time(&f->entry, r->cx, r->dx);
    if (!fat_write_entry(*volume_of(f->drive), f->entry)) return fail(r, dos_write_fault);
    ok(r);
}

void handle_ioctl(TrapRegs* r) {
    int sub = r->ax & 0xFF;
    ImageFile* f = file_of(r->bx);
    if (!f) return fail(r, dos_invalid_handle);
    if (sub == 0x00) {
        // The low six bits carry the drive number. Bit 7 stays clear, which tells the program that
        // the handle is a file and not a device.
        r->dx = uint16_t(f->drive & 0x3F);
        r->ax = r->dx;
    } else {
        // The other call routed here is 07h, output status, where FFh in AL means ready.
        r->ax = (r->ax & 0xFF00) | 0xFF;
    }
    ok(r);
}

void delete_file(TrapRegs* r) {
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (!ip.exists || ip.last.empty()) return fail(r, dos_file_not_found);
    uint8_t a = fat_entry_attr(ip.entry);
    if (a & (attr_folder | attr_read_only)) return fail(r, dos_access_denied);
    if (!can_write(ip.drive)) return fail(r, dos_write_protected);
    FatVolume* v = volume_of(ip.drive);
    // The entry goes before its clusters are freed. Stopping in between leaves clusters that no
    // file uses, while the reverse order could leave an entry pointing at clusters given to
    // another file.
    if (!fat_delete_entry(*v, ip.entry)) return fail(r, dos_write_fault);
    fat_free_chain(v, fat_entry_cluster(ip.entry));
    if (!fat_flush(v)) return fail(r, dos_write_fault);
    r->ax = 0;
    ok(r);
}

void rename_file(TrapRegs* r) {
    const char* from_path = static_cast<const char*>(r->ds_dx);
    const char* to_path = static_cast<const char*>(r->es_di);
    // Both paths must be on the same image drive; this is settled before either is resolved.
    if (!to_path || !is_image(drive_of_path(to_path)) || drive_of_path(to_path) != drive_of_path(from_path))
        return fail(r, dos_not_same_device);
    ImagePath from, to;
    if (int e = image_resolve(from_path, 0, &from)) return fail(r, uint16_t(e));
    if (int e = image_resolve(to_path, 0, &to)) return fail(r, uint16_t(e));
    if (!from.exists || from.last.empty()) return fail(r, dos_file_not_found);
    if (to.last.empty()) return fail(r, dos_path_not_found);
    // A rename never replaces anything, and a name that resolves to the file itself is refused as
    // well.
    if (to.exists) return fail(r, dos_access_denied);
    if (!can_write(from.drive)) return fail(r, dos_write_protected);
    FatVolume* v = volume_of(from.drive);
    bool folder = entry_is_folder(from.entry);
    // A folder can only be renamed where it is: its \"..\" entry holds the parent's cluster and
    // would be wrong after a move.
    if (folder && from.parent != to.parent) return fail(r, dos_access_denied);
    if (folder) {
        const auto& cwd = drives[from.drive].cwd;
        // Refuses the current folder and every folder above it, because the drive keeps its
        // current folder as a list of names. With A\B current, neither A nor A\B can be renamed.
        if (cwd.size() >= from.dos.size() && std::equal(from.dos.begin(), from.dos.end(), cwd.begin()))
            return fail(r, dos_access_denied);
    }
    uint8_t name[11];
    fcb_form(to.last.c_str(), name);
    // The copy keeps cluster, size, time, attributes and the position in the image, so within one
    // folder writing it back replaces the old entry in place.
    FatEntry e = from.entry;
    std::memcpy(e.raw, name, 11);
    // E5h as the first byte marks a deleted entry in a FAT folder, so a name that really starts
    // with it is stored with 05h.
    if (e.raw[0] == 0xE5) e.raw[0] = 0x05;
    if (from.parent == to.parent) {
        if (!fat_write_entry(*v, e)) return fail(r, dos_write_fault);
    } else {
        // The new entry stands before the old one goes: a crash leaves the
        // file in both folders, never in none.
        if (!fat_free_slot(v, to.parent, &e.offset)) return fail(r, dos_access_denied);
        // The old entry is deleted only if the new one was written; the file's clusters stay where
        // they are.
        if (!fat_write_entry(*v, e) || !fat_delete_entry(*v, from.entry)) return fail(r, dos_write_fault);
    }
    r->ax = 0;
    ok(r);
}

void attributes(TrapRegs* r) {
    int sub = r->ax & 0xFF;
    if (sub > 3) return fail(r, dos_invalid_function);
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (!ip.exists) return fail(r, dos_file_not_found);
    switch (sub) {
    case 0: {
        // 37h keeps read-only, hidden, system, folder and archive and leaves out the volume bit. A
        // path without a last name, such as the root, has no entry and is answered as a plain
        // folder.
        uint8_t a = ip.last.empty() ? uint8_t(attr_folder) : uint8_t(fat_entry_attr(ip.entry) & 0x37);
        r->cx = a;
        r->ax = a;
        return ok(r);
    }
    case 1: {
        if (r->cx & (attr_volume | attr_folder)) return fail(r, dos_access_denied);
        if (ip.last.empty()) return fail(r, dos_access_denied);
        if (!can_write(ip.drive)) return fail(r, dos_write_protected);
        FatEntry e = ip.entry;
        // The folder bit is taken from the entry, since changing it would turn a folder into a
        // file; the four other bits are replaced as a set.
        e.raw[11] = uint8_t((e.raw[11] & attr_folder) |
                            (r->cx & (attr_read_only | attr_hidden | attr_system | attr_archive)));
        if (!fat_write_entry(*volume_of(ip.drive), e)) return fail(r, dos_write_fault);
        return ok(r);
    }
    case 2: r->cx = r->ax = 0; return ok(r);  // no passwords on disk images
    }
    fail(r, dos_access_denied);
}

void make_dir(TrapRegs* r) {
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (ip.last.empty() || ip.exists) return fail(r, dos_access_denied);
    if (!can_write(ip.drive)) return fail(r, dos_write_protected);
    FatVolume* v = volume_of(ip.drive);
    // The folder's cluster with "." and ".." first, then the table, then
    // its entry in the parent.
    uint64_t slot;
    // The slot is found before a cluster is taken, so a parent without room costs nothing.
    if (!fat_free_slot(v, ip.parent, &slot)) return fail(r, dos_access_denied);
    uint32_t c = fat_allocate(v);
    if (c == 0) return fail(r, dos_access_denied);
    // The rest of the cluster must be zero, because a zero first byte marks the end of a FAT
    // folder; old data there would be read as entries.
    std::vector<uint8_t> data(v->cluster_size, 0);
    uint16_t t, d;
    now(&t, &d);
    uint8_t dot[11], dotdot[11];
    std::memset(dot, ' ', 11);
    std::memset(dotdot, ' ', 11);
    dot[0] = dotdot[0] = dotdot[1] = '.';
    // Position 0 is only a filler: these two entries are copied into the cluster's data and never
    // go through fat_write_entry().
    FatEntry e1 = fat_new_entry(0, dot, attr_folder, t, d), e2 = fat_new_entry(0, dotdot, attr_folder, t, d);
    fat_set_entry_cluster(&e1, c);
    fat_set_entry_cluster(&e2, ip.parent);
    std::memcpy(data.data(), e1.raw, 32);
    std::memcpy(data.data() + 32, e2.raw, 32);
    if (pwrite(v->fd, data.data(), data.size(), off_t(fat_cluster_offset(*v, c))) != ssize_t(data.size())) {
        // Gives the cluster back in the table, as no entry refers to it.
        fat_set_next(v, c, 0);
        return fail(r, dos_write_fault);
    }
    if (!fat_flush(v)) return fail(r, dos_write_fault);
    uint8_t name[11];
    fcb_form(ip.last.c_str(), name);
    FatEntry e = fat_new_entry(slot, name, attr_folder, t, d);
    fat_set_entry_cluster(&e, c);
    // Only this write makes the folder reachable, and by now its cluster and the table are in
    // place. A stop before it leaves at most an unused cluster.
    if (!fat_write_entry(*v, e)) return fail(r, dos_write_fault);
    r->ax = 0;
    ok(r);
}

void remove_dir(TrapRegs* r) {
    ImagePath ip;
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), 0, &ip)) return fail(r, uint16_t(e));
    if (ip.dos.empty()) return fail(r, dos_access_denied);
    if (!ip.exists || ip.last.empty() || !entry_is_folder(ip.entry)) return fail(r, dos_path_not_found);
    // Comparing the exact folder is enough: if the current folder lies deeper, this one is not
    // empty and is refused below.
    if (drives[ip.drive].cwd == ip.dos) return fail(r, dos_current_folder);
    if (!can_write(ip.drive)) return fail(r, dos_write_protected);
    FatVolume* v = volume_of(ip.drive);
    uint32_t c = fat_entry_cluster(ip.entry);
    std::vector<FatEntry> list;
    if (c != 0 && !fat_read_dir(*v, c, &list)) return fail(r, dos_read_fault);
    for (const FatEntry& e : list) {
        std::string n = fat_entry_dos_name(e);
        // A folder counts as empty when it holds nothing besides its own two dot entries.
        if (n != "." && n != "..") return fail(r, dos_access_denied);
    }
    if (!fat_delete_entry(*v, ip.entry)) return fail(r, dos_write_fault);
    fat_free_chain(v, c);
    if (!fat_flush(v)) return fail(r, dos_write_fault);
    r->ax = 0;
    ok(r);
}

void change_dir(TrapRegs* r) {
    ImagePath ip;
    // With this flag image_resolve() walks the last component as a folder too, so its success
    // already proves that the folder exists.
    if (int e = image_resolve(static_cast<const char*>(r->ds_dx), resolve_folder_only, &ip))
        return fail(r, uint16_t(e));
    drives[ip.drive].cwd = ip.dos;
    // A folder inside an image has no host path.
    drives[ip.drive].cwd_host.clear();
    r->ax = 0;
    ok(r);
}

// Calls that fail before the drive holds a file system.
void not_ready(TrapRegs* r) { fail(r, dos_drive_not_ready); }

}  // namespace

// Sets up the drive and returns false only when the path exists but is no regular file. A missing
// or unreadable image still mounts, with the reason in image_problem, so that the drive can be
// formatted later.
bool image_mount(int d, const std::string& path, int kind, std::string* error) {
    Drive& dr = drives[d];
    dr = Drive();
    dr.mounted = true;
    dr.image = true;
    dr.image_path = path;
    dr.kind = kind;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        dr.image_problem = "no image file yet; formatting the drive makes it";
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = std::string("--drive ") + char('A' + d) + ": " + path + " is not a disk image file";
        return false;
    }
    image_reload(d);
    return true;
}

// Opens and checks the image anew, at mounting and after a format. Any failure leaves the drive
// without a volume and the reason in image_problem.
void image_reload(int d) {
    Drive& dr = drives[d];
    if (dr.volume && dr.volume->fd >= 0) close(dr.volume->fd);
    dr.volume.reset();
    // The new number makes every open file and search of the former volume stale; file_of() and
    // search_step() compare it.
    ++dr.volume_generation;
    // The former current folder may not exist any more, so the drive returns to its root.
    dr.cwd.clear();
    bool writable = true;
    // An image that the host does not let us write is opened again for reading only, and the
    // volume is then mounted as not writable.
    int fd = open(dr.image_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        writable = false;
        fd = open(dr.image_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        dr.image_problem = "the image file cannot be opened";
        host::log("dos: drive %c: %s: %s", char('A' + d), dr.image_path.c_str(), dr.image_problem.c_str());
        return;
    }
    auto v = std::make_shared<FatVolume>();
    std::string why;
    if (!fat_mount(fd, writable, v.get(), &why)) {
        // Until the mount succeeds the descriptor belongs to this function; afterwards it is
        // closed through the volume's fd.
        close(fd);
        dr.image_problem = why;
        host::log("dos: drive %c: %s: %s", char('A' + d), dr.image_path.c_str(), why.c_str());
        return;
    }
    // The folder tree is checked only if mounting found no damage itself, so the first reason is
    // kept.
    if (v->damaged.empty()) v->damaged = fat_check_tree(*v);
    if (!v->damaged.empty()) v->writable = false;
    if (!v->damaged.empty())
        host::log("dos: drive %c: %s: damaged (%s); it is read but never written", char('A' + d),
                  dr.image_path.c_str(), v->damaged.c_str());
    // For a sound volume this text is empty and clears an earlier problem.
    dr.image_problem = v->damaged;
    dr.volume = v;
}

// Releases the image file so that it can be rewritten. The generation stays as it is, yet handles
// and searches already fail because there is no volume; image_reload() must follow to bring the
// drive back.
void image_unmount(int d) {
    Drive& dr = drives[d];
    if (dr.volume && dr.volume->fd >= 0) close(dr.volume->fd);
    dr.volume.reset();
}

// Returns true when the call was answered here, even with an error, and false when it is not for
// an image drive. Calls that carry a drive number, a search record or a handle are routed first;
// the rest are routed by the path in DS:DX.
bool image_call(TrapRegs* r) {
    uint8_t ah = uint8_t(r->ax >> 8);
    int d = -1;
    switch (ah) {
    case 0x36: {
        // 0 means the current drive and 1 means A, hence the subtraction.
        d = (r->dx & 0xFF) == 0 ? current_drive : (r->dx & 0xFF) - 1;
        if (!is_image(d)) return false;
        free_space(r, d);
        return true;
    }
    case 0x11: {
        const uint8_t* fcb = static_cast<const uint8_t*>(r->ds_dx);
        // Only an extended FCB, which starts with FFh, is considered; its drive number follows the
        // 7-byte header.
        if (!fcb || fcb[0] != 0xFF) return false;
        d = fcb[7] == 0 ? current_drive : fcb[7] - 1;
        if (!is_image(d)) return false;
        fcb_search(r, d);
        return true;
    }
    case 0x4F: {
        if (!transfer_address) return false;
        // fill() put the drive number plus one here. A cleared record gives -1, which is_image()
        // refuses.
        d = transfer_address[0] - 1;
        if (!is_image(d)) return false;
        find_next(r);
        return true;
    }
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x57: {
        // The handle alone decides, before its volume is looked at, so a stale image handle gets
        // its error here.
        if (image_handle_slot(r->bx) < 0) return false;
        switch (ah) {
        case 0x3E: close_file(r); break;
        case 0x3F: read_file(r); break;
        case 0x40: write_file(r); break;
        case 0x42: seek_file(r); break;
        case 0x57: file_time(r); break;
        }
        return true;
    }
    case 0x44: {
        int sub = r->ax & 0xFF;
        if ((sub == 0x00 || sub == 0x07) && image_handle_slot(r->bx) >= 0) {
            handle_ioctl(r);
            return true;
        }
        return false;
    }
    case 0x4E:
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x56:
    case 0x5A: break;
    default: return false;
    }
    const char* path = static_cast<const char*>(r->ds_dx);
    if (!path) return false;
    d = drive_of_path(path);
    if (!is_image(d)) {
        // A rename onto an image drive from a folder drive crosses drives.
        if (ah == 0x56 && r->es_di && is_image(drive_of_path(static_cast<const char*>(r->es_di)))) {
            fail(r, dos_not_same_device);
            return true;
        }
        return false;
    }
    // The path services below are entered only with a volume present, so they can use volume_of()
    // without a test of their own.
    if (!volume_of(d)) {
        not_ready(r);
        return true;
    }
    switch (ah) {
    case 0x4E: find_first(r); break;
    case 0x39: make_dir(r); break;
    case 0x3A: remove_dir(r); break;
    case 0x3B: change_dir(r); break;
    case 0x3C: create_file(r); break;
    case 0x3D: open_file(r); break;
    case 0x41: delete_file(r); break;
    case 0x43: attributes(r); break;
    case 0x56: rename_file(r); break;
    case 0x5A: create_unique(r); break;
    }
    return true;
}

// Forgets all searches and open files of every image drive at once. The volumes stay mounted, and
// the handles themselves are not dropped here.
void image_searches_stop() {
    for (auto& s : searches) s = ImageSearch();
    for (auto& f : files) f = ImageFile();
}

}  // namespace dos
