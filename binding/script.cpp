/*
 * Keeps the game's scripts by function name and turns their text into code blocks that Run
 * executes. A script missing from the map is read from the game's stream by LoadFromGame, added,
 * and compiled; if that does not go cleanly, the pending global code is built and the compile is
 * tried again. Compiling wraps the text in a void function, first as a condition when it looks
 * like one, and judges the result by the shared script output. The map owns its scripts:
 * replacing, forgetting or deleting one destroys it.
 */
#include "binding/script.h"
#include "binding/global_code.h"
#include "binding/script_api.h"
#include "binding/script_report.h"
#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_state.h"
#include "runtime/data/game_data.h"
#include "runtime/data/record_reader.h"
#include "sprite/data_string.h"
#include <SDL_mixer.h>
#include <map>
#include <set>
#include <string>

namespace {

std::map<std::string, Script*>& scriptMap()
{
    static std::map<std::string, Script*> map;
    return map;
}

std::string key(vekString name)
{
    return name.GetCharBuf();
}

std::string plain(vekString s)
{
    return s.GetCharBuf();
}

// True for a text whose only semicolon is its last character and which holds a comparison, such as
// "x > 5;". "if (x > 5) y = 1;" passes too; it fails as a condition, and compileScript then
// compiles it as a plain body.
bool isCondition(const std::string& text)
{
    const size_t semicolon = text.find(';');
    if (semicolon == std::string::npos || semicolon + 1 != text.size()) return false;
    return text.find('>') != std::string::npos || text.find('<') != std::string::npos ||
           text.find("==") != std::string::npos;
}

// Never reset, so names made in the same frame at the same clock value still differ.
uint32_t nameCounter = 0;

}  // namespace

namespace {

// The entry of a name, else of "ex" followed by it (the records of the
// oldest layout name their script by the tail alone).
std::map<std::string, Script*>::iterator scriptEntry(const vekString& name)
{
    auto it = scriptMap().find(key(name));
    if (it == scriptMap().end()) it = scriptMap().find("ex" + key(name));
    return it;
}

}  // namespace

Script* findScript(const vekString& name)
{
    auto it = scriptEntry(name);
    return it == scriptMap().end() ? nullptr : it->second;
}

void addScript(Script* script)
{
    // The map takes the script over and destroys an earlier one of that name. The destructor
    // removes the function's symbol by name, so a script has to be added before it is compiled, as
    // LoadFromGame does, or its own new symbol would go.
    Script*& slot = scriptMap()[key(script->functionName)];
    if (slot && slot != script) delete slot;
    slot = script;
}

void forgetScript(const vekString& name)
{
    auto it = scriptEntry(name);
    if (it == scriptMap().end()) return;
    Script* script = it->second;
    scriptMap().erase(it);
    delete script;
}

void deleteScripts()
{
    // The map is empty while the scripts go, as a script's end may ask it.
    std::vector<Script*> taken;
    for (auto& entry : scriptMap()) taken.push_back(entry.second);
    scriptMap().clear();
    for (Script* script : taken) delete script;
}

uint32_t scriptCount()
{
    return uint32_t(scriptMap().size());
}

// A copy of the pointers in name order: the list survives changes to the map, but the scripts
// still belong to the map and a pointer dies with its script.
std::vector<Script*> allScripts()
{
    std::vector<Script*> out;
    for (auto& entry : scriptMap()) out.push_back(entry.second);
    return out;
}

Script::Script()
{
    // Registering comes first, as the cells are looked at next. There is one conditional result
    // for all scripts, so making any script sets it back to 0.
    registerScriptApi();
    if (scriptState().cells) scriptState().cells->conditionalResult = 0;
}

Script::~Script()
{
    removeSymbolIfDefined(plain(functionName).c_str());
    // Going with the actors, a script takes its actors' names along; collide,
    // parent and creator are the binding's own, whose cells it keeps bound,
    // and stay declared.
    if (gameState.clearingActors)
        for (int32_t i = 0; i < referencedNames.Count(); ++i) {
            const std::string name = plain(referencedNames.At(i));
            if (!isBindingActorName(name)) removeSymbolIfDefined(name.c_str());
        }
    deleteCodeBlock(code);
    scriptState().output.clear();
}

