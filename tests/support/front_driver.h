// The test driver for whole C programs: compiles one program text through
// the compile entry points, runs its main and gives it a printf that writes
// to the driver's output. Never installed; used by the corpus tests.
#pragma once
#include <string>

struct ProgramRun {
    bool compiled = false;  // the program's unit was kept
    std::string output;     // what printf wrote
    std::string messages;   // every text the message sink received
};

// Makes the interpreter with its front end (once per process).
void ensureInterpreter();
// Compiles `source` as a unit of its own, runs main() when it compiled,
// and removes the unit's symbols and macros again.
ProgramRun runProgram(const std::string& source);
// Compiles a text as it stands (as a unit of the given name), collecting
// the messages.
ProgramRun compileUnit(const std::string& source, const char* unitName = "front");
// Declares the driver's printf again (a unit may have given the built-in
// another prototype).
void declareDriverBuiltins();
// Removes what a unit declared (symbols and macros).
void forgetUnit(const char* unitName);
// The result register after the last run, as an int and as a double.
int resultInt();
double resultDouble();
