// Walks the inventory of the shipped resource files: every tree, object,
// free string and help string the program names must be there with the kind
// the program expects, in TOLBERN.RSC and TOLBERN2.RSC alike, and the help
// file must hold every context help and alert with the right conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "res/loader.h"
#include "resource_names.h"

namespace {

// Returns the whole file as raw bytes; binary mode keeps newline bytes unchanged. A file that
// cannot be opened gives an empty vector and no error, because the stream iterator is then at its
// end from the start. The callers therefore test the size, or load the bytes, before they index
// into them.
std::vector<uint8_t> read_share_file(const char* name) {
    const char* dir = std::getenv("TB_SHARE_DIR");
    // TB_SHARE_DIR, when set, replaces the build folder's share directory. TB_BINARY_DIR has to be
    // a string literal macro, since it is joined to the next literal at compile time.
    std::string path = std::string(dir ? dir : TB_BINARY_DIR "/share/tolbern") + "/" + name;
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ------------------------------------------------------------ object kinds

enum class Kind {
    any,       // exists
    box_like,  // box, invisible box or box character
    text_out,  // a formatted-text kind whose buffer the program writes
    edit,      // an editable formatted text
    string,    // a string (menu entry, caption)
    title,     // a menu title
    button,    // a plain button
    check,     // a program-drawn check box
    radio,     // a program-drawn radio button
    list,      // a list-box container
    // Recognised by the value 18 in the high byte of the type alone; the basic kind in the low
    // byte is left open.
    rows_box,
    // Recognised by 19 in the high byte of the type, again whatever the low byte is.
    row,
    scroller,  // a value-scroller container
    value,     // the value field of a scroller
};

// One line of the inventory. tree and obj are plain indices, obj counting within its tree, so a
// renumbered object is caught when the kind found at that index no longer matches.
struct Expect {
    int tree;
    int obj;
    Kind kind;
    // Tested as a subset: an object may carry more flags than these, so 0 demands nothing.
    uint16_t flags;  // flags that must be set
    // The record's text_len counts the closing NUL, so 11 here asks for a text_len of at least 12.
    // A value of 0 switches the length test off.
    int min_len;     // room the program needs in the text buffer, NUL not counted
};

// Short forms that keep the table below readable. They are bit masks and are combined with |.
constexpr uint16_t SEL = fl_selectable, DEF = fl_default, EXIT = fl_exit, EDIT = fl_editable,
                   RADIO = fl_radio, TOUCH = fl_touch_exit, HID = fl_hidden, CAN = fl_cancel;
// The three button patterns of the dialogs: the default button, the cancel button, and a button
// that ends the dialog without being either.
constexpr uint16_t GO = SEL | EXIT | DEF, STOP = SEL | EXIT | CAN, BTN = SEL | EXIT;

// Counters are printed with "%ld" and thousands separators where the
// program uses format_size: up to "-2,147,483,648" (14 characters).
constexpr int size_text = 14;

// A tree and one of its objects, by their code names.
#define OBJ(tree, object) tree_##tree, obj_##tree##_##object

// OBJ pastes names, so OBJ(menu, quit) becomes tree_menu, obj_menu_quit, and the two initialise
// the fields tree and obj. A name absent from the header fails at compile time. Pasting also lets
// C++ keywords such as delete serve as object names. The order of the lines has no effect on the
// test; they are grouped by dialog for the reader.
const Expect inventory[] = {
    // Tree 0, the menu bar: titles and entries.
    {OBJ(menu, title_tolbern), Kind::title, 0, 0},
    {OBJ(menu, title_file), Kind::title, 0, 0},
    {OBJ(menu, title_options), Kind::title, 0, 0},
    {OBJ(menu, title_view), Kind::title, 0, 0},
    {OBJ(menu, title_help), Kind::title, 0, 0},
    {OBJ(menu, about), Kind::string, 0, 0},
    {OBJ(menu, new_window), Kind::string, 0, 0},
    {OBJ(menu, new_folder), Kind::string, 0, 0},
    {OBJ(menu, file_rule_1), Kind::string, 0, 0},
    {OBJ(menu, open), Kind::string, 0, 0},
    {OBJ(menu, view_file), Kind::string, 0, 0},
    {OBJ(menu, find_files), Kind::string, 0, 0},
    {OBJ(menu, file_rule_2), Kind::string, 0, 0},
    {OBJ(menu, copy_to_other), Kind::string, 0, 0},
    {OBJ(menu, delete), Kind::string, 0, 0},
    {OBJ(menu, information), Kind::string, 0, 0},
    {OBJ(menu, password), Kind::string, 0, 0},
    {OBJ(menu, text_editor), Kind::string, 0, 0},
    {OBJ(menu, file_rule_3), Kind::string, 0, 0},
    {OBJ(menu, format_disk), Kind::string, 0, 0},
    {OBJ(menu, quit), Kind::string, 0, 0},
    {OBJ(menu, icon), Kind::string, 0, 0},
    {OBJ(menu, options_rule_1), Kind::string, 0, 0},
    {OBJ(menu, preferences), Kind::string, 0, 0},
    {OBJ(menu, desktop_picture), Kind::string, 0, 0},
    {OBJ(menu, screen_saver), Kind::string, 0, 0},
    {OBJ(menu, default_password), Kind::string, 0, 0},
    {OBJ(menu, colour_schemes), Kind::string, 0, 0},
    {OBJ(menu, save_settings), Kind::string, 0, 0},
    {OBJ(menu, options_rule_2), Kind::string, 0, 0},
    {OBJ(menu, task_settings), Kind::string, 0, 0},
    {OBJ(menu, task_list), Kind::string, 0, 0},
    {OBJ(menu, options_rule_3), Kind::string, 0, 0},
    {OBJ(menu, command_prompt), Kind::string, 0, 0},
    {OBJ(menu, close), Kind::string, 0, 0},
    {OBJ(menu, full_size), Kind::string, 0, 0},
    {OBJ(menu, read_again), Kind::string, 0, 0},
    {OBJ(menu, view_rule_1), Kind::string, 0, 0},
    {OBJ(menu, split), Kind::string, 0, 0},
    {OBJ(menu, as_text), Kind::string, 0, 0},
    {OBJ(menu, as_icons), Kind::string, 0, 0},
    {OBJ(menu, view_rule_2), Kind::string, 0, 0},
    {OBJ(menu, sort_name), Kind::string, 0, 0},
    {OBJ(menu, sort_type), Kind::string, 0, 0},
    {OBJ(menu, sort_size), Kind::string, 0, 0},
    {OBJ(menu, sort_date), Kind::string, 0, 0},
    {OBJ(menu, view_rule_3), Kind::string, 0, 0},
    {OBJ(menu, mask), Kind::string, 0, 0},
    {OBJ(menu, start_saver), Kind::string, 0, 0},
    {OBJ(menu, guide_mouse), Kind::string, 0, 0},
    {OBJ(menu, guide_keyboard), Kind::string, 0, 0},
    {OBJ(menu, guide_panels), Kind::string, 0, 0},
    {OBJ(menu, guide_files), Kind::string, 0, 0},
    // Banner and information dialog.
    {OBJ(about, ok), Kind::button, GO, 0},
    {OBJ(about_low, ok), Kind::button, GO, 0},
    // File, drive, folder and parent information.
    {OBJ(file_information, name), Kind::edit, EDIT, 11},
    {OBJ(file_information, size), Kind::text_out, 0, size_text},
    {OBJ(file_information, date), Kind::text_out, 0, 10},
    {OBJ(file_information, time), Kind::text_out, 0, 9},
    {OBJ(file_information, read_and_write), Kind::radio, SEL | RADIO, 0},
    {OBJ(file_information, read_only), Kind::radio, SEL | RADIO, 0},
    {OBJ(file_information, cancel), Kind::button, STOP, 0},
    {OBJ(file_information, ok), Kind::button, GO, 0},
    {OBJ(drive_information, drive_letter), Kind::text_out, 0, 1},
    {OBJ(drive_information, volume_label), Kind::text_out, 0, 11},
    {OBJ(drive_information, folder_count), Kind::text_out, 0, size_text},
    {OBJ(drive_information, file_count), Kind::text_out, 0, size_text},
    {OBJ(drive_information, bytes_in_files), Kind::text_out, 0, size_text},
    {OBJ(drive_information, bytes_free), Kind::text_out, 0, size_text},
    {OBJ(drive_information, close), Kind::button, GO, 0},
    {OBJ(folder_information, name), Kind::edit, EDIT, 11},
    {OBJ(folder_information, date), Kind::text_out, 0, 10},
    {OBJ(folder_information, time), Kind::text_out, 0, 9},
    {OBJ(folder_information, folder_count), Kind::text_out, 0, size_text},
    {OBJ(folder_information, file_count), Kind::text_out, 0, size_text},
    {OBJ(folder_information, bytes_in_files), Kind::text_out, 0, size_text},
    {OBJ(folder_information, cancel), Kind::button, STOP, 0},
    {OBJ(folder_information, ok), Kind::button, GO, 0},
    {OBJ(parent_information, ok), Kind::button, GO, 0},
    // Parameters, drive-tree progress, copy, delete, name conflict, new folder.
    {OBJ(program_parameters, program_name), Kind::text_out, 0, 11},
    {OBJ(program_parameters, parameters), Kind::edit, EDIT, 60},
    {OBJ(program_parameters, cancel), Kind::button, STOP, 0},
    {OBJ(program_parameters, start), Kind::button, GO, 0},
    {OBJ(folder_scan, folder_count), Kind::text_out, 0, 11},
    {OBJ(copy_count, folder_count), Kind::text_out, 0, 11},
    {OBJ(copy_count, file_count), Kind::text_out, 0, 11},
    {OBJ(copy_count, cancel), Kind::button, STOP, 0},
    {OBJ(copy_count, copy), Kind::button, GO, 0},
    {OBJ(delete_count, file_count), Kind::text_out, 0, 11},
    {OBJ(delete_count, folder_count), Kind::text_out, 0, 11},
    {OBJ(delete_count, cancel), Kind::button, STOP, 0},
    {OBJ(delete_count, delete), Kind::button, GO, 0},
    {OBJ(name_conflict, source_name), Kind::text_out, 0, 11},
    {OBJ(name_conflict, new_name), Kind::edit, EDIT, 11},
    {OBJ(name_conflict, stop), Kind::button, STOP, 0},
    {OBJ(name_conflict, skip), Kind::button, BTN, 0},
    {OBJ(name_conflict, go_on), Kind::button, GO, 0},
    {OBJ(new_folder, name), Kind::edit, EDIT, 11},
    {OBJ(new_folder, cancel), Kind::button, STOP, 0},
    {OBJ(new_folder, make), Kind::button, GO, 0},
    // The format utility's nine output lines of 67 characters.
    {OBJ(format_output, line_1), Kind::text_out, 0, 67},
    {OBJ(format_output, line_2), Kind::text_out, 0, 67},
    {OBJ(format_output, line_3), Kind::text_out, 0, 67},
    {OBJ(format_output, line_4), Kind::text_out, 0, 67},
    {OBJ(format_output, line_5), Kind::text_out, 0, 67},
    {OBJ(format_output, line_6), Kind::text_out, 0, 67},
    {OBJ(format_output, line_7), Kind::text_out, 0, 67},
    {OBJ(format_output, line_8), Kind::text_out, 0, 67},
    {OBJ(format_output, line_9), Kind::text_out, 0, 67},
    // Preferences, mask, open with.
    {OBJ(preferences, confirm_delete), Kind::check, SEL, 0},
    {OBJ(preferences, confirm_copy), Kind::check, SEL, 0},
    {OBJ(preferences, confirm_replace), Kind::check, SEL, 0},
    {OBJ(preferences, save_on_exit), Kind::check, SEL, 0},
    {OBJ(preferences, sound), Kind::check, SEL, 0},
    {OBJ(preferences, menus_on_click), Kind::check, SEL, 0},
    {OBJ(preferences, speed_1), Kind::radio, SEL | RADIO, 0},
    {OBJ(preferences, speed_2), Kind::radio, SEL | RADIO, 0},
    {OBJ(preferences, speed_3), Kind::radio, SEL | RADIO, 0},
    {OBJ(preferences, speed_4), Kind::radio, SEL | RADIO, 0},
    {OBJ(preferences, speed_5), Kind::radio, SEL | RADIO, 0},
    {OBJ(preferences, cancel), Kind::button, STOP, 0},
    {OBJ(preferences, ok), Kind::button, GO, 0},
    {OBJ(mask, masks), Kind::edit, EDIT, 64},
    {OBJ(mask, cancel), Kind::button, STOP, 0},
    {OBJ(mask, ok), Kind::button, GO, 0},
    {OBJ(open_with, program_name), Kind::edit, EDIT, 11},
    {OBJ(open_with, program_folder), Kind::edit, EDIT, 64},
    {OBJ(open_with, cancel), Kind::button, STOP, 0},
    {OBJ(open_with, start), Kind::button, GO, 0},
    // Passwords: eight characters.
    {OBJ(default_password, password), Kind::edit, EDIT, 8},
    {OBJ(default_password, remove), Kind::button, BTN, 0},
    {OBJ(default_password, cancel), Kind::button, STOP, 0},
    {OBJ(default_password, set), Kind::button, GO, 0},
    {OBJ(file_password, file_name), Kind::text_out, 0, 11},
    {OBJ(file_password, password), Kind::edit, EDIT, 8},
    {OBJ(file_password, protect_delete), Kind::radio, SEL | RADIO, 0},
    {OBJ(file_password, protect_change), Kind::radio, SEL | RADIO, 0},
    {OBJ(file_password, protect_read), Kind::radio, SEL | RADIO, 0},
    {OBJ(file_password, cancel), Kind::button, STOP, 0},
    {OBJ(file_password, set), Kind::button, GO, 0},
    {OBJ(file_password, remove), Kind::button, BTN, 0},
    {OBJ(folder_password, folder_name), Kind::text_out, 0, 11},
    {OBJ(folder_password, password), Kind::edit, EDIT, 8},
    {OBJ(folder_password, remove), Kind::button, BTN, 0},
    {OBJ(folder_password, cancel), Kind::button, STOP, 0},
    {OBJ(folder_password, set), Kind::button, GO, 0},
    // Colour schemes: four sample areas, a list of six rows of 39 characters.
    {OBJ(colour_schemes, sample_back), Kind::box_like, 0, 0},
    {OBJ(colour_schemes, sample_control), Kind::box_like, 0, 0},
    {OBJ(colour_schemes, sample_text), Kind::text_out, 0, 0},
    {OBJ(colour_schemes, sample_highlight), Kind::text_out, 0, 0},
    {OBJ(colour_schemes, list), Kind::list, 0, 0},
    {OBJ(colour_schemes, list_rows), Kind::rows_box, 0, 0},
    {OBJ(colour_schemes, row_1), Kind::row, 0, 0},
    {OBJ(colour_schemes, row_2), Kind::row, 0, 0},
    {OBJ(colour_schemes, row_3), Kind::row, 0, 0},
    {OBJ(colour_schemes, row_4), Kind::row, 0, 0},
    {OBJ(colour_schemes, row_5), Kind::row, 0, 0},
    {OBJ(colour_schemes, row_6), Kind::row, 0, 0},
    {OBJ(colour_schemes, cancel), Kind::button, STOP, 0},
    {OBJ(colour_schemes, ok), Kind::button, GO, 0},
    // Find files.
    {OBJ(find_files, pattern), Kind::edit, EDIT, 11},
    {OBJ(find_files, drive), Kind::edit, EDIT, 1},
    {OBJ(find_files, list), Kind::list, 0, 0},
    {OBJ(find_files, row_1), Kind::row, 0, 0},
    {OBJ(find_files, cancel), Kind::button, STOP, 0},
    {OBJ(find_files, go_to), Kind::button, BTN, 0},
    {OBJ(find_files, search), Kind::button, BTN, 0},
    // Task list and task settings.
    {OBJ(task_list, memory_share), Kind::text_out, 0, 4},
    {OBJ(task_list, memory_amount), Kind::text_out, 0, 7},
    {OBJ(task_list, list), Kind::list, 0, 0},
    {OBJ(task_list, switch_to), Kind::button, BTN, 0},
    {OBJ(task_list, close_task), Kind::button, BTN, 0},
    {OBJ(task_list, new_task), Kind::button, BTN, 0},
    {OBJ(task_list, leave), Kind::button, BTN, 0},
    {OBJ(task_settings, task_switching), Kind::check, SEL, 0},
    {OBJ(task_settings, allowance_max), Kind::text_out, 0, 6},
    {OBJ(task_settings, allowance), Kind::scroller, 0, 0},
    {OBJ(task_settings, allowance_value), Kind::value, SEL | EXIT, 6},
    {OBJ(task_settings, cancel), Kind::button, STOP, 0},
    {OBJ(task_settings, ok), Kind::button, GO, 0},
    // Password prompt: the item path gets " %s " with a path of up to 255.
    {OBJ(password_prompt, password), Kind::edit, EDIT, 8},
    {OBJ(password_prompt, cancel), Kind::button, STOP, 0},
    {OBJ(password_prompt, ok), Kind::button, GO, 0},
    {OBJ(password_prompt, item_path), Kind::text_out, 0, 257},
    // Find-files progress: 16-bit counters.
    {OBJ(find_progress, folder_count), Kind::text_out, 0, 6},
    {OBJ(find_progress, file_count), Kind::text_out, 0, 6},
    // Help-menu guides: the start object is an exit button.
    {OBJ(guide_panels, ok), Kind::button, BTN, 0},
    {OBJ(guide_mouse, ok), Kind::button, BTN, 0},
    {OBJ(guide_keyboard, ok), Kind::button, BTN, 0},
    {OBJ(guide_files, ok), Kind::button, BTN, 0},
    // Desktop picture and screen saver.
    {OBJ(desktop_picture, list), Kind::list, 0, 0},
    {OBJ(desktop_picture, centred), Kind::radio, SEL | RADIO, 0},
    {OBJ(desktop_picture, tiled), Kind::radio, SEL | RADIO, 0},
    {OBJ(desktop_picture, stretched), Kind::radio, SEL | RADIO, 0},
    {OBJ(desktop_picture, cancel), Kind::button, STOP, 0},
    {OBJ(desktop_picture, ok), Kind::button, GO, 0},
    {OBJ(screen_saver, on), Kind::check, SEL, 0},
    {OBJ(screen_saver, delay), Kind::edit, EDIT, 3},
    {OBJ(screen_saver, list), Kind::list, 0, 0},
    {OBJ(screen_saver, cancel), Kind::button, STOP, 0},
    {OBJ(screen_saver, ok), Kind::button, GO, 0},
    // Window title, program entry, icon of an entry.
    {OBJ(window_title, title), Kind::edit, EDIT, 11},
    {OBJ(window_title, cancel), Kind::button, STOP, 0},
    {OBJ(window_title, ok), Kind::button, GO, 0},
    {OBJ(application_entry, name), Kind::edit, EDIT, 12},
    {OBJ(application_entry, program_path), Kind::edit, EDIT, 64},
    {OBJ(application_entry, document_types), Kind::edit, EDIT, 24},
    {OBJ(application_entry, picker), Kind::box_like, 0, 0},
    {OBJ(application_entry, picker_up), Kind::box_like, TOUCH, 0},
    {OBJ(application_entry, picker_down), Kind::box_like, TOUCH, 0},
    {OBJ(application_entry, picker_track), Kind::box_like, TOUCH, 0},
    {OBJ(application_entry, picker_thumb), Kind::box_like, TOUCH, 0},
    {OBJ(application_entry, cancel), Kind::button, STOP, 0},
    {OBJ(application_entry, ok), Kind::button, GO, 0},
    {OBJ(entry_icon, picker), Kind::box_like, 0, 0},
    {OBJ(entry_icon, picker_up), Kind::box_like, TOUCH, 0},
    {OBJ(entry_icon, picker_down), Kind::box_like, TOUCH, 0},
    {OBJ(entry_icon, picker_track), Kind::box_like, TOUCH, 0},
    {OBJ(entry_icon, picker_thumb), Kind::box_like, TOUCH, 0},
    {OBJ(entry_icon, cancel), Kind::button, STOP, 0},
    {OBJ(entry_icon, ok), Kind::button, GO, 0},
    {OBJ(entry_icon, pair_program_icon), Kind::any, HID, 0},
    {OBJ(entry_icon, pair_document_icon), Kind::any, HID, 0},
};

#undef OBJ

// Trees whose list rows must end the dialog loop when clicked.
const int lists_that_exit[][2] = {{tree_colour_schemes, obj_colour_schemes_list},
                                  {tree_find_files, obj_find_files_list},
                                  {tree_task_list, obj_task_list_list}};

// Runs of objects the program reaches by counting from the first: the
// format output's line 1 + row, the speed radio 1 + speed, the picture
// mode radio centred + mode - 1, the scheme row 1 + position, a picker's
// parts from its box, an icon pair's document icon after its program icon.
constexpr bool is_run(std::initializer_list<int16_t> objs) {
    // Starts at the first number and expects each later one to be one higher: {5, 6, 7} passes,
    // {5, 7} fails as 7 meets 6, and {5, 5} fails as well. The list must have at least one
    // element, because its first is read before the loop.
    int16_t next = *objs.begin();
    // The first round compares the first element with itself; it is there to move next on to the
    // following number.
    for (int16_t o : objs)
        if (o != next++) return false;
    return true;
}
// Checked by the compiler, so an object inserted between two of these lines in the resource header
// stops the build before a test can run.
static_assert(is_run({obj_format_output_line_1, obj_format_output_line_2, obj_format_output_line_3,
                      obj_format_output_line_4, obj_format_output_line_5, obj_format_output_line_6,
                      obj_format_output_line_7, obj_format_output_line_8, obj_format_output_line_9}));
static_assert(is_run({obj_preferences_speed_1, obj_preferences_speed_2, obj_preferences_speed_3,
                      obj_preferences_speed_4, obj_preferences_speed_5}));
static_assert(is_run({obj_desktop_picture_centred, obj_desktop_picture_tiled,
                      obj_desktop_picture_stretched}));
static_assert(is_run({obj_colour_schemes_row_1, obj_colour_schemes_row_2, obj_colour_schemes_row_3,
                      obj_colour_schemes_row_4, obj_colour_schemes_row_5, obj_colour_schemes_row_6}));
// The box comes first and its four parts follow in this fixed order: up, down, track, thumb.
// Swapping two of them in the resource would leave each object valid by itself and still send
// clicks to the wrong part.
static_assert(is_run({obj_application_entry_picker, obj_application_entry_picker_up,
                      obj_application_entry_picker_down, obj_application_entry_picker_track,
                      obj_application_entry_picker_thumb}));
static_assert(is_run({obj_entry_icon_picker, obj_entry_icon_picker_up, obj_entry_icon_picker_down,
                      obj_entry_icon_picker_track, obj_entry_icon_picker_thumb}));
// This pair has no lines in the inventory table, so its order is pinned down only here.
static_assert(is_run({obj_application_entry_program_icon, obj_application_entry_document_icon}));
static_assert(is_run({obj_entry_icon_pair_program_icon, obj_entry_icon_pair_document_icon}));

// ------------------------------------------------------------ tree helpers

int base_of(const TreeObject& o) { return o.type & 0xFF; }
// The type word holds two values: the basic kind in the low byte and an extension number in the
// high byte. The word 0x081A splits into base 0x1A and extension 8. The toolkit rules further down
// go mostly by the extension.
int ext_of(const TreeObject& o) { return o.type >> 8; }
// The kinds whose spec points to a TextRecord. Ask this before casting spec, because for the other
// kinds spec means something else.
bool is_text_record(int base) {
    return base == obj_text || base == obj_boxed_text || base == obj_ftext || base == obj_boxed_ftext;
}
// Kinds without a text of their own; text_of gives nullptr for them.
bool is_box_like(int base) { return base == obj_box || base == obj_ibox || base == obj_boxchar; }
// The kinds whose spec points straight to the characters, with no record in between.
bool has_text(int base) { return base == obj_button || base == obj_string || base == obj_title; }

// A tree stores no length; its last object carries fl_last. The loop stops on that object and the
// + 1 counts it, so a tree whose root has the flag has one object. A tree without the flag would
// send the loop past the end of the array.
int object_count(const TreeObject* t) {
    int n = 0;
    while (!(t[n].object_flags & fl_last)) ++n;
    return n + 1;
}

// Objects hold no link to their parent, so each object is tried in turn as one. A chain of
// children begins at first_child, goes on through next_link, and its last member links back to the
// parent, which is why c != p ends the walk. With 0 -> 1 -> 2 -> 0, the parent of 2 is 0. The root
// is in no chain and gives -1.
int parent_of(const TreeObject* t, int n, int obj) {
    for (int p = 0; p < n; ++p)
        for (int c = t[p].first_child; c >= 0 && c != p; c = t[c].next_link)
            if (c == obj) return p;
    // Callers that use the result as an index must rule out this value first.
    return -1;
}

// Hides the two ways a text is stored. The pointer leads into the loaded block, so it is valid
// only until that block is unloaded. For a formatted text this is the editable buffer, not the
// template around it.
const char* text_of(const TreeObject& o) {
    if (has_text(base_of(o))) return reinterpret_cast<const char*>(o.spec);
    if (is_text_record(base_of(o))) return reinterpret_cast<const TextRecord*>(o.spec)->text;
    return nullptr;
}

// Coordinates as on the 480-line screen, whatever screen another test left open.
void* load_block(const std::vector<uint8_t>& bytes, std::string* error) {
    // Cells 8 pixels wide and 16 high, which makes 30 text rows on 480 lines. Passing the cell
    // size explicitly keeps the result independent of the order in which tests run. The caller
    // owns the block and hands it to res::unload.
    return res::load_bytes_cell(bytes.data(), bytes.size(), 8, 16, error);
}

// Gives the place of a failure in numbers, as the tests loop over indices and a bare assertion
// would not tell which object was meant.
std::string where(const char* file, int tree, int obj) {
    return std::string(file) + " tree " + std::to_string(tree) + " object " + std::to_string(obj);
}

// Counts printf conversions, returning them in order as letters ("s", "ld").
std::vector<std::string> conversions(const std::string& t) {
    // Traced on "%s: %5ld of 100%%": the first % gives "s", the second skips the width 5 and gives
    // "ld", and the doubled % gives nothing, so the result is {"s", "ld"}.
    std::vector<std::string> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        size_t j = i + 1;
        // A doubled percent prints one percent sign and takes no argument. Both characters are
        // passed over, otherwise the second would be read as the start of a new conversion.
        if (j < t.size() && t[j] == '%') {
            i = j;
            continue;
        }
        while (j < t.size() && std::strchr("-+ #0123456789", t[j])) ++j;
        // Flags and width have been skipped by now, so "%-12s" and "%s" both count as "s". The
        // length letter l is kept, because a long and an int argument must not be confused.
        std::string c;
        while (j < t.size() && t[j] == 'l') c += t[j++];
        // A percent sign at the very end has no letter. It is still recorded, as an empty entry,
        // and so shows up as a mismatch with the expected list.
        if (j < t.size()) c += t[j];
        out.push_back(c);
        // Moves to the conversion letter; the loop's ++i then goes on behind it.
        i = j;
    }
    return out;
}

// An alert template: "[icon][line|...][button|...]"; gives the buttons.
bool parse_alert(const std::string& t, int* lines, int* buttons) {
    // Eight characters is the shortest form that can pass, as in "[1][][A]". Testing the length
    // first also makes the fixed positions 0 to 3 readable without further checks. On this and the
    // other early returns the two outputs stay untouched, so callers set them to 0 beforehand.
    if (t.size() < 8 || t[0] != '[' || !std::isdigit(static_cast<unsigned char>(t[1])) || t[2] != ']')
        return false;
    size_t a = 3;
    if (t[a] != '[') return false;
    size_t b = t.find(']', a);
    // The button part must follow the text part at once. The range test comes before t[b + 1] is
    // read.
    if (b == std::string::npos || b + 1 >= t.size() || t[b + 1] != '[') return false;
    size_t c = t.find(']', b + 1);
    // The bracket that closes the buttons has to be the last character, so trailing text is
    // refused. A bracket that is not found fails here too, since npos never equals size - 1.
    if (c != t.size() - 1) return false;
    // In "[1][Disk full|Retry?][Yes|No]" a is 3, b is 20 and c is 28. The text is the 16
    // characters from 4 and the buttons are the 6 characters from 22, which gives two lines and
    // two buttons.
    std::string text = t.substr(a + 1, b - a - 1), btn = t.substr(b + 2, c - b - 2);
    *lines = 1 + int(std::count(text.begin(), text.end(), '|'));
    *buttons = 1 + int(std::count(btn.begin(), btn.end(), '|'));
    // An empty button is refused wherever it stands: alone, between two bars, at the front or at
    // the end. Empty lines in the text are allowed, and an empty text counts as one line.
    return !btn.empty() && btn.find("||") == std::string::npos && btn.front() != '|' && btn.back() != '|';
}

// ------------------------------------------------------------ the files

struct Loaded {
    const char* name;
    // Kept after loading, because the screen-size test loads the same bytes again with other cell
    // heights.
    std::vector<uint8_t> bytes;
    // Stays null until the load succeeds. The fixture owns it from then on.
    void* block = nullptr;
    std::string error;
};

// The parameter is the file name, so each test below runs once per resource file. gtest makes a
// new fixture for each run, hence each run reads and loads its file afresh and a test cannot
// disturb the next one.
class ResourceInventory : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        file.name = GetParam();
        file.bytes = read_share_file(file.name);
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies can take
        // file.block as loaded. The message separates a missing file from one the loader refuses.
        ASSERT_FALSE(file.bytes.empty()) << file.name << " is missing from the share folder";
        file.block = load_block(file.bytes, &file.error);
        ASSERT_NE(file.block, nullptr) << file.name << ": " << file.error;
    }
    // gtest calls this even when SetUp stopped at an assertion; block is still null in that case.
    void TearDown() override { res::unload(file.block); }
    // The result points into the loaded block and is not a copy. Whoever passes a number that does
    // not come from the file's own count should test the pointer.
    const TreeObject* tree(int n) const {
        return static_cast<const TreeObject*>(res::address(file.block, res::type_tree, n));
    }
    // Returns a copy. A string the loader has no address for comes back empty, which would slip
    // through a test for a maximum length; the free-string test therefore compares the number of
    // strings first.
    std::string string(int n) const {
        const char* s = static_cast<const char*>(res::address(file.block, res::type_free_string, n));
        return s ? s : "";
    }
    Loaded file;
};

