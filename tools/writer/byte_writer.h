// Little-endian byte writing and the stored string forms, for building game
// data in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testdata {

// How one phase of the game data stores its strings.
struct StringCodec {
    enum Layout { Narrow, Wide, FormByte };
    bool stored = false;  // false: NUL-terminated bytes
    bool scrambled = false;
    Layout layout = Narrow;
    // When the scrambled last character comes out 0, a reader would take it
    // for a stored terminator; a guard terminator after it keeps the text.
    bool guardTerminator = true;
};

class ByteWriter {
public:
    void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v);
    void u32(uint32_t v);
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void raw(const void* p, size_t n);
    void raw(const std::vector<uint8_t>& v) { raw(v.data(), v.size()); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // A data string: NUL-terminated bytes, or the stored form.
    void dstring(const std::string& s, const StringCodec& codec);
    // The stored vekString form (whatever codec.stored says).
    void vstring(const std::string& s, const StringCodec& codec);
    // The stored form with UTF-16 units (Wide or FormByte layouts).
    void vstringWide(const std::u16string& s, const StringCodec& codec);
    void patchU32(size_t at, uint32_t v);
    size_t size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

}  // namespace testdata
