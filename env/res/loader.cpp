// Checking a resource file and turning it into one block with native
// records and pointers.  Nothing of the file is used before all of it has
// been checked, so a damaged file is refused whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "abi/trap.h"
#include "res/format.h"
#include "res/loader.h"

namespace res {

namespace {

namespace fmt = res::format;

// Marks a block built by load_bytes_cell; directory_of compares it before the tables are used.
constexpr uint32_t block_magic = 0x4B4C4252;  // "RBLK"
// In pixels. With both sides held to 4096, one plane takes at most 512 * 4096 bytes, so the size
// products in check_records cannot overflow.
constexpr int max_bitmap_side = 4096;

// Kept right after the header of the loaded block, for address() and count().
struct Directory {
    uint32_t magic;
    int32_t tree_count, string_count, free_image_count, image_count;
    // These pointers lead into the same block as the directory itself, so they end with it.
    TreeObject** trees;
    char** strings;
    BitImage** free_images;
    // The first of all bit-image records. image_count may be smaller than the number of records;
    // the others are reached through free_images or an object's spec.
    BitImage* images;
};

// The file's layout, as read from its header.
struct Layout {
    // Borrowed from the caller, who must keep the bytes until loading is done.
    const uint8_t* d = nullptr;
    size_t size = 0;
    uint16_t words[fmt::header_words] = {};
    // Byte offsets from the start of the file. The header gives them as 16-bit words; they are
    // widened so that sums such as table + 4 * count do not wrap.
    size_t tree_table = 0, string_table = 0, free_table = 0;
    size_t objects = 0, texts = 0, icons = 0, images = 0, users = 0, data = 0;
    size_t n_trees = 0, n_strings = 0, n_free = 0, n_named_images = 0;
    size_t n_objects = 0, n_texts = 0, n_icons = 0, n_images = 0, n_users = 0;
    std::vector<int32_t> tree_first, tree_length;  // object ranges of the trees

