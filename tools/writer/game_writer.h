// Writes game data for tests: the resource container, the game definition,
// the embedded-file table and the trailer, field by field.
//
// Strings are stored differently by era: the container's version string and
// the definition's version decide the forms, so every writer takes both.
#pragma once
#include "tools/writer/byte_writer.h"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

struct Era {
    std::string containerVersion = "2.1.5";
    uint32_t definitionVersion = 49;

    int minor() const;
    // Index names in the container header.
    StringCodec indexCodec() const;
    // Data strings inside records, the definition's indexes and the
    // embedded-file table.
    StringCodec recordCodec() const;
    // The definition's own stored strings.
    StringCodec vstringCodec() const;
};

// Sets the four reader settings as a load leaves them after the game
// definition of this era: what records read on demand are read under.
void enterDefinitionSettings(const Era& era);

// Packs bytes the way the reader unpacks them for a definition version:
// below 19 the arithmetic coder, 19 LZO1X, 20 and later NRV2B.
std::vector<uint8_t> packForVersion(uint32_t definitionVersion, const std::vector<uint8_t>& plain);

// ---- resource container ----

struct ContainerRecord {
    std::string indexName;
    uint32_t type = 0;
    std::vector<uint8_t> body;
    bool pack = false;
};

std::vector<uint8_t> textDataBody(const Era& era, const std::string& name, uint32_t id, const std::string& text);
std::vector<uint8_t> binaryDataBody(const Era& era, const std::string& name, uint32_t id,
                                    const std::vector<uint8_t>& data);

class ContainerWriter {
public:
    explicit ContainerWriter(Era era, std::string magic = "VEKI") : era(std::move(era)), magic(std::move(magic)) {}
    void add(ContainerRecord record) { records.push_back(std::move(record)); }
    void addTextData(const std::string& name, uint32_t id, const std::string& text, bool pack = false);
    void addBinaryData(const std::string& name, uint32_t id, const std::vector<uint8_t>& data, bool pack = false);
    // An index entry that points at the record of another entry.
    void addAlias(const std::string& indexName, size_t recordNumber) { aliases.emplace_back(indexName, recordNumber); }
    // The container as it lies at absolute position start of the game file.
    std::vector<uint8_t> build(uint32_t start) const;

private:
    Era era;
    std::string magic;
    std::vector<ContainerRecord> records;
    std::vector<std::pair<std::string, size_t>> aliases;
};

// ---- game definition ----

struct IndexEntry {
    std::string name;
    uint32_t offset = 0;
};

struct RegionDef {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t startRegion = 0;
    std::vector<std::string> cloneNames;
};

struct UserVarDef {
    std::string name;
    uint8_t type = 0;
};

struct CodeUnit {
    std::string name, code;
};

struct SharedAnimationDef {
    std::string key, name, secondName;
    uint16_t params[6] = {0, 0, 0, 0, 0, 0};
    uint16_t frameRate = 30;
};

struct GlobalVarDef {
    std::string name;
    uint8_t type = 0;
    uint32_t arraySize = 0;
    std::string group;
};

struct TimerDef {
    std::string name;
    uint32_t interval = 0, minimum = 0, count = 0, type = 0;
};

struct PropertiesDef {
    uint16_t width = 640, height = 480;
    uint8_t fullScreen = 0;
    uint16_t frameRate = 30, frequency = 44100;
    uint8_t stereo = 1;
    uint16_t channels = 8;
    uint8_t showMouse = 1, suspendOnFocusLoss = 1, escapeEnds = 1;
    std::vector<std::pair<uint16_t, uint16_t>> deviceKeys;
    uint8_t snapToGrid = 0, gridShown = 0;
    uint16_t gridWidth = 0, gridHeight = 0;
    uint32_t rootColour1 = 0, rootColour2 = 0, backgroundColour = 0, viewMargin = 0;
    uint8_t videoOption = 0, motionCompensation = 0, secondOption = 0;
    std::string firstText, secondText;
};

struct GameDefinitionDef {
    uint32_t toolVersion = 0x01030600;
    uint8_t keepNames = 0;
    std::vector<IndexEntry> actions, paths, scripts, actors;
    std::vector<UserVarDef> userVars;
    std::vector<RegionDef> regions;
    std::vector<CodeUnit> globalCode;
    std::vector<std::string> globalCodeExtras;
    std::vector<SharedAnimationDef> sharedAnimations;
    std::vector<GlobalVarDef> globals;
    std::vector<TimerDef> timers;
    int32_t rootDepth = 0;
    std::string droppedText;
    PropertiesDef properties;
    // Definitions of version 8 and older: the stored action tables, as the
    // action reader takes them (the writer adds them verbatim); by default
    // the empty list, a count of 0 and the ignored byte.
    std::vector<uint8_t> oldActionTables = {0, 0, 0};
    // And their path records, each as pathRecord gives it.
    std::vector<std::vector<uint8_t>> oldPaths;
    // And their scripts, each as scriptRecord gives it.
    std::vector<std::vector<uint8_t>> oldScripts;
    // And their actor records, each as writeActorRecord gives it.
    std::vector<std::vector<uint8_t>> oldActors;
};

std::vector<uint8_t> writeDefinition(const Era& era, const GameDefinitionDef& def);

// ---- embedded files, trailer, whole game file ----

struct EmbeddedFile {
    std::string name;
    std::vector<uint8_t> content;
};

// The content of a sound entry: u32 size, u32 stored size, stored bytes,
// packed for the definition version when asked.
std::vector<uint8_t> soundEntry(uint32_t definitionVersion, const std::vector<uint8_t>& sound, bool pack);

struct GameFileDef {
    std::vector<uint8_t> prefix;     // what lies before the game data
    std::vector<uint8_t> container;  // built for position prefix.size()
    std::vector<uint8_t> definition;
    std::vector<EmbeddedFile> files;
    std::vector<uint8_t> junk;  // after the trailer
};

// Lays out prefix, container, definition, embedded files, their table and
// the trailer. The container must have been built at prefix.size().
std::vector<uint8_t> buildGameFile(const Era& era, const GameFileDef& game);

// A complete small game: a container with the given records, a definition
// and the embedded files, without prefix.
std::vector<uint8_t> buildGame(const Era& era, const ContainerWriter& container, const GameDefinitionDef& def,
                               const std::vector<EmbeddedFile>& files = {}, size_t prefixBytes = 0);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testdata
