/*
 * Checks the scroller from its arithmetic up to a complete control. Values are whole numbers with
 * the decimal places implied by a format word, so 2.5 with one place is stored as 25. The first
 * tests cover text conversion and rounding, the next ones map a range of values onto the pixels
 * the thumb can travel, and the last ones build a control from its parameter text and follow the
 * result through record, thumb and value field.
 */
#include "toolkit/scroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/fixup.h"
#include "toolkit/objects.h"
#include "toolkit/tree_builder.h"

// The windows module provides the dispatcher; these tests draw nothing.
int16_t draw_user_object(DrawParams*) { return 0; }

namespace {

// The width takes the low byte and the places start at bit 8, so width 8 with 2 places is 0x0208.
uint16_t format_of(int width, int places, bool plus = false) {
    return uint16_t(width | (places << 8) | (plus ? value_format_plus : 0));
}

// The width is a limit and not a padding: "0.05" stays four characters long in a width of 8. A
// text that does not fit becomes as many stars as the width, a width of 0 gives an empty text, and
// zero gets no plus sign.
TEST(Scroller, FormatFixed) {
    struct Case {
        int32_t value;
        uint16_t format;
        const char* text;
    } cases[] = {
        {5, format_of(8, 2), "0.05"},
        {-5, format_of(8, 2), "-0.05"},
        {1234, format_of(8, 2), "12.34"},
        {5, format_of(8, 2, true), "+0.05"},
        {0, format_of(8, 2, true), "0.00"},
        {42, format_of(3, 0), "42"},
        {1234, format_of(4, 2), "****"},  // needs 5 characters
        {-1, format_of(1, 0), "*"},
        {7, format_of(0, 0), ""},
        {INT32_MIN, format_of(80, 0), "-2147483648"},
    };
    // INT32_MIN has no positive counterpart in 32 bits, so a plain change of sign before writing
    // the digits would overflow.
    for (const Case& c : cases) {
        char out[fixed_text_size];
        format_fixed(c.value, c.format, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
    char out[fixed_text_size];
    // The largest width and places the test packs into a format: "0." and 15 decimals make 17
    // characters, which must fit in the buffer.
    format_fixed(1, format_of(255, 15), out);
    EXPECT_EQ(std::strlen(out), 17u);
}

TEST(Scroller, ParseFixedAndPicture) {
    uint16_t two = format_of(6, 2);
    struct Case {
        const char* text;
        uint16_t format;
        int32_t value;
    } cases[] = {
        {"1.234", two, 123},
        {"1.5", two, 150},
        {"7", two, 700},
        {" \t\n-2.5", two, -250},
        {"+3", format_of(3, 0), 3},
        {"", two, 0},
        {"99999999999999999999", format_of(3, 0), INT32_MAX},
        {"1.25", format_of(3, 1), 13},  // rounded half up when places are dropped
    };
    // Missing decimals are filled up, so "7" with two places is 700, and surplus ones are rounded,
    // so "1.234" is 123. Leading white space is skipped, an empty text gives 0 and too large a
    // number stops at INT32_MAX.
    for (const Case& c : cases) EXPECT_EQ(parse_fixed(c.text, c.format), c.value) << c.text;

    // The width counts every character of the picture, the point and the plus included: "999.99"
    // is 6 wide with 2 places.
    EXPECT_EQ(parse_picture("999.99"), format_of(6, 2));
    EXPECT_EQ(parse_picture("+99"), format_of(3, 0, true));
    EXPECT_EQ(parse_picture("9"), format_of(1, 0));
}

TEST(Scroller, NearestMultipleRoundsHalvesAwayFromZero) {
    // 7 is 2 away from 5 and 3 away from 10. A half such as 5 with quantum 10 goes to 10, and -5
    // goes to -10.
    EXPECT_EQ(nearest_multiple(7, 5), 5);
    EXPECT_EQ(nearest_multiple(8, 5), 10);
    EXPECT_EQ(nearest_multiple(5, 10), 10);
    EXPECT_EQ(nearest_multiple(-5, 10), -10);
    EXPECT_EQ(nearest_multiple(-4, 10), 0);
    // A zero or negative quantum counts as 1.
    EXPECT_EQ(nearest_multiple(7, 0), 7);
    EXPECT_EQ(nearest_multiple(-7, 0), -7);
    EXPECT_EQ(nearest_multiple(5, -1), 5);
}

// A horizontal control: container 0, track 1 (width track_w) with thumb 2
// (width thumb_w).
struct Control {
    TreeBuilder t;
    ControlRecord r{};
    // The thumb can travel track_w - thumb_w pixels: 50 for 60 and 10, so a maximum of 37 * 50
    // means 37 units per pixel. r.tree points at the builder's objects, so add none afterwards.
    Control(int16_t track_w, int16_t thumb_w, int32_t minimum, int32_t maximum) {
        t.add(-1, type_word(ext_control, obj_user));
        int track = t.add(0, type_word(ext_track, obj_box), 0, 0, 0, 0, 0, track_w, 10);
        t.add(track, type_word(ext_thumb, obj_box), 0, 0, 0, 0, 0, thumb_w, 10);
        r.tree = t.tree();
        r.container = 0;
        r.kind_word = kind_value_scroller | kind_horizontal;
        r.minimum = minimum;
        r.maximum = maximum;
    }
};

TEST(Scroller, ScaleQuantumFromNiceSteps) {
    // Steps are given in tenths of a power of ten, and the 0 ends the table.
    const int32_t steps[] = {10, 20, 50, 0};
    struct Case {
        int32_t maximum;
        int32_t quantum;
        int32_t span;
    } cases[] = {
        {100, 2, 100},         // per pixel 2
        {37 * 50, 50, 1850},   // per pixel 37
        {75 * 50, 100, 3800},  // per pixel 75
    };
    // The first step that reaches the units per pixel wins. For 37 the power is 10 and the steps
    // are 10, 20 and 50, so 50 is taken. For 75 the table runs out and 100 is used; the span 3750
    // is then rounded to 3800, a multiple of it.
    for (const Case& c : cases) {
        Control k(60, 10, 0, c.maximum);
        compute_scale(&k.r, steps);
        EXPECT_EQ(k.r.scale.travel, 50);
        EXPECT_EQ(k.r.scale.scale_quantum, c.quantum) << c.maximum;
        EXPECT_EQ(k.r.scale.span, c.span) << c.maximum;
        EXPECT_EQ(k.r.scale.origin, 0);
    }
    // Nice steps smaller than the first give a quantum of 0, which is never
    // taken: the table runs out and ten times the power is used.
    const int32_t shrinking[] = {10, 5, 2, 0};
    struct Odd {
        int32_t maximum;
        int32_t quantum;
        int32_t span;
    } odd[] = {
        {3 * 50, 10, 150},  // per pixel 3: 1, 0, 0, then 10
        {20, 1, 20},        // per pixel 0: the first entry
    };
    for (const Odd& c : odd) {
        Control k(60, 10, 0, c.maximum);
        compute_scale(&k.r, shrinking);
        EXPECT_EQ(k.r.scale.travel, 50);
        EXPECT_EQ(k.r.scale.scale_quantum, c.quantum) << c.maximum;
        EXPECT_EQ(k.r.scale.span, c.span) << c.maximum;
        EXPECT_EQ(k.r.scale.origin, 0);
    }
}

TEST(Scroller, PixelsAndValuesMapBothWays) {
    const int32_t steps[] = {10, 20, 50, 0};
    Control k(60, 10, 0, 100);
    compute_scale(&k.r, steps);
    EXPECT_EQ(value_to_pixel(&k.r, 0), 0);
    EXPECT_EQ(value_to_pixel(&k.r, 50), 25);
    EXPECT_EQ(value_to_pixel(&k.r, 100), 50);
    // One pixel stands for 2 units here. Each pixel must survive the way to a value and back, or a
    // thumb would jump when it is placed from the value it was dragged to.
    for (int32_t px = 0; px <= 50; ++px) EXPECT_EQ(value_to_pixel(&k.r, pixel_to_value(&k.r, px)), px);
    k.r.value = 40;
    place_thumb(&k.r, 0);
    EXPECT_EQ(k.t.objects[2].x, 20);
}

TEST(Scroller, DegenerateScalesDoNotDivideByZero) {
    Control same(10, 10, 0, 100);  // no travel
    compute_scale(&same.r, nullptr);
    // Track and thumb are equally wide, so every pixel has to map to the origin without a division
    // by the travel.
    EXPECT_EQ(same.r.scale.travel, 0);
    EXPECT_EQ(pixel_to_value(&same.r, 5), same.r.scale.origin);
    // Minimum equals maximum, and the step table holds nothing but its end mark; the quantum must
    // still not be 0.
    Control flat(60, 10, 5, 5);
    const int32_t zero[] = {0};
    compute_scale(&flat.r, zero);
    EXPECT_NE(flat.r.scale.scale_quantum, 0);
    EXPECT_EQ(value_to_pixel(&flat.r, 5), 0);
    // The distance between these limits does not fit in 32 signed bits, so it has to be worked out
    // without overflow.
    Control huge(60, 10, INT32_MIN, INT32_MAX);
    compute_scale(&huge.r, nullptr);
    EXPECT_NE(huge.r.scale.scale_quantum, 0);
}

int32_t last_set = -99;
// Takes the place of a control's set-value action. It only stores, so r.value shows exactly what
// step_control asked for.
void record_value(ControlRecord* r, int32_t value, int16_t) {
    last_set = value;
    r->value = value;
}

// A step goes to the next multiple of its size, not simply by its size: from 7, a step of 5 leads
// to 10 and not 12. The range then cuts the result, so 10 goes to 12 rather than 15.
TEST(Scroller, StepMovesToTheNextMultiple) {
    ControlRecord r{};
    TreeBuilder t;
    t.add(-1, obj_box);
    r.tree = t.tree();
    r.minimum = 0;
    r.maximum = 12;
    r.set_value_action = record_value;
    struct Case {
        int32_t from, delta, to;
        int changed;
    } cases[] = {{7, 5, 10, 1}, {7, -5, 5, 1}, {10, 5, 12, 1}, {12, 5, 12, 0}, {0, -1, 0, 0},
                 {3, 0, 3, 0},  // a zero step (small or page) changes nothing
                 {5, 1, 6, 1},  {5, -1, 4, 1}, {2, -4, 0, 1},  {1, 4, 4, 1},   {4, 4, 8, 1}};
    for (const Case& c : cases) {
        r.value = c.from;
        // The result tells whether the value changed; at 12, the maximum, a further step up gives
        // 0.
        EXPECT_EQ(step_control(&r, c.delta), c.changed) << c.from << " " << c.delta;
        EXPECT_EQ(r.value, c.to) << c.from << " " << c.delta;
    }
}

// Container 0 (the scroller as the resource has it) with both arrows, a
// track holding the thumb, and the value field whose validation text holds
// the parameters.
struct Scroller {
    TreeBuilder t;
    // Its size is passed on as text_len, which limits the composed value text to 15 characters and
    // the terminator.
    char text[16] = "";
    char params[96];
    TextRecord field{};
    // Holds exactly one record. The builder returns the position after what it used, and the
    // constructor checks that this is the end of the block.
    std::vector<char> block = std::vector<char>(block_part(sizeof(ControlRecord)));
    ControlRecord* r = nullptr;

    // The validation text has to be in place before build_value_scroller runs, because the
    // parameters are read from it.
    explicit Scroller(const char* parameters) {
        std::strncpy(params, parameters, sizeof params - 1);
        params[sizeof params - 1] = 0;
        field.text = text;
        field.valid = params;
        field.text_len = sizeof text;
        t.add(-1, type_word(ext_scroller_source, obj_ibox));
        t.add(0, type_word(ext_arrow_backward, obj_boxchar), 0, 0, 0x00FF1100);
        int track = t.add(0, type_word(ext_track, obj_box), 0, 0, 0x00001101, 10, 0, 110, 10);
        t.add(track, type_word(ext_thumb, obj_box), 0, 0, 0, 0, 0, 10, 10);
        t.add(0, type_word(ext_arrow_forward, obj_boxchar));
        t.add(0, type_word(ext_value_field, obj_ftext), fl_editable, 0, reinterpret_cast<uintptr_t>(&field));
        char* end = build_value_scroller(t.tree(), 0, block.data());
        EXPECT_EQ(end, block.data() + block.size());
        r = reinterpret_cast<ControlRecord*>(block.data());
    }
};

TEST(Scroller, BuildReadsTheParameterText) {
    // In order: picture, value, minimum, maximum, small step, page step, prefix, suffix, the two
    // redraw numbers and the scale steps up to 0. The picture "99.9" sets one decimal place, so
    // 2.5 becomes 25, 10 becomes 100 and 0.5 becomes 5.
    Scroller s("99.9,2.5,0,10,0.5,2, Vol ,dB,3,-1,10,20,50,0");
    ControlRecord* r = s.r;
    TreeObject* tree = s.t.tree();
    EXPECT_EQ(tree[0].type, type_word(ext_control, obj_user));
    // The object leads to the block inside the record, and the block's parm leads back to the
    // record; control_record_of relies on this.
    EXPECT_EQ(reinterpret_cast<UserBlock*>(tree[0].spec), &r->user_block);
    EXPECT_EQ(r->user_block.parm, reinterpret_cast<uintptr_t>(r));
    EXPECT_EQ(control_record_of(tree, 0), reinterpret_cast<uintptr_t>(r));
    EXPECT_EQ(r->kind_word, kind_value_scroller | kind_horizontal);
    EXPECT_EQ(r->scroller.value_format, format_of(4, 1));
    EXPECT_EQ(r->value, 25);
    EXPECT_EQ(r->minimum, 0);
    EXPECT_EQ(r->maximum, 100);
    EXPECT_EQ(r->small_step, 5);
    EXPECT_EQ(r->page_step, 20);
    // Blanks around the prefix are part of it and must not be trimmed.
    EXPECT_STREQ(r->scroller.prefix, " Vol ");
    EXPECT_STREQ(r->scroller.suffix, "dB");
    EXPECT_EQ(r->scroller.redraw_before, 3);
    EXPECT_EQ(r->scroller.redraw_after, -1);
    EXPECT_EQ(tree[5].type, type_word(ext_value_field, obj_boxed_text));
    EXPECT_STREQ(s.text, " Vol 2.5dB");
    // Scale: travel 100, per pixel 1, quantum 1; the thumb stands at 25.
    EXPECT_EQ(r->scale.scale_quantum, 1);
    EXPECT_EQ(tree[3].x, 25);
    // Parts styled: arrows and thumb raised colour 11, track colour 9.
    EXPECT_EQ(tree[1].spec & 0xF, 11u);
    // Styling exchanges the colour in the low four bits and must leave the upper 16 bits as the
    // tree had them.
    EXPECT_EQ(tree[1].spec & 0xFFFF0000u, 0x00FF0000u);
    EXPECT_TRUE(tree[1].object_flags & fl_look_3d);
    EXPECT_EQ(tree[2].spec & 0xF, 9u);
    EXPECT_FALSE(tree[2].object_flags & fl_look_3d);
    EXPECT_TRUE(tree[2].object_flags & fl_look_colour);

    int32_t value, factor;
    get_scroller_value(tree, 0, &value, &factor);
    EXPECT_EQ(value, 25);
    // The factor is ten to the number of decimal places, so 25 / 10 gives back 2.5.
    EXPECT_EQ(factor, 10);
    // 1000 lies beyond the maximum and is cut to 100, which the field shows as 10.0.
    set_scroller_value(r, 1000, 0);
    EXPECT_EQ(r->value, 100);
    EXPECT_STREQ(s.text, " Vol 10.0dB");
    set_scroller_max(tree, 0, 50, 0);
    EXPECT_EQ(r->maximum, 50);
    // 50 units over 100 pixels are 0 per pixel in whole numbers, so the first step, 10 / 10 = 1,
    // is taken.
    EXPECT_EQ(r->scale.scale_quantum, 1);
}

TEST(Scroller, ValueTextIsBoundedByTheFieldBuffer) {
    Scroller s("9999,5,0,9999,1,10,a long prefix text,and a suffix,-1,-1,10,0");
    // The prefix alone has 18 characters, so it is cut after 15 and neither value nor suffix gets
    // in.
    EXPECT_EQ(std::strlen(s.text), sizeof s.text - 1);
    EXPECT_EQ(std::string(s.text), std::string("a long prefix t"));
}

TEST(Scroller, ShortParameterTextLeavesDefaults) {
    // The line break ends the parameters after the picture. The 5, 0 and 9 behind it are not
    // taken, so value and maximum stay 0 and the redraw number stays -1.
    Scroller s("99\n,5,0,9");
    EXPECT_EQ(s.r->value, 0);
    EXPECT_EQ(s.r->maximum, 0);
    EXPECT_STREQ(s.r->scroller.prefix, "");
    EXPECT_EQ(s.r->scroller.redraw_before, -1);
    EXPECT_STREQ(s.text, "0");
}

}  // namespace
