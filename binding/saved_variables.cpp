/*
 * Stores the global variables of one group in a checksummed file and brings them back. Saving
 * reads the present file, replaces or adds the group's records, and writes the whole set again
 * through a temporary file; loading parses the file and copies a record into a variable only when
 * name, type and sizes agree. Both first reduce the script's file name to a path in the home
 * directory, and an empty path ends the work. Live memory is reached only through
 * readGlobalVariable and writeGlobalVariable, and the parser accepts nothing before the version
 * and the CRC match.
 */
#include "binding/saved_variables.h"
#include "binding/global_variables.h"
#include "binding/script_report.h"
#include "core/crc32.h"
#include "core/le_read.h"
#include "core/reader_settings.h"
#include "platform/regular_file.h"
#include "runtime/game/gamecontrol.h"
#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

// The version and the CRC, four bytes each; the CRC covers only what comes after them.
constexpr uint32_t kHeaderSize = 8;
// Larger files are not read: they cannot come from this player.
constexpr long kMaxFileBytes = 256 << 20;

// Names in the file are stored scrambled whatever the game's own setting;
// the setting is the game's again afterwards.
class ScrambledNames {
public:
    // The setting is global, so it is held for a scope: the destructor puts the old value back on
    // whichever path the scope is left. Copying is forbidden because a second destructor would
    // restore it again at another time.
    ScrambledNames() : saved(scrambledStrings) { scrambledStrings = true; }
    ~ScrambledNames() { scrambledStrings = saved; }
    ScrambledNames(const ScrambledNames&) = delete;
    ScrambledNames& operator=(const ScrambledNames&) = delete;

private:
    bool saved;
};

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, whatever the machine's own order: 49 is written as 49, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putStored(std::vector<uint8_t>& out, const vekString& s)
{
    // Count, form byte, the characters (two bytes each at most) and a
    // terminator the stored form may add.
    std::vector<uint8_t> buffer(2 + 1 + 2 * size_t(s.GetLength()) + 2);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), int(buffer.size()));
    if (!rw) return;
    s.Write(rw);
    // The buffer is sized for the worst case, so the stream position tells how many bytes the
    // string really took, and only those are appended.
    const int used = SDL_RWtell(rw);
    SDL_RWclose(rw);
    out.insert(out.end(), buffer.begin(), buffer.begin() + (used > 0 ? used : 0));
}

// False means the stream cannot be followed any further and the parse must stop. True with keep
// false means the record was stepped over and the next one can still be read.
bool readRecord(SDL_RWops* rw, stSavedVar& record, bool& keep)
{
    uint32_t arraySize = 0, dataSize = 0, repeated = 0;
    if (!record.name.Read(rw, true) || !readU8(rw, record.type) || !readU32(rw, arraySize) || !readU32(rw, dataSize) ||
        !record.group.Read(rw, true) || !readU32(rw, repeated))
        return false;
    record.arraySize = int32_t(arraySize);
    const int64_t left = bytesLeft(rw);
    // Checked before the resize below, so a damaged size cannot ask for more memory than the file
    // has bytes left.
    if (left < 0 || repeated > uint64_t(left)) return false;
    // The second size is the one that leads to the next record. When the first disagrees, the data
    // is skipped by the second and the record is not used.
    keep = dataSize == repeated;
    record.data.resize(keep ? repeated : 0);
    if (keep) return readBytes(rw, record.data.data(), repeated);
    return SDL_RWseek(rw, int(repeated), RW_SEEK_CUR) >= 0;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    int error;
    std::FILE* in = openRegularFile(path.c_str(), "rb", error);
    if (!in) return false;
    // A failed seek gives -1, which the range check refuses together with files that are too
    // large. An empty file reads well here and is turned down later for lacking a header.
    const long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    bool ok = size >= 0 && size <= kMaxFileBytes && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    return ok;
}

// The records of the file at the path; false when it is missing or invalid.
bool readVariablesFile(const std::string& path, std::vector<stSavedVar>& records)
{
    std::vector<uint8_t> bytes;
    return readWholeFile(path, bytes) && parseVariablesFile(bytes, records);
}

// Writes the file whole or leaves the old one; false with the system's
// error number when it could not.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, int& error)
{
    // The temporary file lies in the same folder because a rename replaces a file in one step only
    // within one file system. The data is flushed and synced first, so the name does not move to a
    // file whose contents have not been written out.
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = errno;
        return false;
    }
    bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // Taken before fclose, which may overwrite errno. A failing close counts only when all went
    // well until then, so the first error is the one told.
    error = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (ok) error = errno;  // the rename's
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

