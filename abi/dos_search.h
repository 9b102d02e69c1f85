// The find-first record (4Eh/4Fh, 43 bytes at the transfer address): the
// fields beyond DOS's own that both sides read.
#pragma once

#include <cstdint>

// Bytes 17-19 of the reserved part: the number of the folder searched, the
// same for every search of one host folder during a run (as DOS keeps the
// folder's first cluster there), so that a walk can tell a folder it has
// already entered under another path.  0 when the run has numbered so many
// folders that no number is left.
constexpr int search_rec_folder = 17;
constexpr int search_folder_bytes = 3;

inline uint32_t search_folder_number(const uint8_t* record) {
    return record[search_rec_folder] | record[search_rec_folder + 1] << 8 |
           uint32_t(record[search_rec_folder + 2]) << 16;
}
