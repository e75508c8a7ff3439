// Directives and the preprocessed lines handed to the lexer.
#include "interpreter/front/preprocessor.h"

#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor_internal.h"
#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns the logical lines of the input stack into the expanded text the lexer reads.
// getPreprocessedLine reads lines in a loop: a directive changes the macros, the conditional state
// or the input stack, and an ordinary line is expanded, or dropped while skipping. The
// conditionals share three values: ifLevel is the current nesting depth, skipLevel the depth at
// which skipping began (0 when text is live), and branchTaken tells that the skipped conditional
// has already had its live branch. initPreprocessor pushes the bottom unit that marks the end of
// input, and rollbackPreprocessor returns to it after a failure.
bool pushFileUnit(const char* path, const char* unitName);
void pushBottomUnit();
void trimMacros(int count);

namespace {

const size_t directiveWordLimit = 28;
const size_t includePathLimit = 512;

// Opens the include file a path names, confined as every file name a
// script gives: only its file-name part counts, in the game's folder.
bool pushIncludeUnit(const std::string& path, const char* unitName)
{
    std::string confined;
    // The order matters: nothing is opened until the length is below the limit and scriptFilePath
    // has filled `confined`.
    return path.size() < includePathLimit && scriptFilePath(path, confined) &&
           pushFileUnit(confined.c_str(), unitName);
}

void includeFile(const std::string& name, bool asWritten)
{
    const char* unitName = interp->frontHooks.internUnitName(name.c_str());
    // Only the quoted and the macro forms try the name as written; the angle form goes straight to
    // the directories.
    if (asWritten && pushIncludeUnit(name, unitName)) return;
    // Directories are tried in the order they were added, and the first that opens wins.
    for (const std::string& directory : frontState().preprocessor.includeDirectories)
        if (pushIncludeUnit(directory + "/" + name, unitName)) return;
    preprocessorError("failed to open include file %s", name.c_str());
}

void handleInclude(const std::string& text)
{
    if (text.empty()) {
        preprocessorError("empty '#include' directive");
        return;
    }
    if (text[0] == '"' || text[0] == '<') {
        char close = text[0] == '"' ? '"' : '>';
        size_t end = text.find(close, 1);
        if (end == std::string::npos) {
            preprocessorError(close == '"' ? "Missing \"" : "Missing >");
            return;
        }
        // `end` is the index of the closing mark: for "a.h" in quotes it is 4, so three characters
        // from index 1 are taken.
        includeFile(text.substr(1, end - 1), close == '"');
        return;
    }
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) end++;
    // A name without quotes or brackets is a macro: its first word is expanded and the result
    // searched like a quoted name.
    includeFile(expandText(text.substr(0, end)), true);
}

void handlePragma(const std::string& text)
{
    if (text.find("push_safeptr") != std::string::npos) {
        frontState().preprocessor.pointerSafetyStack.push_back(1);
        frontState().preprocessor.defaultPointerSafety = 1;
    } else if (text.find("push_unsafeptr") != std::string::npos) {
        frontState().preprocessor.pointerSafetyStack.push_back(0);
        frontState().preprocessor.defaultPointerSafety = 0;
    } else if (text.find("pop_ptr") != std::string::npos) {
        // A pop without a push is tolerated, and an empty stack gives the default 1. After
        // push_unsafeptr and push_safeptr, one pop returns to 0 and a second to 1.
        if (!frontState().preprocessor.pointerSafetyStack.empty())
            frontState().preprocessor.pointerSafetyStack.pop_back();
        frontState().preprocessor.defaultPointerSafety = frontState().preprocessor.pointerSafetyStack.empty()
                                                             ? 1
                                                             : frontState().preprocessor.pointerSafetyStack.back();
    } else {
        char message[1100];
        std::snprintf(message, sizeof message, "Warning: Unrecognised pragma (%s): %s line  %d\n", text.c_str(),
                      currentUnitName(), inputUnitLine());
        interp->frontHooks.sendText(message);
    }
}

