// The executables' entry: options, screen and display, the environment's
// parts, then the shell - again after every program it hands over.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "host/folders.h"
#include "host/launch.h"
#include "host/options.h"
#include "host/run.h"
#include "wm/wm_trap.h"

namespace {

#ifdef TOLBERN_SINGLE
// Brings the program up in order, runs the shell sessions and takes everything down again. Options
// and folders are settled first, then the screen is opened, the display on it and the DOS side,
// and run_sessions loops until the shell is left. The settled options stay reachable for the other
// parts through host::options. Failures before the sessions end the process with a message on
// stderr.
const char* const program_name = "tolbern-single";
#else
const char* const program_name = "tolbern";
#endif

int fail(int status, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
    return status;
}

std::string executable_dir() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The option wins over the environment variable. Otherwise the folder is found from the
// executable: /usr/bin/tolbern gives /usr/bin/../share/tolbern.
std::string share_dir(const host::Options& o) {
    if (!o.share_dir.empty()) return o.share_dir;
    const char* env = std::getenv("TB_SHARE_DIR");
    if (env && *env) return env;
    return executable_dir() + "/../share/tolbern";
}

}  // namespace

int main(int argc, char** argv) {
    host::Options& o = host::mutable_options();
    bool exit_now = false;
    std::string error;
    if (host::parse_options(argc, argv, &o, &exit_now, &error) != 0) return fail(2, error);
    if (exit_now) return 0;
    if (!host::check_option_paths(o, &error)) return fail(2, error);
    // Must be settled before prepare_folders, which reads the share folder.
    o.share_dir = share_dir(o);
    if (!host::prepare_folders(&o, &error)) return fail(2, error);
    if (!host::check_start_files(o, &error)) return fail(1, error);

    gr::ScreenMode mode;
    if (!gr::parse_screen_mode(o.screen, &mode)) return fail(2, "unknown screen mode " + o.screen);
    if (!gr::screen_open(mode, &error)) return fail(2, error);
    display::Options d;
    d.kind = o.headless ? display::Kind::headless : display::Kind::window;
    d.scale = o.scale;
    if (!display::open(d, &error)) {
        // The screen is already open here and has to be closed again.
        gr::screen_close();
        return fail(1, error);
    }
    // Headless with no input to come: nothing will ever happen again.
    display::set_exhausted_handler([] { host::end_run(3); });

    if (!dos::start(o, &error)) {
        fail(dos::start_failure_status(), error);
        host::end_run(dos::start_failure_status());
    }
    int status = host::run_sessions(event_loop, program_name);
    // Taken down in the reverse order of the start; the log closes last, so the steps before it
    // can still write to it.
    dos::stop();
    display::close();
    gr::screen_close();
    host::close_log();
    return status;
}