    // No bounds test here: the caller must know that the bytes lie in the file. Building the value
    // byte by byte works at odd offsets and on a host of either byte order.
    uint16_t u16(size_t at) const { return uint16_t(d[at] | d[at + 1] << 8); }
    int16_t s16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const { return u16(at) | uint32_t(u16(at + 2)) << 16; }
};

// Returns false so that a check can report and leave in one statement; a null error drops the
// reason.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A NUL-terminated text in the data area.
bool text_ok(const Layout& f, uint32_t off) {
    // The range is tested before memchr, as f.size - off would wrap for an offset past the end.
    return off >= f.data && off < f.size && std::memchr(f.d + off, 0, f.size - off) != nullptr;
}

// A buffer of len bytes in the data area with a NUL inside it.
bool buffer_ok(const Layout& f, uint32_t off, int len) {
    // The length is compared with what is left instead of adding it to off. In a file of 120
    // bytes, offset 110 allows a length of 10 but not 11. Lengths come from signed words, so zero
    // and negative ones are refused first.
    return len >= 1 && off >= f.data && off < f.size && size_t(len) <= f.size - off &&
           std::memchr(f.d + off, 0, size_t(len)) != nullptr;
}

// One-plane bits in the data area, word-aligned.
bool bits_ok(const Layout& f, uint32_t off, size_t bytes) {
    // An offset below the data area wraps here, but keeps its parity and is refused by the range
    // tests that follow. Evenness counts from the start of the data area, which load_bytes_cell
    // places on a multiple of 16, so it holds in the block too.
    if ((off - f.data) % 2 != 0) return false;
    // Empty bits may also point exactly at the end of the file.
    if (bytes == 0) return off >= f.data && off <= f.size;
    return off >= f.data && off < f.size && bytes <= f.size - off;
}

// A record offset on a record boundary of a section.
bool record_ok(uint32_t off, size_t section, size_t count, size_t rec) {
    // With two records of 28 bytes at offset 100, 100 and 128 pass, while 114 (inside a record)
    // and 156 (past the last) fail. An empty section accepts nothing.
    return off >= section && off < section + count * rec && (off - section) % rec == 0;
}

// Fills the layout and proves that the tables and sections lie in the file in the expected order.
// It must succeed before the other checks run, because they read records without testing bounds
// again.
bool read_layout(const uint8_t* data, size_t size, Layout* f, std::string* error) {
    if (!data || size < size_t(fmt::header_size)) return fail(error, "the file is shorter than its header");
    f->d = data;
    f->size = size;
    for (int i = 0; i < fmt::header_words; ++i) f->words[i] = f->u16(2 * i);
    const uint16_t* w = f->words;
    if (w[fmt::w_magic] != fmt::magic) return fail(error, "not a resource file");
    if (w[fmt::w_version] != fmt::version) return fail(error, "a resource file of another version");
    if (w[fmt::w_reserved] != 0) return fail(error, "the header's reserved word is not 0");
    size_t total = w[fmt::w_size_low] | size_t(w[fmt::w_size_high]) << 16;
    if (total > size) return fail(error, "the file is truncated");
    if (total < size) return fail(error, "the file has bytes past its stated size");
    // Counts stay at or below 32767, so they fit the signed fields of the directory.
    for (int c : {fmt::w_tree_count, fmt::w_string_count, fmt::w_free_image_count, fmt::w_image_count})
        if (w[c] & 0x8000) return fail(error, "a negative count in the header");
    f->tree_table = w[fmt::w_tree_table];
    f->string_table = w[fmt::w_string_table];
    f->free_table = w[fmt::w_free_image_table];
    f->n_trees = w[fmt::w_tree_count];
    f->n_strings = w[fmt::w_string_count];
    f->n_free = w[fmt::w_free_image_count];
    f->n_named_images = w[fmt::w_image_count];
    f->objects = w[fmt::w_objects];
    f->texts = w[fmt::w_texts];
    f->icons = w[fmt::w_icons];
    f->images = w[fmt::w_images];
    f->users = w[fmt::w_users];
    f->data = w[fmt::w_data];
    const size_t e = fmt::table_entry_size;
    // Gaps between the parts are allowed, overlaps are not. With the tree table at 36 and two
    // trees, its entries end at 44, so the string table may start at 44 or later. The data area
    // may be empty.
    bool ordered =
        f->tree_table >= size_t(fmt::header_size) && f->tree_table + e * f->n_trees <= f->string_table &&
        f->string_table + e * f->n_strings <= f->free_table && f->free_table + e * f->n_free <= f->objects &&
        f->objects <= f->texts && f->texts <= f->icons && f->icons <= f->images && f->images <= f->users &&
        f->users <= f->data && f->data <= size;
    if (!ordered) return fail(error, "the sections are out of order or run past the end");
    struct {
        size_t from, to, rec;
        size_t* count;
    } sections[] = {
        {f->objects, f->texts, fmt::object_size, &f->n_objects},
        {f->texts, f->icons, fmt::text_size, &f->n_texts},
        {f->icons, f->images, fmt::icon_size, &f->n_icons},
        {f->images, f->users, fmt::image_size, &f->n_images},
    };
    for (auto& s : sections) {
        if ((s.to - s.from) % s.rec != 0) return fail(error, "a section is not a whole number of records");
        *s.count = (s.to - s.from) / s.rec;
    }
    // The user blocks may be followed by padding before the data area.
    f->n_users = (f->data - f->users) / fmt::user_size;
    // The images addressed by number are the first ones of the section, so their count cannot
    // exceed the records.
    if (f->n_named_images > f->n_images) return fail(error, "more bit images than bit-image records");
    return true;
}

// Checks the links of a tree of n objects starting at object `first`: every
// object is reached exactly once from the root, children lead to their
// siblings and the last one back to the parent, which names it last.
bool tree_links_ok(const Layout& f, int32_t first, int32_t n) {
    // Links count from the tree's own first object, not from the start of the section.
    auto at = [&](int32_t i) { return f.objects + size_t(first + i) * fmt::object_size; };
    auto next = [&](int32_t i) { return int32_t(f.s16(at(i))); };
    auto head = [&](int32_t i) { return int32_t(f.s16(at(i) + 2)); };
    auto tail = [&](int32_t i) { return int32_t(f.s16(at(i) + 4)); };
    // Every link is checked for range first, so that the walk below can use links as indexes
    // without further tests.
    for (int32_t i = 0; i < n; ++i) {
        int32_t h = head(i), t = tail(i);
        if ((h == -1) != (t == -1)) return false;
        // Object 0 is the root and nobody's child, hence a child link of 0 is refused. A next link
        // may be 0, since the last child of the root leads back to it.
        if (h != -1 && (h <= 0 || h >= n || t <= 0 || t >= n)) return false;
        int32_t x = next(i);
        if (i == 0 ? x != -1 : (x < 0 || x >= n)) return false;
    }
    // The marks also end the walk: each round of the outer loop either marks a new object or
    // fails, so a loop in the links cannot run on.
    std::vector<uint8_t> seen(size_t(n), 0);
    std::vector<int32_t> parents;
    seen[0] = 1;
    int32_t reached = 1;
    int32_t cur = head(0);
    if (cur == -1) return n == 1;
    parents.push_back(0);
    // For a root with children 1 and 2, the links are head(0) = 1, next(1) = 2, next(2) = 0 and
    // tail(0) = 2. The walk marks 1, moves to 2, finds the parent as its next link, checks that
    // the parent names 2 as its last child, pops the root and ends with three objects reached.
    while (!parents.empty()) {
        if (seen[size_t(cur)]) return false;
        seen[size_t(cur)] = 1;
        ++reached;
        if (head(cur) != -1) {
            parents.push_back(cur);
            cur = head(cur);
            continue;
        }
        // Along the siblings, climbing to the parent after the last one.
        for (;;) {
            int32_t parent = parents.back();
            int32_t x = next(cur);
            if (x != parent) {
                cur = x;
                break;
            }
            if (tail(parent) != cur) return false;
            parents.pop_back();
            cur = parent;
            if (parents.empty()) break;
        }
    }
    // Objects inside the range that no link leads to make the count fall short.
    return reached == n;
}

// Finds the object range of each tree and keeps it for load_bytes_cell. A tree runs from the
// object its table entry names up to the first one flagged fl_last.
bool check_trees(Layout* f, std::string* error) {
    // The tree that each object belongs to, -1 for none. Objects outside every tree are allowed;
    // check_records still examines them.
    std::vector<int32_t> owner(f->n_objects, -1);
    for (size_t t = 0; t < f->n_trees; ++t) {
        uint32_t off = f->u32(f->tree_table + 4 * t);
        if (!record_ok(off, f->objects, f->n_objects, fmt::object_size))
            return fail(error, "a tree index entry is not an object of the file");
        int32_t first = int32_t((off - f->objects) / fmt::object_size), last = first;
        while (last < int32_t(f->n_objects) &&
               !(f->u16(f->objects + size_t(last) * fmt::object_size + 8) & fl_last))
            ++last;
        if (last == int32_t(f->n_objects)) return fail(error, "a tree without its last object");
        for (int32_t i = first; i <= last; ++i) {
            if (owner[size_t(i)] != -1) return fail(error, "two trees share objects");
            owner[size_t(i)] = int32_t(t);
        }
        if (last - first + 1 > 0x7FFF) return fail(error, "a tree with too many objects");
        // Called only once the range is known to lie in the section, since the link reads rely on
        // that.
        if (!tree_links_ok(*f, first, last - first + 1))
            return fail(error, "a tree's links leave the tree, loop or skip objects");
        f->tree_first.push_back(first);
        f->tree_length.push_back(last - first + 1);
    }
    return true;
}

// Goes through every record, whether or not an object uses it, because load_bytes_cell converts
// them all and turns their offsets into pointers without looking again.
bool check_records(const Layout& f, std::string* error) {
    for (size_t i = 0; i < f.n_objects; ++i) {
        size_t at = f.objects + i * fmt::object_size;
        // Only the low byte selects the kind of object; the high byte is carried along unchecked.
        int base = f.u16(at + 6) & 0xFF;
        uint32_t spec = f.u32(at + 12);
        bool ok = true;
        switch (base) {
        // The spec of a box is a plain value and not an offset, so there is nothing to check.
        case obj_box:
        case obj_ibox:
        case obj_boxchar: break;
        case obj_text:
        case obj_boxed_text:
        case obj_ftext:
        case obj_boxed_ftext: ok = record_ok(spec, f.texts, f.n_texts, fmt::text_size); break;
        case obj_button:
        case obj_string:
        case obj_title: ok = text_ok(f, spec); break;
        case obj_icon: ok = record_ok(spec, f.icons, f.n_icons, fmt::icon_size); break;
        case obj_image: ok = record_ok(spec, f.images, f.n_images, fmt::image_size); break;
        case obj_user: ok = record_ok(spec, f.users, f.n_users, fmt::user_size); break;
        default: return fail(error, "an object of an unknown type");
        }
        if (!ok) return fail(error, "an object's spec points outside its section");
    }
    for (size_t i = 0; i < f.n_texts; ++i) {
        size_t at = f.texts + i * fmt::text_size;
        // The text and template are buffers with a stated length and need their NUL within it; the
        // third string has no length and needs only a NUL before the end of the file.
        if (!buffer_ok(f, f.u32(at), f.s16(at + 24)) || !buffer_ok(f, f.u32(at + 4), f.s16(at + 26)) ||
            !text_ok(f, f.u32(at + 8)))
            return fail(error, "a formatted text's buffers run past the end");
    }
    for (size_t i = 0; i < f.n_icons; ++i) {
        size_t at = f.icons + i * fmt::icon_size;
        int w = f.s16(at + 22), h = f.s16(at + 24);
        if (w < 0 || h < 0 || w > max_bitmap_side || h > max_bitmap_side)
            return fail(error, "an icon of a negative or huge size");
        // Rows are padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes
        // a row. Mask and image have the same size.
        size_t bytes = size_t((w + 15) / 16 * 2) * size_t(h);
        if (!bits_ok(f, f.u32(at), bytes) || !bits_ok(f, f.u32(at + 4), bytes) || !text_ok(f, f.u32(at + 8)))
            return fail(error, "an icon's bits or label run past the end");
    }
    for (size_t i = 0; i < f.n_images; ++i) {
        size_t at = f.images + i * fmt::image_size;
        // Here the width is already in bytes and must be even, as rows are whole words.
        int wb = f.s16(at + 4), h = f.s16(at + 6);
        if (wb < 0 || h < 0 || wb % 2 != 0 || wb > max_bitmap_side / 8 || h > max_bitmap_side)
            return fail(error, "a bit image of a bad size");
        if (!bits_ok(f, f.u32(at), size_t(wb) * size_t(h)))
            return fail(error, "a bit image runs past the end");
    }
    // A number in a file cannot be a native function pointer, so it must be 0; the loaded block
    // gets a null entry.
    for (size_t i = 0; i < f.n_users; ++i)
        if (f.u32(f.users + i * fmt::user_size) != 0) return fail(error, "a user block with a drawing entry");
    for (size_t i = 0; i < f.n_strings; ++i)
        if (!text_ok(f, f.u32(f.string_table + 4 * i))) return fail(error, "a free string runs past the end");
    for (size_t i = 0; i < f.n_free; ++i)
        if (!record_ok(f.u32(f.free_table + 4 * i), f.images, f.n_images, fmt::image_size))
            return fail(error, "a free image is not a bit-image record");
    return true;
}

// Rounds v up to a multiple of a: align(36, 8) is 40, and 40 stays 40.
size_t align(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Finds the directory at its fixed place behind the header. The block must be readable up to
// there, as the mark is read before anything is known about it; null is answered with null.
Directory* directory_of(const void* block) {
    if (!block) return nullptr;
    auto* dir = reinterpret_cast<Directory*>(static_cast<uint8_t*>(const_cast<void*>(block)) +
                                             align(fmt::header_size, alignof(Directory)));
    return dir->magic == block_magic ? dir : nullptr;
}

}  // namespace

// Returns one block owned by the caller and released with unload(), or null with the reason in
// error. All checks come before the allocation, so a refusal leaves nothing to free. The input
// bytes are copied and not needed afterwards.
void* load_bytes_cell(const uint8_t* data, size_t size, int cell_w, int cell_h, std::string* error) {
    Layout f;
    if (!read_layout(data, size, &f, error) || !check_trees(&f, error) || !check_records(f, error))
        return nullptr;

    // Where everything goes in the block.
    size_t dir_at = align(fmt::header_size, alignof(Directory));
    // The three pointer tables follow one another without padding, as their entries have the same
    // size and alignment. With 8-byte pointers, two trees put the strings table 16 bytes after the
    // trees.
    size_t trees_at = align(dir_at + sizeof(Directory), alignof(void*));
    size_t strings_at = trees_at + f.n_trees * sizeof(TreeObject*);
    size_t free_at = strings_at + f.n_strings * sizeof(char*);
    size_t objects_at = align(free_at + f.n_free * sizeof(BitImage*), alignof(TreeObject));
    size_t texts_at = align(objects_at + f.n_objects * sizeof(TreeObject), alignof(TextRecord));
    size_t icons_at = align(texts_at + f.n_texts * sizeof(TextRecord), alignof(IconRecord));
    size_t images_at = align(icons_at + f.n_icons * sizeof(IconRecord), alignof(BitImage));
    size_t users_at = align(images_at + f.n_images * sizeof(BitImage), alignof(UserBlock));
    size_t data_at = align(users_at + f.n_users * sizeof(UserBlock), 16);
    // The extra byte, zeroed by calloc, keeps a pointer to empty bits at the very end of the data
    // inside the block.
    size_t total = data_at + (f.size - f.data) + 1;
    // The header of the block gives the table positions as 16-bit words, which could not hold a
    // larger offset.
    if (strings_at > 0xFFFF || free_at > 0xFFFF) {
        fail(error, "too many trees or strings");
        return nullptr;
    }

    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) {
        fail(error, "not enough memory for the resource");
        return nullptr;
    }
    uint8_t* copy = block + data_at;
    std::memcpy(copy, f.d + f.data, f.size - f.data);
    // Turns a file offset into a pointer into the copied data area. Two records with the same
    // offset share the same bytes, so a change through one shows in the other.
    auto ptr = [&](uint32_t off) { return copy + (off - f.data); };
    auto* objects = reinterpret_cast<TreeObject*>(block + objects_at);
    auto* texts = reinterpret_cast<TextRecord*>(block + texts_at);
    auto* icons = reinterpret_cast<IconRecord*>(block + icons_at);
    auto* images = reinterpret_cast<BitImage*>(block + images_at);
    auto* users = reinterpret_cast<UserBlock*>(block + users_at);

