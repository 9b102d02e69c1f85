#include "imaging/icons.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"

#include "resource_names.h"

IconSlot icon_slots[icon_slot_count];
int16_t ico_count;
int16_t icf_count;

const uint8_t colour_map[16] = {15, 9, 10, 11, 12, 13, 14, 8, 7, 1, 2, 3, 4, 5, 6, 0};

static const DefaultIcon default_icon_rows[default_icon_count] = {
    {"FLOPPY.ICO", 1}, {"HARDDRV.ICO", 0}, {"FOLDER.ICO", 3},
    {"NET.ICO", 2},    {"GENERIC.ICO", 4}, {"GENERIC.ICF", 71},
};
DefaultIcon default_icons[default_icon_count];

constexpr int info_header_size = 40;
constexpr int max_read_block = 65535;
constexpr int ne_icon_type = 0x8003;
constexpr int max_align_shift = 16;

static uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
static uint32_t long_at(const uint8_t* p) { return uint32_t(word_at(p)) | (uint32_t(word_at(p + 2)) << 16); }
static int read_exact(int handle, void* buffer, int count) {
    return fio_read(handle, buffer, count) == count;
}
static int screen_colours();
static MemoryForm* new_form(int width, int height, int planes, int32_t* bytes);
static void free_form(MemoryForm* form);
static void set_slot_name(int slot, const char* file_name);
static int read_icf(const char* base, int slot);
static void write_timing_log(int start_h, int start_m, int start_s, int start_cs);

static int screen_colours() {
    int planes = screen_metrics.screen_planes;
    if (planes <= 0) return 2;
    if (planes > 8) planes = 8;
    return 1 << planes;
}

int icon_fits_screen(int height, int colours) {
    int wanted = screen_metrics.screen_h > 300 ? 32 : 16;
    return height == wanted && colours == screen_colours();
}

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
    int32_t words = (width + 15) / 16;
    int32_t size = words * 2 * height * planes;
    MemoryForm* form = static_cast<MemoryForm*>(fio_alloc(int32_t(sizeof(MemoryForm))));
    if (!form) return nullptr;
    void* bits = fio_alloc(size);
    if (!bits) {
        fio_free(form);
        return nullptr;
    }
    std::memset(bits, 0, size_t(size));
    form->address = bits;
    form->width = int16_t(words * 16);
    form->height = int16_t(height);
    form->width_words = int16_t(words);
    form->standard = 1;
    form->planes = int16_t(planes);
    form->reserved[0] = form->reserved[1] = form->reserved[2] = 0;
    *bytes = size;
    return form;
}

static void free_form(MemoryForm* form) {
    if (!form) return;
    if (form->address) fio_free(form->address);
    fio_free(form);
}

int convert_rows(int handle, int bpp, int width, int height, void* dest, int32_t size, int log_flag) {
    if (bpp != 1 && bpp != 2 && bpp != 4) return 0;
    if (width <= 0 || height <= 0 || !dest) return 0;
    int32_t row_len = ((int32_t(width) * bpp + 31) / 32) * 4;
    int32_t words_per_row = (width + 15) / 16;
    int32_t plane_words = size / bpp / 2;
    // Every row must fit its plane: otherwise the form is too small.
    if (row_len > max_read_block || words_per_row * height > plane_words) return 0;

    int32_t room = fio_largest_free();
    if (room > max_read_block) room = max_read_block;
    int32_t rows_per_read = room / row_len;
    if (rows_per_read > height) rows_per_read = height;
    if (rows_per_read < 1) return 0;
    uint8_t* buffer = static_cast<uint8_t*>(fio_alloc(rows_per_read * row_len));
    if (!buffer) return 0;

    int timing = 0;
    int sh = 0, sm = 0, ss = 0, scs = 0;
    if (height > 200 && fio_exists("D:\\CVTTIME")) {
        timing = 1;
        fio_time_of_day(&sh, &sm, &ss, &scs);
    }

    uint16_t* out = static_cast<uint16_t*>(dest);
    int32_t rows_left_in_buffer = 0;
    uint8_t* row = buffer;
    int complete = 1;
    for (int r = height - 1; r >= 0; --r) {
        if (rows_left_in_buffer == 0) {
            int32_t want = (r + 1 < rows_per_read ? r + 1 : rows_per_read) * row_len;
            std::memset(buffer, 0, size_t(want));
            int n = fio_read(handle, buffer, int(want));
            if (n <= 0) {
                complete = 0;
                break;
            }
            rows_left_in_buffer = (n + row_len - 1) / row_len;
            row = buffer;
        }
        if (bpp == 1) {
            uint16_t* line = out + r * words_per_row;
            for (int32_t w = 0; w < words_per_row; ++w)
                line[w] = uint16_t((row[2 * w] << 8) | row[2 * w + 1]);
        } else {
            for (int32_t g = 0; g < words_per_row; ++g) {
                uint16_t planes[4] = {0, 0, 0, 0};
                for (int i = 0; i < 16; ++i) {
                    int x = int(g * 16 + i);
                    int value = 0;
                    if (x < width) {
                        int bit = x * bpp;
                        int shift = 8 - bpp - (bit % 8);
                        value = (row[bit / 8] >> shift) & ((1 << bpp) - 1);
                    }
                    int pixel = colour_map[value];
                    for (int p = 0; p < bpp; ++p)
                        if (pixel & (1 << p)) planes[p] = uint16_t(planes[p] | (0x8000 >> i));
                }
                for (int p = 0; p < bpp; ++p) out[plane_words * p + r * words_per_row + g] = planes[p];
            }
        }
        row += row_len;
        --rows_left_in_buffer;
    }
    fio_free(buffer);
    if (timing && !log_flag) write_timing_log(sh, sm, ss, scs);
    return complete;
}