bool parseVariablesFile(const std::vector<uint8_t>& bytes, std::vector<stSavedVar>& records)
{
    records.clear();
    if (bytes.size() < kHeaderSize) return false;
    const uint32_t version =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    const uint32_t stored =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    // A file that is only a header has no bytes to sum, and its stored CRC must be 0.
    const uint32_t crc = bytes.size() > kHeaderSize ? crc32(bytes.size() - kHeaderSize, bytes.data() + kHeaderSize) : 0;
    if (version != kVariablesFileVersion || stored != crc) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data() + kHeaderSize, int(bytes.size() - kHeaderSize));
    // SDL gives no stream for zero bytes, so a file that is only a header ends here as valid, with
    // no records.
    if (!rw) return true;
    ScrambledNames names;
    uint16_t count = 0;
    if (readU16(rw, count)) {
        for (uint32_t i = 0; i < count; ++i) {
            stSavedVar record;
            bool keep = false;
            if (!readRecord(rw, record, keep)) break;
            if (keep) records.push_back(std::move(record));
        }
    }
    SDL_RWclose(rw);
    return true;
}

std::vector<uint8_t> buildVariablesFile(const std::vector<stSavedVar>& records)
{
    std::vector<uint8_t> out;
    putU32(out, kVariablesFileVersion);
    // Holds the CRC's place at offset 4; it is filled in at the end, once the bytes it covers
    // exist.
    putU32(out, 0);
    // The count is stored in 16 bits, so at most 65535 records are written. 300 records give the
    // bytes 44 and 1.
    const size_t count = records.size() < 0xFFFF ? records.size() : 0xFFFF;
    out.push_back(uint8_t(count));
    out.push_back(uint8_t(count >> 8));
    for (size_t i = 0; i < count; ++i) {
        const stSavedVar& r = records[i];
        putStored(out, r.name);
        out.push_back(r.type);
        putU32(out, uint32_t(r.arraySize));
        putU32(out, uint32_t(r.data.size()));
        putStored(out, r.group);
        putU32(out, uint32_t(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    const uint32_t crc = crc32(out.size() - kHeaderSize, out.data() + kHeaderSize);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(crc >> (8 * i));
    return out;
}

std::string variablesFilePath(const std::string& file)
{
    const std::string home = gameControl ? gameControl->GetHomeDirectory() : std::string();
    // Both kinds of slash cut the name: "saves/../a.dat" becomes "a.dat", while "saves/" leaves
    // nothing and gives the empty path.
    const size_t cut = file.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    if (home.empty() || name.empty() || name == "." || name == "..") return "";
    return home + "/" + name;
}

void loadVars(const std::string& file, const std::string& group)
{
    SDL_ClearError();
    const std::string path = variablesFilePath(file);
    std::vector<stSavedVar> records;
    if (path.empty() || !readVariablesFile(path, records)) return;
    const vekString wanted(group.c_str());
    for (const stSavedVar& r : records) {
        const stVarInfo* var = findGlobalVariable(r.name);
        // The variable's own group decides, not the one stored with it.
        if (var && var->type == r.type && var->arraySize == r.arraySize && var->dataSize == r.data.size() &&
            var->group == wanted)
            writeGlobalVariable(*var, r.data);
    }
}

void saveVars(const std::string& file, const std::string& group)
{
    SDL_ClearError();
    const std::string path = variablesFilePath(file);
    if (path.empty()) return;
    std::vector<stSavedVar> records;
    // A missing or invalid file counts as an empty one, and the save then builds it anew from this
    // group alone.
    if (!readVariablesFile(path, records)) records.clear();
    const vekString wanted(group.c_str());
    for (const stVarInfo& var : globalVariables()) {
        if (var.group != wanted) continue;
        stSavedVar saved;
        saved.name = var.name;
        saved.type = uint8_t(var.type);
        saved.arraySize = var.arraySize;
        saved.group = var.group;
        // A variable without memory leaves the data empty, and its record is stored with size 0.
        readGlobalVariable(var, saved.data);
        stSavedVar* present = nullptr;
        // The search runs to the end, so of several records with one name the last is replaced,
        // the same one whose value would stand after a load. The pointer is used before any
        // push_back can move the records.
        for (stSavedVar& r : records)
            if (r.name == var.name) present = &r;
        if (present)
            *present = std::move(saved);
        else
            records.push_back(std::move(saved));
    }
    // The script is not told; the author is.
    int error = 0;
    if (!records.empty() && !replaceFile(path, buildVariablesFile(records), error))
        reportToAuthor("saveVars cannot write " + path, std::strerror(error));
}