    for (size_t i = 0; i < f.n_texts; ++i) {
        size_t at = f.texts + i * fmt::text_size;
        TextRecord& r = texts[i];
        r.text = reinterpret_cast<char*>(ptr(f.u32(at)));
        r.templ = reinterpret_cast<char*>(ptr(f.u32(at + 4)));
        r.valid = reinterpret_cast<char*>(ptr(f.u32(at + 8)));
        r.font = f.s16(at + 12);
        r.reserved1 = f.s16(at + 14);
        r.just = f.s16(at + 16);
        r.colour = f.u16(at + 18);
        r.reserved2 = f.s16(at + 20);
        r.thickness = f.s16(at + 22);
        r.text_len = f.s16(at + 24);
        r.templ_len = f.s16(at + 26);
    }
    for (size_t i = 0; i < f.n_icons; ++i) {
        size_t at = f.icons + i * fmt::icon_size;
        IconRecord& r = icons[i];
        r.mask = ptr(f.u32(at));
        r.image = ptr(f.u32(at + 4));
        r.text = reinterpret_cast<char*>(ptr(f.u32(at + 8)));
        r.char_word = f.u16(at + 12);
        // The ten words from offset 14 on are stored in just this order, so the list must keep it.
        int16_t* fields[] = {&r.char_x, &r.char_y, &r.icon_x, &r.icon_y, &r.icon_w,
                             &r.icon_h, &r.text_x, &r.text_y, &r.text_w, &r.text_h};
        for (int k = 0; k < 10; ++k) *fields[k] = f.s16(at + 14 + 2 * size_t(k));
    }
    for (size_t i = 0; i < f.n_images; ++i) {
        size_t at = f.images + i * fmt::image_size;
        BitImage& r = images[i];
        r.data = ptr(f.u32(at));
        r.width_bytes = f.s16(at + 4);
        r.height = f.s16(at + 6);
        r.x = f.s16(at + 8);
        r.y = f.s16(at + 10);
        r.colour = f.s16(at + 12);
    }
    for (size_t i = 0; i < f.n_users; ++i)
        users[i] = UserBlock{nullptr, uintptr_t(f.u32(f.users + i * 8 + 4))};

