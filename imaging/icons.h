// Icon files and the 72 icon slots.  Icons come from .ICO files in the
// start folder (with a companion .ICF holding the document icon) and from
// new-format (NE) executables.
#pragma once

#include <cstdint>

#include "abi/trap.h"

struct IconSlot {
    MemoryForm* image_form;
    MemoryForm* mask_form;
    int16_t file_kind;  // 1 .ICO or executable, 0 .ICF
    uint8_t doc_slot;
    char name[9];  // base name, no extension
};

constexpr int icon_slot_count = 72;
constexpr int first_ico_slot = 4;
constexpr int generic_icf_slot = 71;
constexpr int last_extra_icf_slot = 70;
constexpr int default_icon_count = 6;
// Largest icon side accepted from a file.
constexpr int max_icon_side = 64;

extern IconSlot icon_slots[icon_slot_count];
// Slots in use from 4 upwards and from 71 downwards, the generic icons
// counted.
extern int16_t ico_count;
extern int16_t icf_count;

struct DefaultIcon {
    char name[13];
    int16_t slot;  // -1 once loaded
};
extern DefaultIcon default_icons[default_icon_count];

// 1, or -3 with a missing default's name in path_buffer, -4 with a damaged
// one's.  Extra icon files that cannot be read are left out.
int load_icons();
// Frees every slot's forms and empties the table.
void free_icons();
// handle: open file at 0.  1, or 0 (the file is then closed).
int read_ico_file(int handle, int slot);
// 1 with the slot filled, 0 otherwise.
int read_exe_icon(const char* path, int slot);
// header: the 40-byte bitmap information header.  colours: the colour
// count the image must have (2 to the power of its bits per pixel).
int build_icon(int handle, const uint8_t* header, int colours, int slot);
void fill_icon_block(IconRecord* record, int slot);
int claim_default_icon(const char* name);
int icon_fits_screen(int height, int colours);
// Slot of the first free .ICO place below the lowest .ICF slot, or -1.
int next_free_ico_slot();
