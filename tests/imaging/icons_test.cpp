/*
 * Loads icons and bitmaps from small files written to the DOS drive and checks which entry of
 * icon_slots an icon takes, which of its images is chosen and what bits reach the form. load_icons
 * fills the table as a whole, while read_ico_file, read_exe_icon and convert_rows are also called
 * on their own with input they must refuse. Results depend on shared globals, above all
 * screen_metrics, so these are set before a load, and TearDown frees the icons.
 */
#include "imaging/icons.h"

#include <cstring>

#include "config/desktop.h"
#include "config/dos_drive.h"
#include "config/file_io.h"
#include "config/settings.h"
#include "imaging/bitmaps.h"
#include "imaging/image_files.h"
#include "imaging/image_io.h"
#include "toolkit/graphics.h"

namespace {

class Icons : public DosDriveTest {
protected:
    void SetUp() override {
        DosDriveTest::SetUp();
        copy_text(start_dir, "C:\\", start_dir_size);
        start_drive = 2;
        screen(480, 4);
    }
    void TearDown() override {
        free_icons();
        DosDriveTest::TearDown();
    }
    // Changes only the metrics by which an image is chosen; no display mode is set.
    void screen(int height, int planes) {
        screen_metrics.screen_w = 640;
        screen_metrics.screen_h = int16_t(height);
        screen_metrics.screen_planes = int16_t(planes);
    }
    // The basic set for load_icons, which fails when one such as NET.ICO is missing. GENERIC comes
    // as .ICF too, for the document side. All have the same image, so slots are told apart by
    // name.
    void put_defaults(int side = 32) {
        for (const char* n :
             {"FLOPPY.ICO", "HARDDRV.ICO", "FOLDER.ICO", "NET.ICO", "GENERIC.ICO", "GENERIC.ICF"})
            put(n, img::ico_file({{side, 4, 0x11}}));
    }
    std::string name_of(int slot) { return icon_slots[slot].name; }
};

TEST_F(Icons, DefaultsFillTheirSlots) {
    put_defaults();
    put("MYAPP.ICO", img::ico_file({{32, 4, 0x22}}));
    ASSERT_EQ(load_icons(), 1);
    const struct {
        int slot;
        const char* name;
        int kind;
        int doc;
    } want[] = {
        {0, "HARDDRV", 1, 0},  {1, "FLOPPY", 1, 1}, {2, "NET", 1, 2},       {3, "FOLDER", 1, 3},
        {4, "GENERIC", 1, 71}, {5, "MYAPP", 1, 71}, {71, "GENERIC", 0, 71},
    };
    // Slots do not follow the order of writing: FLOPPY is put first yet lands in 1. MYAPP has no
    // .ICF of its own, so its doc_slot falls back to 71, the GENERIC document icon.
    for (const auto& w : want) {
        EXPECT_EQ(name_of(w.slot), w.name) << w.slot;
        EXPECT_EQ(icon_slots[w.slot].file_kind, w.kind) << w.slot;
        EXPECT_EQ(icon_slots[w.slot].doc_slot, w.doc) << w.slot;
        ASSERT_NE(icon_slots[w.slot].image_form, nullptr) << w.slot;
        EXPECT_EQ(icon_slots[w.slot].image_form->planes, 4);
        EXPECT_EQ(icon_slots[w.slot].mask_form->planes, 4);
    }
    // GENERIC.ICO counts along with MYAPP, while the icons in slots 0 to 3 do not. The last
    // program slot in use is therefore 3 + ico_count, here 5.
    EXPECT_EQ(ico_count, 2);
    EXPECT_EQ(icf_count, 1);
}

TEST_F(Icons, IconBlockCentresTheImageInItsCell) {
    put_defaults();
    ASSERT_EQ(load_icons(), 1);
    desktop_grid.icon_cell_w = 96;
    screen_metrics.small_cell_h = 8;
    IconRecord r{};
    char text[] = "NAME";
    r.text = text;
    fill_icon_block(&r, 3);
    EXPECT_EQ(r.image, icon_slots[3].image_form);
    EXPECT_EQ(r.mask, icon_slots[3].mask_form);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.char_word, 0x1000);
    EXPECT_EQ(r.icon_x, (96 - 32) / 2);
    EXPECT_EQ(r.icon_y, 1);
    EXPECT_EQ(r.icon_w, 32);
    // The image covers rows 1 to 32, row 33 stays free, and the text starts at 34.
    EXPECT_EQ(r.text_y, 34);
    EXPECT_EQ(r.text_w, 96);
    EXPECT_EQ(r.text_h, 8);
}

