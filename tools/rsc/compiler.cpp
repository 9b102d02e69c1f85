// The resource compiler: reads the YAML sources into trees, strings and
// images, checks them, and lays them out in the binary format.
#include "compiler.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "abi/trap.h"
#include "res/format.h"

namespace rsc {

namespace {

namespace fmt = res::format;

// The bound is inclusive, so a kind can have up to 4001 slots. It limits how far one mistyped
// index can grow the slot vectors, and it keeps indices within the int16_t of the object links and
// of the generated constants.
constexpr int max_index = 4000;  // of trees, objects, strings, images
// The root is read at depth 0 and a depth above 64 is refused, so the recursion of read_object
// stays bounded.
constexpr int max_depth = 64;    // nesting of objects
// Compared with the size after conversion to code page 850, where one character is one byte. It
// applies to the entries of strings:, not to the texts inside objects.
constexpr int max_string_chars = 255;

// A place in a source for messages, with lines counted from 1. An empty file name means there is
// no such place, which add_file uses to tell a directly given path from an included one.
struct Where {
    std::string file;
    int line = 0;
};

// What an object's spec refers to.
enum class Spec { raw, text, ftext, icon, image, user };

// One object at its index within a tree. A default-made Object marks an index that nothing has
// claimed yet. The children are indices into the same tree's vector, in source order, and write()
// turns them into first, last and next links.
struct Object {
    Where at;
    bool defined = false;
    // Remembers that the source listed the 'last' flag. The flag itself is taken out of flags, so
    // that finish_tree alone decides which object carries it.
    bool said_last = false;
    std::vector<int> children;
    uint16_t type = 0, flags = 0, state = 0;
    uint16_t x = 0, y = 0, w = 0, h = 0;
    // Tells write() what value is relative to: raw is stored as it stands, the other kinds have
    // the start of the data area or of a record table added.
    Spec kind = Spec::raw;
    uint32_t value = 0;  // raw spec, record index or data offset
};

// The objects stand at their own index, whatever order the source nests them in. The name stays
// empty when none was given or add_name refused it, and then the objects of the tree cannot be
// named either.
struct Tree {
    Where at;
    bool defined = false;
    std::string name;
    std::vector<Object> objects;
};

// One record of the text table. The three uint32_t members are offsets into data_, to which
// write() adds the start of the data area. Both lengths count the closing NUL.
struct TextRec {
    uint32_t text = 0, templ = 0, valid = 0;
    int16_t font = fmt::font_large, just = 0;
    uint16_t colour = 0;
    int16_t thickness = 0, text_len = 0, templ_len = 0;
};

// One record of the icon table. The mask, image and text members are offsets into data_, and
// char_word packs the two colours with the character.
struct IconRec {
    uint32_t mask = 0, image = 0, text = 0;
    uint16_t char_word = 0;
    int16_t char_x = 0, char_y = 0, icon_x = 0, icon_y = 0, icon_w = 0, icon_h = 0;
    int16_t text_x = 0, text_y = 0, text_w = 0, text_h = 0;
};

// One record of the image table, where data is an offset into data_. Several records can describe
// bitmaps of equal content, since each one gets its own copy of the bits.
struct ImageRec {
    uint32_t data = 0;
    int16_t width_bytes = 0, height = 0, x = 0, y = 0, colour = 1;
};

// A bitmap before it is placed in the data area.
struct Bitmap {
    int w = 0, h = 0;
    // The size is (w + 15) / 16 * 2 * h bytes, and the leftmost pixel of a row is the high bit of
    // its first byte.
    std::vector<uint8_t> bits;  // rows of whole 16-bit words
};

// An entry of images:, kept whole after reading because icons and free images copy its bitmap
// later. Its index is also the number of its image record.
struct ImageDef {
    Where at;
    bool defined = false;
    std::string name;
    Bitmap bitmap;
    int x = 0, y = 0, colour = 1;
};

struct StringDef {
    Where at;
    bool defined = false;
    // Relative to the start of data_; write() adds the position of the data area for the string
    // table.
    uint32_t offset = 0;
};

// A string that names an entry of a settings section, held back until all strings are read and the
// names of a section can be compared with one another.
struct SettingsName {
    Where at;
    int index = 0;
    std::string name;
    // When true the name is used with one digit behind it, so check_settings_names compares ten
    // forms, name0 to name9, instead of the bare name.
    bool digits = false;
};

// A free image's index slot. The record stays -1 until its bitmap has been read and given a place
// in images_.
struct Slot {
    Where at;
    bool defined = false;
    int record = -1;
};

// A map of the source with the overrides of the screen variant on top.
struct View {
    YAML::Node base;
    YAML::Node over;
    // The override wins key by key and replaces the whole value: an ftext: map in the override
    // hides the base map entirely, nothing inside is merged. Without a variant over is a null
    // node, which counts as defined, so it is the IsMap test that sends the lookup on to base.
    YAML::Node operator[](const char* key) const {
        const YAML::Node& o = over;
        const YAML::Node& b = base;
        if (o && o.IsMap() && o[key]) return o[key];
        return b[key];
    }
};

// The names for type:. The entry colour_icon is listed although a file may not hold one, so that
// read_object can answer with a message of its own instead of "unknown object type".
const std::map<std::string, int> base_types = {
    {"box", obj_box},
    {"text", obj_text},
    {"boxed_text", obj_boxed_text},
    {"image", obj_image},
    {"user", obj_user},
    {"ibox", obj_ibox},
    {"button", obj_button},
    {"boxchar", obj_boxchar},
    {"string", obj_string},
    {"ftext", obj_ftext},
    {"boxed_ftext", obj_boxed_ftext},
    {"icon", obj_icon},
    {"title", obj_title},
    {"colour_icon", obj_colour_icon},
};

// Values for the high byte of an object's type word. finish_tree tests the scroll parts as the
// range ext_step_fwd to ext_thumb, so these four codes must stay next to each other.
enum : int {
    ext_touch_radio = 5,
    ext_follow = 6,
    ext_radio = 7,
    ext_check = 8,
    ext_control = 10,
    ext_step_fwd = 11,
    ext_step_back = 12,
    ext_track = 13,
    ext_thumb = 14,
    ext_scroller = 15,
    ext_value = 16,
    ext_list = 17,
    ext_rows_box = 18,
    ext_list_row = 19,
    ext_item_number = 25,
    ext_item_text = 26,
    ext_help = 38,
};

// The names for ext:. Codes without a name here can still be given as a number from 0 to 255.
const std::map<std::string, int> ext_types = {
    {"touch_radio", ext_touch_radio},
    {"follow", ext_follow},
    {"radio", ext_radio},
    {"check", ext_check},
    {"control", ext_control},
    {"step_fwd", ext_step_fwd},
    {"step_back", ext_step_back},
    {"track", ext_track},
    {"thumb", ext_thumb},
    {"scroller", ext_scroller},
    {"value", ext_value},
    {"list", ext_list},
    {"rows_box", ext_rows_box},
    {"list_row", ext_list_row},
    {"item_number", ext_item_number},
    {"item_text", ext_item_text},
    {"help", ext_help},
};

// The names for flags:. The name "last" is accepted, but read_object strips its bit again and
// finish_tree sets it on the highest index.
const std::map<std::string, int> flag_names = {
    {"selectable", fl_selectable},   {"default", fl_default}, {"exit", fl_exit},
    {"editable", fl_editable},       {"radio", fl_radio},     {"last", fl_last},
    {"touch_exit", fl_touch_exit},   {"hidden", fl_hidden},   {"cancel", fl_cancel},
    {"nudge_y", fl_nudge_y},         {"nudge_h", fl_nudge_h}, {"look_3d", fl_look_3d},
    {"look_colour", fl_look_colour},
};

const std::map<std::string, int> state_names = {
    {"selected", st_selected}, {"crossed", st_crossed},   {"checked", st_checked},
    {"disabled", st_disabled}, {"outlined", st_outlined}, {"shadowed", st_shadowed},
};

// Values 0 to 15, so each fits the four bits that read_box and read_icon give a colour.
const std::map<std::string, int> colour_names = {
    {"white", 0},       {"black", 1},       {"red", 2},           {"green", 3},
    {"blue", 4},        {"cyan", 5},        {"yellow", 6},        {"magenta", 7},
    {"light_grey", 8},  {"dark_grey", 9},   {"light_red", 10},    {"light_green", 11},
    {"light_blue", 12}, {"light_cyan", 13}, {"light_yellow", 14}, {"light_magenta", 15},
};

// The argument kinds that args: of a string may list; the accepted ones are passed in order to
// check_conversions.
const std::set<std::string> arg_names = {"s", "c", "d", "u", "x", "ld", "lu", "lx"};

// Names of abi/trap.h that a generated name would shadow in the program.
const std::set<std::string> taken_names = {
    "obj_box",         "obj_text",   "obj_boxed_text", "obj_image",       "obj_user",
    "obj_ibox",        "obj_button", "obj_boxchar",    "obj_string",      "obj_ftext",
    "obj_boxed_ftext", "obj_icon",   "obj_title",      "obj_colour_icon",
};

// Plain ASCII comparisons keep the result independent of the locale. The first character must be a
// letter, so "help_2" passes and "2nd" fails. image_by_ref relies on this to tell names from
// numbers.
bool is_identifier(const std::string& s) {
    if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// This test and the two below expect the low byte of the type word; with the extended type still
// in the high byte none of them would match.
bool is_text_kind(int t) {
    return t == obj_text || t == obj_boxed_text || t == obj_ftext || t == obj_boxed_ftext;
}
bool is_box_kind(int t) { return t == obj_box || t == obj_ibox || t == obj_boxchar; }
bool is_string_kind(int t) { return t == obj_string || t == obj_button || t == obj_title; }

// Parses a whole integer in decimal or 0x hexadecimal.
bool parse_int(const std::string& s, long long* v) {
    // strtoll would take an empty text as 0 with nothing left over, so it has to be refused here.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: "24" and "0x18" both give 24. The end pointer must
    // reach the closing NUL, otherwise "12ab" would pass as 12.
    long long r = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') {
        errno = 0;
        // A second try for numbers above the signed 64-bit range. errno is cleared first because
        // the strto functions set it on failure but do not reset it on success. The minus sign is
        // tested because strtoull accepts one and wraps the value around.
        unsigned long long u = std::strtoull(s.c_str(), &end, 0);
        if (errno != 0 || *end != '\0' || s[0] == '-') return false;
        r = static_cast<long long>(u);
    }
    *v = r;
    return true;
}

// Collects sources with add_file or add_text and then compiles them in a single call of run.
// Checks append to the error list and reading goes on, so one pass reports many mistakes; run lays
// out the binary when none were added. Records and data offsets are built up while reading and
// become file offsets in write.
class Compiler {
public:
    // The caller's list may already hold messages. Its size at this moment is kept so that run
    // judges by what this compiler has added. The list is held by pointer and must outlive the
    // compiler.
    Compiler(const Options& o, std::vector<std::string>* errors)
        : opt_(o), errors_(errors), first_error_(errors->size()) {}

