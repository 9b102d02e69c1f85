// trap_21: the stand-in DOS.  Each function number goes to its service
// group; an unknown function fails with error 1.
#include <cstdlib>
#include <ctime>

#include "dos/dos.h"
#include "dos/internal.h"
#include "ems/ems.h"
#include "host/options.h"

namespace dos {

unsigned long calls_served = 0;

unsigned long call_count() { return calls_served; }

static int failure_status = 2;

int start_failure_status() { return failure_status; }

namespace {

void clock_service(TrapRegs* r) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt;
    localtime_r(&ts.tv_sec, &lt);
    if ((r->ax >> 8) == 0x2A) {
        r->ax = uint16_t((r->ax & 0xFF00) | lt.tm_wday);
        r->cx = uint16_t(1900 + lt.tm_year);
        r->dx = uint16_t((lt.tm_mon + 1) << 8 | lt.tm_mday);
    } else {
        r->cx = uint16_t(lt.tm_hour << 8 | lt.tm_min);
        r->dx = uint16_t(lt.tm_sec << 8 | int(ts.tv_nsec / 10000000));
    }
    ok(r);
}

std::string default_config_dir() {
    const char* x = getenv("XDG_CONFIG_HOME");
    if (x && *x == '/') return std::string(x) + "/tolbern";
    const char* h = getenv("HOME");
    if (h && *h) return std::string(h) + "/.config/tolbern";
    return std::string();
}

// The per-user data folder, as the default start folder is.
std::string default_data_dir() {
    const char* x = getenv("XDG_DATA_HOME");
    if (x && *x == '/') return std::string(x) + "/tolbern";
    const char* h = getenv("HOME");
    if (h && *h) return std::string(h) + "/.local/share/tolbern";
    return std::string();
}

}  // namespace

bool start(const host::Options& o, std::string* error) {
    stop();
    failure_status = 2;
    show_dotfiles = o.dotfiles;
    if (!country_start(o, error)) return false;
    if (!mounts_start(o, error)) return false;
    if (!memory_start(o.dos_memory_kb, error)) return false;
    std::string config = o.config_dir.empty() ? default_config_dir() : o.config_dir;
    if (!passwords_start(config, error)) {
        // Nothing is left half started that could change a file.
        stop();
        failure_status = 1;
        return false;
    }
    start_folders_entered();
    alias_store_start(default_data_dir());
    if (!ems::start(o.ems_pages, error)) return false;
    vectors_start();
    video_reset();
    return true;
}

void program_ended() {
    // As DOS does when a program ends: its memory, files and searches go.
    searches_stop();
    image_searches_stop();
    files_stop();
    memory_stop();
}

void stop() {
    searches_stop();
    image_searches_stop();
    files_stop();
    memory_stop();
    passwords_stop();
    names_stop();
    alias_store_stop();
    beneath_stop();
    mounts_stop();
    ems::stop();
}

bool host_path_of(const std::string& dos_path, std::string* host_path) {
    Resolved rs;
    if (resolve(dos_path.c_str(), 0, &rs) != 0 || !rs.exists) return false;
    *host_path = rs.host;
    return true;
}

// Calls that change nothing a search answers.  After any other, what the
// stat helpers looked ahead at is not trusted.
static bool leaves_listings(unsigned function) {
    switch (function) {
    case 0x0E:
    case 0x19:
    case 0x1A:
    case 0x2A:
    case 0x2C:
    case 0x2F:
    case 0x30:
    case 0x36:
    case 0x3B:
    case 0x47:
    case 0x4E:
    case 0x4F:
    case 0x60: return true;
    }
    return false;
}

}  // namespace dos

extern "C" void trap_21(TrapRegs* r) {
    using namespace dos;
    if (!r) return;
    ++calls_served;
    // Folder handles last for one call (beneath.cpp); any kept outside a
    // call (the environment's own look-ups) go first.
    folder_handles_expire();
    folder_checks_expire();
    struct EndOfCall {
        ~EndOfCall() {
            folder_handles_expire();
            folder_checks_expire();
        }
    } end_of_call;
    if (!leaves_listings(r->ax >> 8)) stat_ahead_forget();
    if (image_call(r)) return;
    switch (r->ax >> 8) {
    case 0x0E:
    case 0x19:
    case 0x36: return svc_drives(r);
    case 0x11:
    case 0x1A:
    case 0x2F:
    case 0x4E:
    case 0x4F: return svc_search(r);
    case 0x25:
    case 0x35: return svc_vectors(r);
    case 0x2A:
    case 0x2C: return clock_service(r);
    case 0x30:
        r->ax = 0x0005;  // version 5.0
        return ok(r);
    case 0x37:
    case 0x38:
    case 0x65: return svc_country(r);
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x47: return svc_folders(r);
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
    case 0x56:
    case 0x57:
    case 0x5A: return svc_files(r);
    case 0x48:
    case 0x49: return svc_memory(r);
    case 0x4B:
    case 0x4D: return svc_exec(r);
    case 0x60: return svc_truename(r);
    }
    fail(r, dos_invalid_function);
}
