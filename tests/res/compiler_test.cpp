// What the resource compiler refuses, and where it says the fault is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsc/compiler.h"

namespace {

// Compiles the sources and gives the error lines (empty when it compiled).
std::vector<std::string> errors_of(const std::vector<rsc::SourceText>& sources, int screen = 0) {
    // The compiled bytes are dropped, as the callers care only about the messages. Both containers
    // are new on each call, so errors from one case cannot show up in the next.
    std::vector<uint8_t> out;
    std::vector<std::string> errors;
    rsc::Options o;
    o.screen = screen;
    bool ok = rsc::compile_texts(sources, o, &out, &errors);
    // Runs for every source the tests pass through here: a refusal without a message, or a message
    // from a build that claims success, fails whichever test is running.
    EXPECT_EQ(ok, errors.empty());
    return errors;
}

// Joins the messages one to a line for the failure output, so that a wrong first error is shown
// together with those after it.
std::string all(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += e + "\n";
    return s;
}

// A dialog with one child object written as given (at line 6 of t.yaml).
std::string dialog_with(const std::string& child) {
    return "trees:\n"
           "  - index: 0\n"
           "    objects:\n"
           "      - i: 0\n"
           "        type: box\n"
           "        children:\n" +
           child;
}

TEST(ResourceCompiler, ReportsFileLineAndWhat) {
    struct Case {
        // Labels the case in the failure output and takes no part in the comparison.
        const char* what;
        std::string source;
        std::string expected;  // the start of the first error line
    };
    const Case cases[] = {
        {"tree index twice",
         "trees:\n  - {index: 0, objects: {i: 0, type: box}}\n  - {index: 0, objects: {i: 0, type: box}}\n",
         "t.yaml:3: tree 0 is defined twice (also at t.yaml:2)"},
        {"string missing", "strings:\n  - {i: 0, text: a}\n  - {i: 2, text: b}\n",
         "t.yaml:3: string 1 is missing"},
        {"object index twice",
         dialog_with(
             "          - {i: 1, type: string, text: a}\n          - {i: 1, type: string, text: b}\n"),
         "t.yaml:8: object 1 is defined twice (also at t.yaml:7)"},
        {"object index missing", dialog_with("          - {i: 2, type: string, text: a}\n"),
         "t.yaml:7: object 1 of tree 0 is missing"},
        {"editable field without room",
         dialog_with("          - {i: 1, type: ftext, flags: [editable], ftext: {template: '________.___', "
                     "valid: F, len: 8}}\n"),
         "t.yaml:7: the field holds 8 characters but its template has 11 places"},
        {"editable field without places",
         dialog_with(
             "          - {i: 1, type: ftext, flags: [editable], ftext: {template: 'Name', valid: F}}\n"),
         "t.yaml:7: an editable field needs '_' places in its template"},
        {"editable string", dialog_with("          - {i: 1, type: string, flags: [editable], text: a}\n"),
         "t.yaml:7: an editable field is an ftext or boxed_ftext object"},
        {"text longer than its buffer",
         dialog_with("          - {i: 1, type: string, text: abcdef, len: 3}\n"),
         "t.yaml:7: the text has 6 characters but len: gives room for 3"},
        {"unknown flag", dialog_with("          - {i: 1, type: string, flags: [sticky], text: a}\n"),
         "t.yaml:7: unknown flag 'sticky'"},
        {"unknown key", dialog_with("          - {i: 1, type: string, txt: a}\n"),
         "t.yaml:7: unknown key 'txt' in an object"},
        {"key given twice", dialog_with("          - {i: 1, type: string, text: a, x: 1, x: 2}\n"),
         "t.yaml:7: 'x:' is given twice"},
        {"key of another type", dialog_with("          - {i: 1, type: button, box: {}}\n"),
         "t.yaml:7: 'box:' does not belong to an object of this type"},
        {"bad coordinate", dialog_with("          - {i: 1, type: string, text: a, x: '3*4'}\n"),
         "t.yaml:7: a position or size is cells"},
        {"radio mark on a string", dialog_with("          - {i: 1, type: string, ext: radio, text: a}\n"),
         "t.yaml:7: radio buttons, check boxes and help buttons are buttons"},
        {"scroll part that exits",
         dialog_with("          - {i: 1, type: boxchar, ext: step_fwd, flags: [selectable, exit]}\n"),
         "t.yaml:7: a scroll part has touch_exit and not exit"},
        {"thumb outside a track",
         dialog_with("          - {i: 1, type: box, ext: thumb, flags: [touch_exit]}\n"),
         "t.yaml:7: a thumb is a child of a track"},
        {"last flag on another object",
         dialog_with("          - {i: 1, type: string, flags: [last], text: a}\n"
                     "          - {i: 2, type: string, text: b}\n"),
         "t.yaml:7: 'last' belongs to the tree's highest index"},
        {"list row last", dialog_with("          - {i: 1, type: string, ext: list_row, text: a}\n"),
         "t.yaml:7: a list row may not be the tree's last object"},
        {"character outside code page 850", "strings:\n  - {i: 0, text: \"5 \xE2\x82\xAC\"}\n",
         "t.yaml:2: \"\xE2\x82\xAC\" is not in code page 850"},
        {"string too long", "strings:\n  - {i: 0, text: " + std::string(256, 'a') + "}\n",
         "t.yaml:2: the text has 256 characters; at most 255 fit"},
        {"alert without its groups", "strings:\n  - {i: 0, text: \"[1][Disk full]\"}\n",
         "t.yaml:2: an alert template needs three groups"},
        {"alert with text after it", "strings:\n  - {i: 0, text: \"[1][Full][OK] \"}\n",
         "t.yaml:2: text after the buttons group"},
        {"alert with four buttons", "strings:\n  - {i: 0, text: \"[1][Full][A|B|C|D]\"}\n",
         "t.yaml:2: an alert has at most three buttons"},
        {"alert with a bad icon", "strings:\n  - {i: 0, text: \"[7][Full][OK]\"}\n",
         "t.yaml:2: the icon of an alert is 0, 1, 2 or 3"},
        {"conversions against args",
         "strings:\n  - {i: 0, text: \"[1][%s has %d things][OK]\", args: [s, ld]}\n",
         "t.yaml:2: conversions %s, %d do not match the arguments %s, %ld"},
        {"conversion without args", "strings:\n  - {i: 0, text: \"%d files\"}\n",
         "t.yaml:2: conversion %d in a text the program does not format"},
        {"a lone percent with args", "strings:\n  - {i: 0, text: \"%ld%\", args: [ld]}\n",
         "t.yaml:2: a '%' at the end of the text"},
        {"unknown argument", "strings:\n  - {i: 0, text: \"%f\", args: [f]}\n",
         "t.yaml:2: an argument is one of"},
        {"settings key at the end of another",
         "strings:\n  - {i: 0, text: Path, section: window}\n  - {i: 1, text: OldPath, section: window}\n",
         "t.yaml:3: settings name \"OldPath\" ends with \"Path\" (string 0) of section 'window'"},
        {"settings key against a digit form",
         "strings:\n  - {i: 0, text: Scheme, section: c, digits: true}\n"
         "  - {i: 1, text: AScheme1, section: c}\n",
         "t.yaml:3: settings name \"AScheme1\" ends with \"Scheme1\" (string 0)"},
        {"settings key with a blank", "strings:\n  - {i: 0, text: \"Old Path\", section: window}\n",
         "t.yaml:2: a settings name is not empty and holds no blank"},
        {"yaml syntax", "strings:\n  - {i: 0, text: \"a\"\n", "t.yaml:3: "},
        {"unknown image", dialog_with("          - {i: 1, type: image, image: nothing}\n"),
         "t.yaml:7: there is no image named 'nothing'"},
        {"mask and image of different sizes",
         dialog_with("          - {i: 1, type: icon, icon: {image: ['XX', 'XX'], mask: ['XXX', 'XXX']}}\n"),
         "t.yaml:7: the icon's mask and image differ in size"},
        {"image rows of the wrong width", "images:\n  - {i: 0, w: 4, h: 2, rows: ['XXXX', 'XX']}\n",
         "t.yaml:2: row 1 is not 4 pixels wide"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> e = errors_of({{"t.yaml", c.source}});
        // An accepted source leaves the list empty, and e[0] below must not be read then.
        ASSERT_FALSE(e.empty()) << c.what;
        // A prefix comparison: it leaves the tail of a message free to change, while file, line
        // and the start of the wording are fixed. A message shorter than the expected text also
        // compares unequal.
        EXPECT_EQ(e[0].compare(0, c.expected.size(), c.expected), 0) << c.what << ":\n" << all(e);
    }
}

TEST(ResourceCompiler, MergesSourcesAndRefusesAnIndexInTwo) {
    // Strings 0 and 1 come from different files, so neither file is complete without the other;
    // together they number the strings without a gap.
    rsc::SourceText a{"a.yaml", "strings:\n  - {i: 0, text: one}\n"};
    rsc::SourceText b{"b.yaml", "strings:\n  - {i: 1, text: two}\n"};
    rsc::SourceText c{"c.yaml", "strings:\n\n  - {i: 1, text: again}\n"};
    EXPECT_TRUE(errors_of({a, b}).empty());
    std::vector<std::string> e = errors_of({a, b, c});
    // The duplicate must not set off further complaints, such as one about a missing string.
    ASSERT_EQ(e.size(), 1u) << all(e);
    EXPECT_EQ(e[0], "c.yaml:3: string 1 is defined twice (also at b.yaml:2)");
}

TEST(ResourceCompiler, AcceptsWhatTheProgramNeeds) {
    // Each entry comes close to a rule that ReportsFileLineAndWhat sees broken. The thumb sits
    // inside a track, and the scroll parts have touch_exit without exit. A text with args writes
    // its percent sign as "%%", while one without args may hold a plain "50% of it". "[tree]"
    // starts with a bracket like an alert, and alert: false keeps the alert rules off it. The
    // three names of section c share it because none is the end of another, even with a digit
    // after Scheme.
    const std::string sound = dialog_with(
        "          - {i: 1, type: ftext, flags: [editable], ftext: {template: '________.___', valid: F}}\n"
        "          - {i: 2, type: text, ext: value, ftext: {valid: '99999,0,0,32768,16,256,,K,-1,-1,0', "
        "len: 8}}\n"
        "          - i: 3\n"
        "            type: box\n"
        "            ext: track\n"
        "            flags: [touch_exit]\n"
        "            children:\n"
        "              - {i: 4, type: box, ext: thumb, flags: [touch_exit]}\n"
        "          - {i: 5, type: button, ext: check, flags: [selectable], text: '   Sound', x: '-1+4'}\n"
        "          - {i: 6, type: boxchar, box: {char: 0x18}}\n"
        "strings:\n"
        "  - {i: 0, text: \"[2][Delete %s?|100%% sure?][_Yes|_No]\", args: [s]}\n"
        "  - {i: 1, text: \"[1][%s is busy:|%d open.][ OK ]\", args: [s, d]}\n"
        "  - {i: 2, text: \"[1][Plain help: 50% of it.][ OK ]\"}\n"
        "  - {i: 3, text: \"%3d%%\", args: [d]}\n"
        "  - {i: 4, text: Count, section: c}\n"
        "  - {i: 5, text: Scheme, section: c, digits: true}\n"
        "  - {i: 6, text: Background, section: c}\n"
        "  - {i: 7, text: \"[tree]\", alert: false}\n");
    std::vector<std::string> e = errors_of({{"t.yaml", sound}});
    // The joined messages show which entry was refused, by its line.
    EXPECT_TRUE(e.empty()) << all(e);
}

// Tables and records must lie in the first 64 KB (16-bit header offsets).
TEST(ResourceCompiler, RefusesRecordsPastSixtyFourKilobytes) {
    std::string children;
    // Children 1 to 2799 and the root make 2800 objects. Their records alone take 2800 * 24 =
    // 67200 bytes, and the header's 36 and the tree entry's 4 bring the sum to the 67240 in the
    // message. The root's children must stay numbered without gaps, or another error would come
    // first.
    for (int i = 1; i < 2800; ++i) children += "          - {i: " + std::to_string(i) + ", type: box}\n";
    std::vector<std::string> e = errors_of({{"t.yaml", dialog_with(children)}});
    ASSERT_EQ(e.size(), 1u) << all(e);
    // 36 header bytes, one tree index entry, 2800 objects of 24 bytes.
    EXPECT_EQ(e[0], "t.yaml:1: the tables and records take 67240 bytes; at most 65535 fit");
}

TEST(ResourceCompiler, ChecksTheLowScreenOverrides) {
    // The override is at fault only when it applies: "abc" has 3 characters and len: 2 gives room
    // for 2, while the main text "a" has no len: at all.
    const std::string src =
        dialog_with("          - {i: 1, type: string, text: a, screen_200: {text: abc, len: 2}}\n");
    // The main build accepts the same source, so a fault inside screen_200: shows up only when the
    // low screen is compiled. Both builds have to be run to find such faults.
    EXPECT_TRUE(errors_of({{"t.yaml", src}}).empty());
    // Screen 200 selects the override, and the message names the line of the object that holds it.
    std::vector<std::string> e = errors_of({{"t.yaml", src}}, 200);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "t.yaml:7: the text has 3 characters but len: gives room for 2");
}

// A named tree of one dialog with a button; the button's index is given.
std::string named_dialog(int button) {
    // The button must be 1 or 2. At 2 an extra string object fills index 1, since a gap in the
    // numbering is refused; at 1 that object is left out, or the index would be taken twice. The
    // button's own line is the eighth in both forms, which the t2.yaml:8 message below relies on.
    return "trees:\n"
           "  - index: 0\n"
           "    name: ask\n"
           "    objects:\n"
           "      - i: 0\n"
           "        type: box\n"
           "        children:\n"
           "          - {i: " +
           std::to_string(button) + ", name: ok, type: button, text: OK}\n" +
           (button == 1 ? "" : "          - {i: 1, type: string, text: a}\n") +
           "strings:\n"
           "  - {i: 0, name: am, text: am}\n";
}

TEST(ResourceCompiler, NamesGoIntoTheHeader) {
    std::vector<uint8_t> out;
    std::vector<std::string> errors;
    std::vector<rsc::Name> names;
    // The names come out through the optional last argument, which errors_of leaves off. They are
    // collected from the sources during the same compile that numbers the objects.
    ASSERT_TRUE(rsc::compile_texts({{"t.yaml", named_dialog(2)}}, rsc::Options{}, &out, &errors, &names))
        << all(errors);
    // The second argument lists the headers the generated one includes, which gives the #include
    // line looked for below.
    std::string h = rsc::names_header(names, {"help_names.h"});
    // An object's constant joins the names of its tree and of itself, so "ok" in the tree "ask"
    // becomes obj_ask_ok. The same object name may therefore be used again in another tree. The
    // tree_count line shows that the header adds a count of its own beside the named entries.
    for (const char* line :
         {"#include \"help_names.h\"", "constexpr int16_t tree_ask = 0;", "constexpr int16_t obj_ask_ok = 2;",
          "constexpr int16_t str_am = 0;", "constexpr int16_t tree_count = 1;"})
        EXPECT_NE(h.find(line), std::string::npos) << line << " in\n" << h;
    std::vector<rsc::Name> back = rsc::parse_names_header(h);
    // Asserted before the loop, which indexes both lists by the same i. Parsing the text back must
    // give the same names and values in the same order, because the low-screen check works from a
    // header read this way.
    ASSERT_EQ(back.size(), names.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].id, names[i].id);
        EXPECT_EQ(back[i].value, names[i].value);
    }
}

