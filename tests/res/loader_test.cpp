// The compiler's output loaded back: every kind of record survives the
// round trip, and damaged files are refused whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "abi/trap.h"
#include "host/options.h"
#include "res/format.h"
#include "res/loader.h"
#include "rsc/compiler.h"

namespace {

namespace fmt = res::format;

// Builds small.yaml anew on each call, for the main screen by default or for the 200-line one.
// Errors are added to the running test as failures, but the bytes are returned all the same, so a
// caller still has to check that they load.
std::vector<uint8_t> compile_fixture(int screen = 0) {
    std::vector<uint8_t> out;
    std::vector<std::string> errors;
    rsc::Options o;
    o.screen = screen;
    bool ok =
        rsc::compile_files({std::string(TB_SOURCE_DIR) + "/tests/res/fixtures/small.yaml"}, o, &out, &errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    EXPECT_TRUE(ok);
    return out;
}

// Owns the loaded block and unloads it at the end of the scope, also when an ASSERT leaves the
// test early. Each object should stay the sole owner, so use it in place or by reference and do
// not copy it.
struct Loaded {
    std::string error;  // before block: the constructor writes it
    void* block = nullptr;
    // The tests pass a temporary vector and go on using the block after it is gone, so they rely
    // on the block keeping no pointer into these bytes.
    explicit Loaded(const std::vector<uint8_t>& b, int cw = 8, int ch = 16)
        : block(res::load_bytes_cell(b.data(), b.size(), cw, ch, &error)) {}
    ~Loaded() { res::unload(block); }
    TreeObject* tree(int i) const { return static_cast<TreeObject*>(res::address(block, res::type_tree, i)); }
    const char* string(int i) const {
        return static_cast<const char*>(res::address(block, res::type_free_string, i));
    }
};

// memcpy reads the word whatever the alignment of the block at that offset.
uint16_t word_at(const void* block, int offset) {
    uint16_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(block) + offset, 2);
    return w;
}

TEST(ResourceRoundTrip, TreesKeepLinksTypesAndPixelCoordinates) {
    Loaded r(compile_fixture());
    ASSERT_NE(r.block, nullptr) << r.error;
    ASSERT_EQ(res::count(r.block, res::type_tree), 2);
    TreeObject* t = r.tree(0);

    // Root 0: children 1, 3, 2, 6, 7, 8 in that order; 2 holds 4 and 5.
    EXPECT_EQ(t[0].next_link, -1);
    EXPECT_EQ(t[0].first_child, 1);
    EXPECT_EQ(t[0].last_child, 8);
    int order[] = {1, 3, 2, 6, 7, 8};
    // Siblings are chained by next_link, and the last of them points back to the parent, here
    // object 0. The same holds one level down, where object 5 links back to 2.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t[order[k]].next_link, k < 5 ? order[k + 1] : 0);
    EXPECT_EQ(t[2].first_child, 4);
    EXPECT_EQ(t[2].last_child, 5);
    EXPECT_EQ(t[4].next_link, 5);
    EXPECT_EQ(t[5].next_link, 2);
    EXPECT_EQ(t[1].first_child, -1);

    // Only the highest index is the last object.
    for (int i = 0; i <= 8; ++i) EXPECT_EQ((t[i].object_flags & fl_last) != 0, i == 8) << i;
    EXPECT_EQ(t[2].object_flags, fl_selectable | fl_default | fl_exit);
    EXPECT_EQ(t[2].object_state, st_shadowed);
    EXPECT_EQ(t[8].type, 0x0F19);

    // Cells and pixel remainders: "3+4" at 8 wide, "2-1" at 16 high, "10+4".
    EXPECT_EQ(t[1].x, 28);
    EXPECT_EQ(t[1].y, 31);
    EXPECT_EQ(t[0].w, 320);
    EXPECT_EQ(t[0].h, 164);

    // Box spec: border blue 4, text black 1, pattern 7, fill light grey 8, thickness -2.
    EXPECT_EQ(t[0].spec, uintptr_t(0x00FE4178));
    EXPECT_EQ(t[4].spec, uintptr_t(0x41011100));
    EXPECT_EQ(t[8].spec, uintptr_t(0x00011100));

    // The header words the program reads in the block itself.
    EXPECT_EQ(word_at(r.block, 22), 2);
    EXPECT_EQ(word_at(r.block, 30), 4);
    EXPECT_EQ(word_at(r.block, 32), 1);
    // In the file the tree table holds 32-bit offsets. After loading, the place named by the word
    // at byte 18 holds real pointers, and they must equal what res::address returns.
    auto** trees = reinterpret_cast<TreeObject**>(static_cast<uint8_t*>(r.block) + word_at(r.block, 18));
    EXPECT_EQ(trees[0], r.tree(0));
    EXPECT_EQ(trees[1], r.tree(1));
    EXPECT_EQ(r.tree(2), nullptr);
}

TEST(ResourceRoundTrip, TextsKeepTheirBuffers) {
    Loaded r(compile_fixture());
    ASSERT_NE(r.block, nullptr) << r.error;
    TreeObject* t = r.tree(0);
    const char* name = reinterpret_cast<const char*>(t[1].spec);
    EXPECT_STREQ(name, "Name:");
    // Five letters and then zeros up to byte 20: the buffer has room for 20 characters and a final
    // NUL, and the unused part must be cleared.
    for (int k = 5; k <= 20; ++k) EXPECT_EQ(name[k], 0) << "room after the text, byte " << k;

    const TextRecord* f = reinterpret_cast<const TextRecord*>(t[3].spec);
    EXPECT_STREQ(f->templ, "________.___");
    EXPECT_STREQ(f->valid, "FFFFFFFFFFF");  // one per '_'
    // Both lengths count the NUL: 11 places give 12 for the text, and the 12 characters of the
    // template give 13.
    EXPECT_EQ(f->text_len, 12);
    EXPECT_EQ(f->templ_len, 13);
    EXPECT_EQ(f->font, fmt::font_small);
    EXPECT_EQ(f->just, 1);
    // Fills all 11 places and leaves the NUL. The text checked next must be unchanged, which shows
    // that this buffer does not run into that one.
    std::memset(f->text, 'x', 11);  // the whole buffer is the program's
    EXPECT_STREQ(reinterpret_cast<const char*>(t[1].spec), "Name:");

    const TextRecord* boxed = reinterpret_cast<const TextRecord*>(r.tree(1)[0].spec);
    EXPECT_STREQ(boxed->text, "Hello");
    EXPECT_EQ(boxed->colour, 0x1234);
    EXPECT_EQ(boxed->thickness, 1);

    EXPECT_STREQ(r.string(0), "Files: %ld");
    EXPECT_STREQ(r.string(2), "\xB3\xC4\xC0\xC3");  // code page 850
    EXPECT_STREQ(r.string(3), "Caf\x82");
    EXPECT_EQ(r.string(4), nullptr);
}

TEST(ResourceRoundTrip, ImagesIconsAndUserBlocks) {
    Loaded r(compile_fixture());
    ASSERT_NE(r.block, nullptr) << r.error;
    TreeObject* t = r.tree(0);
    const auto* tick = static_cast<const BitImage*>(res::address(r.block, res::type_bit_image, 0));
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->width_bytes, 2);
    EXPECT_EQ(tick->height, 3);
    EXPECT_EQ(tick->x, 1);
    EXPECT_EQ(tick->y, 2);
    EXPECT_EQ(tick->colour, 2);
    // Three rows of two bytes, in the order they lie in memory.
    const uint8_t want[] = {0x80, 0x01, 0x40, 0x02, 0x3F, 0xFC};
    EXPECT_EQ(std::memcmp(tick->data, want, sizeof want), 0);

