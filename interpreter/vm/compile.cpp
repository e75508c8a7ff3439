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

ScriptFileHooks scriptFiles;
Checkpoint unitCheckpoint;
Checkpoint startupCheckpoint;
int32_t runImmediately = 1;
int32_t compilingFlag = 0;

namespace {

// Interned unit names; kept out of tracked memory so that a rollback of an
// unrelated unit never frees the list under the names still in use. Like
// everything the interpreter holds, they live to the end of the process.
std::vector<char*>& unitNames = *new std::vector<char*>;
const char* scriptUnit = nullptr;
bool firstCompile = true;

void forgetCapturedCode() {
    if (codeCapture.owned) {
        CodeBlock orphan = codeCapture.header;
        orphan.breaks = orphan.continues = JumpList{};
        codeCapture.header = CodeBlock{};
        codeCapture.owned = false;
        freeCodeBlock(&orphan);
    }
    codeCapture.block = nullptr;
    codeCapture.header = CodeBlock{};
}

// Runs one unit that is on top of the input stack. `entryLocalTop` is the
// local top the unit started with. Returns false when it was rolled back.
bool compileAndRunUnit(uint32_t entryLocalTop) {
    InterpreterEnv* env = interpreterEnv;
    // A unit compiled while another one runs (a script that compiles) has
    // its own checkpoint; the outer unit's comes back afterwards.
    const bool nested = compilingFlag != 0;
    const Checkpoint outer = unitCheckpoint;
    compilingFlag = 1;
    if (firstCompile) {
        firstCompile = false;
        if (scriptFiles.clearScriptFiles) scriptFiles.clearScriptFiles();
    }
    saveCheckpoint(&unitCheckpoint);
    errorReportedFlag = 0;
    if (frontEnd.parseUnit) frontEnd.parseUnit();
    threadJumps(&env->code);
    if (env->code.count > 0 && runImmediately && !errorFlag) runCode();
    messageCounter = 0;
    const char* unitName = env->code.unitName;
    CodeBlock* enclosing = env->code.enclosing;
    freeCodeBlock(&env->code);
    env->code.unitName = unitName;
    env->code.enclosing = enclosing;
    removeTemporarySymbols();
    bool failed = errorFlag != 0;
    if (!failed) keepPreservedSymbols(unitCheckpoint.unitNumber);
    if (failed) {
        // Only what this unit raised goes: frames of a run it interrupted
        // lie below its entry top.
        env->locals.top = entryLocalTop;
        // The capture lets go of its array first: the rollback frees every
        // tracked block the unit made, and the array must go only once.
        forgetCapturedCode();
        rollbackToCheckpoint();
        errorFlag = 0;
    }
    if (frontEnd.freeUnreachableTypes) frontEnd.freeUnreachableTypes();
    if (nested) unitCheckpoint = outer;
    compilingFlag = nested ? 1 : 0;
    return !failed;
}

bool compileUnitText(const char* text, const char* unitName) {
    if (!interpreterEnv) return false;
    InterpreterEnv* env = interpreterEnv;
    size_t length = std::strlen(text);
    if (length >= UINT32_MAX) return false;
    std::vector<char> buffer(text, text + length + 1);
    buffer.resize(stripControlChars(buffer.data(), static_cast<uint32_t>(length)) + 1);
    const char* name = addUnitName(unitName);
    if (!name) return false;
    if (frontEnd.pushTextInput) frontEnd.pushTextInput(buffer.data(), name);

    CodeBlock saved = env->code;
    uint32_t savedTop = env->locals.top;
    env->code = CodeBlock{};
    env->code.unitName = name;
    env->code.enclosing = &saved;
    bool ok = compileAndRunUnit(savedTop);
    // The text is freed on return: no input unit may still read it.
    if (frontEnd.popTextInput) frontEnd.popTextInput();
    env->locals.top = savedTop;
    env->code = saved;
    return ok;
}

}  // namespace

const char* scriptUnitName() { return scriptUnit; }

bool interpreterReady() { return interpreterEnv != nullptr; }

bool initInterpreter() {
    if (interpreterEnv) return true;
    if (!scriptSpace.reserve() || !initTrackedMemory()) return false;
    void* memory = trackedAllocHost(sizeof(InterpreterEnv), 7);
    if (!memory) return false;
    setMemoryMark(memory, kMarkPermanent);
    InterpreterEnv* env = new (memory) InterpreterEnv();
    interpreterEnv = env;
    scriptUnit = addUnitName("::script::");
    env->code.unitName = scriptUnit;
    if (!allocGlobalData(env)) return false;
    if (frontEnd.initPreprocessor) frontEnd.initPreprocessor();
    if (SymbolEntry* rm = insertSymbol(kNameSpaceCommands, "rm", kKindCommand)) rm->level = 1;
    return true;
}

SymbolEntry* registerBuiltin(const char* name, HostWrapper wrapper) {
    SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, name, kKindHostBuiltin);
    if (!s) return nullptr;
    // The entry outlives any rollback: it is reset, never removed.
    setMemoryMark(s, kMarkPermanent);
    setMemoryMark(s->name, kMarkPermanent);
    s->level = 1;
    s->hostBuiltin = true;
    s->value.u = registerHostWrapper(wrapper);
    resetBuiltinSymbol(s, scriptUnitName());
    s->unit = currentInputUnitName();
    return s;
}

