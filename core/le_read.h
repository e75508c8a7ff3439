// Little-endian readers over an SDL stream that say when the stream ran
// short, instead of handing back whatever was in the variable.
#pragma once
#include <SDL.h>
#include <cstddef>
#include <cstdint>

// Reads exactly n bytes; false when the stream gives fewer.
inline bool readBytes(SDL_RWops* rw, void* out, size_t n)
{
    if (n == 0) return true;
    if (!rw) return false;
    return SDL_RWread(rw, out, 1, static_cast<int>(n)) == static_cast<int>(n);
}

inline bool readU8(SDL_RWops* rw, uint8_t& v)
{
    return readBytes(rw, &v, 1);
}

inline bool readU16(SDL_RWops* rw, uint16_t& v)
{
    uint8_t b[2];
    if (!readBytes(rw, b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

inline bool readU32(SDL_RWops* rw, uint32_t& v)
{
    uint8_t b[4];
    if (!readBytes(rw, b, 4)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

inline bool readS16(SDL_RWops* rw, int16_t& v)
{
    uint16_t u;
    if (!readU16(rw, u)) return false;
    v = static_cast<int16_t>(u);
    return true;
}

inline bool readS32(SDL_RWops* rw, int32_t& v)
{
    uint32_t u;
    if (!readU32(rw, u)) return false;
    v = static_cast<int32_t>(u);
    return true;
}

// The bytes between the stream's position and its end, or -1 when the
// stream cannot tell. The position is kept.
inline int64_t bytesLeft(SDL_RWops* rw)
{
    if (!rw) return -1;
    int here = SDL_RWseek(rw, 0, RW_SEEK_CUR);
    if (here < 0) return -1;
    int end = SDL_RWseek(rw, 0, RW_SEEK_END);
    SDL_RWseek(rw, here, RW_SEEK_SET);
    return end < here ? -1 : int64_t(end) - here;
}
