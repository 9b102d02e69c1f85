// The boot sector: reading and checking its parameter block, and writing a
// fresh 1.44 MB FAT12 file system (the format utility's work).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "dos/fat.h"
#include "dos/internal.h"

namespace dos {

namespace {

// Clearing the lowest set bit leaves zero only when there was just one: 8 & 7 is 0, 12 & 11 is 8.
// Zero is refused too, which keeps it out of the divisions by sector and cluster size in
// fat_mount.
bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// The 1.44 MB layout: 2880 sectors of 512 bytes, one per cluster, two
// tables of nine sectors, 224 root entries.
constexpr uint32_t floppy_sectors = standard_image_size / 512;
constexpr uint32_t floppy_fat_sectors = 9;
constexpr uint32_t floppy_root_entries = 224;

}  // namespace

// Fills *v as it goes, so after a false return it holds only part of a volume. The descriptor is
// stored but not closed here on failure.
bool fat_mount(int fd, bool writable, FatVolume* v, std::string* why) {
    *v = FatVolume();
    v->fd = fd;
    uint8_t b[512];
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "the image is not a regular file";
        return false;
    }
    if (pread(fd, b, sizeof b, 0) != ssize_t(sizeof b)) {
        *why = "the image is shorter than a boot sector";
        return false;
    }
    if (!(b[0] == 0xEB || b[0] == 0xE9) || b[510] != 0x55 || b[511] != 0xAA) {
        *why = "bad boot sector (no jump or no 55AA signature)";
        return false;
    }
    v->sector_size = le16(b + 11);
    v->cluster_sectors = b[13];
    v->reserved = le16(b + 14);
    v->fat_count = b[16];
    v->root_entries = le16(b + 17);
    // The 16-bit count is zero when the volume has too many sectors for it; the 32-bit field then
    // holds the count.
    v->total_sectors = le16(b + 19) ? le16(b + 19) : le32(b + 32);
    v->fat_sectors = le16(b + 22);
    // The serial number field exists only behind the 29h signature; without it the serial stays 0.
    if (b[38] == 0x29) v->serial = le32(b + 39);
    // Everything below divides by or subtracts these fields, so they are checked first. The root
    // folder must fill whole sectors: 224 entries of 32 bytes make 7168 bytes, 14 sectors of 512.
    if (v->sector_size < 512 || v->sector_size > 4096 || !power_of_two(v->sector_size) ||
        !power_of_two(v->cluster_sectors) || v->cluster_sectors > 128 || v->reserved == 0 ||
        v->fat_count == 0 || v->fat_count > 2 || v->root_entries == 0 ||
        v->root_entries * 32 % v->sector_size != 0 || v->fat_sectors == 0 || v->total_sectors == 0) {
        *why = "bad boot sector (impossible parameter block)";
        return false;
    }
    uint32_t root_sectors = v->root_entries * 32 / v->sector_size;
    v->root_sector = v->reserved + v->fat_count * v->fat_sectors;
    v->data_sector = v->root_sector + root_sectors;
    // Must come before the cluster count, whose unsigned subtraction would wrap round.
    if (v->data_sector >= v->total_sectors) {
        *why = "bad boot sector (no room for data)";
        return false;
    }
    if (uint64_t(v->total_sectors) * v->sector_size > uint64_t(st.st_size)) {
        *why = "the image is shorter than its boot sector says";
        return false;
    }
    // A tail too short for a whole cluster is dropped. On the 1.44 MB layout data starts at sector
    // 1 + 18 + 14 = 33, which leaves 2847 clusters.
    v->clusters = (v->total_sectors - v->data_sector) / v->cluster_sectors;
    v->cluster_size = v->cluster_sectors * v->sector_size;
    if (v->clusters < 1 || v->clusters >= 65525) {
        *why = "not a FAT12 or FAT16 file system";
        return false;
    }
    // The cluster count alone decides the entry width; the "FAT12" text in the boot sector is not
    // consulted.
    v->bits = v->clusters < 4085 ? 12 : 16;
    // Two reserved entries come before cluster 2. The added byte covers an odd entry count: 2849
    // entries of 12 bits need 4273.5 bytes, counted as 4274, and nine sectors hold 4608.
    uint64_t table_bytes =
        v->bits == 12 ? (uint64_t(v->clusters) + 2) * 3 / 2 + 1 : (uint64_t(v->clusters) + 2) * 2;
    if (uint64_t(v->fat_sectors) * v->sector_size < table_bytes) {
        *why = "bad boot sector (the allocation table is too small)";
        return false;
    }
    if (!fat_load_table(v, why)) return false;
    // Stays after the table load, since damage recorded by then must bar writing even though the
    // mount succeeds.
    v->writable = writable && v->damaged.empty();
    return true;
}

