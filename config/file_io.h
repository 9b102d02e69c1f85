// File helpers over the DOS wrappers, the one way the program reads and
// writes files (texts/ reads its help file through them too): each answers
// a plain result (a handle, a count, a position, 1 or 0) instead of leaving
// the caller to read the carry word.
//
// A file opened for reading is held in memory from its first read until it
// is closed (file_io.cpp says when not), so a handle of fio_open is read,
// sought and closed only through these helpers, never through the DOS
// wrappers themselves.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Handle, or 0 on failure.
int fio_open(const char* path, int mode);
int fio_create(const char* path);
// Creates a new file of a unique name in the folder of `beside` (a full
// path); its path goes to out.  Handle, or 0.
int fio_create_beside(const char* beside, char* out, int size);
// Count read or written, or -1.
int fio_read(int handle, void* buffer, int count);
int fio_write(int handle, const void* buffer, int count);
// 1 when exactly count bytes were read.
int fio_read_exact(int handle, void* buffer, int count);
// Reads at most size - 1 bytes and terminates them; the count, 0 on failure.
int fio_read_text(int handle, char* buffer, int size);
// As fio_read_text, cut at the first line end.  The file position is left
// after all the bytes read, not at the line end.
int fio_read_line(int handle, char* buffer, int size);
// New position, or -1.  method: 0 from the start, 1 from here, 2 from the end.
int32_t fio_seek(int handle, int32_t offset, int method);
// Size of an open file, 32-bit unsigned; the position is kept.  1, or 0
// when DOS cannot give it (a file past 4 GB).
int fio_size(int handle, uint32_t* size);
// DOS error code of the last call that failed.
int fio_last_error();
// Cuts the file at its present position.  1 or 0.
int fio_truncate(int handle);
int fio_close(int handle);
int fio_delete(const char* path);
int fio_rename(const char* from, const char* to);
// 1 when a normal file of that path exists; the search record address is
// kept.
int fio_exists(const char* path);
// 1 when the file exists with the read-only attribute.
int fio_read_only(const char* path);
// Puts `fresh` in the place of `target` without ever leaving neither: the
// old file is renamed aside first and only deleted once the new one is in
// place.  1, or 0 with the old file left as it was (so too when it is
// read-only).
int fio_replace(const char* fresh, const char* target);

// DOS memory: null on failure (never more than DOS can give in one block).
void* fio_alloc(int32_t bytes);
void fio_free(void* block);
int32_t fio_largest_free();

// Searches with the caller's 43-byte search record (the name at offset 30);
// the transfer address in force before is restored afterwards.  1 or 0.
constexpr int search_name_offset = 30;
int fio_find_first(const char* pattern, int attributes, uint8_t* record);
int fio_find_next(uint8_t* record);

// Hours, minutes, seconds, hundredths.
void fio_time_of_day(int* h, int* m, int* s, int* cs);
int fio_select_drive(int drive);
int fio_change_dir(const char* path);

int fio_current_drive();
// Number of drive letters DOS reports, and the kind of drive d (0 = A):
// 0 removable, 1 fixed, 2 remote, 15 none.  drive_kind changes the current
// drive; callers put theirs back.
int fio_drive_count();
int fio_drive_kind(int drive);
// Current folder of drive (1 = A) without drive and leading backslash.
int fio_current_dir(int drive, char* out, int size);
// Double-byte state of ch after the given previous state (0 single, 1 lead
// byte, 2 the byte after a lead byte).
int fio_dbcs_state(uint8_t ch, int previous);
