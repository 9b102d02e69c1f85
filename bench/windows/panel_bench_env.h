// What a panel benchmark runs in: the headless screen, the window manager
// with the program registered, and the stand-in DOS with drive C on a host
// folder; the panels' pools as start-up leaves them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "config/settings.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "tests/support/env_fixture.h"
#include "tests/support/panels.h"
#include "tree/drive_tree.h"
#include "windows/records.h"

namespace bench_env {

inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Starts everything once, with drive C on `drive` (empty: the temporary
// folder, which `seed` fills first).
inline void start(const char* name, const std::string& drive,
                  std::function<void(const std::filesystem::path&)> seed = nullptr) {
    envfix::Setup s{.name = name,
                    .drives = {{'C', drive}},
                    .seed = std::move(seed),
                    .display = envfix::Display::headless,
                    .wm = true,
                    .workstation = true,
                    .metrics = true};
    s.host.headless = true;
    s.host.ems_pages = 0;
    envfix::start_once(s);
    envfix::start_panels();
}

}  // namespace bench_env
