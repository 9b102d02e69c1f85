// The BIOS video service behind vector 10h: 02h set cursor, 06h scroll up,
// 09h write character and attribute, 0Eh teletype, on an 80 x 25 text
// screen that the environment can read back (dos::video_text).
#include <cstring>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

constexpr int video_rows = 25;
constexpr int video_cols = 80;

char screen[video_rows][video_cols];
int row = 0, col = 0;

// A count of 0, or one above the window's height, blanks the whole window. Rows are filled from
// the top down, so each source row is read before it is overwritten.
void scroll(int top, int left, int bottom, int right, int lines) {
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) screen[y][x] = y + lines <= bottom ? screen[y + lines][x] : ' ';
}

// Keeps row and col on the screen between calls. A character put in column 79 sets col to 0 and
// goes on into the line feed's row step; a line feed itself leaves col alone.
void put(uint8_t c) {
    switch (c) {
    case '\r': col = 0; return;
    case '\n': break;
    case '\b':
        if (col > 0) --col;
        return;
    case 7: return;
    default:
        screen[row][col] = char(c);
        if (++col < video_cols) return;
        col = 0;
    }
    if (++row == video_rows) {
        scroll(0, 0, video_rows - 1, video_cols - 1, 1);
        row = video_rows - 1;
    }
}

int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

}  // namespace

void bios_video(TrapRegs* r) {
    switch (r->ax >> 8) {
    case 0x02:
        row = clamp(r->dx >> 8, video_rows - 1);
        col = clamp(r->dx & 0xFF, video_cols - 1);
        return;
    case 0x06:
        // Clamping keeps the window inside the array: a bottom row of 255 becomes 24.
        scroll(clamp(r->cx >> 8, video_rows - 1), clamp(r->cx & 0xFF, video_cols - 1),
               clamp(r->dx >> 8, video_rows - 1), clamp(r->dx & 0xFF, video_cols - 1), r->ax & 0xFF);
        return;
    case 0x09:
        // The cursor stays put and the run stops at the right edge: from column 78, a count of 5
        // fills only 78 and 79.
        for (int i = 0; i < r->cx && col + i < video_cols; ++i) screen[row][col + i] = char(r->ax & 0xFF);
        return;
    case 0x0E: put(uint8_t(r->ax)); return;
    }
}

void video_reset() {
    std::memset(screen, ' ', sizeof screen);
    row = col = 0;
}

std::string video_text() {
    std::string out;
    // Blank rows are dropped from the end, but none at or above the cursor's row.
    int last = video_rows - 1;
    auto blank = [](const char* line) {
        for (int x = 0; x < video_cols; ++x)
            if (line[x] != ' ') return false;
        return true;
    };
    while (last >= 0 && blank(screen[last]) && last > row) --last;
    for (int y = 0; y <= last; ++y) {
        std::string line(screen[y], video_cols);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, which empties the line.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace dos
