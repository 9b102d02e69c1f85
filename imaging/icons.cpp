/*
 * Fills a table of icon slots with image and mask forms read from .ICO, .ICF and NE executable
 * files, and describes a slot for drawing. load_icons empties the table and walks the start
 * folder: default files go to fixed slots, extra icons are placed upwards from slot 5 and their
 * document icons downwards from 70, so the two ranges grow towards each other. Both file readers
 * look for the picture that suits the screen, place the file at its pixels and call build_icon,
 * which replaces a slot only once both forms are complete. On failure load_icons leaves the file
 * name concerned in path_buffer.
 */
#include "imaging/icons.h"

#include <climits>
#include <cstring>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "imaging/image_io.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"

#include "resource_names.h"

IconSlot icon_slots[icon_slot_count];
int16_t ico_count;
int16_t icf_count;

static const DefaultIcon default_icon_rows[default_icon_count] = {
    {"FLOPPY.ICO", 1}, {"HARDDRV.ICO", 0}, {"FOLDER.ICO", 3},
    {"NET.ICO", 2},    {"GENERIC.ICO", 4}, {"GENERIC.ICF", 71},
};
// Working copy of the rows above: load_icons restores it, claim_default_icon marks entries in it,
// and a slot still at 0 or more after the walk means a missing file.
DefaultIcon default_icons[default_icon_count];

// NE resource types given by number have the high bit set; 3 is the icon type.
constexpr int ne_icon_type = 0x8003;
constexpr int max_align_shift = 16;

static int screen_colours();
static MemoryForm* new_form(int width, int height, int planes, int32_t* bytes);
static void set_slot_name(int slot, const char* file_name);
static int read_icf(const char* base, int slot);

// Colours are 2 to the power of the planes, so 4 planes give 16. No planes count as 2 colours, and
// more than 8 count as 8.
static int screen_colours() {
    int planes = screen_metrics.screen_planes;
    if (planes <= 0) return 2;
    if (planes > 8) planes = 8;
    return 1 << planes;
}

// Both values must match exactly: a screen 480 lines high with 4 planes takes only icons 32 high
// in 16 colours, one of 200 lines only those 16 high.
int icon_fits_screen(int height, int colours) {
    int wanted = screen_metrics.screen_h > 300 ? 32 : 16;
    return height == wanted && colours == screen_colours();
}

// Each default can be claimed once: the row is set to -1, so a second call with the same name
// returns -1, just like an unknown name. The comparison is case-sensitive.
int claim_default_icon(const char* name) {
    for (DefaultIcon& row : default_icons)
        if (std::strcmp(row.name, name) == 0) {
            int slot = row.slot;
            if (slot < 0) return -1;
            row.slot = -1;
            return slot;
        }
    return -1;
}

// A standard-format form of width rounded up to 16 and its bits.
static MemoryForm* new_form(int width, int height, int planes, int32_t* bytes) {
    int32_t size = form_bytes(width, height, planes);
    MemoryForm* form = static_cast<MemoryForm*>(fio_alloc(int32_t(sizeof(MemoryForm))));
    if (!form) return nullptr;
    void* bits = fio_alloc(size);
    if (!bits) {
        fio_free(form);
        return nullptr;
    }
    init_form(form, bits, width, height, planes);
    *bytes = size;
    return form;
}

