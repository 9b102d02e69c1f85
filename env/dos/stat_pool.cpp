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
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// and its entries out to all as a batch of their own, and the caller uses
// each stat as soon as it is in.  With the folder's listing known, the
// folder's own stat (".") is one of the batch, so that the batch goes out
// at once; else the helper reads the folder first (its state before the
// reading, as a reading of the caller's would take it), and stats the
// files and folders it read, links and other kinds being left to the
// caller.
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
    FolderRead read;  // without a known listing: what the helper read
    struct stat folder;
    const char* read_names[ahead_max];
    uint64_t read_inos[ahead_max];
    uint8_t read_types[ahead_max];
    char block[ahead_max * (NAME_MAX + 1)];
    uint32_t count = 0;  // ".", ".." and the entries
    uint32_t seq = 0;    // its batch's
    uint32_t mine = 0;   // stats of its batch the caller took
    const char* names[ahead_max + 2];
    EntryStat stats[ahead_max + 2];
    std::atomic<uint8_t> ready[ahead_max + 2];
    // Set at the binding: the stat of each entry of the caller's listing
    // (its place in the batch), -1 for those the caller stats itself.
    int16_t at[ahead_max];
    size_t bound = 0;
};
constexpr uint32_t ahead_self = 0, ahead_up = 1, ahead_first = 2;  // where in the batch
Ahead ahead;
alignas(64) std::atomic<uint32_t> ahead_state{ahead_idle};

void stat_one(int fd, const char* name, EntryStat* e) { e->found = fstatat(fd, name, &e->st, 0) == 0; }

// Takes the next entry of batch `seq` and stats it; false when none is left.
bool take_one(uint32_t seq) {
    for (;;) {
        uint64_t t = ticket.load(std::memory_order_acquire);
        if (uint32_t(t >> 32) != seq || uint32_t(t) >= batch_count.load(std::memory_order_relaxed))
            return false;
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
        uint32_t i = uint32_t(t);
        stat_one(batch.fd, batch.names[i], &batch.out[i]);
        if (batch.ready) batch.ready[i].store(1, std::memory_order_release);
        return true;
    }
}

// Takes entries of batch `seq` until none is left; the number taken.
uint32_t work(uint32_t seq) {
    uint32_t done = 0;
    while (take_one(seq)) ++done;
    return done;
}

// Sleeping helpers wait on the batch number itself (a futex: the kernel
// checks the number as it puts a helper to sleep, so no wake-up is lost);
// a wake-up costs a system call only while one sleeps.  The library's
// atomic wait was used before: with it a lone helper was seen to sleep
// through whole tree walks.
std::atomic<uint32_t> sleepers{0};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void sleep_while(uint32_t seen) {
    sleepers.fetch_add(1);
    if (sequence.load() == seen)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr,
                0);
    sleepers.fetch_sub(1);
}

void wake_sleepers() {
    if (sleepers.load() != 0)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&sequence), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
                nullptr, 0);
}

// Opens the next batch number, and wakes the helpers for it.
uint32_t next_sequence() {
    uint32_t seq = sequence.load(std::memory_order_relaxed) + 1;
    if (seq == ~uint32_t(0)) seq = 1;  // the closed ticket's
    ticket.store(uint64_t(seq) << 32, std::memory_order_release);
    sequence.store(seq);
    wake_sleepers();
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
// Reads the opened folder (up to ahead_max names) and makes the batch of
// its files and folders.
bool ahead_read(Ahead& a) {
    if (fstat(a.fd, &a.folder) != 0) return false;
    a.read = FolderRead{0, a.read_names, a.read_inos, a.read_types};
    a.count = ahead_first;
    size_t used = 0;
    alignas(8) char buf[8192];
    ssize_t n;
    while ((n = getdents64(a.fd, buf, sizeof buf)) > 0)
        for (ssize_t pos = 0; pos < n; pos += reinterpret_cast<dirent64*>(buf + pos)->d_reclen) {
            auto* de = reinterpret_cast<dirent64*>(buf + pos);
            const char* nm = de->d_name;
            if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0))) continue;
            if (a.read.count == ahead_max) return false;
            size_t len = std::strlen(nm) + 1;
            std::memcpy(a.block + used, nm, len);
            size_t k = a.read.count++;
            a.read_names[k] = a.block + used;
            a.read_inos[k] = de->d_ino;
            a.read_types[k] = de->d_type;
            used += len;
            if (de->d_type == DT_REG || de->d_type == DT_DIR) a.names[a.count++] = a.read_names[k];
        }
    return n == 0;
}

