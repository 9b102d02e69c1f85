// The file viewer: its window, its buffer of about one screenful, its own
// event loop, and the background count of bytes, lines and words.

#include "viewer/viewer.h"

#include <cstdio>
#include <cstring>

#include "abi/dos_errors.h"
#include "abi/keys.h"
#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/find.h"
#include "core/menus.h"
#include "core/mouse.h"
#include "platform/dos.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/graphics.h"
#include "viewer/state.h"
#include "windows/geometry.h"
#include "windows/records.h"
#include "windows/text_utils.h"

#include "resource_names.h"

// Shows one file in a window of its own, as text or as hexadecimal rows, holding only the part on
// screen in memory. open_viewer runs viewer_open, then viewer_step until done is set, then
// viewer_close, which is needed after a failed open too. Drawing works from the buffer alone, so a
// move sets top and buffer_position, refills the buffer and then redraws. Display and background
// count share one file handle and its position, so a display read sets count_read_n to -1 to make
// the next count step seek again. Input meant for the desktop is passed to it and ends the viewer
// with that result.
ViewerState viewer = {0, -1};

// The counting reads into a buffer of its own: the display buffer can be
// smaller than a step, and what it shows must stay.
static uint8_t count_buffer[count_step_bytes + 1];
// Where the last read for the count began and how much it gave, while the
// file's position is still at its end; a step that follows at once needs
// no seek and keeps the byte it already has.
static uint32_t count_read_at = 0;
static int count_read_n = -1;
// Steps between two looks at the clock and at waiting events (32 KB).
constexpr int steps_per_look = 64;
// Size of the character row in draw_part, which cuts wider rectangles to this many columns so that
// text_row cannot write past it.
constexpr int text_row_max = 512;

// The fallback of 8 pixels, like the 16 of cell_h, keeps the divisions by the cell size away from
// zero.
static int16_t cell_w() { return screen_metrics.large_cell_w > 0 ? screen_metrics.large_cell_w : 8; }
static int16_t cell_h() { return screen_metrics.large_cell_h > 0 ? screen_metrics.large_cell_h : 16; }

// At least 1 even in a window lower than one character, so page steps and the buffer size stay
// positive.
int16_t visible_rows() {
    int16_t v = int16_t(viewer.work.h / cell_h());
    return v > 0 ? v : 1;
}

int16_t visible_columns() {
    int16_t v = int16_t(viewer.work.w / cell_w());
    return v > 0 ? v : 1;
}

int16_t viewer_handle() { return viewer.handle > 0 ? viewer.handle : 0; }

// Asks window 0 for the top window's handle; a, b and c only receive the remaining values of the
// call.
static int viewer_on_top() {
    int16_t top = 0, a, b, c;
    wm_window_get(0, wf_top, &top, &a, &b, &c);
    return viewer.handle > 0 && top == viewer.handle;
}

// The work area as the window manager has it, in whole characters.
static void read_work_area() {
    Rect& w = viewer.work;
    wm_window_get(viewer.handle, wf_work_area, &w.x, &w.y, &w.w, &w.h);
    // Cuts off the pixels that do not fill a character: 645 wide with 8-pixel cells becomes 640.
    // viewer_draw asks for the uncut area again to paint the rest.
    w.w = int16_t(w.w - w.w % cell_w());
    w.h = int16_t(w.h - w.h % cell_h());
}

static void clamp_left() {
    // The difference is negative when the file is narrower than the window, so the lower limit has
    // to come last: 40 columns in a window of 80 give -40, which then becomes 0.
    int16_t most = int16_t(viewer.columns - visible_columns());
    if (viewer.left > most) viewer.left = most;
    if (viewer.left < 0) viewer.left = 0;
}

// Columns and rows of the display from the counts so far.  A last line
// without a line end is a row too.
static void set_extent() {
    const ViewerCount& c = viewer.count;
    if (viewer.text_mode) {
        // The cast holds because longest stops at longest_line_cap, 32000. One column and one row
        // are the least, even before anything has been counted.
        viewer.columns = int16_t(c.longest > 0 ? c.longest : 1);
        viewer.total_rows = c.lines + (c.column > 0 ? 1 : 0);
        if (viewer.total_rows < 1) viewer.total_rows = 1;
    } else {
        viewer.columns = viewer.hex_width;
        // Rounds up, so 33 bytes take 3 rows. The sum is done in 64 bits because adding 15 to a
        // count near 4 GB would wrap.
        viewer.total_rows = uint32_t((uint64_t(c.bytes) + hex_row_bytes - 1) / hex_row_bytes);
    }
}

