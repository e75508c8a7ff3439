// Script programs against the same programs in Lua 5.4. Each program is a
// unit of global code (its functions) and the action script that calls
// them, run as a game runs them: the global code compiled with the
// optimiser on for its functions, the action script compiled, optimised
// and run as captured code.
//
// Columns: "plain s" compiles and runs the program in this process with
// no optimiser, "game s" as a game does; "process s" is the CPU time
// (user + system) of a whole process that starts the interpreter and runs
// the program once as a game does (this program with --once NAME), "lua
// s" that of lua5.4 running the same program, and "ratio" the one over the
// other. Pin it to one core (taskset -c N) for steadier figures: the
// processes it starts stay on that core. Without lua5.4 on the path the
// Lua columns show "-".
//
//   bench_interp [NAME...]   the table, for the programs named (default all)
//   bench_interp --once NAME one run of one program, as a game runs it
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_string.h"
#include "interpreter/interpreter.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/symbols.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Program {
    const char* name;
    const char* script;  // global code: the definitions
    const char* call;    // the action script that runs them
    const char* lua;
};

const Program programs[] = {
    // Nothing but the start: the interpreter and its C library set up, a
    // unit compiled and an action script run.
    {"start", "int start() { return 0; }\n", "start();", "local r = 0\n"},
    {"fib", "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n", "fib(30);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local r = fib(30)\n"},
    {"sieve",
     "char flags[100001];\n"
     "int sieve() {\n"
     "    int round, i, k, count = 0;\n"
     "    for (round = 0; round < 30; round++) {\n"
     "        count = 0;\n"
     "        for (i = 2; i <= 100000; i++) flags[i] = 1;\n"
     "        for (i = 2; i <= 100000; i++) {\n"
     "            if (flags[i]) {\n"
     "                for (k = i + i; k <= 100000; k += i) flags[k] = 0;\n"
     "                count++;\n"
     "            }\n"
     "        }\n"
     "    }\n"
     "    return count;\n"
     "}\n",
     "sieve();",
     "local flags = {}\n"
     "local count = 0\n"
     "for round = 1, 30 do\n"
     "  count = 0\n"
     "  for i = 2, 100000 do flags[i] = true end\n"
     "  for i = 2, 100000 do\n"
     "    if flags[i] then\n"
     "      for k = i + i, 100000, i do flags[k] = false end\n"
     "      count = count + 1\n"
     "    end\n"
     "  end\n"
     "end\n"},
    {"float loop",
     "double loop() {\n"
     "    double x = 0.0, y = 1.0;\n"
     "    int i;\n"
     "    for (i = 0; i < 3000000; i++) {\n"
     "        x = x + y * 0.5;\n"
     "        y = y * 0.999999 + 0.000001;\n"
     "        if (x > 1000.0) x = x - 1000.0;\n"
     "    }\n"
     "    return x;\n"
     "}\n",
     "loop();",
     "local x, y = 0.0, 1.0\n"
     "for i = 1, 3000000 do\n"
     "  x = x + y * 0.5\n"
     "  y = y * 0.999999 + 0.000001\n"
     "  if x > 1000.0 then x = x - 1000.0 end\n"
     "end\n"},
    {"strings",
     "char text[256];\n"
     "int strings() {\n"
     "    char line[64];\n"
     "    int i, total = 0;\n"
     "    for (i = 0; i < 200000; i++) {\n"
     "        sprintf(line, \"Score: %d\", i);\n"
     "        strcpy(text, line);\n"
     "        strcat(text, \" pts\");\n"
     "        if (strcmp(text, \"Score: 5 pts\") == 0) total++;\n"
     "        total += strlen(text);\n"
     "    }\n"
     "    return total;\n"
     "}\n",
     "strings();",
     "local total = 0\n"
     "for i = 0, 199999 do\n"
     "  local line = string.format(\"Score: %d\", i)\n"
     "  local text = line .. \" pts\"\n"
     "  if text == \"Score: 5 pts\" then total = total + 1 end\n"
     "  total = total + #text\n"
     "end\n"},
};

