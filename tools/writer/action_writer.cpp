/*
 * Builds action records byte by byte and wraps them into tables in the layout of a given
 * definition version. The wider setters go through the narrower ones, low byte first, and return
 * the record so that calls chain.
 */
#include "tools/writer/action_writer.h"
#include <cstring>
#include <stdexcept>

namespace testdata {

RecordImage& RecordImage::u8(size_t at, uint32_t v)
{
    // The bounds check for all setters: an offset past the record throws std::out_of_range. Higher
    // bits of v are dropped, which u16() relies on.
    bytes.at(at) = static_cast<uint8_t>(v);
    return *this;
}

RecordImage& RecordImage::u16(size_t at, uint32_t v)
{
    u8(at, v);
    return u8(at + 1, v >> 8);
}

RecordImage& RecordImage::u32(size_t at, uint32_t v)
{
    u16(at, v);
    return u16(at + 2, v >> 16);
}

RecordImage& RecordImage::f64(size_t at, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The low word comes first: 1.0 stores 0 here and 0x3FF00000 four bytes on.
    u32(at, static_cast<uint32_t>(bits));
    return u32(at + 4, static_cast<uint32_t>(bits >> 32));
}

RecordImage& RecordImage::text(size_t at, size_t width, const std::string& s)
{
    // A field of 32 takes at most 31 characters; the rest is zeroed, so no earlier text shows
    // through.
    if (s.size() >= width) throw std::length_error("text too long for its field: " + s);
    for (size_t i = 0; i < width; ++i) u8(at + i, i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
}

RecordImage& RecordImage::fill(size_t at, size_t width, char c)
{
    for (size_t i = 0; i < width; ++i) u8(at + i, uint8_t(c));
    return *this;
}

std::vector<uint8_t> actionTable(const Era& era, const ActionTableDef& table)
{
    const uint32_t v = era.definitionVersion;
    ByteWriter w;
    w.vstring(table.name, era.vstringCodec());
    if (v > 40) w.vstring(table.inherited, era.vstringCodec());
    w.u16(static_cast<uint32_t>(table.records.size()));
    w.u16(table.storedSize);
    if (v > 27) w.u8(table.vision);
    for (const StoredRecord& r : table.records) {
        if (v >= 17 && r.packing == Packing::Packed) {
            const std::vector<uint8_t> packed = packForVersion(v, r.image.bytes);
            // The length has 16 bits, and a zero length would announce a raw record.
            if (packed.empty() || packed.size() > 0xFFFF) throw std::length_error("record does not pack");
            w.u16(static_cast<uint32_t>(packed.size()));
            w.raw(packed);
            continue;
        }
        if (v >= 17) w.u16(0);
        std::vector<uint8_t> raw = r.image.bytes;
        // Cuts or pads the image: a stored size of 600 drops the last 72 of its 672 bytes.
        raw.resize(table.storedSize, 0);
        w.raw(raw);
    }
    w.u8(0);
    return w.bytes;
}

std::vector<uint8_t> oldActionTables(const Era& era, const std::vector<ActionTableDef>& tables)
{
    ByteWriter w;
    w.u16(static_cast<uint32_t>(tables.size()));
    for (const ActionTableDef& t : tables) w.raw(actionTable(era, t));
    w.u8(0);
    return w.bytes;
}

}  // namespace testdata
