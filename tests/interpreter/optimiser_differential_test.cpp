// The same programs with and without the optimiser: the same results and
// the same messages.
#include "interpreter/vm/optimiser.h"
#include "interpreter/vm/symbols.h"
#include "tests/interpreter/clib_fixture.h"

namespace {

struct Outcome {
    std::string output, messages;
    int result = 0;
    int fused = 0;
};

// Compiles `program`, optimises the named functions when asked, and runs
// "r = result();" in a unit of its own.
Outcome runWith(const std::string& program, const std::vector<std::string>& functions, bool optimise)
{
    static int counter = 0;
    std::string unit = "differential" + std::to_string(++counter);
    ProgramRun compiled = compileUnit(program, unit.c_str());
    EXPECT_TRUE(compiled.compiled) << compiled.messages;
    Outcome out;
    for (const std::string& name : functions) {
        SymbolEntry* s = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
        EXPECT_TRUE(s && s->code) << name;
        if (!s || !s->code) continue;
        if (optimise) optimiseCode(s->code);
        for (int32_t k = 0; k < s->code->count; ++k) out.fused += s->code->code[k].opcode >= 674;
    }
    ProgramRun r = compileUnit("printf(\"=%d\", result());", "differential_call");
    out.output = r.output;
    out.messages = r.messages;
    forgetUnit(unit.c_str());
    return out;
}

const char* const programs[] = {
    // The conditional operand of an add: the first branch jumps onto the add.
    "int result() { int x = 40, c = 1, d = 0; int score = 0; score += c ? 10 : 1; score += d ? 10 : 1;\n"
    "  return x + (c ? 1 : 2) + (d ? 100 : 200) + score; }",
    // Loops with constant bounds and steps, long and unsigned arithmetic.
    "int result() { long s = 0; unsigned u = 7; int i; for (i = 0; i <= 100; i++) { s = s + i * 3 - 1; u = u * 5 % "
    "1000; }\n"
    "  while (s > 1000) s = s / 2; return s + u + (i << 2) + (i >> 1) + (i & 6) + (i | 1) + (i ^ 3); }",
    // Comparisons against constants in every form, logical or, pointers.
    "int a[10];\n"
    "int result() { int i, n = 0; int *p = a; for (i = 0; i < 10; i++) { a[i] = i * i; }\n"
    "  for (i = 0; i < 10; i++) { if (a[i] > 10) n++; if (a[i] >= 16) n++; if (a[i] == 49) n += 5; if (a[i] != 0 || i "
    "< 1) n++; }\n"
    "  p = p + 3; *p = 77; p = p - 1; return n * 1000 + a[3] + *p; }",
    // Doubles with constants; a division by a constant zero keeps the dividend.
    "int result() { double d = 1.5; int k = 9; d = d * 2.0 + 0.25; d = d - 1.0; k = k / 0; k = k % 4;\n"
    "  if (d < 3.0) k += 10; if (d <= 2.25) k += 100; return (int)(d * 100) + k; }",
    // A store through an out-of-range pointer still stops the run with its message.
    "int result() { int b[2]; int *p = b; printf(\"start \"); p[0] = 1; p[2] = 5; printf(\"never\"); return 3; }",
    // Library calls with constant arguments and a loop of sprintf and strcat.
    "char s[200];\n"
    "int result() { char t[20]; int i; s[0] = 0; for (i = 0; i < 12; i++) { sprintf(t, \"%d,\", i * 7); strcat(s, t); "
    "}\n"
    "  printf(\"%s\", s); return strlen(s); }",
    // Calls and recursion with constant operands.
    "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "int result() { return fib(15); }",
};

TEST(OptimiserDifferential, OptimisedProgramsBehaveTheSame)
{
    ensureScriptLibrary();
    int fused = 0;
    for (const char* program : programs) {
        std::vector<std::string> functions{"result"};
        if (std::string(program).find("fib(") != std::string::npos) functions.push_back("fib");
        Outcome plain = runWith(program, functions, false);
        Outcome optimised = runWith(program, functions, true);
        EXPECT_EQ(plain.fused, 0);
        fused += optimised.fused;
        EXPECT_EQ(optimised.output, plain.output) << program;
        EXPECT_EQ(optimised.messages, plain.messages) << program;
    }
    EXPECT_GT(fused, 40);  // the programs exercise the fused forms
}

TEST(OptimiserDifferential, TheConditionalAddStillAdds)
{
    ensureScriptLibrary();
    Outcome o = runWith(programs[0], {"result"}, true);
    EXPECT_EQ(o.output, "=252");
    EXPECT_EQ(o.messages, "");
}

}  // namespace
