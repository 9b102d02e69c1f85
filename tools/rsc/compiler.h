// The resource compiler: YAML sources in, one resource file image out.
// docs/RESOURCES.md describes the source language and the binary layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rsc {

struct Options {
    int screen = 0;   // 200: apply the screen_200 overrides
};

// Compiles the source files (merged into one resource file).  Every problem
// found is added to *errors as "file:line: message"; the result is false
// when there was any.
bool compile_files(const std::vector<std::string>& paths, const Options& o,
                   std::vector<uint8_t>* out, std::vector<std::string>* errors);

// The same for sources given as texts (name, YAML text); includes are
// resolved relative to the current folder.
struct SourceText {
    std::string name;
    std::string text;
};
bool compile_texts(const std::vector<SourceText>& sources, const Options& o,
                   std::vector<uint8_t>* out, std::vector<std::string>* errors);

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
