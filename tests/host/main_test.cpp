// The programs' start: what a user sees on stderr and in the exit status
// when a start cannot go ahead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the built programs as a user would from a shell and checks exit status, stderr and
// stdout. Each test prepares its own folders under the temporary directory, named by process
// number, passes them as options and removes them at the end. One helper runs the command without
// a display and with its own home folder, then returns what was captured. Refusals must name the
// cause, and nearly all must do so on a single line.
struct Outcome {
    int status;
    std::string err, out;
};

// Both env and args go into a shell command unquoted, so a blank separates words and paths must
// not contain one. The display variables are removed to make the result independent of the desktop
// the tests run on, and stdin is empty so that nothing can wait for input.
Outcome run(const std::string& env, const std::string& args, const char* exe = "tolbern") {
    fs::path dir = fs::temp_directory_path() / ("tb_main_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME=" + dir.string() + " " +
                      env + " " + TB_BINARY_DIR + "/bin/" + exe + " " + args + " >" + (dir / "out").string() +
                      " 2>" + (dir / "err").string() + " </dev/null";
    int s = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // A command that did not exit normally gives -1, which matches no expected status. The outputs
    // are read here, before their folder is deleted.
    Outcome r{WIFEXITED(s) ? WEXITSTATUS(s) : -1, slurp(dir / "err"), slurp(dir / "out")};
    fs::remove_all(dir);
    return r;
}

// Counts line ends, so a message without a final newline counts as 0 and fails a check for one
// line.
int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(Main, RefusedStartsSayWhyOnOneLine) {
    struct Case {
        const char* env;
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"", "--frobnicate", 2, "unknown option"},
        {"", "--screen 1024x768x256", 2, "unknown screen mode"},
        {"", "--scale 0", 2, "--scale"},
        {"TB_FONT_DIR=/nonexistent", "--headless", 2, "Uni2-VGA8"},
        {"", "", 1, "--headless"},
        {"", "--script /nonexistent/s.txt", 2, "the script /nonexistent/s.txt: No such file"},
        {"", "--script / --headless", 2, "is a folder"},
        {"", "--headless --drive C=/nonexistent", 2, "drive C: /nonexistent: No such file"},
        {"", "--headless --log /nonexistent/x.log", 2, "the log file's folder /nonexistent"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.env, c.args);
        SCOPED_TRACE(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The start without a display has status 1 and is exempt, so only its status and the hint
        // at --headless are checked.
        if (c.status == 2) {
            EXPECT_EQ(lines(r.err), 1) << r.err;
        }
    }
}

// A settings file the user put in place that is not one names its host
// path and what is wrong, and the start ends with status 1.
TEST(Main, UnusableSettingsFileIsNamedByItsHostPath) {
    fs::path config = fs::temp_directory_path() / ("tb_main_config_" + std::to_string(getpid()));
    struct Case {
        const char* what;
        void (*make)(const fs::path& ini);
        const char* says;
    } cases[] = {
        {"a folder", [](const fs::path& ini) { fs::create_directories(ini); }, "is a folder"},
        {"a FIFO", [](const fs::path& ini) { mkfifo(ini.c_str(), 0600); }, "is not a regular file"},
    };
    for (const Case& c : cases) {
        // Both cases create an entry of the same name, so the folder is emptied before each.
        // Opening a FIFO for reading normally blocks until a writer comes, so the program has to
        // look at the file's type first.
        fs::remove_all(config);
        fs::create_directories(config);
        c.make(config / "TOLBERN.INI");
        Outcome r = run("", "--headless --config-dir " + config.string());
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find((config / "TOLBERN.INI").string() + " " + c.says), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
    }
    fs::remove_all(config);
}

// A data file of the shell that cannot be a resource file is refused
// before it is copied or compared, and the start says which.
TEST(Main, HugeDataFileIsNeverCopied) {
    fs::path root = fs::temp_directory_path() / ("tb_main_share_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "start");
    // Works on a copy, so that the built data files stay as they are for other tests.
    fs::copy(fs::path(TB_BINARY_DIR) / "share" / "tolbern", root / "share");
    // Makes the file 3 GiB long without writing data, which takes little disk space where sparse
    // files are supported. The cast is needed because 3 << 30 does not fit a 32-bit int.
    fs::resize_file(root / "share" / "TOLBERN.RSC", uintmax_t(3) << 30);
    Outcome r = run("", "--headless --share-dir " + (root / "share").string() + " --start-dir " +
                            (root / "start").string() + " --config-dir " + (root / "start").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("TOLBERN.RSC is too large"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    // The start folder must not have received even a partial copy.
    EXPECT_FALSE(fs::exists(root / "start" / "TOLBERN.RSC"));
    fs::remove_all(root);
}

TEST(Main, HelpAndVersion) {
    for (const char* exe : {"tolbern", "tolbern-single"}) {
        Outcome v = run("", "--version", exe);
        EXPECT_EQ(v.status, 0);
        // Searching backwards from position 0 can only match at the start. The blank after the
        // name keeps "tolbern" from accepting the output of "tolbern-single".
        EXPECT_EQ(v.out.rfind(std::string(exe) + " ", 0), 0u) << v.out;
        Outcome h = run("", "--help", exe);
        EXPECT_EQ(h.status, 0);
        EXPECT_NE(h.out.find("--headless"), std::string::npos);
        EXPECT_NE(h.out.find("--screen"), std::string::npos);
    }
}

TEST(Main, APasswordStoreThatCannotBeReadStopsTheStartAndIsLeftAlone) {
    fs::path dir = fs::temp_directory_path() / ("tb_store_" + std::to_string(getpid()));
    fs::create_directories(dir / "config" / "passwords");  // a folder where the store should be
    fs::create_directories(dir / "start");
    Outcome r = run("", "--headless --config-dir " + (dir / "config").string() + " --start-dir " +
                            (dir / "start").string());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find((dir / "config" / "passwords").string()), std::string::npos) << r.err;
    // The entry must still be a folder: the failed start may not replace it with a new store.
    EXPECT_TRUE(fs::is_directory(dir / "config" / "passwords"));
    fs::remove_all(dir);
}

}  // namespace