// The handle must stand at the first pixel row, with the mask rows following the image rows. If
// anything fails the slot keeps its former forms, and the handle is left open in either case.
int build_icon(int handle, const uint8_t* header, int colours, int slot) {
    int32_t w = int32_t(long_at(header + 4));
    // The height in the header covers image and mask together, so 64 means an icon 32 high.
    int32_t h = int32_t(long_at(header + 8)) / 2;
    int b = word_at(header + 14);
    if (w < 1 || w > max_icon_side || h < 1 || h > max_icon_side) return 0;
    if ((b != 1 && b != 2 && b != 4) || colours != (1 << b)) return 0;
    if (slot < 0 || slot >= icon_slot_count) return 0;

    int32_t image_bytes = 0, mask_bytes = 0;
    MemoryForm* image = new_form(w, h, b, &image_bytes);
    if (!image) {
        help_alert_text(alert_buttons(1, 1), alert_no_memory, "Icon image");
        return 0;
    }
    // A failure is only noted here and acted on after the mask, where both forms are freed
    // together.
    int ok = convert_rows(handle, b, w, h, image->address, image_bytes, 0);
    MemoryForm* mask = new_form(w, h, b, &mask_bytes);
    if (!mask) {
        free_form(image);
        help_alert_text(alert_buttons(1, 1), alert_no_memory, "Icon mask");
        return 0;
    }
    // The file holds one mask plane but the form has as many as the image. The rows fill the first
    // plane, which is then copied to the others: at 32 by 32 with 4 planes, 512 / 4 = 128 bytes
    // each.
    int32_t plane_bytes = mask_bytes / b;
    ok = convert_rows(handle, 1, w, h, mask->address, plane_bytes, 1) && ok;
    uint8_t* bits = static_cast<uint8_t*>(mask->address);
    for (int p = 1; p < b; ++p) std::memcpy(bits + p * plane_bytes, bits, size_t(plane_bytes));
    if (!ok) {
        free_form(image);
        free_form(mask);
        return 0;
    }
    // Safe for an empty slot as well, because free_form accepts null.
    free_form(icon_slots[slot].image_form);
    free_form(icon_slots[slot].mask_form);
    icon_slots[slot].image_form = image;
    icon_slots[slot].mask_form = mask;
    return 1;
}

// Ownership of the handle depends on the result: on success it stays open for the caller to close,
// on failure it has been closed here and must not be closed again.
int read_ico_file(int handle, int slot) {
    uint8_t head[6];
    int ok = fio_read_exact(handle, head, 6) && word_at(head + 2) == 1;
    int count = ok ? word_at(head + 4) : 0;
    uint8_t entry[16];
    int found = 0;
    for (int i = 0; ok && i < count; ++i) {
        if (!fio_read_exact(handle, entry, 16)) break;
        // Bytes 1 and 2 of a directory entry are height and colour count; the first entry that
        // suits the screen is used.
        if (icon_fits_screen(entry[1], entry[2])) {
            found = 1;
            break;
        }
    }
    if (found) {
        int32_t offset = int32_t(long_at(entry + 12));
        uint8_t header[info_header_size];
        found = offset >= 0 && fio_seek(handle, offset, 0) == offset &&
                fio_read_exact(handle, header, info_header_size);
        // The pixels follow the header and a palette of 4 bytes a colour: offset 22 with 16
        // colours gives 22 + 40 + 64 = 126. The sum is 64-bit so a huge offset cannot overflow
        // before the range test.
        int64_t pixels = int64_t(offset) + info_header_size + 4 * entry[2];
        found = found && pixels <= INT32_MAX && fio_seek(handle, int32_t(pixels), 0) == pixels &&
                build_icon(handle, header, entry[2], slot);
    }
    if (!found) fio_close(handle);
    return found;
}

