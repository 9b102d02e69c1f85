/*
 * Finds, opens and edits text files made of bracketed sections and key=value lines.
 * open_config_file builds the path in path_buffer and leaves the outcome in config_open_result;
 * find_section then turns a name into the offset of the section's body, and find_key turns that
 * into the offset of a value. Both leave the file position at what they found, which the readers
 * rely on. A value is changed by writing a whole new file beside the old one and swapping them.
 * record_start_dir has to run first, since start_dir is the folder used when the configuration
 * variable is unset.
 */
#include "config/settings.h"

#include <cstring>

#include "config/file_io.h"
#include "platform/wm.h"
#include "texts/texts.h"

char name_buffer[name_buffer_size];
char path_buffer[path_buffer_size];
int16_t start_drive;
char start_dir[start_dir_size];
// While nonzero, set_profile_value changes the pending-launch copy of the settings file, not the
// file itself.
uint8_t launch_pending;
uint8_t config_open_result;
int config_open_dos_error;

// Searches look through a window of this many bytes, refilled line by line.
constexpr int search_window = 255;
constexpr int copy_block = 512;
constexpr int value_read = 256;

static const char* find_bytes(const char* hay, int hay_len, const char* needle, int needle_len);
static int copy_range(int target, int source, int32_t from, int32_t to);
static int write_all(int handle, const char* text, int n);
static int config_directory(char* out, int size);
static int ends_in_backslash(const char* s);
static int ends_in_line_end(int handle);

void copy_text(char* to, const char* from, int size) {
    if (size <= 0) return;
    int i = 0;
    if (from)
        for (; i < size - 1 && from[i]; ++i) to[i] = from[i];
    to[i] = 0;
}

// Returns 0 when the text was cut, with as much kept as fits: "DEFGH" onto "ABC" in 8 bytes leaves
// "ABCDEFG". A buffer with no terminator within size is left as it is.
int append_text_bounded(char* to, const char* from, int size) {
    int n = int(strnlen(to, size_t(size)));
    if (n >= size) return 0;
    int i = 0;
    for (; from[i]; ++i) {
        if (n + i >= size - 1) {
            to[n + i] = 0;
            return 0;
        }
        to[n + i] = from[i];
    }
    to[n + i] = 0;
    return 1;
}

// A backslash that is the second byte of a double-byte character is not one.
static int ends_in_backslash(const char* s) {
    int state = 0;
    int last_single_backslash = 0;
    for (int i = 0; s[i]; ++i) {
        state = fio_dbcs_state(uint8_t(s[i]), state);
        last_single_backslash = (state == 0 && s[i] == '\\');
    }
    return last_single_backslash;
}

void record_start_dir() {
    // A new start of the shell: nothing is waiting to be run yet.
    launch_pending = 0;
    start_drive = int16_t(fio_current_drive());
    char dir[start_dir_size];
    if (!fio_current_dir(start_drive + 1, dir, sizeof dir)) dir[0] = 0;
    start_dir[0] = char('A' + start_drive);
    start_dir[1] = ':';
    start_dir[2] = '\\';
    start_dir[3] = 0;
    const char* d = dir;
    if (*d == '\\') ++d;
    // One byte less than the buffer, so the closing backslash still fits.
    append_text_bounded(start_dir, d, start_dir_size - 1);
    if (!ends_in_backslash(start_dir)) append_text_bounded(start_dir, "\\", start_dir_size);
}

// Value of the configuration variable (one leading '=' skipped), else
// start_dir; cut to the buffer.  1 when the variable was set.
static int config_directory(char* out, int size) {
    char variable[64];
    copy_text(variable, get_resource_string(str_config_variable), sizeof variable);
    char* value = nullptr;
    if (variable[0]) wm_shell_environment(&value, variable);
    // A value of just '=' counts as unset.
    if (!value || !value[0] || (value[0] == '=' && !value[1])) {
        copy_text(out, start_dir, size);
        return 0;
    }
    if (value[0] == '=') ++value;
    copy_text(out, value, size);
    return 1;
}

