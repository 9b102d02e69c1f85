// The parts of the fix-up that ask the environment: the mark size, the
// ring and dot bitmaps, and a whole shipped resource file.
#include "toolkit/marks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res/loader.h"
#include "toolkit/control.h"
#include "toolkit/env_fixture.h"
#include "toolkit/fixup.h"
#include "toolkit/objects.h"
#include "toolkit/tree_builder.h"

int16_t draw_user_object(DrawParams*) { return 0; }

namespace {

using Marks = ToolkitEnvTest;

int bits_set(const uint16_t* bits) {
    int n = 0;
    for (int i = 0; i < radio_words; ++i) n += __builtin_popcount(bits[i]);
    return n;
}

TEST_F(Marks, FirstCheckBoxAndRadioButtonPrepareTheMarks) {
    char yes[] = "  Yes", no[] = "  No", keep[] = "  Keep";
    TreeBuilder a, b;
    a.add(-1, obj_box);
    int check =
        a.add(0, type_word(ext_check, obj_button), fl_selectable, 0, reinterpret_cast<uintptr_t>(keep));
    b.add(-1, obj_box);
    int r1 = b.add(0, type_word(ext_radio, obj_button), fl_radio, 0, reinterpret_cast<uintptr_t>(yes));
    int r2 = b.add(0, type_word(ext_radio, obj_button), fl_radio, 0, reinterpret_cast<uintptr_t>(no));
    TreeObject* trees[] = {a.tree(), b.tree()};
    int32_t size = measure_pass(trees, 2);
    std::vector<char> block(size_t(size), 0);
    mark_w = mark_h = 0;
    char* end = convert_pass(trees, 2, block.data());
    EXPECT_EQ(end, block.data() + size);

    int16_t cw, ch, bw, bh;
    wm_graphics_handle(&cw, &ch, &bw, &bh);
    EXPECT_EQ(mark_h, bh);
    EXPECT_EQ(mark_w, int16_t(int32_t(bh) * pixel_h_um / pixel_w_um));
    EXPECT_GT(mark_h, 0);

    // The buttons became user-drawn objects that keep their texts.
    for (auto [tree, obj, text] :
         {std::tuple{a.tree(), check, keep}, {b.tree(), r1, yes}, {b.tree(), r2, no}}) {
        EXPECT_EQ(base_type_of(tree, int16_t(obj)), obj_user);
        EXPECT_EQ(control_record_of(tree, int16_t(obj)), reinterpret_cast<uintptr_t>(text));
    }
    // Tree b is converted first (last index first): its first radio button
    // is followed by the bitmaps.
    char* first_block = reinterpret_cast<char*>(b.tree()[r1].spec);
    EXPECT_EQ(reinterpret_cast<char*>(radio_bitmaps), first_block + block_part(sizeof(UserBlock)));
    int ring = bits_set(radio_bitmaps->ring), dot = bits_set(radio_bitmaps->dot);
    EXPECT_GT(ring, 8);
    EXPECT_GT(dot, 0);
    EXPECT_LE(ring_rx(), max_radius);
    EXPECT_LE(ring_ry(), max_radius);
}

TEST_F(Marks, TallPixelsMakeWideMarks) {
    int16_t w = pixel_w_um, h = pixel_h_um;
    pixel_w_um = 100;
    pixel_h_um = 200;
    init_mark_size();
    EXPECT_EQ(mark_w, 2 * mark_h);
    pixel_w_um = 0;  // a driver without a pixel size: square marks
    init_mark_size();
    EXPECT_EQ(mark_w, mark_h);
    pixel_w_um = w;
    pixel_h_um = h;
}

// A pixel of a raster in device format: the driver keeps the leftmost
// pixel of a word in bit 0.
bool device_bit(const uint16_t* bits, int x, int y) {
    return bits[y * radio_row_words + x / 16] & (1u << (x % 16));
}

// However large the mark, the ring is a closed outline inside its raster:
// its right and bottom extremes are drawn, not lost past the edge.
TEST_F(Marks, RingsOfHugeMarksStayWhole) {
    int16_t w = pixel_w_um, h = pixel_h_um;
    pixel_w_um = 10;
    pixel_h_um = 200;  // marks twenty times as wide as tall
    static RadioBitmaps place;
    prepare_radio_bitmaps(&place);
    pixel_w_um = w;
    pixel_h_um = h;
    int16_t rx = ring_rx(), ry = ring_ry();
    EXPECT_EQ(rx, max_radius);
    EXPECT_TRUE(device_bit(place.ring, 2 * rx + 1, ry + 1)) << "right end of the ring";
    EXPECT_TRUE(device_bit(place.ring, 1, ry + 1)) << "left end of the ring";
    EXPECT_TRUE(device_bit(place.dot, rx + 1, ry + 1)) << "centre of the dot";
    init_mark_size();
}

std::vector<uint8_t> shipped(const char* name) {
    const char* share = std::getenv("TB_SHARE_DIR");
    std::string dir = share ? share : std::string(TB_BINARY_DIR) + "/share/tolbern";
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every converted control points back at its tree and container, and no
// object is left in the form the resource file gives it.
void check_fix_up(const std::vector<uint8_t>& bytes) {
    std::string error;
    void* block = res::load_bytes(bytes.data(), bytes.size(), &error);
    ASSERT_NE(block, nullptr) << error;
    trap_put_ptr(&wm_global[wm_global_resource_word], block);

    char* controls = fix_up_resource();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls, control_block);
    int trees = res::count(block, res::type_tree);
    int converted = 0;
    for (int t = 0; t < trees; ++t) {
        TreeObject* tree = static_cast<TreeObject*>(res::address(block, res::type_tree, t));
        int16_t o = 0;
        for (int steps = 0; o >= 0 && steps < 5000; ++steps) {
            uint16_t tw = tree[o].type;
            EXPECT_NE(tw, 0x0F19) << t << ":" << o;
            EXPECT_NE(tw, 0x111C) << t << ":" << o;
            EXPECT_NE(tw, 0x071A) << t << ":" << o;
            EXPECT_NE(tw, 0x081A) << t << ":" << o;
            if (tw == 0x261A) {
                EXPECT_FALSE(tree[o].object_flags & fl_hidden);
            }
            if (tw == uint16_t((ext_control << 8) | obj_user)) {
                ControlRecord* r = reinterpret_cast<ControlRecord*>(control_record_of(tree, o));
                EXPECT_EQ(r->tree, tree);
                EXPECT_EQ(r->container, o);
                EXPECT_LE(r->minimum, r->maximum);
                ++converted;
            }
            if (tree[o].first_child > 0) {
                o = tree[o].first_child;
                continue;
            }
            int16_t cur = o;
            o = -1;
            for (int16_t n = tree[cur].next_link; n >= 0; n = tree[cur].next_link) {
                if (tree[n].last_child != cur) {
                    o = n;
                    break;
                }
                cur = n;
            }
        }
    }
    EXPECT_GT(converted, 0);
    trap_put_ptr(&wm_global[wm_global_resource_word], nullptr);
    res::unload(block);
}

TEST_F(Marks, ShippedResourcesAreFixedUpCompletely) {
    int files = 0;
    for (const char* name : {"TOLBERN.RSC", "TOLBERN2.RSC"}) {
        std::vector<uint8_t> bytes = shipped(name);
        if (bytes.empty()) continue;
        ++files;
        SCOPED_TRACE(name);
        check_fix_up(bytes);
    }
    if (files == 0) GTEST_SKIP() << "no resource file built";
}

}  // namespace
