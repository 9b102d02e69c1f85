// The log of refused calls and script problems.
#include <cstdarg>
#include <cstdio>

#include "host/options.h"
#include "host/run.h"

namespace host {

namespace {
// Writes each message as one flushed line to the log file, to stderr in a headless run without
// one, or nowhere. The file is opened for appending at the first message.
FILE* log_file = nullptr;
// Keeps a failed open from being tried and reported again.
bool log_failed = false;
}  // namespace

void log(const char* fmt, ...) {
    const Options& o = options();
    FILE* f = nullptr;
    if (!o.log_file.empty()) {
        if (!log_file && !log_failed) {
            log_file = std::fopen(o.log_file.c_str(), "a");
            if (!log_file) {
                std::fprintf(stderr, "tolbern: cannot write the log %s; logging to stderr\n",
                             o.log_file.c_str());
                log_failed = true;
            }
        }
        f = log_file ? log_file : stderr;
    } else if (o.headless) {
        f = stderr;
    }
    if (!f) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fflush(f);
}

// A later message would reopen the file and append.
void close_log() {
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
}

}  // namespace host
