// The desktop's own state: start-up and shut-down, the panels' saved
// layout, the event loop and the message dispatcher, the keyboard cursor.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

struct DirWindow;

// Handed to wm_open_application; only resource_choice is read back.
struct AppInfo {
    int16_t size;
    int16_t resource_choice;  // non-zero: TOLBERN.RSC, zero: TOLBERN2.RSC
    int16_t other[10];
};

// One per panel; the settings file keeps these values.
struct PanelSettings {
    Rect rect;  // the directory window's outer rectangle
    int16_t dir_first_row;
    int16_t tree_x;
    int16_t tree_first_char;
    int16_t tree_first_row;
    char path_spec[256];  // drive, folder and mask; '@' the drives listing; "" none
};

constexpr int folder_bitmap_count = 6;
constexpr int desktop_objects = 8;

extern int16_t app_id;
extern MemoryForm* folder_bitmaps[folder_bitmap_count];
extern TreeObject* menu_tree;
extern TreeObject desktop_tree[desktop_objects];
extern Rect desktop_work_rect;
extern Rect panel_full_rect;
extern Rect panel_half_rect;
extern Rect split_left_rect;
extern Rect split_right_rect;
extern Rect saved_panel_rect[2];
extern int16_t saved_tree_x[2];
extern PanelSettings panel_settings[2];
extern int16_t first_panel;
extern int16_t full_panel;
extern int16_t full_window;
extern uint8_t current_window;
extern uint8_t current_box;
extern char am_text[4];
extern char pm_text[4];
extern char month_names[12][4];
extern char tree_chars[4];

// Event loop state shared with the handlers.
extern int16_t msg_buffer[msg_words];
extern int8_t saver_delay;
extern int16_t cursor_enabled;
extern int16_t cursor_x;
extern int16_t cursor_y;
extern uint8_t last_made_current;
extern int16_t ignore_next_close;
extern uint8_t pending_refresh;

// Start-up and shut-down.
int start_up();
int shut_down();
void align_to_grid(int16_t* x, int16_t* y);
void record_panel_layout();
DirWindow* open_panel_window(int panel, int16_t kind, int16_t partner);
void open_panels();
void split_panel_rects();
void show_busy(int on);

// Event loop and dispatch.
int dispatch_message();
int send_to_self(int16_t type, int16_t handle, const Rect* rect);
void make_current(int16_t handle, int relayout);
void deselect_all(int16_t handle);
void redraw_window(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h);
void toggle_full(int16_t handle);
void go_to_parent(int16_t handle);
int menu_command(int16_t title, int16_t item);
void cursor_on();
void cursor_off();
void draw_cursor_mark(int on);
void home_cursor();
void set_window_text(int16_t handle, int16_t field, const char* text);

// Keyboard.
int16_t handle_key(int16_t key);
