// The script stdlib: allocation over tracked memory, number conversion and
// the process environment.
#pragma once

#include <cstdint>

// Registers malloc, calloc, realloc, free, atoi, atol, atof, getenv and
// putenv as host built-ins.
void registerStdlibBuiltins();

// The declarations scripts get with them (getenv and putenv have none).
extern const char* const kStdlibDeclarations;

// The standard text-to-integer conversion, clamped to 32 bits.
int32_t clampedStrtol(const char* text, char** end, int base);
uint32_t clampedStrtoul(const char* text, char** end, int base);
