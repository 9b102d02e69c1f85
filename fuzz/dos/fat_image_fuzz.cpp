// The FAT layer on arbitrary image bytes: mounting either refuses with a
// reason or gives a volume whose every folder and file can be walked and
// read; nothing is ever written to an image opened for reading.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/fat.h"

namespace {

// Reads every file and walks every folder, at most `budget` folders.
void walk(const dos::FatVolume& v, uint32_t folder, int depth, int* budget) {
    std::vector<dos::FatEntry> list;
    if (depth > 32 || --*budget < 0 || !dos::fat_read_dir(v, folder, &list)) return;
    std::vector<uint8_t> buf(4096);
    for (const dos::FatEntry& e : list) {
        uint8_t a = dos::fat_entry_attr(e);
        uint32_t c = dos::fat_entry_cluster(e);
        if (a & 0x10) {
            if (e.raw[0] != '.' && dos::fat_valid_cluster(v, c)) walk(v, c, depth + 1, budget);
            continue;
        }
        uint32_t size = dos::fat_entry_size(e);
        for (uint32_t pos = 0; pos < size && pos < (1u << 20);) {
            long n = dos::fat_read(v, c, size, pos, buf.data(), uint32_t(buf.size()));
            if (n <= 0) break;
            pos += uint32_t(n);
        }
    }
}

std::string image_path() {
    static std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tbfatfuzz.XXXXXX").string();
        int fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        close(fd);
        return tmpl;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = image_path();
    int w = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (w < 0 || write(w, data, size) != ssize_t(size)) std::abort();
    close(w);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    dos::FatVolume v;
    std::string why;
    if (dos::fat_mount(fd, false, &v, &why)) {
        if (v.writable) std::abort();  // read-only file: never writable
        (void)dos::fat_check_tree(v);
        (void)dos::fat_free_clusters(v);
        int budget = 256;
        walk(v, dos::fat_root, 0, &budget);
    } else if (why.empty()) {
        std::abort();  // a refusal always says why
    }
    close(fd);
    return 0;
}