// Reads up to the buffer's size at `at` into the buffer; the bytes read.
static int read_at(uint32_t at) {
    // This read moves the file position away from where the count left it. It also overwrites what
    // the display shows without touching buffer_end, so callers finish with viewer_read.
    count_read_n = -1;
    uint32_t got = seek_file(uint16_t(viewer.file), int32_t(at), 0);
    // A seek that lands elsewhere counts as failed; the callers take 0 bytes as the end of the
    // file.
    if (dos_regs.carry || got != at) return 0;
    uint16_t n = read_file(uint16_t(viewer.file), viewer.buffer, viewer.buffer_size);
    return dos_regs.carry ? 0 : n;
}

// Fills the buffer from buffer_position. After a failed seek the old bytes stay and later calls do
// nothing until viewer_start clears at_end; a failed read leaves an empty buffer instead.
void viewer_read() {
    if (viewer.at_end || viewer.file < 0 || !viewer.buffer) return;
    count_read_n = -1;
    uint32_t got = seek_file(uint16_t(viewer.file), int32_t(viewer.buffer_position), 0);
    if (dos_regs.carry || got != viewer.buffer_position) {
        viewer.at_end = 1;
        return;
    }
    uint16_t n = read_file(uint16_t(viewer.file), viewer.buffer, viewer.buffer_size);
    if (dos_regs.carry) n = 0;
    viewer.buffer_end = viewer.buffer + n;
}

void viewer_info() {
    // Unfinished totals are not shown; count_step calls this again when the count ends.
    if (viewer.counting) {
        copy_text(viewer.info, get_resource_string(str_viewer_counting), viewer_info_size);
    } else {
        char templ[alert_buffer_size];
        copy_text(templ, get_resource_string(viewer.text_mode ? str_viewer_counts : str_viewer_bytes),
                  sizeof templ);
        // Ten digits are the most a 32-bit value needs, so 12 characters hold it with its
        // terminating zero.
        char numbers[3][12];
        const uint32_t values[3] = {viewer.count.bytes, viewer.count.lines, viewer.count.words};
        const char* texts[3];
        for (int i = 0; i < 3; ++i) {
            std::snprintf(numbers[i], sizeof numbers[i], "%lu", static_cast<unsigned long>(values[i]));
            texts[i] = numbers[i];
        }
        // Hexadecimal display hands over only the first value, the byte count.
        format_alert(viewer.info, viewer_info_size, templ, texts, viewer.text_mode ? 3 : 1, alert_value_max);
    }
    if (viewer.handle > 0) set_window_text(viewer.handle, wf_info, viewer.info);
}

// Position 1..1000 and size of one slider; 64-bit, as rows of a large
// file times 999 do not fit 32 bits.
static void slider(int16_t position_field, int16_t size_field, int64_t first, int64_t visible,
                   int64_t total) {
    int64_t position = 1, size = 1000;
    // When everything fits, the slider keeps position 1 and full size 1000. Otherwise, with 1000
    // rows, 20 visible and row 490 on top, position is 490 * 999 / 980 + 1 = 500 and size is 20 *
    // 999 / 1000 + 1 = 20.
    if (visible < total) {
        position = first * 999 / (total - visible) + 1;
        size = visible * 999 / total + 1;
        // The first row can lie beyond total - visible, for example after the window grew near the
        // end of the file.
        if (position > 1000) position = 1000;
    }
    wm_window_set(viewer.handle, position_field, int16_t(position), 0, 0, 0);
    wm_window_set(viewer.handle, size_field, int16_t(size), 0, 0, 0);
}

void viewer_sliders() {
    if (viewer.handle <= 0) return;
    slider(wf_hslide, wf_hslide_size, viewer.left, visible_columns(), viewer.columns);
    slider(wf_vslide, wf_vslide_size, viewer.top, visible_rows(), viewer.total_rows);
}

// Loads and judges the first buffer. The order matters: the count comes before the choice of
// display, and set_extent needs both. The counting buffer is not used here, so the first
// background step starts with a seek.
void viewer_start() {
    viewer.at_end = 0;
    viewer.buffer_position = 0;
    viewer.buffer_end = viewer.buffer;
    viewer_read();
    int n = int(viewer.buffer_end - viewer.buffer);
    // An empty file is no failure: done is set, viewer_open still answers 0, and the event loop
    // ends before its first step.
    if (n <= 0) {
        help_alert(alert_buttons(1, 1), alert_file_empty);
        viewer.done = 1;
        return;
    }
    // A full buffer means more may follow. If the file happens to end exactly there, the next step
    // finds only the byte held back and finishes the count.
    viewer.counting = n == viewer.buffer_size;
    std::memset(&viewer.count, 0, sizeof viewer.count);
    // The last byte waits for the next step, unless the read ended the file.
    int gone = count_bytes(&viewer.count, viewer.buffer, n, viewer.counting ? n - 1 : n);
    // The display is chosen from the first buffer alone and only over the bytes counted, so a byte
    // held back does not distort the share.
    viewer.text_mode = int16_t(is_text_display(text_like_bytes(viewer.buffer, gone), gone));
    set_extent();
    viewer.done = 0;
    viewer.top = 0;
    viewer.left = 0;
    viewer_sliders();
    viewer_info();
}

