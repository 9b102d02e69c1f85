// The file allocation table: the first copy is read whole at mount and
// checked; changes are kept in memory and written to every copy, sector
// by sector, by fat_flush.
#include <unistd.h>

#include "dos/fat.h"

namespace dos {

bool read_all(int fd, void* buf, size_t n, off_t at) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = pread(fd, p, n, at);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

bool write_all(int fd, const void* buf, size_t n, off_t at) {
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

namespace {

uint32_t end_mark(const FatVolume& v) { return v.bits == 12 ? 0xFF8 : 0xFFF8; }
uint32_t bad_mark(const FatVolume& v) { return v.bits == 12 ? 0xFF7 : 0xFFF7; }

// Byte offset within the table of entry n, and how many bytes it touches.
uint32_t entry_byte(const FatVolume& v, uint32_t n) { return v.bits == 12 ? n + n / 2 : n * 2; }

// The table's bytes as they stand on disk, from the entries in memory.
std::vector<uint8_t> encode(const FatVolume& v) {
    std::vector<uint8_t> out(size_t(v.fat_sectors) * v.sector_size, 0);
    for (uint32_t n = 0; n < v.fat.size(); ++n) {
        uint32_t at = entry_byte(v, n), val = v.fat[n];
        if (v.bits == 16) {
            out[at] = uint8_t(val);
            out[at + 1] = uint8_t(val >> 8);
        } else if (n & 1) {
            out[at] = uint8_t((out[at] & 0x0F) | (val & 0x0F) << 4);
            out[at + 1] = uint8_t(val >> 4);
        } else {
            out[at] = uint8_t(val);
            out[at + 1] = uint8_t((out[at + 1] & 0xF0) | (val >> 8 & 0x0F));
        }
    }
    return out;
}

// Every value in range, no cluster claimed twice, no chain without end.
std::string check_table(const FatVolume& v) {
    uint32_t last = v.clusters + 1;
    std::vector<uint8_t> claimed(v.fat.size(), 0);
    for (uint32_t c = 2; c <= last; ++c) {
        uint32_t n = v.fat[c];
        if (n == 0 || n >= bad_mark(v)) continue;
        if (n < 2 || n > last) return "a chain points outside the disk";
        if (claimed[n]++) return "two chains share a cluster";
        if (v.fat[n] == 0) return "a chain runs into a free cluster";
    }
    // With no cluster claimed twice, a loop is a ring that no chain
    // enters: every chain head (used and unclaimed) leads to an end, and
    // any used cluster not reached from a head lies on a ring.
    std::vector<uint8_t> reached(v.fat.size(), 0);
    for (uint32_t c = 2; c <= last; ++c) {
        if (claimed[c] || v.fat[c] == 0 || v.fat[c] == bad_mark(v)) continue;
        for (uint32_t at = c; at >= 2 && at <= last && !reached[at];) {
            reached[at] = 1;
            uint32_t n = v.fat[at];
            if (n >= bad_mark(v)) break;
            at = n;
        }
    }
    for (uint32_t c = 2; c <= last; ++c)
        if (v.fat[c] != 0 && v.fat[c] != bad_mark(v) && !reached[c]) return "a chain loops";
    return std::string();
}

}  // namespace

bool fat_load_table(FatVolume* v, std::string* why) {
    std::vector<uint8_t> raw(size_t(v->fat_sectors) * v->sector_size);
    if (!read_all(v->fd, raw.data(), raw.size(), off_t(v->reserved) * v->sector_size)) {
        *why = "the allocation table cannot be read";
        return false;
    }
    v->fat.assign(v->clusters + 2, 0);
    for (uint32_t n = 0; n < v->fat.size(); ++n) {
        uint32_t at = entry_byte(*v, n);
        if (v->bits == 16)
            v->fat[n] = uint16_t(raw[at] | raw[at + 1] << 8);
        else
            v->fat[n] =
                uint16_t(n & 1 ? (raw[at] >> 4 | raw[at + 1] << 4) : (raw[at] | (raw[at + 1] & 0x0F) << 8));
    }
    v->dirty_sectors.assign(v->fat_sectors, false);
    v->damaged = check_table(*v);
    return true;
}

bool fat_valid_cluster(const FatVolume& v, uint32_t c) { return c >= 2 && c <= v.clusters + 1; }

uint32_t fat_next(const FatVolume& v, uint32_t c) {
    if (!fat_valid_cluster(v, c)) return 0;
    uint32_t n = v.fat[c];
    return n >= end_mark(v) ? fat_end : n;
}

void fat_set_next(FatVolume* v, uint32_t c, uint32_t next) {
    if (!fat_valid_cluster(*v, c)) return;
    uint16_t val = uint16_t(next == fat_end ? (v->bits == 12 ? 0xFFF : 0xFFFF) : next);
    v->fat[c] = val;
    uint32_t at = entry_byte(*v, c);
    v->dirty_sectors[at / v->sector_size] = true;
    if ((at + 1) / v->sector_size < v->fat_sectors) v->dirty_sectors[(at + 1) / v->sector_size] = true;
}

bool fat_chain(const FatVolume& v, uint32_t first, std::vector<uint32_t>* out) {
    out->clear();
    if (first == 0) return true;
    for (uint32_t c = first;;) {
        if (!fat_valid_cluster(v, c) || out->size() > v.clusters) return false;
        out->push_back(c);
        uint32_t n = v.fat[c];
        if (n >= end_mark(v)) return true;
        if (n == 0 || n == bad_mark(v)) return false;
        c = n;
    }
}

uint32_t fat_allocate(FatVolume* v) {
    uint32_t last = v->clusters + 1;
    for (uint32_t i = 0; i < v->clusters; ++i) {
        uint32_t c = 2 + (v->free_hint - 2 + i) % v->clusters;
        if (c <= last && v->fat[c] == 0) {
            fat_set_next(v, c, fat_end);
            v->free_hint = c + 1 > last ? 2 : c + 1;
            return c;
        }
    }
    return 0;
}

void fat_free_chain(FatVolume* v, uint32_t first) {
    std::vector<uint32_t> chain;
    fat_chain(*v, first, &chain);  // a damaged chain frees what it reached
    for (uint32_t c : chain) fat_set_next(v, c, 0);
}

uint32_t fat_free_clusters(const FatVolume& v) {
    uint32_t n = 0;
    for (uint32_t c = 2; c <= v.clusters + 1; ++c) n += v.fat[c] == 0;
    return n;
}

bool fat_flush(FatVolume* v) {
    bool any = false;
    for (bool d : v->dirty_sectors) any |= d;
    if (!any) return true;
    std::vector<uint8_t> raw = encode(*v);
    // The first sector keeps its media byte: entries 0 and 1 are never changed.
    for (uint32_t s = 0; s < v->fat_sectors; ++s) {
        if (!v->dirty_sectors[s]) continue;
        for (uint32_t copy = 0; copy < v->fat_count; ++copy) {
            off_t at = off_t(v->reserved + copy * v->fat_sectors + s) * v->sector_size;
            if (!write_all(v->fd, raw.data() + size_t(s) * v->sector_size, v->sector_size, at)) return false;
        }
        v->dirty_sectors[s] = false;
    }
    return true;
}

uint64_t fat_cluster_offset(const FatVolume& v, uint32_t c) {
    return (uint64_t(v.data_sector) + uint64_t(c - 2) * v.cluster_sectors) * v.sector_size;
}

}  // namespace dos
