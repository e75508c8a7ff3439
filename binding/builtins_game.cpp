// Game control, files and time.
#include "binding/builtins.h"
#include "binding/saved_variables.h"
#include "platform/clock.h"
#include "runtime/events/action_execute.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include <SDL.h>
#include <cctype>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The size is eight 32-bit fields and one 32-bit time: 8 * 4 + 4 = 36. getTimeBuiltin fills
// exactly that many bytes, so a new field needs a larger size here.
stStaticResult timeRecord{36};
stStaticResult ownerText{128};
stStaticResult hardwareText{20};

Value* exitGameBuiltin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    // The quit is only queued: the call returns 1 and the script runs on until the event is
    // handled.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return resultInt(r, 1);
}

Value* loadGameBuiltin(Value* r)
{
    return resultInt(r, inGameMode() ? eventServices().actionBodies->LoadGame(argName(1)) : 0);
}

Value* suspendGameBuiltin(Value* r)
{
    // The flag makes repeated calls stop the clock once. The recent keys are zeroed in place, so
    // the list keeps its length.
    if (!gameState.suspended) {
        pauseGameClock();
        gameState.suspended = 1;
        gameInput.lastKeys.assign(gameInput.lastKeys.size(), 0);
    }
    return resultInt(r, 0);
}

Value* pauseGameOnBuiltin(Value* r)
{
    // A second call while paused does nothing, so one PauseGameOff is enough to undo any number of
    // these.
    if (!gameState.gamePaused) {
        pauseGameClock();
        gameState.gamePaused = 1;
    }
    return resultInt(r, 0);
}

Value* pauseGameOffBuiltin(Value* r)
{
    // During a suspension this does nothing: gamePaused stays set and the clock is not resumed
    // from here.
    if (!gameState.suspended && gameState.gamePaused) {
        resumeGameClock();
        gameState.gamePaused = 0;
    }
    return resultInt(r, 0);
}

// The URL goes to xdg-open as one argument: no shell ever reads it.
Value* openUrlBuiltin(Value* r)
{
    std::string url;
    if (!inGameMode() || !argText(1, url) || url.empty()) return resultInt(r, 0);
    std::string lower = url;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("ftp://", 0) != 0) url = "http://" + url;
    // The argument list of posix_spawnp takes char* without const, hence a writable array in place
    // of a literal.
    char program[] = "xdg-open";
    char* argv[] = {program, &url[0], nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) == 0) {
        // Reaped at once when it has ended, else left to end on its own.
        waitpid(child, nullptr, WNOHANG);
    }
    return resultInt(r, 0);
}

Value* getTimeBuiltin(Value* r)
{
    char* bytes = staticBytes(timeRecord);
    if (!bytes) return resultBuffer(r, timeRecord);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts months from 0 and years from 1900, so March 2024 arrives as 2 and 124
    // and leaves as 3 and 2024. The weekday (Sunday is 0) and the day of the year stay counted
    // from 0. The order here is the record's layout.
    const int32_t fields[8] = {local.tm_sec,     local.tm_min,         local.tm_hour, local.tm_mday,
                               local.tm_mon + 1, local.tm_year + 1900, local.tm_wday, local.tm_yday};
    // Only the low 32 bits of the time are kept, to fit the last field.
    const uint32_t utc = uint32_t(uint64_t(now));
    std::memcpy(bytes, fields, sizeof fields);
    std::memcpy(bytes + sizeof fields, &utc, sizeof utc);
    // A structure result also goes to the caller's record, the hidden
    // first argument, when it is one of the record's size.
    storeBytes(argPointer(1), bytes, timeRecord.size);
    return resultBuffer(r, timeRecord);
}

// The group's variables to or from the file (names read as texts; a bad
// one does nothing).
template <void (*work)(const std::string&, const std::string&)> Value* variablesFileBuiltin(Value* r)
{
    // The function to run is a template argument, so each instance is a plain function that fits a
    // table row without any captured state.
    std::string file, group;
    if (inGameMode() && argText(1, file) && argText(2, group)) work(file, group);
    return resultInt(r, 0);
}

Value* getOwnerBuiltin(Value* r)
{
    return resultText(r, ownerText, "");
}
Value* getHardwareIdBuiltin(Value* r)
{
    return resultText(r, hardwareText, "");
}

// The getTime prototype names stTime, so that type must be known to the interpreter before these
// rows are registered.
const stBuiltinRow kRows[] = {
    {"ExitGame", "int ExitGame(void);", exitGameBuiltin},
    {"LoadGame", "int LoadGame(char *gamePath);", loadGameBuiltin},
    {"SuspendGame", "void SuspendGame(void);", suspendGameBuiltin},
    {"PauseGameOn", "void PauseGameOn(void);", pauseGameOnBuiltin},
    {"PauseGameOff", "void PauseGameOff(void);", pauseGameOffBuiltin},
    {"openUrl", "void openUrl(const char *url);", openUrlBuiltin},
    {"saveVars", "void saveVars(char *file, char *group);", variablesFileBuiltin<saveVars>},
    {"loadVars", "void loadVars(char *file, char *group);", variablesFileBuiltin<loadVars>},
    {"getTime", "stTime getTime(void);", getTimeBuiltin},
    {"getOwner", "char *getOwner(void);", getOwnerBuiltin},
    {"getHardwareID", "char *getHardwareID(void);", getHardwareIdBuiltin},
};

}  // namespace

void registerGameBuiltins()
{
    registerRows(kRows);
}
