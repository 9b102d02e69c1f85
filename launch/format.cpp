// Formatting a disk: the format utility run as a child with its teletype
// output captured into the output window, or handed over when DOS memory
// is short.

#include "launch/format.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "core/find.h"
#include "core/menus.h"
#include "fileops/engine.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "resource_names.h"
#include "texts/texts.h"
#include "tree/drive_tree.h"
#include "windows/records.h"
#include "windows/text_utils.h"

constexpr int out_lines = 9;
constexpr int out_shown = 67;  // characters a line object shows
constexpr int out_line_size = out_shown + 1;

// The output window.  out_col may reach out_shown + 1: the character
// stored at out_shown is covered by the terminating 0, as the window
// shows only the first out_shown of a longer line.
static TreeObject* out_tree;
static Rect out_rect;
static char out_line[out_line_size];
static int16_t out_col;
static int16_t out_row;  // line object obj_format_output_line_1 + out_row

// The video hook: the row of the utility's last cursor move, and the
// vector it replaced.
static uint8_t hook_last_row;
static TrapVector saved_video;

static void blank_line(char* line) {
    std::memset(line, ' ', out_shown);
    line[out_shown] = 0;
}

static void open_output() {
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_format_output, &t);
    out_tree = static_cast<TreeObject*>(t);
    if (!out_tree) return;
    Rect& r = out_rect;
    wm_dialog_center(out_tree, &r.x, &r.y, &r.w, &r.h);
    // On a 16-pixel boundary, as the window manager copies whole words
    // fastest; the root moves with the rectangle.
    int16_t x = int16_t((r.x + 8) & ~15);
    out_tree[0].x = int16_t(out_tree[0].x + (x - r.x));
    r.x = x;
    wm_dialog_area(0, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
    blank_line(out_line);
    for (int i = 0; i < out_lines; ++i)
        set_object_text(out_tree, int16_t(obj_format_output_line_1 + i), out_line);
    wm_object_draw(out_tree, 0, 8, r.x, r.y, r.w, r.h);
    out_col = 0;
    out_row = 0;
}

static void show_character(uint8_t c) {
    if (c >= 32 && out_col < out_line_size) out_line[out_col++] = char(c);
    if (c == 8 && out_col > 0) --out_col;
    if (c == 10) {
        ++out_row;
        blank_line(out_line);
        if (out_row >= out_lines) out_row = 0;
    }
    if (out_col == 0) return;
    // A prompt ("... drive A:") starts again at the top line.
    if (c == 13 && out_line[out_col - 1] == ':') out_row = 0;
    if (c == 13)
        for (int i = out_col; i < out_shown; ++i) out_line[i] = ' ';
    out_line[out_shown] = 0;
    int16_t obj = int16_t(obj_format_output_line_1 + out_row);
    set_object_text(out_tree, obj, out_line);
    if (c == 13) out_col = 0;
    const Rect& r = out_rect;
    if (c == 13 && out_row == 0) {
        char blank[out_line_size];
        blank_line(blank);
        for (int i = 1; i < out_lines; ++i)
            set_object_text(out_tree, int16_t(obj_format_output_line_1 + i), blank);
        wm_object_draw(out_tree, 0, 8, r.x, r.y, r.w, r.h);
    } else {
        wm_object_draw(out_tree, obj, 0, r.x, r.y, r.w, r.h);
    }
}

void output_window(uint16_t code) {
    if (code < 256) return open_output();
    if (!out_tree) return;
    if ((code >> 8) == 1) {
        const Rect& r = out_rect;
        wm_dialog_area(3, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        out_tree = nullptr;
        return;
    }
    show_character(uint8_t(code & 0xFF));
}

// Runs inside the utility's BIOS calls.  Natively it is on the caller's
// stack, which is the shell's own, so no stack of its own is needed, and
// it makes no DOS call, so the register image of the 4Bh call that runs
// the utility stays as it is.
static void video_hook(TrapRegs* r) {
    uint8_t function = uint8_t(r->ax >> 8);
    switch (function) {
    case 0x06: output_window(0x0E0A); break;
    case 0x02: {
        uint8_t row = uint8_t(r->dx >> 8);
        if (row != hook_last_row) {
            hook_last_row = row;
            output_window(0x0E0A);
        }
        break;
    }
    case 0x0E:
    case 0x09: output_window(r->ax); break;
    default: break;
    }
    if ((function == 0x02 || r->ax == 0x0E0D) && saved_video) saved_video(r);
}

void hook_video() {
    call_dos(0x3510, nullptr);
    saved_video = reinterpret_cast<TrapVector>(dos_regs.es_bx);
    hook_last_row = 0;
    call_dos(0x2510, reinterpret_cast<void*>(&video_hook));
}

void unhook_video() {
    if (!saved_video) return;
    call_dos(0x2510, reinterpret_cast<void*>(saved_video));
    saved_video = nullptr;
}

// The utility under resource string n along the search path into
// cmd_buffer; 0 when it is not there.
static int find_utility(int16_t n) {
    const char* name = get_resource_string(n);
    if (!name || !name[0] || text_length(name) >= cmd_buffer_size) return 0;
    copy_text(cmd_buffer, name, cmd_buffer_size);
    return wm_shell_find(cmd_buffer) != 0;
}

// The windows on the drive show its new, empty root.
static void refresh_formatted(char letter) {
    char d = letter >= 'a' && letter <= 'z' ? char(letter - 32) : letter;
    if (d < 'A' || d > 'Z') return;
    drop_tree(d - 'A');
    for (DirWindow& w : window_pool) {
        if (!w.in_use || !w.listing) continue;
        char c = w.listing->path_spec[0];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c == d) {
            refresh_drive_windows(&w);
            return;
        }
    }
}

int format_drive(int16_t object) {
    FileEntry* e = nullptr;
    void* a = entry_for_object(find_window(current_window), object, &e, nullptr);
    if (!a || !e || assignment_type(a) != rule_drive) return 0;
    char letter[2] = {char(e->drive_letter), 0};
    int16_t answer = help_alert_text(alert_buttons(1, 1), alert_format_disk, letter);
    char s[3] = {letter[0], ':', 0};
    if (answer != 1) return 0;

    if (!find_utility(str_format_com) && !find_utility(str_format_exe)) {
        help_alert(alert_buttons(1), alert_no_format_utility);
    } else {
        std::snprintf(tail_buffer + 1, tail_buffer_size - 1, "%s /v", s);
        free_results();
        if (largest_free_memory() < format_child_memory) {
            int handed = start_program(0, 2);
            // With a task manager the environment has run its utility in
            // its own view already, and the desktop stays: its windows on
            // the drive are read again.
            if (!launch_pending) refresh_formatted(letter[0]);
            return handed;
        }
        show_busy(0);
        output_window(0);
        hook_video();
        start_program(0, 0);
        launch_pending = 0;
        unhook_video();
        wm_wait_timer(2000, 0);
        output_window(0x100);
        refresh_formatted(letter[0]);
    }
    wm_mouse_form(pointer_arrow, nullptr);
    return 0;
}
