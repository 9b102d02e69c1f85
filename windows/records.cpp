// Window, listing and entry pools, and the contents tree.

#include "windows/records.h"

#include <cstring>

#include "core/desktop.h"
#include "core/navigation.h"
#include "launch/launch.h"
#include "platform/dos.h"
#include "platform/wm.h"
#include "tree/drive_tree.h"
#include "windows/display.h"
#include "windows/listing.h"

// Hands out window records, listings and file entries from fixed pools kept as free lists, and
// builds, finds, splits and joins directory windows with them. The init functions must run before
// the first allocation. A window record is tied by its index to one box of the contents tree, and
// may hold a listing that owns a chain of entries. create_window takes a record, places its box
// and asks the window manager for a handle. Splitting and joining recreate that window under a new
// handle, so partner handles must be updated along with it.
DirWindow window_pool[window_pool_size];
DirListing listing_pool[listing_pool_size];
// Until the block has been set, init_entry_pool leaves the free list empty and alloc_entry answers
// null.
FileEntry* entry_pool;
// As many slots as there are entries in the pool, so that a listing using the whole pool can still
// be sorted.
FileEntry* sort_slots[entry_pool_size];
TreeObject ContentsTree[contents_objects];
IconRecord* icon_block_table;
int16_t object_icon_slot[contents_objects];
UserBlock object_user_block[contents_objects];
GridMetrics grid;
DirTotals dir_totals;

// The heads of the free lists, linked through each record's next field; a null head means that the
// pool is used up.
static DirWindow* free_windows;
static DirListing* free_listings;
static FileEntry* free_entry_list;
// Entries on the free list are marked, so a chain can never be freed twice
// and the free list can never form a cycle.
constexpr uint8_t entry_free_mark = 0xFF;

static const int16_t parts_plain = wp_title_bar | wp_info | wp_sizer | wp_vbar;
static const int16_t parts_dir_half = parts_plain & ~wp_closer;
static const int16_t parts_tree_half = wp_all & ~wp_fuller;
static const int16_t parts_no_info = parts_plain & ~wp_info;

void init_window_pool() {
    for (int i = 0; i < contents_objects; ++i) {
        TreeObject* o = &ContentsTree[i];
        std::memset(o, 0, sizeof *o);
        // -1 is the mark of a free object. Zero would not do, because it is the index of the root.
        o->next_link = o->first_child = o->last_child = -1;
        object_icon_slot[i] = 0;
        object_user_block[i].draw = nullptr;
        object_user_block[i].parm = 0;
    }
    // The window manager knows a tree's end by its last object.
    ContentsTree[contents_objects - 1].object_flags = fl_last;
    ContentsTree[0].type = obj_ibox;
    ContentsTree[0].w = screen_metrics.screen_w;
    ContentsTree[0].h = screen_metrics.screen_h;
    // Box 1 is for the drives; boxes 2 to 5 belong to the four window records in pool order.
    for (int i = 1; i <= 5; ++i) {
        ContentsTree[i].type = obj_box;
        ContentsTree[i].spec = 0x1100;
        wm_object_add(ContentsTree, 0, int16_t(i));
    }
    for (int i = 0; i < window_pool_size; ++i) {
        // Kind, view, sort key and mask were placed here by the settings.
        DirWindow* w = &window_pool[i];
        // The record is reset field by field, as clearing it whole would wipe the settings.
        w->handle = w->partner = w->in_use = w->rejoin_pair = 0;
        w->listing = nullptr;
        w->next = i + 1 < window_pool_size ? &window_pool[i + 1] : nullptr;
    }
    free_windows = &window_pool[0];
}

void init_listing_pool() {
    for (int i = 0; i < listing_pool_size; ++i) {
        std::memset(&listing_pool[i], 0, sizeof listing_pool[i]);
        listing_pool[i].next = i + 1 < listing_pool_size ? &listing_pool[i + 1] : nullptr;
    }
    free_listings = &listing_pool[0];
}

void init_entry_pool() {
    free_entry_list = nullptr;
    if (!entry_pool) return;
    // Counting down while pushing at the head leaves entry 0 at the front of the free list.
    for (int i = entry_pool_size - 1; i >= 0; --i) {
        FileEntry* e = &entry_pool[i];
        std::memset(e, 0, sizeof *e);
        e->object_ref = -1;
        e->line_kind = entry_free_mark;
        e->next = free_entry_list;
        free_entry_list = e;
    }
}