TEST_P(ResourceInventory, EveryNamedObjectHasItsKind) {
    // The numbers in the table mean something only if the file has exactly the trees of the
    // header, so a different count ends the test here.
    ASSERT_EQ(res::count(file.block, res::type_tree), tree_count);
    for (const Expect& e : inventory) {
        const TreeObject* t = tree(e.tree);
        ASSERT_NE(t, nullptr) << file.name << " tree " << e.tree;
        int n = object_count(t);
        std::string at = where(file.name, e.tree, e.obj);
        // Must stay ahead of the access to t[e.obj]: with an index past the last object the next
        // line would read outside the tree. From here on the checks are EXPECTs, so one run lists
        // all the mismatches and not just the first.
        ASSERT_LT(e.obj, n) << at << " is missing";
        const TreeObject& o = t[e.obj];
        int base = base_of(o), ext = ext_of(o);
        EXPECT_EQ(o.object_flags & e.flags, e.flags) << at << " lacks flags";
        switch (e.kind) {
        // Existence and flags have been tested above, which is all this kind asks for.
        case Kind::any: break;
        case Kind::box_like: EXPECT_TRUE(is_box_like(base)) << at; break;
        case Kind::text_out: EXPECT_TRUE(is_text_record(base)) << at; break;
        // Accepts only formatted kinds. The editable flag is tested here as well, so that a table
        // line that leaves out EDIT cannot weaken the check.
        case Kind::edit:
            EXPECT_TRUE(base == obj_ftext || base == obj_boxed_ftext) << at;
            EXPECT_TRUE(o.object_flags & fl_editable) << at;
            break;
        case Kind::string: EXPECT_EQ(base, obj_string) << at; break;
        case Kind::title: EXPECT_EQ(base, obj_title) << at; break;
        // The extension must be 0, which tells a plain button from the check boxes and radio
        // buttons that share its low byte and carry an extension.
        case Kind::button:
            EXPECT_EQ(base, obj_button) << at;
            EXPECT_EQ(ext, 0) << at;
            break;
        // Here the whole type word is compared: extension 8 on base 0x1A. Radio buttons differ
        // from this only in the extension, 7.
        case Kind::check: EXPECT_EQ(o.type, 0x081A) << at; break;
        case Kind::radio: EXPECT_EQ(o.type, 0x071A) << at; break;
        case Kind::list: EXPECT_EQ(o.type, 0x111C) << at; break;
        case Kind::rows_box: EXPECT_EQ(ext, 18) << at; break;
        case Kind::row: EXPECT_EQ(ext, 19) << at; break;
        case Kind::scroller: EXPECT_EQ(o.type, 0x0F19) << at; break;
        // Any text kind will do, but the extension 16 must be there.
        case Kind::value:
            EXPECT_EQ(ext, 16) << at;
            EXPECT_TRUE(is_text_record(base)) << at;
            break;
        }
        // The kind is asked again because a wrong kind above is not fatal, and reading spec as a
        // TextRecord is valid only for text kinds.
        if (e.min_len > 0 && is_text_record(base)) {
            const TextRecord* r = reinterpret_cast<const TextRecord*>(o.spec);
            // One more than min_len for the NUL: a field for size_text, 14 characters, needs a
            // text_len of 15 or more.
            EXPECT_GE(r->text_len, e.min_len + 1) << at << " has too small a text buffer";
        }
    }
}

