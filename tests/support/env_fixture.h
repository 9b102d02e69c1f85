// The environment that tests, benchmarks and fuzzers run the program in:
// a temporary host folder holding the drives of the stand-in DOS, the
// screen and its display, the window manager with the program registered,
// the program's graphics workstation and resource files.  Each part is
// asked for in a Setup; start() brings them up in that order and stop()
// takes down what was started, in reverse, and removes the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gr/device.h"
#include "host/options.h"

namespace envfix {

namespace fs = std::filesystem;

// A folder of its own below the system's temporary folder, removed with
// everything in it when the record goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem = "tbenv");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    // Relative paths are taken below the folder, absolute ones as given.
    fs::path operator/(const fs::path& rel) const { return path_ / rel; }
    // Writes a file, making the folders on its way.
    void write(const fs::path& rel, const std::string& bytes = "x") const;
    std::string read(const fs::path& rel) const;
    void folder(const fs::path& rel) const;

private:
    fs::path path_;
};

struct Drive {
    char letter = 'C';
    std::string folder;  // below the temporary folder (made); empty: that folder itself; absolute: as given
    host::DriveOption::Kind kind = host::DriveOption::fixed;
    std::string label;
    bool image = false;  // `folder` names a disk-image file (made by seed, or missing), not a folder
};

enum class Display {
    none,      // no screen
    bare,      // the framebuffer alone
    headless,  // with the headless display
};

struct Setup {
    const char* name = "tbenv";  // stem of the temporary folder's name
    std::vector<Drive> drives;   // none: no stand-in DOS
    // The configuration folder, below the temporary folder ("": that folder);
    // null: none given.
    const char* config = nullptr;
    // Every other option; published as the environment's own (host::options()).
    host::Options host;
    // Files put below the temporary folder before anything starts: path,
    // bytes; a path that ends in '/' is a folder.
    std::vector<std::pair<std::string, std::string>> files;
    // Extensions (".ICO") of the built data files copied onto the first
    // drive; "*" copies them all.
    std::vector<std::string> shipped;
    // Makes what a list of files cannot, such as a benchmark's corpus.
    std::function<void(const fs::path& root)> seed;

    Display display = Display::none;
    gr::ScreenMode mode{640, 480, 16};
    bool keep_screen = false;  // opened by the first start of the process and left open

    bool wm = false;                     // window manager started and the program registered
    bool workstation = false;            // the program's graphics workstation open
    bool metrics = false;                // the program's screen and fix-up metrics worked out (needs wm)
    std::vector<std::string> resources;  // loaded through the window manager, in order
};

// Brings up what `s` asks for; false with *error when a part fails (what
// did start is still taken down by stop()).
bool start(const Setup& s, std::string* error);
void stop();

// For a process that starts once (benchmarks, fuzzers): a failure ends the
// process with the message; stop() runs at exit.
void start_once(const Setup& s);

// The temporary folder of the running environment.
const TempFolder& root();
// What registration answered: its result and the information words.
int app_id();
const int16_t* app_info();

// Where the built data files are: TB_SHARE_DIR, else the build tree's.
fs::path share_dir();

// The options a headless desktop run takes for its script, drive C on
// `home`, start, configuration and data folders.
std::vector<std::string> desktop_args(const fs::path& script, const fs::path& home, const fs::path& start,
                                      const fs::path& config);

}  // namespace envfix
