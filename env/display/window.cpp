// The window display: the framebuffer in an SDL window at an integer scale,
// and the host's keyboard and mouse turned into the codes the shell reads.
// Frames go straight into the window's own surface, converted and scaled in
// one pass, and only the rows that changed are converted and sent on: SDL's
// renderers would add a texture copy and a stretch, and on X they back the
// window with a GL context, which costs more start-up time and memory than
// the whole desktop.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/internal.h"
#include "display/sdl_api.h"
#include "gr/device.h"
#include "host/cp850.h"
#include "host/options.h"

namespace display {

// Set when the window is opened; every other function here runs only then.
static const SdlApi* sdl = nullptr;

namespace {

// A key's codes: scan code, then the character without and with Shift;
// with Ctrl and with Alt the whole code (0: no code).
struct KeyCodes {
    SDL_Scancode sdl;
    uint8_t scan;
    uint8_t normal, shifted;
    uint16_t ctrl, alt;
    bool text;  // the character comes from the text event
};

// #L[0] is the letter itself as a character. LETTER(A, 0x1E) gives 'a' (0x61) and 'A' (0x41), Ctrl
// code 0x1E01, since 65 - 64 is 1, and Alt code 0x1E00.
#define LETTER(L, S)                                                                               \
    {                                                                                              \
        SDL_SCANCODE_##L, S, uint8_t(#L[0] + 32), uint8_t(#L[0]), uint16_t(S << 8 | (#L[0] - 64)), \
            uint16_t(S << 8), true                                                                 \
    }

// For rows marked as text, key_down uses only the scan code and the Ctrl and Alt codes; the
// character comes from SDL's text event and so follows the host's layout, not the characters
// listed here.
const KeyCodes keys[] = {
    LETTER(A, 0x1E),
    LETTER(B, 0x30),
    LETTER(C, 0x2E),
    LETTER(D, 0x20),
    LETTER(E, 0x12),
    LETTER(F, 0x21),
    LETTER(G, 0x22),
    LETTER(H, 0x23),
    LETTER(I, 0x17),
    LETTER(J, 0x24),
    LETTER(K, 0x25),
    LETTER(L, 0x26),
    LETTER(M, 0x32),
    LETTER(N, 0x31),
    LETTER(O, 0x18),
    LETTER(P, 0x19),
    LETTER(Q, 0x10),
    LETTER(R, 0x13),
    LETTER(S, 0x1F),
    LETTER(T, 0x14),
    LETTER(U, 0x16),
    LETTER(V, 0x2F),
    LETTER(W, 0x11),
    LETTER(X, 0x2D),
    LETTER(Y, 0x15),
    LETTER(Z, 0x2C),
    {SDL_SCANCODE_1, 0x02, '1', '!', 0, 0x7800, true},
    {SDL_SCANCODE_2, 0x03, '2', '@', 0x0300, 0x7900, true},
    {SDL_SCANCODE_3, 0x04, '3', '#', 0, 0x7A00, true},
    {SDL_SCANCODE_4, 0x05, '4', '$', 0, 0x7B00, true},
    {SDL_SCANCODE_5, 0x06, '5', '%', 0, 0x7C00, true},
    {SDL_SCANCODE_6, 0x07, '6', '^', 0x071E, 0x7D00, true},
    {SDL_SCANCODE_7, 0x08, '7', '&', 0, 0x7E00, true},
    {SDL_SCANCODE_8, 0x09, '8', '*', 0, 0x7F00, true},
    {SDL_SCANCODE_9, 0x0A, '9', '(', 0, 0x8000, true},
    {SDL_SCANCODE_0, 0x0B, '0', ')', 0, 0x8100, true},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_', 0x0C1F, 0x8200, true},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+', 0, 0x8300, true},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{', 0x1A1B, 0x1A00, true},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}', 0x1B1D, 0x1B00, true},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':', 0, 0x2700, true},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"', 0, 0x2800, true},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~', 0, 0x2900, true},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|', 0x2B1C, 0x2B00, true},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<', 0, 0x3300, true},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>', 0, 0x3400, true},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?', 0, 0x3500, true},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|', 0, 0, true},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' ', 0x3920, 0x3920, true},
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B, 0x011B, 0x0100, false},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08, 0x0E7F, 0x0E00, false},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00, 0x9400, 0xA500, false},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D, 0x1C0A, 0x1C00, false},
    {SDL_SCANCODE_F1, 0x3B, 0, 0, 0x5E00, 0x6800, false},
    {SDL_SCANCODE_F2, 0x3C, 0, 0, 0x5F00, 0x6900, false},
    {SDL_SCANCODE_F3, 0x3D, 0, 0, 0x6000, 0x6A00, false},
    {SDL_SCANCODE_F4, 0x3E, 0, 0, 0x6100, 0x6B00, false},
    {SDL_SCANCODE_F5, 0x3F, 0, 0, 0x6200, 0x6C00, false},
    {SDL_SCANCODE_F6, 0x40, 0, 0, 0x6300, 0x6D00, false},
    {SDL_SCANCODE_F7, 0x41, 0, 0, 0x6400, 0x6E00, false},
    {SDL_SCANCODE_F8, 0x42, 0, 0, 0x6500, 0x6F00, false},
    {SDL_SCANCODE_F9, 0x43, 0, 0, 0x6600, 0x7000, false},
    {SDL_SCANCODE_F10, 0x44, 0, 0, 0x6700, 0x7100, false},
    {SDL_SCANCODE_F11, 0x85, 0, 0, 0x8900, 0x8B00, false},
    {SDL_SCANCODE_F12, 0x86, 0, 0, 0x8A00, 0x8C00, false},
    {SDL_SCANCODE_HOME, 0x47, 0, 0, 0x7700, 0x9700, false},
    {SDL_SCANCODE_UP, 0x48, 0, 0, 0x8D00, 0x9800, false},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0, 0x8400, 0x9900, false},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0, 0x7300, 0x9B00, false},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0, 0x7400, 0x9D00, false},
    {SDL_SCANCODE_END, 0x4F, 0, 0, 0x7500, 0x9F00, false},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0, 0x9100, 0xA000, false},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0, 0x7600, 0xA100, false},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0, 0x9200, 0xA200, false},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0, 0x9300, 0xA300, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+', 0x9000, 0x4E00, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-', 0x8E00, 0x4A00, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*', 0x9600, 0x3700, false},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/', 0x9500, 0xA400, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D, 0x1C0A, 0xA600, false},
};

