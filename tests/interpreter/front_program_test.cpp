#include "tests/support/front_driver.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

TEST(FrontProgram, HelloWorld)
{
    ProgramRun run = runProgram("int main() { printf(\"hello %d\\n\", 42); return 0; }");
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, "hello 42\n") << run.messages;
}

}  // namespace

namespace {

// Whitespace between tokens may be tabs, as in text typed in the editor;
// inside a string a tab stays a tab.
TEST(FrontProgram, TabsSeparateTokens)
{
    ProgramRun run = runProgram("int\tmain()\t{\tint\tx\t=\t3;\tprintf(\"%d\t\\n\",\tx);\treturn\t0;\t}");
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, "3\t\n") << run.messages;
}

}  // namespace

namespace {

// Programs of plain C that the dialect runs as a C compiler would.
TEST(FrontProgram, CProgramsRunAsInC)
{
    const struct {
        const char* what;
        std::string source;
        const char* output;
    } programs[] = {
        {"double indirection",
         "char *names[2];\n"
         "int twice(int v) { return 2 * v; }\n"
         "int thrice(int v) { return 3 * v; }\n"
         "int (*fp[2])(int);\n"
         "int main() { int i, x = 5, *p = &x, **pp = &p; names[0] = \"hi\"; fp[0] = twice; fp[1] = thrice;\n"
         "  **pp += 1; pp[0][0] += 1;\n"
         "  for (i = 0; i < 2; i++) printf(\"%d \", (*fp[i])(i + 3));\n"
         "  printf(\"%d %d %c %d\\n\", **pp, pp[0][0], names[0][1], **pp + names[0][1] - 110);\n"
         "  return 0; }",
         "6 12 7 7 i 2\n"},
        {"a call, a dereference and an index left of && and ||",
         "int one() { return 1; }\n"
         "int main() { char *s = \"a\"; int a[2]; a[0] = 0; a[1] = 2;\n"
         "  printf(\"%d %d %d %d %d\\n\", one() && 1, *s || 0, s[0] && 1, a[0] || a[1], a[0] && one());\n"
         "  return 0; }",
         "1 1 1 1 0\n"},
        {"brace elision in nested position",
         "struct P { int a; int b; };\n"
         "struct P ps[] = {1, 2, 3, 4};\n"
         "int arr[2][2] = {1, 2, 3, 4};\n"
         "int main() { struct P local[2] = {5, 6, {7, 8}}; int grid[2][3] = {1, 2, 3, {4}};\n"
         "  printf(\"%d %d %d %d %d \", sizeof(ps) / sizeof(ps[0]), ps[1].a, ps[1].b, arr[1][0], arr[0][1]);\n"
         "  printf(\"%d %d %d %d\\n\", local[1].a, local[0].b, grid[1][0], grid[0][2]);\n"
         "  return 0; }",
         "2 3 4 3 2 7 6 4 3\n"},
        {"a null pointer constant against a void pointer in ?:",
         "int main() { int i = 1; char *p = \"x\"; p = i ? 0 : (void *)0; printf(\"%d \", p == 0);\n"
         "  p = \"x\"; p = i ? (void *)0 : 0; printf(\"%d\\n\", p == 0); return 0; }",
         "1 1\n"},
        {"parenthesised abstract declarators",
         "int f8(int ([4]), int);\n"
         "int f8(int a[4], int n) { return a[n]; }\n"
         "int g(int (*)(int), int ((*)[2]));\n"
         "int main() { int v[4] = {5, 6, 7, 8};\n"
         "  printf(\"%d %d %d\\n\", f8(v, 2), sizeof(int ([4])), sizeof(char (([3]))[2]));\n"
         "  return 0; }",
         "7 16 6\n"},
        {"function addresses in file-level initialisers",
         "int fred(int x) { return x + 1; }\n"
         "int later(int x);\n"
         "int (*f)(int) = fred;\n"
         "struct S { int k; int (*g)(int); };\n"
         "struct S s = { 3, &fred };\n"
         "int (*table[3])(int) = { fred, &fred, later };\n"
         "int (*say)(char *format, ...) = printf;\n"
         "int later(int x) { return 10 * x; }\n"
         "int main() { printf(\"%d %d %d %d \", f(2), s.g(s.k), (*table[1])(5), table[2](6));\n"
         "  say(\"%d\\n\", (*f)(7)); return 0; }",
         "3 4 6 60 8\n"},
        {"addresses of elements and members in file-level initialisers, with their object's range",
         "int a[4] = {1, 2, 3, 4};\n"
         "int m[2][2] = {{5, 6}, {7, 8}};\n"
         "struct S { char c; struct { int p; int q; } in; int arr[3]; } s = {1, {2, 3}, {4, 5, 6}}, sa[2];\n"
         "int *pa = &a[1], *pm = &m[1][0], *pq = &s.in.q, *pr = &s.arr[2], *ps = &sa[1].in.p;\n"
         "struct S *elem = &sa[1]; int *tab[2] = {&a[3], &s.in.p};\n"
         "int main() { static int *last = &a[3]; sa[1].in.p = 9;\n"
         "  printf(\"%d %d %d %d %d %d %d %d \", *pa, pa[-1], pa[2], *pm, pm[-1], *pq, pq[-1], *pr);\n"
         "  printf(\"%d %d %d %d %d\\n\", *ps, elem->in.p, last - pa, *tab[0], tab[1][1]); return 0; }",
         "2 1 4 7 6 3 2 6 9 9 2 4 3\n"},
        {"arrays of an enumeration are arrays of int: laid out and initialised as such",
         "enum E { A, B, C };\n"
         "enum E ge[3] = {C, B, A};\n"
         "struct S { char c; enum E e[2]; char d; } gs = {'a', {B, C}, 'z'};\n"
         "int main() { static enum E se[2] = {B, A}; enum E le[3] = {A, C, B}; struct S s;\n"
         "  printf(\"%d %d %d %d %d %d %d %c \", ge[0], ge[2], se[0], le[1], le[2], gs.e[0], gs.e[1], gs.d);\n"
         "  printf(\"%d %d\\n\", sizeof(struct S), (char *)&s.e[1] - (char *)&s); return 0; }",
         "2 0 1 2 1 1 2 z 16 8\n"},
        {"a local cell reused after its block keeps its pointer's range; the write past it stops the run",
         "typedef struct { int x; int hp; } actor;\n"
         "actor make(int i) { actor a; a.x = i; a.hp = 1; return a; }\n"
         "actor small[1], next[1];\n"
         "int main() { { actor old; old.x = 0; }\n"
         "  { actor *p = small; *p = make(7); printf(\"%d \", p->x); p[1].x = 5; printf(\"%d\", next[0].x); }\n"
         "  return 0; }",
         "7 "},
        {"a string literal of two million characters",
         "char *s = \"" + std::string(2000000, 'w') +
             "\";\n"
             "int main() { int n = 0; while (s[n]) n++; printf(\"%d %c\\n\", n, s[1999999]); return 0; }",
         "2000000 w\n"},
    };
    for (const auto& p : programs) {
        ProgramRun run = runProgram(p.source);
        EXPECT_TRUE(run.compiled) << p.what << "\n" << run.messages;
        EXPECT_EQ(run.output, p.output) << p.what << "\n" << run.messages;
    }
}

// A unit reports its first error only, however many follow it.
TEST(FrontProgram, AUnitReportsItsFirstErrorOnly)
{
    const std::string programs[] = {
        "int main() { return " + std::string(129, '(') + "1; }",
        "int main() { int x = ; x = ; return 0 }",
        "int main() { char *s = \"a\"; return (s && ) + (*s || ) - ; }",
    };
    for (const std::string& source : programs) {
        ProgramRun run = runProgram(source);
        EXPECT_FALSE(run.compiled) << source;
        size_t errors = 0;
        for (size_t at = run.messages.find("Error"); at != std::string::npos; at = run.messages.find("Error", at + 1))
            errors++;
        EXPECT_EQ(errors, 1u) << source << "\n" << run.messages;
    }
}

// Compiles `source` in game mode with the script memory limited to what is
// in use plus `slack` bytes; the limit and the error state are restored.
ProgramRun compileWithMemoryLeft(const std::string& source, uint32_t slack)
{
    const uint32_t limit = vekMaxGameMem();
    interpreterSettings().gameModeProbe = [] { return true; };
    setVekMaxGameMem(static_cast<uint32_t>(interp->memory.totals.bytes) + slack);
    ProgramRun run = compileUnit(source);
    interpreterSettings().gameModeProbe = nullptr;
    setVekMaxGameMem(limit);
    interp->messages.errorFlag = interp->messages.errorReportedFlag = 0;
    forgetUnit("front");
    return run;
}

}  // namespace

