// Writes stored action scripts as the game data holds them.
#pragma once
#include "tools/writer/game_writer.h"
#include <string>
#include <vector>

namespace testdata {

struct ScriptDef {
    std::string functionName;  // "ex" + digits
    std::string text;
    std::vector<std::string> actorNames;  // stored from version 9
};

// A script record of the era's definition version (2 and later).
std::vector<uint8_t> scriptRecord(const Era& era, const ScriptDef& script);

}  // namespace testdata
