// The environment of a panel test: the headless screen, the window manager
// and the stand-in DOS with drive C on a temporary folder (from the toolkit
// fixture), plus the panels' own pools, tree characters and start folder.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/desktop.h"
#include "platform/dos.h"
#include "toolkit/env_fixture.h"
#include "tree/drive_tree.h"
#include "windows/records.h"

class PanelEnvTest : public ToolkitEnvTest {
protected:
    void SetUp() override {
        ToolkitEnvTest::SetUp();
        if (HasFatalFailure()) return;
        static FileEntry pool[entry_pool_size];
        entry_pool = pool;
        static IconRecord blocks[contents_objects];
        icon_block_table = blocks;
        std::memset(window_pool, 0, sizeof window_pool);
        init_window_pool();
        init_listing_pool();
        init_entry_pool();
        // Tee, corner, leaf, vertical line.
        tree_chars[0] = 'T';
        tree_chars[1] = 'L';
        tree_chars[2] = 'o';
        tree_chars[3] = '|';
        std::strcpy(start_dir, "C:\\");
        start_drive = 2;
        std::memset(&dir_totals, 0, sizeof dir_totals);
        current_window = 0;
        select_drive(2);
        init_tree_cache();
    }

    void TearDown() override {
        for (FileEntry*& p : tree_cache) p = nullptr;
        ToolkitEnvTest::TearDown();
    }

    void folder(const std::string& rel) { std::filesystem::create_directories(dir / rel); }
    void file(const std::string& rel, const std::string& bytes = "x") {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }
    // The host file of a DOS name in the drive's root, whatever its case.
    std::filesystem::path host_file(const std::string& dos_name) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.size() == dos_name.size() &&
                std::equal(n.begin(), n.end(), dos_name.begin(),
                           [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); }))
                return e.path();
        }
        return {};
    }

    static int free_entry_count() {
        std::vector<FileEntry*> taken;
        while (FileEntry* e = alloc_entry()) taken.push_back(e);
        for (FileEntry* e : taken) free_entry(e);
        return int(taken.size());
    }

    static std::vector<std::string> names(const DirListing* l) {
        std::vector<std::string> out;
        for (const FileEntry* e = l->first_entry; e; e = e->next) out.push_back(e->name);
        return out;
    }
};
