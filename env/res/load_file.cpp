// Loading a resource file by its DOS name, and with the screen's cell.
// Apart from loader.cpp so that tests of the format need neither the
// stand-in DOS nor the graphics device.
#include <fstream>
#include <iterator>
#include <vector>

#include "dos/dos.h"
#include "gr/device.h"
#include "host/options.h"
#include "res/loader.h"

namespace res {

namespace {

bool read_host_file(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

}  // namespace

void* load_bytes(const uint8_t* data, size_t size, std::string* error) {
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
    std::string host;
    bool found = dos::host_path_of(dos_name, &host) && read_host_file(host, &bytes);
    std::string name = dos_name;
    bool plain = name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
    if (!found && plain) {
        const std::string& share = host::options().share_dir;
        found = !share.empty() && read_host_file(share + "/" + name, &bytes);
    }
    if (!found) {
        if (error) *error = std::string("cannot read ") + dos_name;
        return nullptr;
    }
    return load_bytes(bytes.data(), bytes.size(), error);
}

}  // namespace res