// In game mode, with the script memory running out at one point of a
// compile after another, the unit fails with an error, and nothing patches
// the instructions that could not be written.
TEST(FrontProgram, CodeThatCannotGrowFailsTheUnit)
{
    ensureInterpreter();
    std::string source = "int f(int a, int b) {\n    int k = 0;\n";
    for (int i = 0; i < 40; ++i)
        source += "    k += a && b || a ? 1 : 2;\n    while (a) { if (b) break; else continue; }\n"
                  "    for (k = 0; k < a; k++) if (b) k++;\n    switch (a) { case 1: k++; default: break; }\n";
    source += "    return k;\n}\n";
    int failed = 0;
    for (uint32_t slack = 0; slack < 40000; slack += 397) {
        ProgramRun run = compileWithMemoryLeft(source, slack);
        EXPECT_TRUE(run.compiled || run.messages.find("Error") != std::string::npos) << slack;
        failed += run.compiled ? 0 : 1;
    }
    EXPECT_GT(failed, 50);
}

// A field of the process's memory status ("VmRSS:", "VmHWM:"), in bytes.
uint64_t memoryStatus(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) << 10;
    return 0;
}

// A short initialiser of an object the limit refuses fails the unit with the
// limit's message, and the compiler holds no more than the initialiser's
// text for it: a script cannot make the player take gigabytes this way.
TEST(FrontProgram, AShortInitialiserOfAHugeObjectIsRefusedAtTheLimitWithoutTheObjectsMemory)
{
    ensureInterpreter();
    for (const char* source : {"void f(void) { char a[2][1000000000] = {{1}, {2}}; }",
                               "void f(void) { char a[][1000000000] = {{1}, {2}}; }",
                               "char g[2][1000000000] = {{1}, {2}};"}) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const uint64_t before = memoryStatus("VmRSS:");
        ProgramRun run = compileWithMemoryLeft(source, 1u << 20);
        EXPECT_LT(memoryStatus("VmHWM:"), before + (uint64_t(256) << 20)) << source;
        EXPECT_FALSE(run.compiled) << source;
        EXPECT_NE(run.messages.find("Attempt to access 2000000000 bytes"), std::string::npos) << source << run.messages;
    }
}

// A name that the full script memory has no room to enter is reported as
// undeclared and stands as a missing operand, wherever it is.
TEST(FrontProgram, ANameWithNoRoomToEnterFailsTheUnit)
{
    ensureInterpreter();
    for (const char* source : {"a ? 0 : C", "int f(int x) { return x ? 0 : C; }",
                               "int f(int x) { return x ? C : 1.5; }", "int f(int x) { return -C + x * D; }",
                               "int f(int x) { return g(C) [D]; }"}) {
        for (uint32_t slack = 0; slack < 400; slack += 40) {
            ProgramRun run = compileWithMemoryLeft(source, slack);
            EXPECT_FALSE(run.compiled) << source << " " << slack;
            EXPECT_NE(run.messages.find("Error"), std::string::npos) << source << " " << slack;
        }
    }
}
