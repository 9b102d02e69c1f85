// Bitmap files (the desktop and screen-saver pictures, the fixed folder
// pictures) as standard-format memory forms, drawn to the screen, and the
// resource file's bit images converted at start-up.
#pragma once

#include <cstdint>

#include "abi/trap.h"

// Largest side accepted from a bitmap file.
constexpr int max_bitmap_side = 4096;

// The desktop picture handed to the window manager, or null.
extern MemoryForm* current_picture;

// Why the last load_bitmap gave no form.  No memory has been reported to
// the user already; the other reasons are the caller's to report.
enum : int { bitmap_loaded = 0, bitmap_unreadable = 1, bitmap_no_memory = 2 };
extern int bitmap_failure;

// name: a file in start_dir.  replacing: the picture will replace the
// current desktop picture, which may be given up first to make room.  The
// new form, or null.
MemoryForm* load_bitmap(const char* name, int replacing);
void free_bitmap(MemoryForm* form);
void draw_bitmap(MemoryForm* form, int16_t x, int16_t y);
void convert_resource_images(int n);

struct ListItem;

// An item with its own copy of text (length 0: the text's own length), or
// null when memory runs out.  Given back by free_bitmap_list.
ListItem* make_list_item(const char* text, int length, int selected);
// Fills the list box `list` of the dialog tree with the start folder's
// bitmap files, after a "None" item when with_none, and attaches it.  The
// item equal to `current` is selected (or "None", when none_selected).
void fill_bitmap_list(TreeObject* tree, int16_t list, int with_none, int none_selected, const char* current);
// The selected file name; empty when nothing or "None" is selected.
const char* chosen_bitmap(TreeObject* tree, int16_t list);
// Gives back the items and detaches the list.
void free_bitmap_list(TreeObject* tree, int16_t list);

// mode and name: picture_mode and desktop_picture, or copies of them.  1
// when the user confirmed a different choice (written back), else 0.
int desktop_picture_dialog(uint8_t* mode, char* name);