    void add_file(const std::string& path, const Where& from);
    void add_text(const std::string& name, const std::string& text);
    bool run(std::vector<uint8_t>* out);

private:
    // One loaded source, kept until run. The dir is what include paths in it are relative to, and
    // string_prefix applies to the strings of this source alone, not to those of the files it
    // includes.
    struct Source {
        std::string name;
        std::filesystem::path dir;
        YAML::Node root;
        std::string string_prefix = "str";
    };

    void error(const Where& w, const std::string& msg) {
        errors_->push_back(w.file + ":" + std::to_string(w.line) + ": " + msg);
    }
    // The line of a node; line 1 for a node that is not in the source.
    Where where(const Source& s, const YAML::Node& n) const {
        // IsDefined has to be asked first, since Mark throws on the node that a failed lookup
        // returns. Nodes made in code, such as the empty map used for a missing ftext:, have a
        // null mark. yaml-cpp counts lines from 0, hence the + 1.
        if (!n.IsDefined() || n.Mark().is_null()) return Where{s.name, 1};
        return Where{s.name, n.Mark().line + 1};
    }
    // For messages about a key that may have been left out, such as a room derived from the
    // template rather than from len:; the message then points at the object.
    Where where_or(const Source& s, const YAML::Node& n, const Where& fallback) const {
        return n.IsDefined() && !n.Mark().is_null() ? where(s, n) : fallback;
    }
    void add_root(const std::string& name, const std::filesystem::path& dir, const YAML::Node& root);

    // Field readers: report and return false on a bad value.
    bool get_int(const Source& s, const YAML::Node& n, long long lo, long long hi, long long* v);
    bool get_bool(const Source& s, const YAML::Node& n, bool* v);
    bool get_text(const Source& s, const YAML::Node& n, std::string* cp850);
    bool get_colour(const Source& s, const YAML::Node& n, int* v);
    bool get_coord(const Source& s, const YAML::Node& n, uint16_t* word);
    bool get_char(const Source& s, const YAML::Node& n, uint32_t* code);
    bool get_index(const Source& s, const YAML::Node& item, const char* key, int* v);
    void check_keys(const Source& s, const YAML::Node& map, std::initializer_list<const char*> keys,
                    const char* what);
    template <typename T>
    bool claim(std::vector<T>& slots, int index, const Where& at, const char* what);
    template <typename T>
    void check_gaps(const std::vector<T>& slots, const char* what);

    void read_images(const Source& s, const YAML::Node& list);
    bool read_bitmap(const Source& s, const YAML::Node& map, Bitmap* out);
    bool read_rows(const Source& s, const YAML::Node& rows, int w, int h, Bitmap* out);
    bool image_by_ref(const Source& s, const YAML::Node& ref, int* def);
    void read_strings(const Source& s, const YAML::Node& list);
    void read_trees(const Source& s, const YAML::Node& list);
    void read_object(const Source& s, Tree& t, const YAML::Node& node, int parent, int depth);
    bool read_spec(const Source& s, Object& o, const View& v);
    bool read_ftext(const Source& s, Object& o, const YAML::Node& map);
    bool read_box(const Source& s, int type, const YAML::Node& map, uint32_t* spec);
    bool read_icon(const Source& s, Object& o, const YAML::Node& map);
    void read_free_images(const Source& s, const YAML::Node& list);
    void finish_tree(int index, Tree& t);
    void check_settings_names();
    bool add_name(const Source& s, const YAML::Node& n, const std::string& prefix, int value);
    void check_expected_names();

    uint32_t put_text(const std::string& text, size_t room);
    uint32_t put_bits(const std::vector<uint8_t>& bits);
    int add_image_record(const Bitmap& b, int x, int y, int colour);
    void write(std::vector<uint8_t>* out);

    // A copy of the options; expected and expected_from in it are used by check_expected_names,
    // and screen decides whether the screen_200 overrides apply.
    Options opt_;
    std::vector<std::string>* errors_;
    size_t first_error_;
    // In reading order: a file stands before the files it includes, because add_root stores it
    // before following its include list.
    std::vector<Source> sources_;
    // The canonical paths of files already visited, so that a shared include is read once and an
    // include cycle ends.
    std::set<std::string> seen_;

