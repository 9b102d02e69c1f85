// Creating and seeding the per-user folders.
#include "host/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/options.h"
#include "res/loader.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Settles the start and configuration folders and fills them from the share folder before the
// shell runs. prepare_folders works out both paths in the Options it is given, makes or checks the
// folders, then passes each regular file of the share folder to seed_file. Existing copies are
// left alone, except the three resource files, which are validated and replaced when their
// contents differ. check_start_files looks in the config_dir settled there, so it has to run
// afterwards.
std::string xdg_home(const char* variable, const char* fallback) {
    const char* x = std::getenv(variable);
    if (x && *x == '/') return std::string(x) + "/tolbern";
    const char* h = std::getenv("HOME");
    if (h && *h) return std::string(h) + "/" + fallback + "/tolbern";
    return std::string();
}

// By size, then block by block: neither file is ever held whole.
bool same_content(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A missing file or a folder counts as different, so the caller goes on to copy.
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
    auto size = fs::file_size(a, ec);
    if (ec || size != fs::file_size(b, ec) || ec) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    char ba[65536], bb[65536];
    uintmax_t left = size;
    while (left > 0) {
        // The last block is the remainder: 70000 bytes are read as 65536 and then 4464.
        std::streamsize n = std::streamsize(left < sizeof ba ? left : sizeof ba);
        fa.read(ba, n);
        fb.read(bb, n);
        // A short read also counts as a difference, so a file that shrinks meanwhile is not taken
        // as equal.
        if (fa.gcount() != n || fb.gcount() != n || std::memcmp(ba, bb, size_t(n)) != 0) return false;
        left -= uintmax_t(n);
    }
    return true;
}

// The shell's own files: replaced when the installed ones differ.
bool owned_by_the_shell(const std::string& name) {
    return name == "TOLBERN.RSC" || name == "TOLBERN2.RSC" || name == "TOLBHELP.RSC";
}

// Settings and task list belong in the configuration folder.
bool configuration_file(const std::string& name) { return name == "TOLBERN.INI" || name == "TOLBTASK.INI"; }

bool ensure_folder(const std::string& dir, const char* what, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Judged by the folder being there, because create_directories also returns false when it
    // already existed.
    if (!fs::is_directory(dir, ec)) {
        *error = std::string("cannot create the ") + what + " " + dir;
        return false;
    }
    return true;
}

bool seed_file(const fs::path& from, const fs::path& to, bool refresh, std::string* error) {
    std::error_code ec;
    // The shell's own files are checked before anything is copied or compared.
    std::string why;
    // A damaged source stops the start here, before it could replace a good copy in the user's
    // folder.
    if (refresh && !res::check_file(from.string(), &why)) {
        *error = "the data file " + from.string() + " " + why;
        return false;
    }
    // Goes on to copy in two cases: the target is missing, or it is a refreshed file whose
    // contents differ.
    if (fs::exists(to, ec) && !(refresh && !same_content(from, to))) return true;
    // Copy to a temporary name first, so a failed copy never leaves half a file.
    fs::path tmp = to;
    // The temporary name lies in the target's own folder, so the rename stays on one file system
    // and replaces the old file in one step. A leftover .new file is simply overwritten.
    tmp += ".new";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp, ec);
        *error = "cannot copy " + from.string() + " to " + to.string();
        return false;
    }
    return true;
}

// A folder named on the command line must exist; the default ones are made.
bool given_folder(const std::string& dir, const char* what, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    *error = std::string("the ") + what + " " + dir + " is not a folder";
    return false;
}

}  // namespace

bool check_start_files(const Options& o, std::string* error) {
    fs::path settings = fs::path(o.config_dir) / "TOLBERN.INI";
    std::error_code ec;
    fs::file_status st = fs::status(settings, ec);
    // A missing settings file is no error; only one that is there is examined.
    if (!fs::exists(st)) return true;
    std::string why;
    if (fs::is_directory(st))
        why = "is a folder";
    else if (!fs::is_regular_file(st))
        why = "is not a regular file";
    else if (access(settings.c_str(), R_OK) != 0)
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
    if (why.empty()) return true;
    *error = "the settings file " + settings.string() + " " + why;
    return false;
}

bool prepare_folders(Options* o, std::string* error) {
    // Noted before the fields are filled in, since afterwards a default path looks the same as a
    // given one.
    bool default_start = o->start_dir.empty(), default_config = o->config_dir.empty();
    if (default_start) o->start_dir = xdg_home("XDG_DATA_HOME", ".local/share");
    if (default_config) o->config_dir = xdg_home("XDG_CONFIG_HOME", ".config");
    // xdg_home returns an empty string when neither its variable nor HOME gives a path.
    if (o->start_dir.empty() || o->config_dir.empty()) {
        *error = "no home folder: give --start-dir and --config-dir";
        return false;
    }
    if (!(default_start ? ensure_folder(o->start_dir, "start folder", error)
                        : given_folder(o->start_dir, "start folder", error)))
        return false;
    if (!(default_config ? ensure_folder(o->config_dir, "configuration folder", error)
                         : given_folder(o->config_dir, "configuration folder", error)))
        return false;
    std::error_code ec;
    fs::directory_iterator it(o->share_dir, ec);
    if (ec) {
        *error = "cannot read the data folder " + o->share_dir;
        return false;
    }
    for (const fs::directory_entry& e : it) {
        if (!e.is_regular_file(ec)) continue;
        std::string name = e.path().filename().string();
        // TOLBERN.INI and TOLBTASK.INI go to the configuration folder, the other files to the
        // start folder.
        fs::path to = fs::path(configuration_file(name) ? o->config_dir : o->start_dir) / name;
        if (!seed_file(e.path(), to, owned_by_the_shell(name), error)) return false;
    }
    return true;
}

}  // namespace host
