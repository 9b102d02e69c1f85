// Texts of a launch.

#include "launch/command_text.h"

#include "abi/trap.h"
#include "config/settings.h"
#include "platform/dos.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "windows/text_utils.h"

// Checks and rewrites pieces of command text in the caller's buffers, keeping no state between
// calls. The path routines split at the configured separator, or at a backslash while none is set,
// and the scans take a double-byte character as one unit. The refusals show their alert first and
// answer 0, so a caller can return that answer directly.
static char separator() { return path_separator ? path_separator : '\\'; }

int command_too_long() {
    help_alert(alert_buttons(1), alert_command_too_long);
    return 0;
}

int safe_for_command(const char* name) {
    for (const char* p = name; *p; ++p) {
        uint8_t c = uint8_t(*p);
        // A second byte can have the code of '|', so the pair is passed over unchecked.
        if (is_lead_byte(c) && p[1]) {
            ++p;
            continue;
        }
        if (c < 0x20 || c == 0x7F || c == '"' || c == '|' || c == '<' || c == '>' || c == '&' || c == ';') {
            help_alert_text(alert_buttons(1), alert_unsafe_name, name);
            return 0;
        }
    }
    return 1;
}

int append_word(char* to, const char* word, int size) {
    // Quoting costs two characters: MY DIR takes eight.
    if (!find_char(word, ' ')) return append_text_bounded(to, word, size);
    int ok = append_text_bounded(to, "\"", size);
    ok &= append_text_bounded(to, word, size);
    ok &= append_text_bounded(to, "\"", size);
    return ok;
}

void strip_password_parts(const char* from, char* to, int size) {
    if (size <= 0) return;
    char sep = separator();
    // n never passes i, so writing in place cannot overwrite unread text.
    int n = 0, skipping = 0;
    for (int i = 0; from[i] && n < size - 1; ++i) {
        char c = from[i];
        if (is_lead_byte(uint8_t(c)) && from[i + 1]) {
            if (!skipping && n < size - 2) {
                to[n++] = c;
                to[n++] = from[i + 1];
            }
            ++i;
            continue;
        }
        // The separator ends the skipping before the copy below, so it is kept: C:\DIR;PW\F
        // becomes C:\DIR\F.
        if (c == sep)
            skipping = 0;
        else if (c == ';')
            skipping = 1;
        if (!skipping) to[n++] = c;
    }
    to[n] = 0;
}

void unpad_dir(const char* from, char* to, int size) {
    if (size <= 0) return;
    char sep = separator();
    int n = 0;
    for (int i = 0; from[i] && n < size - 1; ++i) {
        char c = from[i];
        if (is_lead_byte(uint8_t(c)) && from[i + 1] && n < size - 2) {
            to[n++] = c;
            to[n++] = from[++i];
            continue;
        }
        if (c == ' ') {
            int j = i;
            while (from[j] == ' ') ++j;
            if (!from[j] || from[j] == sep || from[j] == '.' || from[j] == ';') {
                // The loop's own step then lands on the character that ended the blanks: "AB   .C"
                // becomes "AB.C".
                i = j - 1;
                continue;
            }
        }
        to[n++] = c;
    }
    to[n] = 0;
}

char* last_path_separator(const char* s) { return find_last_char_dbcs(s, separator()); }