TEST_F(Icons, CompanionIcfTakesTheSlotsFromSeventyDown) {
    put_defaults();
    put("AAA.ICO", img::ico_file({{32, 4, 0x22}}));
    put("AAA.ICF", img::ico_file({{32, 4, 0x33}}));
    put("BBB.ICO", img::ico_file({{32, 4, 0x44}}));
    put("BBB.ICF", img::ico_file({{32, 4, 0x55}}));
    ASSERT_EQ(load_icons(), 1);
    EXPECT_EQ(icf_count, 3);
    EXPECT_EQ(ico_count, 3);
    // The folder may yield AAA and BBB in either order, so either can hold slot 5. What must hold
    // is that each points at the document icon of its own name.
    for (int s = 5; s <= 6; ++s) {
        int doc = icon_slots[s].doc_slot;
        EXPECT_TRUE(doc == 70 || doc == 69) << s;
        EXPECT_EQ(name_of(doc), name_of(s));
        EXPECT_EQ(icon_slots[doc].file_kind, 0);
    }
    EXPECT_NE(icon_slots[5].doc_slot, icon_slots[6].doc_slot);
}

TEST_F(Icons, MissingDefaultIsNamed) {
    put_defaults();
    std::filesystem::remove(dir / "NET.ICO");
    EXPECT_EQ(load_icons(), -3);
    EXPECT_STREQ(path_buffer, "NET.ICO");
    // With the folder empty, the name reported shows which default is looked for first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    EXPECT_EQ(load_icons(), -3);
    EXPECT_STREQ(path_buffer, "FLOPPY.ICO");
}

TEST_F(Icons, SixtySeventhExtraIconIsNotRead) {
    put_defaults(32);
    // Slots 5 to 70 hold 66 icons, so X100 to X166 is one file too many. ico_count still reaches
    // 67 because it includes GENERIC in slot 4.
    for (int i = 0; i < 67; ++i) put("X" + std::to_string(100 + i) + ".ICO", img::ico_file({{32, 4, 0xAA}}));
    ASSERT_EQ(load_icons(), 1);
    EXPECT_EQ(ico_count, 67);
    int filled = 0;
    for (int s = 5; s <= 70; ++s) filled += icon_slots[s].image_form != nullptr;
    EXPECT_EQ(filled, 66);
    EXPECT_EQ(next_free_ico_slot(), -1);
}

TEST_F(Icons, IcfNeverTakesAnIcoSlot) {
    put_defaults(32);
    // Program icons fill upwards and document icons downwards; with an odd
    // number between them they would meet on one slot.
    for (int i = 0; i < 3; ++i) put("L" + std::to_string(i) + ".ICO", img::ico_file({{32, 4, 0xAA}}));
    // A pair wants two slots. Three single icons and 40 pairs want 83, but only 66 lie between 4
    // and 71, so the two ends close in on each other before the files run out.
    for (int i = 0; i < 40; ++i) {
        std::string base = "P" + std::to_string(100 + i);
        put(base + ".ICO", img::ico_file({{32, 4, 0xAA}}));
        put(base + ".ICF", img::ico_file({{32, 4, 0x55}}));
    }
    ASSERT_EQ(load_icons(), 1);
    // Document icons form an unbroken run down from the table's end, so their count gives the
    // lowest slot in use.
    int lowest_icf = icon_slot_count - icf_count;
    EXPECT_GT(lowest_icf, 3 + ico_count);
    // Slot 4, GENERIC, is left out, and 3 + ico_count is the last program slot. A doc_slot of 71
    // means the icon has no companion loaded.
    for (int s = 5; s < 4 + ico_count; ++s) {
        EXPECT_EQ(icon_slots[s].file_kind, 1) << s;
        int doc = icon_slots[s].doc_slot;
        EXPECT_TRUE(doc == 71 || doc >= lowest_icf) << s;
    }
}

