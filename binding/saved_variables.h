// The saved-variables file: the global variables of one group stored in a
// small file in the game's home directory, beside the other groups' records.
//
// Layout, little-endian: u32 version 49; u32 CRC-32 of every byte from
// offset 8 to the end; u16 record count; then each record: the name (stored
// string form, scrambled, with its form byte), u8 type, u32 array size, u32
// data size, the group (stored string form), the data size again (what a
// reader skips by) and the data bytes. A file is valid only with the version
// and the CRC right; an invalid one restores nothing and is replaced whole
// at the next save.
//
// A save builds the whole file in memory and replaces the old one through a
// temporary file in the same folder, so an interrupted save leaves the old
// file as it was. Names never lead out of the home directory: only the
// file-name part of the name a script gives is used.
#pragma once
#include "core/string.h"
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kVariablesFileVersion = 49;

struct stSavedVar {
    vekString name;
    uint8_t type = 0;
    int32_t arraySize = 0;
    vekString group;
    std::vector<uint8_t> data;  // as many bytes as both stored sizes say
};

// The records of a file's bytes; false when the file is invalid (wrong
// version or CRC). Records whose two sizes differ are left out; the records
// before a cut-off one are kept.
bool parseVariablesFile(const std::vector<uint8_t>& bytes, std::vector<stSavedVar>& records);
// The bytes of a file holding the records, in order.
std::vector<uint8_t> buildVariablesFile(const std::vector<stSavedVar>& records);

// The path of the file a script names: the home directory and the name's
// file-name part; empty when there is no home directory or the name has no
// file-name part.
std::string variablesFilePath(const std::string& file);

// The built-ins' work: restores the variables of the group from the file,
// or stores them there, keeping every other record of the file.
void loadVars(const std::string& file, const std::string& group);
void saveVars(const std::string& file, const std::string& group);
