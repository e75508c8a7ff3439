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

template <class C>
void scrambleChars(C* c, int32_t n)
{
    C p = kScrambleStart;
    for (int32_t i = 0; i < n; ++i) {
        c[i] = static_cast<C>(c[i] ^ p);
        p = c[i];
    }
}

template <class C>
void unscrambleChars(C* c, int32_t n)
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

} // namespace

void vekString::Scramble()
{
    if (form != 0 && wide) scrambleChars(wide, length);
    else if (text) scrambleChars(text, length);
    UpdateHash();
}

void vekString::Unscramble(bool wideForm)
{
    if (wideForm && wide) unscrambleChars(wide, length);
    else if (!wideForm && text) unscrambleChars(text, length);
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
    bool wideForm = form != 0 && wide;
    if (!writeU16(rw, static_cast<uint16_t>(n))) return false;
    if (n == 0) return true;
    const uint8_t formByte = wideForm ? 1 : 0;
    if (!writeBytes(rw, &formByte, 1)) return false;
    if (!wideForm) {
        std::vector<char> chars(text, text + n);
        scrambleChars(chars.data(), n);
        return writeBytes(rw, chars.data(), chars.size());
    }
    std::vector<Uint16> units(wide, wide + n);
    scrambleChars(units.data(), n);
    std::vector<uint8_t> bytes(2u * n);
    for (int32_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return writeBytes(rw, bytes.data(), bytes.size());
}
