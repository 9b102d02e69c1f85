// Resource fix-up: turns the objects that the resource file marks with an
// extended type into the program's own controls (user-drawn objects, check
// boxes, radio buttons, value scrollers, list boxes), adapts dialog frames
// to the screen and converts icons and free images to device format.  Also
// the reader of the parameter texts stored in objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/trap.h"

// Taken from the driver by init_fix_up_metrics.
extern int16_t pixel_w_um, pixel_h_um;
extern int16_t half_cell;

// The block the convert pass hands out records from; kept for the run.
extern char* control_block;

void init_fix_up_metrics();

// Converts every tree of the loaded resource; the control block, or null
// when memory is short (then nothing has been changed).
char* fix_up_resource();

// The two passes over a set of trees (tree index table order: the last
// tree first).  measure_pass only reads; convert_pass needs a block of the
// measured size and answers the end of what it handed out.
int32_t measure_pass(TreeObject* const* trees, int tree_count);
char* convert_pass(TreeObject* const* trees, int tree_count, char* block);

// Room one record takes in the control block; keeps every record aligned.
constexpr size_t block_part(size_t bytes) { return (bytes + 15) & ~size_t(15); }

char* make_user_object(TreeObject* tree, int16_t obj, char* place);
void style_scroll_part(TreeObject* tree, int16_t obj, int16_t colour, int16_t border);

// Copies the next token of text into buf (at most size - 1 characters,
// always terminated) and answers where reading goes on: at a newline or
// the end of the text it stays there, otherwise after the separator.
const char* read_token(char* buf, int size, const char* text);
// As read_token; *separator is where the separator that ended the token
// stands, or null at the end of the text.
const char* read_token_at(char* buf, int size, const char* text, const char** separator);
int char_in_set(int ch, const char* set);
extern const char param_separators[];

// The drawing entry of every user block.
int16_t draw_entry(DrawParams* params);
// The drawing dispatcher of the directory windows, which the windows module
// provides; draw_entry passes every drawing request to it.
int16_t draw_user_object(DrawParams* params);
