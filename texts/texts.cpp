/*
 * Turns string numbers into alerts. The text comes either from the loaded resource file or,
 * through fetch_help_string, from the help file, and format_alert inserts values where a template
 * asks for them. Both sources pass through name_buffer and the formatted alerts are built in
 * alert_buffer, so values are copied first and the final text is built last. A negative result
 * from fetch_help_string tells the caller that a disk was asked for, and the caller then follows
 * its own alert with disk_back_alert.
 */
#include "texts/texts.h"

#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "platform/wm.h"

#include "resource_names.h"

char alert_buffer[alert_buffer_size];

static const char help_file_name[] = "TOLBHELP.RSC";

// The help file's header: 18 words; word 5 the offset of the free-string
// table, word 15 the number of strings.
constexpr int help_header_bytes = 36;
constexpr int help_string_max = 255;

// size counts the terminator and must be at least 1, because the closing zero is written in any
// case. A null source gives an empty string.
static void copy_bounded(char* to, const char* from, int size) {
    int n = 0;
    for (; from && from[n] && n < size - 1; ++n) to[n] = from[n];
    to[n] = 0;
}

char* get_resource_string(int16_t n) {
    name_buffer[0] = 0;
    void* address = nullptr;
    if (wm_resource_address(rt_free_string, n, &address) && address)
        copy_bounded(name_buffer, static_cast<const char*>(address), name_buffer_size);
    return name_buffer;
}

char* read_help_string(int16_t handle, int16_t n) {
    name_buffer[0] = 0;
    uint8_t header[help_header_bytes];
    if (fio_seek(handle, 0, 0) != 0 || !fio_read_exact(handle, header, help_header_bytes)) return name_buffer;
    // Words are stored low byte first: word 5 is bytes 10 and 11, word 15 is bytes 30 and 31. A
    // count of 0x8000 or more turns negative, and the check below then refuses every n.
    uint16_t table = uint16_t(header[10] | (header[11] << 8));
    int16_t count = int16_t(header[30] | (header[31] << 8));
    if (n < 0 || n >= count) return name_buffer;
    uint8_t entry[4];
    int32_t slot = int32_t(table) + 4 * int32_t(n);
    if (fio_seek(handle, slot, 0) != slot || !fio_read_exact(handle, entry, 4)) return name_buffer;
    uint32_t at = uint32_t(entry[0]) | (uint32_t(entry[1]) << 8) | (uint32_t(entry[2]) << 16) |
                  (uint32_t(entry[3]) << 24);
    // An offset above INT32_MAX would turn negative in the cast, so it is refused before the seek.
    if (at > uint32_t(INT32_MAX) || fio_seek(handle, int32_t(at), 0) != int32_t(at)) return name_buffer;
    if (fio_read_text(handle, name_buffer, help_string_max + 1) <= 0) name_buffer[0] = 0;
    return name_buffer;
}

int fetch_help_string(int16_t disk_text, int16_t n, char* out) {
    out[0] = 0;
    char path[start_dir_size + sizeof help_file_name];
    // At most start_dir_size - 1 characters go in, which leaves room for the file name with its
    // terminator.
    copy_bounded(path, start_dir, start_dir_size);
    int len = 0;
    while (path[len]) ++len;
    copy_bounded(path + len, help_file_name, int(sizeof help_file_name));

    int asked = 0;
    int handle;
    while ((handle = fio_open(path, 0)) == 0) {
        // Only a start folder on drive A leads to the retry alert; elsewhere a file that does not
        // open ends the fetch.
        if (start_dir[0] != 'A') return 0;
        asked = 1;
        char disk[alert_value_max + 1];
        copy_bounded(disk, get_resource_string(disk_text), sizeof disk);
        // Only Retry tries again: an alert that could not be shown (0)
        // would otherwise retry for ever.
        if (resource_alert_text(alert_buttons(1, 2), str_retry_alert, disk) != 1) return 0;
    }
    copy_bounded(out, read_help_string(int16_t(handle), n), alert_buffer_size);
    fio_close(handle);
    if (!out[0]) return 0;
    return asked ? -1 : 1;
}

// After an alert whose text needed the help disk, ask for the program's
// disk again.
static void disk_back_alert() {
    char text[alert_buffer_size];
    // Both 1 and -1 count as success here, so a disk change during this fetch does not set off
    // another alert of the same kind.
    if (fetch_help_string(str_disk_messages, alert_disk_back, text) != 0) wm_alert(alert_buttons(1, 1), text);
}

