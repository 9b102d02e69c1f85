// Tones of escape 61 and the mute state of escape 62.
#include "display/display.h"
#include "gr/device.h"

namespace gr {

namespace {
bool muted = false;
}

void beep(int frequency_hz, int duration_ticks) {
    if (muted || frequency_hz <= 0 || duration_ticks <= 0) return;
    // Durations count timer ticks of 1/18.2 s; anything beyond 5 s is cut.
    int ms = duration_ticks > 91 ? 5000 : duration_ticks * 1000 * 10 / 182;
    display::tone(frequency_hz, ms);
}

bool sound_muted() { return muted; }
void set_sound_muted(bool m) { muted = m; }

}  // namespace gr