// Keypad digits: with Num Lock their digit, otherwise the key below them.
struct PadKey {
    SDL_Scancode sdl;
    uint8_t scan;
    char digit;
    // SDL_SCANCODE_UNKNOWN marks a key with no navigation meaning, which key_down handles by
    // itself.
    SDL_Scancode nav;
};
const PadKey pad_keys[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7', SDL_SCANCODE_HOME},
    {SDL_SCANCODE_KP_8, 0x48, '8', SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, 0x49, '9', SDL_SCANCODE_PAGEUP},
    {SDL_SCANCODE_KP_4, 0x4B, '4', SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_5, 0x4C, '5', SDL_SCANCODE_UNKNOWN},
    {SDL_SCANCODE_KP_6, 0x4D, '6', SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_1, 0x4F, '1', SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_2, 0x50, '2', SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_3, 0x51, '3', SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, 0x52, '0', SDL_SCANCODE_INSERT},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', SDL_SCANCODE_DELETE},
};

// window_close puts all of this back to its defaults, so nothing carries over to the next window.
struct WindowState {
    SDL_Window* window = nullptr;
    int scale = 1;
    std::vector<uint8_t> shown;   // the framebuffer as last sent to the window
    bool presented = false;       // a first frame was sent
    bool all = true;              // send every row next time (new or lost surface)
    SDL_Cursor* cursors[4] = {};  // arrow, busy, hand, cross-hair
    SDL_AudioDeviceID audio = 0;
    // Set at the first attempt even if it fails, so later tones do not try the device again.
    bool audio_tried = false;
    int audio_rate = 0;
    int shift = 0;  // kept here: pushed events do not update SDL's state
    int buttons = 0;
    int mouse_x = 0, mouse_y = 0;
    int pending_scan = -1;  // scan code of a key whose character comes as text
    uint64_t start = 0;
};
WindowState ws;

const KeyCodes* find_key(SDL_Scancode sc) {
    for (const KeyCodes& k : keys)
        if (k.sdl == sc) return &k;
    return nullptr;
}

