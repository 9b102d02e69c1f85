// A temporary host folder mounted as drive C of the stand-in DOS, for
// tests of code that works on DOS files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "host/options.h"

class DosDriveTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tbcfgXXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        host::Options& o = host::mutable_options();
        o.drives.clear();
        host::DriveOption c;
        c.letter = 'C';
        c.host_path = dir.string();
        c.kind = host::DriveOption::fixed;
        o.drives.push_back(c);
        o.start_dir.clear();
        o.config_dir = dir.string();
        std::string error;
        ASSERT_TRUE(dos::start(o, &error)) << error;
    }

    void TearDown() override {
        dos::stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void put(const std::string& name, const std::string& bytes) {
        std::ofstream f(dir / name, std::ios::binary);
        f << bytes;
    }
    std::string get(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};
