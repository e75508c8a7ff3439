/*
 * Places blobs behind a definition by writing the definition twice, first to learn its size and
 * then with the offsets filled in.
 */
#include "tools/writer/definition_blobs.h"

namespace testdata {

Bytes definitionWith(const Era& era, GameDefinitionDef def, const std::vector<Bytes>& blobs)
{
    // Offsets have a fixed width, so the second write comes out at the same size.
    const size_t size = writeDefinition(era, def).size();
    uint32_t at = uint32_t(size);
    std::vector<IndexEntry*> entries;
    for (auto* list : {&def.actions, &def.paths, &def.scripts, &def.actors})
        for (IndexEntry& e : *list) entries.push_back(&e);
    for (size_t i = 0; i < entries.size() && i < blobs.size(); ++i) {
        entries[i]->offset = at;
        at += uint32_t(blobs[i].size());
    }
    Bytes bytes = writeDefinition(era, def);
    for (const Bytes& b : blobs) bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
}

}  // namespace testdata
