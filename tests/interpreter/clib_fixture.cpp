/*
 * Registers the script C library's functions, compiles the matching declarations, then takes the
 * startup checkpoint once both are in place; later calls return early.
 */
#include "tests/interpreter/clib_fixture.h"

#include "interpreter/clib/clib_math.h"
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_string.h"
#include "interpreter/vm/compile.h"

void ensureScriptLibrary()
{
    ensureInterpreter();
    static bool ready = false;
    if (ready) return;
    // Set before the work, so a declaration that fails to compile is reported once and not tried
    // again.
    ready = true;
    registerStdioBuiltins();
    registerStdlibBuiltins();
    registerMathBuiltins();
    registerStringBuiltins();
    EXPECT_TRUE(compileTextAs(kStdlibDeclarations, "clib"));
    EXPECT_TRUE(compileTextAs(kMathDeclarations, "clib"));
    EXPECT_TRUE(compileTextAs(kStringDeclarations, "clib"));
    EXPECT_TRUE(compileTextAs(stdioDeclarations().c_str(), "clib"));
    takeStartupCheckpoint();
}
