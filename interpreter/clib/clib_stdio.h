// The script stdio: the table of files scripts open and the 17 built-ins
// over it. A FILE a script holds is a 32-byte block of the script space
// that names a table entry; the host's own file object never reaches
// scripts, and every built-in refuses a handle that is not in the table.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/vm/values.h"

// Registers fopen, freopen, fclose, fgetc, fputc, fputs, fgets, fread,
// fwrite, fseek, ftell, feof, fprintf, sprintf, fscanf, sscanf and rename,
// and hooks the file table to the compile entry points.
void registerStdioBuiltins();

// The declarations scripts get with them.
std::string stdioDeclarations();

constexpr int32_t kScriptFileSlots = 20;  // entry 0 is never used
constexpr uint32_t kScriptFileSize = 32;

// True when `handle` is the handle of a used entry.
bool isScriptFile(ScriptAddress handle);
// closeScriptFiles (compile.h) closes every file in the table.