// One step of 512 bytes; 1 when the sliders are due to change.
static int count_step() {
    // The bytes counted so far are also the file offset of the next byte to count.
    uint32_t want = viewer.count.bytes;
    int kept = 0;
    // Normally one byte is left over: a read of 513 bytes at 1000 ends at 1513 while 512 were
    // counted, so want is 1512 and kept is 1. If the count took the LF of a pair along, want is
    // 1513 and nothing is kept.
    uint32_t read_end = count_read_at + uint32_t(count_read_n);
    if (count_read_n > 0 && want >= count_read_at && want <= read_end) {
        kept = int(read_end - want);
        std::memmove(count_buffer, count_buffer + (want - count_read_at), size_t(kept));
    } else {
        uint32_t at = seek_file(uint16_t(viewer.file), int32_t(want), 0);
        // A failed seek ends the count for good, and the info line then shows the totals reached.
        if (dos_regs.carry || at != want) {
            viewer.at_end = 1;
            viewer.counting = 0;
            viewer_info();
            return 0;
        }
    }
    uint16_t got =
        read_file(uint16_t(viewer.file), count_buffer + kept, uint16_t(count_step_bytes + 1 - kept));
    // A failed read is taken as the end of the file; a byte kept from the last step is still
    // counted.
    if (dos_regs.carry) got = 0;
    int n = kept + got;
    count_read_at = want;
    count_read_n = n;
    int limit = n;
    // All 513 bytes present means the file may go on, so the last one only serves to complete a CR
    // LF. A shorter read is the end of the file, and every byte is counted.
    if (n == count_step_bytes + 1)
        limit = count_step_bytes;
    else
        viewer.counting = 0;
    // The old extent is remembered so that steps that change neither rows nor columns leave the
    // sliders alone.
    uint32_t rows = viewer.total_rows;
    int16_t columns = viewer.columns;
    count_bytes(&viewer.count, count_buffer, n, limit);
    set_extent();
    if (!viewer.counting) viewer_info();
    return rows != viewer.total_rows || columns != viewer.columns;
}

// A single step that looks at neither the clock nor waiting events.
void viewer_count_more() {
    if (count_step()) viewer_sliders();
}

// Hundredths of a second since midnight, at most 8639999, so it fits 32 bits; it starts again from
// 0 at midnight.
static int32_t clock_ticks() {
    int h = 0, m = 0, s = 0, t = 0;
    get_time_of_day(&h, &m, &s, &t);
    return ((int32_t(h) * 60 + m) * 60 + s) * 100 + t;
}

static void handle_events(int16_t events, int16_t mx, int16_t my, int16_t buttons, int16_t shift, int16_t key,
                          int16_t clicks);

void viewer_count_idle() {
    int32_t start = clock_ticks();
    int due = 0;
    for (int steps = 1; viewer.counting && !viewer.done; ++steps) {
        due |= count_step();
        // The clock and the events are looked at only after every 64th step, as asking after each
        // 512 bytes would cost more of the time meant for counting.
        if (steps % steps_per_look) continue;
        int32_t spent = clock_ticks() - start;
        // From 8639999 to 0 the difference is -8639999; adding a day of 8640000 makes it 1.
        if (spent < 0) spent += 24 * 60 * 60 * 100;  // midnight
        if (spent >= count_budget_ticks) break;
        int16_t mx = 0, my = 0, b = 0, s = 0, k = 0, c = 0;
        // Asking for the timer with a time of 0 makes this a look at waiting events rather than a
        // wait.
        int16_t events = wm_wait_events(ev_keyboard | ev_button | ev_message | ev_timer, 2, 1, 1, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, msg_buffer, 0, 0, &mx, &my, &b, &s, &k, &c);
        if (events & ~ev_timer) {
            if (due) viewer_sliders();
            due = 0;
            // The handlers may move the file position, switch the display or set done, so counting
            // stops here and viewer_step decides afresh.
            handle_events(int16_t(events & ~ev_timer), mx, my, b, s, k, c);
            break;
        }
    }
    if (due && viewer.handle > 0) viewer_sliders();
}

// The whole work area again, after top, left or the size changed.
static void redraw_all() {
    // Draws what the buffer holds; a caller that changed top or the display must have read the new
    // part first.
    Rect w = viewer.work;
    viewer_draw(&w);
    viewer_sliders();
}

