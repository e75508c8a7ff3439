/*
 * Shares one counted entry of sequences per name and reads stored sequences from a stream. Each
 * retainSequences needs one releaseSequences with the same name. The returned pointer holds until
 * the count reaches 0.
 */
#include "runtime/actor_sequences.h"
#include "core/le_read.h"

namespace {

GlMap<vekString, stSequence*, GlStringHash>& sequencesByName()
{
    // Never deleted, so a release that runs during static destruction still finds the map.
    static auto* map = new GlMap<vekString, stSequence*, GlStringHash>;
    return *map;
}

} // namespace

bool Sequence::Load(SDL_RWops* stream, uint32_t version, Sequence& out)
{
    uint16_t count = 0;
    if (!out.animationName.Read(stream, false) || !out.name.Read(stream, false) || !readU16(stream, count))
        return false;
    out.frames.resize(count);
    for (uint16_t& frame : out.frames)
        if (!readU16(stream, frame)) return false;
    out.frameRate = 0;
    // Before version 8 no rate is read and 0 stays.
    return version < 8 || readU16(stream, out.frameRate);
}

Sequence* stSequence::Find(const vekString& name) const
{
    for (const auto& s : list)
        if (s->name == name) return s.get();
    return nullptr;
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
    // The entry is deleted first because found points into the map.
    delete *found;
    sequencesByName().Remove(name);
}
