// What a panel benchmark runs in: the headless screen, the window manager
// with the program registered, and the stand-in DOS with drive C on a host
// folder; the panels' pools as start-up leaves them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "core/desktop.h"
#include "display/display.h"
#include "dos/dos.h"
#include "gr/device.h"
#include "gr/driver.h"
#include "host/options.h"
#include "platform/dos.h"
#include "platform/gr.h"
#include "platform/wm.h"
#include "toolkit/fixup.h"
#include "toolkit/graphics.h"
#include "tree/drive_tree.h"
#include "windows/records.h"
#include "wm/wm_trap.h"

namespace bench_env {

inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Starts everything once, with drive C on host_root.
inline void start(const std::string& host_root) {
    host::Options& o = host::mutable_options();
    o.headless = true;
    o.drives.clear();
    host::DriveOption c;
    c.letter = 'C';
    c.host_path = host_root;
    o.drives.push_back(c);
    o.ems_pages = 0;
    std::string error;
    if (!gr::screen_open(gr::ScreenMode{640, 480, 16}, &error)) fail(error);
    display::Options d;
    d.kind = display::Kind::headless;
    if (!display::open(d, &error)) fail(error);
    if (!dos::start(o, &error)) fail(error);
    if (!wm::start(o, &error)) fail(error);
    int16_t info[12] = {24};
    wm_open_application(info);
    int16_t cw, ch, bw, bh;
    gr_handle = wm_graphics_handle(&cw, &ch, &bw, &bh);
    open_workstation();
    init_screen_metrics();
    init_fix_up_metrics();

    static FileEntry pool[entry_pool_size];
    static IconRecord blocks[contents_objects];
    entry_pool = pool;
    icon_block_table = blocks;
    std::memset(window_pool, 0, sizeof window_pool);
    init_window_pool();
    init_listing_pool();
    init_entry_pool();
    tree_chars[0] = 'T';
    tree_chars[1] = 'L';
    tree_chars[2] = 'o';
    tree_chars[3] = '|';
    std::strcpy(start_dir, "C:\\");
    start_drive = 2;
    select_drive(2);
    init_tree_cache();
}

}  // namespace bench_env
