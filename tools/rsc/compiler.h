// The resource compiler: YAML sources in, one resource file image out.
// docs/RESOURCES.md describes the source language and the binary layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rsc {

// A code name of the resource file: the identifier written into the names
// header ("tree_menu", "obj_menu_quit", "str_am") and the index it stands for.
struct Name {
    std::string id;
    int value = 0;
    std::string file;  // where the source gives it
    int line = 0;
};

struct Options {
    int screen = 0;  // 200: apply the screen_200 overrides
    // When set, every name must have the same index as in these (read from
    // the names header of the other build of the same sources, named by
    // expected_from), and no name of theirs may be missing.
    const std::vector<Name>* expected = nullptr;
    std::string expected_from;
};

// Compiles the source files (merged into one resource file).  Every problem
// found is added to *errors as "file:line: message"; the result is false
// when there was any.
// The code names of the file are put in *names when it is not null.
bool compile_files(const std::vector<std::string>& paths, const Options& o, std::vector<uint8_t>* out,
                   std::vector<std::string>* errors, std::vector<Name>* names = nullptr);

// The same for sources given as texts (name, YAML text); includes are
// resolved relative to the current folder.
struct SourceText {
    std::string name;
    std::string text;
};
bool compile_texts(const std::vector<SourceText>& sources, const Options& o, std::vector<uint8_t>* out,
                   std::vector<std::string>* errors, std::vector<Name>* names = nullptr);

// The names header: one "constexpr int16_t id = index;" line per name,
// after #include lines for each of `includes`.
std::string names_header(const std::vector<Name>& names, const std::vector<std::string>& includes);
// Reads back the names of a header written by names_header (its own lines
// only, not those of the headers it includes).
std::vector<Name> parse_names_header(const std::string& text);

// UTF-8 to code page 850.  False when a character has no place in it (the
// first such character is put in *bad, as UTF-8).
bool to_cp850(const std::string& utf8, std::string* out, std::string* bad);

// Checks used by the compiler, exposed for tests.  Each returns an empty
// string when the text is sound, else what is wrong.
// Conversions of a printf template against the expected ones ("s", "ld"...).
std::string check_conversions(const std::string& text, const std::vector<std::string>& expected);
// A text shown as it stands may hold no conversion and no "%%".
std::string check_unformatted(const std::string& text);
// "[icon][line|line][button|button]".
std::string check_alert(const std::string& text);

}  // namespace rsc