static void write_timing_log(int start_h, int start_m, int start_s, int start_cs) {
    int h, m, s, cs;
    fio_time_of_day(&h, &m, &s, &cs);
    int log = fio_open("D:\\CVTTIME", 2);
    if (!log) return;
    char text[64];
    int n = snprintf(text, sizeof text, "Stop>  %2d:%2d:%2d.%2d\nStart> %2d:%2d:%2d.%2d\n", h, m, s, cs,
                     start_h, start_m, start_s, start_cs);
    if (n > 0 && n < int(sizeof text)) fio_write(log, text, n);
    fio_close(log);
}

int build_icon(int handle, const uint8_t* header, int colours, int slot) {
    int32_t w = int32_t(long_at(header + 4));
    int32_t h = int32_t(long_at(header + 8)) / 2;
    int b = word_at(header + 14);
    if (w < 1 || w > max_icon_side || h < 1 || h > max_icon_side) return 0;
    if ((b != 1 && b != 2 && b != 4) || colours != (1 << b)) return 0;
    if (slot < 0 || slot >= icon_slot_count) return 0;

    int32_t image_bytes = 0, mask_bytes = 0;
    MemoryForm* image = new_form(w, h, b, &image_bytes);
    if (!image) {
        help_alert_text(0x0101, alert_no_memory, "Icon image");
        return 0;
    }
    int ok = convert_rows(handle, b, w, h, image->address, image_bytes, 0);
    MemoryForm* mask = new_form(w, h, b, &mask_bytes);
    if (!mask) {
        free_form(image);
        help_alert_text(0x0101, alert_no_memory, "Icon mask");
        return 0;
    }
    int32_t plane_bytes = mask_bytes / b;
    ok = convert_rows(handle, 1, w, h, mask->address, plane_bytes, 1) && ok;
    uint8_t* bits = static_cast<uint8_t*>(mask->address);
    for (int p = 1; p < b; ++p) std::memcpy(bits + p * plane_bytes, bits, size_t(plane_bytes));
    if (!ok) {
        free_form(image);
        free_form(mask);
        return 0;
    }
    free_form(icon_slots[slot].image_form);
    free_form(icon_slots[slot].mask_form);
    icon_slots[slot].image_form = image;
    icon_slots[slot].mask_form = mask;
    return 1;
}

int read_ico_file(int handle, int slot) {
    uint8_t head[6];
    int ok = read_exact(handle, head, 6) && word_at(head + 2) == 1;
    int count = ok ? word_at(head + 4) : 0;
    uint8_t entry[16];
    int found = 0;
    for (int i = 0; ok && i < count; ++i) {
        if (!read_exact(handle, entry, 16)) break;
        if (icon_fits_screen(entry[1], entry[2])) {
            found = 1;
            break;
        }
    }
    if (found) {
        int32_t offset = int32_t(long_at(entry + 12));
        uint8_t header[info_header_size];
        found = offset >= 0 && fio_seek(handle, offset, 0) == offset &&
                read_exact(handle, header, info_header_size);
        int64_t pixels = int64_t(offset) + info_header_size + 4 * entry[2];
        found = found && pixels <= INT32_MAX && fio_seek(handle, int32_t(pixels), 0) == pixels &&
                build_icon(handle, header, entry[2], slot);
    }
    if (!found) fio_close(handle);
    return found;
}

