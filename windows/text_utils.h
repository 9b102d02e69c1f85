// Text, name and rectangle utilities shared by the whole program.
//
// The byte-string operations are plain byte work.  The *_dbcs searches and
// the separator walks keep a lead byte of the double-byte ranges (read from
// DOS at start-up) together with the byte after it, so that the second byte
// of a national character is never taken for a separator or a wildcard.
#pragma once

#include <cstdint>

#include "abi/trap.h"
#include "toolkit/graphics.h"

// Byte strings (not double-byte aware).
int compare_bytes(const char* a, const char* b, int n);
void move_bytes(void* to, const void* from, int n);
void fill_bytes(void* to, int value, int n);
int text_length(const char* s);
void append_text(char* to, const char* from);
char* find_char(const char* s, int ch);
char* find_last_char(const char* s, int ch);
// Copies each byte of s into a 16-bit word (the graphics text input) and
// answers the count; at most max words are written.
int widen_text(int16_t* to, const char* s, int max = text_input_words);

// Double-byte state of a position: 0 single byte, 1 lead byte, 2 the byte
// after a lead byte.
int has_dbcs();
int is_lead_byte(int ch);
int dbcs_state(int ch, int previous);
int is_char_at(const char* s, int i, int ch);
void to_upper(char* s);
void to_lower(char* s);
char* next_separator(const char* s);
char* last_separator_before(const char* s, const char* limit);
char* find_char_dbcs(const char* s, int ch);
char* find_last_char_dbcs(const char* s, int ch);
char* find_any_dbcs(const char* s, const char* set);
char* find_text_dbcs(const char* s, const char* t);

// Names and dialog objects.  A field is the 8+3 form: the base name padded
// with blanks to eight characters, followed by the extension.  `out` holds
// at least 13 bytes; longer names are cut to eight and three characters.
void name_to_field(const char* name, char* out);
void field_to_name(const char* field, char* out);
// The text buffer of an object: the `spec` of strings, buttons and titles,
// the text of a formatted-text record, the text of an icon.  Copies are
// bounded by the record's text_len where the kind has one.
void set_object_text(TreeObject* tree, int16_t object, const char* text);
void get_object_text(TreeObject* tree, int16_t object, char* out, int size);
char* object_text(TreeObject* tree, int16_t object);
int16_t first_selected_of(TreeObject* tree, int16_t first, int16_t n);
int16_t exit_choice(TreeObject* tree, int16_t go, int16_t cancel);

// Rectangles.
void rect_union(const Rect* a, Rect* b);
int rect_intersect(const Rect* a, Rect* b);

// Sound: tone (escape 61) when tone is non-zero, otherwise mute (escape 62,
// value1 -1 asks, 0 and 1 set).  Answers the driver's first word.
int16_t sound_control(int tone, int16_t value1, int16_t value2);
