// The script runner: one command per line, taken when the program waits
// for input.
#include "script/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/display.h"
#include "host/options.h"
#include "host/run.h"
#include "script/keys.h"
#include "wm/wm_internal.h"

namespace script {

// Feeds a script to the display one step at a time. start reads the file, and start_text splits it
// into lines and installs source as the display's input source. Each time the display asks for
// input, source takes a single step: a slice of a pause, one held-back mouse event, or the next
// line, which run_command carries out by pushing events or acting at once. All progress lives in
// the one `run` object, so only one script can be active, and stop puts it back to its initial
// state except for the two settings.
struct Runner {
    std::vector<std::string> lines;
    size_t next = 0;
    bool started = false;
    // Set once source is called with nothing left to give, not when the last line is taken.
    bool ran_out = false;
    bool end_on_ran_out = true;
    bool files_allowed = true;
    uint64_t wait_left = 0;  // of a `wait` being passed in slices
    // Input that follows the pause, one event per request of the display
    // (so that moves stay apart): the rest of a `drag`.
    std::vector<display::InputEvent> after_wait;
    size_t after_next = 0;
    // The mouse as last pushed. Key events are stamped with it, and `move` keeps the buttons that
    // an earlier `press` left down.
    int x = 0, y = 0, buttons = 0;
};
static Runner run;

// A `wait` lets virtual time pass in slices, one per request of the
// display, so that the program's own timers inside the pause (arrow
// repeat, the close box's polling) run as they would in real time.
constexpr uint64_t wait_slice_ms = 10;

static bool source();

// Scripts are commands typed by hand or written by tests: a few megabytes
// is far more than any needs.
constexpr off_t max_script_bytes = off_t(16) << 20;

bool start(const std::string& path, std::string* error) {
    // Only a regular file, and only as much as a script can sensibly hold:
    // a FIFO would block the start and a device would never end.
    auto refuse = [&](const char* why) {
        if (error) *error = "the script " + path + " " + why;
        return false;
    };
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can refuse
    // it. The check uses the descriptor, so it concerns the very file that was opened.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse("cannot be read");
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse("is not a regular file");
    }
    // Tested before the buffer is allocated, since the buffer takes its size from the file.
    if (st.st_size > max_script_bytes) {
        close(fd);
        return refuse("is too large");
    }
    std::string text(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        // read may return less than was asked for, hence the loop. A file that shrank meanwhile
        // ends it early, and the text is cut to what arrived.
        ssize_t n = read(fd, &text[got], text.size() - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    text.resize(got);
    start_text(text);
    return true;
}

void start_text(const std::string& text) {
    run.lines.clear();
    // Lines end in LF, CR LF or CR alone.
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            run.lines.push_back(line);
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, while a text that ends in one gets no extra
    // empty line.
    if (!line.empty()) run.lines.push_back(line);
    run.next = 0;
    run.ran_out = false;
    run.started = true;
    // Installed last, when the lines and the position are ready for the first request.
    display::set_input_source(source);
}

bool started() { return run.started; }

void stop() {
    // The run's settings outlast the script.
    Runner fresh;
    // Assigning a fresh Runner also drops a half-finished pause and the rest of a drag, so neither
    // leaks into the next script.
    fresh.end_on_ran_out = run.end_on_ran_out;
    fresh.files_allowed = run.files_allowed;
    run = fresh;
    display::set_input_source(nullptr);
}

bool ran_out() { return run.ran_out; }
void set_end_on_ran_out(bool end) { run.end_on_ran_out = end; }
void set_files_allowed(bool allowed) { run.files_allowed = allowed; }

// Splits a line into words; "quoted text" is one word.
static std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            // There is no escape for a quote inside quotes, and an unclosed one runs to the end of
            // the line. `click-text "Save as" 2` gives the three words click-text, Save as and 2.
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) close = line.size();
            w.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        // Only a '#' at the start of a word opens a comment; `a#b` stays one word.
        if (line[i] == '#') break;  // a comment to the end of the line
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        w.push_back(line.substr(i, end - i));
        i = end;
    }
    return w;
}

static bool number(const std::string& s, int* out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole word must be a decimal number in the signed 16-bit range. The empty word needs its
    // own test because strtol stops at its terminator just as it does after a good number.
    if (s.empty() || *end || v < -32768 || v > 32767) return false;
    *out = int(v);
    return true;
}

static display::InputEvent mouse_event(display::InputEvent::Kind kind, int x, int y, int buttons) {
    display::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    return e;
}

static void push_mouse(display::InputEvent::Kind kind, int x, int y, int buttons, int shift) {
    display::InputEvent e = mouse_event(kind, x, y, buttons);
    e.shift = shift;
    // Every scripted mouse event passes through here, which keeps the remembered position and
    // buttons in line with what the display was given.
    run.x = x;
    run.y = y;
    run.buttons = buttons;
    display::push(e);
}

