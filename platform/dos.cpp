// DOS services layer: the register image, raise_dos, the wrappers and the
// password retries.
//
// Every path built here stays within dos_max_path bytes: a password or a
// probe that would not fit fails the call with error 3 before anything is
// appended.
#include "platform/dos.h"

#include <cstring>

// Sends DOS requests through one shared register image: a wrapper loads registers, raises the
// interrupt and reads the answer from the same image, so results must be taken before the next
// call. Operations that retry repeat the call while DOS answers error 86, with passwords from
// password_hooks written into the path. rename_file and find_first do this in the caller's buffer,
// the others in a private copy. Failures found here are stored in the image like DOS's own. Paths
// are scanned with the double-byte ranges, which must be read first for a trail byte not to pass
// as a backslash.
DosRegs dos_regs;
CountryInfo country_info;
DbcsRanges dbcs_ranges;
char path_separator = '\\';

static int builtin_strip_password(char* path);
// Answers "cancelled", so without installed dialogs a protected item fails with error 86 instead
// of being tried for ever.
static int no_password(char*, int) { return 0; }

PasswordHooks password_hooks = {no_password, no_password, builtin_strip_password};
FolderHooks folder_hooks = {nullptr, nullptr};

// ------------------------------------------------------------------ helpers

static bool lead_byte(uint8_t c) {
    // Bytes are taken as pairs of first and last value. With the pair 81h-9Fh, 83h is a lead byte
    // and 41h is not; an empty table makes no byte one.
    for (int i = 0; i + 1 < int(sizeof dbcs_ranges.bytes); i += 2) {
        uint8_t lo = dbcs_ranges.bytes[i], hi = dbcs_ranges.bytes[i + 1];
        if (lo == 0 && hi == 0) break;
        if (c >= lo && c <= hi) return true;
    }
    return false;
}

// Stops at 256, so text without a NUL in that space measures longer than dos_max_path and is
// refused by the length checks.
static size_t bounded_length(const char* s) {
    size_t n = 0;
    while (n < size_t(dos_path_size) && s[n]) ++n;
    return n;
}

// A password after the last '\' is removed; answers the new length.
static int builtin_strip_password(char* path) {
    // Each backslash clears semi, so folder passwords stay: C:\A;P1\B;P2 becomes C:\A;P1\B and the
    // answer is 9.
    int last_sep = -1, semi = -1;
    int i = 0;
    for (; path[i]; ++i) {
        uint8_t c = uint8_t(path[i]);
        // A trail byte can have the value of '\' or ';', so the pair is skipped whole. Testing the
        // next byte keeps the scan from passing the NUL.
        if (lead_byte(c) && path[i + 1]) {
            ++i;
            continue;
        }
        if (c == '\\') {
            last_sep = i;
            semi = -1;
        } else if (c == ';' && semi < 0) {
            semi = i;
        }
    }
    if (semi > last_sep) {
        path[semi] = 0;
        return semi;
    }
    return i;
}

static int strip(char* path) { return password_hooks.strip_password(path); }

// Carry must be tested too: without it AX is a result, and a handle or count could equal the code.
static bool failed_with(uint16_t code) { return dos_regs.carry && dos_regs.ax == code; }

static void set_failure(uint16_t code) {
    dos_regs.carry = 1;
    dos_regs.ax = code;
}

// Room for ';' and an eight-character password.
static bool room_for_password(const char* path) { return bounded_length(path) + 9 <= size_t(dos_max_path); }

// Copies a caller's path into a working buffer; 0 when it is too long.
static int copy_path(char* out, const char* path) {
    if (!path) {
        set_failure(dos_path_not_found);
        return 0;
    }
    size_t n = bounded_length(path);
    if (n > size_t(dos_max_path)) {
        set_failure(dos_path_not_found);
        return 0;
    }
    // n is at most 255 here, so the text and its NUL fit a dos_path_size buffer.
    std::memcpy(out, path, n + 1);
    return 1;
}

// ------------------------------------------------------------------ raising

