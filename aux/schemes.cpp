#include "aux/schemes.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "platform/wm.h"
#include "texts/texts.h"

#include "resource_names.h"

char element_names[element_count][element_name_size];

constexpr int name_size = 256;

static const char* find_in(const char* text, const char* what);

static const char* find_in(const char* text, const char* what) {
    return what[0] ? strstr(text, what) : nullptr;
}

void read_scheme(int n, char* buf) {
    buf[0] = 0;
    int help = open_config_file(cfg_open, file_help, 0);
    if (!help) return;
    for (int i = first_scheme_element; i <= last_scheme_element; ++i)
        copy_text(element_names[i],
                  read_help_string(help, int16_t(help_element_background + i - first_scheme_element)),
                  element_name_size);
    char section[name_size], key_base[name_size], key[name_size + 12];
    copy_text(section, read_help_string(help, help_section_colours), sizeof section);
    copy_text(key_base, read_help_string(help, help_key_scheme), sizeof key_base);
    fio_close(help);
    snprintf(key, sizeof key, "%s%d", key_base, n);
    int file = open_config_file(cfg_open, file_settings, 0);
    if (!file) return;
    int32_t body = find_section(file, section);
    if (body >= 0 && key_base[0] && find_key(file, body, key) >= 0) {
        fio_read_text(file, buf, scheme_text_size);
    }
    fio_close(file);

    // The scheme runs up to the next scheme key after its quoted name, or
    // else up to the next section.
    const char* quote = strchr(buf, '"');
    const char* after = quote ? strchr(quote + 1, '"') : nullptr;
    after = after ? after + 1 : buf;
    char* end = const_cast<char*>(find_in(after, key_base));
    if (!end) end = strchr(const_cast<char*>(after), '[');
    if (end) *end = 0;
}

void apply_scheme_text(const char* text) {
    for (const char* eq = strchr(text, '='); eq; eq = strchr(eq + 1, '=')) {
        const char* start = eq;
        while (start > text && start[-1] != ' ' && start[-1] != '\t' && start[-1] != '\r' &&
               start[-1] != '\n' && start[-1] != '"')
            --start;
        int len = int(eq - start);
        if (len <= 0 || len >= element_name_size) continue;
        char name[element_name_size];
        std::memcpy(name, start, size_t(len));
        name[len] = 0;
        for (int i = 0; i < element_count; ++i) {
            if (!element_names[i][0] || std::strcmp(element_names[i], name) != 0) continue;
            int a, b, c, d;
            if (sscanf(eq + 1, "%d,%d,%d,%d", &a, &b, &c, &d) == 4)
                wm_set_appearance(int16_t(i), int16_t(a), int16_t(b), int16_t(c), int16_t(d));
            break;
        }
    }
}

void apply_scheme(int n) {
    if (n >= scheme_count || n < 0) n = 0;
    char text[scheme_text_size];
    read_scheme(n, text);
    apply_scheme_text(text);
}

void finish_schemes() {
    if (scheme_count > max_schemes) scheme_count = max_schemes;
    apply_scheme(current_scheme);
    int16_t x = 0, y = 0, w = 0, h = 0;
    wm_window_get(0, wf_work_area, &x, &y, &w, &h);
    wm_dialog_area(3, x, y, w, h, x, y, w, h);
}