static void push_key(int code, int shift) {
    display::InputEvent e;
    e.kind = display::InputEvent::key_down;
    e.key = code;
    e.shift = shift;
    e.x = run.x;
    e.y = run.y;
    e.buttons = run.buttons;
    display::push(e);
}

static void click(int x, int y, int shift, int times) {
    // The pointer arrives before the button goes down. A double click is two down and up pairs
    // with no time passed between them here.
    push_mouse(display::InputEvent::mouse_move, x, y, 0, shift);
    for (int i = 0; i < times; ++i) {
        push_mouse(display::InputEvent::mouse_down, x, y, 1, shift);
        push_mouse(display::InputEvent::mouse_up, x, y, 0, shift);
    }
}

static bool object_centre(int obj, int* x, int* y) {
    using namespace wm;
    // Works on the menu tree only, and leaves *x and *y alone on failure.
    if (!menu.tree || !valid_object(menu.tree, menu.n, obj)) return false;
    int ox, oy;
    if (!object_origin(menu.tree, menu.n, obj, &ox, &oy)) return false;
    *x = ox + menu.tree[obj].w / 2;
    *y = oy + menu.tree[obj].h / 2;
    return true;
}

bool text_position(const std::string& text, int nth, int* x, int* y);

static bool bad(const std::string& line, const char* why) {
    // Returns false so that a caller can log the reason and fail in one statement.
    host::log("script: %s: %s", line.c_str(), why);
    return false;
}