// name comes in as a bare file name and goes out as a full path, so it needs path_buffer_size
// bytes. The path is left there even when the file does not exist, which lets open_config_file
// create it.
int locate_config_file(char* name) {
    char file[16];
    copy_text(file, name, sizeof file);
    char dir[path_buffer_size];
    config_directory(dir, sizeof dir);
    copy_text(name, dir, path_buffer_size);
    if (!ends_in_backslash(name)) append_text_bounded(name, "\\", path_buffer_size);
    if (!append_text_bounded(name, file, path_buffer_size)) return 0;
    return fio_exists(name);
}

int open_config_file(uint16_t flags, int file_id, int mode) {
    if (file_id == file_help)
        copy_text(name_buffer, "TOLBHELP.RSC", name_buffer_size);
    else
        get_resource_string(file_id);
    // The pending-launch copy: everything from the last '.' becomes ".$$$".
    if (flags & cfg_pending) {
        char* dot = strrchr(name_buffer, '.');
        // The 5 bytes are the four characters and the terminator, so the buffer needs room for
        // them from the dot on.
        if (dot && dot - name_buffer + 5 <= name_buffer_size) std::memcpy(dot, ".$$$", 5);
    }
    int found;
    if (file_id == file_settings || file_id == file_tasks) {
        copy_text(path_buffer, name_buffer, 13);
        found = locate_config_file(path_buffer);
    } else {
        copy_text(path_buffer, start_dir, path_buffer_size);
        if (!append_text_bounded(path_buffer, name_buffer, path_buffer_size)) return 0;
        found = wm_shell_find(path_buffer) != 0;
    }
    config_open_result = cfg_missing;
    config_open_dos_error = 0;
    if (found) {
        // Nothing is opened here, so the result stays cfg_missing and the handle 0, whether or not
        // the delete worked.
        if (flags & cfg_delete) {
            fio_delete(path_buffer);
            return 0;
        }
        int h = fio_open(path_buffer, mode);
        if (!h) {
            config_open_result = cfg_unreadable;
            // Read at once, since the next DOS call replaces the registers it comes from.
            config_open_dos_error = fio_last_error();
            return 0;
        }
        uint32_t size = 0;
        int capped = file_id == file_settings || file_id == file_tasks;
        if (capped && (!fio_size(h, &size) || size > config_file_cap)) {
            fio_close(h);
            config_open_result = cfg_too_large;
            return 0;
        }
        config_open_result = cfg_opened;
        return h;
    }
    if (flags & cfg_create) {
        int h = fio_create(path_buffer);
        if (h) config_open_result = cfg_opened;
        return h;
    }
    return 0;
}

// Asks again only when the failure changes: missing, then missing again returns 0 without a second
// alert, while missing, then unreadable asks once more. A file that is too large is reported at
// once and not retried.
int open_config_file_retry(uint16_t flags, int file_id, int mode, int text_id) {
    int asked = 0;
    uint8_t last_result = cfg_opened;
    int last_error = 0;
    for (;;) {
        int h = open_config_file(flags, file_id, mode);
        if (h) return h;
        if (config_open_result == cfg_too_large) {
            char path[path_buffer_size];
            copy_text(path, path_buffer, sizeof path);
            help_alert_text(alert_buttons(1), alert_file_too_large, path);
            return 0;
        }
        if (asked && config_open_result == last_result && config_open_dos_error == last_error) return 0;
        asked = 1;
        last_result = config_open_result;
        last_error = config_open_dos_error;
        if (resource_alert_text(alert_buttons(1, 2), str_retry_alert, get_resource_string(text_id)) == 2)
            return 0;
    }
}

static const char* find_bytes(const char* hay, int hay_len, const char* needle, int needle_len) {
    if (needle_len <= 0 || needle_len > hay_len) return nullptr;
    for (int i = 0; i + needle_len <= hay_len; ++i)
        if (hay[i] == needle[0] && std::memcmp(hay + i, needle, size_t(needle_len)) == 0) return hay + i;
    return nullptr;
}