// Rules the dialog toolkit relies on, checked on every object of every tree.
TEST_P(ResourceInventory, ControlsFollowTheToolkitRules) {
    // Counts the trees in the file and does not use the inventory, so objects without a name in
    // the table come under these rules too.
    int trees = res::count(file.block, res::type_tree);
    for (int k = 0; k < trees; ++k) {
        const TreeObject* t = tree(k);
        int n = object_count(t);
        // Made anew for each tree: two dialogs may use the same letter, one dialog may not use it
        // twice.
        std::set<char> letters;
        for (int i = 0; i < n; ++i) {
            const TreeObject& o = t[i];
            int base = base_of(o), ext = ext_of(o);
            std::string at = where(file.name, k, i);
            // The program draws the mark over the first three cells.
            if (ext == 7 || ext == 8) {
                // Check boxes and radio buttons, by their extensions 8 and 7. The text is fatal if
                // null, since the comparisons that follow read it.
                const char* s = text_of(o);
                ASSERT_NE(s, nullptr) << at;
                EXPECT_EQ(std::strncmp(s, "   ", 3), 0) << at << " leaves no room for its mark";
                // A shortcut mark is left out when the text is drawn; the
                // letter it marks must lie beyond the mark's cells.
                const char* mark = std::strchr(s, '_');
                if (mark) {
                    EXPECT_GE(mark - s, 3) << at << ": its shortcut falls under the mark";
                }
            }
            // Scroll parts go to the scroll handler and must not end the loop.
            if (ext >= 11 && ext <= 14) {
                // Extensions 11 to 14 are the parts of a scroll bar. Touch-exit reports the press
                // to the handler at once, while an exit flag would close the dialog on the first
                // scroll.
                EXPECT_TRUE(is_box_like(base)) << at;
                EXPECT_TRUE(o.object_flags & fl_touch_exit) << at;
                EXPECT_FALSE(o.object_flags & fl_exit) << at;
            }
            if (ext == 14) {
                // The track is the parent with extension 13. parent_of may give -1, so the
                // assertion has to precede the use of p as an index.
                int p = parent_of(t, n, i);
                ASSERT_GE(p, 0) << at;
                EXPECT_EQ(ext_of(t[p]), 13) << at << ": a thumb lies inside its track";
            }
            // Rows get their flags replaced on every scroll.
            if (ext == 19) {
                // A row that was also the last object would lose fl_last with the first
                // replacement, and a walk such as object_count would then run on past the tree.
                EXPECT_FALSE(o.object_flags & fl_last) << at;
            }
            // An Alt+H on the help button would end the dialog as an exit.
            if (ext == 38) {
                EXPECT_EQ(base, obj_button) << at;
                // Compared with the full mask, because a plain test for non-zero would be content
                // with just one of the two flags.
                EXPECT_EQ(o.object_flags & BTN, BTN) << at;
                EXPECT_EQ(std::strchr(text_of(o), '_'), nullptr) << at;
            }
            if (ext == 17) {
                // The text of a list object is not a caption but its parameters, beginning with
                // the flags for its rows as a decimal number. atoi reads the digits and stops at
                // the first other character.
                int row_flags = std::atoi(text_of(o));
                EXPECT_TRUE(row_flags & fl_touch_exit) << at << ": rows must reach the list";
            }
            // Alt+letter shortcuts: direct children of the root, one letter each.
            if (parent_of(t, n, i) == 0 && has_text(base) && k != 0) {
                // Finds each underscore in turn; ++s steps past the one just handled. A text
                // "_Save _as" yields S and then A. Tree 0 is left out, as it is the menu bar and
                // no dialog.
                for (const char* s = text_of(o); (s = std::strchr(s, '_')) != nullptr; ++s) {
                    // Upper case makes "_s" and "_S" the same shortcut. An underscore at the end
                    // of the text is followed by the NUL, which the range test on the next line
                    // drops.
                    char c = char(std::toupper(static_cast<unsigned char>(s[1])));
                    if (c < 'A' || c > 'Z') continue;
                    // insert reports false in second when the letter was in the set already.
                    EXPECT_TRUE(letters.insert(c).second) << at << ": Alt+" << c << " used twice";
                }
            }
        }
        // One default and at most one cancel object per dialog.
        int defaults = 0, cancels = 0;
        // Counted over the whole tree, nested objects included. Each comparison adds 0 or 1. None
        // at all is accepted, since not every tree is a dialog with buttons.
        for (int i = 0; i < n; ++i) {
            defaults += (t[i].object_flags & fl_default) != 0;
            cancels += (t[i].object_flags & fl_cancel) != 0;
        }
        EXPECT_LE(defaults, 1) << file.name << " tree " << k;
        EXPECT_LE(cancels, 1) << file.name << " tree " << k;
    }
    for (const auto& l : lists_that_exit) {
        // Reads the same leading number as for extension 17 above, but for three named lists and
        // with a stricter demand.
        int row_flags = std::atoi(text_of(tree(l[0])[l[1]]));
        // Both bits must be set, so the masked value is compared with the mask itself; either flag
        // alone would fail.
        EXPECT_EQ(row_flags & (fl_exit | fl_touch_exit), fl_exit | fl_touch_exit)
            << where(file.name, l[0], l[1]) << ": a click on a row must end the dialog loop";
    }
}