int read_exe_icon(const char* path, int slot) {
    int handle = fio_open(path, 0);
    if (!handle) return 0;
    int ok = 0;
    uint8_t dos[64], ne[64], record[12], type[8], header[info_header_size];
    int32_t ne_at = 0, table = 0, at = 0;
    int shift = 0, count = 0;
    if (!read_exact(handle, dos, 64) || dos[0] != 'M' || dos[1] != 'Z' || word_at(dos + 0x18) < 0x40)
        goto done;
    ne_at = int32_t(long_at(dos + 0x3C));
    if (ne_at < 64 || fio_seek(handle, ne_at, 0) != ne_at || !read_exact(handle, ne, 64)) goto done;
    if (ne[0] != 'N' || ne[1] != 'E') goto done;
    table = ne_at + word_at(ne + 0x24);
    if (fio_seek(handle, table, 0) != table || !read_exact(handle, record, 2)) goto done;
    shift = word_at(record);
    if (shift > max_align_shift) goto done;
    // Type records until the icon type or the end mark; a short read ends
    // the walk, so a damaged table cannot loop.
    at = table + 2;
    for (;;) {
        if (fio_seek(handle, at, 0) != at || !read_exact(handle, type, 8)) goto done;
        int id = word_at(type);
        if (id == 0) goto done;
        count = word_at(type + 2);
        at += 8;
        if (id == ne_icon_type) break;
        at += 12 * count;
    }
    for (int i = 0; i < count; ++i, at += 12) {
        if (fio_seek(handle, at, 0) != at || !read_exact(handle, record, 12)) goto done;
        int64_t place = int64_t(word_at(record)) << shift;
        if (place > INT32_MAX) continue;
        int32_t offset = int32_t(place);
        if (fio_seek(handle, offset, 0) != offset || !read_exact(handle, header, info_header_size)) continue;
        int bpp = word_at(header + 14);
        if (bpp != 1 && bpp != 2 && bpp != 4) continue;
        int height = int(int32_t(long_at(header + 8)) / 2);
        if (!icon_fits_screen(height, 1 << bpp)) continue;
        int64_t pixels = int64_t(offset) + info_header_size + (4 << bpp);
        ok = pixels <= INT32_MAX && fio_seek(handle, int32_t(pixels), 0) == pixels &&
             build_icon(handle, header, 1 << bpp, slot);
        break;
    }
done:
    fio_close(handle);
    return ok;
}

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
    while (found && extra_ico + extra_icf + 6 < icon_slot_count) {
        char name[13];
        copy_text(name, reinterpret_cast<char*>(record + search_name_offset), sizeof name);
        char path[path_buffer_size];
        copy_text(path, start_dir, sizeof path);
        append_text_bounded(path, name, sizeof path);
        int handle = fio_open(path, 0);
        if (!handle) break;
        int slot = claim_default_icon(name);
        int claimed = slot >= 0;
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
                    if (read_icf(base, generic_icf_slot)) claim_default_icon("GENERIC.ICF");
                } else if (slot < last_extra_icf_slot - extra_icf) {
                    // The .ICF place must stay above every .ICO slot in use.
                    int doc = last_extra_icf_slot - extra_icf;
                    if (read_icf(base, doc)) {
                        icon_slots[slot].doc_slot = uint8_t(doc);
                        ++extra_icf;
                    }
                }
            }
        } else if (claimed) {
            // A default that cannot be read counts as missing.
            for (DefaultIcon& row : default_icons)
                if (std::strcmp(row.name, name) == 0) row.slot = int16_t(slot);
        }
        found = fio_find_next(record);
    }
    for (const DefaultIcon& row : default_icons)
        if (row.slot >= 0) {
            copy_text(path_buffer, row.name, path_buffer_size);
            return -3;
        }
    ico_count = int16_t(extra_ico + 1);
    icf_count = int16_t(extra_icf + 1);
    return 1;
}

int next_free_ico_slot() {
    int slot = first_ico_slot + ico_count;
    int lowest_icf = icon_slot_count - icf_count;
    return slot < lowest_icf ? slot : -1;
}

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
    record->icon_x = int16_t((cell_w - image_w) / 2);
    record->icon_y = 1;
    record->icon_w = image_w;
    record->icon_h = image_h;
    record->text_x = 0;
    record->text_y = int16_t(image_h + 2);
    record->text_w = cell_w;
    record->text_h = screen_metrics.small_cell_h;
}
