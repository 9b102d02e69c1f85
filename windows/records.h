// The shared state behind every directory window: the pools of window
// records, listings and file entries, the one contents tree that holds the
// visible items of all windows, and the grid metrics of a layout.  Nothing
// here is allocated per window: running out of a pool is an ordinary,
// reported condition.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

constexpr int window_pool_size = 4;
constexpr int listing_pool_size = 5;
constexpr int entry_pool_size = 739;
constexpr int file_entry_bytes = 46;  // size of one entry in the 16-bit layout
constexpr int entry_pool_bytes = entry_pool_size * file_entry_bytes;  // 33,994
constexpr int contents_objects = 205;
constexpr int first_item_object = 6;
constexpr int icon_block_bytes = 34;

constexpr int path_size = 256;
constexpr int info_line_size = 81;
constexpr int title_size = 81;
constexpr int mask_size = 65;
constexpr int entry_name_size = 13;
constexpr int branch_size = 11;

// Window kinds (bits, tested in this order).
enum : int16_t { kind_dir_half = 1, kind_tree_half = 2, kind_no_info = 4 };

// Entry attributes.
enum : uint8_t {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_program_marker = 0x08,
    attr_folder = 0x10,
    attr_archive = 0x20,
    attr_parent_item = 0x40,
    attr_drive_item = 0x80,
};

struct FileEntry {
    FileEntry* next;
    uint8_t drive_letter;
    uint8_t attributes;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[entry_name_size];
    uint8_t line_kind;  // low nibble 1 for a tree line, high nibble its level
    char branch[branch_size];
    uint8_t expand_mark;
    int16_t window_ref;
    int16_t object_ref;
    void* assignment;  // AppEntry or IconRule
};

struct DirListing {
    DirListing* next;
    char path_spec[path_size];
    FileEntry* first_entry;
    int16_t entry_count;
    uint32_t total_bytes;
};

// Sort keys of a window, as the settings file stores them; the drives
// listing is always sorted by letter.
constexpr int16_t sort_by_name = 0, sort_by_date = 1, sort_by_size = 2, sort_by_type = 3, sort_by_drive = 4;
constexpr int16_t last_user_sort_key = sort_by_type;

struct DirWindow {
    DirWindow* next;
    int16_t in_use;
    int16_t kind;
    int16_t text_view;
    int16_t sort_key;
    int16_t rejoin_pair;
    int16_t handle;
    int16_t partner;
    int16_t box_object;
    int16_t first_column;
    int16_t first_row;
    int16_t first_char;
    int16_t visible_columns;
    int16_t visible_rows;
    int16_t visible_chars;
    int16_t used_columns;
    int16_t used_rows;
    int16_t widest_chars;
    DirListing* listing;
    char path[path_size];
    char info_line[info_line_size];
    char title[title_size];
    char mask[mask_size];
};

struct GridMetrics {
    int16_t cell_w, cell_h;
    int16_t gap_x, gap_y;
    int16_t pitch_x, pitch_y;
    int16_t columns;  // columns per row
};

struct DirTotals {
    uint32_t folders;
    uint32_t files;
    uint32_t bytes;
};

extern DirWindow window_pool[window_pool_size];
extern DirListing listing_pool[listing_pool_size];
extern FileEntry* entry_pool;  // block taken at start-up
extern FileEntry* sort_slots[entry_pool_size];
extern TreeObject ContentsTree[contents_objects];
extern IconRecord* icon_block_table;  // one icon block per contents object
extern int16_t object_icon_slot[contents_objects];
extern UserBlock object_user_block[contents_objects];
extern GridMetrics grid;
extern DirTotals dir_totals;

void init_window_pool();
void init_listing_pool();
void init_entry_pool();

// For a tree half, rect becomes the tree half's rectangle (from tree_x to
// the directory half's left edge).
DirWindow* create_window(int16_t kind, Rect* rect, int16_t tree_x);
void destroy_window(DirWindow* w);
DirWindow* find_window(int16_t handle);
DirWindow* window_at_position(int n);
void raise_box(DirWindow* w);
void top_window(int16_t handle, int16_t quiet);
// A single window becomes a directory half with its tree half beside it,
// or a pair becomes one window again; both answer the directory window.
DirWindow* split_window(DirWindow* w);
DirWindow* join_pair(DirWindow* w);

FileEntry* alloc_entry();
void free_entry(FileEntry* e);
// Gives a chain back; a drive tree's chain is first kept in its tree file.
void free_entries(FileEntry* first);
// Gives a chain back without keeping anything.
void free_entries_plain(FileEntry* first);
DirListing* alloc_listing();
void free_listing(DirListing* l);
FileEntry* find_entry_by_object(FileEntry* first, int16_t object);

// a * b / d rounded to the nearest whole number, halves away from zero; d 0
// gives 0.
int16_t scaled_div(int32_t a, int32_t b, int32_t d);
// Vertical slider size and position of a window, as 0..1000.
int16_t slider_size(int16_t visible, int16_t used);
int16_t slider_position(int16_t first, int16_t visible, int16_t used);
