// The FAT12/FAT16 layer under disk-image drives: the boot sector and its
// parameter block (fat_boot.cpp), the allocation table (fat_table.cpp),
// directories (fat_dir.cpp) and file data (fat_file.cpp).
//
// A volume is read whole-sector from its image file with pread and written
// with pwrite, so nothing waits in a buffer of ours when the process dies.
// Whatever changes a file reaches the image in the order data, then the
// allocation table, then the directory entry: a run killed in between
// leaves at worst clusters that no entry claims yet.  Within the table no
// sector goes out that would leave a used entry pointing at a free one
// (see fat_flush), and a FAT12 entry that two sectors share is never
// handed out, so that no write can tear one.
//
// Nothing trusts the image: every cluster number, chain and directory
// entry is checked before use.  A volume found damaged at mount is kept
// read-only (`damaged` says why), so that a broken disk is never made
// worse.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// Whole reads and writes at an offset of the image file; false when the
// file ends or the host refuses.
bool read_all(int fd, void* buf, size_t n, off_t at);
bool write_all(int fd, const void* buf, size_t n, off_t at);

struct FatVolume {
    int fd = -1;
    bool writable = false;  // the image file opened for writing and the volume sound
    std::string damaged;    // why the volume is kept read-only, "" when sound

    // The parameter block, checked.
    uint32_t sector_size = 512;
    uint32_t cluster_sectors = 1;
    uint32_t reserved = 1;
    uint32_t fat_count = 2;
    uint32_t root_entries = 224;
    uint32_t total_sectors = 0;
    uint32_t fat_sectors = 0;
    uint32_t serial = 0;

    // Worked out from it.
    int bits = 12;              // 12 or 16
    uint32_t root_sector = 0;   // first sector of the root folder
    uint32_t data_sector = 0;   // first sector of cluster 2
    uint32_t clusters = 0;      // data clusters: numbers 2 .. clusters + 1
    uint32_t cluster_size = 0;  // bytes

    std::vector<uint16_t> fat;        // entries 0 .. clusters + 1 of the first copy
    std::vector<uint16_t> on_disk;    // the same entries as the image holds them now
    std::vector<bool> dirty_sectors;  // sectors of the table to write back
    uint32_t free_hint = 2;
};

// A directory entry's place in the image and its 32 bytes.
struct FatEntry {
    uint64_t offset = 0;  // byte offset of the entry in the image
    uint8_t raw[32] = {};
};

constexpr uint32_t fat_end = 0xFFFF;  // end of chain, as chain() and set_next() take it
constexpr uint32_t fat_root = 0;      // the root folder's "cluster"
constexpr uint32_t standard_image_size = 1474560;

// ---------------------------------------------------------- fat_boot.cpp

// Reads and checks the boot sector and the table of an open image file;
// false with *why when it holds no usable FAT12/FAT16 file system.
bool fat_mount(int fd, bool writable, FatVolume* v, std::string* why);
// Writes a fresh 1.44 MB FAT12 file system with the label (blank-padded
// 11 bytes, or empty) and the serial number into the file, sized to it.
bool fat_format(int fd, const std::string& label, uint32_t serial, std::string* why);
// Gives a freshly formatted disk its label (boot sector and first root entry).
bool fat_write_label(int fd, const std::string& label, std::string* why);

// --------------------------------------------------------- fat_table.cpp

bool fat_load_table(FatVolume* v, std::string* why);
uint32_t fat_next(const FatVolume& v, uint32_t cluster);
void fat_set_next(FatVolume* v, uint32_t cluster, uint32_t next);
bool fat_valid_cluster(const FatVolume& v, uint32_t cluster);
// The clusters of a chain from `first` (0: empty); false when it leaves
// the disk, loops, or runs into a free or bad cluster.
bool fat_chain(const FatVolume& v, uint32_t first, std::vector<uint32_t>* out);
// A free cluster, marked as the end of a chain; 0 when the disk is full.
// Clusters whose FAT12 entry two sectors share stay free.
uint32_t fat_allocate(FatVolume* v);
void fat_free_chain(FatVolume* v, uint32_t first);
uint32_t fat_free_clusters(const FatVolume& v);
// Writes the changed sectors of the table to every copy: the first copy
// in an order that keeps it sound after each sector (a cluster is marked
// used before a sector links it in, and unlinked before a sector frees
// it), then the others.
bool fat_flush(FatVolume* v);
uint64_t fat_cluster_offset(const FatVolume& v, uint32_t cluster);

// ----------------------------------------------------------- fat_dir.cpp

// The live entries of a folder (no deleted ones, no long-name parts), in
// the order they stand; false when the folder's chain is damaged.
bool fat_read_dir(const FatVolume& v, uint32_t cluster, std::vector<FatEntry>* out);
// A place for a new entry in the folder, growing a subfolder by a zeroed
// cluster when it is full; false when no room is left.
bool fat_free_slot(FatVolume* v, uint32_t cluster, uint64_t* offset);
bool fat_write_entry(const FatVolume& v, const FatEntry& e);
// Walks every folder from the root: "" when each entry names a possible
// cluster and no folder is reached twice, else what is wrong.
std::string fat_check_tree(const FatVolume& v);
// Marks an entry deleted.
bool fat_delete_entry(const FatVolume& v, const FatEntry& e);
// The blank-padded 8+3 form of an entry's name (05h read as E5h).
void fat_entry_name(const FatEntry& e, uint8_t out[11]);
std::string fat_entry_dos_name(const FatEntry& e);  // "NAME.EXT"
uint32_t fat_entry_cluster(const FatEntry& e);
uint32_t fat_entry_size(const FatEntry& e);
uint8_t fat_entry_attr(const FatEntry& e);
void fat_set_entry_cluster(FatEntry* e, uint32_t c);
void fat_set_entry_size(FatEntry* e, uint32_t size);
void fat_set_entry_time(FatEntry* e, uint16_t time, uint16_t date);
uint16_t fat_entry_time(const FatEntry& e);
uint16_t fat_entry_date(const FatEntry& e);
// A new entry with the name (11 bytes) and attributes, no clusters.
FatEntry fat_new_entry(uint64_t offset, const uint8_t name[11], uint8_t attr, uint16_t time, uint16_t date);

// ---------------------------------------------------------- fat_file.cpp

// Reads up to `count` bytes at `pos` of a file of the given first cluster
// and size; the number read, or -1 when its chain is damaged.
long fat_read(const FatVolume& v, uint32_t first, uint32_t size, uint32_t pos, uint8_t* buf, uint32_t count);
// Writes at `pos`, growing the chain as needed (data first, then the
// table); *first and *size follow.  The number written: short when the
// disk is full; -1 when the chain is damaged or the image refuses.
long fat_write(FatVolume* v, uint32_t* first, uint32_t* size, uint32_t pos, const uint8_t* buf,
               uint32_t count);
// Cuts the file to `size` bytes, freeing the clusters beyond.
bool fat_truncate(FatVolume* v, uint32_t* first, uint32_t size);

}  // namespace dos