// Forward from `from`, the start of line *line, over the line ends of the
// file until line `target` starts or the next line would start beyond
// `limit`; answers the start of the last line reached.  The buffer serves
// as the window on the file; a line longer than the buffer is passed over
// a buffer at a time and stays one row.
static uint32_t scan_forward(uint32_t from, uint32_t* line, uint32_t target, uint32_t limit) {
    // start moves on only after a line end, while at moves with each buffer. That is why a line
    // spanning several buffers keeps its true start.
    uint32_t start = from, at = from, l = *line;
    while (l < target) {
        int n = read_at(at);
        if (n <= 0) break;
        int i = 0, stop = 0;
        while (i < n) {
            uint8_t b = viewer.buffer[i];
            if (b != '\r' && b != '\n') {
                ++i;
                continue;
            }
            if (b == '\r') {
                // A CR in the last place of a full buffer is left for the next read: at index 99
                // of 100, at grows by 99 and the next buffer begins with the CR and its LF. The
                // test i > 0 keeps a one-byte buffer from reading the same CR forever.
                if (i + 1 < n) {
                    if (viewer.buffer[i + 1] == '\n') ++i;
                } else if (n == viewer.buffer_size && i > 0) {
                    break;  // its LF may come first in the next read
                }
            }
            ++i;
            uint32_t next = at + uint32_t(i);
            // The limit serves toggle_display, which knows an offset but not its line: the last
            // start not beyond the offset is the line that holds it.
            if (next > limit) {
                stop = 1;
                break;
            }
            start = next;
            if (++l >= target) {
                stop = 1;
                break;
            }
        }
        // A read shorter than the buffer was the end of the file.
        if (stop || n < viewer.buffer_size) break;
        at += uint32_t(i);
    }
    *line = l;
    return start;
}

// A byte of the file through the buffer, loading the part that ends at it.
struct BackChunk {
    // File offset of the first byte in the buffer; n is how many bytes were loaded, and 0 forces a
    // load at the first use.
    uint32_t start;
    int n;
};

// p is the offset of the wanted byte itself. With a buffer of 100, p = 499 loads from 400, so the
// bytes before it, wanted next, are already there. The answer -1 means the read did not reach p,
// and it counts as no line end.
static int byte_before(BackChunk* c, uint32_t p) {
    if (c->n <= 0 || p < c->start || p - c->start >= uint32_t(c->n)) {
        c->start = p + 1 > viewer.buffer_size ? p + 1 - viewer.buffer_size : 0;
        c->n = read_at(c->start);
        if (p - c->start >= uint32_t(c->n)) return -1;
    }
    return viewer.buffer[p - c->start];
}

static int is_line_end(int b) { return b == '\r' || b == '\n'; }

// Back from the top line to line `target`, one line start at a time.
static void scan_backward(uint32_t target) {
    BackChunk chunk = {0, 0};
    uint32_t at = viewer.buffer_position, l = viewer.top;
    while (l > target && at > 0) {
        uint32_t p = at - 1;  // the line end before the line
        // Steps over the end of the previous line, then back until the byte before p is a line
        // end. In "ab CR LF cd CR LF ef" with at = 8, p goes from 7 to 6 for the pair, then down
        // to 4, where "cd" starts.
        if (byte_before(&chunk, p) == '\n' && p > 0 && byte_before(&chunk, p - 1) == '\r') --p;
        while (p > 0 && !is_line_end(byte_before(&chunk, p - 1))) --p;
        at = p;
        --l;
    }
    if (at == 0) l = 0;
    viewer.top = l;
    viewer.buffer_position = at;
}

// Makes `target` the top line or row and loads the buffer there. Rows of 16 bytes give the offset
// by multiplication; text lines have to be found by scanning. The callers keep target within the
// extent.
void viewer_goto(uint32_t target) {
    if (!viewer.text_mode) {
        viewer.top = target;
        viewer.buffer_position = target * hex_row_bytes;
        viewer_read();
        return;
    }
    show_busy(1);
    if (target < viewer.top / 2) {
        viewer.top = 0;
        viewer.buffer_position = 0;
    }
    if (target > viewer.top) {
        uint32_t l = viewer.top;
        viewer.buffer_position = scan_forward(viewer.buffer_position, &l, target, UINT32_MAX);
        // The line really reached is stored, which is less than target when the file ends or a
        // read fails.
        viewer.top = l;
    } else if (target < viewer.top) {
        scan_backward(target);
    }
    // The scans used the buffer as their window, so it has to be filled again even if the position
    // did not change.
    viewer_read();
    show_busy(0);
}

static void toggle_display() {
    show_busy(1);
    if (viewer.text_mode) {
        viewer.text_mode = 0;
        set_extent();
        // Rounds down to a whole row: text at offset 100 becomes row 6 at offset 96. Switching
        // back may therefore land on an earlier line than the one left.
        viewer.top = viewer.buffer_position / hex_row_bytes;
        viewer.buffer_position = viewer.top * hex_row_bytes;
    } else {
        viewer.text_mode = 1;
        set_extent();
        // The line that holds the old top row.
        uint32_t l = 0;
        // Line numbers are known only by counting from the start of the file, so this reads
        // everything up to the old position.
        viewer.buffer_position = scan_forward(0, &l, UINT32_MAX, viewer.buffer_position);
        viewer.top = l;
    }
    // The two displays differ in width, so the old left column may be out of range.
    clamp_left();
    viewer_read();
    redraw_all();
    // The info line tells what the new display counts.
    if (!viewer.counting) viewer_info();
    show_busy(0);
}

