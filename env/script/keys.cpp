// Key names of the script language and their BIOS key codes.
#include <cctype>
#include <cstring>
#include <string>

#include "abi/keys.h"
#include "display/display.h"
#include "script/keys.h"

namespace script {

// Translates key names and typed characters into BIOS key codes, with the scan code in the high
// byte and the character in the low one. parse_key strips the modifier prefixes, looks the rest up
// in the name table or falls back on char_key for a single character, then rewrites the code as
// the modifier demands. No state is kept between calls.
struct NamedKey {
    const char* name;
    int code;
};

// Names match exactly, case included. The casts on F11 and F12 keep their codes from being
// negative, because parse_key takes a negative code to mean that no name matched.
static const NamedKey named[] = {
    {"Enter", key_enter},
    {"Esc", key_esc},
    {"Tab", key_tab},
    {"Backspace", key_backspace},
    {"Space", key_space},
    {"Delete", key_delete},
    {"Del", key_delete},
    {"Insert", key_insert},
    {"Ins", key_insert},
    {"Home", key_home},
    {"End", key_end},
    {"PgUp", key_page_up},
    {"PgDn", key_page_down},
    {"Up", key_arrow_up},
    {"Down", key_arrow_down},
    {"Left", key_arrow_left},
    {"Right", key_arrow_right},
    {"F1", key_f1},
    {"F2", key_f2},
    {"F3", key_f3},
    {"F4", key_f4},
    {"F5", key_f5},
    {"F6", key_f6},
    {"F7", key_f7},
    {"F8", key_f8},
    {"F9", key_f9},
    {"F10", key_f10},
    {"F11", uint16_t(key_f11)},
    {"F12", uint16_t(key_f12)},
    {"KP+", key_pad_plus},
    {"KP-", key_pad_minus},
    {"KP*", key_pad_star},
    {"KPEnter", key_pad_enter},
};

// Scan codes of the US layout for the printable characters.
static int scan_of(int c) {
    // The same column in both tables is the same key, and scan codes run on along a row: 'd' and
    // 'D' are column 2 of the row starting at 0x1E, so 0x20.
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const int first[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    for (int r = 0; r < 4; ++r) {
        const char* a = std::strchr(rows[r], c);
        const char* b = std::strchr(shifted[r], c);
        // strchr also finds the terminator when c is 0; testing c keeps that from passing as a
        // key.
        if (a && c) return first[r] + int(a - rows[r]);
        if (b && c) return first[r] + int(b - shifted[r]);
    }
    return 0;
}

// 'a' gives 0x1E61. A character not in the layout gets scan code 0 and keeps its low byte.
int char_key(int c) { return (scan_of(c) << 8) | (c & 0xFF); }

bool parse_key(const std::string& spec_in, int* code, int* shift) {
    std::string spec = spec_in;
    *shift = 0;
    for (;;) {
        // Prefixes may come in any order. The size test demands something after the prefix, so
        // "Ctrl++" is Ctrl with the plus key.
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
    // *shift reports all the modifiers, but only one rewrites the code: Alt before Ctrl before
    // Shift. Alt leaves no character: Alt+S is 0x1F00, Alt+1 is 0x7800, Alt+F1 is 0x6800.
    if (*shift & display::shift_alt) {
        if (ch >= '1' && ch <= '9')
            base = (0x78 + ch - '1') << 8;
        else if (ch == '0')
            base = 0x8100;
        else if (ch == '-')
            base = uint16_t(key_alt_minus);
        else if (ch == '=')
            base = uint16_t(key_alt_equals);
        else if (scan >= 0x3B && scan <= 0x44)
            base = (scan + 0x2D) << 8;
        else if (scan == scan_f11 || scan == scan_f12)
            base = (scan + 6) << 8;
        else
            base = scan << 8;
    } else if (*shift & display::shift_ctrl) {
        // Letters become control characters under the same scan code: Ctrl+Q is 0x1011. Keys with
        // no case here keep their plain code.
        if (std::isalpha(ch))
            base = (scan << 8) | (std::toupper(ch) - 'A' + 1);
        else if (scan >= 0x3B && scan <= 0x44)
            base = (scan + 0x23) << 8;
        else if (scan == scan_f11 || scan == scan_f12)
            base = (scan + 4) << 8;
        else if (ch == 0x0D)
            base = key_code(scan_enter, 0x0A);
    } else if (*shift & display::shift_left) {
        // Shift+F1 is 0x5400 and Shift+a is 0x1E41. Symbols are not shifted, so "!" is written as
        // itself.
        if (base == key_tab)
            base = key_code(scan_tab);
        else if (scan >= 0x3B && scan <= 0x44)
            base = (scan + 0x19) << 8;
        else if (scan == scan_f11 || scan == scan_f12)
            base = (scan + 2) << 8;
        else if (std::isalpha(ch))
            base = (scan << 8) | std::toupper(ch);
    }
    *code = base;
    return true;
}

}  // namespace script
