// Finding the game data: the candidate file names, the trailer at the end
// of the game file and the table of embedded files.
//
// The trailer lies in the file's last 64 KB, normally as its last 16 bytes:
// u32 container start, u32 embedded-files base, u32 table offset, "VEKX".
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

struct PackEntry;

// The files tried for a game name, in order: home + "\" + base with ".dat",
// ".exe", ".vekx", ".vkx", with no extension, then with the name's own
// extension (base and extension split at the last '.').
std::vector<std::string> gameFileCandidates(const std::string& home, const std::string& name);

// Opens the first candidate that opens (the game-data pack first, then the
// file system). A candidate that is there but does not open (no permission,
// no file descriptor left, a loop of links) ends the search: the result is
// null, unreadable is set and SDL's error text names the file and the
// system's reason. So does one that is not a regular file (a FIFO, a
// device, a folder), which was named on standard error as it was refused:
// SDL's error text is then clear. When none is there the result is null. As each load
// starts, SDL's error text is cleared after every failed candidate from the
// second on, so the first one's text stays only when a later one opens.
SDL_RWops* openGameFile(const std::vector<std::string>& candidates, bool& unreadable);

struct stGameTrailer {
    uint32_t containerStart = 0;
    uint32_t filesBase = 0;
    uint32_t tableOffset = 0;
};

// The farthest a trailer's "VEKX" may start before the end of the file.
constexpr int kTrailerSearchSpan = 65535;

// Searches the last 64 KB for "VEKX", the match nearest the end winning,
// and reads the three offsets before it. False without a trailer (no
// error text) or when the offsets lie outside the file (with one).
bool findGameTrailer(SDL_RWops* stream, stGameTrailer& trailer);

// Reads the embedded-file table at tableOffset, under the string settings
// of the game definition. Every entry must lie inside the file. On true,
// list holds the entries in table order (null for an empty table).
bool readEmbeddedFileTable(SDL_RWops* stream, const stGameTrailer& trailer, PackEntry*& list);