void viewer_full() {
    Rect cur, prev;
    wm_window_get(viewer.handle, wf_current, &cur.x, &cur.y, &cur.w, &cur.h);
    wm_window_get(viewer.handle, wf_previous, &prev.x, &prev.y, &prev.w, &prev.h);
    // Takes the previous rectangle, at half height if the current one is higher than that half:
    // 400 and 400 give 200, while a current 200 with a previous 400 gives 400.
    if (cur.h > prev.h / 2) prev.h = int16_t(prev.h / 2);
    wm_window_set(viewer.handle, wf_current, prev.x, prev.y, prev.w, prev.h);
    read_work_area();
    clamp_left();
    redraw_all();
}

// A new outer rectangle: x on a multiple of 16, the work area in whole
// characters.
static void viewer_resize(const Rect* outer) {
    Rect r = *outer, work;
    // Rounds to the nearest multiple of 16: 23 becomes 16 and 24 becomes 32.
    r.x = int16_t((r.x + 8) & ~15);
    // Whole characters apply to the inside, so the outer size is turned into a work area, trimmed
    // to at least one cell, and turned back.
    wm_window_calc(calc_work, wp_all, r.x, r.y, r.w, r.h, &work.x, &work.y, &work.w, &work.h);
    work.w = int16_t(work.w - work.w % cell_w());
    work.h = int16_t(work.h - work.h % cell_h());
    if (work.w < cell_w()) work.w = cell_w();
    if (work.h < cell_h()) work.h = cell_h();
    wm_window_calc(calc_outer, wp_all, work.x, work.y, work.w, work.h, &r.x, &r.y, &r.w, &r.h);
    wm_window_set(viewer.handle, wf_current, r.x, r.y, r.w, r.h);
    // The buffer keeps the size given at opening and top stays, so nothing is read again.
    read_work_area();
    clamp_left();
    redraw_all();
}

static void viewer_arrowed(int16_t action) {
    // 64-bit values let total - rows go below zero without wrapping. With 20 rows of 100, last_top
    // is 80 and a page is 19, so one row stays in sight; page down from 70 stops at 80.
    int64_t rows = visible_rows(), total = viewer.total_rows;
    int64_t last_top = total > rows ? total - rows : 0;
    int64_t page = rows > 1 ? rows - 1 : 1;
    int64_t top = viewer.top;
    int16_t cols = visible_columns();
    int16_t last_left = int16_t(viewer.columns > cols ? viewer.columns - cols : 0);
    int16_t cpage = int16_t(cols > 1 ? cols - 1 : 1);
    int16_t left = viewer.left;
    switch (action) {
    case arrow_page_up: top = top > page ? top - page : 0; break;
    case arrow_page_down:
        // A top already at or beyond last_top stays, so a step down never moves the display up.
        if (top < last_top) top = top + page < last_top ? top + page : last_top;
        break;
    case arrow_line_up:
        if (top > 0) --top;
        break;
    case arrow_line_down:
        if (top < last_top) ++top;
        break;
    case arrow_page_left: left = int16_t(left > cpage ? left - cpage : 0); break;
    case arrow_page_right: left = int16_t(left + cpage < last_left ? left + cpage : last_left); break;
    case arrow_column_left:
        if (left > 0) --left;
        break;
    case arrow_column_right:
        if (left < last_left) ++left;
        break;
    default: break;
    }
    if (left < 0) left = 0;
    if (top == int64_t(viewer.top) && left == viewer.left) return;
    viewer.left = left;
    // A sideways move needs no reading, since the buffer holds whole rows whatever the left column
    // is.
    if (top != int64_t(viewer.top)) viewer_goto(uint32_t(top));
    redraw_all();
}

