#include "toolkit/listbox.h"

#include "toolkit/fixup.h"
#include "toolkit/objects.h"

static uint16_t parse_word(const char* token) {
    const char* p = token;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= 0xFFFF) v = v * 10 + uint32_t(*p - '0');
    return v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

char* build_list_box(TreeObject* tree, int16_t obj, char* place) {
    ControlRecord* r = reinterpret_cast<ControlRecord*>(place);
    const char* text = reinterpret_cast<const char*>(tree[obj].spec);
    *r = ControlRecord{};
    r->tree = tree;
    r->container = obj;
    r->kind_word = kind_list_box;
    r->user_block.draw = draw_entry;
    r->user_block.parm = reinterpret_cast<uintptr_t>(r);
    tree[obj].type = uint16_t((ext_control << 8) | obj_user);
    tree[obj].spec = reinterpret_cast<uintptr_t>(&r->user_block);

    if (text) {
        char token[24];
        const char* p = read_token(token, sizeof token, text);
        r->list.row_flags = parse_word(token);
        read_token(token, sizeof token, p);
        r->list.list_options = token[0] ? parse_word(token) : 0;
    }

    int16_t rows = find_by_ext_type(tree, obj, ext_rows_box);
    if (rows >= 0) {
        int16_t c = tree[rows].first_child;
        for (int steps = 0; c > 0 && c != rows && steps < 32767; ++steps) {
            TreeObject* o = &tree[c];
            if ((o->type >> 8) == ext_row || o->type == 0x001F || o->type == 0x0017) {
                o->type = uint16_t((ext_row << 8) | (o->type & 0xFF));
                ++r->list.row_count;
            }
            c = o->next_link;
        }
    }
    return place + block_part(sizeof(ControlRecord));
}
