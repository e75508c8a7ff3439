#include "platform/files.h"

#include "core/alloc.h"
#include "core/compression.h"
#include "core/crc32.h"
#include "core/le_read.h"
#include "core/sound_header.h"
#include "platform/stream.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string normalized(const char* path)
{
    std::string out(std::strlen(path) + 1, '\0');
    normalizePath(out.data(), path);
    out.resize(std::strlen(out.c_str()));
    return out;
}

void decodeUpTo(void* compression, size_t n)
{
    static_cast<Compression*>(compression)->DecodeUpTo(uint32_t(n));
}

// The sound at the stream's position, through SDL_mixer when its headers
// pass the check; a refused sound is reported on standard error. The
// stream is closed when closeStream is set, whatever happens.
Mix_Chunk* loadCheckedSound(SDL_RWops* rw, bool closeStream, const char* path)
{
    SoundLimits limits;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels)) limits.mixerRate = uint32_t(rate);
    if (!checkSoundHeader(rw, limits)) {
        std::fprintf(stderr, "%s: %s\n", path, SDL_GetError());
        if (closeStream) SDL_RWclose(rw);
        return nullptr;
    }
    return Mix_LoadWAV_RW(rw, closeStream ? 1 : 0);
}

// A sound stored packed: size bytes unpacked from the stored bytes that
// follow in the stream, and loaded from memory.
Mix_Chunk* loadUnpackedSound(SDL_RWops* rw, uint32_t size, uint32_t storedSize, int32_t version, const char* path)
{
    if (size > kMaxUnpackedSize) return nullptr;
    std::vector<uint8_t> stored(storedSize);
    if (!readBytes(rw, stored.data(), storedSize)) return nullptr;
    // Zeroed, so that a short decode hands the parsers no stale heap; the
    // pages of a size that is a lie are never touched.
    std::unique_ptr<uint8_t, void (*)(void*)> sound(static_cast<uint8_t*>(safeCalloc(size, 1)), safeFree);
    Compression compression(version);
    if (!sound || !compression.BeginDecompress(size, true, storedSize, stored.data(), sound.get())) return nullptr;
    // The slow arithmetic decoder unpacks only as far as SDL_mixer reads, so
    // a block that is no sound fails once its first bytes say so, however
    // large a size its header claims.
    SDL_RWops* mem = vekRWFromMemOnDemand(sound.get(), int(size), decodeUpTo, &compression);
    // SDL_mixer copies the samples out and closes the memory stream.
    return mem ? loadCheckedSound(mem, true, path) : nullptr;
}

// An embedded sound of a packed game: u32 size, u32 stored size, then the
// stored bytes, packed when the stored size is the smaller.
Mix_Chunk* loadEmbeddedSound(SDL_RWops* rw, int32_t version, const char* path)
{
    uint32_t size, storedSize;
    if (!readU32(rw, size) || !readU32(rw, storedSize)) return nullptr;
    if (storedSize < size) {
        if (storedSize > bytesLeft(rw)) return nullptr;
        return loadUnpackedSound(rw, size, storedSize, version, path);
    }
    // Stored plain: the sound file begins here.
    vekPackEntryStartHere(rw);
    return loadCheckedSound(rw, false, path);
}

Mix_Chunk* loadSound(const char* path, bool packedGame, int32_t version)
{
    if (!packedGame) {
        SDL_RWops* rw = vekRWFromFile(normalized(path).c_str(), "rb");
        return rw ? loadCheckedSound(rw, true, path) : nullptr;
    }
    // The pack is searched by the name as the game gives it.
    SDL_RWops* rw = vekRWFromFile(path, "rb");
    if (!rw) return nullptr;
    // A file beside the game, not embedded in it, has no header.
    if (!vekIsPackEntry(rw)) return loadCheckedSound(rw, true, path);
    Mix_Chunk* chunk = loadEmbeddedSound(rw, version, path);
    SDL_RWclose(rw);
    return chunk;
}

}  // namespace

void normalizePath(char* out, const char* path)
{
    char* o = out;
    for (const char* p = path; *p; ++p) {
        if (!isSeparator(*p)) {
            *o++ = *p;
        } else if (o == out || o[-1] != '\\') {
            *o++ = '\\';
        }
    }
    *o = '\0';
}

SDL_RWops* openPathForReading(const char* path, int* error)
{
    return openFileForReading(path ? normalized(path).c_str() : nullptr, error);
}

SDL_RWops* openPath(const char* path, const char* mode)
{
    if (!path || !*path) return nullptr;
    return vekRWFromFile(normalized(path).c_str(), mode);
}

Mix_Music* loadMusicFile(const char* path)
{
    Mix_Music* music = nullptr;
    if (path && *path) {
        // Opened through our own layer, so that music is found in the pack.
        SDL_RWops* rw = vekRWFromFile(normalized(path).c_str(), "rb");
        if (rw) music = Mix_LoadMUSType_RW(rw, MUS_NONE, 1);
    }
    SDL_ClearError();
    return music;
}

Mix_Chunk* loadSoundFile(const char* path, bool packedGame, int32_t version)
{
    Mix_Chunk* chunk = path && *path ? loadSound(path, packedGame, version) : nullptr;
    SDL_ClearError();
    return chunk;
}

void splitPath(const char* path, std::string& fileName, std::string& directory, const std::string& dataDirectory,
               const std::string& gameDirectory)
{
    std::string p(path ? path : "");
    size_t at = p.rfind('\\');
    if (at == std::string::npos) at = p.rfind('/');
    fileName = at == std::string::npos ? p : p.substr(at + 1);

    if (p.compare(0, 4, "data") == 0) {
        const std::string& d = !dataDirectory.empty() ? dataDirectory : gameDirectory;
        directory = d.empty() ? "data" : d + "\\data";
    } else if (at == std::string::npos) {
        directory.clear();
    } else if (at == 0) {
        // A file in the root directory.
        directory = p.substr(0, 1);
    } else {
        directory = p.substr(0, at);
    }
}

uint32_t fileCrc32From8(const char* path)
{
    SDL_RWops* rw = openPath(path, "rb");
    if (!rw) return 0;
    uint32_t crc = 0;
    int n = SDL_RWseek(rw, 0, RW_SEEK_END);
    if (n >= 9 && SDL_RWseek(rw, 8, RW_SEEK_SET) == 8) {
        uint8_t chunk[4096];
        int64_t left = n - 8;
        while (left > 0) {
            int want = int(std::min<int64_t>(left, sizeof chunk));
            if (!readBytes(rw, chunk, size_t(want))) break;
            crc = crc32Update(crc, chunk, size_t(want));
            left -= want;
        }
        if (left > 0) crc = 0;
    }
    SDL_RWclose(rw);
    return crc;
}
