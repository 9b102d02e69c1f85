// Folders of a FAT volume: the fixed root area or a cluster chain of
// 32-byte entries.  Long-name parts (attribute 0Fh) are left out: the
// drive shows the short names, which every entry has.
#include <unistd.h>

#include <cstring>

#include "dos/fat.h"
#include "dos/internal.h"

namespace dos {

namespace {

// The byte ranges a folder occupies: offset and length of each part.
bool folder_parts(const FatVolume& v, uint32_t cluster, std::vector<std::pair<uint64_t, uint32_t>>* out) {
    out->clear();
    if (cluster == fat_root) {
        // The root is one part at a fixed place: 512 entries, for example, make a single range of
        // 16384 bytes.
        out->push_back({uint64_t(v.root_sector) * v.sector_size, v.root_entries * 32});
        return true;
    }
    std::vector<uint32_t> chain;
    if (!fat_chain(v, cluster, &chain)) return false;
    for (uint32_t c : chain) out->push_back({fat_cluster_offset(v, c), v.cluster_size});
    return true;
}

}  // namespace

// Entries come in disk order, each with its byte offset on the volume, which fat_write_entry and
// fat_delete_entry need later. On a failed read, out keeps what earlier parts gave.
bool fat_read_dir(const FatVolume& v, uint32_t cluster, std::vector<FatEntry>* out) {
    out->clear();
    std::vector<std::pair<uint64_t, uint32_t>> parts;
    if (!folder_parts(v, cluster, &parts)) return false;
    std::vector<uint8_t> buf;
    for (auto [at, len] : parts) {
        buf.resize(len);
        if (pread(v.fd, buf.data(), len, off_t(at)) != ssize_t(len)) return false;
        for (uint32_t i = 0; i + 32 <= len; i += 32) {
            const uint8_t* e = buf.data() + i;
            // This ends the whole search, so later clusters of the chain are not even read.
            if (e[0] == 0) return true;  // nothing stands after the first unused entry
            // E5h marks a deleted entry. The mask drops the top two attribute bits before the
            // long-name test; volume labels pass and are left to the caller.
            if (e[0] == 0xE5 || (e[11] & 0x3F) == 0x0F) continue;
            FatEntry fe;
            fe.offset = at + i;
            std::memcpy(fe.raw, e, 32);
            out->push_back(fe);
        }
    }
    return true;
}

// Finds the first unused or deleted slot but does not reserve it: until an entry is written there,
// a second call gives the same offset.
bool fat_free_slot(FatVolume* v, uint32_t cluster, uint64_t* offset) {
    std::vector<std::pair<uint64_t, uint32_t>> parts;
    if (!folder_parts(*v, cluster, &parts)) return false;
    std::vector<uint8_t> buf;
    for (auto [at, len] : parts) {
        buf.resize(len);
        if (pread(v->fd, buf.data(), len, off_t(at)) != ssize_t(len)) return false;
        for (uint32_t i = 0; i + 32 <= len; i += 32)
            if (buf[i] == 0 || buf[i] == 0xE5) {
                *offset = at + i;
                return true;
            }
    }
    if (cluster == fat_root) return false;  // the root holds a fixed number of entries
    // A subfolder grows by a zeroed cluster: zeroed first, then linked.
    std::vector<uint32_t> chain;
    if (!fat_chain(*v, cluster, &chain) || chain.empty()) return false;
    // The new cluster comes back already marked as a chain end in memory, so only the old tail
    // still needs changing.
    uint32_t c = fat_allocate(v);
    if (c == 0) return false;
    // Zeros matter because a first byte of 0 stops fat_read_dir; old data left here would be
    // listed as entries.
    std::vector<uint8_t> zero(v->cluster_size, 0);
    if (!write_all(v->fd, zero.data(), zero.size(), off_t(fat_cluster_offset(*v, c)))) {
        fat_set_next(v, c, 0);
        return false;
    }
    // This changes the table in memory; fat_flush brings the link to disk.
    fat_set_next(v, chain.back(), c);
    if (!fat_flush(v)) return false;
    *offset = fat_cluster_offset(*v, c);
    return true;
}

bool fat_write_entry(const FatVolume& v, const FatEntry& e) {
    return write_all(v.fd, e.raw, 32, off_t(e.offset));
}

bool fat_delete_entry(const FatVolume& v, const FatEntry& e) {
    uint8_t mark = 0xE5;
    return write_all(v.fd, &mark, 1, off_t(e.offset));
}

void fat_entry_name(const FatEntry& e, uint8_t out[11]) {
    std::memcpy(out, e.raw, 11);
    // A name that really begins with E5h is stored with 05h, since E5h there would mean deleted;
    // fat_new_entry does the reverse.
    if (out[0] == 0x05) out[0] = 0xE5;
}

// Drops the space padding: "README  TXT" becomes "README.TXT", and a blank extension leaves no
// dot.
std::string fat_entry_dos_name(const FatEntry& e) {
    uint8_t n[11];
    fat_entry_name(e, n);
    std::string s;
    for (int i = 0; i < 8 && n[i] != ' '; ++i) s.push_back(char(n[i]));
    if (n[8] != ' ') {
        s.push_back('.');
        for (int i = 8; i < 11 && n[i] != ' '; ++i) s.push_back(char(n[i]));
    }
    return s;
}

uint32_t fat_entry_cluster(const FatEntry& e) { return le16(e.raw + 26); }
// Two little-endian words, low one first: 0 at byte 28 and 1 at byte 30 give 65536.
uint32_t fat_entry_size(const FatEntry& e) { return le16(e.raw + 28) | uint32_t(le16(e.raw + 30)) << 16; }
uint8_t fat_entry_attr(const FatEntry& e) { return e.raw[11]; }
uint16_t fat_entry_time(const FatEntry& e) { return le16(e.raw + 22); }
uint16_t fat_entry_date(const FatEntry& e) { return le16(e.raw + 24); }

void fat_set_entry_cluster(FatEntry* e, uint32_t c) { put16(e->raw + 26, uint16_t(c)); }
void fat_set_entry_size(FatEntry* e, uint32_t size) {
    put16(e->raw + 28, uint16_t(size));
    put16(e->raw + 30, uint16_t(size >> 16));
}
void fat_set_entry_time(FatEntry* e, uint16_t time, uint16_t date) {
    put16(e->raw + 22, time);
    put16(e->raw + 24, date);
}

// Builds the entry in memory only; fat_write_entry puts it at offset.
FatEntry fat_new_entry(uint64_t offset, const uint8_t name[11], uint8_t attr, uint16_t time, uint16_t date) {
    FatEntry e;
    e.offset = offset;
    std::memcpy(e.raw, name, 11);
    if (e.raw[0] == 0xE5) e.raw[0] = 0x05;
    e.raw[11] = attr;
    fat_set_entry_time(&e, time, date);
    put16(e.raw + 14, time);  // created
    put16(e.raw + 16, date);
    put16(e.raw + 18, date);  // last access
    return e;
}

// Walks all folders from the root with a stack and returns the first problem found, or an empty
// string.
std::string fat_check_tree(const FatVolume& v) {
    std::vector<uint32_t> pending{fat_root};
    // Indexed by cluster number; these run from 2 to clusters + 1.
    std::vector<bool> seen(v.clusters + 2, false);
    std::vector<FatEntry> list;
    while (!pending.empty()) {
        uint32_t folder = pending.back();
        pending.pop_back();
        if (!fat_read_dir(v, folder, &list)) return "a folder's chain is damaged";
        for (const FatEntry& e : list) {
            uint8_t a = fat_entry_attr(e);
            // A label has the volume bit without the folder bit and is skipped.
            if ((a & (attr_volume | attr_folder)) == attr_volume) continue;
            uint32_t c = fat_entry_cluster(e);
            // Must come before seen[c], which an out-of-range number would overrun.
            if (c != 0 && !fat_valid_cluster(v, c)) return "an entry names an impossible cluster";
            if (!(a & attr_folder)) {
                if (c == 0 && fat_entry_size(e) != 0) return "a file has a size but no clusters";
                continue;
            }
            // The "." and ".." entries lead back to folders already walked and would be reported
            // as shared.
            if (e.raw[0] == '.') continue;
            if (c == 0) return "a folder has no cluster";
            // This also ends the walk when folders form a loop, as no cluster is queued twice.
            if (seen[c]) return "folders share a cluster";
            seen[c] = true;
            pending.push_back(c);
        }
    }
    return std::string();
}

}  // namespace dos