uint16_t raise_image(void (*trap)(TrapRegs*), int with_carry) {
    TrapRegs r{};
    r.ax = dos_regs.ax;
    r.bx = dos_regs.bx;
    r.cx = dos_regs.cx;
    r.dx = dos_regs.dx;
    r.si = dos_regs.si;
    r.di = dos_regs.di;
    r.ds = dos_regs.ds;
    r.es = dos_regs.es;
    r.ds_dx = dos_regs.ds_dx;
    r.es_di = dos_regs.es_di;
    r.ds_si = dos_regs.ds_si;
    r.es_bx = dos_regs.es_bx;
    trap(&r);
    dos_regs.ax = r.ax;
    dos_regs.bx = r.bx;
    dos_regs.cx = r.cx;
    dos_regs.dx = r.dx;
    dos_regs.si = r.si;
    dos_regs.di = r.di;
    dos_regs.ds = r.ds;
    dos_regs.es = r.es;
    dos_regs.ds_dx = r.ds_dx;
    dos_regs.es_di = r.es_di;
    dos_regs.ds_si = r.ds_si;
    dos_regs.es_bx = r.es_bx;
    // Without with_carry the word still belongs to an earlier call and says nothing about this
    // one.
    if (with_carry) dos_regs.carry = r.carry;
    return dos_regs.ax;
}

uint16_t raise_dos() { return raise_image(trap_21, 1); }

// Only AX and DS:DX are loaded. A function that also reads CX, such as the search 4Eh, needs it
// set in dos_regs beforehand.
uint16_t call_dos(uint16_t function, void* pointer) {
    dos_regs.ax = function;
    dos_regs.ds_dx = pointer;
    return raise_dos();
}

static int ok_result() { return dos_regs.carry ? 0 : 1; }

// ------------------------------------------------------------ simple wrappers

uint16_t set_transfer_address(void* record) { return call_dos(0x1A00, record); }

void* get_transfer_address() {
    dos_regs.ax = 0x2F00;
    raise_dos();
    return dos_regs.es_bx;
}

uint16_t change_dir(const char* path) { return call_dos(0x3B00, const_cast<char*>(path)); }

int get_current_dir(int drive, char* buffer) {
    dos_regs.ax = 0x4700;
    dos_regs.dx = uint16_t((dos_regs.dx & 0xFF00) | (drive & 0xFF));
    dos_regs.ds_si = buffer;
    raise_dos();
    return 1;
}

int true_name(const char* path, char* out) {
    dos_regs.ax = 0x6000;
    dos_regs.ds_si = const_cast<char*>(path);
    dos_regs.es_di = out;
    raise_dos();
    return ok_result();
}

int get_current_drive() {
    dos_regs.ax = 0x1900;
    return raise_dos() & 0xFF;
}

int select_drive(int drive) {
    dos_regs.ax = 0x0E00;
    dos_regs.dx = uint16_t((dos_regs.dx & 0xFF00) | (drive & 0xFF));
    return raise_dos() & 0xFF;
}

int find_next() {
    dos_regs.ax = 0x4F00;
    raise_dos();
    return ok_result();
}

int close_file(uint16_t handle) {
    dos_regs.ax = 0x3E00;
    dos_regs.bx = handle;
    raise_dos();
    return ok_result();
}

uint16_t read_file(uint16_t handle, void* buffer, uint16_t count) {
    dos_regs.ax = 0x3F00;
    dos_regs.bx = handle;
    dos_regs.cx = count;
    dos_regs.ds_dx = buffer;
    return raise_dos();
}

// DOS reports a full disk by a count lower than asked with carry clear, so callers must compare
// the counts. A count of 0 writes nothing but sets the file's end at the current position.
uint16_t write_file(uint16_t handle, const void* buffer, uint16_t count) {
    dos_regs.ax = 0x4000;
    dos_regs.bx = handle;
    dos_regs.cx = count;
    dos_regs.ds_dx = const_cast<void*>(buffer);
    return raise_dos();
}

uint32_t seek_file(uint16_t handle, int32_t offset, int method) {
    dos_regs.ax = uint16_t(0x4200 | (method & 0xFF));
    dos_regs.bx = handle;
    // The signed offset travels in two halves: -1 goes as FFFFh in CX and FFFFh in DX. After a
    // failure the low half of the answer is an error code, so carry must be read.
    dos_regs.cx = uint16_t(uint32_t(offset) >> 16);
    dos_regs.dx = uint16_t(offset);
    raise_dos();
    return uint32_t(dos_regs.dx) << 16 | dos_regs.ax;
}

uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    dos_regs.ax = 0x5701;
    dos_regs.bx = handle;
    dos_regs.cx = time;
    dos_regs.dx = date;
    return raise_dos();
}

void* alloc_memory(int32_t bytes) {
    // Rounds up to 16-byte paragraphs: 16 bytes need 1, 17 need 2. -1 asks for the largest count,
    // FFFFh; the plain formula would wrap it to 14 and give 0.
    uint32_t paragraphs = bytes == -1 ? 0xFFFFu : (uint32_t(bytes) + 15) / 16;
    // More than DOS can give in one block: never ask for a truncated size.
    if (paragraphs > 0xFFFF) return nullptr;
    dos_regs.ax = 0x4800;
    dos_regs.bx = uint16_t(paragraphs);
    raise_dos();
    return dos_regs.carry ? nullptr : dos_regs.es_bx;
}

uint32_t largest_free_memory() {
    dos_regs.ax = 0x4800;
    // This request is meant to fail: DOS then leaves the size of the largest free block in BX, in
    // paragraphs. Carry is therefore normally set afterwards.
    dos_regs.bx = 0xFFFF;
    raise_dos();
    return uint32_t(dos_regs.bx) * 16;
}

uint16_t free_memory(void* block) {
    dos_regs.ax = 0x4900;
    dos_regs.es_bx = block;
    return raise_dos();
}

void get_time_of_day(int* hours, int* minutes, int* seconds, int* hundredths) {
    dos_regs.ax = 0x2C00;
    raise_dos();
    // Each register packs two values: a CX of 0D1Eh means 13 hours and 30 minutes.
    if (hours) *hours = dos_regs.cx >> 8;
    if (minutes) *minutes = dos_regs.cx & 0xFF;
    if (seconds) *seconds = dos_regs.dx >> 8;
    if (hundredths) *hundredths = dos_regs.dx & 0xFF;
}

uint32_t free_space(int drive, uint32_t* total_bytes, uint32_t* free_bytes) {
    dos_regs.ax = 0x3600;
    dos_regs.dx = uint16_t((dos_regs.dx & 0xFF00) | (drive & 0xFF));
    raise_dos();
    *total_bytes = *free_bytes = 0;
    // Function 36h reports a bad drive by FFFFh in AX, not by carry. Both totals are already 0 at
    // this point.
    if (dos_regs.ax == 0xFFFF) return 0;
    // Clusters of 64 KB exist: the cluster size is a 32-bit value, and the
    // totals are capped instead of wrapping.
    uint64_t cluster = uint64_t(dos_regs.ax) * dos_regs.cx;
    // With 128 sectors of 512 bytes a cluster is 65,536 bytes, which 16 bits would turn into 0. DX
    // counts all clusters and BX the free ones.
    uint64_t total = cluster * dos_regs.dx, avail = cluster * dos_regs.bx;
    *total_bytes = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
    *free_bytes = avail > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(avail);
    return cluster > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(cluster);
}

void volume_label(int drive, char* out) {
    uint8_t record[128];
    uint8_t fcb[40];
    // The search writes its record to the transfer address, so the current one is kept and put
    // back at the end; otherwise a caller's own search would continue in this function's dead
    // buffer.
    void* saved = get_transfer_address();
    set_transfer_address(record);
    std::memset(fcb, 0, sizeof fcb);
    // An extended FCB: FFh marks the form, byte 6 holds the attribute for volume labels, byte 7
    // the drive, and eleven '?' match any label.
    fcb[0] = 0xFF;
    fcb[6] = 0x08;
    fcb[7] = uint8_t(drive);
    std::memset(fcb + 8, '?', 11);
    dos_regs.ax = 0x1100;
    dos_regs.ds_dx = fcb;
    raise_dos();
    // The FCB search answers in AL, FFh for nothing found, so carry is not used.
    if ((dos_regs.ax & 0xFF) == 0xFF) {
        out[0] = 0;
    } else {
        // The found entry has the same extended layout, so the label starts at byte 8. Its padding
        // spaces are kept.
        std::memcpy(out, record + 8, 11);
        out[11] = 0;
    }
    set_transfer_address(saved);
}

