// The keyboard of programs the environment runs itself (the format
// utility): keys typed ahead, then whatever the key source gives.  The
// desktop's captured run installs a source that waits for its next key.
#include <deque>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace {

std::deque<uint8_t> typed;
int (*source)() = nullptr;

}  // namespace

void type_keys(const std::string& chars) {
    for (char c : chars) typed.push_back(uint8_t(c));
}

void set_key_source(int (*next_key)()) { source = next_key; }

int read_key() {
    if (!typed.empty()) {
        int c = typed.front();
        typed.pop_front();
        return c;
    }
    if (!source) return -1;
    int c = source();
    return c > 0 && c < 256 ? c : -1;
}

void keyboard_reset() { typed.clear(); }

}  // namespace dos
