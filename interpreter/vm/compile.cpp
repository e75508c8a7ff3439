/*
 * Compiles script text one unit at a time, and each unit ends either kept or undone back to its
 * checkpoint. The entry points for text filter a copy, intern the unit name, push the copy on the
 * front end's input and put an empty code block in place of the current one. The shared driver
 * then takes the checkpoint, parses, runs the code, frees it, and rolls back when the error flag
 * is up. Everything hangs off the global `interp`, whose environment initInterpreter must have
 * made first. Front-end hooks are tested before use, so a missing one skips its step.
 */
#include "interpreter/vm/compile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "interpreter/vm/code_passes.h"
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

namespace {

// Drops the last capture. The header is moved to a local copy and cleared before the free, so
// nothing reachable from `interp` still names the array while it goes. The copy's jump lists are
// emptied first, so freeCodeBlock is handed the array without them. A capture that isn't owned is
// only forgotten, since its array belongs to someone else.
void forgetCapturedCode()
{
    if (interp->code.capture.owned) {
        CodeBlock orphan = interp->code.capture.header;
        orphan.breaks = orphan.continues = JumpList{};
        interp->code.capture.header = CodeBlock{};
        interp->code.capture.owned = false;
        freeCodeBlock(&orphan);
    }
    interp->code.capture.block = nullptr;
    interp->code.capture.header = CodeBlock{};
}

// Runs one unit that is on top of the input stack. `entryLocalTop` is the
// local top the unit started with. Returns false when it was rolled back.
bool compileAndRunUnit(uint32_t entryLocalTop)
{
    InterpreterEnv* env = interp->env;
    // A unit compiled while another one runs (a script that compiles) has
    // its own checkpoint; the outer unit's comes back afterwards.
    const bool nested = interp->compile.compilingFlag != 0;
    // Copied by value because saveCheckpoint below overwrites the one shared checkpoint.
    const Checkpoint outer = interp->compile.unitCheckpoint;
    const int32_t outerErrorSent = interp->messages.unitErrorSent;
    interp->compile.compilingFlag = 1;
    if (interp->compile.firstCompile) {
        interp->compile.firstCompile = false;
        if (interp->compile.scriptFiles.clearScriptFiles) interp->compile.scriptFiles.clearScriptFiles();
    }
    // Taken after compileUnitText has interned the name and pushed the text, so a rollback leaves
    // both in place: the name is still valid for env->code, and the input is there for
    // popTextInput.
    saveCheckpoint(&interp->compile.unitCheckpoint);
    interp->messages.errorReportedFlag = 0;
    interp->messages.unitErrorSent = 0;
    if (interp->frontEnd.parseUnit) interp->frontEnd.parseUnit();
    threadJumps(&env->code);
    // A unit that only declares things leaves no code and skips the run. After an error nothing is
    // run, as the code may be incomplete.
    if (env->code.count > 0 && interp->settings.runImmediately && !interp->messages.errorFlag) runCode();
    interp->messages.messageCounter = 0;
    // Held across freeCodeBlock, so that the emptied block still carries its name and its link to
    // the enclosing code.
    const char* unitName = env->code.unitName;
    CodeBlock* enclosing = env->code.enclosing;
    freeCodeBlock(&env->code);
    env->code.unitName = unitName;
    env->code.enclosing = enclosing;
    removeTemporarySymbols();
    // Read after the run, so an error flag raised by running code undoes the unit just as one
    // raised by the parser does.
    bool failed = interp->messages.errorFlag != 0;
    // The counterpart of restorePreservedSymbols in the rollback. A unit reaches one or the other,
    // with the same unit number.
    if (!failed) keepPreservedSymbols(interp->compile.unitCheckpoint.unitNumber);
    if (failed) {
        // Only what this unit raised goes: frames of a run it interrupted
        // lie below its entry top.
        env->locals.top = entryLocalTop;
        // The capture lets go of its array first: the rollback frees every
        // tracked block the unit made, and the array must go only once.
        forgetCapturedCode();
        rollbackToCheckpoint();
        // Lowered only now that the unit is undone; left up, it would keep the next unit from
        // running and fail it as well.
        interp->messages.errorFlag = 0;
    }
    if (interp->frontEnd.freeUnreachableTypes) interp->frontEnd.freeUnreachableTypes();
    // Comes after the rollback, which reads this same field. From here on an error in the outer
    // unit rolls back to the outer checkpoint again.
    if (nested) interp->compile.unitCheckpoint = outer;
    interp->messages.unitErrorSent = nested ? outerErrorSent : 0;
    interp->compile.compilingFlag = nested ? 1 : 0;
    return !failed;
}

// The common path of the text entry points. False means there is no environment, the text is too
// long, the name could not be stored, or the unit was rolled back.
bool compileUnitText(const char* text, const char* unitName, int32_t headerLines = 0)
{
    if (!interp->env) return false;
    InterpreterEnv* env = interp->env;
    size_t length = std::strlen(text);
    // stripControlChars counts in 32 bits, and the terminator needs one more byte.
    if (length >= UINT32_MAX) return false;
    // The filter works in place, so it gets a copy, terminator included, and the caller's text
    // stays as it was.
    std::vector<char> buffer(text, text + length + 1);
    buffer.resize(stripControlChars(buffer.data(), static_cast<uint32_t>(length)) + 1);
    const char* name = addUnitName(unitName);
    if (!name) return false;
    if (interp->frontEnd.pushTextInput) interp->frontEnd.pushTextInput(buffer.data(), name, headerLines);

    // Sets the interrupted code aside. The unit then fills and frees a block of its own, and the
    // array of the outer code is untouched until `saved` is put back.
    CodeBlock saved = env->code;
    uint32_t savedTop = env->locals.top;
    env->code = CodeBlock{};
    env->code.unitName = name;
    // Points into this stack frame, so the link holds only during this call; restoring env->code
    // below drops it.
    env->code.enclosing = &saved;
    bool ok = compileAndRunUnit(savedTop);
    // The text is freed on return: no input unit may still read it.
    if (interp->frontEnd.popTextInput) interp->frontEnd.popTextInput();
    // The local top goes back after success too: local cells taken by the unit end with it.
    env->locals.top = savedTop;
    env->code = saved;
    return ok;
}

}  // namespace

