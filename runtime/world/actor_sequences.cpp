/*
 * Steps the listed sequences that all holders of an actor name share through one reference-counted
 * entry. retainSequences makes or finds the entry, and the last releaseSequences deletes it.
 * NextFrame asks Tick whether a step is due and then moves the position, which GetFrame clamps and
 * turns into a frame number.
 */
#include "runtime/world/actor_sequences.h"
#include "core/le_read.h"

namespace {

GlMap<vekString, stSequence*, GlStringHash>& sequencesByName()
{
    static auto* map = new GlMap<vekString, stSequence*, GlStringHash>;
    return *map;
}

}  // namespace

bool Sequence::Load(SDL_RWops* stream, uint32_t version, Sequence& out)
{
    uint16_t count = 0;
    if (!out.animationName.Read(stream, false) || !out.name.Read(stream, false) || !readU16(stream, count))
        return false;
    out.frames.clear();
    out.frames.resize(count);
    for (uint16_t& frame : out.frames)
        if (!readU16(stream, frame)) return false;
    // Records below version 8 hold no rate; the 0 kept then makes Tick adopt the game's.
    uint16_t rate = 0;
    if (version >= 8 && !readU16(stream, rate)) return false;
    out.frameRate = int16_t(rate);
    out.accumulator = 0;
    return true;
}

bool Sequence::Tick(uint16_t gameRate)
{
    if (frameRate == 0) {
        accumulator = 0;
        frameRate = int16_t(gameRate);
    }
    // Without a game rate every frame steps (and nothing divides by 0).
    if (gameRate == 0) return true;
    // Read before adding, so a zero accumulator steps at once. Rate 15 at 60 game frames gives 0,
    // 0.25, 0.5, 0.75, then 0 again: one step in four calls. Higher rates still step only once per
    // call.
    const bool due = accumulator == 0;
    accumulator += double(uint16_t(frameRate)) / double(gameRate);
    if (accumulator >= 1) accumulator = 0;
    return due;
}

bool Sequence::NextFrame(bool forward, uint16_t gameRate, int32_t& out)
{
    out = position;
    const int32_t count = int32_t(frames.size());
    if (count == 0 || !Tick(gameRate)) return false;
    if (forward) {
        const int32_t next = position + 1;
        // Three frames from -1 give 0, 1, 2, finishing on 2; the next step wraps to 0.
        const bool finished = next == count - 1;
        position = next % count;
        out = position;
        return finished;
    }
    // Not started counts as past the end: three frames play 2, 1, 0, finishing on 0.
    if (position < 0) position = count;
    if (position == 1) {
        position = out = 0;
        return true;
    }
    if (position == 0) position = count;
    out = --position;
    // A one-frame list finishes on its first step only.
    return false;
}

uint16_t Sequence::GetFrame(int32_t at) const
{
    if (frames.empty()) return 0;
    if (at < 0) at = 0;
    if (at >= int32_t(frames.size())) at = int32_t(frames.size()) - 1;
    return frames[size_t(at)];
}

void Sequence::ResetAll()
{
    for (GlMapCursor<vekString, stSequence*, GlStringHash> it(sequencesByName()); !it.Done(); it.Next())
        for (const auto& s : it.Value()->list) s->position = -1;
}

Sequence* stSequence::Find(const vekString& name) const
{
    Sequence* const* found = byName.Find(name);
    return found ? *found : nullptr;
}

void stSequence::Add(std::unique_ptr<Sequence> sequence)
{
    // Taken before the move empties the pointer.
    Sequence* s = sequence.get();
    ++changes;
    list.push_back(std::move(sequence));
    if (s->kind != 0 || !byName.Find(s->name)) byName.Add(s->name, s);
}

stSequence* retainSequences(const vekString& name)
{
    stSequence** found = sequencesByName().Find(name);
    stSequence* entry = found ? *found : nullptr;
    if (!entry) {
        entry = new stSequence;
        sequencesByName().Add(name, entry);
    }
    ++entry->refCount;
    return entry;
}

void releaseSequences(const vekString& name)
{
    stSequence** found = sequencesByName().Find(name);
    if (!found || --(*found)->refCount > 0) return;
    // found points into the map, so the entry is deleted before Remove drops its slot.
    delete *found;
    sequencesByName().Remove(name);
}
