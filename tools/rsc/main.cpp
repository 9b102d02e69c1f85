// tolbern-rsc: compiles YAML resource sources into one resource file.
//   tolbern-rsc [--screen 200] -o OUT.RSC SOURCE.yaml...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler.h"

int main(int argc, char** argv) {
    rsc::Options o;
    std::string out_path;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) {
            o.screen = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "tolbern-rsc: unknown option %s\n", argv[i]);
            return 2;
        } else {
            sources.push_back(argv[i]);
        }
    }
    if (out_path.empty() || sources.empty()) {
        std::fprintf(stderr, "usage: tolbern-rsc [--screen 200] -o OUT.RSC SOURCE.yaml...\n");
        return 2;
    }
    std::vector<uint8_t> image;
    std::vector<std::string> errors;
    if (!rsc::compile_files(sources, o, &image, &errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    // Written under a temporary name first, so a failed write leaves no
    // half file that the build would take as up to date.
    std::string tmp = out_path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!f) {
            std::fprintf(stderr, "tolbern-rsc: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "tolbern-rsc: cannot write %s\n", out_path.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