// Returns the offset from the position at the call, not from the file's start, and leaves the file
// at the match. On -1 the position is wherever reading stopped.
int32_t find_text(int handle, const char* text) {
    int32_t p0 = fio_seek(handle, 0, 1);
    if (p0 < 0) return -1;
    int text_len = int(strlen(text));
    if (text_len <= 0 || text_len > search_window) return -1;
    // The window keeps the last text_len - 1 bytes at each refill, so a
    // match across two reads is found and a line may be of any length.
    char window[search_window];
    int len = 0;
    int32_t o = 0;
    for (;;) {
        int n = fio_read(handle, window + len, search_window - len);
        if (n <= 0) return -1;
        len += n;
        const char* hit = find_bytes(window, len, text, text_len);
        if (hit) {
            int32_t at = o + int32_t(hit - window);
            fio_seek(handle, p0 + at, 0);
            return at;
        }
        // With a 5-byte text, a full window keeps its last 4 bytes and o grows by 251; the next
        // read can fill the other 251.
        int keep = text_len - 1 < len ? text_len - 1 : len;
        if (o > INT32_MAX - search_window) return -1;
        o += len - keep;
        std::memmove(window, window + len - keep, size_t(keep));
        len = keep;
    }
}

int32_t find_line_start(int handle, const char* text) {
    int32_t p0 = fio_seek(handle, 0, 1);
    if (p0 < 0) return -1;
    int32_t from = 0;
    for (;;) {
        int32_t at = find_text(handle, text);
        if (at < 0) return -1;
        at += from;
        // Serves when the match is the file's first byte and has none before it, so that it counts
        // as a line start.
        char before = '\n';
        if (p0 + at > 0) {
            fio_seek(handle, p0 + at - 1, 0);
            if (fio_read(handle, &before, 1) != 1) return -1;
        }
        if (before == '\n' || before == '\r') {
            fio_seek(handle, p0 + at, 0);
            return at;
        }
        // find_text counts from where it starts, so from is added back: in "x[A]\r\n[A]" the hit
        // at 1 is refused, the search goes on from 2, finds 4, and gives 6.
        from = at + 1;
        if (fio_seek(handle, p0 + from, 0) < 0) return -1;
    }
}

// Returns the bytes up to the start of the next line and leaves the position there; CR, LF and CR
// LF all end a line. -1 when the file ends before a line end.
int32_t skip_line(int handle) {
    char block[copy_block];
    int32_t o = 0;
    int after_cr = 0;
    for (;;) {
        int n = fio_read(handle, block, copy_block);
        if (n <= 0) return after_cr ? o : -1;
        for (int i = 0; i < n; ++i) {
            int lf = block[i] == '\n';
            // The byte after a CR shows whether an LF belongs to it, also when that byte is in the
            // next block. In "AB\r\nC" i is 3 and n is 5: the seek is -2 + 1, and 4 is returned.
            if (after_cr) {
                fio_seek(handle, -int32_t(n - i) + lf, 1);
                return o + i + lf;
            }
            if (lf) {
                fio_seek(handle, -int32_t(n - i - 1), 1);
                return o + i + 1;
            }
            if (block[i] == '\r') after_cr = 1;
        }
        if (o > INT32_MAX - copy_block) return -1;
        o += n;
    }
}

int32_t find_section(int handle, const char* name) {
    char header[value_read + 2];
    header[0] = '[';
    copy_text(header + 1, name, value_read - 1);
    append_text_bounded(header, "]", sizeof header);
    if (fio_seek(handle, 0, 0) < 0) return -1;
    int32_t at = find_line_start(handle, header);
    if (at < 0) return -1;
    fio_seek(handle, at, 0);
    int32_t rest = skip_line(handle);
    // A header that is the file's last line, with no line end, has its empty body at the end of
    // the file.
    if (rest < 0) return fio_seek(handle, 0, 2);
    fio_seek(handle, at + rest, 0);
    return at + rest;
}