TEST(ResourceCompiler, RefusesBadNames) {
    struct Case {
        const char* what;
        std::string source;
        std::string expected;
    };
    // The generated constants are what collides here, not the names as written: "text" in a tree
    // "boxed" gives obj_boxed_text, a name abi/trap.h already uses. A tree called "count" would
    // become tree_count, which the header writes for itself. For a name used twice, the message
    // gives the later line first and the earlier one in brackets.
    const Case cases[] = {
        {"string name twice", "strings:\n  - {i: 0, name: am, text: a}\n  - {i: 1, name: am, text: b}\n",
         "t.yaml:3: the name str_am is used twice (also at t.yaml:2)"},
        {"object name twice in a tree",
         "trees:\n  - index: 0\n    name: ask\n    objects:\n      - i: 0\n        type: box\n"
         "        children:\n          - {i: 1, name: ok, type: string}\n          - {i: 2, name: ok, type: "
         "string}\n",
         "t.yaml:9: the name obj_ask_ok is used twice (also at t.yaml:8)"},
        {"not an identifier", "strings:\n  - {i: 0, name: \"Drive name\", text: a}\n",
         "t.yaml:2: name: is a lower_snake_case identifier"},
        {"object of an unnamed tree", dialog_with("          - {i: 1, name: ok, type: string}\n"),
         "t.yaml:7: a named object needs a named tree"},
        {"collision with abi/trap.h",
         "trees:\n  - index: 0\n    name: boxed\n    objects:\n      - i: 0\n        type: box\n"
         "        children:\n          - {i: 1, name: text, type: string}\n",
         "t.yaml:8: the name obj_boxed_text is taken by abi/trap.h"},
        {"a count", "trees:\n  - {index: 0, name: count, objects: {i: 0, type: box}}\n",
         "t.yaml:2: the name 'count' is kept"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> e = errors_of({{"t.yaml", c.source}});
        ASSERT_FALSE(e.empty()) << c.what;
        EXPECT_EQ(e[0].compare(0, c.expected.size(), c.expected), 0) << c.what << ":\n" << all(e);
    }
}

// The low-screen build is checked against the main build's header: a name
// at another index, or one missing on either side, fails it.
TEST(ResourceCompiler, RefusesALowScreenBuildThatNumbersANameApart) {
    std::vector<uint8_t> out;
    std::vector<std::string> errors;
    std::vector<rsc::Name> main_names;
    ASSERT_TRUE(
        rsc::compile_texts({{"t.yaml", named_dialog(2)}}, rsc::Options{}, &out, &errors, &main_names));
    // The names go through the header text instead of being used directly, so the check sees what
    // a second build would read from a generated file.
    std::vector<rsc::Name> expected = rsc::parse_names_header(rsc::names_header(main_names, {}));
    rsc::Options check;
    check.screen = 200;
    // The options keep a pointer, so the list must stay alive and unchanged for as long as check
    // is used, here through all three compiles.
    check.expected = &expected;
    // Appears in the messages as the origin of the expected numbers, as the strings compared below
    // show.
    check.expected_from = "resource_names.h";
    // A different source name with equal names and indices passes: the comparison is by name and
    // value, not by where a name was defined.
    EXPECT_TRUE(rsc::compile_texts({{"t2.yaml", named_dialog(2)}}, check, &out, &errors)) << all(errors);

    // The list is reused, so it is emptied before each compile; the first entry and the count
    // checked afterwards then belong to that compile alone.
    errors.clear();
    // The button named ok moves from 2 to 1. The dialog is valid by itself, so the refusal comes
    // from the comparison with the main build's numbers.
    EXPECT_FALSE(rsc::compile_texts({{"t2.yaml", named_dialog(1)}}, check, &out, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "t2.yaml:8: obj_ask_ok is 1 here but 2 in resource_names.h; "
              "both builds must give it the same index")
        << all(errors);

    errors.clear();
    std::string fewer = named_dialog(2);
    // "name: am, " is 10 characters long. Taking it out leaves the string with its index and text
    // and loses just the name, so the one error must be about the missing name and not about the
    // numbering.
    fewer.replace(fewer.find("name: am, "), 10, "");
    EXPECT_FALSE(rsc::compile_texts({{"t2.yaml", fewer}}, check, &out, &errors));
    ASSERT_EQ(errors.size(), 1u) << all(errors);
    EXPECT_EQ(errors[0], "t2.yaml:1: resource_names.h has str_am, which these sources lack");
}

TEST(ResourceCompiler, CodePage850) {
    std::string out, bad;
    // Four characters in UTF-8: "A" in one byte, e acute in two, a vertical box line in three and
    // a no-break space in two. Each comes out as one byte of the code page: 41, 82, B3, FF.
    EXPECT_TRUE(rsc::to_cp850("A\xC3\xA9\xE2\x94\x82\xC2\xA0", &out, &bad));
    EXPECT_EQ(out, "A\x82\xB3\xFF");
    EXPECT_FALSE(rsc::to_cp850("\xC3", &out, &bad));  // cut sequence
    // The euro sign is sound UTF-8 but has no place in code page 850. It is refused for a
    // different reason than the cut sequence above, and its whole three-byte sequence is handed
    // back in bad, ready to be quoted in a message.
    EXPECT_FALSE(rsc::to_cp850("\xE2\x82\xAC", &out, &bad));
    EXPECT_EQ(bad, "\xE2\x82\xAC");
}

}  // namespace
