// Builds small object trees in memory for the toolkit tests.
#pragma once

#include <vector>

#include "abi/trap.h"

// Keeps a tree in one flat vector where indices serve as links, so a parent must be added before
// its children, and siblings stay in the order of adding. tree() points into the vector's storage,
// which a later add may move, so take the pointer after the last add.
struct TreeBuilder {
    std::vector<TreeObject> objects;

    // Adds an object as the last child of parent (-1: the root itself).
    int add(int parent, uint16_t type, uint16_t flags = 0, uint16_t state = 0, uintptr_t spec = 0,
            int16_t x = 0, int16_t y = 0, int16_t w = 10, int16_t h = 10) {
        TreeObject o{};
        o.next_link = -1;
        o.first_child = -1;
        o.last_child = -1;
        o.type = type;
        o.object_flags = flags;
        o.object_state = state;
        o.spec = spec;
        o.x = x;
        o.y = y;
        o.w = w;
        o.h = h;
        objects.push_back(o);
        int index = int(objects.size()) - 1;
        if (parent >= 0) {
            TreeObject& p = objects[size_t(parent)];
            if (p.first_child < 0) {
                p.first_child = int16_t(index);
            } else {
                objects[size_t(p.last_child)].next_link = int16_t(index);
            }
            p.last_child = int16_t(index);
            // The last child links back to its parent, which closes the sibling chain: with
            // children 1 and 2 under 0, object 1 links to 2 and 2 links to 0.
            objects[size_t(index)].next_link = int16_t(parent);
        }
        return index;
    }

    TreeObject* tree() { return objects.data(); }
};

inline uint16_t type_word(int ext, int base) { return uint16_t((ext << 8) | base); }