struct Pick {
    const char* what;
    int screen_h, planes;
    std::vector<img::IconImage> images;
    int want_side, want_planes;  // 0: refused
};

TEST_F(Icons, ImageChoiceFollowsTheScreen) {
    const Pick picks[] = {
        {"16 colours over 2", 480, 4, {{32, 1, 0xFF}, {32, 4, 0x11}}, 32, 4},
        {"16 colours first", 480, 4, {{32, 4, 0x11}, {32, 1, 0xFF}}, 32, 4},
        {"2 colours on a 2-colour screen", 480, 1, {{32, 4, 0x11}, {32, 1, 0xFF}}, 32, 1},
        {"only 16x16 on 200 lines", 200, 4, {{32, 4, 0x11}, {16, 4, 0x11}}, 16, 4},
        {"32x32 refused on 200 lines", 200, 4, {{32, 4, 0x11}}, 0, 0},
        {"16x16 refused on 350 lines", 350, 4, {{16, 4, 0x11}}, 0, 0},
        {"count that does not match the bits", 480, 4, {{32, 1, 0xFF, 16}}, 0, 0},
    };
    for (const Pick& p : picks) {
        // Has to come before the read, because read_ico_file chooses by these metrics.
        screen(p.screen_h, p.planes);
        put("T.ICO", img::ico_file(p.images));
        int h = fio_open("C:\\T.ICO", 0);
        ASSERT_NE(h, 0);
        int ok = read_ico_file(h, 10);
        EXPECT_EQ(ok, p.want_side != 0) << p.what;
        if (ok) {
            fio_close(h);
            EXPECT_EQ(icon_slots[10].image_form->height, p.want_side) << p.what;
            EXPECT_EQ(icon_slots[10].image_form->planes, p.want_planes) << p.what;
        }
    }
}

TEST_F(Icons, MalformedIconFilesAreRefused) {
    std::string good = img::ico_file({{32, 4, 0x11}});
    // Overwrites bytes in a copy of good, so the length stays 766. The entry starts at 6 and keeps
    // its image offset at 18; the information header starts at 22, with the width 4 and the bits
    // per pixel 14 bytes into it.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::string s = good;
        for (uint8_t b : bytes) s[at++] = char(b);
        return s;
    };
    // The count case also makes the one real entry 48 x 48, so the search finds no fit and goes on
    // past the end. The bytes 20, 0, 1, 0 are 65536 + 20, which would pass for 20 if only the low
    // 16 bits were read. Cutting 300 bytes leaves 340 of the 512 bytes of pixel rows.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 4)},
        {"type 2", patched(2, {2, 0})},
        {"no fitting entry, count beyond the end", patched(4, {0xFF, 0xFF, 48, 48})},
        {"image offset beyond the end", patched(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative image offset", patched(18, {0, 0, 0, 0x80})},
        {"width 0", patched(22 + 4, {0, 0, 0, 0})},
        {"width 200", patched(22 + 4, {200, 0, 0, 0})},
        {"width 20 times 65536", patched(22 + 4, {20, 0, 1, 0})},
        {"bits per pixel 3", patched(22 + 14, {3, 0})},
        {"bits per pixel 0", patched(22 + 14, {0, 0})},
        {"cut in the pixel rows", good.substr(0, good.size() - 300)},
    };
    for (const auto& c : cases) {
        put("BAD.ICO", c.bytes);
        int h = fio_open("C:\\BAD.ICO", 0);
        ASSERT_NE(h, 0);
        EXPECT_EQ(read_ico_file(h, 12), 0) << c.what;
    }
}

