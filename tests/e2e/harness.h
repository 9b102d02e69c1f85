// Runs the desktop headless on a script in a folder of its own and reads
// back what it dumped.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/env_fixture.h"

namespace e2e {

namespace fs = std::filesystem;

class Desktop {
public:
    Desktop() : root_("tolbern-e2e-") {
        root_.folder("home");
        root_.folder("start");
        root_.folder("config");
    }
    fs::path root() const { return root_.path(); }
    fs::path home() const { return root_ / "home"; }
    fs::path start() const { return root_ / "start"; }
    fs::path config() const { return root_ / "config"; }

    void file(const fs::path& p, const std::string& content = "x") { root_.write(p, content); }

    // Runs the script (lines); returns the exit status.  Extra options go
    // after the standard ones.
    int run(const std::vector<std::string>& lines, const std::string& extra = "",
            const std::string& exe = "tolbern") {
        std::ofstream(root_ / "script.txt") << join(lines);
        // Relative file names in scripts (snap, dump) land in the test's folder.
        std::string cmd = "cd " + q(root()) + " && " + prefix_ + std::string(TB_BINARY_DIR) + "/bin/" + exe;
        for (const std::string& a : envfix::desktop_args(root_ / "script.txt", home(), start(), config()))
            cmd += " " + (a[0] == '-' ? a : q(a));
        cmd += " --log " + q(root_ / "log.txt") + " " + extra + " >" + q(root_ / "out.txt") + " 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Words put before the program, such as a command that runs it as
    // another user.
    void run_as(const std::string& prefix) { prefix_ = prefix + " "; }

    nlohmann::json dump(const std::string& name) const {
        std::ifstream in(root_ / name);
        if (!in) return nlohmann::json();
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::string path(const std::string& name) const { return (root_ / name).string(); }

    std::string read(const fs::path& p) const { return root_.read(p); }

    // Every visible text of a dump, for "does the screen say this" checks.
    static std::vector<std::string> texts(const nlohmann::json& d) {
        std::vector<std::string> out;
        if (d.contains("texts"))
            for (const auto& t : d["texts"]) out.push_back(t.value("string", ""));
        return out;
    }
    static bool shows(const nlohmann::json& d, const std::string& needle) {
        for (const std::string& t : texts(d))
            if (t.find(needle) != std::string::npos) return true;
        return false;
    }

private:
    static std::string q(const fs::path& p) {
        std::string s(1, '\'');
        s += p.string();
        s += '\'';
        return s;
    }
    static std::string join(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
    envfix::TempFolder root_;
    std::string prefix_;
};

}  // namespace e2e
