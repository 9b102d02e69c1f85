// tolbern-preview: draws the trees and alert templates of resource files
// with the window manager's own drawing on the headless screen, for
// reviewing their layout.
//
//   tolbern-preview [--screen WxHxC] --tree N -o OUT.png FILE.RSC
//   tolbern-preview [--screen WxHxC] --sheet -o OUT.png FILE.RSC [MORE.RSC...]
//
// Trees get the part of the program's start-up fix-up that changes how the
// window manager draws them (dialog frames with the raised look on 16
// colours, half-cell nudges, help buttons shown); program-drawn controls
// (check boxes, radio buttons, list boxes, user areas) show as the plain
// objects they are in the file.  The contact sheet holds every tree of every file and every free string that
// is an alert template, with sample values put in for its conversions.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "display/display.h"
#include "gr/device.h"
#include "host/options.h"
#include "res/loader.h"
#include "rsc/compiler.h"
#include "wm/wm_internal.h"
#include "wm/wm_trap.h"

namespace {

constexpr int margin = 6;  // around a tree on its tile
constexpr int gap = 8;     // between tiles on the sheet
constexpr int sheet_width = 1320;

// An indexed-colour picture: the sheet, or one tile cut from the screen.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
};

Picture cut(const gr::Rect& r) {
    const gr::Screen& s = gr::screen();
    gr::Rect c = gr::intersect(r, gr::Rect{0, 0, s.w, s.h});
    Picture p;
    p.w = c.w > 0 ? c.w : 0;
    p.h = c.h > 0 ? c.h : 0;
    p.pixels.resize(size_t(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.pixels[size_t(y) * p.w], s.pixels + size_t(c.y + y) * s.w + c.x, size_t(p.w));
    return p;
}

bool write_png(const Picture& p, const std::string& path, std::string* error) {
    return display::write_png(path, p.pixels.data(), p.w, p.h, error);
}

void clear_screen() {
    const gr::Screen& s = gr::screen();
    gr::Rect all{0, 0, s.w, s.h};
    gr::Fill f;
    f.colour = 0;
    gr::fill_rect(all, f, all);
}

void label(int x, int y, const std::string& text) {
    const gr::Screen& s = gr::screen();
    gr::text(x, y, text.data(), int(text.size()), gr::Font::small, 1, 0, gr::Mode::replace,
             gr::Rect{0, 0, s.w, s.h});
}

// What the program's fix-up does to the look of a loaded tree.
void fix_up_look(TreeObject* tree, int n) {
    int half_cell = gr::font_cell_h(gr::Font::large) / 2;
    bool colour = gr::screen().colours >= 16;
    for (int i = 0; i < n; ++i) {
        TreeObject& o = tree[i];
        if (i == 0 && o.spec == 0x1141 && colour) {
            o.spec = 0x0003100B;
            o.object_flags |= fl_look_3d | fl_look_colour;
            o.object_state &= uint16_t(~st_shadowed);
        }
        if (o.object_flags & fl_nudge_y) o.y = int16_t(o.y + half_cell);
        if (o.object_flags & fl_nudge_h) o.h = int16_t(o.h + half_cell);
        if (o.type == 0x261A) o.object_flags &= uint16_t(~fl_hidden);
    }
}

// Layout faults a reviewer wants to know of: a tree larger than the screen,
// an object reaching out of its parent.  Reported on stderr.
void report_layout(const std::string& name, int index, const TreeObject* tree, int n) {
    const gr::Screen& s = gr::screen();
    std::string where = name + " tree " + std::to_string(index);
    if (tree[0].w > s.w || tree[0].h > s.h)
        std::fprintf(stderr, "%s: %dx%d does not fit the %dx%d screen\n", where.c_str(), tree[0].w, tree[0].h,
                     s.w, s.h);
    for (int p = 0; p < n; ++p) {
        for (int c = tree[p].first_child; c > 0 && c < n && c != p; c = tree[c].next_link) {
            const TreeObject& o = tree[c];
            if (!(o.object_flags & fl_hidden) &&
                (o.x < 0 || o.y < 0 || o.x + o.w > tree[p].w || o.y + o.h > tree[p].h))
                std::fprintf(stderr, "%s: object %d (%d,%d %dx%d) reaches out of object %d (%dx%d)\n",
                             where.c_str(), c, o.x, o.y, o.w, o.h, p, tree[p].w, tree[p].h);
            if (tree[c].next_link == p) break;
        }
    }
}

// Draws tree `index` with its root at the tile's origin below a label and
// cuts the tile out.
Picture draw_tree_tile(void* block, int index, const std::string& name) {
    clear_screen();
    auto* tree = static_cast<TreeObject*>(res::address(block, res::type_tree, index));
    int n = wm::checked_tree_size(tree);
    int label_h = gr::font_cell_h(gr::Font::small) + 2;
    label(margin, 1, name + " tree " + std::to_string(index) + (n ? "" : ": refused by the window manager"));
    if (n == 0) return cut(gr::Rect{0, 0, 40 * 8, label_h + margin});
    report_layout(name, index, tree, n);
    int16_t keep_x = tree[0].x, keep_y = tree[0].y;
    tree[0].x = int16_t(margin);
    tree[0].y = int16_t(label_h + margin);
    const gr::Screen& s = gr::screen();
    wm::draw_tree(tree, n, 0, 64, gr::Rect{0, 0, s.w, s.h}, -1);
    gr::Rect tile{0, 0, tree[0].w + 2 * margin, tree[0].h + label_h + 2 * margin};
    tree[0].x = keep_x;
    tree[0].y = keep_y;
    int label_w = gr::text_width(int(name.size()) + 16, gr::Font::small) + 2 * margin;
    if (tile.w < label_w) tile.w = label_w;
    return cut(tile);
}

// A menu tree (one with titles) is drawn once per drop-down box, each with
// the others hidden: the root's last child holds the drop-downs.
bool is_menu(const TreeObject* tree, int n) {
    for (int i = 0; i < n; ++i)
        if ((tree[i].type & 0xFF) == obj_title) return true;
    return false;
}

std::vector<Picture> draw_menu_tiles(void* block, int index, const std::string& name) {
    std::vector<Picture> tiles;
    auto* tree = static_cast<TreeObject*>(res::address(block, res::type_tree, index));
    int n = wm::checked_tree_size(tree);
    int holder = tree[0].last_child;
    if (holder <= 0) return tiles;
    std::vector<int> boxes;
    for (int c = tree[holder].first_child; c > 0 && c < n && c != holder; c = tree[c].next_link) {
        boxes.push_back(c);
        if (tree[c].next_link == holder) break;
    }
    std::vector<uint16_t> flags;
    for (int b : boxes) flags.push_back(tree[b].object_flags);
    const gr::Screen& s = gr::screen();
    for (size_t k = 0; k < boxes.size(); ++k) {
        for (size_t j = 0; j < boxes.size(); ++j)
            tree[boxes[j]].object_flags =
                j == k ? uint16_t(flags[j] & ~fl_hidden) : uint16_t(flags[j] | fl_hidden);
        clear_screen();
        wm::draw_tree(tree, n, 0, 64, gr::Rect{0, 0, s.w, s.h}, -1);
        int x = 0, y = 0;
        wm::object_origin(tree, n, boxes[k], &x, &y);
        const TreeObject& b = tree[boxes[k]];
        int right = x + b.w + margin, bottom = y + b.h + margin;
        std::string l = name + " tree " + std::to_string(index) + " box " + std::to_string(boxes[k]);
        label(margin, bottom, l);
        int w = std::max(right, gr::text_width(int(l.size()), gr::Font::small) + 2 * margin);
        tiles.push_back(cut(gr::Rect{0, 0, w, bottom + gr::font_cell_h(gr::Font::small) + 2}));
    }
    for (size_t j = 0; j < boxes.size(); ++j) tree[boxes[j]].object_flags = flags[j];
    return tiles;
}

// The alert is drawn when it waits for its answer: that is when the
// headless display asks its input source for more.
Picture alert_tile;
bool alert_caught = false;

bool catch_alert() {
    gr::Rect r = wm::alert.box;
    r.x -= margin;
    r.y -= margin;
    r.w += 2 * margin;
    r.h += 2 * margin;
    alert_tile = cut(r);
    alert_caught = true;
    return false;  // no input: the alert takes its default answer
}

// Sample values in place of the conversions, so the text is as long as a
// shown one.
std::string with_samples(const char* t) {
    std::string out;
    for (const char* p = t; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* q = p + 1;
        if (*q == '%') {
            out += '%';
            p = q;
            continue;
        }
        while (*q && std::strchr("-+ #0123456789.lh", *q)) ++q;
        if (!*q) break;
        bool is_long = std::strchr(p, 'l') && std::strchr(p, 'l') < q;
        switch (*q) {
        case 's': out += "FILENAME.EXT"; break;
        case 'c': out += 'C'; break;
        default: out += is_long ? "1234567890" : "12345"; break;
        }
        p = q;
    }
    return out;
}

Picture draw_alert_tile(const char* templ) {
    clear_screen();
    alert_caught = false;
    std::string shown = with_samples(templ);
    wm::run_alert(1, shown.c_str());
    if (!alert_caught) return Picture{};
    return alert_tile;
}

// Shelf packing of the tiles, left to right, each with a frame.
Picture compose(const std::vector<Picture>& tiles) {
    Picture sheet;
    sheet.w = sheet_width;
    struct Place {
        int x, y;
    };
    std::vector<Place> at;
    int x = gap, y = gap, shelf = 0;
    for (const Picture& t : tiles) {
        if (x + t.w + gap > sheet.w && x > gap) {
            x = gap;
            y += shelf + gap;
            shelf = 0;
        }
        at.push_back({x, y});
        x += t.w + gap;
        if (t.h > shelf) shelf = t.h;
    }
    sheet.h = y + shelf + gap;
    sheet.pixels.assign(size_t(sheet.w) * sheet.h, uint8_t(gr::screen().colours == 2 ? 1 : 8));
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Picture& t = tiles[i];
        int w = std::min(t.w, sheet.w - at[i].x);
        for (int r = 0; r < t.h; ++r)
            std::memcpy(&sheet.pixels[size_t(at[i].y + r) * sheet.w + at[i].x], &t.pixels[size_t(r) * t.w],
                        size_t(w));
    }
    return sheet;
}

bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage() {
    std::fprintf(stderr,
                 "usage: tolbern-preview [--screen WxHxC] --tree N -o OUT.png FILE.RSC\n"
                 "       tolbern-preview [--screen WxHxC] --sheet -o OUT.png FILE.RSC...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen = "640x480x16", out;
    int tree = -1;
    bool sheet = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--screen" && i + 1 < argc)
            screen = argv[++i];
        else if (a == "--tree" && i + 1 < argc)
            tree = std::atoi(argv[++i]);
        else if (a == "--sheet")
            sheet = true;
        else if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return usage();
        else
            files.push_back(a);
    }
    if (out.empty() || files.empty() || sheet == (tree >= 0)) return usage();

    std::string error;
    host::Options& o = host::mutable_options();
    o.headless = true;
    o.screen = screen;
    gr::ScreenMode mode;
    display::Options d;
    d.kind = display::Kind::headless;
    if (!gr::parse_screen_mode(screen, &mode) || !gr::screen_open(mode, &error) ||
        !display::open(d, &error) || !wm::start(o, &error)) {
        std::fprintf(stderr, "tolbern-preview: %s\n", error.empty() ? "bad screen mode" : error.c_str());
        return 1;
    }
    display::set_input_source(catch_alert);

    std::vector<Picture> tiles;
    int status = 0;
    for (const std::string& path : files) {
        std::vector<uint8_t> bytes;
        void* block = read_file(path, &bytes) ? res::load_bytes(bytes.data(), bytes.size(), &error) : nullptr;
        if (!block) {
            std::fprintf(stderr, "tolbern-preview: %s: %s\n", path.c_str(),
                         error.empty() ? "cannot read" : error.c_str());
            status = 1;
            continue;
        }
        std::string name = base_name(path);
        for (int t = 0; t < res::count(block, res::type_tree); ++t) {
            auto* tr = static_cast<TreeObject*>(res::address(block, res::type_tree, t));
            fix_up_look(tr, wm::checked_tree_size(tr));
        }
        if (!sheet) {
            if (tree >= res::count(block, res::type_tree)) {
                std::fprintf(stderr, "tolbern-preview: %s has no tree %d\n", path.c_str(), tree);
                status = 1;
            } else {
                tiles.push_back(draw_tree_tile(block, tree, name));
            }
        } else {
            for (int t = 0; t < res::count(block, res::type_tree); ++t) {
                tiles.push_back(draw_tree_tile(block, t, name));
                auto* tr = static_cast<TreeObject*>(res::address(block, res::type_tree, t));
                if (is_menu(tr, wm::checked_tree_size(tr)))
                    for (Picture& p : draw_menu_tiles(block, t, name)) tiles.push_back(std::move(p));
            }
            for (int i = 0; i < res::count(block, res::type_free_string); ++i) {
                const char* s = static_cast<const char*>(res::address(block, res::type_free_string, i));
                if (s[0] != '[' || !rsc::check_alert(s).empty()) continue;
                Picture p = draw_alert_tile(s);
                if (p.w == 0) {
                    std::fprintf(stderr, "%s string %d: the alert box refused it\n", name.c_str(), i);
                    status = 1;
                    continue;
                }
                // The string's number in the corner, over the dimmed screen.
                tiles.push_back(p);
                clear_screen();
                std::string l = name + " string " + std::to_string(i);
                label(0, 0, l);
                Picture tag = cut(gr::Rect{0, 0, gr::text_width(int(l.size()), gr::Font::small), 8});
                Picture& back = tiles.back();
                for (int r = 0; r < tag.h && r < back.h; ++r)
                    std::memcpy(&back.pixels[size_t(r) * back.w], &tag.pixels[size_t(r) * tag.w],
                                size_t(std::min(tag.w, back.w)));
            }
        }
        res::unload(block);
    }
    if (tiles.empty()) {
        std::fprintf(stderr, "tolbern-preview: nothing to draw\n");
        return 1;
    }
    if (!write_png(sheet ? compose(tiles) : tiles[0], out, &error)) {
        std::fprintf(stderr, "tolbern-preview: %s\n", error.c_str());
        return 1;
    }
    return status;
}