    std::vector<Tree> trees_;
    std::vector<StringDef> strings_;
    std::vector<ImageDef> image_defs_;
    // From the name of an image to its index in image_defs_. Names are shared by all sources, and
    // one that add_name refused is absent.
    std::map<std::string, int> image_names_;
    std::vector<Slot> free_images_;
    // The first image_defs_.size() records are the entries of images: in index order; inline
    // images, and free images with their own records, follow. A named reference in an image object
    // depends on this.
    std::vector<ImageRec> images_;
    std::vector<TextRec> texts_;
    std::vector<IconRec> icons_;
    std::vector<uint32_t> users_;
    // Texts and bitmaps in the order they were read. Positions handed out are relative to its
    // start, since the size of the tables in front is not known before write.
    std::vector<uint8_t> data_;
    // Settings names grouped by section. check_settings_names keeps pointers to the elements, so
    // nothing may be added while it runs.
    std::map<std::string, std::vector<SettingsName>> settings_;

public:
    // Public so that compile_files and compile_texts can copy it out after run, when it is in
    // header order.
    std::vector<Name> names_;

private:
    // From a full name to its position in names_. It is valid until sort_names reorders the list
    // and clears it.
    std::map<std::string, size_t> name_index_;
    // Runs parallel to names_: each push to one needs a push to the other, as add_name and
    // add_count do.
    std::vector<std::array<int, 3>> name_order_;  // sort keys of names_
    // The tree being read, which add_name uses to sort an object's name behind its tree.
    // read_trees must set it before any object of the tree is read.
    int current_tree_ = -1;
    void sort_names();
};

// ------------------------------------------------------------ sources

void Compiler::add_file(const std::string& path, const Where& from) {
    std::error_code ec;
    // Brings different spellings of a path to one key, so "a/../b.yaml" and "b.yaml" count as the
    // same file. If that fails the path is used as given.
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    std::string key = ec ? path : p.string();
    if (seen_.count(key)) return;
    // Done before the file is loaded: if a.yaml includes b.yaml and b.yaml includes a.yaml, the
    // second visit to a.yaml returns above instead of recursing without end.
    seen_.insert(key);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // For an included file the message points at the include entry that named it. A path given
        // directly has no such place, so the message names the file itself.
        error(from.file.empty() ? Where{path, 1} : from, "cannot read " + path);
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        YAML::Node root = YAML::Load(ss.str());
        // Includes are followed inside this call, each through its own add_file with its own try
        // block, so a syntax error is blamed on the file that holds it.
        add_root(path, std::filesystem::path(path).parent_path(), root);
    } catch (const YAML::Exception& e) {
        error(Where{path, e.mark.is_null() ? 1 : e.mark.line + 1}, e.msg);
    }
}

void Compiler::add_text(const std::string& name, const std::string& text) {
    try {
        // A text has no directory of its own, so its includes are looked up from the working
        // directory.
        add_root(name, std::filesystem::path("."), YAML::Load(text));
    } catch (const YAML::Exception& e) {
        error(Where{name, e.mark.is_null() ? 1 : e.mark.line + 1}, e.msg);
    }
}

void Compiler::add_root(const std::string& name, const std::filesystem::path& dir, const YAML::Node& root) {
    Source s{name, dir, root};
    // An empty source loads as a null node and is accepted as one without any contents.
    if (root.IsNull()) return;
    if (!root.IsMap()) {
        error(where(s, root), "a source file is a map of trees, strings, images, free_images");
        return;
    }
    check_keys(s, root, {"include", "trees", "strings", "images", "free_images", "string_prefix"},
               "a source file");
    const YAML::Node& r = root;
    // The prefix of the generated string names: with help, a string named intro becomes
    // help_intro. A bad one is reported and the default str stays in force.
    if (YAML::Node p = r["string_prefix"]) {
        if (!p.IsScalar() || !is_identifier(p.Scalar()))
            error(where(s, p), "string_prefix: is a lower_snake_case identifier such as help");
        else
            s.string_prefix = p.Scalar();
    }
    // Stores a copy, so everything in s, the prefix included, must be settled before this line.
    sources_.push_back(s);
    if (YAML::Node inc = r["include"]) {
        if (!inc.IsSequence()) {
            error(where(s, inc), "include: is a list of file names");
            return;
        }
        for (const YAML::Node& f : inc) {
            if (!f.IsScalar()) {
                error(where(s, f), "include: is a list of file names");
                continue;
            }
            // The name is relative to the including file, not to the working directory. An
            // absolute name replaces dir, as the path operator / does.
            add_file((dir / f.Scalar()).string(), where(s, f));
        }
    }
}

// ------------------------------------------------------------ field readers

bool Compiler::get_int(const Source& s, const YAML::Node& n, long long lo, long long hi, long long* v) {
    // On a text that is no number *v keeps the caller's default. On a number outside the range *v
    // already holds it when false is returned; the recorded error then keeps run from writing the
    // binary.
    if (!n.IsScalar() || !parse_int(n.Scalar(), v)) {
        error(where(s, n), "a whole number is needed here");
        return false;
    }
    if (*v < lo || *v > hi) {
        error(where(s, n), n.Scalar() + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        return false;
    }
    return true;
}

bool Compiler::get_bool(const Source& s, const YAML::Node& n, bool* v) {
    // Only these lower-case spellings are accepted, and on anything else *v keeps its default.
    std::string t = n.IsScalar() ? n.Scalar() : "";
    if (t == "true" || t == "yes")
        *v = true;
    else if (t == "false" || t == "no")
        *v = false;
    else {
        error(where(s, n), "true or false is needed here");
        return false;
    }
    return true;
}

bool Compiler::get_text(const Source& s, const YAML::Node& n, std::string* cp850) {
    // A key with nothing behind it, such as "text:", is a null node and means the empty text.
    if (n.IsNull()) {
        cp850->clear();
        return true;
    }
    if (!n.IsScalar()) {
        error(where(s, n), "a text is needed here");
        return false;
    }
    std::string bad;
    // From here on one byte is one character, so the size() of the result is the character count
    // that the length checks use.
    if (!to_cp850(n.Scalar(), cp850, &bad)) {
        error(where(s, n), "\"" + bad + "\" is not in code page 850");
        return false;
    }
    // Texts are stored NUL-terminated by put_text, so a NUL inside would end the text early for a
    // reader.
    if (cp850->find('\0') != std::string::npos) {
        error(where(s, n), "a text may not hold a NUL character");
        return false;
    }
    return true;
}

bool Compiler::get_colour(const Source& s, const YAML::Node& n, int* v) {
    if (n.IsScalar()) {
        // Names are tried first, then a number from 0 to 15. The callers shift the result into a
        // four-bit field, so a larger value would spill into its neighbour.
        auto it = colour_names.find(n.Scalar());
        if (it != colour_names.end()) {
            *v = it->second;
            return true;
        }
    }
    long long c = 0;
    if (!get_int(s, n, 0, 15, &c)) return false;
    *v = int(c);
    return true;
}

bool Compiler::get_coord(const Source& s, const YAML::Node& n, uint16_t* word) {
    long long cells = 0, pixels = 0;
    std::string t = n.IsScalar() ? n.Scalar() : "";
    // The search starts at the second character so that a leading sign stays with the cells: in
    // "-3+4" it finds the plus at position 2 and reads cells -3, pixels 4.
    size_t sign = t.find_first_of("+-", 1);
    bool ok = false;
    if (sign == std::string::npos) {
        ok = parse_int(t, &cells);
    } else {
        std::string a = t.substr(0, sign), b = t.substr(sign + 1);
        // The pixel part must be bare digits, which keeps out a second sign as in "3+-4". An empty
        // part, as in "3+", is refused as well.
        ok = !b.empty() && b.find_first_not_of("0123456789") == std::string::npos && parse_int(a, &cells) &&
             parse_int(b, &pixels);
        // The sign was cut off with substr, so it is applied here: "10-2" gives cells 10, pixels
        // -2.
        if (t[sign] == '-') pixels = -pixels;
    }
    if (!ok) {
        error(where(s, n), "a position or size is cells, or \"cells+pixels\", \"cells-pixels\"");
        return false;
    }
    // Both parts are packed into one 16-bit word, so each has to fit a signed byte.
    if (cells < -128 || cells > 127 || pixels < -128 || pixels > 127) {
        error(where(s, n), "cells and pixels must each lie within -128..127");
        return false;
    }
    *word = fmt::coord_word(int(cells), int(pixels));
    return true;
}

// One character, or its code in code page 850 as a number of two or more
// digits ("24", "0x18").
bool Compiler::get_char(const Source& s, const YAML::Node& n, uint32_t* code) {
    std::string t;
    if (!get_text(s, n, &t)) return false;
    // One character is taken as itself even when it is a digit: "7" gives 55, its code, and not 7.
    // "24" has two characters and is read as the number 24.
    if (t.size() == 1) {
        *code = static_cast<unsigned char>(t[0]);
        return true;
    }
    long long v = 0;
    // IsScalar is needed here because get_text also accepts a null node, which leaves t empty and
    // has no number to parse.
    if (!n.IsScalar() || !parse_int(n.Scalar(), &v) || v < 0 || v > 255) {
        error(where(s, n), "char: is one character or its code 0..255");
        return false;
    }
    *code = uint32_t(v);
    return true;
}

bool Compiler::get_index(const Source& s, const YAML::Node& item, const char* key, int* v) {
    const YAML::Node& m = item;
    YAML::Node n = m[key];
    if (!n) {
        // A missing key has no line of its own, so the message points at the whole item.
        error(where(s, item), std::string("'") + key + ":' is missing");
        return false;
    }
    long long i = 0;
    if (!get_int(s, n, 0, max_index, &i)) return false;
    *v = int(i);
    return true;
}

void Compiler::check_keys(const Source& s, const YAML::Node& map, std::initializer_list<const char*> keys,
                          const char* what) {
    // Repeated keys are reported because a lookup by key yields one value and the other would be
    // dropped silently. The check does not stop the caller, who goes on with the keys it knows.
    std::set<std::string> seen;
    for (const auto& kv : map) {
        std::string k = kv.first.IsScalar() ? kv.first.Scalar() : "";
        bool known = false;
        for (const char* a : keys) known = known || k == a;
        if (!known)
            error(where(s, kv.first), "unknown key '" + k + "' in " + what);
        else if (!seen.insert(k).second)
            error(where(s, kv.first), "'" + k + ":' is given twice");
    }
}

template <typename T>
bool Compiler::claim(std::vector<T>& slots, int index, const Where& at, const char* what) {
    // Grows the vector with undefined slots, so entries can come in any index order and from
    // several sources. The slot at index is defined whenever the vector grows, so the last slot is
    // always defined, as check_gaps requires. Growing invalidates references to slots taken
    // earlier.
    if (int(slots.size()) <= index) slots.resize(index + 1);
    // The first definition stays in place; the caller skips the second one on false.
    if (slots[index].defined) {
        error(at, std::string(what) + " " + std::to_string(index) + " is defined twice (also at " +
                      slots[index].at.file + ":" + std::to_string(slots[index].at.line) + ")");
        return false;
    }
    slots[index].defined = true;
    slots[index].at = at;
    return true;
}

template <typename T>
void Compiler::check_gaps(const std::vector<T>& slots, const char* what) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].defined) continue;
        // A gap has no source line, so it is reported at the next defined slot. With slots 0 and 3
        // defined, 1 and 2 are each reported at the place of slot 3.
        size_t next = i + 1;
        while (!slots[next].defined) ++next;  // the last slot is always defined
        error(slots[next].at, std::string(what) + " " + std::to_string(i) + " is missing");
    }
}

// ------------------------------------------------------------ names

// Records prefix_name for the names header; a name is an identifier, given
// once per kind, and shadows nothing of abi/trap.h.
bool Compiler::add_name(const Source& s, const YAML::Node& n, const std::string& prefix, int value) {
    Where at = where(s, n);
    if (!n.IsScalar() || !is_identifier(n.Scalar())) {
        error(at, "name: is a lower_snake_case identifier, not '" + (n.IsScalar() ? n.Scalar() : "") + "'");
        return false;
    }
    // run adds tree_count, bits_count, img_count and str_count itself. Object prefixes such as
    // obj_main contain an underscore and get no count, so an object may be called count.
    if (n.Scalar() == "count" && prefix.find('_') == std::string::npos) {
        error(at, "the name 'count' is kept for the number of entries (" + prefix + "_count)");
        return false;
    }
    std::string id = prefix + "_" + n.Scalar();
    // Such a clash can arise from harmless parts: object text in tree boxed would become
    // obj_boxed_text.
    if (taken_names.count(id)) {
        error(at, "the name " + id + " is taken by abi/trap.h");
        return false;
    }
    // The full names are compared, not the parts: object c of tree a_b and object b_c of tree a
    // both give obj_a_b_c, and the second one is refused.
    auto it = name_index_.find(id);
    if (it != name_index_.end()) {
        const Name& first = names_[it->second];
        error(at, "the name " + id + " is used twice (also at " + first.file + ":" +
                      std::to_string(first.line) + ")");
        return false;
    }
    // The size is taken before the push below, so it is the position the new name will get.
    name_index_[id] = names_.size();
    names_.push_back(Name{id, value, at.file, at.line});
    // The header lists trees each followed by its objects, then strings,
    // bit images and free images, each by index.
    int tree = prefix == "tree" ? value : prefix.compare(0, 4, "obj_") == 0 ? current_tree_ : -1;
    int group = tree >= 0 ? 0 : prefix == "bits" ? 2 : prefix == "img" ? 3 : 1;
    // The tree's own name gets -1 as its last key and so comes before its object 0: tree 2 sorts
    // as {0, 2, -1} and its object 5 as {0, 2, 5}.
    name_order_.push_back({group, tree, prefix == "tree" ? -1 : value});
    return true;
}

