// A game definition followed by the stored objects its index points at.
#pragma once
#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"
#include <vector>

namespace testdata {

// The definition with its index entries pointing past its own end, where
// the blobs follow in the order of the entries: actions, paths, scripts,
// then actors.
Bytes definitionWith(const Era& era, GameDefinitionDef def, const std::vector<Bytes>& blobs);

}  // namespace testdata
