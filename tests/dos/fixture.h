// A stand-in DOS on two temporary drives, and raw register calls.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "dos/dos.h"
#include "host/options.h"
#include "tests/support/env_test.h"

// Raw register calls of the stand-in DOS, for fixtures that start it.
struct DosCalls {
    // Registers not passed stay zero because the block is value-initialised. The caller reads the
    // result from the returned copy: carry marks failure, and ax then holds the error code.
    static TrapRegs call(uint16_t ax, const void* ds_dx = nullptr, uint16_t cx = 0, uint16_t bx = 0,
                         uint16_t dx = 0) {
        TrapRegs r{};
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.ds_dx = const_cast<void*>(ds_dx);
        trap_21(&r);
        return r;
    }

    // Names found by 4Eh/4Fh, in the order DOS gives them; *error the
    // code that ended the search.
    static std::vector<std::string> list(const char* pattern, uint16_t mask, uint16_t* error = nullptr) {
        // 1Ah makes rec the transfer area before the search, as 4Eh and 4Fh put each match there.
        // The name starts at byte 30 and has 13 bytes with its NUL, which fills the 43.
        uint8_t rec[43] = {};
        call(0x1A00, rec);
        std::vector<std::string> names;
        TrapRegs r = call(0x4E00, pattern, mask);
        while (!r.carry) {
            names.emplace_back(reinterpret_cast<char*>(rec + 30));
            r = call(0x4F00);
        }
        if (error) *error = r.ax;
        return names;
    }
};

class DosTest : public EnvTest, public DosCalls {
protected:
    std::string root;
    // A reference, not a copy: start() passes these same options on, so a test changes them before
    // calling it.
    host::Options& opts = host::mutable_options();

    // setup() is static because it runs before the base class exists.
    DosTest() : EnvTest(setup()) {}

    static envfix::Setup setup() {
        envfix::Setup s{.name = "tbdos.",
                        .drives = {{'C', "c"}, {'D', "d", host::DriveOption::removable, "Backup"}},
                        .config = "config"};
        s.host.country = 49;
        return s;
    }

    void SetUp() override {
        dos::use_minimum_password_cost();
        EnvTest::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so the failure is
        // checked here before root is read.
        if (HasFatalFailure()) return;
        root = envfix::root().path().string();
    }

    void start() {
        std::string err;
        ASSERT_TRUE(dos::start(opts, &err)) << err;
    }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void write(const std::string& rel, const std::string& content = "x") const {
        envfix::root().write(rel, content);
    }
    void folder(const std::string& rel) { envfix::root().folder(rel); }

public:
    static int open(const char* path, int mode = 0) {
        TrapRegs r = call(uint16_t(0x3D00 | mode), path);
        // Handles are zero or more and errors negative: code 2 comes back as -2.
        return r.carry ? -int(r.ax) : r.ax;
    }
    static void close(int h) { call(0x3E00, nullptr, 0, uint16_t(h)); }
};
