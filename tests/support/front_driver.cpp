/*
 * Compiles C texts through the interpreter and gathers what they print and what the compiler
 * reports. compileUnit and runProgram point the shared output at their own result, clear the
 * shared message buffer, compile, and then copy the messages out. Because both buffers are globals
 * of this unit, runs must not overlap or nest. ensureInterpreter has to come first in each run,
 * and both functions call it themselves.
 */
#include "tests/support/front_driver.h"

#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/interpreter.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/vm/messages.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

#include <cstdio>
#include <cstring>

namespace {

// Null between runs; printf then still formats and returns its count, but the text is dropped.
std::string* output = nullptr;
std::string collected;

void collect(const char* text)
{
    collected += text;
}

// A text of the script space: bounded by the pointer's range when it has
// one, else by the committed space (at most 4096 bytes).
std::string scriptText(const SafePointer& p)
{
    std::string text;
    // A range whose end is not above its start counts as no range at all.
    bool bounded = p.end > p.start;
    for (uint32_t k = 0; k < 4096; k++) {
        // Summed in 64 bits, so that adding k cannot wrap a 32-bit address.
        uint64_t at = uint64_t(p.address) + k;
        if ((bounded && (at < p.start || at >= p.end)) || !interp->space.isAccessible(at, 1)) break;
        char c = *interp->space.at<char>(ScriptAddress(at));
        if (!c) break;
        text += c;
    }
    return text;
}

// printf over the argument cells; each variadic cell's type word is the
// kind of its value.
Value* printfBuiltin(Value* result)
{
    // Argument 1 is the format; the variadic ones count from 2.
    StackCell* formatCell = hostArgument(1);
    std::string format = formatCell ? scriptText(formatCell->value.p) : std::string();
    std::string out;
    int next = 2;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // start stays on the percent sign while i moves over flags, width and precision to the
        // conversion letter.
        size_t start = i++;
        while (i < format.size() && std::strchr("-+ #0123456789.lh", format[i])) i++;
        // A format that ends inside a specification loses that unfinished piece.
        if (i >= format.size()) break;
        char conversion = format[i];
        if (conversion == '%') {
            out += '%';
            continue;
        }
        // The length letters go because the values are passed as plain int, unsigned or double:
        // "%-5ld" becomes "%-5d". Keeping them would make snprintf read an argument of the wrong
        // size.
        std::string spec;
        for (size_t k = start; k < i; k++)
            if (format[k] != 'l' && format[k] != 'h') spec += format[k];
        spec += conversion;
        StackCell* cell = hostArgument(next++);
        // One conversion yields at most 511 characters; snprintf cuts the rest.
        char piece[512] = "";
        if (!cell) {
            out += "(missing)";
            continue;
        }
        // Cells with these type words are read as double, others as int, so %d of 2.7 prints 2 and
        // %f of the int 3 prints 3.000000.
        bool isDouble = cell->typeWord == 12 || cell->typeWord == 13;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'c':
            std::snprintf(piece, sizeof piece, spec.c_str(), isDouble ? int(cell->value.d) : cell->value.i);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': std::snprintf(piece, sizeof piece, spec.c_str(), cell->value.u); break;
        case 'f':
        case 'g':
        case 'e':
        case 'G':
        case 'E':
            std::snprintf(piece, sizeof piece, spec.c_str(), isDouble ? cell->value.d : double(cell->value.i));
            break;
        case 's': std::snprintf(piece, sizeof piece, spec.c_str(), scriptText(cell->value.p).c_str()); break;
        case 'p': std::snprintf(piece, sizeof piece, "%x", cell->value.p.address); break;
        // An unknown letter prints nothing but has already used up its argument.
        default: break;
        }
        out += piece;
    }
    if (output) *output += out;
    result->i = int32_t(out.size());
    return result;
}

// Gives each runProgram call a unit name of its own: program1, program2 and so on.
int programCounter = 0;

}  // namespace

void ensureInterpreter()
{
    // Other suites of the test program compile with a front end of their
    // own and take it out again; the symbols it left carry its types, so
    // they go (while no front end frees their types) before ours comes in.
    if (!interp->frontEnd.parseUnit && interpreterReady()) removeUnitSymbols("STRING");
    installFrontEnd();
    // The steps above repeat on every call, since another suite may have taken the front end out;
    // those below run once per process.
    static bool ready = false;
    if (ready) return;
    ready = true;
    initInterpreter();
    initPreprocessor();
    registerBuiltin("printf", printfBuiltin);
    interpreterSettings().messageSink = collect;
    declareDriverBuiltins();
    // Taken last, when printf is already registered and declared.
    takeStartupCheckpoint();
}

void declareDriverBuiltins()
{
    compileTextAs("int printf(char *format, ...);", "driver");
}

// The unit's symbols and macros stay in place afterwards, so later texts can use them; the caller
// removes them with forgetUnit.
ProgramRun compileUnit(const std::string& source, const char* unitName)
{
    ensureInterpreter();
    ProgramRun run;
    collected.clear();
    output = &run.output;
    // Set for each run, because other users of the interpreter install sinks of their own.
    interpreterSettings().messageSink = collect;
    run.compiled = compileTextAs(source.c_str(), unitName);
    run.messages = collected;
    output = nullptr;
    return run;
}

ProgramRun runProgram(const std::string& source)
{
    ensureInterpreter();
    ProgramRun run;
    std::string unit = "program" + std::to_string(++programCounter);
    collected.clear();
    output = &run.output;
    interpreterSettings().messageSink = collect;
    run.compiled = compileTextAs(source.c_str(), unit.c_str());
    // The call is a text of its own, and messages are copied only after it, so they include those
    // sent while main ran.
    if (run.compiled) compileText("main();");
    run.messages = collected;
    output = nullptr;
    // Done after a failed compilation as well.
    forgetUnit(unit.c_str());
    return run;
}

void forgetUnit(const char* unitName)
{
    removeUnitSymbols(unitName);
    removeUnitMacros(unitName);
}

// Reads the same register as resultDouble through another member, so the caller must know which
// type the last run left there.
int resultInt()
{
    return interp->vm.resultRegister.i;
}
double resultDouble()
{
    return interp->vm.resultRegister.d;
}