    for (size_t i = 0; i < f.n_objects; ++i) {
        size_t at = f.objects + i * fmt::object_size;
        TreeObject& o = objects[i];
        o.next_link = f.s16(at);
        o.first_child = f.s16(at + 2);
        o.last_child = f.s16(at + 4);
        o.type = f.u16(at + 6);
        o.object_flags = f.u16(at + 8);
        o.object_state = f.u16(at + 10);
        uint32_t spec = f.u32(at + 12);
        switch (o.type & 0xFF) {
        case obj_text:
        case obj_boxed_text:
        case obj_ftext:
        case obj_boxed_ftext:
            // The offset becomes a record number and then the address of the native record, whose
            // size differs from the 28 bytes in the file. record_ok has made sure that the
            // division leaves no remainder.
            o.spec = reinterpret_cast<uintptr_t>(&texts[(spec - f.texts) / fmt::text_size]);
            break;
        case obj_button:
        case obj_string:
        case obj_title: o.spec = reinterpret_cast<uintptr_t>(ptr(spec)); break;
        case obj_icon: o.spec = reinterpret_cast<uintptr_t>(&icons[(spec - f.icons) / fmt::icon_size]); break;
        case obj_image:
            o.spec = reinterpret_cast<uintptr_t>(&images[(spec - f.images) / fmt::image_size]);
            break;
        case obj_user: o.spec = reinterpret_cast<uintptr_t>(&users[(spec - f.users) / fmt::user_size]); break;
        // The box types keep their spec as the plain value from the file.
        default: o.spec = spec; break;
        }
        // The low byte counts cells and the high byte adds pixels, both signed: the word 0203h
        // with a cell 8 wide gives 3 * 8 + 2 = 26.
        o.x = int16_t(fmt::coord_pixels(f.u16(at + 16), cell_w));
        o.y = int16_t(fmt::coord_pixels(f.u16(at + 18), cell_h));
        o.w = int16_t(fmt::coord_pixels(f.u16(at + 20), cell_w));
        o.h = int16_t(fmt::coord_pixels(f.u16(at + 22), cell_h));
    }

