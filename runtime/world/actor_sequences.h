// The animations of an actor name, in the order they were added: plain
// animations (kind 0, one sprite action each, stepped by the sprite) and
// listed sequences (kind 1: frames of an action in their own order, at a
// frame rate of their own). All clones of a name share one entry, counted
// by reference, and so share each sequence's position and accumulator.
//
// Invariants: position is -1 (not started) or an index into frames; a
// listed sequence without frames never steps, shows frame 0 and never
// finishes; nothing reads outside the frame list.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include <SDL.h>
#include <cstdint>
#include <memory>
#include <vector>

struct Sequence {
    uint8_t kind = 0;
    vekString animationName;  // the sprite action shown
    vekString name;
    std::vector<uint16_t> frames;
    int16_t frameRate = 0;   // 0: the game's frame rate, taken at the first step
    double accumulator = 0;  // fraction of a step since the last one
    int32_t position = -1;

    // Reads a stored sequence (after its kind byte); false when short.
    static bool Load(SDL_RWops* stream, uint32_t version, Sequence& out);
    // One game frame at gameRate frames per second: true when a step is due.
    bool Tick(uint16_t gameRate);
    // Steps the position when due and writes it to out; true when the step
    // showed the last frame in the playing direction.
    bool NextFrame(bool forward, uint16_t gameRate, int32_t& out);
    // The listed frame at a position, clamped to the list; 0 without one.
    uint16_t GetFrame(int32_t at) const;
    // The start of game mode: every sequence of every name is not started.
    static void ResetAll();
};

struct stSequence {
    int32_t refCount = 0;
    // In order of creation; owns the sequences.
    std::vector<std::unique_ptr<Sequence>> list;

    // The sequence of that name: the last listed one added, else the plain
    // animation; null when none.
    Sequence* Find(const vekString& name) const;
    int32_t Count() const { return int32_t(list.size()); }
    // A listed sequence replaces the name's entry (the earlier one stays in
    // the list); a plain one is entered only under a new name.
    void Add(std::unique_ptr<Sequence> sequence);
    // Grows with every Add (never 0): what Find answers may have changed.
    uint32_t Changes() const { return changes; }

private:
    GlMap<vekString, Sequence*, GlStringHash> byName;
    uint32_t changes = 1;
};

// The entry of a name, made when missing; its reference count is raised.
stSequence* retainSequences(const vekString& name);
// Lowers the count; at 0 the entry and its sequences go.
void releaseSequences(const vekString& name);