int drive_kind(int drive) {
    select_drive(drive);
    // DOS ignores the selection of a letter that does not exist, so reading the drive back reveals
    // it.
    if (get_current_drive() != drive) return 15;
    // With a single floppy drive, A and B are two letters for one device. BL 0 means the current
    // drive, just made B; a nonzero AL means the letters share it, and B is answered as 15.
    if (drive == 1) {
        dos_regs.ax = 0x440E;
        dos_regs.bx = uint16_t(dos_regs.bx & 0xFF00);
        raise_dos();
        if (!dos_regs.carry && (dos_regs.ax & 0xFF) != 0) return 15;
    }
    dos_regs.ax = 0x4408;
    // These calls count drives from 1, with 0 for the current one, hence drive + 1. If this one
    // fails, the drive may still be remote, so the next call decides.
    dos_regs.bx = uint16_t((dos_regs.bx & 0xFF00) | ((drive + 1) & 0xFF));
    raise_dos();
    if (!dos_regs.carry && (dos_regs.ax & 0xFF) == 0) return 0;
    dos_regs.ax = 0x4409;
    dos_regs.bx = uint16_t((dos_regs.bx & 0xFF00) | ((drive + 1) & 0xFF));
    raise_dos();
    if (dos_regs.carry) return 15;
    return (dos_regs.dx & 0x1000) ? 2 : 1;
}

void read_country_info() { call_dos(0x3800, &country_info); }

void read_switch_char() {
    dos_regs.ax = 0x3700;
    raise_dos();
    if ((dos_regs.dx & 0xFF) == '\\') path_separator = '/';
}

void read_dbcs_ranges() {
    // Cleared first, so each early return below leaves a table without lead bytes.
    std::memset(&dbcs_ranges, 0, sizeof dbcs_ranges);
    // Info ID and the table's address: the native form of DOS's 5 bytes.
    uint8_t info[1 + sizeof(void*)];
    std::memset(info, 0, sizeof info);
    dos_regs.ax = 0x6507;
    dos_regs.bx = 0xFFFF;
    dos_regs.dx = 0xFFFF;
    dos_regs.cx = sizeof info;
    dos_regs.es_di = info;
    raise_dos();
    if (dos_regs.carry || info[0] != 7) return;
    const uint8_t* table;
    // The address starts at the odd offset 1, so it is copied out bytewise instead of read through
    // a cast pointer.
    std::memcpy(&table, info + 1, sizeof table);
    if (!table) return;
    // The table starts with its length in bytes, low byte first: 06 00 means three pairs, the
    // closing zero pair included.
    uint16_t n = uint16_t(table[0] | table[1] << 8);
    // Up to 12 pairs and their zero pair fit; the last pair of the table is
    // zero in any case, so a full table still ends.
    if (n > sizeof dbcs_ranges.bytes) return;
    std::memcpy(dbcs_ranges.bytes, table + 2, n);
    dbcs_ranges.bytes[2 * max_dbcs_pairs] = 0;
    dbcs_ranges.bytes[2 * max_dbcs_pairs + 1] = 0;
}

void read_dos_settings() {
    read_country_info();
    // read_switch_char only ever changes the separator to '/', so a repeated read needs this
    // reset.
    path_separator = '\\';
    read_switch_char();
    read_dbcs_ranges();
}

// ------------------------------------------------------------ password retries

