/*
 * Builds the vocabulary that scripts compile against by handing the interpreter declarations as
 * source text and tying globals to host memory with "@ address" declarations. registerScriptApi
 * does this once; setUserActorVariables later repeats the part that depends on the actor record's
 * layout. Both work on the shared scriptState(): its cells, user variables, block size and list of
 * actor variable bindings. The order matters: the record is declared before it is measured,
 * measured before the blocks are resized, and the blocks stand before the actor variables are
 * declared at their addresses.
 */
#include "binding/script_api.h"
#include "binding/actor_record.h"
#include "binding/builtins.h"
#include "binding/user_actor_variables.h"
#include "interpreter/interpreter.h"
#include "runtime/world/actor_registry.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>

namespace {

// Set before the work starts, so a failed start is not tried again; later calls just report
// interpreterReady().
bool registered = false;

// Collects the interpreter's messages. During a run, runMessage points at a local string of
// Script::Execute, which reports it to the author afterwards.
void scriptOutputSink(const char* text)
{
    if (!text || !*text) return;
    ScriptBindingState& s = scriptState();
    s.output += text;
    // Only the first message of a run is kept here; later ones reach the output text alone.
    if (s.runMessage && s.runMessage->empty()) *s.runMessage = text;
}

// Each entry becomes a macro. Values repeat across groups (BOTH_AXIS and DISABLE are both 0), so a
// value has meaning only beside its own group. The EVENT values are single bits that can be
// combined, and EVENTALL, -1, has every bit set. The last three take the host's own sizes, so
// script arrays match the record.
const struct {
    const char* name;
    int32_t value;
} kConstants[] = {
    {"BOTH_AXIS", 0},
    {"X_AXIS", 1},
    {"Y_AXIS", 2},
    {"NONE_AXIS", 3},
    {"FORWARD", 4},
    {"BACKWARD", 5},
    {"STOPPED", 6},
    {"CUSTOM", 7},
    {"NO_CHANGE", 8},
    {"DISABLE", 0},
    {"ENABLE", 1},
    {"DONT_DRAW_ONLY", 2},
    {"MOVE_EVENT_ACTOR_ONLY", 0},
    {"MOVE_COLLIDE_ACTOR_ONLY", 1},
    {"MOVE_BOTH_ACTORS", 2},
    {"USE_CALCULATED_MASS", 3},
    {"USE_SPECIFIED_MASS", 4},
    {"HIGH_PRIORITY_MUSIC", 0},
    {"MEDIUM_PRIORITY_MUSIC", 1},
    {"LOW_PRIORITY_MUSIC", 2},
    {"EVENTMOUSEBUTTONDOWN", 1},
    {"EVENTMOUSEBUTTONUP", 2},
    {"EVENTMOUSEENTER", 64},
    {"EVENTMOUSELEAVE", 128},
    {"EVENTMOVEFINISH", 262144},
    {"EVENTANIMATION", 8},
    {"EVENTANIMATIONFINISH", 16},
    {"EVENTPATHFINISH", 32},
    {"EVENTKEYDOWN", 256},
    {"EVENTKEYUP", 512},
    {"EVENTTIMER", 1024},
    {"EVENTCOLLISION", 4096},
    {"EVENTCOLLISIONFINISH", 131072},
    {"EVENTCREATE", 8192},
    {"EVENTDESTROYACTOR", 16384},
    {"EVENTOUTOFVISION", 32768},
    {"EVENTACTIVATIONEVENT", 65536},
    {"EVENTALL", -1},
    {"MAX_SCRIPTTEXT", kMaxScriptText},
    {"ACTOR_NAME", kActorNameSize},
    {"CLONE_NAME", kCloneNameSize},
};

// Key names with their codes; a name with a count stands for a run of
// names ending in 0..count-1 (or a..z) on consecutive codes.
const struct {
    // What follows "KEY_" in the macro name; empty for the plain digits and letters, giving KEY_0
    // or KEY_a.
    const char* name;
    // The code of the key, or of the first key when the entry is a run.
    int32_t code;
    int32_t run;  // 0: one key; >0: digits from 0 (or from 1 when `fromOne`); -1: letters a..z
    bool fromOne;
} kKeys[] = {
    {"BACKSPACE", 8, 0, false},
    {"TAB", 9, 0, false},
    {"CLEAR", 12, 0, false},
    {"RETURN", 13, 0, false},
    {"PAUSE", 19, 0, false},
    {"ESCAPE", 27, 0, false},
    {"SPACE", 32, 0, false},
    {"EXCLAIM", 33, 0, false},
    {"QUOTEDBL", 34, 0, false},
    {"HASH", 35, 0, false},
    {"DOLLAR", 36, 0, false},
    {"AMPERSAND", 38, 0, false},
    {"QUOTE", 39, 0, false},
    {"LEFTPAREN", 40, 0, false},
    {"RIGHTPAREN", 41, 0, false},
    {"ASTERISK", 42, 0, false},
    {"PLUS", 43, 0, false},
    {"COMMA", 44, 0, false},
    {"MINUS", 45, 0, false},
    {"PERIOD", 46, 0, false},
    {"SLASH", 47, 0, false},
    {"", 48, 10, false},
    {"COLON", 58, 0, false},
    {"SEMICOLON", 59, 0, false},
    {"LESS", 60, 0, false},
    {"EQUALS", 61, 0, false},
    {"GREATER", 62, 0, false},
    {"QUESTION", 63, 0, false},
    {"AT", 64, 0, false},
    {"LEFTBRACKET", 91, 0, false},
    {"BACKSLASH", 92, 0, false},
    {"RIGHTBRACKET", 93, 0, false},
    {"CARET", 94, 0, false},
    {"UNDERSCORE", 95, 0, false},
    {"BACKQUOTE", 96, 0, false},
    {"", 97, -1, false},
    {"PAD_", 256, 10, false},
    {"PAD_PERIOD", 266, 0, false},
    {"PAD_DIVIDE", 267, 0, false},
    {"PAD_MULTIPLY", 268, 0, false},
    {"PAD_MINUS", 269, 0, false},
    {"PAD_PLUS", 270, 0, false},
    {"PAD_ENTER", 271, 0, false},
    {"PAD_EQUALS", 272, 0, false},
    {"UP", 273, 0, false},
    {"DOWN", 274, 0, false},
    {"RIGHT", 275, 0, false},
    {"LEFT", 276, 0, false},
    {"INSERT", 277, 0, false},
    {"HOME", 278, 0, false},
    {"END", 279, 0, false},
    {"PAGEUP", 280, 0, false},
    {"PAGEDOWN", 281, 0, false},
    {"F", 282, 15, true},
    {"NUMLOCK", 300, 0, false},
    {"CAPSLOCK", 301, 0, false},
    {"SCROLLOCK", 302, 0, false},
    {"RSHIFT", 303, 0, false},
    {"LSHIFT", 304, 0, false},
    {"RCTRL", 305, 0, false},
    {"LCTRL", 306, 0, false},
    {"RALT", 307, 0, false},
    {"LALT", 308, 0, false},
    {"RMETA", 309, 0, false},
    {"LMETA", 310, 0, false},
    {"LWINDOWS", 311, 0, false},
    {"RWINDOWS", 312, 0, false},
    {"ALT_GR", 313, 0, false},
    {"HELP", 315, 0, false},
    {"PRINT", 316, 0, false},
    {"SYSREQ", 317, 0, false},
    {"BREAK", 318, 0, false},
    {"MENU", 319, 0, false},
    {"MAC_POWER", 320, 0, false},
    {"EURO", 321, 0, false},
    {"POCKET_UP", 400, 0, false},
    {"POCKET_DOWN", 401, 0, false},
    {"POCKET_LEFT", 402, 0, false},
    {"POCKET_RIGHT", 403, 0, false},
    {"POCKET_A", 404, 0, false},
    {"POCKET_B", 405, 0, false},
    {"POCKET_C", 406, 0, false},
    {"POCKET_START", 407, 0, false},
    {"POCKET_AUX", 408, 8, true},
    {"GP2X_BUTTON_UP", 420, 0, false},
    {"GP2X_BUTTON_DOWN", 421, 0, false},
    {"GP2X_BUTTON_LEFT", 422, 0, false},
    {"GP2X_BUTTON_RIGHT", 423, 0, false},
    {"GP2X_BUTTON_UPLEFT", 424, 0, false},
    {"GP2X_BUTTON_UPRIGHT", 425, 0, false},
    {"GP2X_BUTTON_DOWNLEFT", 426, 0, false},
    {"GP2X_BUTTON_DOWNRIGHT", 427, 0, false},
    {"GP2X_BUTTON_CLICK", 428, 0, false},
    {"GP2X_BUTTON_A", 429, 0, false},
    {"GP2X_BUTTON_B", 430, 0, false},
    {"GP2X_BUTTON_X", 431, 0, false},
    {"GP2X_BUTTON_Y", 432, 0, false},
    {"GP2X_BUTTON_L", 433, 0, false},
    {"GP2X_BUTTON_R", 434, 0, false},
    {"GP2X_BUTTON_START", 435, 0, false},
    {"GP2X_BUTTON_SELECT", 436, 0, false},
    {"GP2X_BUTTON_VOLUP", 437, 0, false},
    {"GP2X_BUTTON_VOLDOWN", 438, 0, false},
};

// Defines a macro rather than a variable, from text such as "KEY_TAB=9", so the name can also
// serve as an array bound.
void defineValue(const std::string& name, long value)
{
    defineMacroFromString((name + "=" + std::to_string(value)).c_str());
}

void defineKeys()
{
    for (const auto& k : kKeys) {
        const std::string base = std::string("KEY_") + k.name;
        if (k.run == 0) {
            defineValue(base, k.code);
        } else if (k.run < 0) {
            // Code 97 with an empty name gives KEY_a = 97 up to KEY_z = 122.
            for (int i = 0; i < 26; ++i) defineValue(base + char('a' + i), k.code + i);
        } else {
            // The code always counts from i = 0, while fromOne shifts only the printed number:
            // "F", 282, 15 gives KEY_F1 = 282 to KEY_F15 = 296, and "PAD_", 256, 10 gives
            // KEY_PAD_0 = 256 to KEY_PAD_9 = 265.
            for (int i = 0; i < k.run; ++i) defineValue(base + std::to_string(i + (k.fromOne ? 1 : 0)), k.code + i);
        }
    }
}

// The record text: the fixed part, then one field per game variable.
std::string recordText()
{
    vekString fixed = scriptPrelude().actorVarsDeclaration, closing = scriptPrelude().actorVarsClosing;
    std::string text = fixed.GetCharBuf();
    // Fields follow the order of userVars. A type other than 0, 1 or 2 adds no field, and
    // declareActorVariables skips types above 2 to match.
    for (const stUserActorVar& v : scriptState().userVars) {
        if (v.type == 0) text += "\tlong " + v.name + ";";
        if (v.type == 1) text += "\tdouble " + v.name + ";";
        // Text is stored inside the record as an array, which needs MAX_SCRIPTTEXT defined before
        // the record is compiled.
        if (v.type == 2) text += "\tchar " + v.name + "[MAX_SCRIPTTEXT];";
    }
    return text + closing.GetCharBuf();
}

ScriptAddress cellsAddress(const void* field)
{
    return hostRecordAddress(field);
}

// A host-bound global's address reaches its own field and no further.
void boundToField(const char* name, const void* field, uint32_t size)
{
    const ScriptAddress a = cellsAddress(field);
    // A negative cell means the interpreter has no global of that name, and nothing is bound.
    const int32_t cell = globalCellOf(name);
    if (cell >= 0) setGlobalCellPointer(cell, {a, a, a + size});
}

// Runs a text at once (run-immediately on) and gives the measured integer.
int32_t measure(const char* format, const char* name)
{
    // The text must assign to a script variable declared at cells->measured. The -1 set first
    // survives when the text does not compile or run, so callers can tell a failure from an offset
    // of 0.
    stScriptCells* c = scriptState().cells;
    c->measured = -1;
    interpreterSettings().runImmediately = 1;
    compileFormatted(format, name);
    // Must go back to 0, or the declarations compiled next would still be handled in run-at-once
    // mode.
    interpreterSettings().runImmediately = 0;
    return c->measured;
}

// The record's built-in fields as scripts see them. The type is the script's own spelling, and a
// trailing '*' marks a character array inside the record that scripts reach through a pointer.
const struct {
    const char* name;
    const char* type;
    uint32_t offset;
} kFixedVars[] = {
    {"x", "double", offsetof(stActorVars, x)},
    {"y", "double", offsetof(stActorVars, y)},
    {"xprevious", "double", offsetof(stActorVars, xprevious)},
    {"yprevious", "double", offsetof(stActorVars, yprevious)},
    {"xscreen", "double", offsetof(stActorVars, xscreen)},
    {"yscreen", "double", offsetof(stActorVars, yscreen)},
    {"r", "double", offsetof(stActorVars, r)},
    {"g", "double", offsetof(stActorVars, g)},
    {"b", "double", offsetof(stActorVars, b)},
    {"transp", "double", offsetof(stActorVars, transp)},
    {"pathxpos", "double", offsetof(stActorVars, pathxpos)},
    {"pathypos", "double", offsetof(stActorVars, pathypos)},
    {"animpos", "double", offsetof(stActorVars, animpos)},
    {"animindex", "int", offsetof(stActorVars, animindex)},
    {"nframes", "int", offsetof(stActorVars, nframes)},
    {"angle", "double", offsetof(stActorVars, angle)},
    {"xvelocity", "double", offsetof(stActorVars, xvelocity)},
    {"yvelocity", "double", offsetof(stActorVars, yvelocity)},
    {"directional_velocity", "double", offsetof(stActorVars, directional_velocity)},
    {"width", "int", offsetof(stActorVars, width)},
    {"height", "int", offsetof(stActorVars, height)},
    {"textNumber", "double", offsetof(stActorVars, textNumber)},
    {"text", "char *", offsetof(stActorVars, text)},
    {"name", "const char *", offsetof(stActorVars, name)},
    {"clonename", "const char *", offsetof(stActorVars, clonename)},
    {"cloneindex", "const long", offsetof(stActorVars, cloneindex)},
};

// Notes which cell stands for which part of the record. Script::Execute points these at the event
// actor's record for each run, and nested runs save and restore the same cells, so a variable
// missing from this list would be neither bound nor restored.
void addBinding(const char* name, uint32_t offset, uint32_t size, bool pointer)
{
    const int32_t cell = globalCellOf(name);
    if (cell >= 0) scriptState().actorVars.push_back({cell, offset, size, pointer});
}

// Rebuilds the whole binding list, so it can run again after the record changes. It needs the
// Actor type declared and the special blocks allocated, since the addresses start from s.initial.
void declareActorVariables()
{
    ScriptBindingState& s = scriptState();
    s.actorVars.clear();
    const ScriptAddress initial = actorRecordAddress(s.initial);
    for (const auto& v : kFixedVars) {
        const std::string type = v.type;
        const bool pointer = type.back() == '*';
        if (pointer) {
            compileFormatted("%s%s;", v.type, v.name);
            // The pointer's reach is the array's size, picked by offset because the three pointer
            // fields share no common length constant.
            const uint32_t size = v.offset == offsetof(stActorVars, text)   ? kMaxScriptText
                                  : v.offset == offsetof(stActorVars, name) ? kActorNameSize
                                                                            : kCloneNameSize;
            addBinding(v.name, v.offset, size, true);
        } else {
            compileFormatted("%s %s @ %u;", v.type, v.name, initial + v.offset);
            // Scripts' int and long both take 4 bytes, a double 8.
            addBinding(v.name, v.offset, type == "double" ? 8 : 4, false);
        }
    }
    // Clears helpers left by an earlier pass before they are declared again with the current
    // record.
    removeSymbolIfDefined("_vekActor_offset1");
    removeSymbolIfDefined("_vek_Actor");
    // The long lies over cells->measured, so an assignment in script code lands where measure()
    // reads it. The Actor instance exists only to subtract addresses within it.
    compileFormatted("long _vekActor_offset1 @ %u;\tActor _vek_Actor;", cellsAddress(&s.cells->measured));
    for (const stUserActorVar& v : s.userVars) {
        if (v.type > 2) continue;
        // The interpreter lays out the user fields, so it is asked for each offset: the field's
        // address less the record's start.
        const int32_t offset =
            measure("_vekActor_offset1 = (char *)&_vek_Actor.%s - (char *)&_vek_Actor;", v.name.c_str());
        // A failed measurement (-1) or an offset beyond the block leaves the variable undeclared.
        if (offset < 0 || size_t(offset) >= s.blockSize) continue;
        if (v.type == 2) {
            compileFormatted("char *%s;", v.name.c_str());
            addBinding(v.name.c_str(), uint32_t(offset), kMaxScriptText, true);
        } else {
            // Numbers are declared straight at their place in the initial record; text, above,
            // gets a pointer instead.
            compileFormatted("%s %s @ %u;", v.type == 1 ? "double" : "long", v.name.c_str(), initial + offset);
            addBinding(v.name.c_str(), uint32_t(offset), v.type == 1 ? 8 : 4, false);
        }
    }
    removeSymbolIfDefined("_vekActor_offset1");
    removeSymbolIfDefined("_vek_Actor");
    // These names start out at the placeholder, so they refer to valid memory even when a run has
    // no such actor.
    for (const char* special : kBindingActorNames) {
        removeSymbolIfDefined(special);
        compileFormatted("Actor %s @ %u;", special, actorRecordAddress(s.placeholder));
    }
    // Looked up after the declarations above, since Script::Execute binds the three actors through
    // these cell numbers.
    s.collideCell = globalCellOf("collide");
    s.parentCell = globalCellOf("parent");
    s.creatorCell = globalCellOf("creator");
}

void declareRecord()
{
    // The old type must go first, as the record is declared again whenever the user variables
    // change.
    removeSymbolIfDefined("Actor");
    removeSymbolIfDefined("stActorVars");
    compileText(recordText().c_str());
}

// Gives every actor blocks of the new size, keeping what fits, and binds
// its name again.
void resizeActorBlocks(size_t oldSize)
{
    // Expects blockSize to hold the new size already, while oldSize is what the existing blocks
    // were allocated with.
    const size_t size = scriptState().blockSize;
    std::set<std::string> named;
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        Actor* a = ref.get();
        if (!a || !a->vars) continue;
        // An actor holds up to two records, the live one and its copy, and both must have the same
        // layout.
        for (stActorVars** block : {&a->vars, &a->varsCopy}) {
            if (!*block) continue;
            stActorVars* fresh = allocActorRecord(size);
            if (!fresh) continue;
            // Copies the smaller of the two sizes: growing from 800 to 900 bytes copies 800,
            // shrinking from 900 to 800 also copies 800.
            std::memcpy(fresh, *block, oldSize < size ? oldSize : size);
            freeActorRecord(*block, oldSize);
            *block = fresh;
        }
        a->varsSize = size;
        vekString actorName = a->Name();
        const std::string name = actorName.GetCharBuf();
        // Several actors can share a name; the first in the snapshot gets the binding. The old
        // symbol has to be replaced because it refers to the block just freed.
        if (named.insert(name).second) {
            removeSymbolIfDefined(name.c_str());
            bindActorName(name.c_str(), a->vars);
        }
    }
}

}  // namespace

