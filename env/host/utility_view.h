// The environment's own utility (FORMAT.COM) handed over by the desktop:
// run in-process while the desktop is away, its BIOS text screen drawn
// over the whole screen, its keys taken from the display.
#pragma once

#include <string>
#include <vector>

namespace host {

// Runs the utility with the command tail; its teletype output is drawn as
// it comes.  When it has ended, the bottom line says so and the next key
// or click goes back.  Returns the utility's exit status.
int run_utility_view(const std::string& tail);

// While the view is up (the utility running or its end shown): what it
// shows, one text per row that holds any (as the utility wrote it, its
// trailing blanks left out) and the line shown at the end, each with its
// place on the screen; false when the view is not up.
struct UtilityViewText {
    int x, y, w, h;
    std::string text;
};
bool utility_view_texts(std::vector<UtilityViewText>* out);

// The key source of the environment's utilities (dos::set_key_source):
// the character of the next key pressed on the display, in a captured run
// under the desktop as in a hand-over.  Keys without a character are
// skipped, clicks dropped; -1 when the window is closed (the request stays
// queued for the desktop) or no input will ever come.
int next_display_key();

}  // namespace host
