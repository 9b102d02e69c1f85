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
//
// They also look ahead: a search that returns a folder is most often
// followed by a search of that folder (a tree walk goes down at once), so
// the helpers open it beneath its parent, list it and stat its entries
// while the caller goes on.  The search of that folder takes what they
// found only when the folder is in the state they saw, nothing was changed
// through DOS since, and little time has passed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "dos/internal.h"

namespace dos {

namespace {

// Half the processors at most: a folder's batch is short, and the more
// stats run side by side, the sooner its first answers are in.
constexpr unsigned max_helpers = 7;
// Batches smaller than this are cheaper done by the caller alone.
constexpr size_t shared_batch = 6;
// Entries of shareable batches done alone before the helpers are started.
constexpr size_t entries_before_helpers = 256;
constexpr auto spin_time = std::chrono::microseconds(200);

struct Batch {
    int fd = -1;
    const char* const* names = nullptr;
    EntryStat* out = nullptr;
    std::atomic<uint8_t>* ready = nullptr;  // when set, each entry's flag as its stat is in
};

Batch batch;
// The batch's sequence number in the high half, the next entry to take in
// the low half: a helper takes an entry only of the batch it saw.
// Each on a cache line of its own: the idle helpers keep reading sequence
// and stopping, which must not cost the takers of entries their line.
alignas(64) std::atomic<uint64_t> ticket{0};
alignas(64) std::atomic<uint32_t> sequence{0};
alignas(64) std::atomic<uint32_t> finished{0};
std::atomic<uint32_t> batch_count{0};
std::atomic<bool> stopping{false};
// Helpers run detached, so that a run that ends with exit() while they
// sleep needs no join; stat_pool_stop waits until they have gone.
unsigned helpers = 0;
bool helpers_tried = false;
size_t entries_alone = 0;
std::atomic<unsigned> live{0};
// A batch handed to the helpers that the caller has not waited for yet.
bool posted = false;

// The look-ahead: its state, then what it found.  The caller posts it and
// takes it; one helper opens the folder and hands the stats of ".", ".."
// and its known entries out to all as a batch of their own, and the
// caller uses each stat as soon as it is in.  The folder's own stat (".")
// is one of the batch, so that the helper that opens the folder hands the
// batch out at once.
enum : uint32_t { ahead_idle, ahead_posted, ahead_opening, ahead_stating, ahead_done };
// A tree walk searches a folder microseconds after its parent returned it;
// stats older than this are not worth more than fresh ones.
constexpr auto ahead_life = std::chrono::milliseconds(10);
unsigned long ahead_taken = 0;

struct Ahead {
    // Set by the caller.
    int parent = -1;
    char name[NAME_MAX + 1];
    std::shared_ptr<const EntryList> list;
    std::chrono::steady_clock::time_point posted;
    bool stale = false;
    int spent = -1;  // the last one's handle, closed by the next helper
    // Set by the helper that opens it.
    int fd = -1;
    bool opened = false;
    uint32_t count = 0;  // ".", ".." and the entries
    uint32_t seq = 0;    // its batch's
    uint32_t mine = 0;   // stats of its batch the caller took
    const char* names[ahead_max + 2];
    EntryStat stats[ahead_max + 2];
    std::atomic<uint8_t> ready[ahead_max + 2];
};
constexpr uint32_t ahead_self = 0, ahead_up = 1, ahead_first = 2;  // where in the batch
Ahead ahead;
alignas(64) std::atomic<uint32_t> ahead_state{ahead_idle};

void stat_one(int fd, const char* name, EntryStat* e) { e->found = fstatat(fd, name, &e->st, 0) == 0; }

// Takes entries of batch `seq` until none is left; the number taken.
uint32_t work(uint32_t seq) {
    uint32_t done = 0;
    for (;;) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        if (uint32_t(t >> 32) != seq || uint32_t(t) >= batch_count.load(std::memory_order_relaxed)) break;
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
        uint32_t i = uint32_t(t);
        stat_one(batch.fd, batch.names[i], &batch.out[i]);
        if (batch.ready) batch.ready[i].store(1, std::memory_order_release);
        ++done;
    }
    return done;
}

// Opens the next batch number, and wakes the helpers for it.
uint32_t next_sequence() {
    uint32_t seq = sequence.load(std::memory_order_relaxed) + 1;
    if (seq == ~uint32_t(0)) seq = 1;  // the closed ticket's
    ticket.store(uint64_t(seq) << 32, std::memory_order_release);
    sequence.store(seq, std::memory_order_release);
    sequence.notify_all();
    return seq;
}

// Hands out a new batch; no batch is under way.  The ticket is closed
// first, so that no helper still holding the last one's can take an entry
// of the new batch under the old number.
uint32_t publish(const Batch& b, uint32_t count) {
    ticket.store(~uint64_t(0), std::memory_order_release);
    batch = b;
    batch_count.store(count, std::memory_order_relaxed);
    finished.store(0, std::memory_order_relaxed);
    return next_sequence();
}

// On a helper: opens the posted folder beneath its parent (a link is not
// followed; a path handle, which is all that stats need) and hands the
// stats out; then closes the last look-ahead's handle.
void ahead_open() {
    Ahead& a = ahead;
    a.fd = openat(a.parent, a.name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    a.opened = a.fd >= 0;
    if (a.opened) {
        const EntryList& list = *a.list;
        a.count = uint32_t(list.size()) + ahead_first;
        a.names[ahead_self] = ".";
        a.names[ahead_up] = "..";
        for (uint32_t k = ahead_first; k < a.count; ++k) a.names[k] = list.host(k - ahead_first);
        for (uint32_t k = 0; k < a.count; ++k) a.ready[k].store(0, std::memory_order_relaxed);
        a.seq = publish(Batch{a.fd, a.names, a.stats, a.ready}, a.count);
    }
    int spent = a.spent;
    a.spent = -1;
    ahead_state.store(a.opened ? ahead_stating : ahead_done, std::memory_order_release);
    if (spent >= 0) close(spent);
}

// Nothing new for a helper: the same batch, and no look-ahead to begin.
bool idle(uint32_t seen) {
    return sequence.load(std::memory_order_acquire) == seen &&
           ahead_state.load(std::memory_order_relaxed) != ahead_posted && !stopping.load();
}

void helper() {
    uint32_t seen = 0;
    while (!stopping.load(std::memory_order_acquire)) {
        uint32_t expected = ahead_posted;
        if (ahead_state.load(std::memory_order_acquire) == ahead_posted &&
            ahead_state.compare_exchange_strong(expected, ahead_opening, std::memory_order_acq_rel)) {
            ahead_open();
            continue;
        }
        uint32_t seq = sequence.load(std::memory_order_acquire);
        if (seq == seen) {
            // A look-ahead is posted after the wake-up that goes with it,
            // so a helper that saw the wake-up keeps spinning until it sees
            // the look-ahead too.
            auto until = std::chrono::steady_clock::now() + spin_time;
            while (idle(seen) && std::chrono::steady_clock::now() < until) {}
            if (idle(seen)) sequence.wait(seen);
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
    unsigned n = cpus > 1 ? std::min(max_helpers, std::max(1u, cpus / 2)) : 0;
    for (unsigned i = 0; i < n; ++i) {
        live.fetch_add(1);
        std::thread(helper).detach();
        ++helpers;
    }
}

// Waits for the look-ahead under way (taking part in its stats), or calls
// off one that no helper has begun.
void ahead_settle() {
    uint32_t st = ahead_state.load(std::memory_order_acquire);
    if (st == ahead_idle || st == ahead_done) return;
    if (st == ahead_posted && ahead_state.compare_exchange_strong(st, ahead_done, std::memory_order_acq_rel)) {
        ahead.opened = false;
        return;
    }
    while ((st = ahead_state.load(std::memory_order_acquire)) == ahead_opening) {}
    if (st == ahead_stating) {
        // Every helper has counted its part in before the next batch
        // resets the count.
        uint32_t mine = ahead.mine + work(ahead.seq);
        while (mine + finished.load(std::memory_order_acquire) < ahead.count) {}
        ahead_state.store(ahead_done, std::memory_order_release);
    }
}

// Stat k of the look-ahead's batch, waited for; the caller takes entries
// in turn itself until k is taken.
const EntryStat& ahead_stat(uint32_t k) {
    if (!ahead.ready[k].load(std::memory_order_acquire)) {
        for (;;) {
            uint64_t t = ticket.load(std::memory_order_acquire);
            if (uint32_t(t >> 32) != ahead.seq || uint32_t(t) > k) break;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            uint32_t i = uint32_t(t);
            stat_one(ahead.fd, ahead.names[i], &ahead.stats[i]);
            ahead.ready[i].store(1, std::memory_order_release);
            ++ahead.mine;
        }
        // Waiting, it takes whatever is left.
        while (!ahead.ready[k].load(std::memory_order_acquire)) {
            uint64_t t = ticket.load(std::memory_order_acquire);
            if (uint32_t(t >> 32) != ahead.seq || uint32_t(t) >= ahead.count) continue;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            uint32_t i = uint32_t(t);
            stat_one(ahead.fd, ahead.names[i], &ahead.stats[i]);
            ahead.ready[i].store(1, std::memory_order_release);
            ++ahead.mine;
        }
    }
    return ahead.stats[k];
}

// The handle is left for the next helper to close, off the caller's way.
void ahead_clear() {
    if (ahead_state.load(std::memory_order_acquire) == ahead_idle) return;
    ahead_settle();
    if (ahead.spent >= 0) close(ahead.spent);
    ahead.spent = ahead.fd;
    ahead.fd = -1;
    ahead.opened = false;
    ahead.list.reset();
    ahead_state.store(ahead_idle, std::memory_order_release);
}

}  // namespace

void stat_entries_begin(int fd, const char* const* names, size_t count, EntryStat* out) {
    stat_entries_end();
    ahead_clear();
    if (helpers == 0 && count >= shared_batch) {
        entries_alone += count;
        if (entries_alone > entries_before_helpers) start_helpers();
    }
    if (helpers == 0 || count < shared_batch) {
        for (size_t i = 0; i < count; ++i) stat_one(fd, names[i], &out[i]);
        return;
    }
    publish(Batch{fd, names, out}, uint32_t(count));
    posted = true;
}

void stat_entries_end() {
    if (!posted) return;
    posted = false;
    uint32_t mine = work(sequence.load(std::memory_order_relaxed));
    while (mine + finished.load(std::memory_order_acquire) < batch_count.load(std::memory_order_relaxed)) {}
}

void stat_entries(int fd, const char* const* names, size_t count, EntryStat* out) {
    stat_entries_begin(fd, names, count, out);
    stat_entries_end();
}

bool stat_ahead_post(int parent_fd, const char* name, std::shared_ptr<const EntryList> list) {
    if (helpers == 0 || !list || list->size() > ahead_max) return false;
    size_t len = std::strlen(name);
    if (len > NAME_MAX || std::strchr(name, '/')) return false;
    stat_entries_end();
    ahead_clear();
    std::memcpy(ahead.name, name, len + 1);
    ahead.parent = parent_fd;
    ahead.list = std::move(list);
    ahead.stale = false;
    ahead.mine = 0;
    ahead.posted = std::chrono::steady_clock::now();
    // Wakes the helpers without a batch (a helper may begin the look-ahead
    // and hand out its own as soon as it is posted).
    ticket.store(~uint64_t(0), std::memory_order_release);
    batch_count.store(0, std::memory_order_relaxed);
    next_sequence();
    ahead_state.store(ahead_posted, std::memory_order_release);
    return true;
}

bool stat_ahead_take(const struct stat& st, const EntryList* list) {
    if (ahead_state.load(std::memory_order_acquire) == ahead_idle) return false;
    if (ahead.stale || ahead.list.get() != list ||
        std::chrono::steady_clock::now() - ahead.posted > ahead_life) {
        ahead_clear();
        return false;
    }
    uint32_t state = ahead_state.load(std::memory_order_acquire);
    if (state == ahead_posted) {
        ahead_clear();  // no helper has begun it
        return false;
    }
    while ((state = ahead_state.load(std::memory_order_acquire)) == ahead_opening) {}
    const EntryStat& self = ahead.opened ? ahead_stat(ahead_self) : ahead.stats[ahead_self];
    const struct stat& f = self.st;
    if (!ahead.opened || !self.found || f.st_dev != st.st_dev || f.st_ino != st.st_ino || f.st_size != st.st_size ||
        f.st_nlink != st.st_nlink || f.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        f.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
        ahead_clear();
        return false;
    }
    ++ahead_taken;
    return true;
}

const EntryStat& stat_ahead_entry(size_t i) { return ahead_stat(uint32_t(i) + ahead_first); }

const EntryStat* stat_ahead_dotdot() {
    const EntryStat& e = ahead_stat(ahead_up);
    return e.found ? &e : nullptr;
}

void stat_ahead_drop() { ahead_clear(); }

void stat_ahead_forget() {
    if (ahead_state.load(std::memory_order_relaxed) != ahead_idle) ahead.stale = true;
}

void stat_pool_stop() {
    stat_entries_end();
    ahead_clear();
    if (ahead.spent >= 0) close(ahead.spent);
    ahead.spent = -1;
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

unsigned long looked_ahead_count() { return ahead_taken; }

}  // namespace dos