// Null until initInterpreter has interned the name.
const char* scriptUnitName()
{
    return interp->compile.scriptUnit;
}

bool interpreterReady()
{
    return interp->env != nullptr;
}

// Calling it again once the environment exists does nothing. The address space must be reserved
// first, because tracked memory puts its limit word there, and the environment block in turn is a
// tracked host block.
bool initInterpreter()
{
    if (interp->env) return true;
    if (!reserveScriptSpace() || !initTrackedMemory()) return false;
    void* memory = trackedAllocHost(sizeof(InterpreterEnv), 7);
    if (!memory) return false;
    // Without this mark a rollback whose serial range covers the block would free the environment
    // itself.
    setMemoryMark(memory, kMarkPermanent);
    // The environment is published only once whole: a start that fails
    // leaves nothing made, and the next one starts again from the top.
    InterpreterEnv* env = new (memory) InterpreterEnv();
    if (!allocGlobalData(env)) {
        // Placement new needs the destructor called by hand before the storage goes back, or the
        // vectors inside would not be torn down.
        env->~InterpreterEnv();
        trackedFreeHost(memory);
        return false;
    }
    interp->env = env;
    interp->compile.scriptUnit = addUnitName("::script::");
    env->code.unitName = interp->compile.scriptUnit;
    if (interp->frontEnd.initPreprocessor) interp->frontEnd.initPreprocessor();
    if (SymbolEntry* rm = insertSymbol(kNameSpaceCommands, "rm", kKindCommand)) rm->level = 1;
    return true;
}

// Enters a host function as a level 1 symbol whose value is a checked callee id rather than a
// native address. Registering the same wrapper under two names gives both the same id. Null when
// the symbol cannot be inserted.
SymbolEntry* registerBuiltin(const char* name, HostWrapper wrapper)
{
    SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, name, kKindHostBuiltin);
    if (!s) return nullptr;
    // The entry outlives any rollback: it is reset, never removed.
    setMemoryMark(s, kMarkPermanent);
    // Marks belong to single blocks, so the name needs its own besides the entry's.
    setMemoryMark(s->name, kMarkPermanent);
    s->level = 1;
    s->hostBuiltin = true;
    s->value.u = registerHostWrapper(wrapper);
    resetBuiltinSymbol(s, scriptUnitName());
    s->unit = currentInputUnitName();
    return s;
}