    // Image objects share the bit image; the free image and each icon have bits of their own.
    const auto* dot = static_cast<const BitImage*>(res::address(r.block, res::type_bit_image, 1));
    // The same address, not merely equal contents: the object points to the record that address()
    // hands out for index 1.
    EXPECT_EQ(reinterpret_cast<const BitImage*>(t[6].spec), dot);
    EXPECT_EQ(static_cast<const uint8_t*>(dot->data)[0], 0x90);
    EXPECT_EQ(res::address(r.block, res::type_bit_image, 2), nullptr);
    const auto* free = static_cast<const BitImage*>(res::address(r.block, res::type_free_image, 0));
    ASSERT_NE(free, nullptr);
    EXPECT_NE(free, tick);
    // Equal pixels in separate storage, so a change to the free image cannot alter the tick that
    // objects draw.
    EXPECT_NE(free->data, tick->data);
    EXPECT_EQ(std::memcmp(free->data, want, sizeof want), 0);

    const auto* icon = reinterpret_cast<const IconRecord*>(t[5].spec);
    EXPECT_EQ(icon->icon_w, 16);
    EXPECT_EQ(icon->icon_h, 3);
    EXPECT_NE(icon->mask, icon->image);
    EXPECT_NE(icon->image, tick->data);
    EXPECT_EQ(std::memcmp(icon->image, want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(icon->mask, want, sizeof want), 0);
    EXPECT_STREQ(icon->text, "Tick");
    // The character is in the low byte, with the 0x2000 bits above it.
    EXPECT_EQ(icon->char_word, 0x2000 | 'T');

    const auto* user = reinterpret_cast<const UserBlock*>(t[7].spec);
    // No draw routine can come from a file; the damaged-file test below shows that a nonzero entry
    // is refused. The parameter passes through unchanged.
    EXPECT_EQ(user->draw, nullptr);
    EXPECT_EQ(user->parm, uintptr_t(0x12345678));
}

TEST(ResourceRoundTrip, CellOfTheScreenModeAndTheLowScreenVariant) {
    Loaded normal(compile_fixture(), 8, 8);
    ASSERT_NE(normal.block, nullptr) << normal.error;
    // The file keeps cells and remainders apart, so the same bytes give 2 * 8 - 1 = 15 here and 31
    // with 16-pixel cells. The root's height becomes 10 * 8 + 4 = 84.
    EXPECT_EQ(normal.tree(0)[1].y, 15);  // "2-1" with 8-pixel cells
    EXPECT_EQ(normal.tree(0)[0].h, 84);
    EXPECT_STREQ(normal.string(3), "Caf\x82");

    Loaded low(compile_fixture(200), 8, 8);
    ASSERT_NE(low.block, nullptr) << low.error;
    // 12 cells of 8 pixels. The width has no override, so it stays as in the main build.
    EXPECT_EQ(low.tree(0)[0].h, 96);  // screen_200: h 12
    EXPECT_EQ(low.tree(0)[0].w, 320);
    EXPECT_STREQ(low.string(3), "Cafe");
}

// --------------------------------------------------------- damaged files

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// Stores the low byte first, matching get16, so a test can patch a field and read it back.
void set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set16(b, at, uint16_t(v));
    set16(b, at + 2, uint16_t(v >> 16));
}
// Changes the length and the 32-bit size at header byte 24 together, so the loader cannot refuse
// the file for a plain size mismatch and has to find the damage by its other checks.
void set_size(std::vector<uint8_t>& b, size_t n) {
    b.resize(n);
    set16(b, 24, uint16_t(n));
    set16(b, 26, uint16_t(n >> 16));
}
// Offset of object i of tree 0.
size_t object(const std::vector<uint8_t>& b, int i) { return get16(b, 2) + size_t(fmt::object_size) * i; }

