// Colour schemes: named lists of appearance settings kept in the settings
// file, applied to the window manager's appearance entries.
#pragma once

#include <cstdint>

#include "resource_names.h"

constexpr int element_count = 16;
constexpr int element_name_size = 40;
constexpr int scheme_text_size = 512;
// Entries a scheme may set: the help strings help_element_background to
// help_element_highlight name entries 8-14.
constexpr int first_scheme_element = 8;
constexpr int last_scheme_element = 14;
static_assert(help_element_highlight - help_element_background == last_scheme_element - first_scheme_element,
              "one element name per entry a scheme may set");

extern char element_names[element_count][element_name_size];

// Reads scheme n's text (its quoted name and element settings) into buf of
// scheme_text_size bytes; an empty text when the scheme is not there.
void read_scheme(int n, char* buf);
// Sets every appearance entry the text names.
void apply_scheme_text(const char* text);
void apply_scheme(int n);
// Limits scheme_count to 10, applies current_scheme and has the work area
// redrawn.
void finish_schemes();

// The dialog that chooses and edits colour schemes.
int colour_scheme_dialog();