int16_t help_alert(int16_t first_word, int16_t n) {
    // While pending_refresh is set this alert is held back, so it does not come up again and
    // again. The mark is made before the text is fetched and stays even when the fetch fails.
    if (n == alert_entry_pool_full) {
        if (pending_refresh != 0) return 0;
        pending_refresh = current_window;
    }
    char text[alert_buffer_size];
    int got = fetch_help_string(str_disk_messages, n, text);
    if (got == 0) return 0;
    int16_t answer = wm_alert(first_word, text);
    if (got < 0) disk_back_alert();
    return answer;
}

void format_alert(char* out, int size, const char* templ, const char* const* values, int count,
                  int value_max) {
    if (size <= 0) return;
    int o = 0;
    int next = 0;
    auto put = [&](char c) {
        // Characters beyond size - 1 are dropped while the walk goes on, which keeps a place for
        // the terminator.
        if (o < size - 1) out[o++] = c;
    };
    for (const char* p = templ; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        // A conversion: optional 'l', then s, d or c.
        const char* q = p + 1;
        if (*q == 'l') ++q;
        if (*q != 's' && *q != 'd' && *q != 'c') {
            // An unknown conversion prints its '%' alone and the loop goes on with the next
            // character. A '%' at the very end of the template takes this way too.
            put(*p);
            continue;
        }
        p = q;
        const char* v = next < count && values[next] ? values[next] : "";
        ++next;
        int len = 0;
        while (v[len]) ++len;
        // With value_max 60, a value of 70 characters shows its first 57 and three dots, 60 in
        // all.
        int shown = len > value_max ? value_max - 3 : len;
        if (shown < 0) shown = 0;
        for (int i = 0; i < shown; ++i) {
            char c = v[i];
            if (c == '[')
                c = '(';
            else if (c == ']')
                c = ')';
            else if (c == '|')
                c = '/';
            put(c);
        }
        if (shown < len)
            for (int i = 0; i < 3; ++i) put('.');
    }
    out[o] = 0;
}

// Shows help string n as a template with the given values inserted.  The
// values are copied before the template is fetched, since they may live in
// name_buffer.
static int16_t help_alert_values(int16_t first_word, int16_t n, const char* a, const char* b, int count) {
    // One character more than is shown, so that format_alert sees the cut.
    char copies[2][alert_value_max + 2];
    const char* values[2] = {copies[0], copies[1]};
    copy_bounded(copies[0], a, sizeof copies[0]);
    copy_bounded(copies[1], b, sizeof copies[1]);
    char templ[alert_buffer_size];
    // The retry alert inside this call uses alert_buffer as well, so the final text may be put
    // there only afterwards.
    int got = fetch_help_string(str_disk_messages, n, templ);
    if (got == 0) return 0;
    format_alert(alert_buffer, alert_buffer_size, templ, values, count, alert_value_max);
    int16_t answer = wm_alert(first_word, alert_buffer);
    if (got < 0) disk_back_alert();
    return answer;
}

int16_t help_alert_text(int16_t first_word, int16_t n, const char* text) {
    return help_alert_values(first_word, n, text, nullptr, 1);
}

int16_t help_alert_text2(int16_t first_word, int16_t n, const char* a, const char* b) {
    return help_alert_values(first_word, n, a, b, 2);
}

int16_t resource_alert_text(int16_t first_word, int16_t n, const char* text) {
    char copy[resource_alert_value_max + 1];
    // Copied before get_resource_string overwrites name_buffer, where text may lie. The copy
    // already ends at 39 characters, so format_alert finds nothing to cut and adds no dots.
    copy_bounded(copy, text, sizeof copy);
    char templ[alert_buffer_size];
    copy_bounded(templ, get_resource_string(n), sizeof templ);
    const char* values[1] = {copy};
    format_alert(alert_buffer, alert_buffer_size, templ, values, 1, resource_alert_value_max);
    return wm_alert(first_word, alert_buffer);
}

void show_help(int16_t n) {
    // help_index_of_tree gives -1 for a dialog without help, and such a number shows nothing.
    if (n < 0) return;
    char text[alert_buffer_size];
    int got = fetch_help_string(str_disk_help_texts, n, text);
    if (got == 0) return;
    wm_alert(alert_buttons(1), text);
    if (got < 0) disk_back_alert();
}

int16_t help_index_of_tree(int16_t tree) {
    static const int16_t table[][2] = {
        {1, -1},  {26, -1}, {2, 43},  {3, 50},  {4, 49},  {5, -1},  {6, 46},  {8, 42},
        {9, 58},  {10, 45}, {11, 41}, {13, 57}, {14, 54}, {15, 62}, {16, 47}, {17, 55},
        {18, 56}, {20, 44}, {21, 51}, {22, 53}, {23, 86}, {24, 63}, {27, 60}, {28, 59},
        {29, 61}, {30, 52}, {31, 51}, {32, 51}, {33, 91}, {34, 90}, {35, 90},
    };
    for (const auto& e : table)
        if (e[0] == tree) return e[1];
    return -1;
}
