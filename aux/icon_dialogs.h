// Window title, application entry and icon dialogs, and the icon picker
// they share.
#pragma once

#include <cstdint>

#include "abi/trap.h"

struct FileEntry;
struct IconRule;
struct AppEntry;

// The plain window the title dialog opened (0 none).  It has no directory
// record; the File menu makes application entries in it.
extern int16_t title_window;

int window_title_dialog();
// Makes or edits the application entry of e (null: a new entry for the
// current window); 1 when one was stored.
int app_entry_dialog(FileEntry* e);
// Gives e, shown by the desktop object `object`, another icon; 1 when its
// icon changed.
int icon_dialog(FileEntry* e, int16_t object);

// The rule's pattern is one name, not a mask.
int is_specific_rule(const IconRule* rule);

// Icon dialog positions: the folder icon, the program icons in use, the
// document icons in use.
int position_to_slot(int p);
int slot_to_position(int s);

// A picker is five consecutive objects from b: box, up arrow, down arrow,
// track, thumb.  Sizes the parts for `visible` of `count` positions.
void setup_picker(TreeObject* tree, int16_t b, int visible, int count);
void set_picker_position(TreeObject* tree, int16_t b, int p, int count);
// The change of position a press on obj asks for.
int picker_click(TreeObject* tree, int16_t b, int16_t obj, int p, int count);
// p + change kept within 0 to count - 1.
int picker_step(int p, int change, int count);

// Document types, three characters a type ("TXTDOC"), to a mask list
// ("*.TXT,*.DOC") and back; out holds size bytes.
void masks_from_types(const char* types, char* out, int size);
void types_from_masks(const char* masks, char* out, int size);

// Stores the dialog's texts as app (null: a new entry); the new or changed
// entry, or null when nothing was stored.  An entry is changed only when
// all its texts fit into the pattern pool.
AppEntry* store_app_entry(AppEntry* app, const char* name, const char* program_path, const char* types,
                          int slot);
