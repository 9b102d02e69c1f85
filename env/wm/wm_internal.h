// State and operations shared by the files of the window manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "gr/device.h"

namespace wm {

using gr::Rect;

// ------------------------------------------------------------ capacities

constexpr int max_windows = 16;         // handles 1..15, 0 the desktop
constexpr int max_tree_objects = 2048;  // a tree longer than this is refused
constexpr int message_queue_size = 64;
constexpr int max_visible_rects = 64;
constexpr int appearance_entries = 16;
constexpr int max_texts = 1024;  // text runs remembered for the dump
constexpr int max_trees_shown = 32;

// ------------------------------------------------------------ geometry

struct Metrics {
    int char_w, char_h;  // large font cell
    int box_w, box_h;    // a box cell: gadgets, bars
    int bar_h;           // menu bar height, its bottom line included
};
const Metrics& metrics();
void compute_metrics();

Rect desktop_area();  // the screen below the menu bar
Rect screen_rect();
bool contains(const Rect& r, int x, int y);

// ------------------------------------------------------------ trees

// Number of objects of a tree (up to and including the first with fl_last),
// 0 when the tree is null or has no last object within max_tree_objects.
int tree_size(const TreeObject* tree);
bool valid_object(const TreeObject* tree, int n, int obj);
int parent_of(const TreeObject* tree, int n, int obj);
bool object_origin(const TreeObject* tree, int n, int obj, int* x, int* y);
// Draws the subtree of `start` down to `depth` levels within clip.
void draw_tree(TreeObject* tree, int n, int start, int depth, const Rect& clip, int owner);
void draw_one(TreeObject* tree, int n, int obj, int x, int y, const Rect& clip, int prev_state);
void change_state(TreeObject* tree, int n, int obj, int state, const Rect& clip, bool redraw);
// tree_size, 0 also when a link points outside the tree.
int checked_tree_size(TreeObject* tree);
int find_object(const TreeObject* tree, int n, int start, int depth, int x, int y);
const char* object_text(const TreeObject* o);
// Text of an object in the form it is shown (templates filled in).
std::string shown_text(const TreeObject* o);

// ------------------------------------------------------------ windows

struct Window {
    bool created = false;
    bool opened = false;
    int parts = 0;
    Rect rect;  // present outer rectangle
    Rect previous;
    Rect full;  // the maximum given at creation
    const char* title = nullptr;
    const char* info = nullptr;
    int hpos = 0, vpos = 0;      // 0..1000
    int hsize = -1, vsize = -1;  // 0..1000, -1 default
    int look = -1;               // field 18: -1 never set (active while on top), 0 active, 1 inactive
};

struct WindowStack {
    Window win[max_windows];
    int order[max_windows];  // opened handles, top first
    int count = 0;
    int keyboard_owner = 0;  // the window that is active
    // Visible rectangle list being read with fields 11/12.
    Rect list[max_visible_rects];
    int list_count = 0;
    int list_next = 0;
};
extern WindowStack stack;

bool valid_handle(int h);
// Whether window h's frame is drawn in the active look.
bool looks_active(int h);
int top_window();
int window_at(int x, int y);  // 0 for the desktop
Rect work_of(int h);
Rect calc_rect(int direction, int parts, const Rect& r);
// Screen rectangles of handle h (0 the desktop) not covered by windows above it.
int visible_rects(int h, const Rect& area, Rect* out, int max);
void redraw_area(const Rect& r);  // frames drawn, redraw messages queued
void draw_frame(int h, const Rect& clip);
void draw_desktop(const Rect& clip);

// Frame part under a point of window h: see frames.cpp.
enum FramePart {
    part_none,
    part_work,
    part_title,
    part_closer,
    part_fuller,
    part_info,
    part_sizer,
    part_up,
    part_down,
    part_vtrack,
    part_vslider,
    part_left,
    part_right,
    part_htrack,
    part_hslider,
    part_border
};
FramePart frame_part_at(int h, int x, int y);
Rect frame_part_rect(int h, FramePart p);

// ------------------------------------------------------------ messages

void post_message(int type, int handle, int a, int b, int c, int d);
bool take_message(int16_t* buffer);
int pending_messages();

// ------------------------------------------------------------ events

struct EventState {
    int double_click_speed = 2;
    int update_count = 0;  // mode 1 nesting
    int mouse_taken = 0;   // mode 3 nesting
    int mouse_form = 0;
    bool mouse_shown = true;
    // Arrow held on a window frame.
    bool arrow_held = false;
    int arrow_window = 0;
    int arrow_action = 0;
    uint64_t arrow_next = 0;
    int app_id = 1;
};
extern EventState events;

int double_click_ms();
void mouse_position(int* x, int* y, int* buttons);
void reset_messages();
void input_reset();
// Takes the next input event, waiting until `deadline` (UINT64_MAX: none).
bool next_input(void* event, uint64_t deadline);
// Waits for the left button to be released, tracking moves; returns the
// last mouse position.
void track_until_release(int* x, int* y, void (*moved)(int x, int y, void* ctx), void* ctx);

// ------------------------------------------------------------ menu, alert, dialog

struct MenuState {
    TreeObject* tree = nullptr;
    int n = 0;
    bool visible = false;
    int drop_mode = 0;    // 0 drop on click, 1 drop on pointing
    int open_title = -1;  // title whose drop-down is shown
};
extern MenuState menu;

void menu_draw_bar();
bool menu_bar_hit(int x, int y);
// Handles a press or pointing on the bar (modal until it closes).
void menu_interact(int x, int y, bool by_keyboard, bool pointing);
Rect menu_dropdown_rect(int title);

struct AlertState {
    bool shown = false;
    std::string lines[5];
    int line_count = 0;
    std::string buttons[3];
    int button_count = 0;
    int default_button = 0;
    int escape_button = 0;
    int icon = 0;
    Rect box;
    Rect button_rect[3];
};
extern AlertState alert;
int run_alert(int default_word, const char* templ);
int run_error_alert(int code);

struct DialogState {
    bool reserved = false;
    Rect big;
};
extern DialogState dialog;

// ------------------------------------------------------------ appearance

struct Appearance {
    int16_t v[appearance_entries][4];
    const MemoryForm* backdrop = nullptr;
    int backdrop_mode = 0;
};
extern Appearance look;
void appearance_reset();
// Colours of the entries with a meaning (see docs/WINDOW_MANAGER.md).
enum : int {
    look_desktop = 8,
    look_frame = 9,
    look_title = 10,
    look_menu = 11,
    look_dialog = 12,
    look_button = 13,
    look_highlight = 14
};
int colour_of(int entry, int value);
void draw_backdrop(const Rect& clip);

// ------------------------------------------------------------ forms

// A memory form read in standard format (device-format forms are
// converted into `scratch`); value() gives the pixel value at (x, y).
struct FormView {
    const uint16_t* words = nullptr;
    int ww = 0, w = 0, h = 0, planes = 0;
    int value(int x, int y) const {
        int v = 0;
        size_t at = size_t(y) * ww + size_t(x >> 4);
        int bit = 15 - (x & 15);
        for (int p = 0; p < planes; ++p) v |= ((words[at + size_t(p) * h * ww] >> bit) & 1) << p;
        return v;
    }
};
bool form_view(const MemoryForm* f, std::vector<uint16_t>* scratch, FormView* out);

// ------------------------------------------------------------ screen save

// Pixels under a drop-down or an alert, and the text runs they showed.
struct TextRun;
struct SavedArea {
    Rect r;
    uint8_t* pixels = nullptr;
    std::vector<TextRun>* texts = nullptr;
};
void save_area(SavedArea* s, const Rect& r);
void restore_area(SavedArea* s);

// ------------------------------------------------------------ dump support

struct TextRun {
    std::string s;
    Rect r;
    int window;
    // The pixels of r (within the screen) once the run was drawn: a run
    // whose pixels were painted over by other means has gone.
    std::vector<uint8_t> shot;
    Rect shot_rect;
    bool pending = true;
};
struct TextLog {
    TextRun runs[max_texts];
    int count = 0;
    int pending_from = 0;  // runs from here on have no shot yet
    int owner = -2;        // -2: decide by position; otherwise the owner of runs drawn now
};
extern TextLog text_log;
void texts_forget(const Rect& r);  // texts inside r were painted over
void texts_forget_owner(int window);
void texts_install();
// Takes the shots of the runs drawn since the last call.
void texts_settle();
// Whether the screen still shows run t where `area` lets it be seen (most
// of its pixels as they were drawn).
bool text_unchanged(const TextRun& t, const Rect* areas, int count);

// Trees drawn, each from the object the drawing started at: a window's
// contents are one subtree of a tree that holds every window's contents.
struct ShownTrees {
    TreeObject* tree[max_trees_shown];
    int root[max_trees_shown];
    int owner[max_trees_shown];  // window holding the root's centre, -1 dialogs and menus
    int count = 0;
};
extern ShownTrees shown_trees;
// A subtree drawn from `root`; nothing new when a noted subtree holds it.
void trees_note(TreeObject* tree, int root);
// The screen rectangle of a noted subtree's root.
bool tree_root_rect(int i, Rect* out);
void trees_forget_inside(const Rect& r);
// Whether a remembered tree can still be on the screen.
bool tree_shown(int i);

// ------------------------------------------------------------ shell

struct ShellState {
    bool recorded = false;
    std::string command;
    std::string tail;
    int graphic = 0;
    int kind = 0;
    std::string env_block;  // NAME=VALUE\0 ... \0
};
extern ShellState shell;
void shell_setup();

// ------------------------------------------------------------ drawing aids

void xor_frame(const Rect& r);
// An outline shown for a moment (growing and moving boxes).
void flash_frame(const Rect& r);
void grey_out(const Rect& r, const Rect& clip);
void dotted_frame(const Rect& r, int colour, const Rect& clip);

// Refusal of a call: logged for the headless log.
void refuse(const char* call, const char* why);

}  // namespace wm
