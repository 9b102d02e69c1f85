/*
 * Loads 1, 2 and 4 bit-per-pixel bitmap files into standard-format memory forms and draws forms on
 * the screen. load_bitmap checks both headers, allocates the form and its planes separately, and
 * has convert_rows fill them from the open file. It overwrites path_buffer and leaves its outcome
 * in bitmap_failure, which the caller reads when it gets null. To make room it can also give up
 * the current desktop picture, changing the shared picture settings.
 */
#include "imaging/bitmaps.h"

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "imaging/image_io.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"

#include "resource_names.h"

MemoryForm* current_picture;
int bitmap_failure;

constexpr int file_header_size = 14;
constexpr int bmp_signature = 0x4D42;
constexpr int16_t type_bit_image = 4;

void free_bitmap(MemoryForm* form) { free_form(form); }

MemoryForm* load_bitmap(const char* name, int replacing) {
    // Set before anything can fail, so each early return reports an unreadable file unless a later
    // step says otherwise.
    bitmap_failure = bitmap_unreadable;
    copy_text(path_buffer, start_dir, path_buffer_size);
    if (!append_text_bounded(path_buffer, name, path_buffer_size)) return nullptr;
    int handle = fio_open(path_buffer, 0);
    if (!handle) return nullptr;
    uint8_t file[file_header_size], info[info_header_size];
    if (!fio_read_exact(handle, file, file_header_size) || word_at(file) != bmp_signature ||
        !fio_read_exact(handle, info, info_header_size)) {
        fio_close(handle);
        return nullptr;
    }
    // Only the low 16 bits of width and height count; anything the plane
    // converter cannot fill, or that does not fit a form, is refused.
    int width = int16_t(word_at(info + 4));
    int height = int16_t(word_at(info + 8));
    int bpp = word_at(info + 14);
    int32_t data = int32_t(long_at(file + 10));
    // A negative height, which marks a top-down bitmap, is refused here too, because convert_rows
    // expects the bottom row first.
    if (width <= 0 || width > max_bitmap_side || height <= 0 || height > max_bitmap_side ||
        (bpp != 1 && bpp != 2 && bpp != 4) || data < file_header_size + info_header_size ||
        fio_seek(handle, data, 0) != data) {
        fio_close(handle);
        return nullptr;
    }
    // For example, 640 by 480 at 4 bits is 40 words a row, 40 * 2 * 480 * 4 = 153600 bytes.
    int32_t size = form_bytes(width, height, bpp);

    MemoryForm* form = static_cast<MemoryForm*>(fio_alloc(int32_t(sizeof(MemoryForm))));
    if (!form) {
        fio_close(handle);
        return nullptr;
    }
    if (replacing && current_picture && fio_largest_free() < size) {
        int32_t old =
            int32_t(current_picture->width_words) * 2 * current_picture->height * current_picture->planes;
        // The old picture is given up only when its own block is large enough for the new one;
        // otherwise it would be lost for nothing.
        if (old >= size) {
            // The window manager must stop drawing the old picture before
            // its memory goes; until a new one is handed over there is none.
            wm_set_backdrop(nullptr);
            free_bitmap(current_picture);
            current_picture = nullptr;
            picture_mode = 0;
            desktop_picture[0] = 0;
        }
    }
    void* bits = fio_alloc(size);
    if (!bits) {
        bitmap_failure = bitmap_no_memory;
        char what[alert_value_max + 1];
        copy_text(what, get_resource_string(str_bitmap), sizeof what);
        help_alert_text(alert_buttons(1, 1), alert_no_memory, what);
        fio_free(form);
        fio_close(handle);
        return nullptr;
    }
    init_form(form, bits, width, height, bpp);
    // Reading starts at the current file position, which the seek to data has set, so nothing may
    // move the handle in between.
    int complete = convert_rows(handle, bpp, width, height, bits, size, 0);
    fio_close(handle);
    if (!complete) {
        free_bitmap(form);
        return nullptr;
    }
    bitmap_failure = bitmap_loaded;
    return form;
}

void draw_bitmap(MemoryForm* form, int16_t x, int16_t y) {
    if (!form) return;
    // The transform works in place, so drawing changes the bits of a form still marked as
    // standard.
    if (form->standard) gr_transform_raster(form, form);
    MemoryForm screen;
    init_memory_form(&screen, nullptr, 0, 0);
    // Corners are inclusive, source first: a 32 by 16 form at (100, 50) gives 0, 0, 31, 15 and
    // 100, 50, 131, 65.
    int16_t corners[8] = {0, 0, int16_t(form->width - 1),     int16_t(form->height - 1),
                          x, y, int16_t(x + form->width - 1), int16_t(y + form->height - 1)};
    if (screen_metrics.screen_planes > 1 && form->planes == 1)
        gr_copy_raster_mono(mode_replace, corners, form, &screen, 1, 0);
    else
        gr_copy_raster(3, corners, form, &screen);
}

void convert_resource_images(int n) {
    void* address = nullptr;
    wm_resource_address(type_bit_image, int16_t(n), &address);
    BitImage* image = static_cast<BitImage*>(address);
    if (!image || !image->data) return;
    // Source and destination are the same, so the image inside the loaded resource is itself
    // overwritten.
    raster_to_device(image->data, image->width_bytes, image->data, image->width_bytes, image->height);
}