// "#ifdef" and "#ifndef": skip when the name's definedness is not `wanted`.
void handleIfdef(const std::string& text, bool wanted)
{
    // Counted even inside skipped text, so that the matching #endif lowers the right level.
    frontState().preprocessor.ifLevel++;
    if (frontState().preprocessor.skipLevel) return;
    if (text.empty() || !isIdentifierStart(text[0])) {
        preprocessorError("Illegal macro identifier");
        return;
    }
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) end++;
    // Records the depth of this conditional, so that only an #elif, #else or #endif at the same
    // depth can end the skip.
    if (macroDefined(text.substr(0, end)) != wanted)
        frontState().preprocessor.skipLevel = frontState().preprocessor.ifLevel;
}

void preprocessorDirective(const std::string& line)
{
    size_t pos = 1;
    while (pos < line.size() && isBlank(line[pos])) pos++;
    // A lone '#' is accepted and does nothing.
    if (pos >= line.size()) return;
    size_t start = pos;
    while (pos < line.size() && isalpha((unsigned char)line[pos])) pos++;
    std::string word = line.substr(start, pos - start);
    while (pos < line.size() && isBlank(line[pos])) pos++;
    std::string text = line.substr(pos);
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    // Sampled before the directive runs, since the branches below change skipLevel.
    bool skipping = frontState().preprocessor.skipLevel != 0;
    // An overlong word is emptied, so it matches no directive and ends in the error at the bottom.
    if (word.size() > directiveWordLimit) word.clear();
    if (word == "define") {
        if (skipping) return;
        if (text.empty())
            preprocessorError("empty '#define' directive");
        else
            handleDefine(text);
    } else if (word == "undef") {
        if (skipping) return;
        size_t end = 0;
        while (end < text.size() && !isBlank(text[end])) end++;
        removeMacro(lookupMacro(text.substr(0, end).c_str()));
    } else if (word == "include") {
        if (!skipping) handleInclude(text);
    } else if (word == "if") {
        // As in handleIfdef, the level rises before the skip test to keep nested #endif lines
        // paired.
        frontState().preprocessor.ifLevel++;
        if (skipping) return;
        if (text.empty())
            preprocessorError("empty '#if' directive");
        else if (evaluateIfExpression(text) == 0)
            frontState().preprocessor.skipLevel = frontState().preprocessor.ifLevel;
    } else if (word == "ifdef") {
        handleIfdef(text, true);
    } else if (word == "ifndef") {
        handleIfdef(text, false);
    } else if (word == "elif") {
        // Reaching #elif in live text means the branch above it ran: the rest is skipped without
        // evaluating this condition, and branchTaken keeps later branches shut. One flag serves
        // every depth, because it is set together with skipLevel and only one skip is active at a
        // time.
        if (!skipping && frontState().preprocessor.ifLevel != 0) {
            frontState().preprocessor.skipLevel = frontState().preprocessor.ifLevel;
            frontState().preprocessor.branchTaken = true;
        } else if (skipping && frontState().preprocessor.skipLevel == frontState().preprocessor.ifLevel &&
                   !frontState().preprocessor.branchTaken && evaluateIfExpression(text) != 0) {
            // The condition is evaluated last, only when this conditional began the skip and no
            // branch has run. Text skipped by an outer conditional therefore never has its #elif
            // evaluated.
            frontState().preprocessor.skipLevel = 0;
        }
    } else if (word == "else") {
        // Three cases remain after the unmatched one: a skip begun at this depth with no branch
        // taken ends, live text starts being skipped, and a skip from an outer depth goes on.
        if (frontState().preprocessor.ifLevel == 0)
            preprocessorError("Unmatched #else");
        else if (frontState().preprocessor.skipLevel == frontState().preprocessor.ifLevel &&
                 !frontState().preprocessor.branchTaken)
            frontState().preprocessor.skipLevel = 0;
        else if (!skipping)
            frontState().preprocessor.skipLevel = frontState().preprocessor.ifLevel;
    } else if (word == "endif") {
        if (frontState().preprocessor.ifLevel == 0) {
            preprocessorError("Unmatched #endif");
            return;
        }
        // In "#if 0" holding a nested "#if", skipLevel is 1 while ifLevel is 2: the inner #endif
        // finds 1 below 2 and only lowers ifLevel, and the outer one finds 1 against 1 and ends
        // the skip.
        if (frontState().preprocessor.skipLevel >= frontState().preprocessor.ifLevel) {
            frontState().preprocessor.skipLevel = 0;
            frontState().preprocessor.branchTaken = false;
        }
        frontState().preprocessor.ifLevel--;
    } else if (word == "error") {
        if (!skipping) preprocessorError("%s", expandText(text).c_str());
    } else if (word == "pragma") {
        if (skipping) return;
        std::string expanded = expandText(text);
        if (!expanded.empty()) handlePragma(expanded);
    } else {
        preprocessorError("undefined or invalid # directive");
    }
}

}  // namespace

