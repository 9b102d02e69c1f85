// tolbern-rsc: compiles YAML resource sources into one resource file.
//   tolbern-rsc [--screen 200] [--names-header OUT.h [--names-include NAME.h]...]
//               [--check-names OTHER.h] -o OUT.RSC SOURCE.yaml...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler.h"

// Writes under a temporary name first, so a failed write leaves no half
// file that the build would take as up to date.
static bool write_file(const std::string& path, const char* data, size_t size) {
    // The temporary file sits in the same folder as the target, so the rename need not move data
    // between file systems.
    std::string tmp = path + ".tmp";
    {
        // The inner block ends the stream's life, which flushes and closes the file before it is
        // renamed.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(data, std::streamsize(size));
        if (!f) {
            std::fprintf(stderr, "tolbern-rsc: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tolbern-rsc: cannot write %s\n", path.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    rsc::Options o;
    std::string out_path, header_path, check_path;
    std::vector<std::string> sources, includes;
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value matches only when an argument follows it, and ++i consumes
        // that value so it is not taken as a source. A trailing "-o" therefore falls through to
        // the unknown option branch.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, the same as leaving the option out.
            o.screen = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--names-header") == 0 && i + 1 < argc) {
            header_path = argv[++i];
        } else if (std::strcmp(argv[i], "--names-include") == 0 && i + 1 < argc) {
            includes.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--check-names") == 0 && i + 1 < argc) {
            check_path = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "tolbern-rsc: unknown option %s\n", argv[i]);
            // Exit code 2 means a bad command line; failures to read, compile or write return 1.
            return 2;
        } else {
            sources.push_back(argv[i]);
        }
    }
    if (out_path.empty() || sources.empty()) {
        std::fprintf(stderr,
                     "usage: tolbern-rsc [--screen 200] [--names-header OUT.h [--names-include NAME.h]...]\n"
                     "                   [--check-names OTHER.h] -o OUT.RSC SOURCE.yaml...\n");
        return 2;
    }
    // Declared outside the block below because o.expected points at it, so it must live until
    // compile_files has returned.
    std::vector<rsc::Name> expected;
    if (!check_path.empty()) {
        std::ifstream f(check_path, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "tolbern-rsc: cannot read %s\n", check_path.c_str());
            return 1;
        }
        std::stringstream ss;
        ss << f.rdbuf();
        expected = rsc::parse_names_header(ss.str());
        // Set only when a header was given: a null pointer turns the comparison off, while an
        // empty list would still be compared.
        o.expected = &expected;
        o.expected_from = check_path;
    }
    std::vector<uint8_t> image;
    std::vector<std::string> errors;
    std::vector<rsc::Name> names;
    // Nothing is written until the compile has succeeded, so source errors leave the outputs of an
    // earlier run as they were.
    if (!rsc::compile_files(sources, o, &image, &errors, &names)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    // The header goes first: if it cannot be written, the run ends before the resource file is
    // touched.
    if (!header_path.empty()) {
        std::string h = rsc::names_header(names, includes);
        if (!write_file(header_path, h.data(), h.size())) return 1;
    }
    if (!write_file(out_path, reinterpret_cast<const char*>(image.data()), image.size())) return 1;
    return 0;
}