// The first matching bit decides, so a directory or tree half ignores kind_no_info.
static int16_t parts_of(int16_t kind) {
    if (kind & kind_dir_half) return parts_dir_half;
    if (kind & kind_tree_half) return parts_tree_half;
    if (kind & kind_no_info) return parts_no_info;
    return parts_plain;
}

// Returns null when no record is free or the window manager refuses a window. The window is
// created but not opened, and no listing is attached.
DirWindow* create_window(int16_t kind, Rect* rect, int16_t tree_x) {
    // A tree half ends where its directory half begins: the panel's
    // rectangle becomes the tree half's, which the layout records again.
    if (kind & kind_tree_half) {
        // The extra 1 makes the halves share a column: with the directory half at x = 200 and
        // tree_x = 0 the tree half is 201 wide and covers columns 0 to 200.
        rect->w = int16_t(rect->x - tree_x + 1);
        rect->x = tree_x;
    }
    Rect r = *rect;
    DirWindow* w = free_windows;
    if (!w) return nullptr;
    free_windows = w->next;
    w->next = nullptr;
    int index = int(w - window_pool);
    // The box of record i is always object i + 2, so that a box's index
    // always leads back to its record.
    int16_t box = int16_t(index + 2);
    TreeObject* b = &ContentsTree[box];
    b->x = r.x;
    b->y = r.y;
    b->w = r.w;
    b->h = r.h;

    w->kind = kind;
    w->box_object = box;
    w->first_column = w->first_char = w->first_row = 0;
    // The pitch may still be zero before a grid has been computed; 1 avoids dividing by it.
    int16_t px = grid.pitch_x > 0 ? grid.pitch_x : 1;
    int16_t py = grid.pitch_y > 0 ? grid.pitch_y : 1;
    // One character cell is left out of the area before dividing. With a width of 640, a character
    // width of 8 and a pitch of 80, that is 632 / 80 = 7 columns.
    w->visible_columns = w->visible_chars = int16_t((r.w - screen_metrics.char_w) / px);
    w->visible_rows = int16_t((r.h - screen_metrics.char_h) / py);
    w->used_columns = w->used_rows = w->widest_chars = 0;

    // This is the largest size the window may take, not its present one: the full height of the
    // work area, and for a half the width of its side of the split.
    Rect max = {r.x, desktop_work_rect.y, r.w, desktop_work_rect.h};
    if (kind & kind_dir_half) {
        max.x = split_right_rect.x;
        max.w = split_right_rect.w;
    } else if (kind & kind_tree_half) {
        max.x = split_left_rect.x;
        max.w = split_left_rect.w;
    }
    int16_t h = wm_window_create(parts_of(kind), max.x, max.y, max.w, max.h);
    if (h < 0) {
        // A handle of -1 keeps destroy_window from deleting a window that does not exist, while
        // the record still returns to the pool.
        w->handle = -1;
        destroy_window(w);
        return nullptr;
    }
    w->handle = h;
    wm_window_set(h, wf_inactive, 1, 0, 0, 0);
    return w;
}

// Frees a box's icons by setting their links to -1. The walk ends when a link leads below the item
// objects, as the last child's link to its box does; the guard ends it if the links form a loop.
static void free_box_items(int16_t box) {
    TreeObject* b = &ContentsTree[box];
    int16_t o = b->first_child;
    int guard = contents_objects;
    while (o >= first_item_object && o != box && guard-- > 0) {
        int16_t next = ContentsTree[o].next_link;
        ContentsTree[o].next_link = ContentsTree[o].first_child = ContentsTree[o].last_child = -1;
        o = next;
    }
    b->first_child = b->last_child = -1;
}

// Deletes the window, empties the box and puts the record at the head of the free list. The box
// itself stays in the tree, moved to position 0, because its index is bound to the record. The
// listing is not released here.
void destroy_window(DirWindow* w) {
    if (!w) return;
    if (w->handle > 0) wm_window_delete(w->handle);
    w->handle = 0;
    if (w->box_object >= 1 && w->box_object <= 5) {
        wm_object_order(ContentsTree, w->box_object, 0);
        free_box_items(w->box_object);
    }
    w->next = free_windows;
    free_windows = w;
}

