// The desktop state on arbitrary settings files: whatever a file holds, a
// load, a save and a load again give the same state, and nothing of the
// sections the shell keeps as they stand is lost.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "core/desktop.h"
#include "imaging/icons.h"
#include "tests/support/env_fixture.h"
#include "toolkit/graphics.h"
#include "windows/records.h"

namespace {

const std::filesystem::path& drive() {
    static const std::filesystem::path dir = [] {
        envfix::Setup s{.name = "tbfuzzdesk", .drives = {{'C'}}, .config = ""};
        s.shipped = {"*"};
        s.display = envfix::Display::headless;
        s.wm = true;
        s.resources = {"TOLBERN.RSC"};
        envfix::start_once(s);
        fio_select_drive(2);
        record_start_dir();
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = 480;
        screen_metrics.screen_planes = 4;
        screen_metrics.small_cell_w = 8;
        screen_metrics.small_cell_h = 8;
        panel_half_rect = {16, 40, 608, 200};
        return envfix::root().path();
    }();
    return dir;
}

// Every value load_settings sets, as text.  No mask is all files, which
// the file spells "*.*".
std::string state(bool sorted) {
    std::string s;
    char line[600];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d [%s] [%s] %d %d %d\n", confirm_copy,
                  confirm_delete, confirm_replace, double_click_speed, menu_drop_mode, save_on_exit,
                  task_switching, picture_mode, desktop_picture, saver_picture, saver_delay, scheme_count,
                  current_scheme);
    s += line;
    for (int i = 0; i < 2; ++i) {
        const PanelSettings& p = panel_settings[i];
        const DirWindow& w = window_pool[i];
        const Rect& r = saved_panel_rect[i];
        std::snprintf(line, sizeof line, "%d %d %d [%s] %d %d %d [%s] %d %d %d %d %d\n", p.dir_first_row,
                      p.tree_first_char, p.tree_first_row, p.path_spec, w.kind, w.text_view, w.sort_key,
                      w.mask[0] ? w.mask : "*.*", r.x, r.y, r.w, r.h, saved_tree_x[i]);
        s += line;
    }
    // The icon lines come back in reverse order at each save (and in their
    // own after two): compared as a set here, in order by the caller.
    std::vector<std::string> rules;
    for (const IconRule* r = rule_list; r; r = r->next) {
        std::snprintf(line, sizeof line, "%d %d %d [%s]\n", r->type, r->flags, r->slot,
                      r->pattern ? r->pattern : "");
        rules.push_back(line);
    }
    if (sorted) std::sort(rules.begin(), rules.end());
    for (const std::string& r : rules) s += r;
    return s;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:\n%s\n", what, detail.c_str());
    __builtin_trap();
}

// The state the shell would save: what start-up makes of the loaded one.
void as_running() {
    for (int i = 0; i < 2; ++i) {
        panel_settings[i].rect = saved_panel_rect[i];
        panel_settings[i].tree_x = saved_tree_x[i];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& dir = drive();
    std::ofstream(dir / "TOLBERN.INI", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    free_icons();
    if (load_settings() != 1) return 0;
    const std::string first = state(true), first_in_order = state(false);
    as_running();
    save_settings();
    const std::string saved = envfix::root().read("TOLBERN.INI");
    free_icons();
    if (load_settings() != 1) fail("the saved file does not load", saved);
    if (state(true) != first) {
        std::fprintf(stderr, "state after a save:\n%s\nbefore:\n%s\n", state(true).c_str(), first.c_str());
        __builtin_trap();
    }
    // Saved again, the lines are back in their first order.
    as_running();
    save_settings();
    free_icons();
    if (load_settings() != 1 || state(false) != first_in_order)
        fail("two saves do not give the first order back", state(false) + "\nbefore:\n" + first_in_order);
    // And a third save of the same state writes the first save's file.
    as_running();
    save_settings();
    if (envfix::root().read("TOLBERN.INI") != saved)
        fail("the same state saved twice differs",
             envfix::root().read("TOLBERN.INI") + "\nbefore:\n" + saved);
    return 0;
}