// Probes the folders of a path and asks for the passwords they need,
// building the path again with them.  0: cancelled (or no room: error 3);
// 1: nothing added; 2: folder passwords added.  On 1 and 2 the carry word
// is set and AX is 86 so that the caller tries again.
static int folder_walk(char* path) {
    uint8_t record[search_record_size];
    // The probes write search records too; without this the caller's search record would be
    // overwritten.
    void* saved = get_transfer_address();
    set_transfer_address(record);
    char built[dos_path_size];
    size_t n = 0;
    const char* s = path;
    int cancelled = 0, too_long = 0;
    // The root's backslash is copied ahead of the loop, so no empty folder name is probed. "C:" is
    // passed over in the same way by the colon test below.
    if (*s == '\\') built[n++] = *s++;
    while (!cancelled && !too_long) {
        while (*s && *s != '\\') {
            int width = lead_byte(uint8_t(*s)) && s[1] ? 2 : 1;
            if (n + width > size_t(dos_max_path)) {
                too_long = 1;
                break;
            }
            for (int k = 0; k < width; ++k) built[n++] = *s++;
        }
        built[n] = 0;
        if (too_long || *s == 0) break;  // the last component is the file itself
        if (!(n > 0 && built[n - 1] == ':')) {
            int attempt = 0;
            for (;;) {
                if (n + 4 > size_t(dos_max_path)) {
                    too_long = 1;
                    break;
                }
                // The five bytes include the NUL; the check above leaves room for them. The
                // pattern is cut off again right after the call.
                std::memcpy(built + n, "\\*.*", 5);
                dos_regs.cx = 0x37;
                call_dos(0x4E00, built);
                built[n] = 0;
                // Any other outcome, even a missing folder, lets the walk go on; the caller's
                // repeated call will report it.
                if (!failed_with(dos_invalid_password)) break;
                // The refused password goes first, so that the next one does not end up behind it.
                n = size_t(strip(built));
                if (!room_for_password(built)) {
                    too_long = 1;
                    break;
                }
                if (!password_hooks.ask_folder_password(built, attempt++)) {
                    cancelled = 1;
                    break;
                }
                // The hook has lengthened built, so the write position must be measured again.
                n = bounded_length(built);
            }
        }
        if (cancelled || too_long) break;
        if (n + 1 > size_t(dos_max_path)) {
            too_long = 1;
            break;
        }
        built[n++] = *s++;
        built[n] = 0;
    }
    // This must come before set_failure, because it is a DOS call itself and overwrites AX and
    // carry.
    set_transfer_address(saved);
    if (too_long) {
        set_failure(dos_path_not_found);
        return 0;
    }
    if (cancelled) {
        set_failure(dos_invalid_password);
        return 0;
    }
    size_t old_len = bounded_length(path);
    std::memcpy(path, built, n + 1);
    set_failure(dos_invalid_password);
    // For C:\A\B.TXT and the password PW on A, built is C:\A;PW\B.TXT: 13 characters against 10,
    // so the answer is 2.
    return n == old_len ? 1 : 2;
}

// Selects who is asked on error 86: the folders on the way and then the file, the file alone, or
// the folder named by the last component.
enum RetryKind { retry_file_walk, retry_file, retry_folder };

// The call of a retry: the registers it loads besides the path.
struct RetryCall {
    uint16_t ax;
    uint16_t cx;
    const void* es_di;
};

static void retry(char* path, RetryKind kind, const RetryCall& call) {
    int attempt = 0;
    for (;;) {
        // Loaded again on every turn, since DOS and the folder probes change the shared image
        // between attempts.
        dos_regs.cx = call.cx;
        dos_regs.es_di = const_cast<void*>(call.es_di);
        call_dos(call.ax, path);
        // Done after success as well, so the last component's password does not stay in the path;
        // folder passwords do. The strip hook must leave dos_regs alone, as the result is tested
        // only afterwards.
        strip(path);
        if (!failed_with(dos_invalid_password)) return;
        int answer = 1;
        // After answer 2 the call is repeated without a file prompt. If it is refused again, the
        // next walk finds the folders open and adds nothing, answers 1, and the file's password is
        // asked for.
        if (kind == retry_file_walk) answer = folder_walk(path);
        if (answer == 0) return;
        if (answer == 1) {
            if (!room_for_password(path)) return set_failure(dos_path_not_found);
            answer = kind == retry_folder ? password_hooks.ask_folder_password(path, attempt++)
                                          : password_hooks.ask_file_password(path, attempt++);
            if (!answer) return set_failure(dos_invalid_password);
        }
    }
}

uint16_t open_file(const char* path, int mode) {
    char work[dos_path_size];
    if (!copy_path(work, path)) return dos_regs.ax;
    // Function 3Dh takes its mode in AL. CX and ES:DI are passed as they stand, so the reload in
    // retry changes nothing.
    retry(work, retry_file_walk, {uint16_t(0x3D00 | (mode & 0xFF)), dos_regs.cx, dos_regs.es_di});
    return dos_regs.ax;
}

uint16_t create_file(const char* path, uint16_t attributes) {
    char work[dos_path_size];
    if (!copy_path(work, path)) return dos_regs.ax;
    retry(work, retry_file_walk, {0x3C00, attributes, dos_regs.es_di});
    return dos_regs.ax;
}

uint16_t delete_file(const char* path) {
    char work[dos_path_size];
    if (!copy_path(work, path)) return dos_regs.ax;
    retry(work, retry_file, {0x4100, dos_regs.cx, dos_regs.es_di});
    return dos_regs.ax;
}