// Code page 850 byte of a Unicode character, 0 when it has none.
uint8_t to_cp850(uint32_t cp) {
    // Printable ASCII has the same codes in code page 850; everything else goes through the table.
    if (cp >= 0x20 && cp < 0x7F) return uint8_t(cp);
    return cp850::high_byte_of(cp);
}

// The time stays 0, so push stamps the event. Shift, buttons and position are those kept from
// earlier events.
void push_key(int code) {
    InputEvent e;
    e.kind = InputEvent::key_down;
    e.key = code;
    e.shift = ws.shift;
    e.x = ws.mouse_x;
    e.y = ws.mouse_y;
    e.buttons = ws.buttons;
    push(e);
}

void push_mouse(InputEvent::Kind kind) {
    InputEvent e;
    e.kind = kind;
    e.x = ws.mouse_x;
    e.y = ws.mouse_y;
    e.buttons = ws.buttons;
    e.shift = ws.shift;
    push(e);
}

int modifier_bit(SDL_Scancode sc) {
    switch (sc) {
    case SDL_SCANCODE_RSHIFT: return shift_right;
    case SDL_SCANCODE_LSHIFT: return shift_left;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return shift_ctrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return shift_alt;
    // No bit means not a modifier: key_down goes on to look the key up, and a key release clears
    // nothing.
    default: return 0;
    }
}

void key_down(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    // Modifiers only change ws.shift and queue no event of their own.
    if (int bit = modifier_bit(sc)) {
        ws.shift |= bit;
        return;
    }
    bool shifted = ws.shift & (shift_left | shift_right);
    bool ctrl = ws.shift & shift_ctrl;
    bool alt = ws.shift & shift_alt;
    // Right Alt alone is AltGr on many layouts: its characters come as text.
    bool altgr = (sdl->GetModState() & KMOD_RALT) && !(sdl->GetModState() & KMOD_LALT);
    for (const PadKey& p : pad_keys) {
        if (p.sdl != sc) continue;
        bool numlock = k.keysym.mod & KMOD_NUM;
        if (numlock && !ctrl && !alt) {
            push_key(p.scan << 8 | uint8_t(p.digit));
            return;
        }
        // Keypad 5 has no navigation key to stand in for it, so its codes are given here.
        if (p.nav == SDL_SCANCODE_UNKNOWN) {
            push_key(ctrl ? 0x8F00 : 0x4C00);
            return;
        }
        // From here the keypad key is treated as its navigation key: keypad 7 without Num Lock
        // becomes Home and pushes 0x4700, or 0x7700 with Ctrl.
        sc = p.nav;
        break;
    }
    const KeyCodes* key = find_key(sc);
    if (!key) return;
    // Forgets a scan code whose text never came, so that it cannot be joined to the character of
    // this key.
    ws.pending_scan = -1;
    // Alt is tested before Ctrl, so it wins when both are held. AltGr passes both tests and
    // reaches the text branch. A key with no code for the modifier is swallowed.
    if (alt && !altgr) {
        if (key->alt) push_key(key->alt);
        return;
    }
    if (ctrl && !altgr) {
        if (key->ctrl) push_key(key->ctrl);
        return;
    }
    if (key->text) {
        ws.pending_scan = key->scan;  // the character follows as text
        return;
    }
    // Shifted F1 to F10 have a scan range of their own, 0x54 to 0x5D: Shift+F3 is 0x54 + 2 and
    // pushes 0x5600. This relies on SDL numbering these keys in sequence.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10 && shifted) {
        push_key((0x54 + (sc - SDL_SCANCODE_F1)) << 8);
        return;
    }
    // F11 and F12 lie outside that range and have their own shifted scan codes.
    if ((sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) && shifted) {
        push_key((sc == SDL_SCANCODE_F11 ? 0x87 : 0x88) << 8);
        return;
    }
    // The scan code goes in the high byte: Tab pushes 0x0F09, and Shift+Tab 0x0F00.
    push_key(key->scan << 8 | (shifted ? key->shifted : key->normal));
}