void Compiler::sort_names() {
    // Positions are sorted instead of the names, because the keys are in the parallel vector
    // name_order_. That vector is not reordered, so this can be done once and no name may be added
    // afterwards.
    std::vector<size_t> order(names_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The stable sort keeps names with equal keys, such as two counts of the same value, in the
    // order they were added.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return name_order_[a] < name_order_[b]; });
    std::vector<Name> sorted;
    for (size_t i : order) sorted.push_back(names_[i]);
    names_ = sorted;
    // The positions it held no longer match names_, which is why check_expected_names has to run
    // before this.
    name_index_.clear();
}

// The other build of these sources gave its names these indices; a source
// set that numbers anything differently is refused.
void Compiler::check_expected_names() {
    // Without an expected list there is nothing to compare. Otherwise both directions are checked:
    // each name here must be in the list with the same index, and each name of the list must exist
    // here.
    if (!opt_.expected) return;
    std::map<std::string, int> theirs;
    for (const Name& n : *opt_.expected) theirs[n.id] = n.value;
    const std::string& from = opt_.expected_from;
    for (const Name& n : names_) {
        auto it = theirs.find(n.id);
        Where at{n.file, n.line};
        if (it == theirs.end())
            error(at, n.id + " is not in " + from + "; both builds must have the same names");
        else if (it->second != n.value)
            error(at, n.id + " is " + std::to_string(n.value) + " here but " + std::to_string(it->second) +
                          " in " + from + "; both builds must give it the same index");
    }
    for (const Name& n : *opt_.expected)
        if (!name_index_.count(n.id))
            error(Where{sources_.empty() ? from : sources_[0].name, 1},
                  from + " has " + n.id + ", which these sources lack");
}

// ------------------------------------------------------------ data area

uint32_t Compiler::put_text(const std::string& text, size_t room) {
    // Stores the text, zeros up to room, and a closing NUL, and returns the offset. "OK" with room
    // 5 takes 6 bytes; with room 0 it takes 3, as the text's own size is the minimum. Equal texts
    // are not shared, each call makes its own copy.
    uint32_t at = uint32_t(data_.size());
    data_.insert(data_.end(), text.begin(), text.end());
    data_.resize(at + std::max(room, text.size()) + 1, 0);
    return at;
}

// Pads data_ to a multiple of 4 before placing a bitmap. write() starts the data area at a
// multiple of 4 too, so the bits end up aligned in the finished file.
uint32_t Compiler::put_bits(const std::vector<uint8_t>& bits) {
    while (data_.size() % 4) data_.push_back(0);
    uint32_t at = uint32_t(data_.size());
    data_.insert(data_.end(), bits.begin(), bits.end());
    return at;
}

// Copies the bits into the data area, appends a record and returns its index, which is what
// Object::value and Slot::record hold.
int Compiler::add_image_record(const Bitmap& b, int x, int y, int colour) {
    ImageRec r;
    r.data = put_bits(b.bits);
    // Rows are whole 16-bit words: 17 pixels need two words, so (17 + 15) / 16 * 2 gives 4 bytes.
    r.width_bytes = int16_t((b.w + 15) / 16 * 2);
    r.height = int16_t(b.h);
    r.x = int16_t(x);
    r.y = int16_t(y);
    r.colour = int16_t(colour);
    images_.push_back(r);
    return int(images_.size()) - 1;
}

// ------------------------------------------------------------ images

bool Compiler::read_rows(const Source& s, const YAML::Node& rows, int w, int h, Bitmap* out) {
    if (!rows.IsSequence() || rows.size() == 0) {
        error(where(s, rows), "rows: is a list of pixel rows such as \"..XX..\"");
        return false;
    }
    // A negative size means the source gave none, and it is taken from the rows. A first row that
    // is no text gives 0, which the range check below refuses.
    if (w < 0) w = rows[0].IsScalar() ? int(rows[0].Scalar().size()) : 0;
    if (h < 0) h = int(rows.size());
    // Can fail only when h was given, as otherwise it was just set from the row count.
    if (int(rows.size()) != h) {
        error(where(s, rows),
              "the image has " + std::to_string(rows.size()) + " rows, not " + std::to_string(h));
        return false;
    }
    if (w <= 0 || w > 1024 || h > 1024) {
        error(where(s, rows), "an image is 1..1024 pixels wide and at most 1024 high");
        return false;
    }
    int stride = (w + 15) / 16 * 2;
    out->w = w;
    out->h = h;
    // Starts all clear, so only set pixels need writing and the padding at the end of each row
    // stays 0.
    out->bits.assign(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        const YAML::Node& row = rows[y];
        if (!row.IsScalar() || int(row.Scalar().size()) != w) {
            error(where(s, row),
                  "row " + std::to_string(y) + " is not " + std::to_string(w) + " pixels wide");
            return false;
        }
        const std::string& t = row.Scalar();
        // X and # set a pixel, any other character leaves it clear. With a stride of 4, x = 10 in
        // row 1 is byte 4 + 1 = 5 and mask 0x80 >> 2 = 0x20.
        for (int x = 0; x < w; ++x)
            if (t[x] == 'X' || t[x] == '#') out->bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    return true;
}

bool Compiler::read_bitmap(const Source& s, const YAML::Node& map, Bitmap* out) {
    const YAML::Node& m = map;
    // -1 tells read_rows that w: or h: was left out and should follow from the rows.
    long long w = -1, h = -1;
    if (m["w"] && !get_int(s, m["w"], 1, 1024, &w)) return false;
    if (m["h"] && !get_int(s, m["h"], 1, 1024, &h)) return false;
    if (!m["rows"]) {
        error(where(s, map), "'rows:' is missing");
        return false;
    }
    return read_rows(s, m["rows"], int(w), int(h), out);
}

void Compiler::read_images(const Source& s, const YAML::Node& list) {
    if (!list.IsSequence()) {
        error(where(s, list), "images: is a list");
        return;
    }
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) {
            error(where(s, item), "an image is a map");
            continue;
        }
        check_keys(s, item, {"i", "name", "w", "h", "colour", "x", "y", "rows"}, "an image");
        int i = 0;
        // The index is read before the slot is claimed, so a bad index claims nothing. An entry
        // without a valid, free index is skipped whole.
        if (!get_index(s, item, "i", &i) || !claim(image_defs_, i, where(s, item), "image")) continue;
        // The reference stays good for the rest of this round, because image_defs_ grows in claim
        // alone.
        ImageDef& d = image_defs_[i];
        long long x = 0, y = 0;
        if (item["x"]) get_int(s, item["x"], -32768, 32767, &x);
        if (item["y"]) get_int(s, item["y"], -32768, 32767, &y);
        d.x = int(x);
        d.y = int(y);
        if (item["colour"]) get_colour(s, item["colour"], &d.colour);
        // A refused name is not entered in image_names_, but the image can still be referred to by
        // its number.
        if (item["name"] && add_name(s, item["name"], "bits", i)) {
            d.name = item["name"].Scalar();
            image_names_[d.name] = i;
        }
        // The result can be ignored: a failure is already in the error list, and the slot stays
        // claimed so that no second message about a missing image follows.
        read_bitmap(s, item, &d.bitmap);
    }
}

bool Compiler::image_by_ref(const Source& s, const YAML::Node& ref, int* def) {
    long long n = 0;
    // A reference is a number or a name. The two cannot be confused, since an image name starts
    // with a letter. All images must have been read before this is called.
    if (ref.IsScalar() && parse_int(ref.Scalar(), &n)) {
        if (n < 0 || n >= int(image_defs_.size()) || !image_defs_[n].defined) {
            error(where(s, ref), "there is no image " + ref.Scalar());
            return false;
        }
        *def = int(n);
        return true;
    }
    auto it = ref.IsScalar() ? image_names_.find(ref.Scalar()) : image_names_.end();
    if (it == image_names_.end()) {
        error(where(s, ref), "there is no image named '" + (ref.IsScalar() ? ref.Scalar() : "") + "'");
        return false;
    }
    *def = it->second;
    return true;
}

void Compiler::read_free_images(const Source& s, const YAML::Node& list) {
    if (!list.IsSequence()) {
        error(where(s, list), "free_images: is a list");
        return;
    }
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) {
            error(where(s, item), "a free image is a map");
            continue;
        }
        check_keys(s, item, {"i", "name", "image", "w", "h", "colour", "x", "y", "rows"}, "a free image");
        int i = 0;
        if (!get_index(s, item, "i", &i) || !claim(free_images_, i, where(s, item), "free image")) continue;
        if (item["name"]) add_name(s, item["name"], "img", i);
        // A free image either borrows an entry of images: with its colour and position, or brings
        // its own rows.
        if (item["image"]) {
            int d = 0;
            if (!image_by_ref(s, item["image"], &d)) continue;
            const ImageDef& def = image_defs_[d];
            // Makes a new record with a second copy of the bits, so the free image and the named
            // image share nothing in the output.
            free_images_[i].record = add_image_record(def.bitmap, def.x, def.y, def.colour);
        } else {
            Bitmap b;
            int colour = 1;
            long long x = 0, y = 0;
            if (item["colour"]) get_colour(s, item["colour"], &colour);
            if (item["x"]) get_int(s, item["x"], -32768, 32767, &x);
            if (item["y"]) get_int(s, item["y"], -32768, 32767, &y);
            if (read_bitmap(s, item, &b))
                free_images_[i].record = add_image_record(b, int(x), int(y), colour);
        }
    }
}

// ------------------------------------------------------------ strings

void Compiler::read_strings(const Source& s, const YAML::Node& list) {
    if (!list.IsSequence()) {
        error(where(s, list), "strings: is a list");
        return;
    }
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) {
            error(where(s, item), "a string is a map such as {i: 3, text: \"...\"}");
            continue;
        }
        check_keys(s, item, {"i", "text", "args", "alert", "section", "digits", "name", "screen_200"},
                   "a string");
        int i = 0;
        if (!get_index(s, item, "i", &i) || !claim(strings_, i, where(s, item), "string")) continue;
        // The prefix comes from the source the string is in, so one string table can carry names
        // of several prefixes.
        if (item["name"]) add_name(s, item["name"], s.string_prefix, i);
        // Starts without an override; the variant is attached below once its shape has been
        // checked.
        View v{item, YAML::Node()};
        if (item["screen_200"]) {
            if (!item["screen_200"].IsMap())
                error(where(s, item["screen_200"]), "screen_200: is a map");
            else
                check_keys(s, item["screen_200"], {"text"}, "screen_200 of a string");
            // The keys of the variant are checked for each build, but its text is used for screen
            // 200 alone. A misspelt key is thus found whichever screen is compiled.
            if (opt_.screen == 200) v.over = item["screen_200"];
        }
        YAML::Node tn = v["text"];
        if (!tn) {
            error(where(s, item), "'text:' is missing");
            continue;
        }
        std::string text;
        if (!get_text(s, tn, &text)) continue;
        Where at = where(s, tn);
        if (int(text.size()) > max_string_chars)
            error(at, "the text has " + std::to_string(text.size()) + " characters; at most " +
                          std::to_string(max_string_chars) + " fit");
        // With args: the conversions in the text must match the listed kinds in order. Without it
        // the text is held to the rules for text that is not used as a format.
        if (YAML::Node args = item["args"]) {
            std::vector<std::string> expected;
            bool ok = args.IsSequence();
            if (ok)
                for (const YAML::Node& a : args) {
                    if (!a.IsScalar() || !arg_names.count(a.Scalar())) {
                        error(where(s, a), "an argument is one of s, c, d, u, x, ld, lu, lx");
                        ok = false;
                    } else {
                        expected.push_back(a.Scalar());
                    }
                }
            else
                error(where(s, args), "args: is a list such as [s, ld]");
            // After a bad argument the list is incomplete, so the comparison is left out rather
            // than adding a misleading second message.
            std::string why = ok ? check_conversions(text, expected) : "";
            if (!why.empty()) error(at, why);
        } else {
            std::string why = check_unformatted(text);
            if (!why.empty()) error(at, why);
        }
        // A text that begins with '[' is taken for an alert unless alert: says otherwise; alert:
        // true also forces the check on texts that do not look like one.
        bool alert = !text.empty() && text[0] == '[';
        if (item["alert"]) get_bool(s, item["alert"], &alert);
        if (alert) {
            std::string why = check_alert(text);
            if (!why.empty()) error(at, why);
        }
        if (YAML::Node sec = item["section"]) {
            SettingsName n{at, i, text, false};
            if (item["digits"]) get_bool(s, item["digits"], &n.digits);
            // The cast to unsigned char matters: code page 850 letters above 127 would be negative
            // where char is signed, and would then count as control characters.
            bool clean = !text.empty();
            for (char c : text)
                clean = clean && static_cast<unsigned char>(c) > ' ' && c != '=' && c != '[' && c != ']';
            if (!clean)
                error(at,
                      "a settings name is not empty and holds no blank, '=', '[', ']' or control character");
            if (!sec.IsScalar() || sec.Scalar().empty())
                error(where(s, sec), "section: is the name of a settings section");
            else
                settings_[sec.Scalar()].push_back(n);
        } else if (item["digits"]) {
            error(where(s, item["digits"]), "digits: belongs to a settings name (give section:)");
        }
        // Reached also after a failed check, which does no harm because run does not write the
        // binary once an error is recorded.
        strings_[i].offset = put_text(text, 0);
    }
}

