/*
 * Builds the environment a test process runs in and takes it down again, with the record `run`
 * noting what came up. start() goes through files and options, DOS, screen, window manager,
 * workstation, metrics and resources, and stops at the first part that fails. Each part sets its
 * flag in `run` once it is up, so stop() can follow a failed or partial start. The folders belong
 * to `run` and are deleted when it is reset.
 */
#include "env_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "display/display.h"
#include "dos/dos.h"
#include "gr/driver.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "wm/wm_trap.h"

namespace envfix {

TempFolder::TempFolder(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp edits the pattern in place and needs a terminated, writable buffer, hence the copy
    // with its own zero byte.
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        std::fprintf(stderr, "cannot make a temporary folder %s\n", pattern.c_str());
        std::exit(1);
    }
    path_ = buf.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
}

void TempFolder::write(const fs::path& rel, const std::string& bytes) const {
    fs::path p = path_ / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that is missing or cannot be opened reads as an empty string.
std::string TempFolder::read(const fs::path& rel) const {
    std::ifstream in(path_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempFolder::folder(const fs::path& rel) const {
    std::error_code ec;
    fs::create_directories(path_ / rel, ec);
}

namespace {

// What start() brought up, so that stop() takes down only that.
struct Running {
    std::unique_ptr<TempFolder> root;
    std::unique_ptr<TempFolder> data;  // the per-user data folder, beside the drives
    bool dos = false;
    bool screen = false;
    bool keep_screen = false;
    bool display = false;
    bool wm = false;
    bool workstation = false;
    int app_id = 0;
    int16_t app_info[12] = {};
};
Running run;

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// The extension is compared with its dot and in exact case, so ".ICO" does not match "a.ico".
bool is_shipped(const fs::path& file, const std::vector<std::string>& kinds) {
    for (const std::string& k : kinds)
        if (k == "*" || file.extension() == k) return true;
    return false;
}

bool start_files(const Setup& s, std::string* error) {
    const TempFolder& root = *run.root;
    for (const auto& [rel, bytes] : s.files) {
        if (!rel.empty() && rel.back() == '/')
            root.folder(rel);
        else
            root.write(rel, bytes);
    }
    host::Options o = s.host;
    // Drives already in s.host are dropped; only those listed in s.drives are published.
    o.drives.clear();
    for (const Drive& d : s.drives) {
        host::DriveOption m;
        m.letter = d.letter;
        m.host_path = d.folder.empty() ? root.path().string() : (root / d.folder).string();
        m.kind = d.kind;
        m.label = d.label;
        std::error_code ec;
        if (!d.image) fs::create_directories(m.host_path, ec);
        o.drives.push_back(m);
    }
    // Null leaves the config_dir of s.host as it is, while an empty string selects the temporary
    // folder itself.
    if (s.config) o.config_dir = *s.config ? (root / s.config).string() : root.path().string();
    if (!s.shipped.empty()) {
        if (o.drives.empty()) return fail(error, "built data files need a drive");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(share_dir(), ec)) {
            if (!is_shipped(e.path(), s.shipped)) continue;
            fs::copy_file(e.path(), fs::path(o.drives[0].host_path) / e.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
            // Leaving at once keeps the error for the check below, since the next successful copy
            // would clear it. A folder that cannot be opened gives an empty loop and reaches the
            // same check.
            if (ec) break;
        }
        if (ec)
            return fail(
                error, "cannot copy the built data files from " + share_dir().string() + ": " + ec.message());
    }
    // Runs after the listed and built files are in place, so it can add to them or replace them.
    if (s.seed) s.seed(root.path());
    // Published last but before dos::start and wm::start, which are handed host::options().
    host::mutable_options() = o;
    return true;
}

bool start_screen(const Setup& s, std::string* error) {
    if (s.display == Display::none) return true;
    run.keep_screen = s.keep_screen;
    // A screen left open by an earlier start is reused as it is: neither `screen` nor `display` is
    // set, and s.mode is not applied.
    if (s.keep_screen && gr::screen_is_open()) return true;
    if (!gr::screen_open(s.mode, error)) return false;
    // Set before the display is tried, so that stop() closes the screen if the display fails to
    // open.
    run.screen = true;
    if (s.display == Display::bare) return true;
    display::Options d;
    d.kind = display::Kind::headless;
    if (!display::open(d, error)) return false;
    run.display = true;
    return true;
}

bool start_program(const Setup& s, std::string* error) {
    if (s.wm) {
        if (!wm::start(host::options(), error)) return false;
        run.wm = true;
        run.app_info[0] = 24;
        run.app_id = wm_open_application(run.app_info);
    }
    if (s.workstation) {
        if (s.wm) {
            int16_t cw, ch, bw, bh;
            // The handle is put in gr_handle before open_workstation() runs; a zero there
            // afterwards means failure.
            gr_handle = wm_graphics_handle(&cw, &ch, &bw, &bh);
        } else {
            gr_handle = gr::physical_handle;
        }
        open_workstation();
        run.workstation = true;
        if (gr_handle == 0) return fail(error, "the graphics workstation did not open");
    }
    if (s.metrics) {
        init_screen_metrics();
        init_fix_up_metrics();
    }
    for (const std::string& name : s.resources)
        if (wm_resource_load(name.c_str()) == 0) return fail(error, "cannot load " + name);
    return true;
}

}  // namespace

bool start(const Setup& s, std::string* error) {
    // Resetting the record also deletes folders still held from an earlier start.
    run = Running();
    run.root = std::make_unique<TempFolder>(s.name);
    // The per-user data folder (the alias store) belongs to the run, not to
    // the user running the tests, and lies outside the drives.
    run.data = std::make_unique<TempFolder>(std::string(s.name) + "data.");
    // Set before any part starts, so that a lookup made during start-up already finds the run's
    // own folder.
    setenv("XDG_DATA_HOME", run.data->path().c_str(), 1);
    if (!start_files(s, error)) return false;
    if (!s.drives.empty()) {
        if (!dos::start(host::options(), error)) return false;
        run.dos = true;
    }
    return start_screen(s, error) && start_program(s, error);
}

void stop() {
    if (run.workstation) gr_close_workstation();
    if (run.wm) {
        wm_close_application();
        wm::stop();
    }
    // The driver is reset only after the window manager has stopped, though the workstation was
    // closed before it.
    if (run.workstation) gr::driver_reset();
    if (run.dos) dos::stop();
    if (run.display && !run.keep_screen) display::close();
    if (run.screen && !run.keep_screen) gr::screen_close();
    // Comes last because it deletes the folders the parts were using. With the flags cleared, a
    // second stop() takes nothing down.
    run = Running();
}

void start_once(const Setup& s) {
    std::string error;
    if (!start(s, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    // Registered only after a successful start.
    std::atexit(stop);
}

// Valid only between start() and stop(); outside that the pointer is null.
const TempFolder& root() { return *run.root; }
int app_id() { return run.app_id; }
const int16_t* app_info() { return run.app_info; }

fs::path share_dir() {
    const char* env = std::getenv("TB_SHARE_DIR");
    // A variable that is set but empty counts as unset.
    return env && *env ? fs::path(env) : fs::path(TB_BINARY_DIR) / "share/tolbern";
}

std::vector<std::string> desktop_args(const fs::path& script, const fs::path& home, const fs::path& start,
                                      const fs::path& config) {
    return {"--script",     script.string(),
            "--drive",      "C=" + home.string(),
            "--start-dir",  start.string(),
            "--config-dir", config.string(),
            "--share-dir",  (fs::path(TB_BINARY_DIR) / "share" / "tolbern").string()};
}

}  // namespace envfix