// Goes from the DOS header to the NE header, its resource table and the icon records, and tries
// the first icon that suits the screen. The handle is its own and is closed on each path after a
// successful open.
int read_exe_icon(const char* path, int slot) {
    int handle = fio_open(path, 0);
    if (!handle) return 0;
    int ok = 0;
    uint8_t dos[64], ne[64], record[12], type[8], header[info_header_size];
    int32_t ne_at = 0, table = 0, at = 0;
    int shift = 0, count = 0;
    // A relocation table offset of at least 0x40 tells that a newer header may follow, with its
    // position stored at 0x3C.
    if (!fio_read_exact(handle, dos, 64) || dos[0] != 'M' || dos[1] != 'Z' || word_at(dos + 0x18) < 0x40)
        goto done;
    ne_at = int32_t(long_at(dos + 0x3C));
    if (ne_at < 64 || fio_seek(handle, ne_at, 0) != ne_at || !fio_read_exact(handle, ne, 64)) goto done;
    if (ne[0] != 'N' || ne[1] != 'E') goto done;
    // The resource table offset at 0x24 counts from the NE header, not from the start of the file.
    table = ne_at + word_at(ne + 0x24);
    if (fio_seek(handle, table, 0) != table || !fio_read_exact(handle, record, 2)) goto done;
    shift = word_at(record);
    if (shift > max_align_shift) goto done;
    // Type records until the icon type or the end mark; a short read ends
    // the walk, so a damaged table cannot loop.
    at = table + 2;
    for (;;) {
        if (fio_seek(handle, at, 0) != at || !fio_read_exact(handle, type, 8)) goto done;
        int id = word_at(type);
        if (id == 0) goto done;
        count = word_at(type + 2);
        at += 8;
        if (id == ne_icon_type) break;
        // Skips the resources of another type, 12 bytes each, to reach the next type record.
        at += 12 * count;
    }
    for (int i = 0; i < count; ++i, at += 12) {
        if (fio_seek(handle, at, 0) != at || !fio_read_exact(handle, record, 12)) goto done;
        // Offsets are stored in units of 2 to the power of shift: 0x120 with shift 4 is 0x1200.
        // With shift up to 16 the result can exceed 32 bits signed, hence the wider type.
        int64_t place = int64_t(word_at(record)) << shift;
        if (place > INT32_MAX) continue;
        int32_t offset = int32_t(place);
        if (fio_seek(handle, offset, 0) != offset || !fio_read_exact(handle, header, info_header_size))
            continue;
        int bpp = word_at(header + 14);
        if (bpp != 1 && bpp != 2 && bpp != 4) continue;
        int height = int(int32_t(long_at(header + 8)) / 2);
        if (!icon_fits_screen(height, 1 << bpp)) continue;
        int64_t pixels = int64_t(offset) + info_header_size + (4 << bpp);
        ok = pixels <= INT32_MAX && fio_seek(handle, int32_t(pixels), 0) == pixels &&
             build_icon(handle, header, 1 << bpp, slot);
        // No further icon is tried once one has matched, even if building it failed.
        break;
    }
done:
    fio_close(handle);
    return ok;
}

// Copies at most 8 characters up to the dot, "HARDDRV.ICO" becoming "HARDDRV", which leaves room
// for the terminator in name[9].
static void set_slot_name(int slot, const char* file_name) {
    int i = 0;
    for (; i < 8 && file_name[i] && file_name[i] != '.'; ++i) icon_slots[slot].name[i] = file_name[i];
    icon_slots[slot].name[i] = 0;
}

static int read_icf(const char* base, int slot) {
    char path[path_buffer_size];
    copy_text(path, start_dir, sizeof path);
    append_text_bounded(path, base, sizeof path);
    if (!append_text_bounded(path, ".ICF", sizeof path)) return 0;
    int handle = fio_open(path, 0);
    if (!handle) return 0;
    // No close is needed on this path, since read_ico_file has closed the handle.
    if (!read_ico_file(handle, slot)) return 0;
    fio_close(handle);
    icon_slots[slot].file_kind = 0;
    copy_text(icon_slots[slot].name, base, sizeof icon_slots[slot].name);
    return 1;
}

void free_icons() {
    for (IconSlot& s : icon_slots) {
        free_form(s.image_form);
        free_form(s.mask_form);
        s = IconSlot{};
    }
    ico_count = icf_count = 0;
}