void text_input(const char* utf8) {
    // With Ctrl or Alt held, key_down has already dealt with the key, so its text is ignored.
    // Right Alt is let through because AltGr characters come only as text.
    if ((ws.shift & (shift_ctrl | shift_alt)) && !(sdl->GetModState() & KMOD_RALT)) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        // Decodes UTF-8: the lead byte gives the length and the top bits, and each further byte
        // adds six. The bytes 0xC3 0xA9 give 3 << 6 | 0x29, which is 0xE9.
        uint32_t cp = *p;
        int n = 1;
        if (cp >= 0xF0) {
            cp &= 0x07;
            n = 4;
        } else if (cp >= 0xE0) {
            cp &= 0x0F;
            n = 3;
        } else if (cp >= 0xC0) {
            cp &= 0x1F;
            n = 2;
        }
        for (int i = 1; i < n; ++i) {
            // The terminating zero is not a continuation byte either, so a sequence cut short ends
            // here and the loop never reads past the string.
            if ((p[i] & 0xC0) != 0x80) return;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        p += n;
        uint8_t ch = to_cp850(cp);
        // A character without a code page byte is skipped and does not use up the pending scan
        // code.
        if (!ch) continue;
        // Only the first character pushed gets the scan code of the key; any that follow in the
        // same text get scan code 0.
        int scan = ws.pending_scan >= 0 ? ws.pending_scan : 0;
        ws.pending_scan = -1;
        push_key(scan << 8 | ch);
    }
}

// Window pixels to screen pixels.
void set_mouse(int x, int y) {
    const gr::Screen& s = gr::screen();
    x /= ws.scale;
    y /= ws.scale;
    // Clamped to the screen: at scale 2 on a screen 640 wide, window x 1281 becomes 640 and then
    // 639.
    ws.mouse_x = x < 0 ? 0 : x >= s.w ? s.w - 1 : x;
    ws.mouse_y = y < 0 ? 0 : y >= s.h ? s.h - 1 : y;
}

// Other buttons give 0, and their events are ignored by the caller.
int button_bit(uint8_t b) { return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : 0; }

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: close_requested(); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            close_requested();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            // The window may have lost its pixels although the framebuffer did not change, so
            // comparing rows would find nothing to send; every row is redrawn at once.
            ws.all = true;
            window_present();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            ws.all = true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ws.shift = 0;
        break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_KEYUP: ws.shift &= ~modifier_bit(e.key.keysym.scancode); break;
    case SDL_TEXTINPUT: text_input(e.text.text); break;
    case SDL_MOUSEMOTION:
        set_mouse(e.motion.x, e.motion.y);
        push_mouse(InputEvent::mouse_move);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (int bit = button_bit(e.button.button)) {
            // Position and button bits are updated before the push, so the event carries the state
            // after the press: right pressed while left is held gives 3.
            set_mouse(e.button.x, e.button.y);
            ws.buttons |= bit;
            push_mouse(InputEvent::mouse_down);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (int bit = button_bit(e.button.button)) {
            set_mouse(e.button.x, e.button.y);
            ws.buttons &= ~bit;
            push_mouse(InputEvent::mouse_up);
        }
        break;
    default: break;
    }
}

// Opened at the first tone, so a machine without sound says nothing before.
void open_audio() {
    if (ws.audio_tried) return;
    ws.audio_tried = true;
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    // No callback is set, which is what SDL requires for QueueAudio to work on the device.
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    ws.audio = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (ws.audio == 0) {
        // Undoes the InitSubSystem above, since no device will use it.
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // The real rate is kept because window_tone works out its sample counts from it.
    ws.audio_rate = have.freq;
    // SDL opens devices paused; without this, queued samples would never play.
    sdl->PauseAudioDevice(ws.audio, 0);
}

}  // namespace

