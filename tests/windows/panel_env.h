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
#include "tests/support/panels.h"
#include "toolkit/env_fixture.h"
#include "tree/drive_tree.h"
#include "windows/records.h"

class PanelEnvTest : public ToolkitEnvTest {
protected:
    void SetUp() override {
        ToolkitEnvTest::SetUp();
        if (HasFatalFailure()) return;
        envfix::start_panels();
    }

    void TearDown() override {
        envfix::stop_panels();
        ToolkitEnvTest::TearDown();
    }

    void folder(const std::string& rel) { envfix::root().folder(rel); }
    void file(const std::string& rel, const std::string& bytes = "x") { envfix::root().write(rel, bytes); }
    // The host file of a DOS name in the drive's root, whatever its case.
    std::filesystem::path host_file(const std::string& dos_name) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.size() == dos_name.size() &&
                std::equal(n.begin(), n.end(), dos_name.begin(), [](char a, char b) {
                    return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b));
                }))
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