int viewer_message(int16_t* msg) {
    int16_t type = msg[0], handle = msg[3];
    Rect r = {msg[4], msg[5], msg[6], msg[7]};
    // A message for another window is sent on with its rectangle. Menu messages carry the title
    // where others carry the window handle, so they are let through.
    if (type != msg_menu_selected && handle != viewer.handle) return send_to_self(type, handle, &r);
    switch (type) {
    case msg_menu_selected: {
        int16_t title = msg[3], item = msg[4];
        // Only the View title with the viewer on top is handled here; a choice elsewhere goes to
        // the desktop.
        if (viewer_on_top() && title == obj_menu_title_view) {
            if (item == obj_menu_close) {
                viewer.done = 1;
                viewer.result = 0;
            } else if (item == obj_menu_full_size) {
                viewer_full();
            } else if (item == obj_menu_as_text) {
                toggle_display();
            }
            wm_menu_title_normal(menu_tree, title, 1);
        } else {
            // The desktop handled it: the viewer ends rather than run the
            // desktop nested inside this command.
            viewer.result = int16_t(menu_command(title, item));
            viewer.done = 1;
        }
        break;
    }
    case msg_redraw:
        if (!viewer.done) viewer_draw(&r);
        break;
    case msg_topped:
        wm_window_set(viewer.handle, wf_top, 0, 0, 0, 0);
        wm_menu_enable(menu_tree, obj_menu_close, 1);
        enable_items(menu_tree, while_viewing_items, 0);
        break;
    case msg_closed:
        viewer.done = 1;
        viewer.result = 0;
        break;
    case msg_fulled: viewer_full(); break;
    case msg_arrowed: viewer_arrowed(msg[4]); break;
    case msg_hslid: {
        int16_t cols = visible_columns();
        if (viewer.columns > cols) {
            int64_t p = msg[4] > 1 ? msg[4] : 1;
            // The reverse of slider(): with 180 columns, 80 visible, position 500 gives 100 * 499
            // / 999 = 49.
            viewer.left = int16_t((viewer.columns - cols) * (p - 1) / 999);
            clamp_left();
            redraw_all();
        }
        break;
    }
    case msg_vslid: {
        int64_t rows = visible_rows();
        // While counting, the number of rows still grows, so a slider position would not stand for
        // a fixed row; the message is dropped.
        if (viewer.counting || int64_t(viewer.total_rows) <= rows) break;
        int64_t p = msg[4] > 1 ? msg[4] : 1;
        // Position 1 gives row 0 and position 1000 exactly total - rows, the last full screen.
        viewer_goto(uint32_t((int64_t(viewer.total_rows) - rows) * (p - 1) / 999));
        redraw_all();
        break;
    }
    case msg_sized:
    case msg_moved: viewer_resize(&r); break;
    default: break;
    }
    // Clears the type of a message dealt with here; one sent on above returns earlier and keeps
    // its type.
    msg[0] = 0;
    return 0;
}

void viewer_key(int16_t key, int16_t handle) {
    // With another window on top the key belongs to the desktop, and its answer becomes the
    // viewer's result.
    if (!viewer_on_top()) {
        viewer.result = handle_key(key);
        viewer.done = 1;
        return;
    }
    // Only the low byte is compared, so the high byte of the key word does not matter.
    if (uint8_t(key) == uint8_t(key_ctrl_t)) toggle_display();
}

static void handle_events(int16_t events, int16_t mx, int16_t my, int16_t buttons, int16_t shift, int16_t key,
                          int16_t clicks) {
    // One wake-up can bring several events. Each later one is dropped once an earlier one has set
    // done, as the viewer is then about to close.
    if (events & ev_message) viewer_message(msg_buffer);
    if (!viewer.done && (events & ev_keyboard)) viewer_key(key, viewer.handle);
    // A click inside the viewer's own window does nothing here; one elsewhere goes to the desktop
    // and ends the viewer.
    if (!viewer.done && (events & ev_button) && wm_window_find(mx, my) != viewer.handle) {
        viewer.result = int16_t(handle_click(clicks, mx, my, buttons, shift));
        viewer.done = 1;
    }
}

void viewer_step(int16_t handle) {
    int16_t mask = ev_keyboard | ev_button | ev_message;
    int idle_counting = viewer.counting && viewer_on_top();
    // The timer is asked for only while there is something to count and the viewer is on top;
    // otherwise the wait lasts until a real event.
    if (idle_counting) mask |= ev_timer;
    int16_t mx = 0, my = 0, b = 0, s = 0, k = 0, c = 0;
    int16_t events = wm_wait_events(mask, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg_buffer, 10, 0, &mx, &my,
                                    &b, &s, &k, &c);
    // Counting runs only when the timer came alone, so user input that arrives with it goes first.
    if (events == ev_timer) {
        if (idle_counting) viewer_count_idle();
        return;
    }
    handle_events(events, mx, my, b, s, k, c);
}

