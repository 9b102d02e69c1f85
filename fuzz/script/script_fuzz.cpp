// Script files on arbitrary text: splitting and every command's parsing end
// and stay inside their buffers.  Commands that write files are left out.
#include <string>
#include <vector>

#include "display/display.h"
#include "script/script.h"
#include "tests/support/env_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static is initialised once, so the first input sets the environment up and
    // later inputs in the process share it.
    static const bool ready = [] {
        envfix::Setup s{.name = "tbfuzzscript", .drives = {{'C'}}, .config = ""};
        s.shipped = {".RSC"};
        s.display = envfix::Display::headless;
        s.wm = true;
        s.resources = {"TOLBERN.RSC"};
        envfix::start_once(s);
        script::set_end_on_ran_out(false);
        script::set_files_allowed(false);
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    script::start_text(text);
    std::vector<std::string> lines;
    std::string line;
    // CR and LF each end a line, so "a\r\nb" gives "a", an empty line and "b", and the empty line
    // is run as a command too.
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    display::InputEvent e;
    for (const std::string& l : lines) {
        size_t first = l.find_first_not_of(" \t");
        // Only four characters are compared, so each word beginning with snap or dump is skipped
        // as well.
        if (first != std::string::npos &&
            (l.compare(first, 4, "snap") == 0 || l.compare(first, 4, "dump") == 0))
            continue;
        script::run_command(l);
        // Events still waiting are drained here, so that they do not reach the next command.
        while (display::poll(&e)) {}
    }
    script::stop();
    return 0;
}
