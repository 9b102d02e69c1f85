// Finding files by name across a drive.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/listbox.h"

struct DirWindow;
struct FileEntry;

// One match: a list item whose text lies in a block of its own.  A text
// that begins with '.' is "..." and the end of a path too long to show;
// the byte before it holds the count e of the path's first characters,
// which lie in the e bytes before that.
struct SearchResult {
    ListItem item;
    char* block;
    int16_t block_size;
};

// The previous search's records, kept for reuse (chained through
// item.next) until the dialog ends.
extern SearchResult* spare_results;
// Set when a result record cannot be had; the search stops.
extern int out_of_memory;

// Searches the drive of w's listing; with no directory window current (w
// none) the start drive.
int find_files_command(DirWindow* w);
// The chosen result's text, or null; valid until free_results.
const char* find_files_dialog(DirWindow* w);
// Runs a search from the dialog's fields into its list; the files found.
int run_search(TreeObject* tree);
// From the tree line e, the lines of its depth with the folders below
// them; path holds the drive part ("C:\") and takes each folder's path.
// The first line after that level.
FileEntry* search_folders(char* path, const char* pattern, FileEntry* e, ListHeader* list);
void go_to_result(const char* text, int16_t o, DirWindow* w);
// Gives back the results listed and kept spare, so that their memory can
// serve something larger.
void free_results();
// Help alert `alert` with the text of menu item `item` inserted: leading
// blanks and the first '_' taken out, cut at the first '.'.
void item_label_alert(int16_t first_word, int16_t alert, int16_t item);
