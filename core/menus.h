// Menu commands and the menu's item states.
#pragma once

#include <cstdint>

#include "abi/trap.h"

struct DirWindow;
struct FileEntry;

extern int16_t viewing;
// Menu items disabled while the file viewer runs.
extern const uint8_t* const while_viewing_items;

int info_menu(int16_t item);
int file_menu(int16_t item);
int options_menu(int16_t item);
int view_menu(int16_t item);
int help_menu(int16_t item);
void refresh_menu_states(TreeObject* tree);
void enable_items(TreeObject* tree, const uint8_t* list, int on);
void* entry_for_object(DirWindow* w, int16_t object, FileEntry** entry, int* matches);
int copy_to_other_panel(int16_t s);
// The mask dialog for w: 1 when a new mask was stored.
int mask_dialog(DirWindow* w);
int desktop_picture_command();