bool Script::Load(uint32_t version, Script* script, SDL_RWops* stream)
{
    RecordReader in(stream, "script");
    if (version >= 2) {
        script->functionName = in.vstring();
        script->text = in.vstring();
        if (version > 8) {
            const uint32_t count = in.u32();
            for (uint32_t i = 0; i < count && in.ok(); ++i) {
                vekString name;
                if (!readDataString(stream, name)) return in.fail("truncated");
                script->referencedNames.PushBack(name);
            }
        }
    } else {
        // Reads n raw characters. A short read marks the reader as failed, which ends the loops
        // below through in.ok().
        auto bytes = [&](uint16_t n) {
            std::string s(n, '\0');
            if (n && SDL_RWread(stream, &s[0], 1, n) != n) in.fail("truncated");
            return s;
        };
        script->functionName = vekString(("ex" + bytes(in.u16())).c_str());
        std::string text;
        // The old layout keeps the text as separate lines without semicolons and with '_' in place
        // of '.': "ball_x = 3" becomes "ball.x = 3;" and a line end.
        for (uint16_t lines = in.u16(), i = 0; i < lines && in.ok(); ++i) {
            std::string line = bytes(in.u16());
            for (char& c : line)
                if (c == '_') c = '.';
            text += line + ";\n";
        }
        script->text = vekString(text.c_str());
        // The remaining lists are read only to move the stream past them; nothing in them is kept.
        for (uint16_t n = in.u16(), i = 0; i < n && in.ok(); ++i) {
            bytes(in.u16());
            in.u32();
        }
        for (uint16_t n = in.u16(), i = 0; i < n && in.ok(); ++i) bytes(in.u16());
        in.u32();
    }
    in.u8();
    return in.ok();
}

// A compile inside a run (a script loaded on demand) sends its messages
// while the run's are collected: they are not the run's.
class CompileInsideRun {
public:
    // Compiles can nest, as LoadFromGame calls Compile: the inner object saves the null the outer
    // one set and puts it back, and the outer one restores the run's own pointer last.
    CompileInsideRun() : run(scriptState().runMessage) { scriptState().runMessage = nullptr; }
    ~CompileInsideRun() { scriptState().runMessage = run; }
    CompileInsideRun(const CompileInsideRun&) = delete;
    CompileInsideRun& operator=(const CompileInsideRun&) = delete;

private:
    std::string* run;
};

// Script::Compile, telling the author why the script does not compile
// when `report` is set.
static bool compileScript(Script* script, bool namesKnown, bool report)
{
    // A copy, because CompileFunction takes the text by reference and assigns it to script->text.
    const vekString text = script->text;
    const bool condition = isCondition(plain(text));
    Script::CompileFunction(script, text, condition, namesKnown);
    std::string& output = scriptState().output;
    // Any output at all, even a mere warning, drops the attempt as a condition. CompileFunction
    // empties the output when it starts, so what remains belongs to the last attempt.
    if (!output.empty() && condition) Script::CompileFunction(script, text, false, namesKnown);
    if (report && !script->compiled)
        reportToAuthor("Script " + plain(script->functionName) + " does not compile", firstError(output));
    // Stricter than script->compiled: a script that compiled with a warning has code to run and
    // still returns false here.
    const bool clean = output.empty();
    output.clear();
    return clean;
}

Script* Script::LoadFromGame(const vekString& name)
{
    uint32_t offset = 0;
    if (!gameData.gameStream || !gameData.scriptIndex.FindValue(name, offset)) return nullptr;
    SDL_RWops* stream = gameData.gameStream;
    // The stream is shared with the rest of the game's loading, so its position is put back at the
    // end, whether the script was read or not.
    const int here = SDL_RWtell(stream);
    const CompileInsideRun compiling;
    Script* script = nullptr;
    if (SDL_RWseek(stream, int(offset), RW_SEEK_SET) == int(offset)) {
        script = new Script();
        if (Load(gameData.dataVersion, script, stream) && script->functionName.GetLength() > 0) {
            addScript(script);
            // A first failure may only want the global code: it is told
            // when the second attempt fails too.
            if (!compileScript(script, true, false)) {
                rebuildGlobalCode();
                // The result is not looked at: a script that still fails is returned and stays in
                // the map without code, so later lookups find it and do not read and compile it
                // again.
                Compile(script, true);
            }
        } else {
            delete script;
            script = nullptr;
        }
    }
    SDL_RWseek(stream, here, RW_SEEK_SET);
    return script;
}