    auto** tree_ptrs = reinterpret_cast<TreeObject**>(block + trees_at);
    // The tree table points at the first object of each tree; the links in the objects stay
    // relative to it.
    for (size_t t = 0; t < f.n_trees; ++t) tree_ptrs[t] = &objects[f.tree_first[t]];
    auto** string_ptrs = reinterpret_cast<char**>(block + strings_at);
    for (size_t i = 0; i < f.n_strings; ++i)
        string_ptrs[i] = reinterpret_cast<char*>(ptr(f.u32(f.string_table + 4 * i)));
    auto** free_ptrs = reinterpret_cast<BitImage**>(block + free_at);
    for (size_t i = 0; i < f.n_free; ++i)
        free_ptrs[i] = &images[(f.u32(f.free_table + 4 * i) - f.images) / fmt::image_size];

    // The header the program reads: counts as in the file, the tables as
    // offsets within the block, the file's own offsets cleared.
    uint16_t words[fmt::header_words] = {};
    words[fmt::w_magic] = fmt::magic;
    words[fmt::w_version] = fmt::version;
    words[fmt::w_tree_table] = uint16_t(trees_at);
    words[fmt::w_string_table] = uint16_t(strings_at);
    words[fmt::w_free_image_table] = uint16_t(free_at);
    words[fmt::w_tree_count] = uint16_t(f.n_trees);
    words[fmt::w_string_count] = uint16_t(f.n_strings);
    words[fmt::w_free_image_count] = uint16_t(f.n_free);
    words[fmt::w_image_count] = uint16_t(f.n_named_images);
    std::memcpy(block, words, sizeof words);

