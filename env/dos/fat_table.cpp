// The file allocation table: the first copy is read whole at mount and
// checked; changes are kept in memory and written to every copy, sector
// by sector, by fat_flush, in an order that keeps the first copy sound
// after every sector.
#include <unistd.h>

#include <algorithm>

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

// A FAT12 entry whose two bytes lie in two sectors: a kill between the
// two sectors' writes would leave half of its old value and half of the
// new, so such a cluster is never handed out.
bool straddles(const FatVolume& v, uint32_t n) {
    return v.bits == 12 && (entry_byte(v, n) + 1) % v.sector_size == 0;
}

// The table's bytes as they stand on disk, from entries.
std::vector<uint8_t> encode(const FatVolume& v, const std::vector<uint16_t>& fat) {
    std::vector<uint8_t> out(size_t(v.fat_sectors) * v.sector_size, 0);
    for (uint32_t n = 0; n < fat.size(); ++n) {
        uint32_t at = entry_byte(v, n), val = fat[n];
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
    v->on_disk = v->fat;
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
        if (c <= last && v->fat[c] == 0 && !straddles(*v, c)) {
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
    for (uint32_t c = 2; c <= v.clusters + 1; ++c) n += v.fat[c] == 0 && !straddles(v, c);
    return n;
}

namespace {

// The entries with a byte in sector s of the table, clamped to 2 .. last.
void entries_of(const FatVolume& v, uint32_t s, uint32_t* lo, uint32_t* hi) {
    uint32_t first = s * v.sector_size, end = first + v.sector_size, last = v.clusters + 1;
    uint32_t a = v.bits == 16 ? first / 2 : first * 2 / 3, b = v.bits == 16 ? end / 2 : end * 2 / 3 + 1;
    while (a > 2 && entry_byte(v, a - 1) + 1 >= first) --a;
    while (a <= b && entry_byte(v, a) + 1 < first) ++a;
    while (b > a && entry_byte(v, b) >= end) --b;
    *lo = a < 2 ? 2 : a;
    *hi = b > last ? last : b;
}

}  // namespace

bool fat_flush(FatVolume* v) {
    bool any = false;
    for (bool d : v->dirty_sectors) any |= d;
    if (!any) return true;
    uint32_t last = v->clusters + 1, size = v->sector_size;
    std::vector<uint16_t>& disk = v->on_disk;
    auto is_link = [&](uint32_t val) { return val >= 2 && val <= last; };
    // How many entries on disk link to each cluster.
    std::vector<uint32_t> links(v->fat.size(), 0);
    for (uint32_t c = 2; c <= last; ++c)
        if (is_link(disk[c])) ++links[disk[c]];
    // An entry takes its new value only when the table on disk stays sound
    // with it: a link to a cluster already used there, a free mark on a
    // cluster nothing links to any more, or an end mark.
    auto safe = [&](uint32_t c, uint32_t to) {
        if (to == 0) return links[c] == 0;
        return !is_link(to) || disk[to] != 0;
    };
    auto put = [&](uint32_t c, uint16_t to) {
        if (is_link(disk[c])) --links[disk[c]];
        disk[c] = to;
        if (is_link(to)) ++links[to];
    };
    // One sector at a time (two where an entry written elsewhere straddles
    // them, in one write), as long as some sector can go.  Chains grow
    // upwards and are freed from their head, so the sectors are tried
    // from the top and their entries both ways.
    for (bool pending = true; pending;) {
        pending = false;
        bool moved = false;
        for (uint32_t s = v->fat_sectors; s-- > 0;) {
            if (!v->dirty_sectors[s]) continue;
            uint32_t lo, hi;
            entries_of(*v, s, &lo, &hi);
            std::vector<std::pair<uint32_t, uint16_t>> undo;
            for (bool again = true; again;) {
                again = false;
                for (uint32_t k = 0; k < 2 * (hi - lo + 1) && lo <= hi; ++k) {
                    uint32_t c = k <= hi - lo ? hi - k : lo + k - (hi - lo + 1);
                    if (disk[c] == v->fat[c] || !safe(c, v->fat[c])) continue;
                    undo.push_back({c, disk[c]});
                    put(c, v->fat[c]);
                    again = true;
                }
            }
            for (uint32_t c = lo; c <= hi && lo <= hi; ++c) pending |= disk[c] != v->fat[c];
            if (undo.empty()) continue;
            uint32_t from = s, to = s;
            for (auto [c, old] : undo) {
                from = std::min(from, entry_byte(*v, c) / size);
                to = std::max(to, (entry_byte(*v, c) + 1) / size);
            }
            to = std::min(to, v->fat_sectors - 1);
            std::vector<uint8_t> raw = encode(*v, disk);
            if (!write_all(v->fd, raw.data() + size_t(from) * size, size_t(to - from + 1) * size,
                           off_t(v->reserved + from) * size)) {
                for (auto it = undo.rbegin(); it != undo.rend(); ++it) put(it->first, it->second);
                return false;
            }
            moved = true;
        }
        if (pending && !moved) {
            // No order keeps it sound (the changes made here never ask for
            // that): what is left goes as it is.
            for (uint32_t c = 2; c <= last; ++c)
                if (disk[c] != v->fat[c]) put(c, v->fat[c]);
            std::vector<uint8_t> raw = encode(*v, disk);
            for (uint32_t s = 0; s < v->fat_sectors; ++s)
                if (v->dirty_sectors[s] &&
                    !write_all(v->fd, raw.data() + size_t(s) * size, size, off_t(v->reserved + s) * size))
                    return false;
            pending = false;
        }
    }
    // Then the other copies, which nothing reads while the first is sound.
    // The first sector keeps its media byte: entries 0 and 1 are never changed.
    std::vector<uint8_t> raw = encode(*v, v->fat);
    for (uint32_t s = 0; s < v->fat_sectors; ++s) {
        if (!v->dirty_sectors[s]) continue;
        for (uint32_t copy = 1; copy < v->fat_count; ++copy) {
            off_t at = off_t(v->reserved + copy * v->fat_sectors + s) * size;
            if (!write_all(v->fd, raw.data() + size_t(s) * size, size, at)) return false;
        }
        v->dirty_sectors[s] = false;
    }
    return true;
}

uint64_t fat_cluster_offset(const FatVolume& v, uint32_t c) {
    return (uint64_t(v.data_sector) + uint64_t(c - 2) * v.cluster_sectors) * v.sector_size;
}

}  // namespace dos
