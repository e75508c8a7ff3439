// The record through which scripts read and write an actor (stActorVars).
//
// The record lives in the script address space: scripts reach it with
// 4-byte script addresses, so every field has the width and the offset the
// interpreter gives the declaration below (int and long are 32 bits there).
// The game's own actor variables follow the fixed part; a block is as large
// as the interpreter measures the whole declaration.
#pragma once
#include "interpreter/interpreter.h"
#include <cstddef>
#include <cstdint>

constexpr int kMaxScriptText = 256;  // MAX_SCRIPTTEXT
constexpr int kActorNameSize = 33;   // ACTOR_NAME
constexpr int kCloneNameSize = 42;   // CLONE_NAME

struct stActorVars {
    double x, y;
    double xprevious, yprevious;
    double xscreen, yscreen;
    double r, g, b;
    double transp;
    double pathxpos, pathypos;
    double animpos;
    int32_t animindex;
    int32_t nframes;
    double angle;
    double xvelocity, yvelocity;
    double directional_velocity;
    int32_t width, height;
    double textNumber;
    char text[kMaxScriptText];
    char name[kActorNameSize];
    char clonename[kCloneNameSize];
    int32_t cloneindex;
};

// The size of the fixed part, as scripts measure it.
constexpr size_t kActorRecordSize = 496;

static_assert(sizeof(stActorVars) == kActorRecordSize, "stActorVars size");
static_assert(offsetof(stActorVars, x) == 0, "x");
static_assert(offsetof(stActorVars, y) == 8, "y");
static_assert(offsetof(stActorVars, xprevious) == 16, "xprevious");
static_assert(offsetof(stActorVars, yprevious) == 24, "yprevious");
static_assert(offsetof(stActorVars, xscreen) == 32, "xscreen");
static_assert(offsetof(stActorVars, yscreen) == 40, "yscreen");
static_assert(offsetof(stActorVars, r) == 48, "r");
static_assert(offsetof(stActorVars, g) == 56, "g");
static_assert(offsetof(stActorVars, b) == 64, "b");
static_assert(offsetof(stActorVars, transp) == 72, "transp");
static_assert(offsetof(stActorVars, pathxpos) == 80, "pathxpos");
static_assert(offsetof(stActorVars, pathypos) == 88, "pathypos");
static_assert(offsetof(stActorVars, animpos) == 96, "animpos");
static_assert(offsetof(stActorVars, animindex) == 104, "animindex");
static_assert(offsetof(stActorVars, nframes) == 108, "nframes");
static_assert(offsetof(stActorVars, angle) == 112, "angle");
static_assert(offsetof(stActorVars, xvelocity) == 120, "xvelocity");
static_assert(offsetof(stActorVars, yvelocity) == 128, "yvelocity");
static_assert(offsetof(stActorVars, directional_velocity) == 136, "directional_velocity");
static_assert(offsetof(stActorVars, width) == 144, "width");
static_assert(offsetof(stActorVars, height) == 148, "height");
static_assert(offsetof(stActorVars, textNumber) == 152, "textNumber");
static_assert(offsetof(stActorVars, text) == 160, "text");
static_assert(offsetof(stActorVars, name) == 416, "name");
static_assert(offsetof(stActorVars, clonename) == 449, "clonename");
static_assert(offsetof(stActorVars, cloneindex) == 492, "cloneindex");

// The size of one actor-variable block: the fixed part until the game's
// own actor variables are declared (the binding declares them), then as measured.
size_t actorRecordBlockSize();
void setActorRecordBlockSize(size_t size);

// A record block of the script space; null when the space is full. The
// space is reserved on first use when the interpreter has not done so.
stActorVars* allocActorRecord(size_t size);
void freeActorRecord(stActorVars* record, size_t size);
// The script address of a record.
ScriptAddress actorRecordAddress(const stActorVars* record);

// Copies a name into a fixed field of the record, cut to fit with its
// terminator.
void setRecordName(char* field, size_t fieldSize, const char* name);
// The record's text, never read beyond its field.
size_t recordTextLength(const stActorVars& record);
