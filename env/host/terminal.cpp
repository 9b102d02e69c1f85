// The terminal view.  The program gets a pseudo-terminal of the screen's
// size in cells; its output goes through libvterm, and changed rows are
// drawn with the large font straight into the framebuffer.  The screen
// mode does not change while a program runs, so the size is given once.
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "abi/keys.h"
#include "display/display.h"
#include "gr/device.h"
#include "host/cp850.h"
#include "host/options.h"

namespace host {

namespace {}  // namespace

// State of one pseudo-terminal and its emulated screen. libvterm's callbacks hold a pointer to it,
// so it is made on the heap and must not move. They only flag rows in `dirty` and set `changed`;
// redraw() does the drawing later.
struct TerminalView {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    int rows = 0, cols = 0;
    // Pixel offset of the cell grid, which centres it when the screen is no whole number of cells,
    // and the size of one cell.
    int x0 = 0, y0 = 0, cw = 8, ch = 16;
    std::vector<bool> dirty;
    VTermPos cursor{0, 0};
    bool cursor_visible = true;
    bool changed = true;
    pid_t pid = -1;
    bool status_line = false;  // the bottom row is the view's own
    std::string status;
};

namespace {

using View = TerminalView;

// Null when no view is shown. redraw() refuses every other view, so a hidden one keeps gathering
// dirty rows until terminal_show().
View* running = nullptr;  // the view on the screen

// Driver colours of the 16 ANSI colours.
constexpr int ansi_colour[16] = {1, 2, 3, 6, 4, 7, 5, 8, 9, 10, 11, 14, 12, 15, 13, 0};

// The default tests come first because libvterm marks a default colour by a flag beside its
// indexed or direct value. Bold moves a foreground index below 8 to its bright partner: red, 1,
// becomes 9 and so driver colour 10.
int colour_of(const VTermColor& c, bool fg, bool bold) {
    if (fg && VTERM_COLOR_IS_DEFAULT_FG(&c)) return bold ? 0 : 8;
    if (!fg && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 1;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int i = c.indexed.idx;
        if (i < 16) return ansi_colour[fg && bold && i < 8 ? i + 8 : i];
        // Palette entries from 16 up are not converted; they look like the default text and
        // ground.
        return fg ? 8 : 1;
    }
    // Direct colours: the nearest of light, grey and dark.
    int sum = c.rgb.red + c.rgb.green + c.rgb.blue;
    // The sum runs from 0 to 765. A grey of 200, 200, 200 gives 600, which is not above the first
    // limit, so it becomes 8.
    return sum > 600 ? 0 : sum > 250 ? 8 : sum > 120 ? 9 : 1;
}

// An empty cell holds 0 and is drawn as a space; a character without a CP850 byte becomes '?'.
uint8_t byte_of(uint32_t u) {
    if (u == 0) return ' ';
    if (u < 0x80) return uint8_t(u);
    uint8_t b = cp850::high_byte_of(u);
    return b ? b : uint8_t('?');
}

void draw_row(View& v, int row) {
    gr::Screen& s = gr::screen();
    gr::Rect clip{0, 0, s.w, s.h};
    bool two = s.colours == 2;
    for (int col = 0; col < v.cols; ++col) {
        VTermScreenCell cell{};
        VTermPos pos{row, col};
        vterm_screen_get_cell(v.screen, pos, &cell);
        int fg = colour_of(cell.fg, true, cell.attrs.bold), bg = colour_of(cell.bg, false, false);
        if (two) {
            fg = 1;
            bg = 0;
        }
        // Swapped after the two-colour override, so reversed text still stands out on a two-colour
        // screen.
        if (cell.attrs.reverse) std::swap(fg, bg);
        char c = char(byte_of(cell.chars[0]));
        gr::text(v.x0 + col * v.cw, v.y0 + row * v.ch, &c, 1, gr::Font::large, fg, bg, gr::Mode::replace,
                 clip);
    }
}

// The cursor is an inverted cell on top of the text. Its row is therefore marked and repainted
// first: inverting a cell that is still inverted would make the cursor vanish.
void redraw(View& v) {
    if (!v.changed || running != &v) return;
    if (v.cursor.row >= 0 && v.cursor.row < v.rows) v.dirty[v.cursor.row] = true;
    for (int r = 0; r < v.rows; ++r)
        if (v.dirty[r]) draw_row(v, r);
    if (v.cursor_visible && v.cursor.row >= 0 && v.cursor.row < v.rows && v.cursor.col < v.cols) {
        gr::Screen& s = gr::screen();
        gr::invert_rect({v.x0 + v.cursor.col * v.cw, v.y0 + v.cursor.row * v.ch, v.cw, v.ch},
                        {0, 0, s.w, s.h});
    }
    std::fill(v.dirty.begin(), v.dirty.end(), false);
    v.changed = false;
    display::present();
}

// end_row is exclusive. Rows are clamped to the view before they index `dirty`.
int on_damage(VTermRect r, void* user) {
    View& v = *static_cast<View*>(user);
    for (int row = r.start_row; row < r.end_row && row < v.rows; ++row)
        if (row >= 0) v.dirty[row] = true;
    v.changed = true;
    return 1;
}

// The old row is marked so that repainting wipes the inverted cell left there; redraw() marks the
// new one itself.
int on_move_cursor(VTermPos pos, VTermPos old, int visible, void* user) {
    View& v = *static_cast<View*>(user);
    if (old.row >= 0 && old.row < v.rows) v.dirty[old.row] = true;
    v.cursor = pos;
    v.cursor_visible = visible != 0;
    v.changed = true;
    return 1;
}

int on_term_prop(VTermProp prop, VTermValue* val, void* user) {
    View& v = *static_cast<View*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        v.cursor_visible = val->boolean != 0;
        v.changed = true;
    }
    return 1;
}

// Takes both libvterm's output (encoded keys and replies to the program's queries) and the raw
// bytes of send_key(). A write may accept only part, so it goes on with the rest.
void to_program(const char* s, size_t len, void* user) {
    View& v = *static_cast<View*>(user);
    while (len > 0) {
        ssize_t n = write(v.master, s, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the program has gone; its keys with it
        s += n;
        len -= size_t(n);
    }
}

// A key of the desktop's kind (scan code * 256 + character) for the program.
void send_key(View& v, int key, int shift) {
    int scan = scan_of_key(key), c = key & 0xFF;
    VTermModifier mod = VTERM_MOD_NONE;
    if (shift & (display::shift_left | display::shift_right)) mod = VTermModifier(mod | VTERM_MOD_SHIFT);
    // A low byte of 0 or 0xE0 means a key without a character, which is found by its scan code
    // further down.
    if (c != 0 && c != 0xE0) {
        switch (c) {
        case 0x0D: return vterm_keyboard_key(v.vt, VTERM_KEY_ENTER, VTERM_MOD_NONE);
        case 0x08: return vterm_keyboard_key(v.vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE);
        case 0x09: return vterm_keyboard_key(v.vt, VTERM_KEY_TAB, mod);
        case 0x1B: return vterm_keyboard_key(v.vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
        }
        // Sent as it is: Ctrl+C is byte 3, which the terminal's line discipline turns into an
        // interrupt unless the program has switched that off.
        if (c < 0x20) {
            char raw = char(c);  // Ctrl+letter
            return to_program(&raw, 1, &v);
        }
        // CP850 to Unicode: 0x82 takes entry 2, é, which libvterm sends as two UTF-8 bytes. Shift
        // is not passed, as the character already reflects it.
        uint32_t u = c < 0x80 ? uint32_t(c) : cp850::high_unicode[c - 0x80];
        return vterm_keyboard_unichar(v.vt, u, VTERM_MOD_NONE);
    }
    struct Named {
        int scan;
        VTermKey key;
    };
    static const Named named[] = {
        {scan_up, VTERM_KEY_UP},          {scan_down, VTERM_KEY_DOWN},
        {scan_left, VTERM_KEY_LEFT},      {scan_right, VTERM_KEY_RIGHT},
        {scan_home, VTERM_KEY_HOME},      {scan_end, VTERM_KEY_END},
        {scan_page_up, VTERM_KEY_PAGEUP}, {scan_page_down, VTERM_KEY_PAGEDOWN},
        {scan_insert, VTERM_KEY_INS},     {scan_delete, VTERM_KEY_DEL},
        {scan_tab, VTERM_KEY_TAB},
    };
    // Tab gets here only without a character, which is taken as Shift+Tab, so Shift is forced. A
    // key that matches neither this table nor F1 to F10 is dropped.
    for (const Named& n : named)
        if (n.scan == scan)
            return vterm_keyboard_key(v.vt, n.key, n.scan == scan_tab ? VTERM_MOD_SHIFT : mod);
    if (scan >= scan_f1 && scan <= scan_f10)
        return vterm_keyboard_key(v.vt, VTermKey(VTERM_KEY_FUNCTION(scan - scan_f1 + 1)), mod);
}

// A line in reverse across the bottom row of the screen.
void draw_bottom_line(View& v, const char* line) {
    gr::Screen& s = gr::screen();
    int len = std::min(int(std::strlen(line)), v.cols);
    // Both cases give the screen's last row. With 30 rows in all, a view with a status line has 29
    // and draws at row 29; one without has 30 and its own row 29 is covered.
    int y = v.y0 + (v.rows - (v.status_line ? 0 : 1)) * v.ch;
    gr::Rect clip{0, 0, s.w, s.h};
    gr::fill_rect({0, y, s.w, v.ch}, gr::Fill{1, 1, s.colours == 2 ? 1 : 8, gr::Mode::replace}, clip);
    gr::text(v.x0, y, line, len, gr::Font::large, s.colours == 2 ? 0 : 1, s.colours == 2 ? 1 : 8,
             gr::Mode::replace, clip);
    display::present(true);
}

void show_ended(View& v) { draw_bottom_line(v, terminal_ended_line); }

// Starts argv on a new pseudo-terminal; the child reports a failed exec
// through a pipe that closes on success.
pid_t start_child(const std::vector<std::string>& argv, const std::string& cwd, const winsize& ws,
                  int* master, int* exec_errno) {
    int report[2];
    // Close-on-exec makes a successful exec close the child's end, so the parent reads end of
    // file; a failure sends errno instead.
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    std::vector<char*> av;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    // The environment is made before the fork: the child only execs.
    std::vector<std::string> env_text{"TERM=xterm"};
    // COLUMNS and LINES are dropped because they could contradict the size given to the new
    // terminal.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "COLUMNS=", 8) != 0 &&
            std::strncmp(*e, "LINES=", 6) != 0)
            env_text.push_back(*e);
    // Pointers are taken only once env_text is complete, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    winsize size = ws;
    pid_t pid = forkpty(master, nullptr, nullptr, &size);
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the default is restored for the program.
        signal(SIGPIPE, SIG_DFL);
        // Nothing outlives the desktop, even one killed outright.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // execve returns only on failure, so a failed chdir and a failed exec both fall through to
        // the report. There is no PATH search.
        if (cwd.empty() || chdir(cwd.c_str()) == 0) execve(av[0], av.data(), envp.data());
        int e = errno;
        (void)!write(report[1], &e, sizeof e);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    // Must come before the read: while the parent holds a write end, end of file never arrives and
    // the read would hang.
    close(report[1]);
    int e = 0;
    ssize_t n = read(report[0], &e, sizeof e);
    close(report[0]);
    *exec_errno = n == sizeof e ? e : 0;
    // Keeps later children from inheriting the master; a copy held there would stop
    // terminal_close() from hanging up on this program.
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    return pid;
}

// Reads what the program wrote, at most `limit` bytes, waiting up to
// `timeout_ms` for the first; false once the terminal has hung up.
bool take_output(View& v, int timeout_ms, size_t limit = 4096) {
    size_t taken = 0;
    while (taken < limit) {
        pollfd p{v.master, POLLIN, 0};
        // Only the first poll waits; after that just what is ready is taken. With a limit of 5000,
        // a full read of 4096 leaves at most 904 for the next.
        int n = poll(&p, 1, taken ? 0 : timeout_ms);
        if (n <= 0) return true;
        char buf[4096];
        ssize_t got = read(v.master, buf, std::min(sizeof buf, limit - taken));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        // Linux reports EIO on the master once the other side is closed, so an error here means a
        // hang-up.
        if (got <= 0) return false;
        // Runs the callbacks before it returns: rows get marked, and replies may be written back
        // to the program.
        vterm_input_write(v.vt, buf, size_t(got));
        taken += size_t(got);
    }
    return true;
}

// What is still buffered in the terminal after the program has ended.
void drain(View& v) {
    // Unlike take_output() it has no byte limit and never waits.
    for (;;) {
        pollfd p{v.master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        char buf[4096];
        ssize_t got = read(v.master, buf, sizeof buf);
        if (got <= 0) return;
        vterm_input_write(v.vt, buf, size_t(got));
    }
}

// A view of the screen's size in cells (the bottom row kept for the
// status line when asked) with argv running in it; null when it could not
// start (*exec_errno: the child's exec error, 0 for any other failure).
View* open_view(const std::vector<std::string>& argv, const std::string& cwd, bool status_line,
                int* exec_errno) {
    *exec_errno = 0;
    if (argv.empty() || !gr::screen_is_open()) return nullptr;
    gr::Screen& s = gr::screen();
    View* v = new View;
    v->status_line = status_line;
    v->cw = gr::font_cell_w(gr::Font::large);
    v->ch = gr::font_cell_h(gr::Font::large);
    // At 800x600 with 8x16 cells this gives 100 columns and 37 rows, 592 pixels high, so y0 is 4.
    // Centring uses all_rows, so the status row lies inside the grid; the program is then told 36
    // rows.
    v->cols = s.w / v->cw;
    int all_rows = s.h / v->ch;
    v->rows = all_rows - (status_line ? 1 : 0);
    v->x0 = (s.w - v->cols * v->cw) / 2;
    v->y0 = (s.h - all_rows * v->ch) / 2;
    v->dirty.assign(size_t(v->rows), true);
    winsize ws{};
    ws.ws_row = uint16_t(v->rows);
    ws.ws_col = uint16_t(v->cols);
    ws.ws_xpixel = uint16_t(v->cols * v->cw);
    ws.ws_ypixel = uint16_t(v->rows * v->ch);
    // A failed exec still yields a pid here, with *exec_errno set, so the caller has to reap that
    // child.
    v->pid = start_child(argv, cwd, ws, &v->master, exec_errno);
    if (v->pid < 0) {
        delete v;
        return nullptr;
    }
    v->vt = vterm_new(v->rows, v->cols);
    vterm_set_utf8(v->vt, 1);
    vterm_output_set_callback(v->vt, to_program, v);
    v->screen = vterm_obtain_screen(v->vt);
    // Static because libvterm keeps the pointer. With no handler for moved rectangles, scrolling
    // arrives as damage.
    static const VTermScreenCallbacks callbacks = {on_damage, nullptr, on_move_cursor, on_term_prop,
                                                   nullptr,   nullptr, nullptr,        nullptr};
    vterm_screen_set_callbacks(v->screen, &callbacks, v);
    // libvterm requires a reset before the screen is used; coming after the callbacks are set, it
    // reports through them.
    vterm_screen_reset(v->screen, 1);
    return v;
}

// Covers the margins around the grid too, which draw_row() never touches.
void clear_screen() {
    gr::Screen& s = gr::screen();
    gr::fill_rect({0, 0, s.w, s.h}, gr::Fill{1, 1, s.colours == 2 ? 0 : 1, gr::Mode::replace},
                  {0, 0, s.w, s.h});
}

}  // namespace

// Each turn passes on input, takes output, redraws, then checks for the program's end. The view
// and the child are both gone on return.
int run_in_terminal(const std::vector<std::string>& argv, const std::string& cwd) {
    int exec_errno = 0;
    View* view = open_view(argv, cwd, false, &exec_errno);
    if (!view) return -1;
    View& v = *view;
    pid_t pid = v.pid;
    clear_screen();
    running = &v;

    bool headless = display::kind() == display::Kind::headless;
    int status = -1;
    bool open = true;
    for (;;) {
        display::pump();
        display::InputEvent e;
        bool had_input = false;
        while (display::poll(&e)) {
            had_input = true;
            if (e.kind == display::InputEvent::key_down) send_key(v, e.key, e.shift);
            // Only a request, as when a terminal closes: the loop goes on until the program really
            // ends.
            if (e.kind == display::InputEvent::quit_request) kill(pid, SIGHUP);
        }
        if (open) open = take_output(v, had_input ? 0 : 20);
        redraw(v);
        int ws_status = 0;
        pid_t done = waitpid(pid, &ws_status, WNOHANG);
        if (done == pid) {
            // The program may end with output still buffered; without this its last lines would be
            // lost.
            if (open) drain(v);
            // A program killed by a signal reports 128 plus its number, as shells do: 137 for
            // SIGKILL.
            status = WIFEXITED(ws_status) ? WEXITSTATUS(ws_status) : 128 + WTERMSIG(ws_status);
            break;
        }
        // A headless script types into the program between its steps.
        if (headless && !had_input) display::wait(display::now_ms() + 20);
    }
    // Before the closing line, which covers the bottom row and would be painted over by a later
    // redraw.
    redraw(v);
    if (exec_errno == 0) {
        show_ended(v);
        for (;;) {
            if (!display::wait(UINT64_MAX)) break;  // nothing more will come
            display::InputEvent e;
            if (!display::poll(&e)) continue;
            if (e.kind == display::InputEvent::key_down || e.kind == display::InputEvent::quit_request ||
                e.kind == display::InputEvent::mouse_down)
                break;
        }
    }
    running = nullptr;
    // Already reaped above, so the number may now belong to another process.
    v.pid = -1;
    terminal_close(&v);
    return exec_errno ? -1 : status;
}

TerminalView* terminal_open(const std::vector<std::string>& argv, const std::string& cwd) {
    int exec_errno = 0;
    View* v = open_view(argv, cwd, true, &exec_errno);
    // The exec failed though the fork worked. The child is reaped here, since the caller gets null
    // and no pid to wait for.
    if (v && exec_errno) {
        // The child has gone already; it leaves nothing behind.
        while (waitpid(v->pid, nullptr, 0) < 0 && errno == EINTR) {}
        v->pid = -1;
        terminal_close(v);
        return nullptr;
    }
    return v;
}

int terminal_pid(const TerminalView* v) { return v ? v->pid : -1; }

// Never waits, so a quiet program does not hold up the caller; max_bytes bounds the work of one
// call for a busy one.
bool terminal_read(TerminalView* v, size_t max_bytes) {
    bool open = v->master >= 0 && take_output(*v, 0, max_bytes);
    redraw(*v);
    return open;
}

void terminal_drain(TerminalView* v) {
    if (v->master >= 0) drain(*v);
    redraw(*v);
}

void terminal_key(TerminalView* v, int key, int shift) { send_key(*v, key, shift); }

// The order matters: clearing wipes every row, so all are marked again, and `running` must be set
// before redraw() will draw this view.
void terminal_show(TerminalView* v, const std::string& status) {
    clear_screen();
    running = v;
    std::fill(v->dirty.begin(), v->dirty.end(), true);
    v->changed = true;
    redraw(*v);
    terminal_status(v, status);
}

void terminal_status(TerminalView* v, const std::string& status) {
    v->status = status;
    // A hidden view only stores the text, leaving the screen to whatever is shown.
    if (running == v && v->status_line) draw_bottom_line(*v, status.c_str());
}

void terminal_hide(TerminalView* v) {
    // The check keeps hiding a background view from taking the shown one off the screen.
    if (running == v) running = nullptr;
}

// Accepts null. It does not wait for the program, so reaping stays with the caller. vterm_free
// also frees the screen object, and closing the master hangs up the terminal.
void terminal_close(TerminalView* v) {
    if (!v) return;
    if (running == v) running = nullptr;
    if (v->vt) vterm_free(v->vt);
    if (v->master >= 0) close(v->master);
    delete v;
}

// Read from libvterm's cells, not from the pixels, so the status or closing line is not included.
// Characters are CP850 bytes and trailing spaces are cut.
std::string terminal_text() {
    std::string out;
    if (!running) return out;
    for (int r = 0; r < running->rows; ++r) {
        std::string line;
        for (int c = 0; c < running->cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(running->screen, VTermPos{r, c}, &cell);
            line += char(byte_of(cell.chars[0]));
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace host