TEST_F(Icons, ExecutableIconAndMalformedExecutables) {
    put("APP.EXE", img::ne_file(32));
    ASSERT_EQ(read_exe_icon("C:\\APP.EXE", 20), 1);
    EXPECT_EQ(icon_slots[20].image_form->planes, 4);
    EXPECT_EQ(icon_slots[20].image_form->height, 32);

    std::string good = img::ne_file(32);
    // The resource table starts at 0xC0, right after the NE header at 0x80: shift at 0xC0, type at
    // 0xC2, icon count at 0xC4 and the resource's position at 0xCA, in units of 1 << shift. A
    // position of 0xFFFF with shift 4 is byte 1048560, far past the end.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::string s = good;
        for (uint8_t b : bytes) s[at++] = char(b);
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no DOS header", "MZ"},
        {"relocation offset below 0x40", patched(0x18, {0x3F, 0})},
        {"new header beyond the end", patched(0x3C, {0, 0, 0, 1})},
        {"not an NE header", patched(0x80, {'P', 'E'})},
        {"alignment shift 40", patched(0xC0, {40, 0})},
        {"no icon type", patched(0xC2, {0x02, 0x80})},
        {"icon count beyond the table",
         [] {
             std::string s = img::ne_file(16);
             s[0xC4] = s[0xC5] = char(0xFF);
             return s;
         }()},
        {"resource beyond the end", patched(0xCA, {0xFF, 0xFF})},
        {"only an icon the screen cannot show", img::ne_file(16)},
    };
    for (const auto& c : cases) {
        put("BAD.EXE", c.bytes);
        EXPECT_EQ(read_exe_icon("C:\\BAD.EXE", 21), 0) << c.what;
    }
    EXPECT_EQ(read_exe_icon("C:\\NONE.EXE", 21), 0);
}

// Reference conversion of one file row to plane words.
std::vector<uint16_t> expected_planes(const std::string& rows, int bpp, int width, int height) {
    // File rows are padded to 4 bytes, form rows to 16-bit words: 20 pixels at 4 bits take 12
    // bytes in the file and 2 words per plane in the form.
    int rb = img::row_bytes(width, bpp), wpr = (width + 15) / 16;
    std::vector<uint16_t> out(size_t(wpr * height * bpp), 0);
    for (int fr = 0; fr < height; ++fr) {
        // The file has its bottom row first, the form its top row: of 3 rows, file row 0 becomes
        // row 2.
        int r = height - 1 - fr;
        const uint8_t* row = reinterpret_cast<const uint8_t*>(rows.data()) + fr * rb;
        // Runs to the end of the last word, past width. One-bit rows take those padding bits from
        // the file; deeper ones take colour 0 there, which still goes through colour_map.
        for (int x = 0; x < wpr * 16; ++x) {
            int v;
            if (bpp == 1) {
                v = (row[x / 8] >> (7 - x % 8)) & 1;
            } else {
                v = x < width ? (row[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1 << bpp) - 1) : 0;
                v = colour_map[v];
            }
            // Whole planes follow one another, and bit p of the colour goes to plane p: v = 5
            // marks planes 0 and 2. Pixel 17 is bit 0x4000 in the second word of its row.
            for (int p = 0; p < bpp; ++p)
                if (v & (1 << p))
                    out[size_t(p * wpr * height + r * wpr + x / 16)] |= uint16_t(0x8000 >> (x % 16));
        }
    }
    return out;
}

