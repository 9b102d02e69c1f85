// DOS services layer: one register image, one routine that raises INT 21h
// with it, and thin wrappers.  The wrappers of operations on named files
// and folders carry the retries for protected items: on error 86 the user
// is asked for a password (through password_hooks) and the call is made
// again with the password in the path.
//
// Result kinds, as each declaration says: "ok" is 1 when the carry word is
// 0, else 0; "AX" is the AX of the last attempt (a handle, a count or an
// error code: read dos_regs.carry to tell them apart).  No wrapper shows
// anything; callers report failures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/trap.h"

// The one register image.  It persists between calls: a wrapper sets only
// the registers its function reads.  The pointer fields carry the register
// pairs that hold addresses (see abi/trap.h).
struct DosRegs {
    uint16_t ax, bx, cx, dx, ds, es, si, di;
    uint16_t carry;  // 1 when DOS returned with the carry flag set
    void* ds_dx;
    void* es_di;
    void* ds_si;
    void* es_bx;
};

extern DosRegs dos_regs;

constexpr int dos_path_size = 256;  // every path buffer, NUL included
constexpr int dos_max_path = dos_path_size - 1;
constexpr int search_record_size = 43;
constexpr int volume_label_size = 12;  // 11 characters and NUL

// Country information as DOS 38h fills it (34 bytes).
struct CountryInfo {
    uint16_t date_format;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char currency[5];
    char thousands[2];  // offset 7
    char decimal[2];
    char date_separator[2];  // offset 11
    char time_separator[2];  // offset 13
    uint8_t currency_format;
    uint8_t currency_digits;
    uint8_t time_format;  // offset 17: bit 0 set, 24-hour clock
    uint8_t case_map[4];
    char list_separator[2];
    uint8_t reserved[10];
};
static_assert(sizeof(CountryInfo) == 34);
static_assert(offsetof(CountryInfo, thousands) == 7 && offsetof(CountryInfo, date_separator) == 11 &&
              offsetof(CountryInfo, time_separator) == 13 && offsetof(CountryInfo, time_format) == 17);

// Lead-byte ranges of a double-byte character set: up to 12 pairs (first,
// last), always followed by a zero pair, so a full table still ends.
constexpr int max_dbcs_pairs = 12;
struct DbcsRanges {
    uint8_t bytes[2 * max_dbcs_pairs + 2];
};

extern CountryInfo country_info;
extern DbcsRanges dbcs_ranges;
extern char path_separator;  // '\' normally; '/' when DOS's switch character is '\'

// The 4Bh parameter block in its native form, also used by tm_start_task.
struct ExecParams {
    uint16_t environment;  // 0: a copy of the shell's
    const uint8_t* tail;   // length byte, text, CR
    void* fcb1;
    void* fcb2;
};

// Password prompts.  Each extends the path (a 256-byte buffer) with ';' and
// the password and answers 1, or answers 0 when cancelled.  strip_password
// removes the password of the last component and answers the new length.
// The defaults answer "cancelled" and strip with this layer's own routine;
// the password dialogs install theirs.
struct PasswordHooks {
    int (*ask_folder_password)(char* path, int attempt);
    int (*ask_file_password)(char* path, int attempt);
    int (*strip_password)(char* path);
};
extern PasswordHooks password_hooks;

// Told of a folder made or removed by make_dir / remove_dir, with the path
// as given.  Null (nobody told) until the drive tree's are installed at
// start-up.
struct FolderHooks {
    void (*folder_made)(const char* path);
    void (*folder_removed)(const char* path);
};
extern FolderHooks folder_hooks;

// Loads the image, raises INT 21h, stores the image back; returns AX.
uint16_t raise_dos();
// The same with another interrupt; the carry word is stored back only when
// with_carry is set (expanded memory and multiplex leave it alone).
uint16_t raise_image(void (*trap)(TrapRegs*), int with_carry);

uint16_t call_dos(uint16_t function, void* pointer);  // AX
uint16_t set_transfer_address(void* record);          // AX
void* get_transfer_address();
uint16_t change_dir(const char* path);  // AX
// buffer: dos_path_size bytes; up to 255 characters come back.  Always 1.
int get_current_dir(int drive, char* buffer);
// out: dos_path_size bytes = the one spelling of path (60h): resolved,
// upper case, no password parts, through the lowest drive letter that
// reaches the place.  No password is asked for.  ok.
int true_name(const char* path, char* out);
int get_current_drive();      // 0 = A
int select_drive(int drive);  // number of drive letters
// path: a dos_path_size buffer, replaced by the path as finally used.  ok.
int find_first(char* path, uint16_t attributes);
int find_next();                                                           // ok
uint16_t open_file(const char* path, int mode);                            // AX
uint16_t create_file(const char* path, uint16_t attributes);               // AX
int close_file(uint16_t handle);                                           // ok
uint16_t read_file(uint16_t handle, void* buffer, uint16_t count);         // AX
uint16_t write_file(uint16_t handle, const void* buffer, uint16_t count);  // AX
uint32_t seek_file(uint16_t handle, int32_t offset, int method);           // DX:AX
uint16_t delete_file(const char* path);                                    // AX
// old_path: the caller's dos_path_size buffer, which the retry extends.
uint16_t rename_file(char* old_path, const char* new_path);  // AX
// On success folder_hooks are told when the path begins with a drive letter
// and ':'; dos_regs keeps the status of the DOS call itself.
int make_dir(const char* path);                                               // ok
int remove_dir(const char* path);                                             // ok
uint16_t file_attributes(const char* path, int subfunction, uint16_t value);  // CX
uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date);        // AX
void* alloc_memory(int32_t bytes);                                            // null on failure
uint32_t largest_free_memory();
uint16_t free_memory(void* block);  // AX
// Any out argument may be null; the registers stay in dos_regs.
void get_time_of_day(int* hours = nullptr, int* minutes = nullptr, int* seconds = nullptr,
                     int* hundredths = nullptr);
// drive: 0 current, 1 = A.  Answers the bytes per cluster (0 for no such
// drive); the totals are capped at 0FFFFFFFFh.
uint32_t free_space(int drive, uint32_t* total_bytes, uint32_t* free_bytes);
// drive: 0 current, 1 = A; out: volume_label_size bytes, empty when none.
void volume_label(int drive, char* out);
// drive: 0 = A.  0 removable, 1 fixed, 2 remote, 15 no such drive; leaves
// the drive selected.
int drive_kind(int drive);

void read_country_info();
void read_switch_char();
void read_dbcs_ranges();
// Start-up: the three reads above in this order.
void read_dos_settings();