TEST_P(ResourceInventory, RadioGroupsShareOneParentAlone) {
    // The first column is the tree, the others its radio buttons. A shorter group ends with -1,
    // which stops the loop before the zeros that fill the rest of the row; without it the root,
    // object 0, would count as a member. The five speeds fill the row, so there the bound k < 6
    // ends the loop.
    const int groups[][6] = {
        {tree_file_information, obj_file_information_read_and_write, obj_file_information_read_only, -1},
        {tree_preferences, obj_preferences_speed_1, obj_preferences_speed_2, obj_preferences_speed_3,
         obj_preferences_speed_4, obj_preferences_speed_5},
        {tree_file_password, obj_file_password_protect_delete, obj_file_password_protect_change,
         obj_file_password_protect_read, -1},
        {tree_desktop_picture, obj_desktop_picture_centred, obj_desktop_picture_tiled,
         obj_desktop_picture_stretched, -1},
    };
    for (const auto& g : groups) {
        const TreeObject* t = tree(g[0]);
        int n = object_count(t);
        // The first member sets the parent that the others are compared with.
        int parent = parent_of(t, n, g[1]);
        std::set<int> members;
        for (int k = 1; k < 6 && g[k] >= 0; ++k) {
            EXPECT_EQ(parent_of(t, n, g[k]), parent) << where(file.name, g[0], g[k]);
            members.insert(g[k]);
        }
        // The reverse check: after all members were found under one parent, each radio child of
        // that parent must be a member. A stray radio button placed there would become part of the
        // group.
        for (int c = t[parent].first_child; c >= 0 && c != parent; c = t[c].next_link)
            if (t[c].object_flags & fl_radio) {
                EXPECT_TRUE(members.count(c)) << where(file.name, g[0], c) << " joins another group";
            }
    }
}

