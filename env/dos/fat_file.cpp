// File data on a FAT volume: reads and writes along a file's chain.  New
// clusters are written before the table links them, so the table never
// points at data that is not there.
#include <unistd.h>

#include <algorithm>

#include "dos/fat.h"

namespace dos {

namespace {}  // namespace

long fat_read(const FatVolume& v, uint32_t first, uint32_t size, uint32_t pos, uint8_t* buf, uint32_t count) {
    if (pos >= size || count == 0) return 0;
    count = std::min(count, size - pos);
    std::vector<uint32_t> chain;
    if (!fat_chain(v, first, &chain)) return -1;
    // A size beyond the chain is a damaged entry: what the chain holds is read.
    uint64_t held = uint64_t(chain.size()) * v.cluster_size;
    if (pos >= held) return -1;
    if (pos + uint64_t(count) > held) count = uint32_t(held - pos);
    uint32_t done = 0;
    while (done < count) {
        uint32_t at = pos + done;
        uint32_t c = chain[at / v.cluster_size], within = at % v.cluster_size;
        uint32_t n = std::min(count - done, v.cluster_size - within);
        if (pread(v.fd, buf + done, n, off_t(fat_cluster_offset(v, c) + within)) != ssize_t(n)) return -1;
        done += n;
    }
    return long(done);
}

long fat_write(FatVolume* v, uint32_t* first, uint32_t* size, uint32_t pos, const uint8_t* buf,
               uint32_t count) {
    std::vector<uint32_t> chain;
    if (!fat_chain(*v, *first, &chain)) return -1;
    uint64_t end = uint64_t(pos) + count;
    if (end > 0xFFFFFFFFull) end = 0xFFFFFFFFull;
    // Clusters to add: the gap up to pos is filled with zeros, as DOS does.
    uint64_t need = (std::max<uint64_t>(end, *size) + v->cluster_size - 1) / v->cluster_size;
    std::vector<uint32_t> added;
    std::vector<uint8_t> zero(v->cluster_size, 0);
    while (chain.size() + added.size() < need) {
        uint32_t c = fat_allocate(v);
        if (c == 0) break;
        if (!write_all(v->fd, zero.data(), zero.size(), off_t(fat_cluster_offset(*v, c)))) {
            fat_set_next(v, c, 0);
            for (uint32_t a : added) fat_set_next(v, a, 0);
            return -1;
        }
        added.push_back(c);
    }
    uint64_t room = (chain.size() + added.size()) * uint64_t(v->cluster_size);
    uint32_t n = end > room ? (pos >= room ? 0 : uint32_t(room - pos)) : uint32_t(end - pos);
    std::vector<uint32_t> all = chain;
    all.insert(all.end(), added.begin(), added.end());
    // Data first.
    uint32_t done = 0;
    while (done < n) {
        uint32_t at = pos + done;
        uint32_t c = all[at / v->cluster_size], within = at % v->cluster_size;
        uint32_t k = std::min(n - done, v->cluster_size - within);
        if (!write_all(v->fd, buf + done, k, off_t(fat_cluster_offset(*v, c) + within))) return -1;
        done += k;
    }
    // Then the table: the new clusters are linked behind the chain.
    uint32_t keep =
        uint32_t((std::max<uint64_t>(uint64_t(pos) + n, *size) + v->cluster_size - 1) / v->cluster_size);
    for (size_t i = keep; i < added.size() + chain.size(); ++i) fat_set_next(v, all[i], 0);
    all.resize(std::max<size_t>(keep, chain.size()));
    for (size_t i = chain.size(); i < all.size(); ++i) {
        if (i == 0) continue;
        fat_set_next(v, all[i - 1], all[i]);
    }
    if (all.size() > chain.size()) fat_set_next(v, all.back(), fat_end);
    if (!fat_flush(v)) return -1;
    if (*first == 0 && !all.empty()) *first = all[0];
    if (pos + n > *size) *size = pos + n;
    return long(n);
}

bool fat_truncate(FatVolume* v, uint32_t* first, uint32_t size) {
    std::vector<uint32_t> chain;
    if (!fat_chain(*v, *first, &chain)) return false;
    size_t keep = (uint64_t(size) + v->cluster_size - 1) / v->cluster_size;
    if (keep >= chain.size()) return true;
    for (size_t i = keep; i < chain.size(); ++i) fat_set_next(v, chain[i], 0);
    if (keep == 0)
        *first = 0;
    else
        fat_set_next(v, chain[keep - 1], fat_end);
    return fat_flush(v);
}

}  // namespace dos
