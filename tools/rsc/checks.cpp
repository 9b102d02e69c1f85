// Checks of texts that the program formats or hands to the alert box.
#include <cctype>
#include <cstring>

#include "compiler.h"

namespace rsc {

namespace {

// Finds mistakes in message texts; the checks return an empty string for a text they accept and a
// message otherwise. conversions_of reads the '%' items of a text into normalised form, and both
// conversion checks work on its list: one compares it with the expected arguments, the other
// refuses conversions in texts that are shown as they are. check_alert stands apart and cuts its
// template into three bracketed groups.
bool in(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }

// One '%' of a printf template.
struct Conversion {
    std::string conv;   // normalised ("ld", "s", ...), "%" for a literal percent sign
    std::string error;  // non-empty when it is no conversion the program can pass
};

// Flags, width and precision are skipped and not kept, so "%-8ld" gives "ld". A space is a flag
// too: "100% sure" yields "s".
std::vector<Conversion> conversions_of(const std::string& t) {
    std::vector<Conversion> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        size_t j = i + 1;
        if (j < t.size() && t[j] == '%') {
            out.push_back({"%", ""});
            i = j;
            continue;
        }
        while (j < t.size() && in("-+ #0", t[j])) ++j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
        if (j < t.size() && t[j] == '.') {
            ++j;
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
        }
        if (j < t.size() && t[j] == '*') {
            out.push_back({"", "a '*' width takes an argument the program does not pass"});
            continue;
        }
        std::string length;
        while (j < t.size() && (t[j] == 'l' || t[j] == 'h')) length += t[j++];
        if (j >= t.size()) {
            out.push_back({"", "a '%' at the end of the text (write \"%%\" for a percent sign)"});
            break;
        }
        char c = t[j];
        if (c == 'i') c = 'd';
        if (c == 'X') c = 'x';
        // Leaves d, u and x with or without one l, and plain s and c; "hd" and "lld" are refused.
        if (!in("sdcux", c) || length.size() > 1 || length == "h" ||
            (!length.empty() && (c == 's' || c == 'c'))) {
            out.push_back({"", "unknown conversion \"" + t.substr(i, j - i + 1) +
                                   "\" (write \"%%\" for a percent sign)"});
        } else {
            out.push_back({length + c, ""});
        }
        i = j;
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", %" : "%") + v[i];
    return s;
}

}  // namespace

std::string check_conversions(const std::string& text, const std::vector<std::string>& expected) {
    std::vector<std::string> got;
    for (const Conversion& c : conversions_of(text)) {
        if (!c.error.empty()) return c.error;
        if (c.conv != "%") got.push_back(c.conv);
    }
    // Number and order both count: "%s: %i" matches the arguments s, d, since %i was normalised to
    // d.
    if (got != expected) return "conversions " + join(got) + " do not match the arguments " + join(expected);
    return "";
}

std::string check_unformatted(const std::string& text) {
    for (const Conversion& c : conversions_of(text)) {
        if (c.conv == "%") return "\"%%\" shows as two percent signs in a text the program does not format";
        // Entries with an error have an empty conv and pass here: "100%" is accepted in a plain
        // text, "%d" is not.
        if (!c.conv.empty())
            return "conversion %" + c.conv +
                   " in a text the program does not format (give args: when it does)";
    }
    return "";
}

// "[1][Disk full|Try again?][OK|Cancel]" passes with icon 1, two lines and two buttons.
std::string check_alert(const std::string& text) {
    std::string groups[3];
    size_t p = 0;
    for (int g = 0; g < 3; ++g) {
        if (p >= text.size() || text[p] != '[')
            return "an alert template needs three groups \"[icon][lines][buttons]\"";
        size_t close = text.find(']', p + 1);
        if (close == std::string::npos) return "an alert group without its ']'";
        groups[g] = text.substr(p + 1, close - p - 1);
        p = close + 1;
    }
    if (p != text.size()) return "text after the buttons group of an alert template";
    const std::string& icon = groups[0];
    if (icon.size() != 1 || icon[0] < '0' || icon[0] > '3')
        return "the icon of an alert is 0, 1, 2 or 3, not \"" + icon + "\"";
    auto split = [](const std::string& s) {
        // Starts with one part, so an empty group splits into one empty string; an empty buttons
        // group is thus caught by the blank test below.
        std::vector<std::string> parts(1);
        for (char c : s) {
            if (c == '|')
                parts.emplace_back();
            else
                parts.back() += c;
        }
        return parts;
    };
    // A group ends at the first ']', so a stray '[' as in "[1][a[b][OK]" would otherwise stay in
    // the text.
    if (groups[1].find('[') != std::string::npos || groups[2].find('[') != std::string::npos)
        return "a '[' inside an alert group";
    std::vector<std::string> lines = split(groups[1]);
    if (lines.size() > 5) return "an alert has at most five lines";
    std::vector<std::string> buttons = split(groups[2]);
    if (buttons.size() > 3) return "an alert has at most three buttons";
    for (const std::string& b : buttons) {
        // Stays true for a name with no characters as well as for one of spaces only.
        bool blank = true;
        for (char c : b) blank = blank && c == ' ';
        if (blank) return "an empty alert button";
    }
    return "";
}

}  // namespace rsc
