// A temporary host folder mounted as drive C of the stand-in DOS, for
// tests of code that works on DOS files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "host/options.h"
#include "tests/support/env_test.h"

class DosDriveTest : public EnvTest {
protected:
    std::filesystem::path dir;

    explicit DosDriveTest(envfix::Setup s = setup()) : EnvTest(std::move(s)) {}

    // Drive C and the configuration folder on the temporary folder.
    static envfix::Setup setup() { return envfix::Setup{.name = "tbcfg", .drives = {{'C'}}, .config = ""}; }

    void SetUp() override {
        EnvTest::SetUp();
        if (HasFatalFailure()) return;
        dir = envfix::root().path();
    }

    void put(const std::string& name, const std::string& bytes) { envfix::root().write(name, bytes); }
    std::string get(const std::string& name) { return envfix::root().read(name); }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};
