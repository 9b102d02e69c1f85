// Command-line options: every malformed line is refused with one message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/options.h"
#include "tests/support/env_fixture.h"

namespace {

// Puts a program name in front as argv[0] and hands parse_options writable pointers into args, its
// own copy of the strings. The pointers are collected after the insert, which moves the strings
// and would leave earlier ones dangling. They die with args on return, so the values the tests
// read afterwards must not point into argv.
int parse(std::vector<std::string> args, host::Options* o, bool* exit_now, std::string* error) {
    args.insert(args.begin(), "tolbern");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return host::parse_options(int(argv.size()), argv.data(), o, exit_now, error);
}

TEST(Options, ValuesAreTaken) {
    host::Options o;
    // Starts out true so that the check below proves an ordinary line clears it.
    bool exit_now = true;
    std::string error;
    // Values come both as the next argument and after '='. In --drive=d=/srv,removable,DATA the
    // first '=' ends the option's name and the second ends the drive letter, which is stored as a
    // capital.
    ASSERT_EQ(parse({"--headless", "--screen", "640x200x2", "--scale=3", "--drive", "C=/tmp",
                     "--drive=d=/srv,removable,DATA", "--dos-memory", "512", "--country=49", "--ems-pages",
                     "0", "--dbcs", "81-9F,E0-FC", "--dotfiles", "--log", "x.log", "--no-tasks"},
                    &o, &exit_now, &error),
              0)
        << error;
    EXPECT_FALSE(exit_now);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.screen, "640x200x2");
    EXPECT_EQ(o.scale, 3);
    ASSERT_EQ(o.drives.size(), 2u);
    EXPECT_EQ(o.drives[1].letter, 'D');
    EXPECT_EQ(o.drives[1].kind, host::DriveOption::removable);
    EXPECT_EQ(o.drives[1].label, "DATA");
    EXPECT_EQ(o.dos_memory_kb, 512);
    EXPECT_EQ(o.country, 49);
    EXPECT_EQ(o.ems_pages, 0);
    EXPECT_EQ(o.dbcs, "81-9F,E0-FC");
    EXPECT_TRUE(o.dotfiles);
    EXPECT_EQ(o.log_file, "x.log");
    EXPECT_FALSE(o.tasks);
    // A script implies headless; defaults otherwise.
    host::Options p;
    ASSERT_EQ(parse({"--script", "s.txt"}, &p, &exit_now, &error), 0);
    EXPECT_TRUE(p.headless);
    EXPECT_EQ(p.screen, "640x480x16");
    EXPECT_EQ(p.scale, 2);
    EXPECT_TRUE(p.tasks);  // tasks unless --no-tasks
    // --tasks is still taken; the last of the two counts.
    host::Options t;
    ASSERT_EQ(parse({"--no-tasks", "--tasks"}, &t, &exit_now, &error), 0);
    EXPECT_TRUE(t.tasks);
    // t still holds true from the parse before, so false here can only come from the later
    // --no-tasks.
    ASSERT_EQ(parse({"--tasks", "--no-tasks"}, &t, &exit_now, &error), 0);
    EXPECT_FALSE(t.tasks);
    // "\\," is a comma of the folder's name; twelve double-byte ranges fit.
    host::Options q;
    // After C++ unescaping the parser gets E=/x\,y\\z,remote: the escaped comma stays in the path,
    // the doubled backslash becomes one, and the bare comma ends the path and starts the kind.
    ASSERT_EQ(parse({"--drive", "E=/x\\,y\\\\z,remote", "--dbcs",
                     "81-82,83-84,85-86,87-88,89-8A,8B-8C,8D-8E,8F-90,91-92,93-94,95-96,97-98"},
                    &q, &exit_now, &error),
              0)
        << error;
    ASSERT_EQ(q.drives.size(), 1u);
    EXPECT_EQ(q.drives[0].host_path, "/x,y\\z");
    EXPECT_EQ(q.drives[0].kind, host::DriveOption::remote);
}