const Program* findProgram(const char* name)
{
    for (const Program& p : programs)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void quietSink(const char* text)
{
    std::fputs(text, stderr);
}

void startInterpreter()
{
    installFrontEnd();
    if (!initInterpreter()) {
        std::fprintf(stderr, "the interpreter did not start\n");
        std::exit(1);
    }
    interpreterSettings().messageSink = quietSink;
    registerStdlibBuiltins();
    registerStringBuiltins();
    registerStdioBuiltins();
    compileTextAs(kStdlibDeclarations, "library");
    compileTextAs(kStringDeclarations, "library");
    compileTextAs(stdioDeclarations().c_str(), "library");
}

const char* const callUnit = "bench call";

// The action script as the binding makes one: a function around the
// statement, captured, optimised and run on its own.
bool runAsActionScript(const char* statement)
{
    const std::string source = std::string("void benchCall() {") + statement + "\n}";
    InterpreterSettings& settings = interpreterSettings();
    settings.runImmediately = 0;
    startCodeCapture();
    bool ok = compileTextAs(source.c_str(), callUnit);
    stopCodeCapture();
    settings.runImmediately = 1;
    CodeBlock* code = takeOptimisedCode();
    ok = ok && runCodeBlock(code);
    deleteCodeBlock(code);
    return ok;
}

// Compiles and runs a program, as a game does or with no optimiser at
// all. Returns the seconds taken, or a negative number when it failed.
double runScript(const Program& p, bool asGame)
{
    auto start = std::chrono::steady_clock::now();
    interpreterSettings().optimiseFunctions = asGame;
    bool ok = compileTextAs(p.script, p.name);
    interpreterSettings().optimiseFunctions = false;
    ok = ok && (asGame ? runAsActionScript(p.call) : compileTextAs(p.call, callUnit));
    double elapsed = seconds(start);
    removeUnitSymbols(callUnit);
    removeUnitSymbols(p.name);
    return ok ? elapsed : -1;
}

// The CPU seconds (user + system) of a process running `argv`, or a
// negative number when it did not end well.
double processSeconds(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

const int rounds = 5;

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        const Program* p = findProgram(argv[2]);
        if (!p) return 2;
        startInterpreter();
        return runScript(*p, true) >= 0 ? 0 : 1;
    }
    startInterpreter();
    // Of this process alone: other runs of the bench may be writing theirs.
    const std::string luaPath = "/tmp/vek_bench_interp_" + std::to_string(getpid()) + ".lua";
    std::printf("%-12s %9s %9s %10s %9s %7s\n", "program", "plain s", "game s", "process s", "lua s", "ratio");
    for (const Program& p : programs) {
        if (argc > 1 && std::find_if(argv + 1, argv + argc,
                                     [&](const char* name) { return std::string(name) == p.name; }) == argv + argc)
            continue;
        FILE* file = std::fopen(luaPath.c_str(), "w");
        if (file) {
            std::fputs(p.lua, file);
            std::fclose(file);
        }
        // The best of a few interleaved runs of each side, so that a busy
        // machine disturbs the ratio less.
        double plain = 1e9, game = 1e9, process = 1e9, lua = 1e9;
        for (int round = 0; round < rounds; round++) {
            plain = std::min(plain, runScript(p, false));
            game = std::min(game, runScript(p, true));
            process = std::min(process, processSeconds({"/proc/self/exe", "--once", p.name}));
            lua = std::min(lua, file ? processSeconds({"lua5.4", luaPath}) : -1);
        }
        std::printf("%-12s %9.3f %9.3f %10.3f", p.name, plain, game, process);
        if (lua > 0)
            std::printf(" %9.3f %6.2fx\n", lua, process / lua);
        else
            std::printf(" %9s %7s\n", "-", "-");
    }
    std::remove(luaPath.c_str());
    return 0;
}
