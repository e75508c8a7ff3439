// Pieces the preprocessor's files share: the logical-line reader, the
// conditional state, the macro table and expansion, the #if evaluator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Indices of the macros being expanded (front_state.h): an expansion sees
// a range of them.
const int activeLimit = 256;

// What macros may add to one line: its expansion is at most this much
// longer than the line itself. Macros that double their text at every
// level would otherwise ask for any amount of memory; a long line of plain
// text (a string literal of millions of characters) is only copied.
const size_t expansionLimit = 1 << 20;

// Reads the next logical line of the top unit (continuations joined,
// comments removed); at the end of all input an empty line at the bottom
// unit.
const std::string& readLine();

// A text being scanned for macros; with continuation allowed, argument lists
// may go on in the following logical lines.
struct MacroSource {
    std::string text;
    size_t pos = 0;
    bool continuation = false;
    // Where the text read from beyond a macro call begins (the group a
    // rescan took from its caller's source); none in other texts.
    size_t callerText = std::string::npos;
};

// Starts the allowance of macro work of a text unit (its includes share it).
void startMacroWork();
std::string expandText(const std::string& text);
std::string expandSource(MacroSource& source);

struct Macro {
    std::string name;
    uint32_t hash = 0;
    // Body cells: 0..255 literal bytes, parameterCell + k parameter k.
    std::vector<uint16_t> body;
    int parameterCount = 0;
    std::vector<uint8_t> pasteMarks;  // index 1..count
    const char* unitName = nullptr;
};

const uint16_t parameterCell = 256;
const int maxMacroParameters = 128;

void handleDefine(const std::string& text);
void removeMacro(int index);
bool macroDefined(const std::string& name);

// Gathers a macro's arguments from the character after '('; false when the
// list does not close.
bool gatherMacroArguments(MacroSource& source, std::vector<std::string>& arguments);

int32_t evaluateIfExpression(const std::string& text);

inline bool isIdentifierStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool isIdentifierChar(int c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}
inline bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}
