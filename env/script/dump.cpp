// The screen dump: what a person would see, as JSON.
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/display.h"
#include "host/utility_view.h"
#include "script/script.h"
#include "wm/wm_internal.h"

namespace script {

using nlohmann::json;
using wm::Rect;

// Turns the window manager's live state into one JSON document, and finds text on the same screen
// for commands that click by text. dump_json gathers the parts; the text list is built before the
// object list, because objects_of reads user-drawn objects' text out of it. texts_json and
// text_position share text_visible, so a click by text lands on a run that the dump would list
// too. Tree walks check each link against the tree's size and count their steps, so a damaged tree
// ends the walk instead of looping. Rectangles are [x, y, w, h] arrays.
static json rect_json(const Rect& r) { return json::array({r.x, r.y, r.w, r.h}); }

// Text of an object as the dump gives it: printable, at most 255 bytes.
static std::string clean(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (out.size() >= 255) break;
        unsigned char u = uint8_t(c);
        // Each byte outside printable ASCII becomes one '?', so the length is kept and the JSON
        // writer, which throws on invalid UTF-8, gets plain ASCII only.
        if (u < 0x20 || u >= 0x7F)
            out += '?';
        else
            out += c;
    }
    return out;
}

// The centre of the run lies in what is seen of window h (0 the desktop),
// and what is seen of the run still shows it.
static bool seen_in(const wm::TextRun& t, int h, int x, int y) {
    Rect list[wm::max_visible_rects];
    Rect area = h ? wm::stack.win[h].rect : wm::desktop_area();
    int n = wm::visible_rects(h, area, list, wm::max_visible_rects);
    // One visible piece holding the centre is enough, but text_unchanged is then asked about all
    // the pieces together.
    bool centre = false;
    for (int i = 0; i < n; ++i)
        if (wm::contains(list[i], x, y)) centre = true;
    return centre && wm::text_unchanged(t, list, n);
}

// Whether a remembered text run is still to be seen.
static bool text_visible(const wm::TextRun& t) {
    int x = t.r.x + t.r.w / 2, y = t.r.y + t.r.h / 2;
    // Runs marked -1 belong to no window. They count only while something that draws over the
    // windows is up at their centre: the alert, the open drop-down, the menu bar or the dialog.
    if (t.window == -1) {
        Rect screen = wm::screen_rect();
        if (!wm::text_unchanged(t, &screen, 1)) return false;
        if (wm::alert.shown && wm::contains(wm::alert.box, x, y)) return true;
        if (wm::menu.open_title >= 0 && wm::contains(wm::menu_dropdown_rect(wm::menu.open_title), x, y))
            return true;
        if (wm::menu.visible && y < wm::metrics().bar_h) return true;
        if (wm::dialog.reserved && wm::contains(wm::dialog.big, x, y)) return true;
        return false;
    }
    // For the desktop and the windows the test turns round: a run whose centre lies under the
    // alert or the open drop-down is covered.
    if (wm::alert.shown && wm::contains(wm::alert.box, x, y)) return false;
    if (wm::menu.open_title >= 0 && wm::contains(wm::menu_dropdown_rect(wm::menu.open_title), x, y))
        return false;
    if (t.window == 0) return seen_in(t, 0, x, y);
    // The handle is checked before it indexes the window table, since the log can still hold runs
    // of a window that has closed.
    if (!wm::valid_handle(t.window) || !wm::stack.win[t.window].opened) return false;
    return seen_in(t, t.window, x, y);
}

static json texts_json() {
    wm::texts_settle();
    json a = json::array();
    for (int i = 0; i < wm::text_log.count; ++i) {
        const wm::TextRun& t = wm::text_log.runs[i];
        if (!text_visible(t)) continue;
        a.push_back({{"string", clean(t.s)}, {"rect", rect_json(t.r)}, {"window", t.window}});
    }
    return a;
}

