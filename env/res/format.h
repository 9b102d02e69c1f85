// The binary layout of resource files, shared by the loader and the
// resource compiler.  docs/RESOURCES.md describes it in full.
#pragma once

#include <cstdint>

namespace res::format {

constexpr uint16_t magic = 0x5254;  // the bytes "TR"
constexpr uint16_t version = 1;

constexpr int header_words = 18;
constexpr int header_size = header_words * 2;

// Header word numbers.
enum : int {
    w_magic = 0,
    w_objects = 1,       // offset of the object section
    w_texts = 2,         // offset of the formatted-text section
    w_icons = 3,         // offset of the icon section
    w_images = 4,        // offset of the bit-image section
    w_string_table = 5,  // offset of the free-string table
    w_users = 6,         // offset of the user-block section
    w_free_image_table = 7,
    w_data = 8,  // offset of the data area
    w_tree_table = 9,
    w_image_count = 10,  // bit images addressable as type 4
    w_tree_count = 11,
    w_size_low = 12,
    w_size_high = 13,
    w_version = 14,
    w_string_count = 15,
    w_free_image_count = 16,
    w_reserved = 17,
};

// Record sizes in the file.
constexpr int object_size = 24;
constexpr int text_size = 28;
constexpr int icon_size = 34;
constexpr int image_size = 14;
constexpr int user_size = 8;
constexpr int table_entry_size = 4;

// Font numbers of formatted-text records.
constexpr int font_large = 3;
constexpr int font_small = 5;

// A coordinate word: low byte signed cells, high byte signed pixels.
inline uint16_t coord_word(int cells, int pixels) {
    return uint16_t(uint8_t(int8_t(cells)) | (uint16_t(uint8_t(int8_t(pixels))) << 8));
}
inline int coord_pixels(uint16_t word, int cell) {
    return int(int8_t(word & 0xFF)) * cell + int(int8_t(word >> 8));
}

}  // namespace res::format
