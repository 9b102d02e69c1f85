// Stats of many entries of one folder at once, shared out over a few
// threads.  A search needs the size and time of every entry it returns, and
// one fstatat per entry is most of what a drive-tree scan costs; the
// kernel answers stats of one folder side by side.  (io_uring's statx was
// measured here too: the kernel hands each statx to a worker of its own,
// which made a folder's batch several times slower than plain calls.)
//
// The threads spin briefly between batches, since a scan asks for one
// every few microseconds, and then sleep until the next.  They are started
// only once a run has asked for enough stats to pay for starting them: the
// few small searches of a start-up are done faster by the caller alone.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dos/internal.h"

namespace dos {

namespace {

constexpr unsigned max_helpers = 3;
// Batches smaller than this are cheaper done by the caller alone.
constexpr size_t shared_batch = 6;
// Entries of shareable batches done alone before the helpers are started.
constexpr size_t entries_before_helpers = 256;
constexpr auto spin_time = std::chrono::microseconds(200);

struct Batch {
    int fd = -1;
    const char* const* names = nullptr;
    EntryStat* out = nullptr;
    uint32_t count = 0;
};

Batch batch;
// The batch's sequence number in the high half, the next entry to take in
// the low half: a helper takes an entry only of the batch it saw.
// Each on a cache line of its own: the idle helpers keep reading sequence
// and stopping, which must not cost the takers of entries their line.
alignas(64) std::atomic<uint64_t> ticket{0};
alignas(64) std::atomic<uint32_t> sequence{0};
alignas(64) std::atomic<uint32_t> finished{0};
std::atomic<bool> stopping{false};
// Helpers run detached, so that a run that ends with exit() while they
// sleep needs no join; stat_pool_stop waits until they have gone.
unsigned helpers = 0;
bool helpers_tried = false;
size_t entries_alone = 0;
std::atomic<unsigned> live{0};
// A batch handed to the helpers that the caller has not waited for yet.
bool posted = false;

void stat_one(int fd, const char* name, EntryStat* e) { e->found = fstatat(fd, name, &e->st, 0) == 0; }

// Takes entries of batch `seq` until none is left; the number taken.
uint32_t work(uint32_t seq) {
    uint32_t done = 0;
    for (;;) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        if (uint32_t(t >> 32) != seq || uint32_t(t) >= batch.count) break;
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
        uint32_t i = uint32_t(t);
        stat_one(batch.fd, batch.names[i], &batch.out[i]);
        ++done;
    }
    return done;
}

void helper() {
    uint32_t seen = 0;
    while (!stopping.load(std::memory_order_acquire)) {
        uint32_t seq = sequence.load(std::memory_order_acquire);
        if (seq == seen) {
            auto until = std::chrono::steady_clock::now() + spin_time;
            while (sequence.load(std::memory_order_acquire) == seen && !stopping.load() &&
                   std::chrono::steady_clock::now() < until) {}
            if (sequence.load(std::memory_order_acquire) == seen && !stopping.load()) sequence.wait(seen);
            continue;
        }
        seen = seq;
        if (uint32_t n = work(seq)) finished.fetch_add(n, std::memory_order_acq_rel);
    }
    live.fetch_sub(1, std::memory_order_acq_rel);
    live.notify_all();
}

void start_helpers() {
    if (helpers_tried) return;
    helpers_tried = true;
    unsigned cpus = std::thread::hardware_concurrency();
    unsigned n = cpus > 1 ? std::min(max_helpers, cpus - 1) : 0;
    for (unsigned i = 0; i < n; ++i) {
        live.fetch_add(1);
        std::thread(helper).detach();
        ++helpers;
    }
}

}  // namespace

void stat_entries_begin(int fd, const char* const* names, size_t count, EntryStat* out) {
    stat_entries_end();
    if (helpers == 0 && count >= shared_batch) {
        entries_alone += count;
        if (entries_alone > entries_before_helpers) start_helpers();
    }
    if (helpers == 0 || count < shared_batch) {
        for (size_t i = 0; i < count; ++i) stat_one(fd, names[i], &out[i]);
        return;
    }
    uint32_t seq = sequence.load() + 1;
    batch = Batch{fd, names, out, uint32_t(count)};
    finished.store(0, std::memory_order_relaxed);
    ticket.store(uint64_t(seq) << 32, std::memory_order_release);
    sequence.store(seq, std::memory_order_release);
    sequence.notify_all();
    posted = true;
}

void stat_entries_end() {
    if (!posted) return;
    posted = false;
    uint32_t mine = work(sequence.load(std::memory_order_relaxed));
    while (mine + finished.load(std::memory_order_acquire) < batch.count) {}
}

void stat_entries(int fd, const char* const* names, size_t count, EntryStat* out) {
    stat_entries_begin(fd, names, count, out);
    stat_entries_end();
}

void stat_pool_stop() {
    stat_entries_end();
    helpers_tried = false;
    entries_alone = 0;
    if (helpers == 0) return;
    stopping.store(true);
    sequence.fetch_add(1);
    sequence.notify_all();
    for (unsigned n; (n = live.load()) != 0;) live.wait(n);
    helpers = 0;
    stopping.store(false);
}

}  // namespace dos
