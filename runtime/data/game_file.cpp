/*
 * Locates a game file and what is packed into it. The steps build on each other:
 * gameFileCandidates lists the names, openGameFile opens one of them, findGameTrailer finds the
 * three offsets near its end, and readEmbeddedFileTable follows one of these to a linked list of
 * entries. The table's names are read under the string settings of the game definition, so the
 * definition has to be read before the table.
 */
#include "runtime/data/game_file.h"
#include "core/le_read.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/stream.h"
#include "sprite/data_string.h"
#include <algorithm>
#include <cerrno>
#include <cstring>

// With the name "game.v2.exe" the base is "game.v2" and the last candidate ends in ".exe" again. A
// name without a dot gives the bare path twice.
std::vector<std::string> gameFileCandidates(const std::string& home, const std::string& name)
{
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string prefix = home + "\\" + base;
    return {prefix + ".dat", prefix + ".exe", prefix + ".vekx", prefix + ".vkx", prefix, prefix + extension};
}

namespace {

// Puts the stream back where it was. The result is negative when the position or the end cannot be
// found, so callers must compare it as a signed number.
int64_t streamSize(SDL_RWops* rw)
{
    const int here = SDL_RWtell(rw);
    const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
    SDL_RWseek(rw, here, RW_SEEK_SET);
    return here < 0 ? -1 : end;
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

GameFileSearch openGameFile(const std::vector<std::string>& candidates)
{
    GameFileSearch search;
    // The stream layer says why in SDL's error text; only the first
    // candidate's reason is kept, and only until a second one misses.
    std::string miss;
    for (size_t i = 0; i < candidates.size(); ++i) {
        int reason = 0;
        if ((search.stream = openPathForReading(candidates[i].c_str(), &reason))) {
            search.firstMiss = miss;
            return search;
        }
        // A missing file or folder just moves on to the next name. Any other reason ends the
        // search, so that an unreadable game is reported and not passed over for a later
        // candidate.
        if (reason != ENOENT && reason != ENOTDIR) {
            std::string path(candidates[i]);
            std::replace(path.begin(), path.end(), '\\', '/');
            // A file that is not a regular one has been named on standard
            // error as it was refused.
            search.status =
                reason == kNotARegularFile
                    ? LoadStatus::failed()
                    : LoadStatus::failed("The game file " + path + " cannot be opened: " + openErrorText(reason));
            return search;
        }
        miss = i == 0 ? SDL_GetError() : "";
    }
    return search;
}

LoadStatus findGameTrailer(SDL_RWops* stream, stGameTrailer& trailer)
{
    const int64_t size = streamSize(stream);
    if (size < 4) return LoadStatus::failed();
    // One read of the tail, scanned from the end backwards: the same
    // positions, in the same order, as seeking to each in turn.
    const int64_t tailSize = size < kTrailerSearchSpan ? size : kTrailerSearchSpan;
    std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
    if (SDL_RWseek(stream, static_cast<int>(size - tailSize), RW_SEEK_SET) < 0 ||
        !readBytes(stream, tail.data(), tail.size()))
        return LoadStatus::failed();
    // k is the distance of the match from the end of the file. In a file of 1000 bytes ending with
    // its trailer, k = 4 matches at 996 and the fields start at 984.
    for (int64_t k = 4; k <= tailSize; ++k) {
        const uint8_t* at = tail.data() + (tailSize - k);
        if (std::memcmp(at, "VEKX", 4) != 0) continue;
        const int64_t fields = size - k - 12;
        uint8_t b[12];
        // The fields are read from the stream and not from the tail, because a match near the
        // tail's start has them in front of it. A nearest match with fewer than twelve bytes
        // before it fails at once; earlier matches are not tried.
        if (fields < 0 || SDL_RWseek(stream, static_cast<int>(fields), RW_SEEK_SET) < 0 || !readBytes(stream, b, 12))
            return LoadStatus::failed("The game data's trailer is cut short");
        trailer.containerStart = le32(b);
        trailer.filesBase = le32(b + 4);
        trailer.tableOffset = le32(b + 8);
        // The container must start before the end of the file, while the other two offsets may
        // equal the size.
        if (trailer.containerStart >= size || trailer.filesBase > size || trailer.tableOffset > size)
            return LoadStatus::failed("The game data's trailer points outside the file");
        return LoadStatus::ok();
    }
    return LoadStatus::failed();
}

LoadStatus readEmbeddedFileTable(SDL_RWops* stream, const stGameTrailer& trailer, PackEntry*& list)
{
    list = nullptr;
    const int64_t size = streamSize(stream);
    uint32_t count;
    if (SDL_RWseek(stream, static_cast<int>(trailer.tableOffset), RW_SEEK_SET) < 0 || !readU32(stream, count))
        return LoadStatus::failed("The table of embedded files is cut short");
    // An entry takes at least nine bytes.
    if (count > bytesLeft(stream) / 9) return LoadStatus::failed("The table of embedded files is larger than the file");
    // tail points at the link to fill next, first the list head and then the last entry's next, so
    // entries keep the table's order.
    PackEntry** tail = &list;
    for (uint32_t i = 0; i < count; ++i) {
        vekString name;
        uint32_t offset, length;
        bool ok = readDataString(stream, name) && readU32(stream, offset) && readU32(stream, length);
        // Offsets count from filesBase. The sum is taken in 64 bits, where three u32 values cannot
        // wrap round to a small number.
        if (ok && uint64_t(trailer.filesBase) + offset + length > uint64_t(size)) ok = false;
        *tail = ok ? newPackEntry(name.GetCharBuf(), offset, length) : nullptr;
        // A bad entry and one that could not be created both leave null here, which ends the list
        // for freePackEntries; the caller gets no partial table.
        if (!*tail) {
            freePackEntries(list);
            list = nullptr;
            return LoadStatus::failed("The table of embedded files is damaged");
        }
        tail = &(*tail)->next;
    }
    return LoadStatus::ok();
}