bool compileFormatted(const char* format, ...) {
    size_t guess = std::strlen(format) * 2;
    std::vector<char> text(guess < 256 ? 256 : guess);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) >= text.size()) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
    }
    va_end(again);
    if (n < 0) return false;
    return compileUnitText(text.data(), "STRING");
}

bool compileText(const char* text) { return compileUnitText(text, "STRING"); }

bool compileTextAs(const char* text, const char* unitName) { return compileUnitText(text, unitName); }

uint32_t stripControlChars(char* text, uint32_t length) {
    bool quoted = false;
    uint32_t kept = 0;
    for (uint32_t k = 0; k < length; ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\t') c = ' ';  // a tab still separates words
        bool keep = quoted || c == '"' || (c >= 32 && c <= 126) || c == '\n' || c == '\r' || c == 0xFF;
        if (keep) text[kept++] = static_cast<char>(c);
    }
    text[kept] = 0;
    return kept;
}

void saveCheckpoint(Checkpoint* into) {
    into->symbolSerial = symbolSerialCounter + 1;
    into->unitNameCount = static_cast<int32_t>(unitNames.size());
    into->macroCount = into->inputCount = 0;
    if (frontEnd.preprocessorCounts) frontEnd.preprocessorCounts(&into->macroCount, &into->inputCount);
    into->stringPoolCount = static_cast<int32_t>(interpreterEnv->stringPool.size());
    into->trackedSerial = trackedTotals.serial + 1;
    static uint32_t unitsBegun = 0;
    into->unitNumber = ++unitsBegun;
}

void takeStartupCheckpoint() { saveCheckpoint(&startupCheckpoint); }

void rollbackToCheckpoint() {
    const Checkpoint& c = unitCheckpoint;
    InterpreterEnv* env = interpreterEnv;
    freeVmStacks();
    restorePreservedSymbols(c.unitNumber);
    removeSymbolsSince(c.symbolSerial, scriptUnitName());
    if (static_cast<int32_t>(env->stringPool.size()) > c.stringPoolCount) env->stringPool.resize(c.stringPoolCount);
    if (frontEnd.rollbackPreprocessor) frontEnd.rollbackPreprocessor(c.macroCount, c.inputCount);
    while (static_cast<int32_t>(unitNames.size()) > c.unitNameCount) {
        std::free(unitNames.back());
        unitNames.pop_back();
    }
    freeItemsSince(c.trackedSerial, trackedTotals.serial + 1);
}

const char* addUnitName(const char* text) {
    for (char* name : unitNames)
        if (std::strcmp(name, text) == 0) return name;
    char* copy = strdup(text);
    if (!copy) return nullptr;
    unitNames.push_back(copy);
    return copy;
}

int32_t findUnitName(const char* name) {
    for (size_t k = 0; k < unitNames.size(); ++k)
        if (std::strcmp(unitNames[k], name) == 0) return static_cast<int32_t>(k);
    return -1;
}

int32_t removeUnitName(const char* name) {
    int32_t k = findUnitName(name);
    if (k < 0) return -1;
    std::free(unitNames[k]);
    unitNames.erase(unitNames.begin() + k);
    return 1;
}

int32_t unitNameCount() { return static_cast<int32_t>(unitNames.size()); }

void startCodeCapture() {
    forgetCapturedCode();
    codeCapture.active = true;
}

void stopCodeCapture() { codeCapture.active = false; }

bool takeCapturedCode(CodeBlock* out) {
    CodeBlock& h = codeCapture.header;
    if (!h.code) return false;
    *out = CodeBlock{};
    out->code = h.code;
    out->count = h.count;
    out->capacity = h.capacity;
    out->unitName = h.unitName;
    out->validated = h.validated;
    // Whoever held the array lets go of it: one owner from here on.
    InterpreterEnv* env = interpreterEnv;
    if (env->code.code == h.code) {
        env->code.code = nullptr;
        env->code.count = env->code.capacity = 0;
    }
    for (SymbolEntry* head : symbolBuckets)
        for (SymbolEntry* s = head; s; s = s->next)
            if (s->code && s->code->code == h.code) s->ownsCode = false;
    codeCapture.owned = false;
    codeCapture.block = nullptr;
    h = CodeBlock{};
    return true;
}

void closeScriptFiles() {
    if (scriptFiles.closeScriptFiles) scriptFiles.closeScriptFiles();
}

void rmNumber(long number) { reportError("Memory item %ld is not a leak\n", number); }

void rmName(const char* name) {
    SymbolEntry* s = lookupSymbol(name, kNameSpaceIdentifiers);
    if (!s || symbolKind(s) == kKindIdentifier) s = lookupSymbol(name, kNameSpaceTags);
    if (!s) {
        reportError("Unknown identifier %s", name);
        return;
    }
    dropSymbol(s);
}

void commandSwitch(const char* text) {
    const char* c = text;
    while (*c == ' ') ++c;
    char letter = *c;
    if (!letter || letter == '\n' || letter == '\r') {
        reportError("Expected command switch");
        return;
    }
    if (letter == 'L') {
        if (frontEnd.listIncludeDirectories) frontEnd.listIncludeDirectories();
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
        if (*c == '\\' && c[1]) ++c;
        path += *c;
    }
    bool (*change)(const char*) = letter == 'I' ? frontEnd.addIncludeDirectory : frontEnd.removeIncludeDirectory;
    if (path.empty() || !change || !change(path.c_str()))
        reportWarning(letter == 'I' ? "Failed to add path" : "Failed to remove path");
}
