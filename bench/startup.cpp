// Start-up of the interpreter up to a script's first instruction, phase by
// phase, as the player goes through it: making the environment, the
// library's built-ins and declarations, then a first one-line script.
//   bench_startup           prints each phase in milliseconds
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_string.h"
#include "interpreter/interpreter.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/messages.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point& since)
{
    Clock::time_point now = Clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - since).count();
    since = now;
    return ms;
}

void quietSink(const char* text)
{
    std::fputs(text, stderr);
}

}  // namespace

int main()
{
    Clock::time_point start = Clock::now(), t = start;
    installFrontEnd();
    bool ok = initInterpreter();
    double init = millisecondsSince(t);
    interpreterSettings().messageSink = quietSink;
    registerStdlibBuiltins();
    registerStringBuiltins();
    registerStdioBuiltins();
    ok = ok && compileTextAs(kStdlibDeclarations, "library") && compileTextAs(kStringDeclarations, "library") &&
         compileTextAs(stdioDeclarations().c_str(), "library");
    double library = millisecondsSince(t);
    ok = ok && compileTextAs("int first; first = 1;", "first");
    double first = millisecondsSince(t);
    std::printf("environment %.3f ms, library %.3f ms, first script %.3f ms, total %.3f ms%s\n", init, library, first,
                std::chrono::duration<double, std::milli>(t - start).count(), ok ? "" : " (failed)");
    return ok ? 0 : 1;
}