TEST_P(ResourceInventory, ValueScrollerCarriesItsParameterText) {
    const TreeObject* t = tree(tree_task_settings);
    // The scroller keeps its settings in the valid string of its value field, separated by commas,
    // and not in a structure.
    const TextRecord* r = reinterpret_cast<const TextRecord*>(t[obj_task_settings_allowance_value].spec);
    std::string valid = r->valid;
    // picture, value, min, max, small step, page step, prefix, suffix,
    // redraw-before, redraw-after, then nice steps ending in 0.
    std::vector<std::string> tokens(1);
    // The list starts with one empty token and each comma opens another, so "a,,b" gives three
    // with an empty one in the middle. An empty prefix or suffix thus keeps its place and the
    // numbers after it do not shift.
    for (char c : valid) {
        if (c == ',')
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    // Ten fixed fields, 0 to 9, then at least one nice step and the closing 0 make twelve. The
    // assertion also covers the fixed indices 0, 7 and 10 used below.
    ASSERT_GE(tokens.size(), 12u) << valid;
    EXPECT_EQ(tokens.back(), "0") << valid;
    // Token 10 is the first nice step; a 0 there would end the list before it began. The length
    // check that follows adds the picture, the suffix and the NUL: a picture of 5 and a suffix of
    // 1 need a text_len of 7.
    EXPECT_NE(std::atoi(tokens[10].c_str()), 0) << valid << ": the nice steps start with 0";
    // The field shows the number and the suffix.
    EXPECT_GE(r->text_len, int(tokens[0].size() + tokens[7].size() + 1)) << valid;
}

// Menu entries whose texts the program swaps at every refresh, and those
// that go into help alert 69 once cleaned.
TEST_P(ResourceInventory, MenuTextsFitTheirUses) {
    const TreeObject* menu = tree(tree_menu);
    for (auto [a, b, item] :
         {std::array<int, 3>{str_split_item, str_join_item, obj_menu_split},
          std::array<int, 3>{str_new_entry_item, str_new_folder_item, obj_menu_new_folder}}) {
        // Each triple names two alternative texts and the menu entry that shows one of them. All
        // three must be equally long, so that either text takes exactly the place of the other.
        EXPECT_EQ(string(a).size(), string(b).size()) << file.name << " strings " << a << ", " << b;
        EXPECT_EQ(string(a).size(), std::strlen(text_of(menu[item]))) << file.name << " item " << item;
    }
    // Cleaned as for the alert: leading blanks, the first '_', and all from
    // the first '.' go.
    for (int item : {obj_menu_view_file, obj_menu_find_files}) {
        // Worked on "  _Find files...": the blanks go, then the underscore, then the dots, and
        // "Find files" is left.
        std::string s = text_of(menu[item]);
        // A text of blanks alone has no first other character; find_first_not_of then gives npos,
        // and erase removes everything.
        s.erase(0, s.find_first_not_of(' '));
        if (s.find('_') != std::string::npos) s.erase(s.find('_'), 1);
        // Without a dot, find gives npos and substr keeps the whole string.
        s = s.substr(0, s.find('.'));
        EXPECT_FALSE(s.empty()) << file.name << " item " << item;
        // A blank between the last word and the dots would survive the cleaning: "Find files ..."
        // becomes "Find files " and leaves a gap in the alert's sentence.
        EXPECT_NE(s.back(), ' ') << file.name << " item " << item << ": \"" << s << "\"";
    }
    const int separators[] = {obj_menu_file_rule_1,    obj_menu_file_rule_2,    obj_menu_file_rule_3,
                              obj_menu_options_rule_1, obj_menu_options_rule_2, obj_menu_options_rule_3,
                              obj_menu_view_rule_1,    obj_menu_view_rule_2,    obj_menu_view_rule_3};
    // The rules are ordinary string entries to the menu, so it is the disabled state that keeps
    // them from being chosen.
    for (int s : separators) EXPECT_TRUE(menu[s].object_state & st_disabled) << file.name << " item " << s;
}

// Free strings: what the program formats into them and the room it has.
TEST_P(ResourceInventory, FreeStringsHoldTheirConversions) {
    struct Rule {
        int index;
        // Limits the stored template and not the finished text; numbers and names put in later
        // come on top of it.
        size_t max_len;
        // Conversions in order, as conversions() returns them. An empty list means that the string
        // may hold none at all.
        std::vector<std::string> conv;
    };
    const Rule rules[] = {
        {str_label_program, 12, {}},
        {str_label_document, 12, {}},
        {str_parent_item, 12, {}},
        {str_all_drives, 80, {}},
        {str_am, 3, {}},
        {str_pm, 3, {}},
        {str_info_files, 50, {"s", "ld"}},
        {str_info_files_sorted, 50, {"s", "ld", "s"}},
        {str_info_folders, 26, {"ld"}},
        {str_tree_of, 76, {}},
        {str_drive_fixed, 12, {"c"}},
        {str_drive_floppy, 12, {"c"}},
        {str_drive_other, 12, {"c"}},
        {str_viewer_counts, 50, {"ld", "ld", "ld"}},
        {str_viewer_bytes, 70, {"ld"}},
        {str_viewer_counting, 80, {}},
        {str_tasks_file, 12, {}},
        {str_settings_file, 12, {}},
        {str_disk_help_texts, 39, {}},
        {str_disk_messages, 39, {}},
        {str_disk_shell_file, 39, {}},
        {str_retry_alert, 255, {"s"}},
        {str_no_picture, 12, {}},
        {str_bitmap, 39, {}},
    };
    // Comes first because string() turns a missing entry into an empty text, which most of the
    // rules below would accept.
    ASSERT_EQ(res::count(file.block, res::type_free_string), str_count);
    // Relies on the twelve month numbers following one another without a gap.
    for (int m = str_month_jan; m <= str_month_dec; ++m)
        EXPECT_LE(string(m).size(), 3u) << file.name << " month " << m;
    for (const Rule& r : rules) {
        std::string s = string(r.index);
        EXPECT_LE(s.size(), r.max_len) << file.name << " string " << r.index;
        // The order counts as well as the kind: {"s", "ld"} does not match {"ld", "s"}. With
        // printf-style formatting, a mismatch would make the program read an argument as the wrong
        // type.
        EXPECT_EQ(conversions(s), r.conv) << file.name << " string " << r.index << ": " << s;
    }
    // Drive names are at most 12 characters once the letter is in.
    for (int k : {str_drive_fixed, str_drive_floppy, str_drive_other}) EXPECT_LE(string(k).size() - 1, 12u);
    // The settings file's pending-launch copy replaces its extension.
    EXPECT_NE(string(str_settings_file).find('.'), std::string::npos);
    // With equal names, the two files would overwrite each other.
    EXPECT_NE(string(str_settings_file), string(str_tasks_file));
    EXPECT_EQ(string(str_config_variable).find('='), std::string::npos);
    // Tree characters: four distinct, the leaf mark not an expand mark.
    std::string tc = string(str_tree_chars);
    // Fatal, as the checks below index the first four characters directly.
    ASSERT_GE(tc.size(), 4u);
    // A set drops duplicates, so a size of 4 proves that the four characters differ from one
    // another.
    EXPECT_EQ(std::set<char>(tc.begin(), tc.begin() + 4).size(), 4u);
    EXPECT_TRUE(tc[1] != '+' && tc[1] != '-');
    EXPECT_TRUE(tc[2] != ' ' && tc[3] != ' ' && tc[2] != tc[0] && tc[3] != tc[0]);
    int lines = 0, buttons = 0;
    ASSERT_TRUE(parse_alert(string(str_retry_alert), &lines, &buttons)) << string(str_retry_alert);
    // A caller that offers a retry needs two answers to choose from.
    EXPECT_EQ(buttons, 2);
    // Only presence is asked for here; neither the size nor the content of the images is looked
    // at.
    for (int k = 0; k < bits_count; ++k)
        EXPECT_NE(res::address(file.block, res::type_bit_image, k), nullptr) << k;
}

// Every dialog fits the screens that show it.
TEST_P(ResourceInventory, DialogsFitEveryScreen) {
    struct Mode {
        int cell_h, screen_h;
    };
    // Cell height and screen height belong together: 480 / 16 is 30 text rows, while 350 / 14 and
    // 200 / 8 are both 25. A dialog taller than 25 cells therefore fails on the two lower screens
    // even if it fits the first. Both files are tried in each mode.
    const Mode modes[] = {{16, 480}, {14, 350}, {8, 200}};
    for (const Mode& m : modes) {
        std::string err;
        // A second block beside the one from SetUP, loaded for this cell height. It belongs to
        // this loop and is unloaded at the end of each round.
        void* b = res::load_bytes_cell(file.bytes.data(), file.bytes.size(), 8, m.cell_h, &err);
        ASSERT_NE(b, nullptr) << err;
        int trees = res::count(b, res::type_tree);
        for (int k = 0; k < trees; ++k) {
            const TreeObject* t = static_cast<const TreeObject*>(res::address(b, res::type_tree, k));
            EXPECT_LE(t[0].w, 640) << file.name << " tree " << k;
            // Only the root's size counts for the screen; the nested objects are held inside it by
            // the parent check below.
            EXPECT_LE(t[0].h, m.screen_h) << file.name << " tree " << k << " at " << m.screen_h;
            int n = object_count(t);
            for (int p = 0; p < n; ++p) {
                // Skips the checks for this object and its direct children. Objects further down
                // still get their own turn as p.
                if (t[p].object_flags & fl_hidden) continue;
                // Fixed texts and templates are not clipped (8-pixel cells).
                const char* shown = has_text(base_of(t[p])) ? text_of(t[p]) : nullptr;
                // For a formatted text the template is what takes up room, fixed words and input
                // places together, so it is measured in place of the buffer. Plain text kinds are
                // not measured.
                if (base_of(t[p]) == obj_ftext || base_of(t[p]) == obj_boxed_ftext)
                    shown = reinterpret_cast<const TextRecord*>(t[p].spec)->templ;
                // Extension 17 is left out because its string holds parameters that are never
                // drawn as a caption.
                if (shown && ext_of(t[p]) != 17) {
                    // A caption of 30 characters needs a width of 240. The length is cast to int
                    // so that it is compared as a signed number with w.
                    EXPECT_LE(int(std::strlen(shown)) * 8, t[p].w)
                        << where(file.name, k, p) << ": \"" << shown << "\"";
                }
                for (int c = t[p].first_child; c >= 0 && c != p; c = t[c].next_link) {
                    if (t[c].object_flags & fl_hidden) continue;
                    // A child's x and y count from its parent's corner, so they are compared with
                    // the parent's size directly. At x 400 with w 80, a child just fits a parent
                    // 480 wide.
                    EXPECT_TRUE(t[c].x >= 0 && t[c].y >= 0 && t[c].x + t[c].w <= t[p].w &&
                                t[c].y + t[c].h <= t[p].h)
                        << where(file.name, k, c) << " sticks out of object " << p << " at " << m.screen_h;
                }
            }
        }
        res::unload(b);
    }
}

INSTANTIATE_TEST_SUITE_P(BothScreens, ResourceInventory, ::testing::Values("TOLBERN.RSC", "TOLBERN2.RSC"),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // the file names with their dots cannot serve. The label goes by
                             // position: a change in the order of the values, or a third file,
                             // needs a change here too.
                             return std::string(info.index == 0 ? "Main" : "LowScreen");
                         });

