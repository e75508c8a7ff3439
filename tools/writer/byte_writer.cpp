/*
 * Appends integers and strings to one growing byte vector, low byte first, with each wider integer
 * built from narrower writes. Both stored string forms meet in writeUnits, which scrambles the
 * units, adds the guard, writes the count and then the units in the chosen width.
 */
#include "tools/writer/byte_writer.h"
#include "core/string.h"

namespace testdata {

void ByteWriter::u16(uint32_t v)
{
    u8(v);
    u8(v >> 8);
}

void ByteWriter::u32(uint32_t v)
{
    u16(v);
    u16(v >> 16);
}

void ByteWriter::raw(const void* p, size_t n)
{
    auto b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
}

// Overwrites a field written earlier; at() throws std::out_of_range when the four bytes are not
// there yet.
void ByteWriter::patchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::dstring(const std::string& s, const StringCodec& codec)
{
    if (codec.stored) {
        vstring(s, codec);
        return;
    }
    raw(s.data(), s.size());
    u8(0);
}

namespace {

template <class C> std::vector<C> scrambled(std::vector<C> c, bool on)
{
    if (!on) return c;
    C p = kScrambleStart;
    for (auto& x : c) {
        // Each unit is mixed with the previous output, so a unit equal to that output becomes 0:
        // after an output of 0x41, an 'A' is stored as 0x00.
        x = static_cast<C>(x ^ p);
        p = x;
    }
    return c;
}

template <class C> void writeUnits(ByteWriter& w, std::vector<C> units, const StringCodec& codec, bool wide)
{
    units = scrambled(units, codec.scrambled);
    if (!units.empty() && units.back() == 0 && codec.guardTerminator) units.push_back(0);
    // The count includes the guard but not the form byte; an empty string ends after this zero
    // count.
    w.u16(static_cast<uint32_t>(units.size()));
    if (units.empty()) return;
    if (codec.layout == StringCodec::FormByte) w.u8(wide ? 1 : 0);
    for (C c : units) {
        if (wide)
            w.u16(c);
        else
            w.u8(c);
    }
}

}  // namespace

void ByteWriter::vstring(const std::string& s, const StringCodec& codec)
{
    if (codec.layout == StringCodec::Wide) {
        // Each byte is the character of that code (Latin-1), not a sign-extended unit.
        const std::vector<uint8_t> bytes(s.begin(), s.end());
        vstringWide(std::u16string(bytes.begin(), bytes.end()), codec);
        return;
    }
    writeUnits(*this, std::vector<uint8_t>(s.begin(), s.end()), codec, false);
}

void ByteWriter::vstringWide(const std::u16string& s, const StringCodec& codec)
{
    writeUnits(*this, std::vector<uint16_t>(s.begin(), s.end()), codec, true);
}

}  // namespace testdata
