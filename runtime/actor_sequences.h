// The animations of an actor name, in the order they were added: plain
// animations (kind 0, one sprite action each) and listed sequences (kind 1,
// frames of an action in a given order). All clones of a name share one
// entry, counted by reference.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include <SDL.h>
#include <cstdint>
#include <memory>
#include <vector>

struct Sequence {
    uint8_t kind = 0;
    vekString animationName; // the sprite action shown
    vekString name;
    std::vector<uint16_t> frames;
    uint16_t frameRate = 0;  // 0: the game's frame rate

    // Reads a stored sequence (after its kind byte); false when short.
    static bool Load(SDL_RWops* stream, uint32_t version, Sequence& out);
};

struct stSequence {
    int32_t refCount = 0;
    std::vector<std::unique_ptr<Sequence>> list;

    // The first sequence of that name, or null.
    Sequence* Find(const vekString& name) const;
    int32_t Count() const { return int32_t(list.size()); }
    void Add(std::unique_ptr<Sequence> sequence) { list.push_back(std::move(sequence)); }
};

// The entry of a name, made when missing; its reference count is raised.
stSequence* retainSequences(const vekString& name);
// Lowers the count; at 0 the entry and its sequences go.
void releaseSequences(const vekString& name);