// The Nth occurrence in reading order (top to bottom, left to right).
bool text_position(const std::string& text, int nth, int* x, int* y) {
    // nth counts from 1, and *x and *y are written only on success. The log is settled first, as
    // in texts_json, so both see the same runs.
    wm::texts_settle();
    struct Hit {
        int x, y;
    };
    std::vector<Hit> hits;
    for (int i = 0; i < wm::text_log.count; ++i) {
        const wm::TextRun& t = wm::text_log.runs[i];
        if (!text_visible(t)) continue;
        // The raw string is searched, not the cleaned one of the dump. A run gives at most one
        // hit, at its first match.
        size_t at = t.s.find(text);
        if (at == std::string::npos) continue;
        // The centre of the matching part of the run.
        int cw = t.s.empty() ? 0 : t.r.w / int(t.s.size());
        // The run's width is shared evenly among its characters. A run at x 40, 80 wide with 10
        // characters, has cw 8; a match of 4 characters at offset 3 is centred on 40 + 24 + 16 =
        // 80. An empty run takes cw 0, which avoids a division by zero.
        hits.push_back({t.r.x + int(at) * cw + int(text.size()) * cw / 2, t.r.y + t.r.h / 2});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // nth is tested for being positive before the cast, which would turn a negative number into a
    // huge one.
    if (nth < 1 || size_t(nth) > hits.size()) return false;
    *x = hits[size_t(nth) - 1].x;
    *y = hits[size_t(nth) - 1].y;
    return true;
}

static json menu_json() {
    json m;
    m["visible"] = wm::menu.visible;
    json titles = json::array(), items = json::array();
    TreeObject* t = wm::menu.tree;
    int n = wm::menu.n;
    if (wm::menu.visible && t) {
        // The tree's shape is fixed: the root's first child is the bar, whose first child holds
        // the titles; the bar's next sibling holds the drop-downs. A link out of range gives -1,
        // which makes the later links -1 as well.
        int bar = t[0].first_child;
        int box = bar >= 0 && bar < n ? t[bar].first_child : -1;
        int screen = bar >= 0 && bar < n ? t[bar].next_link : -1;
        int drop = screen > 0 && screen < n ? t[screen].first_child : -1;
        int title = box >= 0 && box < n ? t[box].first_child : -1;
        // The last title links back to its parent, which ends the loop; the step count ends it
        // when the links form some other ring.
        for (int steps = 0; title > 0 && title < n && title != box && steps < n; ++steps) {
            const char* s = wm::object_text(&t[title]);
            titles.push_back({{"index", title}, {"text", clean(s ? wm::shown_text(&t[title]) : "")}});
            // Titles and drop-downs are two parallel lists walked in step, so the third title owns
            // the third drop-down. When the drop-downs run out, drop has come back to their parent
            // and the remaining titles get no items.
            if (drop > 0 && drop < n && drop != screen) {
                int item = t[drop].first_child;
                for (int k = 0; item > 0 && item < n && item != drop && k < n; ++k) {
                    const TreeObject& o = t[item];
                    items.push_back({{"index", item},
                                     {"title", title},
                                     {"text", clean(wm::shown_text(&o))},
                                     {"enabled", !(o.object_state & st_disabled)},
                                     {"checked", bool(o.object_state & st_checked)}});
                    item = o.next_link;
                }
                drop = t[drop].next_link;
            }
            title = t[title].next_link;
        }
    }
    m["titles"] = titles;
    m["items"] = items;
    m["open"] = wm::menu.open_title;
    return m;
}

static std::string bounded(const char* s) {
    if (!s) return "";
    std::string out;
    // Stops after 200 bytes even when no terminator has been met, so a bad title pointer's string
    // is not followed without end.
    for (int i = 0; i < 200 && s[i]; ++i) out += s[i];
    return clean(out);
}

static json windows_json() {
    json a = json::array();
    for (int i = 0; i < wm::stack.count; ++i) {
        int h = wm::stack.order[i];
        const wm::Window& w = wm::stack.win[h];
        bool active = wm::looks_active(h);
        a.push_back({{"handle", h},
                     {"parts", w.parts},
                     {"rect", rect_json(w.rect)},
                     {"work", rect_json(wm::work_of(h))},
                     {"title", bounded(w.title)},
                     {"info", bounded(w.info)},
                     {"active", active},
                     {"hslider", json::array({w.hpos, w.hsize})},
                     {"vslider", json::array({w.vpos, w.vsize})}});
    }
    return a;
}

// The text a user-drawn object shows: the visible runs whose centre lies in
// it, in reading order.
static std::string user_text(const Rect& r, const json& texts) {
    std::string out;
    for (const json& t : texts) {
        const json& tr = t["rect"];
        // Both rectangles are in screen coordinates, so the centre can be compared directly.
        // Matches are joined by one space in the order of the list, which is that of the text log.
        int cx = tr[0].get<int>() + tr[2].get<int>() / 2, cy = tr[1].get<int>() + tr[3].get<int>() / 2;
        if (!wm::contains(r, cx, cy)) continue;
        if (!out.empty()) out += ' ';
        out += t["string"].get<std::string>();
    }
    return out;
}

static void objects_of(int i, const json& texts, json& out) {
    TreeObject* tree = wm::shown_trees.tree[i];
    int root = wm::shown_trees.root[i];
    int owner = wm::shown_trees.owner[i];
    int n = wm::checked_tree_size(tree);
    // A size of zero means the tree did not pass its check, and nothing in it may be followed.
    if (!n || root < 0 || root >= n) return;
    // Object positions are relative to the parent. When the shown root is not the top of its tree,
    // the walk must start from its parent's origin; otherwise it starts from 0, 0.
    int px = 0, py = 0;
    int parent = wm::parent_of(tree, n, root);
    if (parent >= 0 && !wm::object_origin(tree, n, parent, &px, &py)) return;
    // A window's contents show only within its work area.
    Rect work = owner > 0 ? wm::work_of(owner) : wm::screen_rect();
    // Of the menu tree only the bar and the open drop-down are on the screen.
    bool is_menu = tree == wm::menu.tree;
    int open_box = -1;
    if (is_menu && wm::menu.open_title >= 0) {
        wm::Rect r = wm::menu_dropdown_rect(wm::menu.open_title);
        // The menu state gives only the drop-down's rectangle, so its object is looked up by a
        // point one pixel inside the corner.
        open_box = wm::find_object(tree, n, 0, 2, r.x + 1, r.y + 1);
    }
    int screen_box = is_menu && tree[0].first_child > 0 ? tree[tree[0].first_child].next_link : -1;
    // Walk in tree order, not entering hidden subtrees.
    struct Frame {
        int obj, x, y;
    };
    Frame todo[1024];
    int sp = 0;
    todo[sp++] = {root, px, py};
    int steps = 0;
    // A sound tree visits each object once; the limit of twice its size ends a walk over links
    // that lead back into it.
    while (sp > 0 && steps++ < n * 2) {
        Frame f = todo[--sp];
        const TreeObject& o = tree[f.obj];
        // Children are pushed only at the end of the round, so each `continue` here drops the
        // whole subtree.
        if (o.object_flags & fl_hidden) continue;
        if (is_menu && f.obj > 0 && wm::parent_of(tree, n, f.obj) == screen_box && f.obj != open_box)
            continue;
        int x = f.x + o.x, y = f.y + o.y;
        Rect r{x, y, o.w, o.h};
        // Objects wholly outside the work area are left out, but the root is kept so that its
        // children are still considered.
        if (gr::intersect(r, work).empty() && f.obj != root) continue;
        // The low byte is the object's type and the high byte its extended type: 0x1218 is
        // reported as type 24, ext_type 18.
        bool user = (o.type & 0xFF) == obj_user;
        out.push_back({{"tree", i},
                       {"index", f.obj},
                       {"type", o.type & 0xFF},
                       {"ext_type", o.type >> 8},
                       {"rect", json::array({x, y, o.w, o.h})},
                       {"state", o.object_state},
                       {"flags", o.object_flags},
                       {"text", user ? user_text(r, texts) : clean(wm::shown_text(&o))},
                       {"window", owner}});
        // Children pushed in reverse so they come out in order.
        int kids[256];
        int k = 0;
        int c = o.first_child;
        // The last child links back to its parent, f.obj, which ends the list.
        while (c > 0 && c < n && c != f.obj && k < 256) {
            kids[k++] = c;
            c = tree[c].next_link;
        }
        // With children 3, 4 and 5 the stack receives 5, 4, 3, so 3 and all below it are written
        // before 4. Each frame carries this object's origin for its children to add to.
        for (int j = k - 1; j >= 0 && sp < 1024; --j) todo[sp++] = {kids[j], x, y};
    }
}

static json objects_json(const json& texts) {
    json a = json::array();
    for (int i = 0; i < wm::shown_trees.count; ++i)
        if (wm::tree_shown(i)) objects_of(i, texts, a);
    return a;
}

std::string dump_json() {
    json d;
    const gr::Screen& s = gr::screen();
    d["screen"] = {{"w", s.w}, {"h", s.h}, {"colours", s.colours}};
    d["menu"] = menu_json();
    d["windows"] = windows_json();
    d["texts"] = texts_json();
    // Needs d["texts"] filled in by the line above, since user-drawn objects take their text from
    // it.
    d["objects"] = objects_json(d["texts"]);
    d["dialog"] = wm::dialog.reserved ? rect_json(wm::dialog.big) : json(nullptr);
    if (wm::alert.shown) {
        json lines = json::array(), buttons = json::array();
        for (int i = 0; i < wm::alert.line_count; ++i) lines.push_back(clean(wm::alert.lines[i]));
        for (int i = 0; i < wm::alert.button_count; ++i) buttons.push_back(clean(wm::alert.buttons[i]));
        d["alert"] = {{"lines", lines}, {"buttons", buttons}, {"default", wm::alert.default_button}};
    } else {
        d["alert"] = nullptr;
    }
    // When the utility view is up, the six entries that describe the desktop are overwritten;
    // screen, mouse and time keep their values.
    std::vector<host::UtilityViewText> utility;
    if (host::utility_view_texts(&utility)) {
        // The environment's own utility covers the whole screen: its rows
        // are all there is to see, whatever the desktop beneath holds.
        json texts = json::array();
        for (const host::UtilityViewText& t : utility)
            texts.push_back(
                {{"string", clean(t.text)}, {"rect", rect_json(Rect{t.x, t.y, t.w, t.h})}, {"window", -1}});
        d["menu"] = {{"visible", false}, {"titles", json::array()}, {"items", json::array()}, {"open", -1}};
        d["windows"] = json::array();
        d["texts"] = texts;
        d["objects"] = json::array();
        d["dialog"] = nullptr;
        d["alert"] = nullptr;
    }
    int x, y, b;
    wm::mouse_position(&x, &y, &b);
    d["mouse"] = {{"x", x}, {"y", y}, {"form", wm::events.mouse_form}, {"shown", wm::events.mouse_shown}};
    // Display time, the clock that a script's `wait` moves on, so dumps can be compared with the
    // waits between them.
    d["time_ms"] = display::now_ms();
    return d.dump(1);
}

}  // namespace script
