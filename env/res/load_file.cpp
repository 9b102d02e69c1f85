// Loading a resource file by its DOS name, and with the screen's cell.
// Apart from loader.cpp so that tests of the format need neither the
// stand-in DOS nor the graphics device.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "dos/dos.h"
#include "gr/device.h"
#include "host/options.h"
#include "res/format.h"
#include "res/loader.h"

namespace res {

namespace {

// Checked first, so a huge or endless file is never read whole.
bool read_host_file(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
    // On success out holds exactly the bytes of the file; after a failure it may hold a partial
    // read, so callers go by the return value alone.
    if (!check_file(path, why)) return false;
    std::ifstream f(path, std::ios::binary);
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    // The size is taken again from the opened stream, because check_file looked the path up
    // separately and the file may have changed since.
    if (!f || size < 0 || size_t(size) > file_cap) {
        *why = "cannot be read";
        return false;
    }
    out->resize(size_t(size));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(out->data()), size);
    if (f.gcount() != size) {
        *why = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace

// The cheap tests on the file's status come before the open: opening a pipe could block, and a
// device may have no end. The reasons carry no path, since load() puts one in front; why must not
// be null and is left alone on success.
bool check_file(const std::string& path, std::string* why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "is a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "is not a regular file";
        return false;
    }
    if (uintmax_t(st.st_size) > file_cap) {
        *why = "is too large for a resource file";
        return false;
    }
    uint8_t h[format::header_size];
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    f.read(reinterpret_cast<char*>(h), sizeof h);
    // Words are stored low byte first, so 54h 52h reads as 5254h. The result is 32 bits wide,
    // which leaves room for the shift of the high size word below.
    auto word = [&](int w) { return uint32_t(h[2 * w] | h[2 * w + 1] << 8); };
    if (f.gcount() != std::streamsize(sizeof h) || word(format::w_magic) != format::magic) {
        *why = "is not a resource file";
        return false;
    }
    // A low word of 2000h and a high word of 1 state 12000h, or 73728 bytes; a file of one byte
    // more or less is refused.
    if ((word(format::w_size_low) | word(format::w_size_high) << 16) != uintmax_t(st.st_size)) {
        *why = "is damaged: its size is not the one its header gives";
        return false;
    }
    return true;
}

void* load_bytes(const uint8_t* data, size_t size, std::string* error) {
    // Without a usable font cell the coordinates are scaled by 8 by 16 pixels.
    int w = gr::font_cell_w(gr::Font::large), h = gr::font_cell_h(gr::Font::large);
    if (w <= 0 || h <= 0) {
        w = 8;
        h = 16;
    }
    return load_bytes_cell(data, size, w, h, error);
}

// The DOS current folder first; then the folder of the built data files.
void* load(const char* dos_name, std::string* error) {
    if (!dos_name || !*dos_name) {
        if (error) *error = "no file name";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::string host, why;
    bool there = dos::host_path_of(dos_name, &host);
    bool found = there && read_host_file(host, &bytes, &why);
    std::string name = dos_name;
    // Only a bare name is looked up in the share folder; one with a folder or drive part, such as
    // C:\A.RSC, means that one place.
    bool plain = name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
    struct stat st;
    // Remembered for the error message: a file that is there but was refused keeps its own reason,
    // even when the share folder is tried after it.
    bool exists = there && stat(host.c_str(), &st) == 0;
    if (!found && plain) {
        const std::string& share = host::options().share_dir;
        std::string other = share + "/" + name, other_why;
        found = !share.empty() && read_host_file(other, &bytes, &other_why);
        if (!exists) {
            host = other;
            why = other_why;
        }
    }
    if (!found) {
        if (error) *error = exists || plain ? host + " " + why : std::string("cannot read ") + dos_name;
        return nullptr;
    }
    return load_bytes(bytes.data(), bytes.size(), error);
}

}  // namespace res
