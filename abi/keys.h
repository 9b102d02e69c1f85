// Key codes as the window manager reports them: BIOS scan code * 256 +
// character.  Named are the keys either side tests by value or names in
// scripts.
#pragma once

#include <cstdint>

// Scan codes (the high byte of a key code).
enum : uint8_t {
    scan_esc = 0x01,
    scan_minus = 0x0C,
    scan_equals = 0x0D,
    scan_backspace = 0x0E,
    scan_tab = 0x0F,
    scan_q = 0x10,
    scan_t = 0x14,
    scan_e = 0x12,
    scan_enter = 0x1C,
    scan_s = 0x1F,
    scan_d = 0x20,
    scan_x = 0x2D,
    scan_pad_star = 0x37,
    scan_space = 0x39,
    scan_f1 = 0x3B,
    scan_f2 = 0x3C,
    scan_f3 = 0x3D,
    scan_f4 = 0x3E,
    scan_f5 = 0x3F,
    scan_f6 = 0x40,
    scan_f7 = 0x41,
    scan_f8 = 0x42,
    scan_f9 = 0x43,
    scan_f10 = 0x44,
    scan_f11 = 0x85,
    scan_f12 = 0x86,
    scan_ctrl_f12 = 0x8A,
    scan_home = 0x47,
    scan_up = 0x48,
    scan_page_up = 0x49,
    scan_pad_minus = 0x4A,
    scan_left = 0x4B,
    scan_right = 0x4D,
    scan_pad_plus = 0x4E,
    scan_end = 0x4F,
    scan_down = 0x50,
    scan_page_down = 0x51,
    scan_insert = 0x52,
    scan_delete = 0x53,
    scan_pad_enter = 0x72,
    scan_ctrl_left = 0x73,
    scan_ctrl_right = 0x74,
    scan_alt_minus = 0x82,
    scan_alt_equals = 0x83,
};

// The scan code fills the high byte, so Esc is 0x011B, or 283. The result is signed: a scan code
// of 0x80 or more gives a negative key, as F11 does with 0x8500, or -31488. Compare keys as
// int16_t values, because the unsigned 0x8500 held in an int does not equal key_f11.
constexpr int16_t key_code(uint8_t scan, uint8_t ch = 0) { return int16_t(uint16_t(scan << 8 | ch)); }
// The mask drops the copies of the sign bit that the shift brings in for negative keys: -31488 >>
// 8 is -123, and its low byte is 0x85 again.
constexpr uint8_t scan_of_key(int key) { return uint8_t((key >> 8) & 0xFF); }

enum : int16_t {
    key_esc = key_code(scan_esc, 0x1B),
    key_minus = key_code(scan_minus, '-'),
    // The scan code is that of the equals key and the character is a plus, so the same key giving
    // '=' has another code and does not match.
    key_plus = key_code(scan_equals, '+'),
    key_backspace = key_code(scan_backspace, 0x08),
    key_tab = key_code(scan_tab, 0x09),
    // With Ctrl held a letter's character is its place in the alphabet: Q is the 17th letter, so
    // the low byte is 0x11 and the key 0x1011.
    key_ctrl_q = key_code(scan_q, 0x11),
    key_ctrl_t = key_code(scan_t, 0x14),
    key_ctrl_e = key_code(scan_e, 0x05),
    key_enter = key_code(scan_enter, 0x0D),
    key_ctrl_s = key_code(scan_s, 0x13),
    key_ctrl_d = key_code(scan_d, 0x04),
    key_ctrl_x = key_code(scan_x, 0x18),
    key_pad_star = key_code(scan_pad_star, '*'),
    key_space = key_code(scan_space, ' '),
    // Function keys carry no character, so the low byte is 0 and the scan code alone tells them
    // apart. F11 and F12 do not continue the run 0x3B to 0x44 of F1 to F10, so a range test over
    // that run misses them.
    key_f1 = key_code(scan_f1),
    key_f2 = key_code(scan_f2),
    key_f3 = key_code(scan_f3),
    key_f4 = key_code(scan_f4),
    key_f5 = key_code(scan_f5),
    key_f6 = key_code(scan_f6),
    key_f7 = key_code(scan_f7),
    key_f8 = key_code(scan_f8),
    key_f9 = key_code(scan_f9),
    key_f10 = key_code(scan_f10),
    key_f11 = key_code(scan_f11),
    key_f12 = key_code(scan_f12),
    key_ctrl_f12 = key_code(scan_ctrl_f12),  // a task back to the desktop
    key_home = key_code(scan_home),
    key_arrow_up = key_code(scan_up),
    key_page_up = key_code(scan_page_up),
    key_pad_minus = key_code(scan_pad_minus, '-'),
    key_arrow_left = key_code(scan_left),
    key_arrow_right = key_code(scan_right),
    key_pad_plus = key_code(scan_pad_plus, '+'),
    key_end = key_code(scan_end),
    key_arrow_down = key_code(scan_down),
    key_page_down = key_code(scan_page_down),
    key_insert = key_code(scan_insert),
    key_delete = key_code(scan_delete),
    // Same character as key_enter but another scan code, so code that accepts either Enter key has
    // to test both values or the character alone.
    key_pad_enter = key_code(scan_pad_enter, 0x0D),
    key_ctrl_left = key_code(scan_ctrl_left),
    key_ctrl_right = key_code(scan_ctrl_right),
    key_alt_minus = key_code(scan_alt_minus),
    key_alt_equals = key_code(scan_alt_equals),
};

// Shift-state word of the events: either Shift key held.
constexpr int16_t shift_state_shift = 0x0003;

// Keys the dialog handler compares whole.
enum : uint8_t {
    scan_ctrl_page_down = 0x76,
    scan_ctrl_page_up = 0x84,
};
enum : int16_t {
    // Shares its scan code with key_tab and differs only in the character, 0x0F00 against 0x0F09,
    // so scan_of_key cannot tell the two apart.
    key_shift_tab = key_code(scan_tab),
    key_ctrl_page_up = key_code(scan_ctrl_page_up),
    key_ctrl_page_down = key_code(scan_ctrl_page_down),
};

// Scan codes of the letters A to Z: Alt+letter is the scan code with
// character 0.
constexpr uint8_t letter_scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