bool compileFormatted(const char* format, ...)
{
    // Twice the format's length, and at least 256 bytes, so that one pass is usually enough: a
    // format of 20 characters gets 256 bytes, one of 200 gets 400.
    size_t guess = std::strlen(format) * 2;
    std::vector<char> text(guess < 256 ? 256 : guess);
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`; a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // The count leaves out the terminator, so a result equal to the buffer size was cut as well:
    // 256 characters need 257 bytes.
    if (n >= 0 && static_cast<size_t>(n) >= text.size()) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
    }
    va_end(again);
    if (n < 0) return false;
    return compileUnitText(text.data(), "STRING");
}

bool compileText(const char* text)
{
    return compileUnitText(text, "STRING");
}

bool compileTextAs(const char* text, const char* unitName)
{
    return compileUnitText(text, unitName);
}

bool compileTextAfterHeader(const char* text, int32_t headerLines)
{
    return compileUnitText(text, "STRING", headerLines);
}

// Packs the kept bytes towards the front. `kept` never passes `k`, so no byte is overwritten
// before it is read. For the four bytes a, tab, b, 0x01 the result is "a b" and the return value
// 3.
uint32_t stripControlChars(char* text, uint32_t length)
{
    bool quoted = false;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < length; ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\t') c = ' ';  // a tab still separates words
        bool keep = quoted || c == '"' || (c >= 32 && c <= 126) || c == '\n' || c == '\r' || c == 0xFF;
        if (keep) text[kept++] = static_cast<char>(c);
    }
    // Lands on text[length] when nothing was dropped, so the buffer must hold length + 1 bytes.
    text[kept] = 0;
    return kept;
}

// Records where each list and counter stands. The serial counters hold the last number given out,
// hence the + 1: with a tracked serial of 41 the unit's first block gets 42, and 42 is what is
// stored. The environment must exist, as the string pool is read.
void saveCheckpoint(Checkpoint* into)
{
    into->symbolSerial = interp->symbols.serialCounter + 1;
    into->unitNameCount = static_cast<int32_t>(interp->compile.unitNames.size());
    into->macroCount = into->inputCount = 0;
    if (interp->frontEnd.preprocessorCounts) interp->frontEnd.preprocessorCounts(&into->macroCount, &into->inputCount);
    into->stringPoolCount = static_cast<int32_t>(interp->env->stringPool.size());
    into->trackedSerial = interp->memory.totals.serial + 1;
    // Raised for each checkpoint, the startup one included, so no two share a number until the
    // counter wraps.
    into->unitNumber = ++interp->compile.unitsBegun;
}

void takeStartupCheckpoint()
{
    saveCheckpoint(&interp->compile.startupCheckpoint);
}

// Undoes what was made since unitCheckpoint. The order matters: symbols, string pool and
// preprocessor are taken back while the tracked blocks they may refer to still exist, and the
// sweep of those blocks comes last.
void rollbackToCheckpoint()
{
    const Checkpoint& c = interp->compile.unitCheckpoint;
    InterpreterEnv* env = interp->env;
    freeVmStacks();
    restorePreservedSymbols(c.unitNumber);
    removeSymbolsSince(c.symbolSerial, scriptUnitName());
    // Drops only the pool's records. The texts are tracked blocks with serials of this unit and go
    // in the sweep below.
    if (static_cast<int32_t>(env->stringPool.size()) > c.stringPoolCount) env->stringPool.resize(c.stringPoolCount);
    if (interp->frontEnd.rollbackPreprocessor) interp->frontEnd.rollbackPreprocessor(c.macroCount, c.inputCount);
    while (static_cast<int32_t>(interp->compile.unitNames.size()) > c.unitNameCount) {
        std::free(interp->compile.unitNames.back());
        interp->compile.unitNames.pop_back();
    }
    // The end is exclusive, so + 1 takes in the newest block: with a checkpoint at 42 and a last
    // serial of 50, blocks 42 to 50 go, except permanent ones.
    freeItemsSince(c.trackedSerial, interp->memory.totals.serial + 1);
}

// Searching first is what makes names comparable by pointer: equal texts yield the same one. The
// copy comes from strdup, so it must be released with std::free, as the rollback and
// removeUnitName do.
const char* addUnitName(const char* text)
{
    for (char* name : interp->compile.unitNames)
        if (std::strcmp(name, text) == 0) return name;
    char* copy = strdup(text);
    if (!copy) return nullptr;
    interp->compile.unitNames.push_back(copy);
    return copy;
}

int32_t findUnitName(const char* name)
{
    for (size_t k = 0; k < interp->compile.unitNames.size(); ++k)
        if (std::strcmp(interp->compile.unitNames[k], name) == 0) return static_cast<int32_t>(k);
    return -1;
}

// Frees the text, so a pointer addUnitName gave out for it must not be used afterwards. Indices
// behind the removed name move down by one. Returns 1, or -1 for an unknown name.
int32_t removeUnitName(const char* name)
{
    int32_t k = findUnitName(name);
    if (k < 0) return -1;
    std::free(interp->compile.unitNames[k]);
    interp->compile.unitNames.erase(interp->compile.unitNames.begin() + k);
    return 1;
}

int32_t unitNameCount()
{
    return static_cast<int32_t>(interp->compile.unitNames.size());
}

// Starts empty: a capture that nobody took is dropped first.
void startCodeCapture()
{
    forgetCapturedCode();
    interp->code.capture.active = true;
}

// Only ends the recording; what was captured stays for takeCapturedCode.
void stopCodeCapture()
{
    interp->code.capture.active = false;
}

// Hands the captured array to the caller, who must free it from then on. Returns false and leaves
// `out` alone when nothing was captured.
bool takeCapturedCode(CodeBlock* out)
{
    CodeBlock& h = interp->code.capture.header;
    if (!h.code) return false;
    *out = CodeBlock{};
    out->code = h.code;
    out->count = h.count;
    out->capacity = h.capacity;
    out->unitName = h.unitName;
    out->validated = h.validated;
    // Whoever held the array lets go of it: one owner from here on.
    InterpreterEnv* env = interp->env;
    // If the environment's block still held the array, the freeCodeBlock at the end of the unit
    // would free it under the new owner.
    if (env->code.code == h.code) {
        env->code.code = nullptr;
        env->code.count = env->code.capacity = 0;
    }
    // A function symbol may have the same array as its body. It goes on pointing there but no
    // longer owns it.
    for (SymbolEntry* head : interp->symbols.buckets)
        for (SymbolEntry* s = head; s; s = s->next)
            if (s->code && s->code->code == h.code) s->ownsCode = false;
    interp->code.capture.owned = false;
    interp->code.capture.block = nullptr;
    // Cleared last, because the comparisons above still need h.code.
    h = CodeBlock{};
    return true;
}

void closeScriptFiles()
{
    if (interp->compile.scriptFiles.closeScriptFiles) interp->compile.scriptFiles.closeScriptFiles();
}

void rmNumber(long number)
{
    reportError("Memory item %ld is not a leak\n", number);
}

void rmName(const char* name)
{
    SymbolEntry* s = lookupSymbol(name, kNameSpaceIdentifiers);
    // An entry of kind kKindIdentifier counts as no match, so the tag of that name gets its turn.
    if (!s || symbolKind(s) == kKindIdentifier) s = lookupSymbol(name, kNameSpaceTags);
    if (!s) {
        reportError("Unknown identifier %s", name);
        return;
    }
    dropSymbol(s);
}

void commandSwitch(const char* text)
{
    const char* c = text;
    while (*c == ' ') ++c;
    char letter = *c;
    if (!letter || letter == '\n' || letter == '\r') {
        reportError("Expected command switch");
        return;
    }
    if (letter == 'L') {
        if (interp->frontEnd.listIncludeDirectories) interp->frontEnd.listIncludeDirectories();
        return;
    }
    if (letter != 'I' && letter != 'R') {
        reportError("Unknown command switch");
        return;
    }
    ++c;
    while (*c == ' ' || *c == '\t') ++c;
    std::string path;
    for (; *c && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r'; ++c) {
        // A backslash at the very end of the text has nothing to escape and stays in the path.
        if (*c == '\\' && c[1]) ++c;
        path += *c;
    }
    bool (*change)(const char*) =
        letter == 'I' ? interp->frontEnd.addIncludeDirectory : interp->frontEnd.removeIncludeDirectory;
    // An empty path, an unset hook and a refusal by the hook all end in the same warning; the
    // tests run in that order, so a null hook is never called.
    if (path.empty() || !change || !change(path.c_str()))
        reportWarning(letter == 'I' ? "Failed to add path" : "Failed to remove path");
}