// The two resource files differ only in looks: same trees, same objects,
// same kinds, flags and buffers.
TEST(ResourceVariants, SameIndicesAndKinds) {
    std::vector<uint8_t> a = read_share_file("TOLBERN.RSC"), b = read_share_file("TOLBERN2.RSC");
    std::string err;
    void* ra = load_block(a, &err);
    void* rb = load_block(b, &err);
    // Both loads share one error string, so the message shown is whatever the later call left
    // there.
    ASSERT_TRUE(ra && rb) << err;
    for (int type : {res::type_tree, res::type_free_string, res::type_free_image})
        EXPECT_EQ(res::count(ra, type), res::count(rb, type)) << type;
    for (int k = 0; k < res::count(ra, res::type_tree); ++k) {
        const TreeObject* ta = static_cast<const TreeObject*>(res::address(ra, res::type_tree, k));
        const TreeObject* tb = static_cast<const TreeObject*>(res::address(rb, res::type_tree, k));
        int n = object_count(ta);
        // Fatal, because the loop below walks both trees with a single index.
        ASSERT_EQ(n, object_count(tb)) << "tree " << k;
        for (int i = 0; i < n; ++i) {
            std::string at = "tree " + std::to_string(k) + " object " + std::to_string(i);
            // Type, flags and links must agree, which fixes the shape of the tree. Position and
            // size are not compared, as those are what the two files may differ in, along with
            // captions.
            EXPECT_EQ(ta[i].type, tb[i].type) << at;
            EXPECT_EQ(ta[i].object_flags, tb[i].object_flags) << at;
            EXPECT_EQ(ta[i].first_child, tb[i].first_child) << at;
            EXPECT_EQ(ta[i].next_link, tb[i].next_link) << at;
            if (is_text_record(base_of(ta[i]))) {
                const TextRecord* x = reinterpret_cast<const TextRecord*>(ta[i].spec);
                const TextRecord* y = reinterpret_cast<const TextRecord*>(tb[i].spec);
                // The program fills these buffers without knowing which file is loaded, so a
                // shorter one in either file would be too small for the same text.
                EXPECT_EQ(x->text_len, y->text_len) << at;
                EXPECT_STREQ(x->valid, y->valid) << at;
            }
            // Parameters of a list steer its behaviour, so unlike captions they have to be the
            // same character by character.
            if (base_of(ta[i]) == obj_string && ext_of(ta[i]) == 17) {
                EXPECT_STREQ(text_of(ta[i]), text_of(tb[i])) << at;
            }
        }
    }
    res::unload(ra);
    res::unload(rb);
}