bool Script::Compile(Script* script, bool namesKnown)
{
    const CompileInsideRun compiling;
    return compileScript(script, namesKnown, true);
}

bool Script::CompileFunction(Script* script, const vekString& text, bool asCondition, bool namesKnown)
{
    ScriptBindingState& s = scriptState();
    if (!registerScriptApi()) return false;
    if (script->functionName.GetLength() == 0) script->functionName = MakeFunctionName();
    const std::string name = plain(script->functionName);
    // The old function's name is removed before the same name is defined again; its code block
    // goes a little later, before the new one is captured.
    removeSymbolIfDefined(name.c_str());
    script->text = text;
    const std::string body = plain(text);
    script->variableFlags = 0;
    // A plain search of the text, so it may say yes too often but does not miss a use spelled out
    // there: "triangle" also sets kUsesAngle.
    if (body.find("width") != std::string::npos || body.find("height") != std::string::npos)
        script->variableFlags |= kUsesSize;
    if (body.find("angle") != std::string::npos) script->variableFlags |= kUsesAngle;
    if (body.find("directional_velocity") != std::string::npos) script->variableFlags |= kUsesDirectionalVelocity;
    // Names that came with the script may belong to actors that do not exist yet. Binding them to
    // the placeholder lets the text compile, and names already declared keep what they stand for.
    if (namesKnown)
        for (int32_t i = 0; i < script->referencedNames.Count(); ++i) {
            const std::string actor = plain(script->referencedNames.At(i));
            if (!isGlobalDeclared(actor.c_str())) bindActorName(actor.c_str(), s.placeholder);
        }

    deleteCodeBlock(script->code);
    script->code = nullptr;
    collectScriptOutput();
    s.output.clear();
    if (isScriptIdentifier(name.c_str())) {
        // The header has a line of its own, so that a first line that is a
        // directive stays one; lines are counted from the author's first.
        const std::string source =
            "void " + name + "() {\n" + (asCondition ? "conditionalResult = " : "") + body + "\n}";
        // The capture must surround exactly this compile, and the block is taken only after it has
        // stopped.
        startCodeCapture();
        followGameFolder();
        compileTextAfterHeader(source.c_str(), 1);
        stopCodeCapture();
        script->code = takeOptimisedCode();
    } else {
        s.output = "Error: bad script name";
    }
    // Only an error counts: a warning leaves the code in place. After an error the block is
    // deleted, so code is null whenever compiled is false.
    script->compiled = !saysError(s.output);
    if (!script->compiled) {
        deleteCodeBlock(script->code);
        script->code = nullptr;
    }
    if (!namesKnown) FindReferencedActors(script);
    return script->compiled;
}

vekString Script::MakeFunctionName()
{
    char name[64];
    // For example, frame 120, clock 4000, seven scripts and a first counter of 1 give
    // "ex12040008".
    SDL_snprintf(name, sizeof name, "ex%u%u%u", gameState.frameCounter, worldServices().gameClock(),
                 scriptCount() + ++nameCounter);
    return vekString(name);
}

void Script::FindReferencedActors(Script* script)
{
    script->referencedNames.Clear();
    const std::string body = plain(script->text);
    // Actor names only: a clone name ("ball.1") in the text, as a built-in's
    // argument, names no actor variable, and binding it would point the bare
    // name at that clone's record.
    std::set<std::string> seen;
    // Names are looked for anywhere in the text, so "balloon" also brings in an actor called
    // "ball". Actors that share a name are listed once, through seen.
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        Actor* a = ref.get();
        if (!a) continue;
        const vekString name = a->Name();
        const std::string actor = plain(name);
        if (!actor.empty() && body.find(actor) != std::string::npos && seen.insert(actor).second)
            script->referencedNames.PushBack(name);
    }
    for (const char* special : kBindingActorNames)
        if (body.find(special) != std::string::npos) script->referencedNames.PushBack(vekString(special));
}

// The value left by the last condition that ran. A plain script does not write it, so read it
// straight after running a condition and before another script is made.
int32_t scriptConditionalResult()
{
    return scriptState().cells ? scriptState().cells->conditionalResult : 0;
}

void Script::Run(Script* script)
{
    // A script that failed to compile has no code, and running it does nothing.
    if (script->code) runCodeBlock(script->code);
}
