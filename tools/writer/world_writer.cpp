/*
 * Writes a definition with its actor records right behind it, and makes square one-colour actors
 * to put there. Offsets in the actor index count from the start of the definition, so they depend
 * on its size.
 */
#include "tools/writer/world_writer.h"

namespace testdata {

Bytes writeDefinitionWithActors(const Era& era, GameDefinitionDef def,
                                const std::vector<std::pair<std::string, ActorDef>>& actors)
{
    // Actors already in def are replaced; def is a copy, so the caller's stays unchanged.
    def.actors.clear();
    for (const auto& a : actors) def.actors.push_back({a.first, 0});
    // The index offsets are fixed-width: measure once, then place the records.
    const uint32_t offset = uint32_t(writeDefinition(era, def).size());
    Bytes records;
    for (size_t i = 0; i < actors.size(); ++i) {
        // With a definition of 200 bytes and a first record of 50, the offsets are 200 and 250.
        def.actors[i].offset = offset + uint32_t(records.size());
        const Bytes r = writeActorRecord(era, actors[i].second);
        records.insert(records.end(), r.begin(), r.end());
    }
    // Written again now that the offsets are known; names and entry count must match the measured
    // run.
    Bytes game = writeDefinition(era, def);
    game.insert(game.end(), records.begin(), records.end());
    return game;
}

ActorDef boxActor(const std::string& name, int32_t x, int32_t y, int size, uint8_t b, uint8_t g, uint8_t r,
                  uint32_t cloneIndex)
{
    ActorDef d;
    d.name = name;
    d.type = 1;  // canvas
    d.width = d.height = uint32_t(size);
    for (int i = 0; i < size * size; ++i) d.pixels.insert(d.pixels.end(), {b, g, r, 255});
    d.x = x;
    d.y = y;
    d.cloneIndex = cloneIndex;
    return d;
}

}  // namespace testdata