// Within one section no form of a name may equal or be the ending of a form of another string:
// "Port" and "ComPort" clash, "Port" and "Ports" do not. Names in different sections are not
// compared.
void Compiler::check_settings_names() {
    for (const auto& [section, names] : settings_) {
        // Every form a name is used in, with the string it came from.
        std::vector<std::pair<std::string, const SettingsName*>> forms;
        for (const SettingsName& n : names) {
            // A name with digits: stands for ten: "Com" is compared as Com0 to Com9 and not as
            // "Com".
            if (n.digits)
                for (char d = '0'; d <= '9'; ++d) forms.push_back({n.name + d, &n});
            else
                forms.push_back({n.name, &n});
        }
        // Two names with digits can clash in ten forms at once. Remembering the pair of string
        // indices leaves one message for them.
        std::set<std::pair<int, int>> told;
        for (const auto& [a, na] : forms)
            for (const auto& [b, nb] : forms) {
                // A longer name cannot be the ending of a shorter one. Equal names pass this test
                // in both orders, so each of the two strings gets a message that points at the
                // other.
                if (na == nb || a.size() > b.size()) continue;
                if (b.compare(b.size() - a.size(), a.size(), a) != 0) continue;
                if (!told.insert({na->index, nb->index}).second) continue;
                std::string how = a.size() == b.size() ? " is the same as " : " ends with ";
                error(nb->at, "settings name \"" + b + "\"" + how + "\"" + a + "\" (string " +
                                  std::to_string(na->index) + ") of section '" + section + "'");
            }
    }
}

// ------------------------------------------------------------ trees

void Compiler::read_trees(const Source& s, const YAML::Node& list) {
    if (!list.IsSequence()) {
        error(where(s, list), "trees: is a list");
        return;
    }
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) {
            error(where(s, item), "a tree is a map such as {index: 2, name: ..., objects: [...]}");
            continue;
        }
        check_keys(s, item, {"index", "name", "objects"}, "a tree");
        int index = 0;
        if (!get_index(s, item, "index", &index) || !claim(trees_, index, where(s, item), "tree")) continue;
        YAML::Node objects = item["objects"];
        // The root may be given as a list of one object or directly as a map. More than one entry
        // is refused because a tree has a single root.
        if (objects && objects.IsSequence() && objects.size() != 1) {
            error(where(s, objects), "objects: holds the one root object (i: 0); others are its children");
            continue;
        }
        YAML::Node root = objects && objects.IsSequence() ? objects[0] : objects;
        if (!root || !root.IsMap()) {
            error(where(s, item), "'objects:' with the root object is missing");
            continue;
        }
        Tree& t = trees_[index];
        // Must come before read_object, whose names are sorted under this tree.
        current_tree_ = index;
        if (item["name"] && add_name(s, item["name"], "tree", index)) t.name = item["name"].Scalar();
        // Reads the root and, by recursion, all objects below it. finish_tree needs the complete
        // tree, as it looks for gaps and for the highest index.
        read_object(s, t, root, -1, 0);
        finish_tree(index, t);
    }
}

// Reads one object, stores it at its index and then reads its children. The parent is used to tell
// the root from the others; the link to the parent is written later from the children lists.
void Compiler::read_object(const Source& s, Tree& t, const YAML::Node& node, int parent, int depth) {
    if (!node.IsMap()) {
        error(where(s, node), "an object is a map");
        return;
    }
    if (depth > max_depth) {
        error(where(s, node), "objects are nested too deeply");
        return;
    }
    check_keys(s, node,
               {"i",   "type",  "ext", "flags", "state", "x",     "y",    "w",        "h",    "text",
                "len", "ftext", "box", "spec",  "icon",  "image", "user", "children", "name", "screen_200"},
               "an object");
    int i = 0;
    if (!get_index(s, node, "i", &i)) return;
    Where at = where(s, node);
    // Index 0 and the root belong together: write() places -1 in the link of the first object and
    // treats it as the top of the tree.
    if (parent < 0 && i != 0) {
        error(at, "the root object is object 0");
        return;
    }
    if (parent >= 0 && i == 0) {
        error(at, "object 0 is the root; a child needs another index");
        return;
    }
    // Index slots are claimed in a copy-free way: the vector may grow below.
    if (int(t.objects.size()) <= i) t.objects.resize(i + 1);
    // The first definition stays, and the children of the second one are not read.
    if (t.objects[i].defined) {
        error(at, "object " + std::to_string(i) + " is defined twice (also at " + t.objects[i].at.file + ":" +
                      std::to_string(t.objects[i].at.line) + ")");
        return;
    }
    // Built as a local and stored below, because a reference into the vector would not survive its
    // growth when children are read.
    Object o;
    o.defined = true;
    o.at = at;
    // The name is taken from the object itself, not through the view, so it cannot depend on the
    // screen.
    if (YAML::Node n = node["name"]) {
        if (t.name.empty())
            error(where(s, n), "a named object needs a named tree");
        else
            add_name(s, n, "obj_" + t.name, i);
    }

    View v{node, YAML::Node()};
    if (YAML::Node over = node["screen_200"]) {
        if (!over.IsMap()) {
            error(where(s, over), "screen_200: is a map");
        } else {
            // The keys i, name and children are absent from this list, so the variants of a tree
            // share its shape, indices and names and differ in looks, size and contents.
            check_keys(s, over,
                       {"type", "ext", "flags", "state", "x", "y", "w", "h", "text", "len", "ftext", "box",
                        "spec", "icon", "image", "user"},
                       "screen_200");
            if (opt_.screen == 200) v.over = over;
        }
    }

    YAML::Node type = v["type"];
    // Stays -1 when the type is missing or unknown. The object is then still stored, without a
    // spec, so that its children are read and its index does not count as missing.
    int base = -1;
    if (!type) {
        error(at, "'type:' is missing");
    } else if (type.IsScalar() && base_types.count(type.Scalar())) {
        base = base_types.at(type.Scalar());
    } else {
        long long n = 0;
        if (type.IsScalar() && parse_int(type.Scalar(), &n) && n >= obj_box && n <= obj_colour_icon)
            base = int(n);
        else
            error(where(s, type), "unknown object type '" + (type.IsScalar() ? type.Scalar() : "") + "'");
    }
    // Catches both spellings, as the name and the number lead to the same base.
    if (base == obj_colour_icon) {
        error(where(s, type), "colour icons are made by the program; a file holds icons (type icon)");
        base = -1;
    }
    int ext = 0;
    if (YAML::Node e = v["ext"]) {
        long long n = 0;
        if (e.IsScalar() && ext_types.count(e.Scalar()))
            ext = ext_types.at(e.Scalar());
        else if (get_int(s, e, 0, 255, &n))
            ext = int(n);
    }
    for (const char* key : {"flags", "state"}) {
        YAML::Node list = v[key];
        if (!list) continue;
        // Both lists go through the same loop, and the first letter of the key tells flags from
        // state.
        const auto& names = key[0] == 'f' ? flag_names : state_names;
        if (!list.IsSequence()) {
            error(where(s, list), std::string(key) + ": is a list of names");
            continue;
        }
        for (const YAML::Node& f : list) {
            auto it = f.IsScalar() ? names.find(f.Scalar()) : names.end();
            if (it == names.end()) {
                error(where(s, f), std::string("unknown ") + (key[0] == 'f' ? "flag" : "state") + " '" +
                                       (f.IsScalar() ? f.Scalar() : "") + "'");
                continue;
            }
            if (key[0] == 'f')
                o.flags |= uint16_t(it->second);
            else
                o.state |= uint16_t(it->second);
        }
    }
    // Takes the bit out again: the compiler sets it itself, and finish_tree reports a source that
    // claims it for any other than the highest index.
    if (o.flags & fl_last) {
        o.said_last = true;
        o.flags &= uint16_t(~fl_last);
    }
    uint16_t* coords[4] = {&o.x, &o.y, &o.w, &o.h};
    const char* names[4] = {"x", "y", "w", "h"};
    for (int k = 0; k < 4; ++k)
        if (YAML::Node c = v[names[k]]) get_coord(s, c, coords[k]);

    if (base >= 0) {
        // The base type goes in the low byte and the extended type in the high byte, so ext: radio
        // adds 0x0700. read_spec takes both apart again, so the type must be set before the call.
        o.type = uint16_t(base | (ext << 8));
        read_spec(s, o, v);
    }
    // Must happen before the children are read: a child that repeats this index then finds the
    // slot defined and is reported.
    t.objects[i] = o;

    if (YAML::Node kids = node["children"]) {
        if (!kids.IsSequence()) {
            error(where(s, kids), "children: is a list of objects");
            return;
        }
        std::vector<int> order;
        for (const YAML::Node& k : kids) {
            // The child's index is looked at before it is read. Only a child whose slot was free
            // and is defined afterwards joins the list; a duplicate would otherwise link an object
            // that belongs elsewhere in the tree.
            long long ci = -1;
            const YAML::Node& km = k;
            if (k.IsMap() && km["i"] && km["i"].IsScalar() && parse_int(km["i"].Scalar(), &ci) && ci > 0 &&
                ci <= max_index && (int(t.objects.size()) <= ci || !t.objects[ci].defined)) {
                read_object(s, t, k, i, depth + 1);
                if (int(t.objects.size()) > ci && t.objects[ci].defined) order.push_back(int(ci));
            } else {
                read_object(s, t, k, i, depth + 1);  // reports what is wrong
            }
        }
        // The slot is looked up anew by index, since reading the children may have moved the
        // vector.
        t.objects[i].children = order;
    }
}

