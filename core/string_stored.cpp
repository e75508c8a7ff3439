// vekString's stored form and its scrambling.
//
// Stored: u16 count n; then, where the reader settings ask for it, a form
// byte (0 narrow, anything else UTF-16); then n bytes or n little-endian u16
// units. The characters are scrambled by an XOR chain that starts at
// kScrambleStart: c[i] ^= p, then p = the new c[i].
#include "core/le_read.h"
#include "core/reader_settings.h"
#include "core/string.h"
#include <vector>

namespace {

template <class C> void scrambleChars(C* c, int32_t n)
{
    C p = kScrambleStart;
    for (int32_t i = 0; i < n; ++i) {
        c[i] = static_cast<C>(c[i] ^ p);
        p = c[i];
    }
}

template <class C> void unscrambleChars(C* c, int32_t n)
{
    for (int32_t i = n - 1; i >= 1; --i) c[i] = static_cast<C>(c[i] ^ c[i - 1]);
    if (n > 0) c[0] = static_cast<C>(c[0] ^ kScrambleStart);
}

bool writeBytes(SDL_RWops* rw, const void* p, size_t n)
{
    return n == 0 || SDL_RWwrite(rw, p, 1, static_cast<int>(n)) == static_cast<int>(n);
}

bool writeU16(SDL_RWops* rw, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return writeBytes(rw, b, 2);
}

// Writes count, form byte and the scrambled characters c (not empty). A
// scrambled last character of 0 would read as a stored terminator, so one is
// stored explicitly after it, room allowing (a text cut at the count's limit
// then loses that last character as well).
template <class C> bool writeStored(SDL_RWops* rw, std::vector<C> c, uint8_t formByte)
{
    scrambleChars(c.data(), static_cast<int32_t>(c.size()));
    if (c.back() == 0 && c.size() < size_t(kStoredStringMax)) c.push_back(0);
    if (!writeU16(rw, static_cast<uint16_t>(c.size())) || !writeBytes(rw, &formByte, 1)) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(c.size() * sizeof(C));
    for (C u : c)
        for (size_t b = 0; b < sizeof(C); ++b) bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
    return writeBytes(rw, bytes.data(), bytes.size());
}

}  // namespace

void vekString::Scramble()
{
    if (form != 0 && wide)
        scrambleChars(wide, length);
    else if (text)
        scrambleChars(text, length);
    UpdateHash();
}

void vekString::Unscramble(bool wideForm)
{
    if (wideForm && wide)
        unscrambleChars(wide, length);
    else if (!wideForm && text)
        unscrambleChars(text, length);
    UpdateHash();
}

bool vekString::Read(SDL_RWops* rw, bool forceFormByte)
{
    Clear();
    uint16_t n;
    if (!readU16(rw, n)) return false;
    if (n == 0) return true;

    bool wideForm;
    if (gameDataVersion >= 28 || dataFileMinorVersion >= 4 || forceFormByte) {
        uint8_t formByte;
        if (!readU8(rw, formByte)) return false;
        wideForm = formByte != 0;
    } else {
        wideForm = gameDataVersion >= 26 || dataFileMinorVersion >= 3;
    }

    // A stored terminator is dropped; it is recognised before unscrambling.
    if (wideForm) {
        std::vector<uint8_t> bytes(2u * n);
        if (!readBytes(rw, bytes.data(), bytes.size())) return false;
        std::vector<Uint16> units(n);
        for (size_t i = 0; i < n; ++i) units[i] = static_cast<Uint16>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        int32_t count = units[n - 1] == 0 ? n - 1 : n;
        if (scrambledStrings) unscrambleChars(units.data(), count);
        SetWide(units.data(), count);
        NarrowIfPossible();
    } else {
        std::vector<char> chars(n);
        if (!readBytes(rw, chars.data(), chars.size())) return false;
        int32_t count = chars[n - 1] == 0 ? n - 1 : n;
        if (scrambledStrings) unscrambleChars(chars.data(), count);
        SetNarrow(chars.data(), count);
        form = 0;
    }
    UpdateHash();
    return true;
}

bool vekString::Write(SDL_RWops* rw) const
{
    int32_t n = length < kStoredStringMax ? length : kStoredStringMax;
    if (n == 0) return writeU16(rw, 0);
    if (form != 0 && wide) return writeStored(rw, std::vector<Uint16>(wide, wide + n), 1);
    return writeStored(rw, std::vector<uint8_t>(text, text + n), 0);
}
