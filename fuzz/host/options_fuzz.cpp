// Option values on arbitrary bytes (NUL separates the arguments): every
// line is taken or refused with one non-empty line of error and status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"tolbern"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    args.push_back(word);
    // --help and --version print; they are tested elsewhere.
    for (const std::string& a : args)
        if (a.rfind("--help", 0) == 0 || a.rfind("--version", 0) == 0) return 0;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    host::Options o;
    bool exit_now = false;
    std::string error;
    int status = host::parse_options(int(argv.size()), argv.data(), &o, &exit_now, &error);
    if (status == 2) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    } else if (status != 0 || !error.empty()) {
        __builtin_trap();
    } else {
        for (const host::DriveOption& d : o.drives)
            if (d.letter < 'A' || d.letter > 'Z' || d.host_path.empty() || d.label.size() > 11)
                __builtin_trap();
        if (o.scale < 1 || o.scale > 8) __builtin_trap();
        host::check_option_paths(o, &error);
    }
    return 0;
}
