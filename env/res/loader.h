// Loader of resource files (menus, dialogs, strings, bit images).
// The file is read through the stand-in DOS, checked completely, and turned
// into one block whose offsets are fixed up to native pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/trap.h"

namespace res {

enum : int {
    type_tree = rt_tree,
    type_bit_image = rt_bit_image,
    type_free_string = rt_free_string,
    type_free_image = rt_free_image
};

// Resource files are far smaller; a larger one is refused unread.
constexpr size_t file_cap = size_t(4) << 20;

// Whether the host file can be a resource file: a readable regular file of
// at most file_cap bytes whose header has the magic and states its size.
// Reads the header only.  False with *why ("is a folder", ...).
bool check_file(const std::string& host_path, std::string* why);

// Loads a resource file named by a DOS path (current folder first).  Null on
// any failure, with *error saying why; a damaged file is never half-loaded.
void* load(const char* dos_name, std::string* error);

// Loads from bytes already in memory (tests, preview, fuzzing), with the
// character cell of the screen mode in force (8x16 when no screen is open).
void* load_bytes(const uint8_t* data, size_t size, std::string* error);

// The same with a given character cell in pixels, for the coordinates.
void* load_bytes_cell(const uint8_t* data, size_t size, int cell_w, int cell_h, std::string* error);

// Address of tree / bit image / free string / free image `index`, or null.
void* address(const void* block, int type, int index);

// Number of trees, free strings, free images.
int count(const void* block, int type);

void unload(void* block);

}  // namespace res