void collectScriptOutput()
{
    interpreterSettings().messageSink = scriptOutputSink;
}

size_t measureActorStructSize()
{
    // Removes leftovers so that the declarations below do not meet older ones; the same names are
    // removed again after measuring.
    for (const char* name : {"_vekActors1", "_vekt", "_vekActorAlign"}) removeSymbolIfDefined(name);
    stScriptCells* c = scriptState().cells;
    c->measured = -1;
    interpreterSettings().runImmediately = 1;
    // A char needs no alignment, so b directly follows a, and the distance between them is the
    // record's full size with its padding.
    compileFormatted("long _vekActors1 @ %u;\tstruct _vekActorAlign { Actor a; char b; };\t"
                     "struct _vekActorAlign _vekt;\t_vekActors1 = (char *)&_vekt.b - (char *)&_vekt.a;",
                     cellsAddress(&c->measured));
    interpreterSettings().runImmediately = 0;
    for (const char* name : {"_vekActors1", "_vekt", "_vekActorAlign"}) removeSymbolIfDefined(name);
    scriptState().output.clear();
    // Never less than the fixed record, which also covers a failed measurement that left -1.
    return c->measured >= int32_t(kActorRecordSize) ? size_t(c->measured) : kActorRecordSize;
}

bool isBindingActorName(const std::string& name)
{
    // The match is exact and case-sensitive: "parent" is found, "Parent" is not.
    for (const char* special : kBindingActorNames)
        if (name == special) return true;
    return false;
}