// Turns the keys of the object's type into o.kind and o.value, adding records or data where the
// type needs them. On failure the message is already recorded and the object keeps what was set so
// far.
bool Compiler::read_spec(const Source& s, Object& o, const View& v) {
    int base = o.type & 0xFF;
    const char* keys[] = {"text", "len", "ftext", "box", "spec", "icon", "image", "user"};
    // Reports keys that belong to other types, since the branches below would pass over them
    // without a word. Reading goes on with the keys that do fit.
    for (const char* k : keys) {
        YAML::Node n = v[k];
        if (!n) continue;
        std::string key = k;
        bool fits = ((key == "text" || key == "len") && is_string_kind(base)) ||
                    (key == "ftext" && is_text_kind(base)) ||
                    ((key == "box" || key == "spec") && is_box_kind(base)) ||
                    (key == "icon" && base == obj_icon) || (key == "image" && base == obj_image) ||
                    (key == "user" && base == obj_user);
        if (!fits) error(where(s, n), "'" + key + ":' does not belong to an object of this type");
    }
    if ((o.flags & fl_editable) && !is_text_kind(base))
        error(o.at, "an editable field is an ftext or boxed_ftext object");

    if (is_string_kind(base)) {
        std::string text;
        long long len = 0;
        if (v["text"] && !get_text(s, v["text"], &text)) return false;
        if (v["len"] && !get_int(s, v["len"], 0, 4095, &len)) return false;
        // An empty text never exceeds len, so text: is present whenever its line is asked for
        // here.
        if (v["len"] && int(text.size()) > len)
            error(where(s, v["text"]), "the text has " + std::to_string(text.size()) +
                                           " characters but len: gives room for " + std::to_string(len));
        o.kind = Spec::text;
        // len: reserves space beyond the text: "Off" with len 10 takes 11 bytes with the closing
        // NUL.
        o.value = put_text(text, size_t(len));
        return true;
    }
    if (is_text_kind(base)) {
        YAML::Node f = v["ftext"];
        if (f && !f.IsMap()) {
            error(where(s, f), "ftext: is a map");
            return false;
        }
        // A missing ftext: is read as an empty map, so the object gets a record with all defaults
        // and still goes through the checks for editable fields.
        return read_ftext(s, o, f ? f : YAML::Node(YAML::NodeType::Map));
    }
    if (is_box_kind(base)) {
        if (v["spec"] && v["box"]) error(where(s, v["spec"]), "give box: or spec:, not both");
        if (YAML::Node raw = v["spec"]) {
            long long n = 0;
            // The range covers a 32-bit value written signed or unsigned: -1 and 0xFFFFFFFF give
            // the same bits.
            if (!get_int(s, raw, -2147483648LL, 0xFFFFFFFFLL, &n)) return false;
            o.value = uint32_t(n);
            return true;
        }
        YAML::Node b = v["box"];
        if (b && !b.IsMap()) {
            error(where(s, b), "box: is a map");
            return false;
        }
        // The kind stays raw here, because the packed box word is the spec itself and not an
        // offset.
        return read_box(s, base, b ? b : YAML::Node(YAML::NodeType::Map), &o.value);
    }
    if (base == obj_icon) {
        YAML::Node m = v["icon"];
        if (!m || !m.IsMap()) {
            error(o.at, "an icon needs an icon: map with its image and mask");
            return false;
        }
        return read_icon(s, o, m);
    }
    if (base == obj_image) {
        YAML::Node m = v["image"];
        if (!m) {
            error(o.at, "an image object needs image: (a name or an image map)");
            return false;
        }
        o.kind = Spec::image;
        // A map is an image of this object alone: it gets its own record behind the named ones.
        // Anything else is a reference to an entry of images:, which needs no new record.
        if (m.IsMap()) {
            check_keys(s, m, {"w", "h", "rows", "colour", "x", "y"}, "an image");
            Bitmap b;
            int colour = 1;
            long long x = 0, y = 0;
            const YAML::Node& mm = m;
            if (mm["colour"]) get_colour(s, mm["colour"], &colour);
            if (mm["x"]) get_int(s, mm["x"], -32768, 32767, &x);
            if (mm["y"]) get_int(s, mm["y"], -32768, 32767, &y);
            if (!read_bitmap(s, m, &b)) return false;
            o.value = uint32_t(add_image_record(b, int(x), int(y), colour));
            return true;
        }
        int d = 0;
        if (!image_by_ref(s, m, &d)) return false;
        o.value = uint32_t(d);  // named images are records 0..n-1
        return true;
    }
    if (base == obj_user) {
        long long parm = 0;
        YAML::Node u = v["user"];
        if (u) {
            if (!u.IsMap()) {
                error(where(s, u), "user: is a map such as {parm: 0}");
                return false;
            }
            check_keys(s, u, {"parm"}, "user");
            const YAML::Node& um = u;
            if (um["parm"] && !get_int(s, um["parm"], -2147483648LL, 0xFFFFFFFFLL, &parm)) return false;
        }
        // A user object gets a record even without user:, with 0 as its parm, because its spec
        // points at a record in either case.
        o.kind = Spec::user;
        users_.push_back(uint32_t(parm));
        o.value = uint32_t(users_.size() - 1);
        return true;
    }
    return true;
}

// Builds one text record with its three texts. The flags and the type of the object must be set
// already, since they decide which checks apply and which defaults are used.
bool Compiler::read_ftext(const Source& s, Object& o, const YAML::Node& map) {
    check_keys(s, map, {"text", "template", "valid", "font", "just", "colour", "thickness", "len"}, "ftext");
    const YAML::Node& m = map;
    std::string text, templ, valid;
    if (m["text"] && !get_text(s, m["text"], &text)) return false;
    if (m["template"] && !get_text(s, m["template"], &templ)) return false;
    if (m["valid"] && !get_text(s, m["valid"], &valid)) return false;
    int base = o.type & 0xFF, ext = o.type >> 8;
    TextRec r;
    if (YAML::Node f = m["font"]) {
        if (f.IsScalar() && f.Scalar() == "large")
            r.font = fmt::font_large;
        else if (f.IsScalar() && f.Scalar() == "small")
            r.font = fmt::font_small;
        else
            error(where(s, f), "font: is large or small");
    }
    if (YAML::Node j = m["just"]) {
        std::string t = j.IsScalar() ? j.Scalar() : "";
        if (t == "left")
            r.just = 0;
        else if (t == "right")
            r.just = 1;
        else if (t == "centre" || t == "center")
            r.just = 2;
        else
            error(where(s, j), "just: is left, right or centre");
    }
    r.colour = 0x1180;  // black text and border on white, text replaces
    // A map uses the keys of box: and keeps the low 16 bits of the packed word, so the char and
    // thickness parts fall away. An empty map gives 0x1100 and not 0x1180, because replace is off
    // by default in read_box.
    if (YAML::Node c = m["colour"]) {
        if (c.IsMap()) {
            uint32_t spec = 0;
            if (!read_box(s, obj_box, c, &spec)) return false;
            r.colour = uint16_t(spec);
        } else {
            long long n = 0;
            if (get_int(s, c, 0, 0xFFFF, &n)) r.colour = uint16_t(n);
        }
    }
    // Boxed types have a border one unit thick by default, the others none.
    long long thick = (base == obj_boxed_text || base == obj_boxed_ftext) ? 1 : 0;
    if (m["thickness"]) get_int(s, m["thickness"], -128, 127, &thick);
    r.thickness = int16_t(thick);

    // Each '_' in the template is one place to type in: "__:__" has 4.
    int places = int(std::count(templ.begin(), templ.end(), '_'));
    bool editable = (o.flags & fl_editable) != 0;
    // Without len: an editable field gets room for all its places even when its text is shorter;
    // for other fields the text alone decides.
    long long room = std::max<long long>(text.size(), editable ? places : 0);
    bool len_given = false;
    if (YAML::Node l = m["len"]) {
        if (!get_int(s, l, 0, 4095, &room)) return false;
        len_given = true;
    }
    Where at = m["template"] ? where(s, m["template"]) : o.at;
    // A value field may be editable without a template or validation characters, so it is left out
    // of these checks.
    if (editable && ext != ext_value) {
        if (places == 0) {
            error(at, "an editable field needs '_' places in its template");
        } else if (room < places) {
            error(where_or(s, m["len"], o.at), "the field holds " + std::to_string(room) +
                                                   " characters but its template has " +
                                                   std::to_string(places) + " places");
        }
        if (valid.empty()) {
            error(o.at, "an editable field needs its validation characters (valid:)");
        } else if (int(valid.size()) > places && places > 0) {
            error(where(s, m["valid"]), "more validation characters than the template has places");
        } else {
            // The last validation character is repeated for the remaining places: "9" with 4
            // places becomes "9999". The branches above have ruled out an empty text, so back()
            // has something to return.
            valid.resize(std::max<size_t>(valid.size(), size_t(places)), valid.back());
        }
        if (int(text.size()) > places && places > 0)
            error(where_or(s, m["text"], o.at),
                  "the text is longer than the field's " + std::to_string(places) + " places");
    }
    // Asked only when len: was given, as the derived room is never smaller than the text.
    if (len_given && int(text.size()) > room)
        error(where_or(s, m["text"], o.at), "the text has " + std::to_string(text.size()) +
                                                " characters but len: gives room for " +
                                                std::to_string(room));
    r.text = put_text(text, size_t(room));
    // The same sum that put_text uses for the space it takes, closing NUL included: the text "12"
    // with room 5 gives 6.
    r.text_len = int16_t(std::max<long long>(room, text.size()) + 1);
    r.templ = put_text(templ, 0);
    r.templ_len = int16_t(templ.size() + 1);
    r.valid = put_text(valid, 0);
    texts_.push_back(r);
    o.kind = Spec::ftext;
    o.value = uint32_t(texts_.size() - 1);
    return true;
}