int initPreprocessor()
{
    pushBottomUnit();
    frontState().preprocessor.output.clear();
    // The flag outlasts the call, so later calls push a new bottom unit without defining these
    // macros again.
    if (!frontState().preprocessor.specialMacrosDefined) {
        frontState().preprocessor.specialMacrosDefined = true;
        for (const char* text : {"__FILE__=emp", "__LINE__=emp", "__DATE__=emp", "__TIME__=emp", "__STDC__=1"})
            defineMacroFromString(text);
    }
    return 1;
}

const char* getPreprocessedLine()
{
    for (;;) {
        const std::string& line = readLine();
        // A line starting with ':' is passed on without macro expansion.
        if (!line.empty() && line[0] == ':') {
            if (frontState().preprocessor.skipLevel) continue;
            frontState().preprocessor.output = line;
            break;
        }
        if (!line.empty() && line[0] == '#') {
            // The directive works on a copy, since it may push a unit or expand text while `line`
            // still refers to the reader's string.
            preprocessorDirective(std::string(line));
            // A directive yields no text, so reading goes on. At the bottom unit there is nothing
            // more to read, and an empty line is returned to carry the end mark.
            if (!atBottomUnit()) continue;
            frontState().preprocessor.output.clear();
            break;
        }
        if (frontState().preprocessor.skipLevel) {
            if (!atBottomUnit()) continue;
            frontState().preprocessor.output.clear();
            break;
        }
        MacroSource source;
        source.text = line;
        source.continuation = true;
        frontState().preprocessor.output = expandSource(source);
        break;
    }
    // Tested after expansion, so a last line of text and the end mark arrive together in one
    // string.
    if (atBottomUnit()) frontState().preprocessor.output += '\xFF';
    // The pointer is into the shared output string and holds only until the next call changes it.
    return frontState().preprocessor.output.c_str();
}

int includeDirectoryCount()
{
    return int(frontState().preprocessor.includeDirectories.size());
}

int addIncludeDirectory(const char* path)
{
    // A directory already listed keeps its place in the search order; the result is 1 either way.
    if (std::find(frontState().preprocessor.includeDirectories.begin(),
                  frontState().preprocessor.includeDirectories.end(),
                  path) == frontState().preprocessor.includeDirectories.end())
        frontState().preprocessor.includeDirectories.push_back(path);
    return 1;
}

int removeIncludeDirectory(const char* path)
{
    auto found = std::find(frontState().preprocessor.includeDirectories.begin(),
                           frontState().preprocessor.includeDirectories.end(), path);
    // Returns 0 when the path is not in the list, 1 when it was removed.
    if (found == frontState().preprocessor.includeDirectories.end()) return 0;
    frontState().preprocessor.includeDirectories.erase(found);
    return 1;
}

void listIncludeDirectories()
{
    for (const std::string& directory : frontState().preprocessor.includeDirectories)
        std::printf("%s\n", directory.c_str());
}

void rollbackPreprocessor(int macroCountAtCheckpoint, int includeCountAtCheckpoint)
{
    // Without this reset, an #if left open by the failed text would go on skipping lines of the
    // next compile.
    frontState().preprocessor.skipLevel = 0;
    frontState().preprocessor.branchTaken = false;
    frontState().preprocessor.ifLevel = 0;
    trimMacros(macroCountAtCheckpoint);
    while (!atBottomUnit()) popInputUnit();
    // A negative count leaves the directories alone. The size test makes resize only shrink the
    // list, never pad it with empty names.
    if (includeCountAtCheckpoint >= 0 &&
        size_t(includeCountAtCheckpoint) < frontState().preprocessor.includeDirectories.size())
        frontState().preprocessor.includeDirectories.resize(size_t(includeCountAtCheckpoint));
}