// Later steps lean on earlier ones: the cells exist before any address is printed, the macros
// before the record text that may use them, and the record before the actor variables.
bool registerScriptApi()
{
    if (registered) return interpreterReady();
    registered = true;
    ScriptBindingState& s = scriptState();
    stopCodeCapture();
    interpreterSettings().runImmediately = 0;
    installFrontEnd();
    if (!initInterpreter()) return false;
    collectScriptOutput();
    interpreterSettings().gameModeProbe = inGameMode;
    // Comes from the host record allocator because scripts reach these fields by address. Without
    // it nothing below can be declared, so the start fails.
    s.cells = static_cast<stScriptCells*>(allocHostRecord(sizeof(stScriptCells)));
    if (!s.cells) return false;
    s.blockSize = actorRecordBlockSize();
    // Provides the initial and placeholder blocks whose addresses declareActorVariables writes
    // into its declarations.
    resizeSpecialBlocks();

    defineMacroFromString("true=1");
    defineMacroFromString("false=0");
    compileFormatted("unsigned long vekMaxGameMem @ %u;", vekMaxGameMemAddress());
    compileFormatted("const double PI=%f;", 4 * std::atan(1.0));
    for (const auto& c : kConstants) defineValue(c.name, c.value);
    declareRecord();
    vekString time = scriptPrelude().timeDeclaration;
    compileText(time.GetCharBuf());
    defineKeys();
    registerInputBuiltins();
    registerActorApiBuiltins();
    registerSoundBuiltins();
    registerGameBuiltins();
    for (const char* name : {"frame", "real_fps", "xmouse", "ymouse"}) {
        // The first letter selects the field, which works because the four names start
        // differently; any other letter would fall through to ymouse.
        const int32_t* cell = name[0] == 'f'   ? &s.cells->frame
                              : name[0] == 'r' ? &s.cells->real_fps
                              : name[0] == 'x' ? &s.cells->xmouse
                                               : &s.cells->ymouse;
        compileFormatted("int %s @ %u;", name, cellsAddress(cell));
        boundToField(name, cell, sizeof *cell);
    }
    // Script::Execute fills this before a run and compares it afterwards, setting the mixer's
    // volume only if the script changed it.
    compileFormatted("double musicvol @ %u;", cellsAddress(&s.cells->musicvol));
    boundToField("musicvol", &s.cells->musicvol, sizeof s.cells->musicvol);
    // Script::Execute zeroes this before each run, so a condition that never assigns it gives 0.
    compileFormatted("int conditionalResult @ %u;", cellsAddress(&s.cells->conditionalResult));
    boundToField("conditionalResult", &s.cells->conditionalResult, sizeof s.cells->conditionalResult);
    declareActorVariables();
    registerMathAndCanvasBuiltins();
    takeStartupCheckpoint();
    registerActorBuiltins();
    // Drops messages from the declarations so that script output starts empty.
    s.output.clear();
    return true;
}

void setUserActorVariables(const std::vector<stUserActorVar>& vars)
{
    ScriptBindingState& s = scriptState();
    // None before and none now: the record and every block stay as they are.
    if (vars.empty() && s.userVars.empty() && s.blockSize == kActorRecordSize) return;
    // This may be the first call to need the interpreter, so the API is registered on demand; if
    // that fails, the variables stay as they were.
    if (!registerScriptApi()) return;
    // Uses the old list before it is replaced; otherwise a variable no longer in the game could
    // still be named by scripts.
    for (const stUserActorVar& v : s.userVars) removeSymbolIfDefined(v.name.c_str());
    s.userVars = declarableUserActorVariables(vars);
    // Has to come before measuring, which takes the size of whatever Actor is currently declared.
    declareRecord();
    // Kept because resizeActorBlocks needs the former size to copy and free the existing blocks.
    const size_t oldSize = s.blockSize;
    s.blockSize = measureActorStructSize();
    setActorRecordBlockSize(s.blockSize);
    resizeActorBlocks(oldSize);
    resizeSpecialBlocks();
    // Runs after the special blocks are resized, since the declarations contain their addresses
    // and those may have moved.
    declareActorVariables();
    registerActorBuiltins();
    s.output.clear();
}
