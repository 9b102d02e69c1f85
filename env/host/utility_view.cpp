// The hand-over view of the environment's own utility.  The utility
// writes through vector 10h into the BIOS text screen (env/dos/video.cpp);
// the view puts its own handler in front of the BIOS for the run, which
// lets the BIOS work and then draws the rows that changed with the large
// font, as the terminal view draws a host program.
#include "host/utility_view.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "abi/trap.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "host/terminal.h"

namespace host {

namespace {

constexpr int bios_rows = 25;
constexpr int bios_cols = 80;

struct UtilityView {
    bool up = false;
    TrapVector bios = nullptr;  // vector 10h before the run
    int rows = 0, cols = 0;
    int first = 0;  // the BIOS row on the top row of the view
    int x0 = 0, y0 = 0, cw = 8, ch = 16;
    std::vector<std::string> shown;  // the rows as drawn
    std::string ended;               // the line shown at the end, "" before
} view;

int foreground() { return gr::screen().colours == 2 ? 1 : 8; }
int background() { return gr::screen().colours == 2 ? 0 : 1; }

void draw_row(int row, const std::string& text) {
    gr::Screen& s = gr::screen();
    std::string line = text.substr(0, size_t(view.cols));
    line.resize(size_t(view.cols), ' ');
    gr::text(view.x0, view.y0 + row * view.ch, line.data(), int(line.size()), gr::Font::large, foreground(),
             background(), gr::Mode::replace, {0, 0, s.w, s.h});
}

std::vector<std::string> bios_lines() {
    std::vector<std::string> lines;
    std::istringstream in(dos::video_text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Draws the rows of the BIOS text screen that differ from what is shown.
void refresh() {
    std::vector<std::string> lines = bios_lines();
    for (int row = 0; row < view.rows; ++row) {
        size_t at = size_t(view.first + row);
        const std::string& line = at < lines.size() ? lines[at] : std::string();
        if (line == view.shown[size_t(row)]) continue;
        draw_row(row, line);
        view.shown[size_t(row)] = line;
    }
    display::present();
}

void view_video(TrapRegs* r) {
    if (view.bios) view.bios(r);
    switch (r->ax >> 8) {
    case 0x02:
    case 0x06:
    case 0x09:
    case 0x0E: refresh(); break;
    }
}

TrapVector get_video_vector() {
    TrapRegs r{};
    r.ax = 0x3510;
    trap_21(&r);
    return reinterpret_cast<TrapVector>(r.es_bx);
}

void set_video_vector(TrapVector v) {
    TrapRegs r{};
    r.ax = 0x2510;
    r.ds_dx = reinterpret_cast<void*>(v);
    trap_21(&r);
}

// Blanks the BIOS text screen and puts its cursor home, so the view starts
// empty whatever ran before.
void clear_bios_screen() {
    TrapRegs r{};
    r.ax = 0x0600;
    r.dx = uint16_t(((bios_rows - 1) << 8) | (bios_cols - 1));
    trap_10(&r);
    TrapRegs home{};
    home.ax = 0x0200;
    trap_10(&home);
}

void wait_to_go_back() {
    gr::Screen& s = gr::screen();
    int y = s.h - view.ch;
    // A screen without a row to spare below the utility's 25 gives the
    // line the bottom row; when the utility wrote there, its rows move up
    // by one, as a terminal scrolls for a last line.
    if (view.y0 + view.rows * view.ch > y) {
        std::vector<std::string> lines = bios_lines();
        size_t bottom = size_t(view.first + view.rows - 1);
        if (bottom < lines.size() && !lines[bottom].empty()) {
            ++view.first;
            for (std::string& row : view.shown) row = std::string(1, '\0');  // all drawn again
        }
        --view.rows;
        refresh();
    }
    gr::Rect all{0, 0, s.w, s.h};
    gr::fill_rect({0, y, s.w, view.ch}, gr::Fill{1, 1, foreground(), gr::Mode::replace}, all);
    std::string line = terminal_ended_line;
    line.resize(size_t(std::min(int(line.size()), view.cols)));
    gr::text(view.x0, y, line.data(), int(line.size()), gr::Font::large, background(), foreground(),
             gr::Mode::replace, all);
    view.ended = line;
    display::present(true);
    for (;;) {
        if (!display::wait(UINT64_MAX)) return;  // nothing more will come
        display::InputEvent e;
        if (!display::poll(&e)) continue;
        if (e.kind == display::InputEvent::key_down || e.kind == display::InputEvent::quit_request ||
            e.kind == display::InputEvent::mouse_down)
            return;
    }
}

}  // namespace

int run_utility_view(const std::string& tail) {
    if (!gr::screen_is_open()) return dos::run_format_utility(tail);
    gr::Screen& s = gr::screen();
    view.cw = gr::font_cell_w(gr::Font::large);
    view.ch = gr::font_cell_h(gr::Font::large);
    // Every row of the utility is shown while it runs; the line shown at
    // the end goes below them where the screen has room.
    view.cols = std::min(bios_cols, s.w / view.cw);
    view.rows = std::min(bios_rows, s.h / view.ch);
    view.first = 0;
    view.x0 = (s.w - view.cols * view.cw) / 2;
    view.y0 = 0;
    view.shown.assign(size_t(view.rows), std::string());
    view.ended.clear();
    view.up = true;
    gr::fill_rect({0, 0, s.w, s.h}, gr::Fill{1, 1, background(), gr::Mode::replace}, {0, 0, s.w, s.h});
    display::present(true);

    view.bios = get_video_vector();
    clear_bios_screen();
    set_video_vector(view_video);
    int status = dos::run_format_utility(tail);
    set_video_vector(view.bios);
    refresh();
    wait_to_go_back();
    view.bios = nullptr;
    view.up = false;
    return status;
}

bool utility_view_texts(std::vector<UtilityViewText>* out) {
    if (!view.up) return false;
    out->clear();
    for (int row = 0; row < view.rows; ++row) {
        const std::string& line = view.shown[size_t(row)];
        if (line.find_first_not_of(std::string(" \0", 2)) == std::string::npos) continue;
        std::string text = line.substr(0, size_t(view.cols));
        out->push_back({view.x0, view.y0 + row * view.ch, int(text.size()) * view.cw, view.ch, text});
    }
    if (!view.ended.empty()) {
        const gr::Screen& s = gr::screen();
        out->push_back({view.x0, s.h - view.ch, int(view.ended.size()) * view.cw, view.ch, view.ended});
    }
    return true;
}

int next_display_key() {
    for (;;) {
        display::InputEvent e;
        while (display::poll(&e)) {
            if (e.kind == display::InputEvent::quit_request) {
                display::push(e);
                return -1;
            }
            if (e.kind != display::InputEvent::key_down) continue;
            int c = e.key & 0xFF;
            // 0 and E0h stand for keys without a character (arrows, F1).
            if (c != 0 && c != 0xE0) return c;
        }
        display::present(true);
        if (!display::wait(UINT64_MAX)) return -1;
    }
}

}  // namespace host
