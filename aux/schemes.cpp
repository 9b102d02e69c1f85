/*
 * Turns a colour scheme's text from the settings file into appearance entries of the window
 * manager, and runs the dialog that chooses among the schemes. read_scheme delivers the text and,
 * on the way, loads element_names from the help file; apply_scheme_text needs those names, so it
 * has no effect before a first read. In the dialog a choice is applied at once as a preview while
 * current_scheme keeps the old number. Leaving through finish_schemes applies current_scheme
 * again, which makes a choice final or takes the preview back.
 */
#include "aux/schemes.h"

#include <cstdio>
#include <cstring>

#include "config/desktop.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "fileops/info_dialogs.h"
#include "platform/wm.h"
#include "texts/texts.h"
#include "toolkit/fixup.h"
#include "toolkit/listbox.h"
#include "toolkit/objects.h"

#include "resource_names.h"

char element_names[element_count][element_name_size];

constexpr int name_size = 256;

static const char* find_in(const char* text, const char* what);

static const char* find_in(const char* text, const char* what) {
    // strstr finds an empty string at the very start of the text, which would cut the whole scheme
    // away; an empty search word therefore counts as not found.
    return what[0] ? strstr(text, what) : nullptr;
}

void read_scheme(int n, char* buf) {
    buf[0] = 0;
    int help = open_config_file(cfg_open, file_help, 0);
    if (!help) return;
    for (int i = first_scheme_element; i <= last_scheme_element; ++i)
        copy_text(element_names[i],
                  read_help_string(help, int16_t(help_element_background + i - first_scheme_element)),
                  element_name_size);
    // The 12 extra bytes hold the longest int, 11 characters with its sign, and the final zero.
    char section[name_size], key_base[name_size], key[name_size + 12];
    copy_text(section, read_help_string(help, help_section_colours), sizeof section);
    copy_text(key_base, read_help_string(help, help_key_scheme), sizeof key_base);
    fio_close(help);
    snprintf(key, sizeof key, "%s%d", key_base, n);
    int file = open_config_file(cfg_open, file_settings, 0);
    if (!file) return;
    int32_t body = find_section(file, section);
    if (body >= 0 && key_base[0] && find_key(file, body, key) >= 0) {
        // There is no seek here: the read goes on from the position find_key leaves, and takes in
        // whatever follows the scheme until the buffer is full. The code below cuts that surplus
        // off.
        fio_read_text(file, buf, scheme_text_size);
    }
    fio_close(file);

    // The scheme runs up to the next scheme key after its quoted name, or
    // else up to the next section.
    const char* quote = strchr(buf, '"');
    const char* after = quote ? strpbrk(quote + 1, "\"\r\n") : nullptr;
    // A name without its closing quote on its line: the search starts
    // inside it.
    after = after && *after == '"' ? after + 1 : quote ? quote + 1 : buf;
    // Searching only behind the quoted name lets a name hold a bracket or the key word: in "Grey
    // [dark]" the bracket does not end the scheme. A bracket is looked for only when no further
    // scheme key follows.
    char* end = const_cast<char*>(find_in(after, key_base));
    if (!end) end = strchr(const_cast<char*>(after), '[');
    if (end) *end = 0;
}

void apply_scheme_text(const char* text) {
    for (const char* eq = strchr(text, '='); eq; eq = strchr(eq + 1, '=')) {
        const char* start = eq;
        // Walks back from the equals sign to the blank, line end or quote before the word, so an
        // element name is a single word. A blank right before the sign gives length 0 and the
        // setting is skipped.
        while (start > text && start[-1] != ' ' && start[-1] != '\t' && start[-1] != '\r' &&
               start[-1] != '\n' && start[-1] != '"')
            --start;
        int len = int(eq - start);
        if (len <= 0 || len >= element_name_size) continue;
        char name[element_name_size];
        std::memcpy(name, start, size_t(len));
        name[len] = 0;
        for (int i = 0; i < element_count; ++i) {
            // Unfilled names are empty and are passed over. The index of the matching name is also
            // the number of the appearance entry to set.
            if (!element_names[i][0] || std::strcmp(element_names[i], name) != 0) continue;
            int a, b, c, d;
            // All four numbers must be there: "1,0,7" converts only three, and the entry keeps its
            // former values.
            if (sscanf(eq + 1, "%d,%d,%d,%d", &a, &b, &c, &d) == 4)
                wm_set_appearance(int16_t(i), int16_t(a), int16_t(b), int16_t(c), int16_t(d));
            break;
        }
    }
}

void apply_scheme(int n) {
    // A number outside the list, such as the -1 of a settings file that names no scheme, falls
    // back to scheme 0.
    if (n >= scheme_count || n < 0) n = 0;
    char text[scheme_text_size];
    read_scheme(n, text);
    apply_scheme_text(text);
}

void finish_schemes() {
    // The limit comes first because apply_scheme checks its number against scheme_count.
    if (scheme_count > max_schemes) scheme_count = max_schemes;
    apply_scheme(current_scheme);
    int16_t x = 0, y = 0, w = 0, h = 0;
    wm_window_get(0, wf_work_area, &x, &y, &w, &h);
    wm_dialog_area(3, x, y, w, h, x, y, w, h);
}

