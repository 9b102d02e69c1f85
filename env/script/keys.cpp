// Key names of the script language and their BIOS key codes.
#include <cctype>
#include <cstring>
#include <string>

#include "display/display.h"
#include "script/keys.h"

namespace script {

struct NamedKey {
    const char* name;
    int code;
};

static const NamedKey named[] = {
    {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"Tab", 0x0F09}, {"Backspace", 0x0E08},
    {"Space", 0x3920}, {"Delete", 0x5300}, {"Del", 0x5300}, {"Insert", 0x5200},
    {"Ins", 0x5200}, {"Home", 0x4700}, {"End", 0x4F00}, {"PgUp", 0x4900}, {"PgDn", 0x5100},
    {"Up", 0x4800}, {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00},
    {"F1", 0x3B00}, {"F2", 0x3C00}, {"F3", 0x3D00}, {"F4", 0x3E00}, {"F5", 0x3F00},
    {"F6", 0x4000}, {"F7", 0x4100}, {"F8", 0x4200}, {"F9", 0x4300}, {"F10", 0x4400},
    {"KP+", 0x4E2B}, {"KP-", 0x4A2D}, {"KP*", 0x372A}, {"KPEnter", 0x720D},
};

// Scan codes of the US layout for the printable characters.
static int scan_of(int c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const int first[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    for (int r = 0; r < 4; ++r) {
        const char* a = std::strchr(rows[r], c);
        const char* b = std::strchr(shifted[r], c);
        if (a && c) return first[r] + int(a - rows[r]);
        if (b && c) return first[r] + int(b - shifted[r]);
    }
    return 0;
}

int char_key(int c) { return (scan_of(c) << 8) | (c & 0xFF); }

bool parse_key(const std::string& spec_in, int* code, int* shift) {
    std::string spec = spec_in;
    *shift = 0;
    for (;;) {
        if (spec.size() > 6 && spec.compare(0, 6, "Shift+") == 0) {
            *shift |= display::shift_left;
            spec = spec.substr(6);
        } else if (spec.size() > 5 && spec.compare(0, 5, "Ctrl+") == 0) {
            *shift |= display::shift_ctrl;
            spec = spec.substr(5);
        } else if (spec.size() > 4 && spec.compare(0, 4, "Alt+") == 0) {
            *shift |= display::shift_alt;
            spec = spec.substr(4);
        } else {
            break;
        }
    }
    int base = -1;
    for (const NamedKey& k : named)
        if (spec == k.name) base = k.code;
    if (base < 0) {
        if (spec.size() != 1) return false;
        base = char_key(uint8_t(spec[0]));
    }
    int scan = base >> 8, ch = base & 0xFF;
    if (*shift & display::shift_alt) {
        if (ch >= '1' && ch <= '9') base = (0x78 + ch - '1') << 8;
        else if (ch == '0') base = 0x8100;
        else if (ch == '-') base = 0x8200;
        else if (ch == '=') base = 0x8300;
        else if (scan >= 0x3B && scan <= 0x44) base = (scan + 0x2D) << 8;
        else base = scan << 8;
    } else if (*shift & display::shift_ctrl) {
        if (std::isalpha(ch)) base = (scan << 8) | (std::toupper(ch) - 'A' + 1);
        else if (scan >= 0x3B && scan <= 0x44) base = (scan + 0x23) << 8;
        else if (ch == 0x0D) base = 0x1C0A;
    } else if (*shift & display::shift_left) {
        if (base == 0x0F09) base = 0x0F00;
        else if (scan >= 0x3B && scan <= 0x44) base = (scan + 0x19) << 8;
        else if (std::isalpha(ch)) base = (scan << 8) | std::toupper(ch);
    }
    *code = base;
    return true;
}

}  // namespace script