// ------------------------------------------------------------ the help file

// Reads help string n as the program does: header word 5 is the table's
// offset, word 15 the count; entries are 32-bit file offsets.
std::string help_string(const std::vector<uint8_t>& f, int n) {
    // Puts a word together from its low byte first: the bytes 0x24, 0x00 give 36. It checks no
    // range, so each use needs a size test ahead of it.
    auto u16 = [&](size_t at) { return unsigned(f[at] | (f[at + 1] << 8)); };
    // The order matters: the size test protects the read of word 15 at byte 30. The count is taken
    // as a signed 16-bit number, so a value with the top bit set is negative and leaves no valid
    // index.
    if (f.size() < 36 || n < 0 || n >= int(int16_t(u16(30)))) return "";
    // Word 5 stands at byte 10. With a table at offset 36, entry 3 begins at 36 + 4 * 3 = 48.
    size_t entry = u16(10) + 4u * unsigned(n);
    if (entry + 4 > f.size()) return "";
    // Low byte first. The two upper bytes are widened before the shift, since shifting a byte by
    // 24 as an int could run into the sign bit.
    size_t at = f[entry] | (f[entry + 1] << 8) | (size_t(f[entry + 2]) << 16) | (size_t(f[entry + 3]) << 24);
    // Reading ends at the NUL, at the end of the file or at 256 characters, so a bad offset cannot
    // run outside the data. The cap is one above the permitted 255, which lets an overlong text be
    // noticed.
    std::string s;
    while (at < f.size() && f[at] && s.size() < 256) s += char(f[at++]);
    return s;
}