uint16_t rename_file(char* old_path, const char* new_path) {
    if (!old_path || bounded_length(old_path) > size_t(dos_max_path)) {
        set_failure(dos_path_not_found);
        return dos_regs.ax;
    }
    // ES:DI carries new_path, which must stay valid through all prompts; passwords are added to
    // old_path only.
    retry(old_path, retry_file, {0x5600, dos_regs.cx, new_path});
    return dos_regs.ax;
}

uint16_t file_attributes(const char* path, int subfunction, uint16_t value) {
    char work[dos_path_size];
    // CX is not an attribute word after a failure, so callers must read carry before using the
    // answer.
    if (!copy_path(work, path)) return dos_regs.cx;
    retry(work, retry_file, {uint16_t(0x4300 | (subfunction & 0xFF)), value, dos_regs.es_di});
    return dos_regs.cx;
}

// Tells the drive tree of a change; the image is kept as the DOS call left
// it, so that the caller sees the status of its own operation.
static void tell_tree(void (*hook)(const char*), const char* path) {
    // The empty test comes before path[1] is read. Paths without a drive letter are not announced.
    if (!hook || !path || path[0] == 0 || path[1] != ':') return;
    DosRegs saved = dos_regs;
    hook(path);
    dos_regs = saved;
}

int make_dir(const char* path) {
    // One attempt only: error 86 comes back to the caller without a prompt.
    call_dos(0x3900, const_cast<char*>(path));
    if (dos_regs.carry) return 0;
    tell_tree(folder_hooks.folder_made, path);
    return 1;
}

int remove_dir(const char* path) {
    char work[dos_path_size];
    if (!copy_path(work, path)) return 0;
    retry(work, retry_folder, {0x3A00, dos_regs.cx, dos_regs.es_di});
    if (dos_regs.carry) return 0;
    // The hook gets the caller's path, not the working copy that the retries may have changed.
    tell_tree(folder_hooks.folder_removed, path);
    return 1;
}

// Has its own loop because the password belongs behind the folder, not behind the pattern:
// C:\A\*.* becomes C:\A;PW\*.*. The found record goes to the current transfer address, which the
// caller must have set.
int find_first(char* path, uint16_t attributes) {
    if (!path || bounded_length(path) > size_t(dos_max_path)) {
        set_failure(dos_path_not_found);
        return 0;
    }
    int attempt = 0;
    for (;;) {
        dos_regs.cx = attributes;
        call_dos(0x4E00, path);
        if (!failed_with(dos_invalid_password)) break;
        strip(path);
        // The tail from the '\' before the first wildcard goes aside while
        // the folder's password is asked for.
        size_t i = 0;
        // Remembers whether the last character was double-byte, so that its trail byte is not
        // taken for the separator before the wildcard.
        bool last_double = false;
        while (path[i] && path[i] != '*' && path[i] != '?') {
            if (lead_byte(uint8_t(path[i])) && path[i + 1]) {
                i += 2;
                last_double = true;
            } else {
                i += 1;
                last_double = false;
            }
        }
        // In C:\A\*.* the scan stops at 5 and steps back to 4, leaving C:\A for the prompt and
        // \*.* as the tail.
        if (i > 0 && path[i - 1] == '\\' && !last_double) --i;
        char tail[dos_path_size];
        size_t tail_len = bounded_length(path + i);
        std::memcpy(tail, path + i, tail_len + 1);
        path[i] = 0;
        // Nine bytes are kept for ';' and the password. The tail is put back before failing, so
        // the caller's path stays whole.
        if (i + 9 + tail_len > size_t(dos_max_path)) {
            std::memcpy(path + i, tail, tail_len + 1);
            set_failure(dos_path_not_found);
            break;
        }
        int answer = password_hooks.ask_folder_password(path, attempt++);
        size_t n = bounded_length(path);
        if (n + tail_len > size_t(dos_max_path)) {
            set_failure(dos_path_not_found);
            break;
        }
        // Joined before the answer is looked at, so a cancelled prompt also gives back a complete
        // path.
        std::memcpy(path + n, tail, tail_len + 1);
        if (!answer) {
            set_failure(dos_invalid_password);
            break;
        }
    }
    return ok_result();
}
