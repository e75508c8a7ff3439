// Writes a game definition followed by the actor records its index points
// at, for tests that load a level: regions, canvas boxes and tile sets.
#pragma once
#include "tools/writer/actor_writer.h"
#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"
#include <string>
#include <utility>
#include <vector>

namespace testdata {

// The definition, then each (index name, record); the index entries of def
// are replaced by these actors' offsets, relative to the definition.
Bytes writeDefinitionWithActors(const Era& era, GameDefinitionDef def,
                                const std::vector<std::pair<std::string, ActorDef>>& actors);

// A canvas actor of one colour (B, G, R), square, at (x, y) under the root.
ActorDef boxActor(const std::string& name, int32_t x, int32_t y, int size, uint8_t b, uint8_t g, uint8_t r,
                  uint32_t cloneIndex = 0);

}  // namespace testdata