TEST(HelpFile, ContextHelpAndAlertsAreComplete) {
    std::vector<uint8_t> f = read_share_file("TOLBHELP.RSC");
    // Makes the direct read of bytes 30 and 31 on the next line valid.
    ASSERT_GE(f.size(), 36u);
    ASSERT_GE(int(int16_t(f[30] | (f[31] << 8))), 92);
    // Context help: an alert without conversions, with a button.
    const int help[] = {
        help_new_folder,
        help_copy,
        help_file_information,
        help_colour_schemes,
        help_name_conflict,
        help_program_parameters,
        help_default_password,
        help_folder_information,
        help_drive_information,
        help_lists,
        help_guide_files,
        help_task_list,
        help_mask,
        help_file_password,
        help_folder_password,
        help_preferences,
        help_delete,
        help_guide_mouse,
        help_guide_panels,
        help_guide_keyboard,
        help_open_with,
        help_password_prompt,
        help_task_settings,
        help_program_entry,
        help_new_window,
    };
    for (int n : help) {
        // A missing entry gives an empty string here, which parse_alert refuses, so presence needs
        // no test of its own.
        std::string s = help_string(f, n);
        int lines = 0, buttons = 0;
        EXPECT_TRUE(parse_alert(s, &lines, &buttons)) << "help " << n << ": " << s;
        EXPECT_TRUE(lines <= 5 && buttons >= 1) << "help " << n;
        // Stricter than an empty list from conversions(): even a doubled percent sign is refused,
        // as this text is meant to be shown as it stands.
        EXPECT_EQ(s.find('%'), std::string::npos) << "help " << n;
        EXPECT_LE(s.size(), 255u) << "help " << n;
    }
    // Message alerts: the buttons their callers read and the conversions
    // their callers pass.
    struct Alert {
        // n is the slot in the help file, and buttons the exact number expected there.
        int n, buttons;
        std::vector<std::string> conv;
    };
    const Alert alerts[] = {
        {alert_too_many_windows, 1, {}},
        {alert_no_format_utility, 1, {}},
        {alert_format_disk, 2, {"s"}},
        {alert_copy_into_itself, 1, {}},
        {alert_delete_whole_drive, 2, {"s"}},
        {alert_no_memory, 1, {"s"}},
        {alert_cannot_make_folder, 2, {}},
        {alert_target_disk_full, 1, {}},
        {alert_start_file_missing, 1, {"s"}},
        {alert_folders_too_deep, 1, {}},
        {alert_cannot_open_item, 1, {}},
        {alert_file_empty, 1, {}},
        {alert_cannot_open_file, 1, {"s"}},
        {alert_task_has_open_files, 2, {"s", "d"}},
        {alert_task_busy, 2, {"s"}},
        {alert_program_not_found, 1, {"s"}},
        {alert_no_such_drive, 1, {}},
        {alert_no_search_name, 1, {}},
        {alert_tree_too_deep, 1, {}},
        {alert_entry_pool_full, 1, {}},
        {alert_cannot_write, 1, {"s"}},
        {alert_cannot_start, 1, {}},
        {alert_disk_back, 1, {}},
        {alert_too_many_tasks, 1, {}},
        {alert_bad_picture, 1, {"s"}},
    };
    for (const Alert& a : alerts) {
        std::string s = help_string(f, a.n);
        int lines = 0, buttons = 0;
        EXPECT_TRUE(parse_alert(s, &lines, &buttons)) << "alert " << a.n << ": " << s;
        // Exact, where the help texts only need one or more: callers tell the answer by the
        // button's number, so an added or dropped button would change its meaning.
        EXPECT_EQ(buttons, a.buttons) << "alert " << a.n;
        EXPECT_EQ(conversions(s), a.conv) << "alert " << a.n << ": " << s;
        // Measured before insertion: a template of 200 characters leaves 55 up to the 255 allowed
        // for the help texts.
        EXPECT_LE(s.size(), 200u) << "alert " << a.n << " leaves little room for its insertion";
    }
    // Unused slots show nothing.
    for (int n : {48, 70}) EXPECT_EQ(help_string(f, n), "") << n;
}

}  // namespace
