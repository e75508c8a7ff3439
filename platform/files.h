// Names the game gives, put into one form before they reach the stream
// layer; sounds and music loaded by name; the game's path split into
// directory and file name; the checksum of a file.
//
// Names are kept with Windows separators ('\'); the stream layer turns them
// into '/' where they reach the file system.
#pragma once
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <string>

// Copies path into out with every separator written '\' and runs of
// separators collapsed into one. out holds at least strlen(path) + 1 bytes.
void normalizePath(char* out, const char* path);

// The normalised path opened read-only (the game-data pack first);
// `error`, when given, tells why it failed (as openFileForReading does).
SDL_RWops* openPathForReading(const char* path, int* error = nullptr);
// The normalised path opened with the mode; null for a null or empty path.
SDL_RWops* openPath(const char* path, const char* mode);

// Music by name (the pack first), or null. Leaves SDL's error text clear.
Mix_Music* loadMusicFile(const char* path);

// A sound by name, or null. Leaves SDL's error text clear.
// packedGame: the game runs from packed game data, whose embedded sounds
// carry a header (u32 size, u32 stored size) and may be stored packed;
// version: the game-data version, which picks the unpacker.
Mix_Chunk* loadSoundFile(const char* path, bool packedGame, int32_t version);

// Splits the game's path at its last '\' (else its last '/') into file name
// and directory. A path that begins with "data" gets dataDirectory (else
// gameDirectory) + "\data" as its directory, or just "data" when both are
// empty.
void splitPath(const char* path, std::string& fileName, std::string& directory, const std::string& dataDirectory,
               const std::string& gameDirectory);

// The CRC-32 of the file's bytes from offset 8 to its end; 0 when the file
// does not open or holds fewer than 9 bytes.
uint32_t fileCrc32From8(const char* path);
