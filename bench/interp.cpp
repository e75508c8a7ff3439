// Script programs against the same programs in Lua 5.4: the time of each
// run of the dialect (compile and run), without and with the optimiser's
// fused instructions, and the fused time over the time of lua5.4 running
// the same program, printed as a ratio. Lua is run as a child process; without
// lua5.4 on the path only the dialect's times are printed.
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_string.h"
#include "interpreter/vm/compile.h"
#include "interpreter/interpreter.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/optimiser.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Program {
    const char* name;
    const char* script;        // definitions
    const char* call;          // the statement that runs them
    const char* functions[2];  // what the optimiser rewrites
    const char* lua;
};

const Program programs[] = {
    {"fib",
     "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "",
     "fib(30);",
     {"fib"},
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
     "}\n"
     "",
     "sieve();",
     {"sieve"},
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
     "}\n"
     "",
     "loop();",
     {"loop"},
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
     {"strings"},
     "local total = 0\n"
     "for i = 0, 199999 do\n"
     "  local line = string.format(\"Score: %d\", i)\n"
     "  local text = line .. \" pts\"\n"
     "  if text == \"Score: 5 pts\" then total = total + 1 end\n"
     "  total = total + #text\n"
     "end\n"},
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The time lua5.4 takes for a program, or a negative number without Lua.
double luaSeconds(const char* source)
{
    std::string path = "/tmp/vek_bench_interp.lua";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return -1;
    std::fputs(source, file);
    std::fclose(file);
    auto start = std::chrono::steady_clock::now();
    int status = std::system(("lua5.4 " + path + " 2>/dev/null").c_str());
    double elapsed = seconds(start);
    std::remove(path.c_str());
    return status == 0 ? elapsed : -1;
}

void quietSink(const char* text)
{
    std::fputs(text, stderr);
}

const int rounds = 5;

// Compiles and runs a program; with `optimise`, its functions are
// rewritten by the optimiser between the compile and the run. Returns the
// seconds taken, or a negative number when it failed.
double runScript(const Program& p, bool optimise)
{
    auto start = std::chrono::steady_clock::now();
    bool ok = compileTextAs(p.script, p.name);
    if (ok && optimise)
        for (const char* name : p.functions)
            if (SymbolEntry* s = name ? lookupSymbol(name, kNameSpaceIdentifiers) : nullptr) optimiseCode(s->code);
    ok = ok && compileTextAs(p.call, "bench call");
    double elapsed = seconds(start);
    removeUnitSymbols(p.name);
    return ok ? elapsed : -1;
}

}  // namespace

// With names given, only those programs run.
int main(int argc, char** argv)
{
    installFrontEnd();
    if (!initInterpreter()) {
        std::fprintf(stderr, "the interpreter did not start\n");
        return 1;
    }
    interpreterSettings().messageSink = quietSink;
    registerStdlibBuiltins();
    registerStringBuiltins();
    registerStdioBuiltins();
    compileTextAs(kStdlibDeclarations, "library");
    compileTextAs(kStringDeclarations, "library");
    compileTextAs(stdioDeclarations().c_str(), "library");
    std::printf("%-12s %10s %10s %10s %8s\n", "program", "script s", "fused s", "lua s", "ratio");
    for (const Program& p : programs) {
        if (argc > 1 && std::find_if(argv + 1, argv + argc,
                                     [&](const char* name) { return std::string(name) == p.name; }) == argv + argc)
            continue;
        // The best of a few runs of each side, so that a busy machine
        // disturbs the ratio less.
        double script = 1e9, fused = 1e9, lua = 1e9;
        for (int round = 0; round < rounds; round++) {
            script = std::min(script, runScript(p, false));
            fused = std::min(fused, runScript(p, true));
            lua = std::min(lua, luaSeconds(p.lua));
        }
        std::printf("%-12s %10.3f %10.3f", p.name, script, fused);
        if (lua > 0)
            std::printf(" %10.3f %7.2fx\n", lua, fused / lua);
        else
            std::printf(" %10s %8s\n", "-", "-");
    }
    return 0;
}