int32_t find_key(int handle, int32_t body, const char* key) {
    if (fio_seek(handle, body, 0) < 0) return -1;
    // The first line starting with '[' ends the section; -1 means it runs to the end of the file,
    // so no limit is checked.
    int32_t next = find_line_start(handle, "[");
    char text[value_read + 1];
    copy_text(text, key, value_read - 1);
    append_text_bounded(text, "=", sizeof text);
    fio_seek(handle, body, 0);
    int32_t k = find_text(handle, text);
    if (k < 0) return -1;
    if (next >= 0 && k > next) return -1;
    fio_seek(handle, body + k, 0);
    char line[value_read];
    int n = fio_read(handle, line, value_read);
    for (int i = 0; i < n; ++i)
        if (line[i] == '=') {
            // k is relative to body and i to the key: body 20, k 10 and '=' at 5 give 36, the byte
            // after '='.
            int32_t v = body + k + i + 1;
            fio_seek(handle, v, 0);
            return v;
        }
    return -1;
}

static int write_all(int handle, const char* text, int n) { return fio_write(handle, text, n) == n; }

int write_section_header(int handle, const char* name) {
    char line[value_read + 4];
    line[0] = '[';
    copy_text(line + 1, name, value_read);
    append_text_bounded(line, "]\r\n", sizeof line);
    return write_all(handle, line, int(strlen(line))) ? 0 : -2;
}

int write_key_value(int handle, const char* key, const char* value) {
    char line[2 * value_read + 4];
    copy_text(line, key, value_read);
    append_text_bounded(line, "=", sizeof line);
    // Two bytes are held back so that a long value is cut rather than the line end.
    append_text_bounded(line, value, int(sizeof line) - 2);
    append_text_bounded(line, "\r\n", sizeof line);
    return write_all(handle, line, int(strlen(line))) ? 0 : -2;
}

// Copies source bytes [from, to) to the target's position; to = -1 runs to
// the end of the source.
static int copy_range(int target, int source, int32_t from, int32_t to) {
    if (fio_seek(source, from, 0) != from) return 0;
    char block[copy_block];
    int32_t left = to < 0 ? INT32_MAX : to - from;
    while (left > 0) {
        int want = left < copy_block ? int(left) : copy_block;
        int n = fio_read(source, block, want);
        if (n < 0) return 0;
        // Writing makes file_io put the source's DOS position back and drop its copy, so the next
        // read carries on from the right byte.
        if (n > 0 && !write_all(target, block, n)) return 0;
        left -= n;
        if (n < want) break;
    }
    return 1;
}

int copy_remainder(int target, int source) {
    char block[copy_block];
    int ok = 1;
    for (;;) {
        int n = fio_read(source, block, copy_block);
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n > 0 && !write_all(target, block, n)) {
            ok = 0;
            break;
        }
        if (n < copy_block) break;
    }
    // Whatever the target held beyond the copied bytes is cut off. This has to come before the
    // rewind, since the cut is made at the present position.
    if (!fio_truncate(target)) ok = 0;
    fio_seek(target, 0, 0);
    fio_seek(source, 0, 0);
    return ok;
}

// Writes the header, copies the rest of the old file behind it, then cuts the new file where the
// next section starts. new_handle has to allow reading too and must not hold the section yet, as
// find_section takes the first one of that name.
int copy_section(const char* name, int old_handle, int new_handle) {
    char section[value_read];
    copy_text(section, name, sizeof section);
    // With the old file at its end nothing is copied, so a section it lacks becomes an empty one.
    if (find_section(old_handle, section) < 0) fio_seek(old_handle, 0, 2);
    // A header after a last line without its end would be part of it.
    if (!ends_in_line_end(new_handle) && !write_all(new_handle, "\r\n", 2)) return 0;
    if (write_section_header(new_handle, section) != 0) return 0;
    if (!copy_remainder(new_handle, old_handle)) return 0;
    int32_t body = find_section(new_handle, section);
    if (body >= 0) {
        int32_t next = find_line_start(new_handle, "[");
        if (next >= 0) {
            fio_seek(new_handle, body + next, 0);
            if (!fio_truncate(new_handle)) return 0;
        }
    }
    fio_seek(new_handle, 0, 2);
    return 1;
}