// Packs a box into 32 bits: char in bits 24 to 31, thickness in 16 to 23, border colour in 12 to
// 15, text colour in 8 to 11, replace in bit 7, pattern in 4 to 6 and fill colour in 0 to 3. An
// empty map for a box gives 0x00011100. A negative thickness is stored as a signed byte, so -1
// becomes 0xFF.
bool Compiler::read_box(const Source& s, int type, const YAML::Node& map, uint32_t* spec) {
    check_keys(s, map,
               {"border_colour", "text_colour", "replace", "pattern", "fill_colour", "thickness", "char"},
               "box");
    const YAML::Node& m = map;
    int border = 1, text = 1, fill = 0;
    bool replace = false;
    // An ibox has no border unless thickness: asks for one; the other types start with 1.
    long long pattern = 0, thick = type == obj_ibox ? 0 : 1;
    if (m["border_colour"]) get_colour(s, m["border_colour"], &border);
    if (m["text_colour"]) get_colour(s, m["text_colour"], &text);
    if (m["fill_colour"]) get_colour(s, m["fill_colour"], &fill);
    if (m["replace"]) get_bool(s, m["replace"], &replace);
    if (m["pattern"]) get_int(s, m["pattern"], 0, 7, &pattern);
    if (m["thickness"]) get_int(s, m["thickness"], -128, 127, &thick);
    uint32_t ch = 0;
    if (YAML::Node c = m["char"]) get_char(s, c, &ch);
    *spec = uint32_t(border) << 12 | uint32_t(text) << 8 | (replace ? 0x80u : 0u) | uint32_t(pattern) << 4 |
            uint32_t(fill) | (uint32_t(uint8_t(int8_t(thick))) << 16) | ch << 24;
    return true;
}

// Reads mask and image, checks that they match, and adds one icon record. Nothing is put in the
// data area until both bitmaps have been read and compared.
bool Compiler::read_icon(const Source& s, Object& o, const YAML::Node& map) {
    check_keys(s, map,
               {"image", "mask", "text", "len", "char", "fg", "bg", "char_x", "char_y", "icon_x", "icon_y",
                "text_x", "text_y", "text_w", "text_h"},
               "icon");
    const YAML::Node& m = map;
    // Index 0 is the mask and 1 the image, in the order of the key names below.
    Bitmap planes[2];
    const char* which[2] = {"mask", "image"};
    for (int k = 0; k < 2; ++k) {
        YAML::Node n = m[which[k]];
        if (!n) {
            error(where(s, map), std::string("'") + which[k] + ":' is missing");
            return false;
        }
        if (n.IsSequence()) {
            // Rows given in place have no w: or h:, so the size follows from the rows.
            if (!read_rows(s, n, -1, -1, &planes[k])) return false;
        } else {
            int d = 0;
            if (!image_by_ref(s, n, &d)) return false;
            // A copy of the bitmap: an image used by several icons has its bits in the data area
            // once for each use.
            planes[k] = image_defs_[d].bitmap;
        }
    }
    // The record holds a single width and height for both bitmaps, so their sizes must agree.
    if (planes[0].w != planes[1].w || planes[0].h != planes[1].h) {
        error(where(s, map), "the icon's mask and image differ in size");
        return false;
    }
    IconRec r;
    r.mask = put_bits(planes[0].bits);
    r.image = put_bits(planes[1].bits);
    r.icon_w = int16_t(planes[1].w);
    r.icon_h = int16_t(planes[1].h);
    std::string text;
    long long len = 0;
    if (m["text"] && !get_text(s, m["text"], &text)) return false;
    if (m["len"] && !get_int(s, m["len"], 0, 4095, &len)) return false;
    if (m["len"] && int(text.size()) > len) error(where(s, m["text"]), "the label is longer than len:");
    r.text = put_text(text, size_t(len));
    int fg = 1, bg = 0;
    if (m["fg"]) get_colour(s, m["fg"], &fg);
    if (m["bg"]) get_colour(s, m["bg"], &bg);
    uint32_t ch = 0;
    if (YAML::Node c = m["char"]) get_char(s, c, &ch);
    // The text colour takes bits 12 to 15, the background 8 to 11 and the character the low byte:
    // black on white with 'A' gives 0x1041.
    r.char_word = uint16_t(fg << 12 | bg << 8 | ch);
    // Ties each key to its member, so that one loop reads all eight. A key left out or out of
    // range leaves its member at 0.
    struct {
        const char* key;
        int16_t* field;
    } nums[] = {{"char_x", &r.char_x}, {"char_y", &r.char_y}, {"icon_x", &r.icon_x}, {"icon_y", &r.icon_y},
                {"text_x", &r.text_x}, {"text_y", &r.text_y}, {"text_w", &r.text_w}, {"text_h", &r.text_h}};
    for (auto& n : nums) {
        long long val = 0;
        if (m[n.key] && get_int(s, m[n.key], -32768, 32767, &val)) *n.field = int16_t(val);
    }
    icons_.push_back(r);
    o.kind = Spec::icon;
    o.value = uint32_t(icons_.size() - 1);
    return true;
}

// The checks that need the whole tree: gaps, the place of 'last', and which base type, flags and
// relations the extended types demand. It ends by marking the last object.
void Compiler::finish_tree(int index, Tree& t) {
    std::string name = "tree " + std::to_string(index);
    int n = int(t.objects.size());
    for (int i = 0; i < n; ++i) {
        if (t.objects[i].defined) continue;
        // The search ends inside the vector because its last slot is defined: read_object grows it
        // just for an index that it then stores.
        int next = i + 1;
        while (!t.objects[next].defined) ++next;
        error(t.objects[next].at, "object " + std::to_string(i) + " of " + name + " is missing");
    }
    for (int i = 0; i < n; ++i) {
        Object& o = t.objects[i];
        if (!o.defined) continue;
        if (o.said_last && i != n - 1)
            error(o.at, "'last' belongs to the tree's highest index, object " + std::to_string(n - 1) +
                            " (the compiler sets it)");
        int base = o.type & 0xFF, ext = o.type >> 8;
        // Reports at the object of this round when the condition does not hold.
        auto need = [&](bool ok, const std::string& what) {
            if (!ok) error(o.at, what);
        };
        if (ext == ext_radio || ext == ext_check || ext == ext_help)
            need(base == obj_button, "radio buttons, check boxes and help buttons are buttons");
        if (ext == ext_scroller) need(base == obj_ibox, "a value scroller is an ibox");
        if (ext == ext_list) need(base == obj_string, "a list box is a string holding its parameter text");
        if (ext == ext_value) need(is_text_kind(base), "a value field is a text or ftext object");
        // Relies on the four codes from ext_step_fwd to ext_thumb being consecutive.
        if (ext >= ext_step_fwd && ext <= ext_thumb) {
            need(is_box_kind(base), "a scroll part is a box, ibox or boxchar");
            need((o.flags & fl_touch_exit) && !(o.flags & fl_exit),
                 "a scroll part has touch_exit and not exit");
        }
        // The last object has nothing behind it, while a list row must be followed by another
        // index.
        if (ext == ext_list_row) need(i != n - 1, "a list row may not be the tree's last object");
        // The rule is tested from the parent's side: each child of an object that is no track is
        // looked at, and a thumb among them is reported at its own line.
        if (ext != ext_track)
            for (int c : o.children)
                if ((t.objects[c].type >> 8) == ext_thumb)
                    error(t.objects[c].at, "a thumb is a child of a track");
    }
    // Set after the checks, on the highest index, whatever place that object has in the nesting.
    if (n > 0) t.objects[n - 1].flags |= fl_last;
}

// ------------------------------------------------------------ output

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

