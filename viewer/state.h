// The viewer's state and its steps below open_viewer, for the viewer's own
// files and its tests.
#pragma once

#include <cstdint>

#include "toolkit/graphics.h"
#include "viewer/content.h"

constexpr int viewer_info_size = 81;
constexpr int viewer_title_size = 260;
// Bytes of one background counting step, and the one byte after it that
// pairs a CR at its end with an LF.
constexpr int count_step_bytes = 512;
// Time one idle wake-up may spend counting, in hundredths of a second as
// DOS tells the time: up to the next tick of its clock.
constexpr int count_budget_ticks = 1;

struct ViewerState {
    int16_t handle;   // the window; 0 while closed
    int16_t file;     // DOS handle, -1 none
    uint8_t* buffer;  // the part of the file shown
    uint16_t buffer_size;
    uint8_t* buffer_end;       // one past the bytes read
    uint32_t buffer_position;  // text: start of the top line; hexadecimal: 16 x top
    uint32_t top;              // first line or row shown
    int16_t left;              // first column shown
    uint32_t total_rows;       // lines or rows of 16 bytes, as far as counted
    int16_t columns;           // longest line, or the hexadecimal row's width
    int16_t hex_width;         // width of this file's hexadecimal rows
    int16_t text_mode;
    int16_t counting;
    ViewerCount count;
    int16_t at_end;  // a seek failed: nothing is read any more
    int16_t done;
    int16_t result;
    Rect work;
    int16_t text_limit;
    char info[viewer_info_size];
    char title[viewer_title_size];
};

extern ViewerState viewer;

// open_viewer without its loop: opens the window, the buffer and the file
// at path, counts the first buffer and asks for the first redraw.  0 when
// the viewer runs (done may already be set: an empty file), else the
// failure result; viewer_close cleans up in both cases.
int viewer_open(const char* path);
void viewer_close();

void viewer_start();
void viewer_count_more();
// The counting of one idle wake-up: steps until the budget has passed or
// an event waits (which is then handled).
void viewer_count_idle();
void viewer_info();
void viewer_sliders();
void viewer_full();
void viewer_goto(uint32_t target);
void viewer_read();
void viewer_draw(const Rect* r);
int16_t visible_rows();
int16_t visible_columns();
