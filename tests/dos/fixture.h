// A stand-in DOS on two temporary drives, and raw register calls.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "abi/trap.h"
#include "dos/dos.h"
#include "host/options.h"

class DosTest : public ::testing::Test {
protected:
    std::string root;
    host::Options opts;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tbdos.XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        root = buf.data();
        mkdir((root + "/c").c_str(), 0755);
        mkdir((root + "/d").c_str(), 0755);
        host::DriveOption c, d;
        c.letter = 'C';
        c.host_path = root + "/c";
        d.letter = 'D';
        d.host_path = root + "/d";
        d.kind = host::DriveOption::removable;
        d.label = "Backup";
        opts.drives = {c, d};
        opts.config_dir = root + "/config";
        opts.country = 49;
        dos::use_minimum_password_cost();
        start();
    }

    void TearDown() override {
        dos::stop();
        nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    void start() {
        std::string err;
        ASSERT_TRUE(dos::start(opts, &err)) << err;
    }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void write(const std::string& rel, const std::string& content = "x") const {
        std::ofstream(host(rel), std::ios::binary) << content;
    }
    void folder(const std::string& rel) { mkdir(host(rel).c_str(), 0755); }

public:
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

    static int open(const char* path, int mode = 0) {
        TrapRegs r = call(uint16_t(0x3D00 | mode), path);
        return r.carry ? -int(r.ax) : r.ax;
    }
    static void close(int h) { call(0x3E00, nullptr, 0, uint16_t(h)); }
};