DirWindow* find_window(int16_t handle) {
    // Unused records have handle 0 and failed ones -1, so looking for these values would find a
    // record without a window.
    if (handle <= 0) return nullptr;
    for (int i = 0; i < window_pool_size; ++i)
        if (window_pool[i].handle == handle) return &window_pool[i];
    return nullptr;
}

// Counts boxes in the order of the root's children, with n = 0 for the first. A record without a
// window is counted as well. The last child's link leads back to object 0, which ends the walk;
// too large an n gives null.
DirWindow* window_at_position(int n) {
    int16_t o = ContentsTree[0].first_child;
    int guard = contents_objects;
    while (o > 0 && guard-- > 0) {
        // Object 1 (the drives box) has no record.
        if (o >= 2 && o < 2 + window_pool_size) {
            if (n == 0) return &window_pool[o - 2];
            --n;
        }
        if (ContentsTree[o].next_link == 0) break;
        o = ContentsTree[o].next_link;
    }
    return nullptr;
}

// Position -1 makes the box the last child of the root, which is drawn after the others and so
// lies on top.
void raise_box(DirWindow* w) {
    if (w && w->box_object > 0) wm_object_order(ContentsTree, w->box_object, -1);
}

int16_t scaled_div(int32_t a, int32_t b, int32_t d) {
    if (d == 0) return 0;
    // Doubling before the division keeps the half needed for rounding, and 64 bits hold the
    // product. For 2 * 1000 / 3: 4000 / 3 = 1333, then 1334 / 2 = 667.
    int32_t q = int32_t((2LL * a * b) / d);
    if (q >= 0) return int16_t((q + 1) / 2);
    return int16_t(-((1 - q) / 2));
}

int16_t slider_size(int16_t visible, int16_t used) {
    // Full size when everything fits; this also keeps a zero count away from the division. With 10
    // of 40 rows visible the result is 250.
    if (used <= 0 || visible >= used) return 1000;
    return scaled_div(visible, 1000, used);
}

int16_t slider_position(int16_t first, int16_t visible, int16_t used) {
    // Past this test the scroll range used - visible is at least 1. With 40 rows, 10 of them
    // visible and the first at 15, the result is 15 * 1000 / 30 = 500.
    if (visible >= used) return 0;
    return scaled_div(first, 1000, used - visible);
}

// The pool's handles are marked inactive before the chosen one is made active, so that two do not
// look active together. Handle 0 is passed on for topping but has no record, sliders or folder.
void top_window(int16_t handle, int16_t quiet) {
    for (int16_t h = 1; h <= window_pool_size; ++h)
        if (h != handle) wm_window_set(h, wf_inactive, 1, 0, 0, 0);
    if (handle != 0) wm_window_set(handle, wf_inactive, 0, 0, 0, 0);
    wm_window_set(handle, quiet ? wf_top_quietly : wf_top, 0, 0, 0, 0);
    if (handle == 0) return;
    DirWindow* w = find_window(handle);
    if (!w) return;
    compute_grid(w);
    wm_window_set(handle, wf_vslide_size, slider_size(w->visible_rows, w->used_rows), 0, 0, 0);
    wm_window_set(handle, wf_vslide, slider_position(w->first_row, w->visible_rows, w->used_rows), 0, 0, 0);
    // The DOS current drive and folder follow the window on top; a failure here is not reported.
    if (w->listing) enter_folder(w->listing->path_spec);
}

FileEntry* alloc_entry() {
    FileEntry* e = free_entry_list;
    if (!e) return nullptr;
    free_entry_list = e->next;
    // Clearing the entry also removes its free mark, without which free_entry would refuse to take
    // it back.
    std::memset(e, 0, sizeof *e);
    e->object_ref = -1;
    return e;
}

void free_entry(FileEntry* e) {
    // Null and entries already on the free list are ignored.
    if (!e || e->line_kind == entry_free_mark) return;
    e->line_kind = entry_free_mark;
    e->object_ref = -1;
    e->next = free_entry_list;
    free_entry_list = e;
}

