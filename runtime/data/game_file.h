// Finding the game data: the candidate file names, the trailer at the end
// of the game file and the table of embedded files.
//
// The trailer lies in the file's last 64 KB, normally as its last 16 bytes:
// u32 container start, u32 embedded-files base, u32 table offset, "VEKX".
#pragma once
#include "runtime/data/load_status.h"
#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

struct PackEntry;

// The files tried for a game name, in order: home + "\" + base with ".dat",
// ".exe", ".vekx", ".vkx", with no extension, then with the name's own
// extension (base and extension split at the last '.').
std::vector<std::string> gameFileCandidates(const std::string& home, const std::string& name);

// What the search for the game file found.
struct GameFileSearch {
    SDL_RWops* stream = nullptr;  // the first candidate that opened, or null
    // Failed when a candidate is there but does not open; the search ends
    // there. Its message names the file and the system's reason, except for
    // one that is not a regular file (a FIFO, a device, a folder), which was
    // named on standard error as it was refused.
    LoadStatus status = LoadStatus::ok();
    // Why the first candidate did not open when a later one did: what a
    // load that then fails with no message of its own shows.
    std::string firstMiss;
};

// Opens the first candidate that opens (the game-data pack first, then the
// file system). When none is there the stream is null and the status ok.
[[nodiscard]] GameFileSearch openGameFile(const std::vector<std::string>& candidates);

struct stGameTrailer {
    uint32_t containerStart = 0;
    uint32_t filesBase = 0;
    uint32_t tableOffset = 0;
};

// The farthest a trailer's "VEKX" may start before the end of the file.
constexpr int kTrailerSearchSpan = 65535;

// Searches the last 64 KB for "VEKX", the match nearest the end winning,
// and reads the three offsets before it. Fails without a trailer (with no
// message) and when the offsets lie outside the file (with one).
[[nodiscard]] LoadStatus findGameTrailer(SDL_RWops* stream, stGameTrailer& trailer);

// Reads the embedded-file table at tableOffset, under the string settings
// of the game definition. Every entry must lie inside the file. On
// success list holds the entries in table order (null for an empty table).
[[nodiscard]] LoadStatus readEmbeddedFileTable(SDL_RWops* stream, const stGameTrailer& trailer, PackEntry*& list);