int load_icons() {
    free_icons();
    std::memcpy(default_icons, default_icon_rows, sizeof default_icons);
    // Until a companion .ICF is found, slots 0 to 3 refer to themselves and the others to the
    // generic document icon.
    for (int i = 0; i < icon_slot_count; ++i) icon_slots[i].doc_slot = uint8_t(i < 4 ? i : generic_icf_slot);
    fio_select_drive(start_drive);
    fio_change_dir(start_dir);

    uint8_t record[search_record_size];
    char pattern[path_buffer_size];
    copy_text(pattern, start_dir, sizeof pattern);
    append_text_bounded(pattern, "*.ICO", sizeof pattern);
    int found = fio_find_first(pattern, 0, record);
    if (!found) {
        copy_text(path_buffer, "FLOPPY.ICO", path_buffer_size);
        return -3;
    }
    int extra_ico = 0, extra_icf = 0;
    char damaged[13] = "";
    // Slots 5 to 70 are 66 places, so a pass starts only with at most 65 extras in use and at
    // least one place free.
    for (; found && extra_ico + extra_icf + 6 < icon_slot_count; found = fio_find_next(record)) {
        char name[13];
        copy_text(name, reinterpret_cast<char*>(record + search_name_offset), sizeof name);
        char path[path_buffer_size];
        copy_text(path, start_dir, sizeof path);
        append_text_bounded(path, name, sizeof path);
        int handle = fio_open(path, 0);
        // Claimed even when the file did not open, so that a default is reported as damaged and
        // not as missing.
        int slot = claim_default_icon(name);
        int claimed = slot >= 0;
        if (!handle) {
            if (claimed && !damaged[0]) copy_text(damaged, name, sizeof damaged);
            continue;
        }
        // Taken before slot is reassigned: only the generic icon and the extra ones look for a
        // companion .ICF.
        int wants_doc = slot < 0 || slot == first_ico_slot;
        if (slot < 0) {
            slot = first_ico_slot + extra_ico + 1;
            ++extra_ico;
        }
        if (read_ico_file(handle, slot)) {
            set_slot_name(slot, name);
            icon_slots[slot].file_kind = 1;
            fio_close(handle);
            if (wants_doc) {
                char base[9];
                copy_text(base, icon_slots[slot].name, sizeof base);
                if (slot == first_ico_slot) {
                    // GENERIC.ICF does not match the *.ICO search, so its row is claimed here;
                    // left unclaimed, it would be reported missing at the end.
                    if (read_icf(base, generic_icf_slot)) claim_default_icon("GENERIC.ICF");
                } else if (slot < last_extra_icf_slot - extra_icf) {
                    // The .ICF place must stay above every .ICO slot in use.
                    int doc = last_extra_icf_slot - extra_icf;
                    // When the companion cannot be read, doc_slot stays at the generic one and the
                    // place is kept for the next.
                    if (read_icf(base, doc)) {
                        icon_slots[slot].doc_slot = uint8_t(doc);
                        ++extra_icf;
                    }
                }
            }
        } else if (claimed) {
            if (!damaged[0]) copy_text(damaged, name, sizeof damaged);
        } else {
            // The slot stays free for the next extra icon.
            --extra_ico;
        }
    }
    // A damaged default is reported before a missing one, and only the first damaged name is kept.
    if (damaged[0]) {
        copy_text(path_buffer, damaged, path_buffer_size);
        return -4;
    }
    for (const DefaultIcon& row : default_icons)
        if (row.slot >= 0) {
            copy_text(path_buffer, row.name, path_buffer_size);
            return -3;
        }
    // The generic icons add one to each count. After a failed load both counts stay 0, although
    // slots already read keep their forms until free_icons.
    ico_count = int16_t(extra_ico + 1);
    icf_count = int16_t(extra_icf + 1);
    return 1;
}

// With ico_count 3 and icf_count 2 the candidate is slot 7 and the lowest .ICF slot is 70, so 7 is
// returned.
int next_free_ico_slot() {
    int slot = first_ico_slot + ico_count;
    int lowest_icf = icon_slot_count - icf_count;
    return slot < lowest_icf ? slot : -1;
}

// The record borrows the slot's forms, so it must not be used after they are freed or replaced. A
// slot out of range leaves the record untouched.
void fill_icon_block(IconRecord* record, int slot) {
    if (slot < 0 || slot >= icon_slot_count) return;
    const IconSlot& s = icon_slots[slot];
    int16_t cell_w = desktop_grid.icon_cell_w;
    int16_t image_w = s.image_form ? s.image_form->width : 0;
    int16_t image_h = s.image_form ? s.image_form->height : 0;
    record->mask = s.mask_form;
    record->image = s.image_form;
    record->char_word = 0x1000;
    record->char_x = 0;
    record->char_y = 0;
    // Centres the image in the cell: width 32 in a cell of 80 starts at 24.
    record->icon_x = int16_t((cell_w - image_w) / 2);
    record->icon_y = 1;
    record->icon_w = image_w;
    record->icon_h = image_h;
    record->text_x = 0;
    record->text_y = int16_t(image_h + 2);
    record->text_w = cell_w;
    record->text_h = screen_metrics.small_cell_h;
}