// Draws one rectangle that lies in the work area.
static void draw_part(const Rect* r) {
    int16_t cw = cell_w(), ch = cell_h();
    const Rect& w = viewer.work;
    // Pixels to cells, the start rounded down and the end up: with 8-pixel cells, x 12 and width
    // 10 touch columns 1 and 2, giving 1 and 3. The clip rectangle cuts what sticks out.
    int first_col = (r->x - w.x) / cw + viewer.left;
    int last_col = (r->x + r->w - w.x + cw - 1) / cw + viewer.left;
    int first_row = (r->y - w.y) / ch;
    int last_row = (r->y + r->h - w.y + ch - 1) / ch;
    if (last_col - first_col > text_row_max) last_col = first_col + text_row_max;
    Rect clip = *r;
    set_clip_rect(&clip);
    char out[text_row_max];
    char hex[hex_row_size];
    const uint8_t* line = viewer.buffer;
    const uint8_t* end = viewer.buffer_end;
    // Starts at row 0 even when the rectangle begins lower, because a text line is found only by
    // passing those before it. Such rows ask for no columns and only yield the next start.
    for (int row = 0; row < last_row; ++row) {
        int n = 0;
        const char* text = out;
        if (viewer.text_mode) {
            // Below the last line this leaves line at end, so the remaining rows stay empty and
            // are painted as background.
            const uint8_t* next = end;
            if (line && line < end) {
                n = text_row(line, end, row >= first_row ? first_col : 0, row >= first_row ? last_col : 0,
                             out, &next);
            }
            line = next;
        } else if (row >= first_row && viewer.buffer) {
            long at = long(row) * hex_row_bytes;
            // The last row may be short: 20 bytes in the buffer leave 4 for row 1, and rows after
            // it get nothing.
            long have = long(end - viewer.buffer) - at;
            if (have > 0) {
                int len = hex_row(viewer.buffer_position + uint32_t(at), viewer.buffer + at,
                                  int(have < hex_row_bytes ? have : hex_row_bytes), hex);
                n = len > first_col ? (len < last_col ? len : last_col) - first_col : 0;
                text = hex + first_col;
            }
        }
        if (row < first_row) continue;
        int16_t y = int16_t(w.y + row * ch);
        int16_t x = int16_t(w.x + (first_col - viewer.left) * cw);
        set_mode_and_colour(1, mode_replace, 1);
        for (int done = 0; done < n;) {
            // A run is no longer than text_limit, the room in text_input: 80 characters with a
            // limit of 30 go out as 30, 30 and 20.
            int run = n - done < viewer.text_limit ? n - done : viewer.text_limit;
            // Through uint8_t, so that characters above 127 do not become negative words.
            for (int i = 0; i < run; ++i) text_input[i] = uint8_t(text[done + i]);
            draw_text_run(text_kind_large, int16_t(x + done * cw), y, int16_t(run));
            done += run;
        }
        // Background from the end of the text to the edge of the rectangle wipes out what a longer
        // row left there.
        int16_t rest = int16_t(x + n * cw);
        if (rest < r->x + r->w) {
            gr_set_fill_colour(0);
            fill_rect(mode_replace, 1, 1, rest, y, int16_t(r->x + r->w - rest), ch);
        }
    }
}

void viewer_draw(const Rect* area) {
    if (viewer.handle <= 0 || !area) return;
    int hidden = 0;
    // Hidden only if it was showing, so a pointer hidden by a caller is not brought back at the
    // end.
    if (last_mouse_form == pointer_show) {
        wm_mouse_form(pointer_hide, nullptr);
        hidden = 1;
    }
    Rect saved;
    get_clip_rect(&saved);
    // The rows keep to whole characters; the strips the window manager's
    // work area has beyond them are painted too, as background.
    Rect work;
    wm_window_get(viewer.handle, wf_work_area, &work.x, &work.y, &work.w, &work.h);
    Rect v;
    wm_window_get(viewer.handle, wf_first_rect, &v.x, &v.y, &v.w, &v.h);
    // Goes through the visible parts of the window until an empty rectangle ends the list; the
    // guard ends the loop after 1000 parts at the latest.
    for (int guard = 1000; v.w > 0 && v.h > 0 && guard > 0; --guard) {
        Rect clip = v;
        if (rect_intersect(area, &clip) && rect_intersect(&work, &clip)) draw_part(&clip);
        wm_window_get(viewer.handle, wf_next_rect, &v.x, &v.y, &v.w, &v.h);
    }
    set_clip_rect(&saved);
    if (hidden) wm_mouse_form(pointer_show, nullptr);
}

// The title: the path between blanks, without its ';password' parts.
static void make_title(const char* path) {
    char* t = viewer.title;
    int n = 0, state = 0, skipping = 0;
    t[n++] = ' ';
    // Stops at 258 characters, which leaves room for the closing blank and the terminating zero in
    // 260.
    for (const char* p = path; *p && n < viewer_title_size - 2; ++p) {
        // The state tells whether a byte belongs to a double-byte character, whose second byte may
        // have the value of a backslash and must not count as one.
        state = dbcs_state(uint8_t(*p), state);
        if (state == 0 && *p == ';') skipping = 1;
        // Tested before copying, so the backslash itself is kept: C:\A;B\C.TXT becomes C:\A\C.TXT.
        if (state == 0 && *p == '\\') skipping = 0;
        if (!skipping) t[n++] = *p;
    }
    t[n++] = ' ';
    t[n] = 0;
}