// Works out where each table begins, fills the header, then writes trees, tables, records and
// data. It expects a state without errors: all slots defined and at least a root object in each
// tree.
void Compiler::write(std::vector<uint8_t>* out) {
    size_t n_objects = 0;
    for (const Tree& t : trees_) n_objects += t.objects.size();
    // The areas follow one another in this order, each starting where the one before ends. The
    // three tables have 4 bytes per entry, and all positions count from the start of the file.
    size_t tree_table = fmt::header_size;
    size_t string_table = tree_table + 4 * trees_.size();
    size_t free_table = string_table + 4 * strings_.size();
    size_t objects = free_table + 4 * free_images_.size();
    size_t texts = objects + fmt::object_size * n_objects;
    size_t icons = texts + fmt::text_size * texts_.size();
    size_t images = icons + fmt::icon_size * icons_.size();
    size_t users = images + fmt::image_size * images_.size();
    // Rounded up to a multiple of 4, so 998 becomes 1000. put_bits aligns within data_, and that
    // carries over to the file only if the area itself starts aligned.
    size_t data = (users + fmt::user_size * users_.size() + 3) & ~size_t(3);
    size_t total = data + data_.size();
    // The header stores the start of each area in a 16-bit word, so all tables and records must
    // lie below 64 KiB. The data area behind them may be larger, as it is reached through 32-bit
    // offsets.
    if (data > 0xFFFF) {
        error(Where{sources_.empty() ? "" : sources_[0].name, 1},
              "the tables and records take " + std::to_string(data) + " bytes; at most 65535 fit");
        return;
    }
    if (trees_.size() > 0x7FFF || strings_.size() > 0x7FFF || free_images_.size() > 0x7FFF ||
        total > 0xFFFFFFFFu) {
        error(Where{sources_.empty() ? "" : sources_[0].name, 1}, "the resource is too large");
        return;
    }
    std::vector<uint8_t>& b = *out;
    // Zeroes the whole buffer and drops its old contents. Padding and the record fields that are
    // not written below rely on this and stay 0.
    b.assign(total, 0);
    uint16_t words[fmt::header_words] = {};
    words[fmt::w_magic] = fmt::magic;
    words[fmt::w_objects] = uint16_t(objects);
    words[fmt::w_texts] = uint16_t(texts);
    words[fmt::w_icons] = uint16_t(icons);
    words[fmt::w_images] = uint16_t(images);
    words[fmt::w_string_table] = uint16_t(string_table);
    words[fmt::w_users] = uint16_t(users);
    words[fmt::w_free_image_table] = uint16_t(free_table);
    words[fmt::w_data] = uint16_t(data);
    words[fmt::w_tree_table] = uint16_t(tree_table);
    // Counts the entries of images: and not all records; inline and free images come behind them
    // in the same table.
    words[fmt::w_image_count] = uint16_t(image_defs_.size());
    words[fmt::w_tree_count] = uint16_t(trees_.size());
    // The full size does not fit one word and is split in two: 70000 is 0x11170, so the low word
    // is 0x1170 and the high word 1.
    words[fmt::w_size_low] = uint16_t(total);
    words[fmt::w_size_high] = uint16_t(total >> 16);
    words[fmt::w_version] = fmt::version;
    words[fmt::w_string_count] = uint16_t(strings_.size());
    words[fmt::w_free_image_count] = uint16_t(free_images_.size());
    for (int i = 0; i < fmt::header_words; ++i) put16(b, 2 * i, words[i]);

    // Runs through all objects of all trees without a gap; the tree table notes where each tree
    // begins.
    size_t at = objects;
    for (size_t ti = 0; ti < trees_.size(); ++ti) {
        put32(b, tree_table + 4 * ti, uint32_t(at));
        const Tree& t = trees_[ti];
        for (size_t oi = 0; oi < t.objects.size(); ++oi, at += fmt::object_size) {
            const Object& o = t.objects[oi];
            // -1 stands for an object without children. With children 2, 5 and 7 the object stores
            // first 2 and last 7.
            int16_t first = -1, last = -1;
            if (!o.children.empty()) {
                first = int16_t(o.children.front());
                last = int16_t(o.children.back());
            }
            // The two bytes at offset 0 are the link to the next object, which is filled in after
            // the loop once the whole tree has its place.
            put16(b, at + 2, uint16_t(first));
            put16(b, at + 4, uint16_t(last));
            put16(b, at + 6, o.type);
            put16(b, at + 8, o.flags);
            put16(b, at + 10, o.state);
            // Relative values become file offsets here: a text adds the start of the data area,
            // the record kinds add the start of their table plus index times record size.
            uint32_t spec = o.value;
            switch (o.kind) {
            case Spec::raw: break;
            case Spec::text: spec = uint32_t(data + o.value); break;
            case Spec::ftext: spec = uint32_t(texts + fmt::text_size * o.value); break;
            case Spec::icon: spec = uint32_t(icons + fmt::icon_size * o.value); break;
            case Spec::image: spec = uint32_t(images + fmt::image_size * o.value); break;
            case Spec::user: spec = uint32_t(users + fmt::user_size * o.value); break;
            }
            put32(b, at + 12, spec);
            put16(b, at + 16, o.x);
            put16(b, at + 18, o.y);
            put16(b, at + 20, o.w);
            put16(b, at + 22, o.h);
        }
        // Links: the root ends with -1, each child leads to its next sibling
        // and the last one back to its parent.
        size_t base = at - fmt::object_size * t.objects.size();
        put16(b, base, uint16_t(-1));
        for (size_t oi = 0; oi < t.objects.size(); ++oi) {
            const std::vector<int>& kids = t.objects[oi].children;
            for (size_t k = 0; k < kids.size(); ++k) {
                // With children 2 and 5 of object 0, object 2 links to 5 and object 5 links back
                // to 0, so a walk can climb up without a parent field.
                uint16_t link = uint16_t(k + 1 < kids.size() ? kids[k + 1] : int(oi));
                put16(b, base + fmt::object_size * kids[k], link);
            }
        }
    }
    for (size_t i = 0; i < strings_.size(); ++i)
        put32(b, string_table + 4 * i, uint32_t(data + strings_[i].offset));
    for (size_t i = 0; i < free_images_.size(); ++i)
        put32(b, free_table + 4 * i,
              uint32_t(images + fmt::image_size * std::max(0, free_images_[i].record)));
    // The fields at offsets 14 and 20 of a text record are not written and stay 0.
    for (size_t i = 0; i < texts_.size(); ++i) {
        const TextRec& r = texts_[i];
        size_t p = texts + fmt::text_size * i;
        put32(b, p, uint32_t(data + r.text));
        put32(b, p + 4, uint32_t(data + r.templ));
        put32(b, p + 8, uint32_t(data + r.valid));
        put16(b, p + 12, uint16_t(r.font));
        put16(b, p + 16, uint16_t(r.just));
        put16(b, p + 18, r.colour);
        put16(b, p + 22, uint16_t(r.thickness));
        put16(b, p + 24, uint16_t(r.text_len));
        put16(b, p + 26, uint16_t(r.templ_len));
    }
    for (size_t i = 0; i < icons_.size(); ++i) {
        const IconRec& r = icons_[i];
        size_t p = icons + fmt::icon_size * i;
        put32(b, p, uint32_t(data + r.mask));
        put32(b, p + 4, uint32_t(data + r.image));
        put32(b, p + 8, uint32_t(data + r.text));
        // The character word leads the array so that the eleven 16-bit fields behind the three
        // offsets can be written by one loop, at record offsets 12 to 32.
        const int16_t f[11] = {int16_t(r.char_word),
                               r.char_x,
                               r.char_y,
                               r.icon_x,
                               r.icon_y,
                               r.icon_w,
                               r.icon_h,
                               r.text_x,
                               r.text_y,
                               r.text_w,
                               r.text_h};
        for (int k = 0; k < 11; ++k) put16(b, p + 12 + 2 * k, uint16_t(f[k]));
    }
    for (size_t i = 0; i < images_.size(); ++i) {
        const ImageRec& r = images_[i];
        size_t p = images + fmt::image_size * i;
        put32(b, p, uint32_t(data + r.data));
        const int16_t f[5] = {r.width_bytes, r.height, r.x, r.y, r.colour};
        for (int k = 0; k < 5; ++k) put16(b, p + 4 + 2 * k, uint16_t(f[k]));
    }
    // The parm goes to offset 4 of the record; the first four bytes stay 0.
    for (size_t i = 0; i < users_.size(); ++i) put32(b, users + fmt::user_size * i + 4, users_[i]);
    std::copy(data_.begin(), data_.end(), b.begin() + long(data));
}

bool Compiler::run(std::vector<uint8_t>* out) {
    // The count from the constructor, not the present one, so errors from loading the sources also
    // make run fail.
    const size_t before = first_error_;
    // Images first: trees and free images refer to them by name.
    for (const Source& s : sources_) {
        const YAML::Node& r = s.root;
        if (r["images"]) read_images(s, r["images"]);
    }
    check_gaps(image_defs_, "image");
    // Gives each entry of images: the record of the same index, with an empty one for a gap. It
    // must run before trees and free images are read, as those append records of their own.
    for (ImageDef& d : image_defs_)
        if (d.defined)
            add_image_record(d.bitmap, d.x, d.y, d.colour);
        else
            images_.push_back(ImageRec{});
    // One source after another; names and indices are shared by all of them, so a tree may use an
    // image that another source defines.
    for (const Source& s : sources_) {
        const YAML::Node& r = s.root;
        if (r["strings"]) read_strings(s, r["strings"]);
        if (r["trees"]) read_trees(s, r["trees"]);
        if (r["free_images"]) read_free_images(s, r["free_images"]);
    }
    // Gaps can be judged only now, since a later source may fill the indices an earlier one left
    // out.
    check_gaps(strings_, "string");
    check_gaps(trees_, "tree");
    check_gaps(free_images_, "free image");
    check_settings_names();
    // Counts of the kinds the program walks whole.
    Where first{sources_.empty() ? "" : sources_[0].name, 1};
    auto add_count = [&](const char* id, size_t n) {
        // A kind without entries gets no constant at all, not one with the value 0.
        if (!n) return;
        name_index_[id] = names_.size();
        names_.push_back(Name{id, int(n), first.file, first.line});
        // Group 4 puts the counts behind all other names, ordered by value: tree_count 3 comes
        // after bits_count 1.
        name_order_.push_back({4, 0, int(n)});
    };
    add_count("tree_count", trees_.size());
    add_count("bits_count", image_defs_.size());
    add_count("img_count", free_images_.size());
    // The count of strings is named only when all sources use the default prefix; one source with
    // another prefix leaves str_count out.
    bool plain_strings = true;
    for (const Source& s : sources_) plain_strings = plain_strings && s.string_prefix == "str";
    if (plain_strings) add_count("str_count", strings_.size());
    // Has to come after the counts are added, as they are compared too, and before sort_names,
    // which clears the index it searches.
    check_expected_names();
    sort_names();
    // With any error the output buffer is left untouched.
    if (errors_->size() != before) return false;
    write(out);
    // write can add errors of its own when the result is too large, so the count is compared
    // again.
    return errors_->size() == before;
}

}  // namespace

bool compile_files(const std::vector<std::string>& paths, const Options& o, std::vector<uint8_t>* out,
                   std::vector<std::string>* errors, std::vector<Name>* names) {
    Compiler c(o, errors);
    // The empty Where marks a path that no include entry named. A path given twice, or also
    // included by another file, is read once.
    for (const std::string& p : paths) c.add_file(p, Where{});
    bool ok = c.run(out);
    // The names are handed out on failure too, so a caller should look at the result before using
    // them.
    if (names) *names = c.names_;
    return ok;
}

bool compile_texts(const std::vector<SourceText>& sources, const Options& o, std::vector<uint8_t>* out,
                   std::vector<std::string>* errors, std::vector<Name>* names) {
    Compiler c(o, errors);
    for (const SourceText& s : sources) c.add_text(s.name, s.text);
    bool ok = c.run(out);
    if (names) *names = c.names_;
    return ok;
}

// Writes one constant per line in the order of names. parse_names_header recognises exactly this
// form, so a change to the line layout must be made in both functions.
std::string names_header(const std::vector<Name>& names, const std::vector<std::string>& includes) {
    std::string h =
        "// Generated by tolbern-rsc from the resource sources: the code names of\n"
        "// trees, objects, strings and images and the indices they stand for.\n"
        "#pragma once\n\n#include <cstdint>\n";
    for (const std::string& i : includes) h += "#include \"" + i + "\"\n";
    h += "\n";
    for (const Name& n : names) h += "constexpr int16_t " + n.id + " = " + std::to_string(n.value) + ";\n";
    return h;
}

// Reads back what names_header writes. Lines that do not start with the lead text are skipped, so
// comments and includes do no harm. Only id and value are filled in; the header does not say which
// source a name came from.
std::vector<Name> parse_names_header(const std::string& text) {
    std::vector<Name> out;
    std::istringstream in(text);
    std::string line;
    const std::string lead = "constexpr int16_t ";
    while (std::getline(in, line)) {
        if (line.compare(0, lead.size(), lead) != 0) continue;
        size_t eq = line.find(" = ", lead.size());
        if (eq == std::string::npos) continue;
        Name n;
        n.id = line.substr(lead.size(), eq - lead.size());
        // atoi stops at the semicolon: "constexpr int16_t tree_main = 2;" gives the id tree_main
        // and the value 2. The + 3 steps over " = ".
        n.value = std::atoi(line.c_str() + eq + 3);
        out.push_back(n);
    }
    return out;
}

}  // namespace rsc
