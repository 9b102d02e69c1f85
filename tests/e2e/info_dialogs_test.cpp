// The information dialogs and the passwords through the headless display,
// on real temporary folders: renaming, read-only, the counts, and a
// protected file in a protected folder opened with both passwords, and the
// parameters a program is started with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "resource_names.h"

namespace {

using e2e::Desktop;
namespace fs = std::filesystem;

// One window in text view on `folder` (a DOS path of drive C:).
std::string settings(const std::string& folder) {
    // The pattern is appended here, so the argument has no trailing backslash, even for the root:
    // "C:" gives Path=C:\*.* and "C:\WORK" gives Path=C:\WORK\*.*.
    return "[Desktop]\r\nSaveOnExit=0\r\n"
           "[Window1]\r\nScroll=0,0,0\r\nPlace=25,60,950,880,25\r\nKind=0\r\nTextView=0\r\nSortKey=0\r\n"
           "Path=" +
           folder + "\\*.*\r\nMask=*.*\r\n";
}

// Both numbers come from the constants in resource_names.h, so the scripts keep in step with the
// menu when its objects are renumbered.
std::string menu(int title, int item) { return "menu " + std::to_string(title) + " " + std::to_string(item); }

// Selects the item shown as `name` and opens its information dialog.
std::vector<std::string> open_information(const std::string& name) {
    // The click must come before the menu line, because the menu item acts on what is selected.
    // The list begins and ends with a wait, so it can also be put in the middle of a longer
    // script, as the failed rename test does.
    return {"wait 2500", "click-text \"" + name + "\"", "wait 600",
            menu(obj_menu_title_file, obj_menu_information), "wait 100"};
}

// Empties the focused 8+3 field.
std::vector<std::string> clear_field() { return std::vector<std::string>(12, "key Backspace"); }

// Joins pieces of a script in the order they are to run. A braced list cannot be an operand of +,
// so callers write std::vector<std::string>{...} around their own steps.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    // `a` is a copy, so a named list on the left, such as `open` in the parameters test, stays
    // unchanged and can start a second script.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(InformationDialogs, TheFileDialogRenamesAndSetsReadOnly) {
    Desktop d;
    d.file(d.home() / "WORK" / "OLD.TXT", "twelve bytes");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    // clear_field() sends twelve Backspaces, one more than the eleven characters of an 8+3 name,
    // so the length of the old name does not matter. The dump comes before them to catch the
    // dialog as it opened. Tab, Down and Space then reach and set read-only, and Enter confirms
    // both changes.
    ASSERT_EQ(d.run(open_information("OLD.TXT") + std::vector<std::string>{"dump open.json"} + clear_field() +
                    std::vector<std::string>{"type NEW.TXT", "key Tab", "key Down", "key Space", "key Enter",
                                             "wait 500", "dump after.json", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    // "twelve bytes" is 12 characters long, so the size in the dialog must read 12. shows() looks
    // for the digits inside any visible text of the dump.
    EXPECT_TRUE(Desktop::shows(open, "12")) << open["texts"].dump();
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "OLD.TXT"));
    fs::path renamed = d.home() / "WORK" / "NEW.TXT";
    // The host file may carry the new name in upper or lower case, and the test accepts either. On
    // a case-sensitive file system these are two different paths.
    if (!fs::exists(renamed)) renamed = d.home() / "WORK" / "new.txt";
    ASSERT_TRUE(fs::exists(renamed)) << d.dump("after.json")["texts"].dump();
    EXPECT_EQ(d.read(renamed), "twelve bytes");
    // Read-only appears on the host as a cleared owner write bit. The mask leaves the other
    // permission bits out of the comparison.
    EXPECT_EQ(fs::status(renamed).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(Desktop::shows(d.dump("after.json"), "NEW.TXT"));
}

TEST(InformationDialogs, AFailedRenameKeepsTheFileAndAnIllegalNameIsRefused) {
    Desktop d;
    d.file(d.home() / "WORK" / "OLD.TXT", "old");
    d.file(d.home() / "WORK" / "TAKEN.TXT", "taken");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    // Onto a name that is taken: the DOS error, and read-only goes to the
    // file under its old name.  Then a name without a base.
    ASSERT_EQ(d.run(open_information("OLD.TXT") + clear_field() +
                    std::vector<std::string>{"type TAKEN.TXT", "wait 600", "click-text \"   Read only\"",
                                             "wait 600", "key Enter", "wait 300", "dump taken.json",
                                             "key Enter", "wait 300"} +
                    open_information("OLD.TXT") + clear_field() +
                    std::vector<std::string>{"type .TXT", "key Enter", "wait 300", "dump illegal.json",
                                             "key Enter", "wait 300", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    // taken.json is dumped before the Enter that answers the alert, so the alert is still up in
    // it.
    EXPECT_TRUE(d.dump("taken.json")["alert"].is_object()) << d.dump("taken.json")["alert"].dump();
    nlohmann::json illegal = d.dump("illegal.json");
    ASSERT_TRUE(illegal["alert"].is_object()) << illegal["texts"].dump();
    // The lines are searched as one piece of JSON text, so it does not matter which line of the
    // alert holds the message, but the phrase must not be split over two of them.
    EXPECT_NE(illegal["alert"]["lines"].dump().find(".TXT is not a name"), std::string::npos);
    EXPECT_EQ(d.read(d.home() / "WORK" / "OLD.TXT"), "old");
    EXPECT_EQ(d.read(d.home() / "WORK" / "TAKEN.TXT"), "taken");
    // The two permission checks belong together: OLD.TXT lost its write bit although its rename
    // failed, and TAKEN.TXT kept its own, so the attribute did not go to the name that was typed.
    EXPECT_EQ(fs::status(d.home() / "WORK" / "OLD.TXT").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_NE(fs::status(d.home() / "WORK" / "TAKEN.TXT").permissions() & fs::perms::owner_write,
              fs::perms::none);
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(d.home() / "WORK"))
        names.push_back(f.path().filename().string());
    // Exactly the two original files remain, so neither the refused rename nor the illegal name
    // left an extra file behind.
    EXPECT_EQ(names.size(), 2u);
}

// The text of object `index` of the topmost tree on the screen (the dialog).
std::string dialog_text(const nlohmann::json& d, int index) {
    // A dump without objects gives an empty text, the same answer as an object that is not found.
    // The check must come first, because operator[] on a const json must not be used with a
    // missing key.
    if (!d.contains("objects") || d["objects"].empty()) return "";
    // The highest tree number counts as topmost, and it has to be known before the search. With
    // objects in trees 0, 1 and 2, only those of tree 2 are compared, so an equal index in a lower
    // tree is not picked up.
    int top = 0;
    for (const auto& o : d["objects"]) top = std::max(top, o.value("tree", 0));
    for (const auto& o : d["objects"])
        if (o.value("tree", 0) == top && o.value("index", -1) == index) return o.value("text", "");
    return "";
}

// Three files of 3, 4 and 5 bytes in two folders below SUB.
void make_tree(Desktop& d, const fs::path& at) {
    // The sizes add up to 3 + 4 + 5 = 12 bytes. The folder and drive tests rely on these numbers,
    // so a change here changes their expected counts too.
    d.file(at / "A.TXT", "aaa");
    d.file(at / "INNER" / "B.TXT", "bbbb");
    d.file(at / "INNER" / "DEEP" / "C.TXT", "ccccc");
}

TEST(InformationDialogs, TheFolderDialogCountsBelowTheFolderAndRenames) {
    Desktop d;
    make_tree(d, d.home() / "WORK" / "SUB");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    ASSERT_EQ(d.run(open_information("SUB") + std::vector<std::string>{"dump open.json"} + clear_field() +
                    std::vector<std::string>{"type RENAMED", "key Enter", "wait 500", "dump after.json",
                                             "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    EXPECT_EQ(dialog_text(open, obj_folder_information_file_count), "3") << open["objects"].dump();
    // INNER and DEEP make 2; SUB, the folder the dialog is about, is not counted.
    EXPECT_EQ(dialog_text(open, obj_folder_information_folder_count), "2");
    EXPECT_EQ(dialog_text(open, obj_folder_information_bytes_in_files), "12");
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "SUB"));
    // Reading the deepest file under the new name shows that the whole tree moved with the folder.
    EXPECT_EQ(d.read(d.home() / "WORK" / "RENAMED" / "INNER" / "DEEP" / "C.TXT"), "ccccc");
    EXPECT_TRUE(Desktop::shows(d.dump("after.json"), "RENAMED"));
}

TEST(InformationDialogs, TheDriveDialogShowsTheLabelAndTheCounts) {
    Desktop d;
    make_tree(d, d.home() / "SUB");
    d.file(d.config() / "TOLBERN.INI", settings("C:\\SUB"));
    ASSERT_EQ(d.run(open_information("Disk C:") + std::vector<std::string>{"dump open.json", "key Enter",
                                                                           "wait 300", "dump after.json",
                                                                           "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json open = d.dump("open.json");
    ASSERT_TRUE(open["dialog"].is_array()) << open["texts"].dump();
    EXPECT_EQ(dialog_text(open, obj_drive_information_drive_letter), "C");
    EXPECT_EQ(dialog_text(open, obj_drive_information_file_count), "3") << open["objects"].dump();
    // The same tree gives 3 here, one more than in the folder dialog, because SUB itself lies
    // below the root of the drive.
    EXPECT_EQ(dialog_text(open, obj_drive_information_folder_count), "3");
    // The label of a drive given without one is its host folder's name.
    EXPECT_EQ(dialog_text(open, obj_drive_information_volume_label), "HOME");
    // The free space depends on the host, so only its presence is checked. dialog_text() would
    // return an empty text if the object were missing.
    EXPECT_NE(dialog_text(open, obj_drive_information_bytes_free), "");
    EXPECT_TRUE(d.dump("after.json")["dialog"].is_null());
}

// Every file of the folder, read whole.
std::string all_of(Desktop& d, const fs::path& folder) {
    // Subfolders are not entered, and the order of the files is unspecified, so the result is fit
    // for searching but not for comparing.
    std::string s;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.is_regular_file()) s += d.read(f.path());
    return s;
}

TEST(Passwords, AProtectedFileInAProtectedFolderOpensWithBothPasswords) {
    Desktop d;
    d.file(d.home() / "SAFE" / "DOC.TXT", "secret text");
    // Protect the file (read, change or delete), then its folder.
    d.file(d.config() / "TOLBERN.INI", settings("C:\\SAFE"));
    // Three runs share one set of folders, and the protection set in one must last into the next.
    // The file comes first, while its folder can still be opened without a password.
    ASSERT_EQ(d.run({"wait 2500", "click-text \"DOC.TXT\"", "wait 600",
                     menu(obj_menu_title_file, obj_menu_password), "wait 100", "type FILEPW", "wait 600",
                     "click-text \"   read, change or delete it\"", "wait 600", "key Enter", "wait 300",
                     "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    // The window now starts at the root, where SAFE itself can be clicked. The third run starts
    // from these settings as well.
    d.file(d.config() / "TOLBERN.INI", settings("C:"));
    ASSERT_EQ(
        d.run({"wait 2500", "click-text \"SAFE\"", "wait 600", menu(obj_menu_title_file, obj_menu_password),
               "wait 100", "type FOLDPW", "key Enter", "wait 300", "key Ctrl+Q"}),
        0)
        << d.read(d.root() / "log.txt");

    // Each prompt is answered wrongly once: it comes back asking to try
    // again, and the folder's password stays while the file's is retried.
    ASSERT_EQ(d.run({"wait 2500",
                     "click-text \"SAFE\"",
                     "wait 600",
                     menu(obj_menu_title_file, obj_menu_open),
                     "wait 300",
                     "dump folder1.json",
                     "type WRONG",
                     "key Enter",
                     "wait 300",
                     "dump folder2.json",
                     "type FOLDPW",
                     "key Enter",
                     "wait 1000",
                     "click-text \"DOC.TXT\"",
                     "wait 600",
                     menu(obj_menu_title_file, obj_menu_view_file),
                     "wait 300",
                     "dump file1.json",
                     "type WRONG",
                     "key Enter",
                     "wait 300",
                     "dump file2.json",
                     "type FILEPW",
                     "key Enter",
                     "wait 1000",
                     "dump shown.json",
                     "key Esc",
                     "wait 300",
                     menu(obj_menu_title_options, obj_menu_save_settings),
                     "wait 300",
                     "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    const char* try_again = "Please try again";
    nlohmann::json folder1 = d.dump("folder1.json"), folder2 = d.dump("folder2.json");
    // The first dump of each pair is taken before any answer and the second after WRONG, so
    // "Please try again" may appear only in the second.
    EXPECT_TRUE(Desktop::shows(folder1, "This folder is protected")) << folder1["texts"].dump();
    EXPECT_TRUE(Desktop::shows(folder1, " C:\\SAFE "));
    EXPECT_FALSE(Desktop::shows(folder1, try_again));
    EXPECT_TRUE(Desktop::shows(folder2, try_again));
    nlohmann::json file1 = d.dump("file1.json"), file2 = d.dump("file2.json");
    EXPECT_TRUE(Desktop::shows(file1, "This file is protected")) << file1["texts"].dump();
    EXPECT_TRUE(Desktop::shows(file1, " DOC.TXT "));
    EXPECT_FALSE(Desktop::shows(file1, try_again));
    EXPECT_TRUE(Desktop::shows(file2, try_again));
    nlohmann::json shown = d.dump("shown.json");
    EXPECT_TRUE(Desktop::shows(shown, "secret text")) << shown["texts"].dump();

    // No password reaches the screen or any file of the configuration.
    for (const nlohmann::json* j : {&folder1, &folder2, &file1, &file2, &shown})
        for (const char* pw : {"FOLDPW", "FILEPW"}) EXPECT_FALSE(Desktop::shows(*j, pw));
    // The last run saved the settings after both passwords had been typed, so the folder is
    // searched in the state where a leak would show.
    std::string config = all_of(d, d.config());
    // An empty file would let the search below succeed without having looked at anything.
    ASSERT_NE(d.read(d.config() / "TOLBERN.INI"), "");
    // find() is case-sensitive, so the lower-case spellings are searched for separately.
    for (const char* pw : {"FOLDPW", "FILEPW", "foldpw", "filepw"})
        EXPECT_EQ(config.find(pw), std::string::npos) << pw;
}

// Polls up to 200 times with a pause of 10 ms, about two seconds in all. The final check decides
// the result, so a file that appears during the last pause still counts.
bool wait_for(const fs::path& p) {
    for (int i = 0; i < 200 && !fs::exists(p); ++i) std::system("sleep 0.01");
    return fs::exists(p);
}

TEST(ParametersDialog, TheTypedParametersBecomeTheProgramsTail) {
    Desktop d;
    // A host script under a program's name: the program rule asks for its
    // parameters before it starts.
    d.file(d.home() / "WORK" / "RUN.EXE", "#!/bin/sh\necho \"$@\" > args.txt\n");
    // Without the execute bit the host would refuse to start the script. The add option keeps the
    // permissions the file already has.
    fs::permissions(d.home() / "WORK" / "RUN.EXE", fs::perms::owner_all, fs::perm_options::add);
    d.file(d.config() / "TOLBERN.INI", settings("C:\\WORK"));
    const std::vector<std::string> open = {"wait 2500", "click-text \"RUN.EXE\"", "wait 600",
                                           menu(obj_menu_title_file, obj_menu_open), "wait 300"};
    // Cancelled, nothing starts.
    ASSERT_EQ(d.run(open + std::vector<std::string>{"type never", "key Esc", "wait 1000", "key Ctrl+Q"}), 0)
        << d.read(d.root() / "log.txt");
    // This also proves that args.txt is not there before the second run, so the file found later
    // comes from the confirmed start.
    EXPECT_FALSE(fs::exists(d.home() / "WORK" / "args.txt"));

    ASSERT_EQ(d.run(open + std::vector<std::string>{"dump asked.json", "type one two", "key Enter",
                                                    "wait 1000", "key Esc", "wait 2500", "key Ctrl+Q"}),
              0)
        << d.read(d.root() / "log.txt");
    nlohmann::json asked = d.dump("asked.json");
    // The name is shown as an 8+3 field without its dot: RUN is padded with five spaces to eight
    // characters, then EXE follows.
    EXPECT_EQ(dialog_text(asked, obj_program_parameters_program_name), "RUN     EXE")
        << asked["objects"].dump();
    ASSERT_TRUE(wait_for(d.home() / "WORK" / "args.txt")) << d.read(d.root() / "log.txt");
    // echo joins its arguments with a space and adds the newline, so the text is the same whether
    // the tail arrives as one argument or two. The script writes to a relative name, so finding
    // the file here also shows that the program ran in WORK.
    EXPECT_EQ(d.read(d.home() / "WORK" / "args.txt"), "one two\n");
}

}  // namespace