int get_profile_value(int file_id, const char* section, const char* key, char* buffer, int size) {
    // Copied first, since opening overwrites name_buffer and path_buffer, which the arguments may
    // point into.
    char s[value_read], k[value_read];
    copy_text(s, section, sizeof s);
    copy_text(k, key, sizeof k);
    int h = open_config_file_retry(cfg_open, file_id, 0, str_disk_shell_file);
    if (!h) return -1;
    return get_value_in(h, s, k, buffer, size);
}

// Closes the handle whatever the result. -2 is no section, -3 no key; buffer is written only on 0.
int get_value_in(int handle, const char* section, const char* key, char* buffer, int size) {
    int result = -2;
    int32_t body = find_section(handle, section);
    if (body >= 0) {
        result = -3;
        if (find_key(handle, body, key) >= 0) {
            char value[value_read + 1];
            fio_read_line(handle, value, sizeof value);
            copy_text(buffer, value, size);
            result = 0;
        }
    }
    fio_close(handle);
    return result;
}

// Leaves the position at the end.
static int ends_in_line_end(int handle) {
    int32_t end = fio_seek(handle, 0, 2);
    if (end <= 0) return 1;
    char c = 0;
    fio_seek(handle, end - 1, 0);
    return fio_read(handle, &c, 1) == 1 && (c == '\n' || c == '\r');
}

int set_profile_value(int file_id, const char* section, const char* key, const char* value) {
    char s[value_read], k[value_read], v[value_read];
    copy_text(s, section, sizeof s);
    copy_text(k, key, sizeof k);
    copy_text(v, value, sizeof v);
    uint16_t flags = cfg_open;
    if (file_id == file_settings && launch_pending) flags |= cfg_pending;
    if (file_id == file_tasks) flags |= cfg_create;
    int h = open_config_file_retry(flags, file_id, 0, str_disk_shell_file);
    if (!h) return -1;
    char target[path_buffer_size];
    copy_text(target, path_buffer, sizeof target);
    int result = set_value_in(h, target, s, k, v);
    if (result == -2) help_alert_text(alert_buttons(1), alert_cannot_write, target);
    return result;
}

// Closes h on every path. The new file gets the old bytes up to the change, the change itself,
// then the old bytes after it.
int set_value_in(int h, const char* target, const char* s, const char* k, const char* v) {
    // The new contents go to a file of its own; the old one is replaced only
    // when every byte of the new one has been written.
    char temp[path_buffer_size];
    int t = fio_create_beside(target, temp, sizeof temp);
    if (!t) {
        fio_close(h);
        return -2;
    }
    int ok = 1;
    int32_t body = find_section(h, s);
    if (body < 0) {
        ok = copy_range(t, h, 0, -1);
        if (ok && !ends_in_line_end(h)) ok = write_all(t, "\r\n", 2);
        ok = ok && write_section_header(t, s) == 0 && write_key_value(t, k, v) == 0;
    } else {
        int32_t at = find_key(h, body, k);
        if (at < 0) {
            ok = copy_range(t, h, 0, body) && write_key_value(t, k, v) == 0 && copy_range(t, h, body, -1);
        } else {
            ok = copy_range(t, h, 0, at);
            char line[value_read + 2];
            copy_text(line, v, value_read);
            append_text_bounded(line, "\r\n", sizeof line);
            ok = ok && write_all(t, line, int(strlen(line)));
            // The old value is skipped with its line end: in "[A]\r\nK=1\r\nL=2\r\n" at is 7 and
            // next is 3, so copying resumes at 10. When the replaced line is the last and has no
            // end, next is -1 and nothing is left to copy.
            fio_seek(h, at, 0);
            int32_t next = skip_line(h);
            if (ok && next >= 0) ok = copy_range(t, h, at + next, -1);
        }
    }
    // Both files are closed before fio_replace renames them, and a failed close of the new one
    // counts as a failed write.
    fio_close(h);
    if (!fio_close(t)) ok = 0;
    if (ok) ok = fio_replace(temp, target);
    if (!ok) {
        fio_delete(temp);
        return -2;
    }
    return 0;
}
