/*
 * Writes one script record: two strings, a counted list of actor names where the version has one,
 * and a closing zero byte.
 */
#include "tools/writer/script_writer.h"

namespace testdata {

std::vector<uint8_t> scriptRecord(const Era& era, const ScriptDef& script)
{
    ByteWriter w;
    w.vstring(script.functionName, era.vstringCodec());
    w.vstring(script.text, era.vstringCodec());
    // Up to version 8 even the count is absent, not stored as 0.
    if (era.definitionVersion > 8) {
        w.u32(uint32_t(script.actorNames.size()));
        for (const std::string& name : script.actorNames) w.dstring(name, era.recordCodec());
    }
    w.u8(0);
    return w.bytes;
}

}  // namespace testdata