TEST(ResourceLoader, RefusesDamagedFiles) {
    const std::vector<uint8_t> good = compile_fixture();
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Header bytes used here: 2 objects, 4 text records, 6 icons, 8 bit images, 10 free strings,
    // 12 user blocks, 16 data, 18 tree table, 22 tree count. Within an object, bytes 0, 2 and 4
    // are the next, first and last child links, 6 is the type, 8 the flags and 12 the spec. Most
    // cases change a single field, so that one check has to catch it.
    const Case cases[] = {
        {"header only in part", [](auto& b) { b.resize(20); }},
        {"truncated by one byte", [](auto& b) { b.pop_back(); }},
        {"a byte past the stated size", [](auto& b) { b.push_back(0); }},
        {"wrong magic", [](auto& b) { b[0] ^= 1; }},
        {"negative tree count", [](auto& b) { set16(b, 22, 0xFFFF); }},
        {"tree count past its table", [](auto& b) { set16(b, 22, 200); }},
        {"string table past the end", [](auto& b) { set16(b, 10, 0xFFF0); }},
        {"data area past the end", [](auto& b) { set16(b, 16, 0xFFF0); }},
        {"tree index entry past the end", [](auto& b) { set32(b, get16(b, 18), uint32_t(b.size() + 24)); }},
        {"tree index entry off a record", [](auto& b) { set32(b, get16(b, 18), get16(b, 2) + 2u); }},
        {"free string past the end", [](auto& b) { set32(b, get16(b, 10) + 4, uint32_t(b.size() + 4)); }},
        {"free string without its NUL",
         [](auto& b) {
             // The string is made to start at the last byte of the file, and that byte is no NUL,
             // so a search for the end would leave the buffer.
             size_t n = b.size();
             set32(b, get16(b, 10), uint32_t(n - 1));
             b[n - 1] = 'x';
         }},
        {"string spec past the end", [](auto& b) { set32(b, object(b, 1) + 12, uint32_t(b.size())); }},
        {"text record buffer past the end",
         [](auto& b) {
             size_t rec = get16(b, 4);
             set16(b, rec + 24, 0x7FFF);
         }},
        {"icon taller than its bits", [](auto& b) { set16(b, get16(b, 6) + 24, 4000); }},
        {"odd bit-image width", [](auto& b) { set16(b, get16(b, 8) + 4, 3); }},
        {"user block with an entry", [](auto& b) { set32(b, get16(b, 12), 1); }},
        {"unknown base type", [](auto& b) { b[object(b, 4) + 6] = 99; }},
        {"link loop between siblings", [](auto& b) { set16(b, object(b, 6), 3); }},
        {"object linked to itself", [](auto& b) { set16(b, object(b, 7), 7); }},
        {"child link outside the tree",
         [](auto& b) {
             // First and last child are changed together, so they agree with each other and just
             // their range is wrong: tree 0 ends at object 8.
             set16(b, object(b, 2) + 2, 40);
             set16(b, object(b, 2) + 4, 40);
         }},
        {"child link to the root", [](auto& b) { set16(b, object(b, 2) + 2, 0); }},
        {"last child that is not the last", [](auto& b) { set16(b, object(b, 2) + 4, 4); }},
        {"an object no link reaches", [](auto& b) { set16(b, object(b, 3), 6); }},
        {"tree without its last object",
         [](auto& b) {
             // Tree 0 has objects 0 to 8. The record after them is cleared too, so a search for
             // the end cannot stop at a flag that lies just beyond the tree.
             for (int i = 0; i <= 9; ++i) b[object(b, i) + 8] &= uint8_t(~fl_last);
         }},
        {"two trees sharing objects", [](auto& b) { set32(b, get16(b, 18) + 4, get16(b, 2) + 8u * 24); }},
    };
    {
        Loaded ok(good);
        // The undamaged bytes must load first, or the refusals below would prove nothing.
        ASSERT_NE(ok.block, nullptr) << ok.error;
    }
    for (const Case& c : cases) {
        // Each case damages its own copy, so faults do not add up from one case to the next.
        std::vector<uint8_t> b = good;
        c.damage(b);
        std::string error;
        void* block = res::load_bytes_cell(b.data(), b.size(), 8, 16, &error);
        EXPECT_EQ(block, nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Does nothing after the expected refusal, and frees the block if a damaged file was
        // loaded after all.
        res::unload(block);
    }
}

TEST(ResourceLoader, RefusesEveryTruncation) {
    const std::vector<uint8_t> good = compile_fixture();
    for (size_t n = 0; n < good.size(); ++n) {
        std::string error;
        void* block = res::load_bytes_cell(good.data(), n, 8, 16, &error);
        EXPECT_EQ(block, nullptr) << n;
        res::unload(block);
        // Even with the size word matching what is left.
        if (n >= size_t(fmt::header_size)) {
            std::vector<uint8_t> b(good.begin(), good.begin() + long(n));
            // With the stated size corrected, the refusal must come from a table, record or string
            // that is cut off. The header has to be complete for this, because the size field is
            // inside it.
            set_size(b, n);
            block = res::load_bytes_cell(b.data(), b.size(), 8, 16, &error);
            EXPECT_EQ(block, nullptr) << n;
            res::unload(block);
        }
    }
}

TEST(ResourceLoader, ForeignBlocksAndIndices) {
    Loaded r(compile_fixture());
    ASSERT_NE(r.block, nullptr);
    EXPECT_EQ(res::address(r.block, res::type_tree, -1), nullptr);
    // 7 is not a type the loader serves, and it gives null just as an index out of range does.
    EXPECT_EQ(res::address(r.block, 7, 0), nullptr);
    EXPECT_EQ(res::count(r.block, res::type_free_string), 4);
    EXPECT_EQ(res::count(r.block, res::type_bit_image), 2);
    EXPECT_EQ(res::count(nullptr, res::type_tree), 0);
    EXPECT_EQ(res::address(nullptr, res::type_tree, 0), nullptr);
    // Memory that did not come from the loader is refused with null, here a stretch of zero bytes.
    uint8_t junk[128] = {};
    EXPECT_EQ(res::address(junk, res::type_tree, 0), nullptr);
    res::unload(nullptr);
}

// Without a DOS mount naming it, a plain name is found in the folder of the
// built data files; paths never leave that folder.
TEST(ResourceFile, LoadsFromTheDataFolderAndRefusesMissingOnes) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tb_res_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> b = compile_fixture();
    std::ofstream(dir / "SMALL.RSC", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    std::ofstream(dir / "BROKEN.RSC", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 100);
    // The options are shared by the whole process, so the old folder is put back at the end. The
    // checks in between are EXPECTs, which do not leave the test and so cannot skip that.
    std::string keep = host::options().share_dir;
    host::mutable_options().share_dir = dir.string();
    std::string error;
    void* block = res::load("SMALL.RSC", &error);
    EXPECT_NE(block, nullptr) << error;
    EXPECT_EQ(res::count(block, res::type_tree), 2);
    res::unload(block);
    // A file that is not there, one cut to 100 bytes, a path out of the folder, an empty name and
    // a drive with no mount behind it.
    for (const char* name : {"MISSING.RSC", "BROKEN.RSC", "..\\SMALL.RSC", "", "X:SMALL.RSC"}) {
        // Emptied each time, so that a message left by the name before cannot satisfy the check.
        error.clear();
        EXPECT_EQ(res::load(name, &error), nullptr) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_EQ(res::load(nullptr, &error), nullptr);
    host::mutable_options().share_dir = keep;
    std::filesystem::remove_all(dir);
}

// A file is judged by its kind, size and header before a byte more is
// read: a huge, endless or foreign one is refused at once.
TEST(ResourceFile, CheckedBeforeItIsRead) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tb_res_check_" + std::to_string(::getpid()));
    // Makes the test folder as well as the folder inside it, which carries a resource file's name.
    std::filesystem::create_directories(dir / "FOLDER.RSC");
    std::vector<uint8_t> b = compile_fixture();
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put("GOOD.RSC", b);
    put("HUGE.RSC", b);
    // Extends a valid file to 3 GiB without writing the data. The cast comes before the shift
    // because 3 << 30 does not fit an int.
    std::filesystem::resize_file(dir / "HUGE.RSC", uintmax_t(3) << 30);
    std::vector<uint8_t> foreign = b;
    foreign[0] = 'X';
    put("FOREIGN.RSC", foreign);
    std::vector<uint8_t> longer = b;
    longer.push_back(0);
    put("LONGER.RSC", longer);
    // Opening a FIFO to read waits until someone writes, so a check that opened it first would
    // hang the test. The assertion stands before the shared options are changed, so leaving here
    // needs no restoring.
    ASSERT_EQ(mkfifo((dir / "FIFO.RSC").c_str(), 0600), 0);
    // A link to a device that never ends: the kind must be judged by the link's target.
    std::filesystem::create_symlink("/dev/zero", dir / "ZERO.RSC");
    const std::pair<const char*, const char*> cases[] = {
        {"GOOD.RSC", nullptr},
        {"FOLDER.RSC", "is a folder"},
        {"HUGE.RSC", "too large"},
        {"FOREIGN.RSC", "not a resource file"},
        {"LONGER.RSC", "damaged"},
        {"FIFO.RSC", "not a regular file"},
        {"ZERO.RSC", "not a regular file"},
        {"MISSING.RSC", "No such file"},
    };
    for (const auto& [name, says] : cases) {
        std::string why;
        // A null second entry marks the file that must pass; for the rest the entry is a piece of
        // the reason expected.
        EXPECT_EQ(res::check_file((dir / name).string(), &why), says == nullptr) << name;
        if (says) {
            EXPECT_NE(why.find(says), std::string::npos) << name << ": " << why;
        }
    }
    // Loading goes through the same check and names the host file.
    std::string keep = host::options().share_dir;
    host::mutable_options().share_dir = dir.string();
    std::string error;
    EXPECT_EQ(res::load("HUGE.RSC", &error), nullptr);
    EXPECT_NE(error.find("HUGE.RSC is too large"), std::string::npos) << error;
    host::mutable_options().share_dir = keep;
    std::filesystem::remove_all(dir);
}

// The help file is read by the program itself: header word 5 the table,
// word 15 the count, 32-bit entries.  Every shipped file loads.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(ShippedResources, LoadInEveryCellAndReadLikeTheProgram) {
    const char* share = std::getenv("TB_SHARE_DIR");
    std::string dir = share ? share : std::string(TB_BINARY_DIR) + "/share/tolbern";
    int found = 0;
    for (const char* name : {"TOLBERN.RSC", "TOLBERN2.RSC", "TOLBHELP.RSC"}) {
        std::vector<uint8_t> b = read_file(dir + "/" + name);
        // A file that was not built reads as empty and is passed over; the test is skipped only
        // when none of the three is there.
        if (b.empty()) continue;
        ++found;
        // The three cell heights turn the same coordinates into different pixels, and each file
        // must load with all of them.
        for (int ch : {16, 14, 8}) {
            Loaded r(b, 8, ch);
            ASSERT_NE(r.block, nullptr) << name << ": " << r.error;
        }
        Loaded r(b);
        // Word 15 is byte 30. It is taken as signed, as the program's 16-bit integer would be.
        int n = int16_t(get16(b, 30));
        ASSERT_EQ(res::count(r.block, res::type_free_string), n);
        size_t table = get16(b, 10);
        for (int i = 0; i < n; ++i) {
            size_t at = table + 4 * size_t(i);
            // The two halves of a 32-bit offset from the start of the file. The upper half is
            // widened before the shift, since a value of 0x8000 or more would overflow an int.
            size_t off = get16(b, at) | size_t(get16(b, at + 2)) << 16;
            ASSERT_LT(off, b.size());
            // The length stops at 256, one above what is allowed, so a string that is too long
            // fails the next check without being measured to its end.
            std::string direct(reinterpret_cast<const char*>(b.data() + off),
                               strnlen(reinterpret_cast<const char*>(b.data() + off), 256));
            EXPECT_LE(direct.size(), 255u) << name << " string " << i;
            // The string found by hand through the table must match what the loader gives for the
            // same index.
            EXPECT_EQ(direct, r.string(i)) << name << " string " << i;
        }
    }
    if (found == 0) GTEST_SKIP() << "no resource files built";
}

}  // namespace
