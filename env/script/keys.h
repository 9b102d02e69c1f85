// Key names of the script language.
#pragma once

#include <string>

namespace script {

// "Enter", "Shift+Tab", "F10", "Ctrl+Q", "Alt+S", "Alt+-", "KP+", "a" ...
bool parse_key(const std::string& spec, int* code, int* shift);
// The key code of a typed character.
int char_key(int c);

}  // namespace script
