// Resource strings, the help file, alerts and context help.
//
// Resource strings come from the loaded resource file; help strings are
// read one at a time from TOLBHELP.RSC, which is opened and closed for
// every string.  Every fetch overwrites name_buffer (config/settings.h),
// and the alert operations build their text in alert_buffer: callers copy
// out what they keep and never pass alert_buffer as an inserted value.
//
// Argument order of every alert operation: the first word handed to
// wm_alert (alert_buttons: default and escape button), then the string
// index.
#pragma once

#include <cstdint>

constexpr int alert_buffer_size = 256;
extern char alert_buffer[alert_buffer_size];

// Inserted values are cut to this many characters (ending in "...").
constexpr int alert_value_max = 60;
// resource_alert_text cuts its value to this many characters.
constexpr int resource_alert_value_max = 39;

// name_buffer holding resource string n (empty when there is none).
char* get_resource_string(int16_t n);

// name_buffer holding help string n of the open help file, or empty when
// the header cannot be read whole or n is outside 0 .. count - 1.  The
// string is cut to 255 characters and always terminated.
char* read_help_string(int16_t handle, int16_t n);

// 1: out (256 bytes) holds help string n; -1: the same, after the user had
// to put the help disk back (disk_text names it: str_disk_help_texts or str_disk_messages); 0: nothing.
int fetch_help_string(int16_t disk_text, int16_t n, char* out);

// Each answers the button chosen, or 0 when nothing was shown.
int16_t help_alert(int16_t first_word, int16_t n);
int16_t help_alert_text(int16_t first_word, int16_t n, const char* text);
int16_t help_alert_text2(int16_t first_word, int16_t n, const char* a, const char* b);
int16_t resource_alert_text(int16_t first_word, int16_t n, const char* text);
void show_help(int16_t n);

// Help string of a dialog's context help by resource tree (-1 for none).
int16_t help_index_of_tree(int16_t tree);

// Builds an alert text from templ into out (size bytes, always
// terminated): each conversion (%s, %d, %ld, %c) takes the next of the
// given values as text, "%%" gives '%'; values are cut to value_max
// characters and their '[', ']' and '|' become '(', ')' and '/' so that
// they cannot break the alert's groups.
void format_alert(char* out, int size, const char* templ, const char* const* values, int count,
                  int value_max);
