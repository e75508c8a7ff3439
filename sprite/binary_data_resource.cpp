/*
 * Loads a named byte block from a stream and keeps its own copy; a failed read yields null and no
 * object.
 */
#include "sprite/binary_data_resource.h"
#include "core/le_read.h"
#include "sprite/data_string.h"

KrBinaryDataResource::KrBinaryDataResource(const vekString& name, uint32_t id, std::vector<uint8_t> data)
    : data(std::move(data))
{
    SetNameAndId(name, id);
}

KrBinaryDataResource* KrBinaryDataResource::Read(SDL_RWops* stream, uint32_t bodySize)
{
    vekString name;
    uint32_t id, length;
    if (!readDataString(stream, name) || !readU32(stream, id) || !readU32(stream, length)) return nullptr;
    // Checked before the buffer is allocated, so a damaged length cannot request more than the
    // record's size; a body that still runs short fails in readBytes.
    if (length > bodySize) {
        SDL_SetError("Binary data \"%s\" is longer than its record", name.GetCharBuf());
        return nullptr;
    }
    std::vector<uint8_t> bytes(length);
    if (!readBytes(stream, bytes.data(), length)) return nullptr;
    return new KrBinaryDataResource(name, id, std::move(bytes));
}

const vekString& KrBinaryDataResource::TypeName() const
{
    static const vekString name("BinaryData");
    return name;
}