void free_entries(FileEntry* first) {
    if (!first || first->line_kind == entry_free_mark) return;
    // The first entry decides for the whole chain. Saving has to come before freeing, which
    // overwrites the links and line kinds.
    if ((first->line_kind & 0x0F) == 1) save_tree_file(first);
    free_entries_plain(first);
}

void free_entries_plain(FileEntry* first) {
    int guard = entry_pool_size;
    while (first && guard-- > 0) {
        // free_entry reuses next for the free list, so it has to be read beforehand.
        FileEntry* next = first->next;
        free_entry(first);
        first = next;
    }
}

DirListing* alloc_listing() {
    DirListing* l = free_listings;
    if (!l) return nullptr;
    free_listings = l->next;
    l->next = nullptr;
    l->first_entry = nullptr;
    l->entry_count = 0;
    l->total_bytes = 0;
    l->path_spec[0] = 0;
    return l;
}

// Releases the entries along with the listing, through free_entries, so a drive tree is saved on
// the way. The caller must drop its own pointer.
void free_listing(DirListing* l) {
    if (!l) return;
    free_entries(l->first_entry);
    l->first_entry = nullptr;
    l->entry_count = 0;
    l->next = free_listings;
    free_listings = l;
}

// Pass a real object index: -1 would match the first entry that has no object.
FileEntry* find_entry_by_object(FileEntry* first, int16_t object) {
    int guard = entry_pool_size;
    for (FileEntry* e = first; e && guard-- > 0; e = e->next)
        if (e->object_ref == object) return e;
    return nullptr;
}

// Recreates the window-manager window of a record with other parts at a new
// place, keeping the record, its box and its listing.
static int recreate_window(DirWindow* w, int16_t kind, const Rect& at, const Rect& max) {
    // Kept because the partner record may still name the old handle after the window is gone.
    int16_t old = w->handle;
    if (old > 0) {
        wm_window_close(old);
        wm_window_delete(old);
    }
    w->kind = kind;
    int16_t h = wm_window_create(parts_of(kind), max.x, max.y, max.w, max.h);
    if (h < 0) {
        // The old window no longer exists at this point, so on failure the record is left without
        // a window, though its listing and box remain.
        w->handle = -1;
        return 0;
    }
    w->handle = h;
    DirWindow* p = find_window(w->partner);
    // Without this the partner would look up a handle that has been deleted and the pair would
    // fall apart.
    if (p && p->partner == old) p->partner = h;
    wm_window_open(h, at.x, at.y, at.w, at.h);
    return 1;
}

// Either half may be passed; the directory half is the one that survives, widened to the full
// panel. Null if w is not a half, its directory half cannot be found or the new window is refused.
DirWindow* join_pair(DirWindow* w) {
    if (!w || !(w->kind & (kind_dir_half | kind_tree_half))) return nullptr;
    DirWindow* d = (w->kind & kind_dir_half) ? w : find_window(w->partner);
    DirWindow* t = (w->kind & kind_tree_half) ? w : find_window(w->partner);
    if (!d) return nullptr;
    if (t) {
        // The tree window is closed but not deleted, and its record keeps its handle, so
        // split_window can open the pair again. Its listing is freed, which saves the drive tree.
        wm_window_close(t->handle);
        t->in_use = 0;
        if (t->listing) {
            free_listing(t->listing);
            t->listing = nullptr;
        }
        free_box_items(t->box_object);
    }
    Rect old;
    wm_window_get(d->handle, wf_current, &old.x, &old.y, &old.w, &old.h);
    Rect at = {panel_full_rect.x, old.y, panel_full_rect.w, old.h};
    Rect max = {panel_full_rect.x, desktop_work_rect.y, panel_full_rect.w, desktop_work_rect.h};
    if (!recreate_window(d, 0, at, max)) return nullptr;
    if (t) t->partner = d->handle;
    wm_window_set(d->handle, wf_inactive, 0, 0, 0, 0);
    // The recreated window starts without texts, so title and info line are composed and set
    // again.
    compose_window_texts(d);
    wm_window_set_text(d->handle, wf_title, d->title);
    wm_window_set_text(d->handle, wf_info, d->info_line);
    make_current(d->handle, 1);
    return d;
}