// ------------------------------------------------------------ the dialog

constexpr int scheme_name_size = 40;
constexpr int list_rows = 6;

// Filled once and kept between dialogs. The items point into names, so both have to live as long
// as the list does.
static struct {
    int filled;
    ListHeader header;
    ListItem items[max_schemes];
    char names[max_schemes][scheme_name_size];
} scheme_list;

static TreeObject* scheme_tree();
static void scheme_name(const char* text, char* out);
static void fill_scheme_list(TreeObject* tree);
static int item_position(const ListItem* item);
static void select_scheme_item(int position);

static TreeObject* scheme_tree() {
    void* t = nullptr;
    wm_resource_address(rt_tree, tree_colour_schemes, &t);
    return static_cast<TreeObject*>(t);
}

// The text between the first two double quotes; a name whose closing
// quote is missing runs to the end of its line.
static void scheme_name(const char* text, char* out) {
    out[0] = 0;
    const char* from = strchr(text, '"');
    if (!from) return;
    ++from;
    int n = 0;
    while (from[n] && from[n] != '"' && from[n] != '\r' && from[n] != '\n' && n < scheme_name_size - 1) {
        out[n] = from[n];
        ++n;
    }
    out[n] = 0;
}

static void fill_scheme_list(TreeObject* tree) {
    if (scheme_list.filled) return;
    scheme_list.filled = 1;
    int count = scheme_count < max_schemes ? scheme_count : max_schemes;
    for (int i = 0; i < count; ++i) {
        char text[scheme_text_size];
        read_scheme(i, text);
        ListItem* item = &scheme_list.items[i];
        scheme_name(text, scheme_list.names[i]);
        item->text = scheme_list.names[i];
        item->flags = fl_selectable;
        item->state = i == current_scheme ? st_selected : 0;
        // Appending in file order makes an item's position equal its scheme number; the dialog
        // stores that position as current_scheme.
        insert_item(&scheme_list.header, scheme_list.header.last, item);
    }
    style_scroll_part(tree, obj_colour_schemes_sample_control, 11, 0);
    style_scroll_part(tree, obj_colour_schemes_sample_back, 10, 0);
    tree[obj_colour_schemes_sample_text].object_flags |= fl_look_colour;
    tree[obj_colour_schemes_sample_highlight].object_flags |= fl_look_colour;
    reinterpret_cast<TextRecord*>(tree[obj_colour_schemes_sample_text].spec)->colour |= 0x0008;
    reinterpret_cast<TextRecord*>(tree[obj_colour_schemes_sample_highlight].spec)->colour |= 0x000C;
}

static int item_position(const ListItem* item) {
    int i = 0;
    for (const ListItem* p = scheme_list.header.first; p; p = p->next, ++i)
        if (p == item) return i;
    return -1;
}

// The item of the scheme in use alone selected: the one shown first when
// the list is attached.
static void select_scheme_item(int position) {
    int i = 0;
    for (ListItem* p = scheme_list.header.first; p; p = p->next, ++i) {
        if (i == position)
            p->state |= st_selected;
        else
            p->state &= uint16_t(~st_selected);
    }
}

int colour_scheme_dialog() {
    TreeObject* tree = scheme_tree();
    if (!tree) return 0;
    fill_scheme_list(tree);
    ControlRecord* record =
        reinterpret_cast<ControlRecord*>(control_record_of(tree, obj_colour_schemes_list));
    if (!record) return 0;
    record->list.list = &scheme_list.header;
    // -1 (the file names none) and numbers past the list show the first.
    int count = scheme_list.header.count;
    int position = current_scheme >= 0 && current_scheme < count ? current_scheme : 0;
    select_scheme_item(count > 0 ? position : -1);
    attach_list(tree, obj_colour_schemes_list, 0);
    // The row objects must be numbered consecutively: position 2 starts at the third row, while
    // position 8 lies past the six visible rows and starts at the last one.
    int16_t start =
        int16_t(position < list_rows ? obj_colour_schemes_row_1 + position : obj_colour_schemes_row_6);

    for (;;) {
        int16_t r = run_dialog(tree, start, help_colour_schemes, 0);
        int16_t obj = int16_t(r & 0x7FFF);
        if (obj == obj_colour_schemes_ok) {
            int chosen = item_position(scheme_list.header.current);
            // With no current item the position is -1, and the scheme in use stays.
            if (chosen >= 0) current_scheme = int16_t(chosen);
            tree[obj].object_state &= uint16_t(~st_selected);
            finish_schemes();
            return 1;
        }
        if (obj == obj_colour_schemes_cancel || r < 0) {
            if (obj > 0) tree[obj].object_state &= uint16_t(~st_selected);
            finish_schemes();
            return 0;
        }
        int ext = ext_type_of(tree, obj);
        // After a press on an arrow or a row, the next round of the dialog starts at that same
        // object.
        if (ext == ext_arrow_forward || ext == ext_arrow_backward || ext == ext_row) start = obj;
        int chosen = item_position(scheme_list.header.current);
        // Only the appearance entries change here. current_scheme stays as it was, which is what
        // lets Cancel bring the old colours back.
        if (chosen >= 0) apply_scheme(chosen);
    }
}
