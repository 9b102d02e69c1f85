// Branch characters of a drive tree and the in-memory updates when folders
// are made, removed and renamed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "tree/drive_tree.h"
#include "windows/records.h"

namespace {

// Tree characters as start-up stores them: tee, corner, leaf, vertical.
class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        tree_chars[0] = 'T';
        tree_chars[1] = 'L';
        tree_chars[2] = 'o';
        tree_chars[3] = '|';
        pool_.assign(40, FileEntry{});
        std::memset(&listing_, 0, sizeof listing_);
        std::memset(window_pool, 0, sizeof window_pool);
        // Record 2 is a panel's tree half showing the listing.
        window_pool[2].kind = kind_tree_half;
        window_pool[2].handle = 3;
        window_pool[2].listing = &listing_;
    }
    // Lines as "level:name", the root first.
    void build(const std::vector<std::string>& lines) {
        FileEntry* prev = nullptr;
        for (const std::string& l : lines) {
            FileEntry* e = &pool_[used_++];
            std::memset(e, 0, sizeof *e);
            bool leveled = l.size() > 2 && l[1] == ':' && l[0] >= '0' && l[0] <= '9';
            int level = leveled ? l[0] - '0' : 0;
            std::string name = leveled ? l.substr(2) : l;
            std::strncpy(e->name, name.c_str(), sizeof e->name - 1);
            e->line_kind = uint8_t(level * 16 + 1);
            e->attributes = attr_folder;
            if (prev)
                prev->next = e;
            else
                listing_.first_entry = e;
            prev = e;
        }
        compute_branches(&listing_);
    }
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (FileEntry* e = listing_.first_entry; e; e = e->next)
            out.push_back(std::string(e->branch) + char(e->expand_mark) + e->name);
        return out;
    }
    std::vector<FileEntry> pool_;
    size_t used_ = 0;
    DirListing listing_;
};

TEST_F(Tree, RootAloneIsALeaf) {
    build({"C:\\"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"oC:\\"}));
    EXPECT_EQ(listing_.entry_count, 0);
}

TEST_F(Tree, BranchesMarksAndColumns) {
    build({"C:\\", "0:A", "1:A1", "1:A2", "2:A2X", "0:B"});
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "-C:\\",
                           "T-A",      // A has a later sibling B and children
                           "|ToA1",    // A's column continues; A1 has a sibling
                           "|L-A2",    // last child of A, with a child
                           "| LoA2X",  // A2 has no later sibling: blank column
                           "LoB",      // last line of the root
                       }));
    EXPECT_EQ(listing_.entry_count, 5);
}

TEST_F(Tree, CollapsedFolderKeepsItsMark) {
    build({"C:\\", "0:A", "1:A1"});
    listing_.first_entry->next->expand_mark = '+';
    compute_branches(&listing_);
    EXPECT_EQ(shown()[1], "L+A");
}

}  // namespace
