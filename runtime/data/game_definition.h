// The game definition: the part of the game data that follows the resource
// container. readGameDefinition reads it into plain records; GameControl
// applies them (indexes, variables, timers, regions, properties).
//
// Definitions of version 9 and later carry indexes by which actors,
// actions, paths and scripts are read on demand; older ones hold those
// objects in place, and their readers are plugged in through
// oldDefinitionLoaders.
#pragma once
#include "core/string.h"
#include <SDL.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The newest definition the player reads, and the first tool version whose
// definitions it refuses.
constexpr uint32_t kNewestDefinitionVersion = 49;
constexpr uint32_t kFirstRefusedToolVersion = 0x01030601;
// A timer count that repeats for ever.
constexpr int32_t kTimerForever = -10;

struct stIndexEntry {
    vekString name;
    uint32_t offset = 0;  // relative to the definition's start
};

struct stUserVariable {
    std::string name;
    uint8_t type = 0;
};

struct stRegionRecord {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t startRegion = 0;
    std::vector<vekString> cloneNames;
};

struct stCodeUnit {
    vekString name, code;
};

struct stSharedAnimation {
    vekString key, name, secondName;
    uint16_t params[6] = {0, 0, 0, 0, 0, 0};
    uint16_t frameRate = 30;
};

struct stGlobalVariable {
    vekString name;
    uint8_t type = 0;  // 0 long, 1 double, 2 text
    uint32_t arraySize = 0;
    vekString group;
};

struct stTimerRecord {
    vekString name;
    uint32_t interval = 0, minimum = 0;
    int32_t count = kTimerForever;
    uint8_t type = 2;
};

struct stGameProperties {
    uint16_t width = 640, height = 480;
    uint8_t fullScreen = 0;
    uint16_t frameRate = 30, frequency = 44100;
    uint8_t stereo = 1;
    uint16_t channels = 8;
    uint8_t showMouse = 1, suspendOnFocusLoss = 1, escapeEnds = 1;
    std::vector<std::pair<uint16_t, uint16_t>> deviceKeys;
    uint8_t snapToGrid = 0, gridShown = 0;
    uint16_t gridWidth = 0, gridHeight = 0;
    uint32_t rootColour1 = 0, rootColour2 = 0, backgroundColour = 0;
    int32_t viewMargin = 0;
    uint8_t videoOption = 0, motionCompensation = 0, secondOption = 0;
    vekString firstText, secondText;
};

struct stGameDefinition {
    uint32_t version = 0;
    uint32_t toolVersion = 0;
    uint8_t keepNames = 0;
    std::vector<stIndexEntry> actions, paths, scripts, actors;
    std::vector<stUserVariable> userVariables;
    std::vector<stRegionRecord> regions;
    std::vector<vekString> globalCodeExtras;
    std::vector<stCodeUnit> globalCode;
    std::vector<stSharedAnimation> sharedAnimations;
    std::vector<stGlobalVariable> globals;
    std::vector<stTimerRecord> timers;
    int32_t rootDepth = 0;
    stGameProperties properties;
};

enum class DefinitionRead {
    Loaded,
    TooNew,      // version above the newest: the game is replaced by an empty one
    ToolTooNew,  // made by a tool this player does not know
    Failed,      // short or inconsistent data; SDL's error text says why
};

// Readers of the objects that definitions of version 8 and older hold in
// place. A reader returns false (with an error text) when it cannot read.
// Without a reader only an empty list of its objects reads; the action
// tables' reader takes the whole list (count, tables, ignored byte).
struct stOldDefinitionLoaders {
    bool (*path)(SDL_RWops* stream, uint32_t version) = nullptr;
    bool (*script)(SDL_RWops* stream, uint32_t version) = nullptr;
    bool (*actionTables)(SDL_RWops* stream) = nullptr;
    bool (*actor)(SDL_RWops* stream, uint32_t version) = nullptr;
};
extern stOldDefinitionLoaders oldDefinitionLoaders;

// Reads the definition at the stream's position. Sets gameDataVersion and
// the string settings from the version before anything else is read.
DefinitionRead readGameDefinition(SDL_RWops* stream, stGameDefinition& out);
