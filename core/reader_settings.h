// How stored strings and records are read. The resource-container reader
// and the game-definition reader set these while a game loads; every record
// read on demand afterwards is read under them.
#pragma once
#include <cstdint>

// The game definition's version (0 for definitions older than version 9).
extern int32_t gameDataVersion;
// The minor number of the resource container's version string.
extern int32_t dataFileMinorVersion;
// Data strings are stored in vekString's stored form, not NUL-terminated.
extern bool dataStringsStored;
// Stored vekStrings are scrambled.
extern bool scrambledStrings;