    auto* dir = reinterpret_cast<Directory*>(block + dir_at);
    // The counts and pointers here serve address() and count(), which do not read the header
    // words, so a change to one set does not reach the other.
    dir->magic = block_magic;
    dir->tree_count = int32_t(f.n_trees);
    dir->string_count = int32_t(f.n_strings);
    dir->free_image_count = int32_t(f.n_free);
    dir->image_count = int32_t(f.n_named_images);
    dir->trees = tree_ptrs;
    dir->strings = string_ptrs;
    dir->free_images = free_ptrs;
    dir->images = images;
    if (error) error->clear();
    return block;
}

// Gives a pointer into the block, valid until unload(). A foreign block, an unknown type or an
// index outside 0 to count - 1 gives null.
void* address(const void* block, int type, int index) {
    Directory* d = directory_of(block);
    if (!d || index < 0) return nullptr;
    switch (type) {
    case type_tree: return index < d->tree_count ? d->trees[index] : nullptr;
    case type_bit_image: return index < d->image_count ? &d->images[index] : nullptr;
    case type_free_string: return index < d->string_count ? d->strings[index] : nullptr;
    // A free image is found through its table, which may name any bit-image record, also one
    // beyond image_count.
    case type_free_image: return index < d->free_image_count ? d->free_images[index] : nullptr;
    default: return nullptr;
    }
}

// Answers 0 for an unknown type as well as for a block without the mark, so 0 alone does not tell
// an empty resource from a wrong one.
int count(const void* block, int type) {
    Directory* d = directory_of(block);
    if (!d) return 0;
    switch (type) {
    case type_tree: return d->tree_count;
    case type_bit_image: return d->image_count;
    case type_free_string: return d->string_count;
    case type_free_image: return d->free_image_count;
    default: return 0;
    }
}

// One free releases everything, since trees, strings and images all lie in the block; pointers
// obtained from address() end with it. Null and blocks without the mark are ignored.
void unload(void* block) {
    Directory* d = directory_of(block);
    if (!d) return;
    d->magic = 0;
    std::free(block);
}

}  // namespace res
