/*
 * Closes display, screen, then log, since std::exit skips local objects' destructors.
 */
#include "host/run.h"

#include <cstdlib>

#include "display/display.h"
#include "gr/device.h"

namespace host {

void end_run(int status) {
    display::close();
    gr::screen_close();
    close_log();
    std::exit(status);
}

}  // namespace host
