// What the icon and bitmap readers share: little-endian fields of the file
// headers, standard-format memory forms, and the conversion of bottom-up
// packed pixel rows into the planes of such a form.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// The bitmap information header, in bitmap and icon files alike.
constexpr int info_header_size = 40;

uint16_t word_at(const uint8_t* p);
uint32_t long_at(const uint8_t* p);

// Bytes of the bits of a standard-format form of that size.
int32_t form_bytes(int width, int height, int planes);
// Fills form for bits (form_bytes long), which are cleared; the width is
// rounded up to 16.
void init_form(MemoryForm* form, void* bits, int width, int height, int planes);
// Frees the bits and the form; null is ignored.
void free_form(MemoryForm* form);

// File colour index -> pixel value, for 2 and 4 bits per pixel.
extern const uint8_t colour_map[16];

// Reads height rows of `bpp` bits (1, 2 or 4) and stores them as planes in
// dest (size bytes, every plane the same length).  1 when all rows were
// read, 0 otherwise; never writes outside dest.
int convert_rows(int handle, int bpp, int width, int height, void* dest, int32_t size, int log_flag);
