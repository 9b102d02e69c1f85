/*
 * Decodes little-endian values and converts bottom-up bitmap rows into planar memory forms.
 * form_bytes, init_form and convert_rows share one layout: rows of whole 16-bit words, and whole
 * planes one after another. Callers size the bits with form_bytes, clear them with init_form,
 * position the file and then call convert_rows. It reads in blocks limited by free memory and, on
 * full reads, leaves the file just after the last row.
 */
#include "imaging/image_io.h"

#include <cstdio>
#include <cstring>

#include "config/file_io.h"

const uint8_t colour_map[16] = {15, 9, 10, 11, 12, 13, 14, 8, 7, 1, 2, 3, 4, 5, 6, 0};

constexpr int max_read_block = 65535;

static void write_timing_log(int start_h, int start_m, int start_s, int start_cs);

// Built byte by byte, so neither alignment nor the machine's byte order matters: 0x34, 0x12 gives
// 0x1234.
uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t long_at(const uint8_t* p) { return uint32_t(word_at(p)) | (uint32_t(word_at(p + 2)) << 16); }

// Rows are rounded up to whole words: 33 by 10 in 4 planes is 3 * 2 * 10 * 4 = 240 bytes.
int32_t form_bytes(int width, int height, int planes) {
    int32_t words = (width + 15) / 16;
    return words * 2 * height * planes;
}

void init_form(MemoryForm* form, void* bits, int width, int height, int planes) {
    int32_t words = (width + 15) / 16;
    std::memset(bits, 0, size_t(form_bytes(width, height, planes)));
    form->address = bits;
    // The rounded width is stored, so a picture 33 wide becomes a form 48 wide.
    form->width = int16_t(words * 16);
    form->height = int16_t(height);
    form->width_words = int16_t(words);
    form->standard = 1;
    form->planes = int16_t(planes);
    form->reserved[0] = form->reserved[1] = form->reserved[2] = 0;
}

void free_form(MemoryForm* form) {
    if (!form) return;
    if (form->address) fio_free(form->address);
    fio_free(form);
}

int convert_rows(int handle, int bpp, int width, int height, void* dest, int32_t size, int log_flag) {
    if (bpp != 1 && bpp != 2 && bpp != 4) return 0;
    if (width <= 0 || height <= 0 || !dest) return 0;
    // File rows are padded to 4 bytes: 33 pixels at 4 bits are 132 bits, giving 20 bytes.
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
    // The file begins with the bottom row, so the output is filled from the last row upwards.
    for (int r = height - 1; r >= 0; --r) {
        if (rows_left_in_buffer == 0) {
            // Never asks for more than the rows left, because build_icon reads the mask from where
            // the image ends.
            int32_t want = (r + 1 < rows_per_read ? r + 1 : rows_per_read) * row_len;
            std::memset(buffer, 0, size_t(want));
            int n = fio_read(handle, buffer, int(want));
            if (n <= 0) {
                complete = 0;
                break;
            }
            // A partly read row counts as a row, its rest being zero from the memset: 50 bytes
            // with rows of 20 give 3 rows.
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
                        // The leftmost pixel is in the high bits: at 4 bits, pixel 0 is shifted by
                        // 4 and pixel 1 by 0.
                        int shift = 8 - bpp - (bit % 8);
                        value = (row[bit / 8] >> shift) & ((1 << bpp) - 1);
                    }
                    int pixel = colour_map[value];
                    for (int p = 0; p < bpp; ++p)
                        if (pixel & (1 << p)) planes[p] = uint16_t(planes[p] | (0x8000 >> i));
                }
                // Bit p of each pixel goes to plane p, and the planes lie plane_words apart.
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
    // Text that was cut short is not written.
    if (n > 0 && n < int(sizeof text)) fio_write(log, text, n);
    fio_close(log);
}