int viewer_open(const char* path) {
    std::memset(&viewer, 0, sizeof viewer);
    count_read_n = -1;
    // After the clearing the file would be 0, which viewer_close takes for an open handle.
    viewer.file = -1;
    viewer.text_limit = text_input_words;
    make_title(path);
    show_busy(1);
    Rect work;
    int16_t h = open_plain_window(wp_all, viewer.title, viewer.info, &work);
    if (h < 0) return -4;
    viewer.handle = h;
    viewer.work = work;
    // Two bytes more per row leave room for CR LF after a line of full width: 80 columns and 23
    // rows give 82 * 23 + 1 = 1887 bytes. The size must fit the 16 bits of buffer_size.
    int32_t per_row = visible_columns() + 2;
    int32_t size = per_row * visible_rows() + 1;
    if (size > 0xFFFF) size = 0xFFFF;
    // Comes before the memory is measured, so that what it releases can serve the buffer.
    free_results();
    int32_t free_bytes = int32_t(largest_free_memory() > 0x7FFFFFFF ? 0x7FFFFFFF : largest_free_memory());
    // With too little memory the buffer shrinks to whole rows: 1000 bytes free at 82 per row give
    // 984.
    if (free_bytes < size) size = free_bytes - free_bytes % per_row;
    viewer.buffer = size > 0 ? static_cast<uint8_t*>(alloc_memory(size)) : nullptr;
    if (!viewer.buffer) {
        char item[64];
        const char* s = object_text(menu_tree, obj_menu_view_file);
        int n = 0;
        // Turns the menu entry into a plain name for the alert: leading blanks and underscores go,
        // and it ends at the first dot.
        for (; s && *s == ' '; ++s) {}
        for (; s && *s && *s != '.' && n < int(sizeof item) - 1; ++s)
            if (*s != '_') item[n++] = *s;
        item[n] = 0;
        help_alert_text(alert_buttons(1, 1), alert_no_memory, item);
        return -5;
    }
    viewer.buffer_size = uint16_t(size);
    viewer.buffer_end = viewer.buffer;
    uint16_t f = open_file(path, 0);
    if (dos_regs.carry) {
        // A refused password was the user's own answer: nothing more to say.
        if (f != dos_invalid_password) {
            char shown[viewer_title_size];
            // The title serves as the shown path because it has no passwords; its leading and
            // closing blanks are taken off.
            copy_text(shown, viewer.title + 1, sizeof shown);
            int len = text_length(shown);
            if (len > 0) shown[len - 1] = 0;
            help_alert_text(alert_buttons(1, 1), alert_cannot_open_file, shown);
        }
        return -6;
    }
    viewer.file = int16_t(f);
    uint32_t size_of_file = seek_file(f, 0, 2);
    // The row of the last byte decides the width: a file of 100 bytes has its last row at 99 & ~15
    // = 96.
    viewer.hex_width = int16_t(hex_width(size_of_file > 0 ? (size_of_file - 1) & ~15u : 0));
    viewer_start();
    // The first drawing comes as a message, so it happens in the event loop and not here.
    if (!viewer.done) send_to_self(msg_redraw, h, &viewer.work);
    show_busy(0);
    return 0;
}

// Works after a failure at any point of viewer_open, since each resource is tested before its
// release, and a second call finds nothing left to release.
void viewer_close() {
    if (viewer.file >= 0) close_file(uint16_t(viewer.file));
    viewer.file = -1;
    if (viewer.buffer) free_memory(viewer.buffer);
    viewer.buffer = viewer.buffer_end = nullptr;
    if (viewer.handle > 0) {
        wm_window_close(viewer.handle);
        wm_window_delete(viewer.handle);
    }
    viewer.handle = 0;
    // The failure returns of viewer_open leave the busy pointer on; this call takes it off.
    show_busy(0);
}

int open_viewer(const DirWindow* w, const FileEntry* item) {
    // Answers 0, the same as a normal close, for anything that cannot be viewed: no listing, no
    // assignment, or a folder, parent or drive entry.
    if (!w || !w->listing || !item || !item->assignment) return 0;
    int type = assignment_type(item->assignment);
    if (type != rule_files && type != rule_exe_icon) return 0;
    if (item->attributes & (attr_folder | attr_parent_item | attr_drive_item)) return 0;
    char path[path_size];
    copy_text(path, w->listing->path_spec, path_size);
    char* cut = find_last_char_dbcs(path, '\\');
    if (cut)
        cut[1] = 0;
    else
        path[0] = 0;
    if (!append_text_bounded(path, item->name, path_size)) return 0;
    int result = viewer_open(path);
    while (result == 0 && !viewer.done) viewer_step(viewer.handle);
    // A failed open keeps its own negative result; otherwise the answer is what the event handlers
    // stored.
    if (result == 0) result = viewer.result;
    viewer_close();
    return result;
}

int view_selected_file(int16_t object) {
    DirWindow* w = find_window(current_window);
    FileEntry* e = nullptr;
    // Without a current window, or when the object has no entry, there is nothing to view and the
    // answer is 0.
    if (!w || !entry_for_object(w, object, &e, nullptr) || !e) return 0;
    // The File title stays chosen until the command ends; the viewer runs
    // for a while, so it is drawn normal now.
    wm_menu_title_normal(menu_tree, obj_menu_title_file, 1);
    return open_viewer(w, e);
}