bool fat_format(int fd, const std::string& label, uint32_t serial, std::string* why) {
    // Cutting to nothing and growing again makes the whole file read as zeros, so the free table
    // entries and empty root folder need no writing. The old contents are gone even if a later
    // step fails.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, standard_image_size) != 0) {
        *why = "the image file cannot be written";
        return false;
    }
    uint8_t b[512] = {};
    // The short jump skips 3Ch bytes past its own two and lands on offset 62, where the code is
    // put below.
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "TOLBERN ", 8);
    put16(b + 11, 512);
    b[13] = 1;
    put16(b + 14, 1);
    b[16] = 2;
    put16(b + 17, floppy_root_entries);
    put16(b + 19, floppy_sectors);
    b[21] = 0xF0;
    put16(b + 22, floppy_fat_sectors);
    put16(b + 24, 18);  // sectors per track
    put16(b + 26, 2);   // heads
    b[36] = 0;          // drive number
    b[38] = 0x29;
    put32(b + 39, serial);
    std::memset(b + 43, ' ', 11);
    if (label.empty())
        std::memcpy(b + 43, "NO NAME    ", 11);
    else
        std::memcpy(b + 43, label.data(), label.size() < 11 ? label.size() : 11);
    std::memcpy(b + 54, "FAT12   ", 8);
    // Code that tells a reader this disk cannot start the machine: int 18h.
    b[62] = 0xCD;
    b[63] = 0x18;
    b[510] = 0x55;
    b[511] = 0xAA;
    if (!write_all(fd, b, sizeof b, 0)) {
        *why = "the image file cannot be written";
        return false;
    }
    // Entries 0 and 1 packed in 12 bits each, FF0h and FFFh; the low byte repeats the media byte
    // at offset 21.
    uint8_t fat[3] = {0xF0, 0xFF, 0xFF};
    // The copies start at sectors 1 and 10.
    for (uint32_t i = 0; i < 2; ++i)
        if (!write_all(fd, fat, sizeof fat, off_t(512) * (1 + i * floppy_fat_sectors))) {
            *why = "the image file cannot be written";
            return false;
        }
    if (!label.empty() && !fat_write_label(fd, label, why)) return false;
    if (fsync(fd) != 0) {
        *why = "the image file cannot be written";
        return false;
    }
    return true;
}

// Assumes the layout fat_format writes, and replaces whatever the first root entry holds. Labels
// are cut or blank-padded to 11 bytes. Nothing is synced here; fat_format does that after its
// call.
bool fat_write_label(int fd, const std::string& label, std::string* why) {
    uint8_t name[11];
    std::memset(name, ' ', 11);
    std::memcpy(name, label.data(), label.size() < 11 ? label.size() : 11);
    uint8_t e[32] = {};
    std::memcpy(e, name, 11);
    e[11] = 0x08;
    uint16_t t, d;
    pack_time(time(nullptr), &t, &d);
    put16(e + 22, t);
    put16(e + 24, d);
    // The root folder starts at sector 19, byte 9728, after the boot sector and both tables.
    if (!write_all(fd, e, sizeof e, off_t(512) * (1 + 2 * floppy_fat_sectors)) ||
        !write_all(fd, name, 11, 43)) {
        *why = "the image file cannot be written";
        return false;
    }
    return true;
}

}  // namespace dos