void ahead_open() {
    Ahead& a = ahead;
    a.read.count = 0;
    a.fd = openat(a.parent, a.name, (a.list ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    a.opened = a.fd >= 0;
    if (a.opened && a.list) {
        const EntryList& list = *a.list;
        a.count = uint32_t(list.size()) + ahead_first;
        for (uint32_t k = ahead_first; k < a.count; ++k) a.names[k] = list.host(k - ahead_first);
    } else if (a.opened) {
        a.opened = ahead_read(a);
    }
    if (a.opened) {
        a.names[ahead_self] = ".";
        a.names[ahead_up] = "..";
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
            if (idle(seen)) sleep_while(seen);
            continue;
        }
        seen = seq;
        if (uint32_t n = work(seq)) finished.fetch_add(n, std::memory_order_acq_rel);
    }
    live.fetch_sub(1, std::memory_order_acq_rel);
}

void start_helpers() {
    if (helpers_tried) return;
    helpers_tried = true;
    // The processors this process may run on, not all the machine has:
    // spinning helpers must not crowd out the caller.
    cpu_set_t set;
    unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set))
                                                                : std::thread::hardware_concurrency();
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
    if (st == ahead_posted &&
        ahead_state.compare_exchange_strong(st, ahead_done, std::memory_order_acq_rel)) {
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

// Stat k of the look-ahead's batch (the batch under way), waited for;
// while it is not in, the caller takes the next entries itself.
const EntryStat& ahead_stat(uint32_t k) {
    while (!ahead.ready[k].load(std::memory_order_acquire))
        if (take_one(ahead.seq)) ++ahead.mine;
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
    if (helpers == 0 || (list && list->size() > ahead_max)) return false;
    size_t len = std::strlen(name);
    if (len > NAME_MAX || std::strchr(name, '/')) return false;
    stat_entries_end();
    ahead_clear();
    std::memcpy(ahead.name, name, len + 1);
    ahead.parent = parent_fd;
    ahead.list = std::move(list);
    ahead.stale = false;
    ahead.mine = 0;
    ahead.bound = 0;
    ahead.posted = std::chrono::steady_clock::now();
    // Wakes the helpers without a batch (a helper may begin the look-ahead
    // and hand out its own as soon as it is posted).
    ticket.store(~uint64_t(0), std::memory_order_release);
    batch_count.store(0, std::memory_order_relaxed);
    next_sequence();
    ahead_state.store(ahead_posted, std::memory_order_release);
    return true;
}

bool stat_ahead_take(const struct stat& st) {
    if (ahead_state.load(std::memory_order_acquire) == ahead_idle) return false;
    if (ahead.stale || std::chrono::steady_clock::now() - ahead.posted > ahead_life) {
        ahead_clear();
        return false;
    }
    // No helper has begun it (all busy, or not given a processor yet): the
    // caller opens it itself, and the helpers that come take the stats.
    uint32_t state = ahead_posted;
    if (ahead_state.compare_exchange_strong(state, ahead_opening, std::memory_order_acq_rel)) ahead_open();
    while (ahead_state.load(std::memory_order_acquire) == ahead_opening) {}
    const EntryStat* self = !ahead.opened ? nullptr : ahead.list ? &ahead_stat(ahead_self) : nullptr;
    const struct stat& f = self ? self->st : ahead.folder;
    if (!ahead.opened || (self && !self->found) || f.st_dev != st.st_dev || f.st_ino != st.st_ino ||
        f.st_size != st.st_size || f.st_nlink != st.st_nlink || f.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        f.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
        ahead_clear();
        return false;
    }
    ++ahead_taken;
    return true;
}

const FolderRead* stat_ahead_read() { return ahead.list ? nullptr : &ahead.read; }

bool stat_ahead_bind(const EntryList& list) {
    if (ahead.list) {
        if (ahead.list.get() != &list) return false;
        for (size_t i = 0; i < list.size(); ++i) ahead.at[i] = int16_t(i + ahead_first);
    } else {
        // By name: the batch holds the names in the order they were read.
        if (list.size() > ahead_max) return false;
        std::fill(ahead.at, ahead.at + list.size(), int16_t(-1));
        for (uint32_t k = ahead_first; k < ahead.count; ++k)
            if (size_t i = list.find(ahead.names[k]); i < list.size()) ahead.at[i] = int16_t(k);
    }
    ahead.bound = list.size();
    return true;
}

const EntryStat* stat_ahead_entry(size_t i) {
    if (i >= ahead.bound || ahead.at[i] < 0) return nullptr;
    return &ahead_stat(uint32_t(ahead.at[i]));
}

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
    wake_sleepers();
    // Polled: they are gone within microseconds, and the library's atomic
    // wait is not trusted (see sleep_while).
    while (live.load(std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    helpers = 0;
    stopping.store(false);
}

unsigned long looked_ahead_count() { return ahead_taken; }

}  // namespace dos