TEST_F(Icons, ConvertRowsIsBitExact) {
    const struct {
        // Widths 20, 33 and 40 end inside a word and so test the padding; 33 pixels take up 48 in
        // the form.
        int bpp, width, height;
    } shapes[] = {{1, 32, 3}, {1, 20, 2}, {2, 16, 4}, {2, 40, 3}, {4, 16, 2}, {4, 20, 5}, {4, 33, 1}};
    for (const auto& s : shapes) {
        std::string rows;
        int rb = img::row_bytes(s.width, s.bpp);
        for (int i = 0; i < rb * s.height; ++i) rows += char((i * 37 + 11) & 0xFF);
        put("R.BIN", rows);
        int h = fio_open("C:\\R.BIN", 0);
        ASSERT_NE(h, 0);
        std::vector<uint16_t> want = expected_planes(rows, s.bpp, s.width, s.height);
        // One guard word past the form catches any write beyond it.
        std::vector<uint16_t> got(want.size() + 1, 0xBEEF);
        // In bytes, and without the guard word, so convert_rows is told the exact room it has.
        int32_t size = int32_t(want.size() * 2);
        EXPECT_EQ(convert_rows(h, s.bpp, s.width, s.height, got.data(), size, 0), 1);
        fio_close(h);
        EXPECT_EQ(got.back(), 0xBEEF) << s.bpp << "/" << s.width;
        got.pop_back();
        if (s.bpp == 1) {
            // Monochrome rows are copied as they are, padding bits included.
            int wpr = (s.width + 15) / 16;
            for (int fr = 0; fr < s.height; ++fr)
                for (int w = 0; w < wpr; ++w) {
                    const uint8_t* row = reinterpret_cast<const uint8_t*>(rows.data()) + fr * rb;
                    // The first file byte holds the left eight pixels and so becomes the high half
                    // of the word.
                    EXPECT_EQ(got[size_t((s.height - 1 - fr) * wpr + w)],
                              uint16_t(row[2 * w] << 8 | row[2 * w + 1]));
                }
        } else {
            EXPECT_EQ(got, want) << s.bpp << "/" << s.width;
        }
    }
}

TEST_F(Icons, ConvertRowsRefusesAFormTooSmall) {
    put("R.BIN", std::string(64, '\x5A'));
    int h = fio_open("C:\\R.BIN", 0);
    uint16_t small[4] = {};
    // This form needs 2 words x 4 rows x 4 planes, 64 bytes, and gets 8. The next two calls would
    // fit and are refused for 3 bits per pixel and for width 0.
    EXPECT_EQ(convert_rows(h, 4, 32, 4, small, sizeof small, 0), 0);
    EXPECT_EQ(convert_rows(h, 3, 16, 1, small, sizeof small, 0), 0);
    EXPECT_EQ(convert_rows(h, 1, 0, 1, small, sizeof small, 0), 0);
    fio_close(h);
}

TEST_F(Icons, BitmapsLoadAndMalformedOnesAreRefused) {
    put("PIC.BMP", img::bmp_file(20, 3, 4, std::string(12 * 3, '\x12')));
    MemoryForm* f = load_bitmap("PIC.BMP", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 32);
    EXPECT_EQ(f->width_words, 2);
    EXPECT_EQ(f->height, 3);
    EXPECT_EQ(f->planes, 4);
    EXPECT_EQ(f->standard, 1);
    free_bitmap(f);

    std::string good = img::bmp_file(16, 2, 1, std::string(8, '\xF0'));
    // In this file the pixel data offset is at 10, the width at 18, the height at 22 and the bits
    // per pixel at 28. Width and height are 4 bytes each, but the cases change only the low two:
    // 0xFE, 0xFF is -2 when read as 16 bits and 65534 as 32.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::string s = good;
        for (uint8_t b : bytes) s[at++] = char(b);
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short", "BM"},
        {"no signature", patched(0, {'B', 'A'})},
        {"width 0", patched(18, {0, 0})},
        {"width 65535", patched(18, {0xFF, 0xFF})},
        {"height negative", patched(22, {0xFE, 0xFF})},
        {"8 bits per pixel", patched(28, {8, 0})},
        {"pixel data inside the headers", patched(10, {4, 0, 0, 0})},
        {"pixel data beyond the end", patched(10, {0, 0, 0, 0x40})},
    };
    for (const auto& c : cases) {
        put("BAD.BMP", c.bytes);
        EXPECT_EQ(load_bitmap("BAD.BMP", 0), nullptr) << c.what;
    }
    EXPECT_EQ(load_bitmap("NONE.BMP", 0), nullptr);
}

}  // namespace