// Accepts a single window that has an info line and a tree record to pair with; otherwise returns
// null. w becomes the directory half, and its own drive, or the selected one in the drives list,
// is loaded into the tree.
DirWindow* split_window(DirWindow* w) {
    if (!w || (w->kind & (kind_dir_half | kind_tree_half)) || (w->kind & kind_no_info)) return nullptr;
    DirWindow* t = find_window(w->partner);
    if (!t) {
        // If w names no partner, a record that still names w is taken instead.
        for (int i = 0; i < window_pool_size; ++i)
            if (window_pool[i].partner == w->handle && &window_pool[i] != w) t = &window_pool[i];
    }
    if (!t) return nullptr;
    char drive = w->listing ? w->listing->path_spec[0] : 0;
    int drives = drive == '@';
    if (drives) {
        int16_t o = 0;
        for (int16_t c = ContentsTree[w->box_object].first_child;
             c >= first_item_object && c != w->box_object; c = ContentsTree[c].next_link)
            if (ContentsTree[c].object_state & st_selected) {
                o = c;
                break;
            }
        // An o of 0 means that no icon was selected. This and the drive test below come before any
        // change to the windows, so a refusal leaves w as it was.
        FileEntry* e = o && w->listing ? find_entry_by_object(w->listing->first_entry, o) : nullptr;
        if (!e || !(e->attributes & attr_drive_item)) return nullptr;
        drive = char(e->drive_letter);
        if (!change_to_dir(drive, "")) return nullptr;
    }
    Rect old;
    wm_window_get(w->handle, wf_current, &old.x, &old.y, &old.w, &old.h);
    // The directory half ends where the single window did, as the pair made
    // at start-up does (the halves share a column).
    Rect at = {split_right_rect.x, old.y, int16_t(old.x + old.w - split_right_rect.x), old.h};
    // The old window ended left of the split, so the half takes its standard width.
    if (at.w < 1) at.w = split_right_rect.w;
    Rect max = {split_right_rect.x, desktop_work_rect.y, split_right_rect.w, desktop_work_rect.h};
    if (!recreate_window(w, kind_dir_half, at, max)) return nullptr;
    w->rejoin_pair = 0;
    // recreate_window has given w a new handle, so both sides of the link are written afresh.
    t->partner = w->handle;
    w->partner = t->handle;
    wm_window_set(w->handle, wf_inactive, 1, 0, 0, 0);
    if (drives) {
        change_window_dir(w, 0, drive, "", "*", "*", 1, 1);
    } else {
        Rect r;
        wm_window_get(w->handle, wf_work_area, &r.x, &r.y, &r.w, &r.h);
        make_current(w->handle, 0);
        // A window that already shows a folder stays there and is read again under its new handle;
        // the texts are composed after the read so that they can reflect it.
        read_listing(w);
        compose_window_texts(w);
        wm_window_set_text(w->handle, wf_title, w->title);
        wm_window_set_text(w->handle, wf_info, w->info_line);
        make_current(w->handle, 1);
    }
    Rect tat = {split_left_rect.x, old.y, split_left_rect.w, old.h};
    t->kind = kind_tree_half;
    t->text_view = 1;
    if (t->handle <= 0) {
        Rect tmax = {split_left_rect.x, desktop_work_rect.y, split_left_rect.w, desktop_work_rect.h};
        int16_t h = wm_window_create(parts_of(kind_tree_half), tmax.x, tmax.y, tmax.w, tmax.h);
        // The directory half is already in place and is returned without a tree beside it.
        if (h < 0) return w;
        t->handle = h;
        w->partner = h;
    }
    if (t->listing) {
        // Released before loading, so that its entries are back in the pool for the new tree.
        free_listing(t->listing);
        t->listing = nullptr;
    }
    t->in_use = 0;
    load_window_listing(t, 1, 0, drive, "", "*", "*", &tat, 1);
    t->in_use = 1;
    // The order matters: the tree half comes last, so its box and its window end up on top and it
    // is the active one.
    raise_box(w);
    raise_box(t);
    top_window(w->handle, 0);
    top_window(t->handle, 1);
    return w;
}
