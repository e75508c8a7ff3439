// Input units and the preprocessor: the stack of texts and included files
// being read, logical lines, directives, macros and the pointer pragmas.
// There is one preprocessor for the one interpreter.
#pragma once
#include <cstddef>
#include <string>

struct FunctionDescriptor;

// In the front end's state (front_state.h): defaultPointerSafety, the
// default safety of new pointer types (1 safe, 0 unsafe), set by the
// pointer pragmas and kept across compiles; commentFunction, while a
// function definition is parsed, the function whose comment the first
// comment read becomes (null otherwise).

// Pushes a text compiled from memory (descriptor -2). The text is the
// caller's and must outlive the unit. Its first `headerLines` lines are
// not counted: the line after them is line 1.
void pushTextUnit(const char* text, size_t length, const char* unitName, int headerLines = 0);
void popInputUnit();
int inputUnitDepth();
int inputUnitLine();
const char* currentUnitName();
bool atBottomUnit();

int initPreprocessor();
// The next preprocessed line; when the input is exhausted it ends with the
// byte 255.
const char* getPreprocessedLine();
// The text of the logical line last read (before expansion).
const std::string& currentLogicalLine();

void defineMacroFromString(const char* text);
void removeUnitMacros(const char* unitName);
int macroCount();
int lookupMacro(const char* name);
// The stored body of a macro, parameter references shown as "#<k>".
std::string macroBodyText(int index);

int includeDirectoryCount();
int addIncludeDirectory(const char* path);
int removeIncludeDirectory(const char* path);
void listIncludeDirectories();

// After a failed compile: clears the conditional state, drops the macros and
// include directories added since the checkpoint and empties the input stack
// down to the bottom unit.
void rollbackPreprocessor(int macroCountAtCheckpoint, int includeCountAtCheckpoint);

void preprocessorError(const char* format, ...) __attribute__((format(printf, 1, 2)));