bool window_open(int scale, std::string* error) {
    const gr::Screen& s = gr::screen();
    std::string why;
    sdl = sdl_api(&why);
    if (!sdl) {
        if (error) *error = why + "; run with --headless to start without a window";
        return false;
    }
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = std::string("no display available (") + sdl->GetError() +
                     "); run with --headless to start without a window";
        return false;
    }
    // SDL falls back to drivers that show nothing; only take them when asked.
    const char* driver = sdl->GetCurrentVideoDriver();
    const char* asked = sdl->getenv("SDL_VIDEODRIVER");
    // Such a driver is accepted only when SDL_VIDEODRIVER names exactly that one; otherwise video
    // is shut down again and opening fails.
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && !std::strcmp(asked, driver))) {
        sdl->QuitSubSystem(SDL_INIT_VIDEO);
        if (error) *error = "no display available; run with --headless to start without a window";
        return false;
    }
    // Without this SDL would make the window's surface through a GL renderer.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ws.window = sdl->CreateWindow("Tolbern", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.w * scale,
                                  s.h * scale, 0);
    // Asking for the surface now makes a failure show up at opening, not at the first frame.
    if (!ws.window || !sdl->GetWindowSurface(ws.window)) {
        if (error)
            *error = std::string("cannot open a window (") + sdl->GetError() +
                     "); run with --headless to start without a window";
        // Copes with a half-made window: null handles are skipped, video is shut down and ws is
        // reset. The error text is built first, while SDL still holds it.
        window_close();
        return false;
    }
    ws.scale = scale;
    // The zeros are only a placeholder of the right size; with all set, the first frame sends
    // every row without comparing.
    ws.shown.assign(size_t(s.w) * size_t(s.h), 0);
    ws.all = true;
    ws.shift = 0;
    ws.buttons = 0;
    ws.pending_scan = -1;
    ws.start = sdl->GetTicks64();
    sdl->StartTextInput();
    ws.cursors[0] = sdl->CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    ws.cursors[1] = sdl->CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    ws.cursors[2] = sdl->CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    ws.cursors[3] = sdl->CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    return true;
}

void window_close() {
    // Cursors, audio device and window are released while SDL still runs and before ws is reset,
    // since the reset forgets their handles.
    for (SDL_Cursor* c : ws.cursors)
        if (c) sdl->FreeCursor(c);
    if (ws.audio) sdl->CloseAudioDevice(ws.audio);
    if (ws.window) sdl->DestroyWindow(ws.window);
    ws = WindowState{};
    sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
}

namespace {

// Rows [y0, y1) into the surface, as its pixel format wants them.
void put_rows(SDL_Surface* surface, int y0, int y1) {
    const gr::Screen& s = gr::screen();
    int k = ws.scale;
    // A window smaller than asked (a window manager's limit) shows the top left.
    int w = std::min(s.w, surface->w / k);
    // Rows beyond the surface are cut off: a surface 700 pixels high at scale 2 has room for 350
    // screen rows.
    y1 = std::min(y1, surface->h / k);
    if (w <= 0 || y0 >= y1) return;
    uint32_t f = surface->format->format;
    // Both formats keep red, green and blue in the same bits as 0xAARRGGBB, so the pixels can be
    // written straight into the surface.
    if (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) {
        // Only at full width, because convert_rows_scaled writes whole screen rows and would run
        // past a narrower surface.
        if (w == s.w) {
            // SDL gives the pitch in bytes, while the converter counts in 32-bit pixels.
            size_t pitch = size_t(surface->pitch) / sizeof(uint32_t);
            convert_rows_scaled(y0, y1, k, static_cast<uint32_t*>(surface->pixels) + size_t(y0) * k * pitch,
                                pitch);
            return;
        }
    }
    // Any other format or width: a band of the own format, converted by SDL.
    std::vector<uint32_t> band(size_t(s.w) * k * size_t(y1 - y0) * k);
    // The band holds full-width rows; the conversion below takes w * k pixels of each and steps by
    // the full row.
    convert_rows_scaled(y0, y1, k, band.data(), size_t(s.w) * k);
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) + size_t(y0) * k * size_t(surface->pitch);
    sdl->ConvertPixels(w * k, (y1 - y0) * k, SDL_PIXELFORMAT_ARGB8888, band.data(),
                       s.w * k * int(sizeof(uint32_t)), f, to, surface->pitch);
}

}  // namespace