// An empty or comment line succeeds. Commands check their arguments before pushing the first
// event, so a refused line leaves nothing in the queue.
bool run_command(const std::string& line) {
    std::vector<std::string> w = words_of(line);
    if (w.empty()) return true;
    const std::string& c = w[0];
    int a[4] = {0, 0, 0, 0};
    // Reads words 1 to n into a, which has room for four. Further words are not looked at, which
    // lets `click` parse its modifiers itself.
    auto numbers = [&](size_t n) {
        if (w.size() < n + 1) return false;
        for (size_t i = 0; i < n; ++i)
            if (!number(w[1 + i], &a[i])) return false;
        return true;
    };
    if (c == "click") {
        if (!numbers(2)) return bad(line, "click X Y [shift|ctrl|alt]...");
        int shift = 0;
        for (size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "shift")
                shift |= display::shift_left;
            else if (w[i] == "ctrl")
                shift |= display::shift_ctrl;
            else if (w[i] == "alt")
                shift |= display::shift_alt;
            else
                return bad(line, "unknown modifier");
        }
        click(a[0], a[1], shift, 1);
    } else if (c == "dclick") {
        if (!numbers(2)) return bad(line, "dclick X Y");
        click(a[0], a[1], 0, 2);
    } else if (c == "press") {
        if (!numbers(2)) return bad(line, "press X Y");
        // Moves with the buttons as they stand, so the pointer is already in place when the press
        // comes.
        push_mouse(display::InputEvent::mouse_move, a[0], a[1], run.buttons, 0);
        push_mouse(display::InputEvent::mouse_down, a[0], a[1], 1, 0);
    } else if (c == "release") {
        if (!numbers(2)) return bad(line, "release X Y");
        push_mouse(display::InputEvent::mouse_move, a[0], a[1], run.buttons, 0);
        push_mouse(display::InputEvent::mouse_up, a[0], a[1], 0, 0);
    } else if (c == "move") {
        if (!numbers(2)) return bad(line, "move X Y");
        push_mouse(display::InputEvent::mouse_move, a[0], a[1], run.buttons, 0);
    } else if (c == "drag") {
        if (!numbers(4)) return bad(line, "drag X1 Y1 X2 Y2");
        // Only the press is queued now. The pause, the moves and the release are left in `run` for
        // source to hand out over later requests, so a direct caller must let the display keep
        // asking for the drag to finish.
        push_mouse(display::InputEvent::mouse_move, a[0], a[1], 0, 0);
        push_mouse(display::InputEvent::mouse_down, a[0], a[1], 1, 0);
        // The button stays down past the double-click time, as a hand that
        // drags does: a release within it would make the press a click.
        run.wait_left = uint64_t(wm::double_click_ms()) + wait_slice_ms;
        run.after_wait.clear();
        run.after_next = 0;
        const int steps = 4;
        // Multiplying before dividing makes the last move land exactly on the end point: from 100
        // to 180 the stops are 120, 140, 160 and 180.
        for (int i = 1; i <= steps; ++i)
            run.after_wait.push_back(mouse_event(display::InputEvent::mouse_move,
                                                 a[0] + (a[2] - a[0]) * i / steps,
                                                 a[1] + (a[3] - a[1]) * i / steps, 1));
        run.after_wait.push_back(mouse_event(display::InputEvent::mouse_up, a[2], a[3], 0));
    } else if (c == "key") {
        int code, shift;
        if (w.size() != 2 || !parse_key(w[1], &code, &shift)) return bad(line, "unknown key");
        push_key(code, shift);
    } else if (c == "type") {
        // Taken from the raw line, not from the words, so quotes, '#' and repeated spaces are
        // typed as they stand. Just one space after the command is skipped.
        size_t at = line.find("type") + 4;
        if (at < line.size() && line[at] == ' ') ++at;
        for (size_t i = at; i < line.size(); ++i) push_key(char_key(uint8_t(line[i])), 0);
    } else if (c == "menu") {
        int tx, ty, ix, iy;
        if (!numbers(2)) return bad(line, "menu TITLE ITEM");
        // Title and item are object indices, as the dump's "index" gives them. Both centres are
        // worked out before the first click, so a bad item does not leave the menu opened.
        if (!wm::menu.visible || !object_centre(a[0], &tx, &ty) || !object_centre(a[1], &ix, &iy))
            return bad(line, "no such menu title or item");
        click(tx, ty, 0, 1);
        click(ix, iy, 0, 1);
    } else if (c == "click-text") {
        int nth = 1, x, y;
        if (w.size() < 2 || (w.size() > 2 && !number(w[2], &nth)))
            return bad(line, "click-text \"TEXT\" [N]");
        if (!text_position(w[1], nth, &x, &y)) return bad(line, "the text is not on the screen");
        click(x, y, 0, 1);
    } else if (c == "wait") {
        if (w.size() != 2) return bad(line, "wait MS");
        char* end = nullptr;
        unsigned long ms = std::strtoul(w[1].c_str(), &end, 10);
        if (*end) return bad(line, "wait MS");
        // Passes the whole time in one go. Lines from a script normally do not get here, since
        // source takes a well-formed `wait` itself and slices it; a malformed one comes here to be
        // reported.
        display::advance_ms(ms);
    } else if ((c == "snap" || c == "dump") && !run.files_allowed) {
        // Decided ahead of both commands, so neither gets as far as opening a file.
        return bad(line, "files are not written by this run");
    } else if (c == "snap") {
        std::string error;
        if (w.size() != 2) return bad(line, "snap FILE.png");
        if (!display::snapshot_png(w[1], &error)) return bad(line, error.c_str());
    } else if (c == "dump") {
        if (w.size() != 2) return bad(line, "dump FILE.json");
        std::FILE* f = std::fopen(w[1].c_str(), "wb");
        if (!f) return bad(line, "cannot write the file");
        std::string j = dump_json();
        bool ok = std::fwrite(j.data(), 1, j.size(), f) == j.size();
        // Buffered data may fail to reach the disk only at the close, so its result counts too.
        // fclose stands first in the expression so that the file is closed even after a failed
        // write.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return bad(line, "cannot write the file");
    } else {
        return bad(line, "unknown command");
    }
    return true;
}

// The display asks for more input: take the next command.  A command that
// queues nothing (wait, snap, dump, a comment) still counts as progress.
static bool source() {
    // The order of the three steps matters: a drag's pause must run out before its moves, and both
    // must be done before the next line is taken. A wait of 25 ms passes as 10, 10 and 5.
    if (run.wait_left > 0) {
        uint64_t step = run.wait_left < wait_slice_ms ? run.wait_left : wait_slice_ms;
        run.wait_left -= step;
        display::advance_ms(step);
        return true;
    }
    if (run.after_next < run.after_wait.size()) {
        const display::InputEvent& e = run.after_wait[run.after_next++];
        push_mouse(e.kind, e.x, e.y, e.buttons, 0);
        return true;
    }
    if (run.next < run.lines.size()) {
        // The position moves on before the line runs, so a line that fails is not tried again.
        const std::string& line = run.lines[run.next++];
        std::vector<std::string> w = words_of(line);
        char* end = nullptr;
        if (w.size() == 2 && w[0] == "wait") {
            unsigned long long ms = std::strtoull(w[1].c_str(), &end, 10);
            if (!*end) {
                run.wait_left = ms;
                return true;
            }
        }
        // The result is dropped: a bad line has been logged by then, and the script goes on with
        // the next.
        run_command(line);
        return true;
    }
    // Reached only with no pause, no held-back event and no line left. The false below tells the
    // display that there is no more input.
    run.ran_out = true;
    if (run.end_on_ran_out) {
        host::log("script: the script ran out before the shell ended");
        host::end_run(3);
    }
    return false;
}

}  // namespace script