TEST(Options, MalformedLinesAreRefused) {
    // Each inner list is one command line. Some stand just past what is accepted above: thirteen
    // double-byte ranges against twelve, or 'c' after 'C', which is the same drive because lower
    // case is taken too. Blanks, a plus sign or trailing letters make a number malformed even when
    // it starts or ends with good digits.
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"-x"},
        {"stray"},
        {"--screen"},
        {"--screen", "800x600x256"},
        {"--screen", "640x480"},
        {"--scale", "0"},
        {"--scale", "9"},
        {"--scale", "2x"},
        {"--scale", ""},
        {"--scale", " 3"},
        {"--scale", "+3"},
        {"--country", "049 "},
        {"--help=x"},
        {"--version=1"},
        {"--no-tasks=1"},
        {"--drive", "C=/a,fixed,AB\x01"},
        {"--drive", "C=/a,fixed,\x7F"},
        {"--dbcs", "81-82,83-84,85-86,87-88,89-8A,8B-8C,8D-8E,8F-90,91-92,93-94,95-96,97-98,99-9A"},
        {"--drive", "C"},
        {"--drive", "1=/tmp"},
        {"--drive", "C="},
        {"--drive", "C=/a", "--drive", "c=/b"},
        {"--drive", "C=/a,floppy"},
        {"--drive", "C=/a,fixed,LABELTOOLONG1"},
        {"--dos-memory", "10"},
        {"--dos-memory", "99999999999"},
        {"--country", "-1"},
        {"--ems-pages", "4096"},
        {"--dbcs", "81"},
        {"--dbcs", "9F-81"},
        {"--dbcs", "81-9G"},
        {"--dbcs", "81-9F,"},
        {"--headless=yes"},
        {"--script"},
        {"--log", ""},
    };
    for (const auto& c : cases) {
        // Fresh for each line, so a drive left by one case cannot make the next a duplicate.
        host::Options o;
        bool exit_now = false;
        std::string error;
        std::string line;
        for (const std::string& a : c) line += a + " ";
        EXPECT_EQ(parse(c, &o, &exit_now, &error), 2) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_EQ(error.find('\n'), std::string::npos) << line;
        EXPECT_FALSE(exit_now) << line;
    }
}

// What the options name on the host is checked before anything starts: one
// line that names the path and what is wrong.
TEST(Options, PathsTheOptionsNameMustServe) {
    envfix::TempFolder t("tbopt-");
    t.write("script.txt", "wait 1\n");
    t.folder("folder");
    t.write("file", "x");
    const std::string root = t.path().string();
    // A pipe exists but is neither a regular file nor a folder, which lets the cases below tell a
    // wrong kind of path from a missing one.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;  // null: accepted
    };
    const Case cases[] = {
        {{"--script", root + "/script.txt", "--drive", "C=" + root + "/folder", "--log", root + "/x.log"},
         nullptr},
        {{"--log", "relative.log"}, nullptr},
        {{"--script", root + "/missing.txt"}, "No such file"},
        {{"--script", root + "/folder"}, "is a folder"},
        {{"--script", root + "/fifo"}, "not a regular file"},
        {{"--drive", "C=" + root + "/missing"}, "No such file"},
        // A regular file is a disk image, and so is a missing one named
        // *.IMG in a folder that exists; a pipe is neither.
        {{"--drive", "A=" + root + "/file"}, nullptr},
        {{"--drive", "A=" + root + "/NEW.IMG"}, nullptr},
        {{"--drive", "A=" + root + "/missing/NEW.IMG"}, "No such file"},
        {{"--drive", "C=" + root + "/fifo"}, "not a folder"},
        {{"--log", root + "/missing/x.log"}, "No such file"},
    };
    for (const Case& c : cases) {
        host::Options o;
        bool exit_now = false;
        std::string error;
        // Parsing must accept even paths that do not exist, as check_option_paths is the step that
        // refuses them. args[1], the first option's value, labels a failure, so a case needs at
        // least two arguments.
        ASSERT_EQ(parse(c.args, &o, &exit_now, &error), 0) << c.args[1];
        bool ok = host::check_option_paths(o, &error);
        EXPECT_EQ(ok, c.says == nullptr) << c.args[1];
        if (c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(Options, HelpAndVersionEndAtOnce) {
    for (const char* a : {"--help", "--version"}) {
        host::Options o;
        bool exit_now = false;
        std::string error;
        // Nothing between here and GetCapturedStdout may return early: gtest allows one capture of
        // standard output at a time, and one left open would abort the next round.
        testing::internal::CaptureStdout();
        // An unknown option alone gives 2, so 0 shows that parsing ends at the first option.
        EXPECT_EQ(parse({a, "--bogus"}, &o, &exit_now, &error), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(exit_now);
        EXPECT_NE(out.find("tolbern"), std::string::npos);
    }
}

}  // namespace