void window_present() {
    if (!ws.window) return;
    // Fetched anew for each frame, because SDL makes an old surface invalid when the window is
    // resized.
    SDL_Surface* surface = sdl->GetWindowSurface(ws.window);
    if (!surface) return;
    const gr::Screen& s = gr::screen();
    size_t w = size_t(s.w);
    auto same = [&](int y) {
        return std::memcmp(&ws.shown[size_t(y) * w], s.pixels + size_t(y) * w, w) == 0;
    };
    // Runs of changed rows; runs close together are sent as one.
    constexpr int max_runs = 16, join_gap = 8;
    SDL_Rect runs[max_runs];
    int n = 0;
    for (int y = 0; y < s.h;) {
        if (!ws.all && same(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        // Looks past up to 8 unchanged rows for another changed one. Changed rows 10 and 19 become
        // one run, since 8 rows lie between them; rows 10 and 20 become two. Each row found
        // extends the run and starts the gap again.
        for (int gap = 0; end + gap < s.h && gap <= join_gap;)
            if (ws.all || !same(end + gap)) {
                end += gap + 1;
                gap = 0;
            } else {
                ++gap;
            }
        if (n == max_runs)  // too many: the last run reaches on to this one
            runs[n - 1].h = end * ws.scale - runs[n - 1].y;
        else
            runs[n++] = SDL_Rect{0, y * ws.scale, s.w * ws.scale, (end - y) * ws.scale};
        y = end;
    }
    if (n == 0) return;
    bool locked = SDL_MUSTLOCK(surface);
    // Returning here leaves shown and all as they were, so the same rows still count as changed.
    if (locked && sdl->LockSurface(surface) != 0) return;
    for (int i = 0; i < n; ++i) {
        // Runs are kept in window pixels for SDL and turned back into screen rows here: at scale
        // 2, y 20 and height 6 mean rows 10 to 12.
        int y0 = runs[i].y / ws.scale, y1 = y0 + runs[i].h / ws.scale;
        put_rows(surface, y0, y1);
        // shown must match what was sent, or the next comparison would miss changes or repeat
        // rows.
        std::memcpy(&ws.shown[size_t(y0) * w], s.pixels + size_t(y0) * w, size_t(y1 - y0) * w);
    }
    if (locked) sdl->UnlockSurface(surface);
    ws.all = false;
    sdl->UpdateWindowSurfaceRects(ws.window, runs, n);
    // For measuring start-up from outside (the benchmarks read the log).
    if (!ws.presented) host::log("window: first frame shown");
    ws.presented = true;
}

void window_pump() {
    SDL_Event e;
    while (sdl->PollEvent(&e)) handle(e);
}

void window_wait(int ms) {
    SDL_Event e;
    // A timeout below 1 is raised to 1, so the call does sleep. The event it returns has already
    // left SDL's queue, so it is handled first and the rest are pumped after it, in order.
    if (sdl->WaitEventTimeout(&e, ms < 1 ? 1 : ms)) {
        handle(e);
        window_pump();
    }
}

void window_pointer(int form) {
    int i = form == 2 ? 1 : (form == 3 || form == 4) ? 2 : (form >= 5 && form <= 7) ? 3 : 0;
    // A cursor that could not be created is null, and the pointer then keeps its present shape.
    if (ws.cursors[i]) sdl->SetCursor(ws.cursors[i]);
}

void window_show(bool shown) {
    if (!ws.window) return;
    if (shown) {
        sdl->ShowWindow(ws.window);
        sdl->RaiseWindow(ws.window);
        // The surface may not have kept its contents while hidden, so the whole frame is sent
        // again.
        ws.all = true;
        window_present();
    } else {
        sdl->HideWindow(ws.window);
    }
    ws.shift = 0;  // keys released while hidden are never seen
    // Takes in the events that gathered while nothing was pumping.
    window_pump();
}

// Counts from the opening of the window, so the clock starts near 0 again with each new one.
uint64_t window_ticks_ms() { return sdl->GetTicks64() - ws.start; }

void window_tone(int frequency_hz, int duration_ms) {
    open_audio();
    // Also keeps a zero frequency out of the division below and a negative length out of the
    // buffer size.
    if (!ws.audio || frequency_hz <= 0 || duration_ms <= 0) return;
    int n = ws.audio_rate * duration_ms / 1000;
    std::vector<int16_t> samples(static_cast<size_t>(n));
    // One period in samples: at 22050 Hz, a 441 Hz tone has a period of 50, so 25 samples high and
    // 25 low make a square wave.
    double period = double(ws.audio_rate) / frequency_hz;
    for (int i = 0; i < n; ++i) samples[size_t(i)] = std::fmod(i, period) < period / 2 ? 3000 : -3000;
    // Only queues the samples and returns without waiting; tones asked for in quick succession
    // play one after another.
    sdl->QueueAudio(ws.audio, samples.data(), Uint32(n * sizeof(int16_t)));
}

}  // namespace display
