// The parser through the compile entry points: unit results, the mended
// faults, the messages of bad units and the rollback after each of them.
#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/opcodes.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/state.h"
#include "tests/support/front_driver.h"

#include <gtest/gtest.h>

namespace {

class FrontParser : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char* unit : {"front", "unitA", "unitB"}) forgetUnit(unit);
    }
};

// The unit result of a text whose last statement is an expression.
int unitInt(const std::string& text)
{
    ProgramRun run = compileUnit(text);
    EXPECT_TRUE(run.compiled) << text << "\n" << run.messages;
    return resultInt();
}

double unitDouble(const std::string& text)
{
    ProgramRun run = compileUnit(text);
    EXPECT_TRUE(run.compiled) << text << "\n" << run.messages;
    return resultDouble();
}

TEST_F(FrontParser, UnitResultIsTheLastExpressionStatement)
{
    EXPECT_EQ(unitInt("3 + 4;"), 7);
    EXPECT_EQ(unitInt("{ int i, t = 0; for (i = 1; i <= 10; i++) t += i; t; }"), 55);
    EXPECT_EQ(unitInt("{ int a[3]; a[0] = 4; a[2] = a[0] * 2; a[2]; }"), 8);
    EXPECT_EQ(unitInt("{ int x = 5; x * 1; }"), 5);
    EXPECT_DOUBLE_EQ(unitDouble("2.5 * 2;"), 5.0);
}

TEST_F(FrontParser, LocalAggregatesAreInitialisedOnEveryCall)
{
    ProgramRun run = compileUnit(
        "struct P { int x; char tag[4]; };\n"
        "int f(int bump) {\n"
        "    int a[] = {1, 2, 3};\n"
        "    char s[] = \"ok\";\n"
        "    struct P p = {7, \"abc\"};\n"
        "    int sum = a[0] + a[1] + a[2];\n"
        "    a[0] += bump; p.x += bump;\n"
        "    return sum * 1000 + a[0] * 100 + p.x * 10 + (s[2] == 0) + sizeof(a) - 12 + (p.tag[2] == 'c');\n"
        "}\n");
    ASSERT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(unitInt("f(1);"), 6000 + 200 + 80 + 2);
    EXPECT_EQ(unitInt("f(1);"), 6000 + 200 + 80 + 2);
    ProgramRun warned = compileUnit("int g() { return 1; } g;");
    EXPECT_NE(warned.messages.find("Trying access a function without arguments"), std::string::npos);
}

// Postfix ++ and -- give the old value itself, also where "new minus one"
// would not give it back.
TEST_F(FrontParser, PostfixYieldsTheOldValue)
{
    EXPECT_EQ(unitInt("{ unsigned char c = 255; int v = c++; v; }"), 255);
    EXPECT_EQ(unitInt("{ unsigned char c = 255; c++; c; }"), 0);
    EXPECT_EQ(unitInt("{ char c = 127; int v = c++; v; }"), 127);
    EXPECT_EQ(unitInt("{ short s = -32768; int v = s--; v; }"), -32768);
    EXPECT_EQ(unitInt("{ unsigned char a[2]; int v; a[1] = 255; v = a[1]++; v * 1000 + a[1]; }"), 255000);
    EXPECT_DOUBLE_EQ(unitDouble("{ double d = 0.1; double e = d++; e; }"), 0.1);
    EXPECT_DOUBLE_EQ(unitDouble("{ float f = 16777216.0f; double e = f++; e; }"), 16777216.0);
    EXPECT_EQ(unitInt("{ int a[2]; int *p = a; a[0] = 1; a[1] = 2; *p++ * 10 + *p; }"), 12);
}

// Prefix ++ and -- give the value the unsigned char or short holds after
// the step.
TEST_F(FrontParser, PrefixYieldsTheStoredValue)
{
    EXPECT_EQ(unitInt("{ unsigned char c = 255; int v = ++c; v * 1000 + c; }"), 0);
    EXPECT_EQ(unitInt("{ unsigned short s = 0; int v = --s; v - s; }"), 0);
    EXPECT_EQ(unitInt("{ unsigned short s = 0; --s; }"), 65535);
    EXPECT_EQ(unitInt("{ unsigned char a[2]; a[1] = 0; --a[1]; }"), 255);
    EXPECT_EQ(unitInt("{ unsigned char c = 250; int n = 0; while (++c && n < 1000) n++; n; }"), 5);
}

// A branch of ?: that is an element or a member is balanced by its value's
// type against the other branch, a constant or not.
TEST_F(FrontParser, ConditionalBranchesMayBeElementsAndMembers)
{
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"{ int a[2]; int i = 0; a[1] = 4; i ? 0 : a[1]; }", 4},
        {"{ int a[2]; int i = 1; a[0] = 5; i ? a[0] : 0; }", 5},
        {"{ int a[2], v = 7; int i = 1; a[0] = 5; i ? v : a[0]; }", 7},
        {"{ struct S { int a; } s, *p = &s; int i = 0; s.a = 3; i ? 0 : p->a; }", 3},
        {"{ char *ps[2]; int i = 0; ps[1] = \"ab\"; (i ? 0 : ps[1])[1]; }", 'b'},
        {"{ struct S { int a; } s1, s2; int i = 1; s1.a = 3; s2.a = 4; (i ? s1 : s2).a; }", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(unitInt(c.text), c.result) << c.text;
    EXPECT_DOUBLE_EQ(unitDouble("{ double d[2]; int i = 0; d[1] = 2.5; (i ? 1 : d[1]) * 2; }"), 5.0);
}

// A structure argument that is an element, a member or reached through a
// pointer is passed as a copy, as a named one is: the callee's changes stay
// with the callee.
TEST_F(FrontParser, StructureArgumentsReachedThroughAddressesAreCopies)
{
    ASSERT_TRUE(compileUnit("struct P { int a; }; struct W { struct P in; }; union U { int a; char c; };"
                            "int setP(struct P p) { p.a = 9; return p.a; }"
                            "int setU(union U u) { u.a = 9; return u.a; }",
                            "unitA")
                    .compiled);
    for (const char* call : {"{ struct P q[2]; q[1].a = 1; setP(q[1]) * 10 + q[1].a; }",
                             "{ struct P q, *r = &q; q.a = 1; setP(*r) * 10 + q.a; }",
                             "{ struct W w, *pw = &w; w.in.a = 1; setP(w.in) * 10 + setP(pw->in) * 100 + w.in.a; }",
                             "{ union U u[2]; u[1].a = 1; setU(u[1]) * 10 + u[1].a; }"})
        EXPECT_EQ(unitInt(call) % 100, 91) << call;
}

TEST_F(FrontParser, DistinctSelfReferentialStructuresCompareAndTerminate)
{
    ProgramRun run = compileUnit("struct A { struct A *n; }; struct B { struct B *n; };"
                                 "struct A sa; struct B sb; sa = sb; 1;");
    EXPECT_TRUE(run.compiled) << run.messages;
}

TEST_F(FrontParser, ConstantsAndConversions)
{
    EXPECT_EQ(unitInt("sizeof(\"hello\");"), 6);
    EXPECT_EQ(unitInt("sizeof(*\"hello\") * 100 + sizeof(\"hello\"[1]);"), 101);
    EXPECT_EQ(unitInt("sizeof(\"hello\" + 1);"), 12);
    EXPECT_EQ(unitInt("{ int x = 1; sizeof(x++); }"), 4);
    EXPECT_EQ(unitInt("{ int x = 1; sizeof(x++); x; }"), 1);
    EXPECT_EQ(unitInt("{ int a[10]; sizeof(a); }"), 40);
    EXPECT_EQ(unitInt("{ int a = 5, b = 0; a && b; }"), 0);
    EXPECT_EQ(unitInt("{ int a = 5, b = 7; a && b; }"), 1);
    EXPECT_EQ(unitInt("{ int a = 0, b = 7; a || b; }"), 1);
    EXPECT_EQ(unitInt("{ int x = 0; ~x > 0; }"), 1);
    EXPECT_EQ(unitInt("~1 < 0;"), 1);
    // Constants of long and unsigned int fold as unsigned long, as values of
    // those types compute.
    EXPECT_EQ(unitInt("-1L < 0u;"), 0);
    EXPECT_EQ(unitInt("{ long l = -1; unsigned u = 0; l < u; }"), 0);
    EXPECT_EQ(unitInt("4294901760u > 127L;"), 1);
    EXPECT_EQ(unitInt("-2L / 2u == 2147483647;"), 1);
    EXPECT_EQ(unitInt("-8L >> 1u == 0x7FFFFFFC;"), 1);
    EXPECT_EQ(unitInt("{ double d = 3e9; unsigned long u = d;\n"
                      "  (u == 3000000000u) + ((unsigned long)d == (unsigned long)3e9); }"),
              2);
    // A negated char or short constant is an int, as a negated value is.
    EXPECT_DOUBLE_EQ(unitDouble("{ double d = -(unsigned char)200; d; }"), -200.0);
    EXPECT_EQ(unitInt("-(unsigned short)5 / 2;"), -2);
    EXPECT_EQ(unitInt("-(unsigned char)5 + 0;"), -5);
    EXPECT_EQ(unitInt("{ unsigned char c = 5; int i = 1; (i ? -'a' : c) + (-c / 2); }"), -99);
    // A cast to unsigned char or short keeps the low byte or half of any
    // integer value.
    EXPECT_EQ(unitInt("{ unsigned u = 3000000033u; (unsigned char)u; }"), 0x21);
    EXPECT_EQ(unitInt("{ unsigned long u = 123456789; (unsigned short)u; }"), 52501);
    EXPECT_EQ(unitInt("{ long l = -2; (unsigned short)l; }"), 65534);
    EXPECT_EQ(unitInt("{ unsigned u = 0x1FF; unsigned char c; int n = (c = u) + 1; n; }"), 256);
    EXPECT_EQ(unitInt("{ double d = 3e9; unsigned u = d; (u == 3000000000u) + ((unsigned)d == (unsigned)3e9); }"),
              2);
    EXPECT_EQ(unitInt("{ int a[4]; int *p = a, *q = &a[3]; q - p; }"), 3);
    EXPECT_EQ(unitInt("{ int a[3], i = 2; a[1] = 7; a[2] = 8; 1[a] * 10 + i[a]; }"), 78);
    EXPECT_EQ(unitInt("2[\"abc\"];"), 'c');
    EXPECT_EQ(unitInt("{ int i = 1; i ? 1 : 2.5; } 0;"), 0);
    EXPECT_EQ(unitInt("const int N = 3; int arr[N]; sizeof(arr);"), 12);
    EXPECT_EQ(unitInt("long long big; sizeof(big);"), 4);
    EXPECT_EQ(unitInt("typedef int S; unsigned S u = -1; u > 0;"), 1);
    // A constant declared again as a variable gets a cell of its own.
    EXPECT_EQ(unitInt("enum { BIG = 100000 }; int BIG; BIG = 4; BIG + 1;"), 5);
    EXPECT_EQ(unitInt("const int heck = 6; int heck; heck = 2; heck * 10;"), 20);
    EXPECT_EQ(unitInt("{ int *unsafe u; int *safe s; sizeof(u) * 100 + sizeof(s); }"), 412);
    EXPECT_EQ(unitInt("#pragma push_unsafeptr\n{ int *p; int *safe s; sizeof(p) * 100 + sizeof(s); }\n"
                      "#pragma pop_ptr\n"),
              412);
}

// What a failed unit leaves as it was: a probe unit's result, and the
// tracked bytes, measured once the stacks of earlier runs are let go (a
// rollback frees them).
class Unchanged {
public:
    explicit Unchanged(std::string probe = "{ int i, t = 0; for (i = 0; i < 5; i++) t += i * i; t; }", int result = 30)
        : probe_(std::move(probe)), result_(result)
    {
        compileUnit("5 / 0;");
        EXPECT_EQ(unitInt(probe_), result_);
        bytes_ = interp->memory.totals.bytes;
    }
    void check(const std::string& after) const
    {
        ProgramRun run = compileUnit(probe_);
        EXPECT_TRUE(run.compiled) << after << "\n" << run.messages;
        EXPECT_EQ(resultInt(), result_) << after;
        EXPECT_EQ(interp->memory.totals.bytes, bytes_) << after;
    }

private:
    std::string probe_;
    int result_;
    uint64_t bytes_ = 0;
};

// A unit's text, a part of its messages and whether it fails; a failing
// one leaves the environment as it was.
struct MessageCase {
    const char* text;
    const char* message;
    bool fails;
};

template <size_t N> void expectMessages(const MessageCase (&cases)[N])
{
    for (const MessageCase& c : cases) {
        Unchanged unchanged;
        ProgramRun run = compileUnit(c.text);
        EXPECT_EQ(run.compiled, !c.fails) << c.text << "\n" << run.messages;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.text << "\n" << run.messages;
        if (c.fails) unchanged.check(c.text);
        forgetUnit("front");
    }
}

TEST_F(FrontParser, MessageTable)
{
    // Every use of a name copies its type: a declarator's levels are
    // bounded like any nesting.
    const std::string deepPointer = "int " + std::string(300, '*') + "p;";
    const MessageCase cases[] = {
        {"extern int e;", "The 'extern' modifier it's not allowed.", true},
        {"5 / 0;", "Illegal division by zero", true},
        {"2147483647 + 1;", "Ilegal value specified (min=-2147483648, max=2147483647)", true},
        {"0u - 1;", "Ilegal value specified (min=0, max=-1)", true},
        {"3666666666u * 2666666666u;", "Ilegal value specified (min=0, max=-1)", true},
        {"{ char *p; int *q; p < q; }", "Mixed pointer operation", true},
        {"{ int i; i->x; }", "Pointer required", true},
        {"{ int i; i = *5; }", "Unknown const in derefConst", true},
        {"{ int i; i = *i; }", "Must have pointer", true},
        {"const int c = 1; int f() { c--; return 0; }", "decrement of read-only variable c", true},
        {"5++;", "increment of read-only variable", true},
        {"{ int a, b; (a = b) = 3; }", "Illegal assignment operation", true},
        {"{ int i; char *p = i; }", "Suspicious pointer conversion", false},
        {"{ int i = 1; int *p; int x; x = i ? i : p; }", "Illegal cast operation", true},
        {"undeclared + 1;", "Undeclared identifier undeclared", true},
        {"int one(int a); one();", "Wrong number of arguments for one", true},
        {"int none(void); none(); int none(void) { return 1; }", "", false},
        {"{ int *unsafe u; int *safe s; s = u; }", "Casting between safe and unsafe address", true},
        {"{ const char *cs[2]; char *p; p = cs[1]; }", "Assignment loses a const qualifier", true},
        {"struct C { const char *s; } c; { char *p; p = c.s; }", "Assignment loses a const qualifier", true},
        {"const char *g; void f(const char *t) { g = t; }", "", false},
        {"const int *g; int x; void f(void) { const int *l = &x; g = l; g = &x; }", "", false},
        {"const char *g; void f(void) { char *p; p = g; }", "Assignment loses a const qualifier", true},
        {"struct S { int a : 3; };", "Bit fields not supported", true},
        // A list of a structure's own tag inside its list would make the
        // structure one of its own members, which no initialiser ends.
        {"union N { union N {}; } o = {0};", "Illegal Struct/Union member", true},
        {"void f(void) { union N { union N {}; } o = {0}; }", "Illegal Struct/Union member", true},
        {"struct A { int x; struct B { struct A { int y; }; } b; } a = {1, {{2}}};", "Illegal Struct/Union member", true},
        {"int old(a) int a; { return a; }", "possible old C type declaration", true},
        {"int f(int x) { if (x) return 1; }", "Flow reaches end of non-void function `f'", false},
        {"int g() { return 1; g(); }", "Unreachable code at line 1", false},
        {"int g() {\n return 1;\n while (g())\n  g();\n}", "Unreachable code at line 4", false},
        {"int g() {\n return 1;\n unused:\n g();\n}", "Unreachable code at line 4", false},
        {"int h() { goto nowhere; return 0; }", "Missing label `nowhere' defined at line 1", true},
        {"{ int v = 1; switch (v) { case 1: break; case 1: break; } }", "Duplicate case in switch", true},
        {"{ double d = 1; switch (d) { case 1: break; } }", "Switch expression not integral", true},
        {"void v() {} { switch (v()) { case 1: ; } }", "Switch expression not integral", true},
        {"{ int v = 1; switch (v) { case 1L: break; } }", "Must be integer type", true},
        {"{ int v = 1; switch (v) { default ; } }", "Expected  :", true},
        {"default: ;", "Illegal label", true},
        {"break;", "Misplaced break statement", true},
        {"return 1;", "Misplaced return statement", true},
        {"int k() { int k2; int x; x = 1; int late; return x; }", "Unexpected declaration", true},
        {"char short3[3] = \"abcd\";", "Array of chars is too long", false},
        {"{ int x = 1 }", "Expected", true},
        {"int t() { int u; u = 1; return &u; }", "Possible dangling pointer", false},
        {":nosuch", "Unknown command", true},
        {"void v() { return 1; }", "Illegal return type, expected void", true},
        {"typedef int T; int T(void);", "Illegal use of typedef T", true},
        {"void v() {} int vf(int a, ...) { return 0; } vf(1, v());", "Illegal void parameter no [2]", true},
        {"void v() {} int w(int a, int b) { return 0; } w(1, v());", "Illegal void parameter no [2]", true},
        {"struct P { int a; } q[2]; int vf(int n, ...) { return n; } vf(1, q[1]);",
         "passing a struct/union to variadic function `vf'", true},
        {"int w(int a) { return a; } w(, 1);", "Wrong number of arguments for w", true},
        {"int int x;", "invalid specification", true},
        {"short long x;", "invalid specification", true},
        {"short double x;", "invalid type specification", true},
        {"unsigned float f;", "invalid type specification", true},
        {"int f(int a) { int a; return 0; }", " Redeclaration of parameter `a'", true},
        {"int f(int a) { char *a; return 0; }", " Redeclaration of parameter `a'", true},
        {"int f(int a) { { int a = 2; return a; } }", "", false},
        {"int f(int a) { return a; } double f(double x);", " Redeclaration of parameter `f'", true},
        {"int f(int a) { return a; } int f(int a, int b) { return b; }", " Redeclaration of parameter `f'", true},
        {"int f(int a); double f(double x) { return x; }", "", false},
        {"sizeof(int x);", "extraneous identifier `x'", true},
        {"(int (*y)[3]) 0;", "extraneous identifier `y'", true},
        {"(int 5) 3;", "Abstract declaration error", true},
        {"void nothing = 1;", "Unknown initialiserXXX", true},
        {"int cb['a'];", "Constant int expression needed", true},
        {"int 5;", "Declaration error", true},
        {"{ int x; unsigned = 3; }", "Declaration error", true},
        {"int lb[2L];", "Constant int expression needed", true},
        {"int g1; int g2 = g1;", "Illegal initialization: illegal address operation", true},
        {"int g1; int g2 = &g1;", "Expected constant expression as an initialiser", true},
        {"int g1; char *p = &g1;", "Suspicious pointer conversion", false},
        {"int g1; int tab[2] = { 1, g1 };", "Illegal initialization: illegal address operation", true},
        {"int v[2]; int i = 1; int *at = &v[i];", "Illegal initialization: illegal address operation", true},
        {"int f() { int x = 1; static int s[1] = { x }; return s[0]; }",
         "Illegal initialization: illegal address operation", true},
        {"int g1; char *tab[2] = { 0, &g1 };", "Suspicious pointer conversion", false},
        {"int f(static int x);", "Illegal storage class for parameter static", true},
        {"int f(register int x) { int *p = &x; return *p; }", "Cannot apply & to a register variable", true},
        {"union U; union U u = {1};", "Expected  }", true},
        {"{ int *p; p < 1.5; }", "Incompatible types", true},
        {"int f() { static int a[4]; int f() { static int b[2]; return 0; } return a[0]; }",
         "Illegal function definition in f", true},
        {deepPointer.c_str(), "Nesting too deep", true},
    };
    expectMessages(cases);
}

// Units that compile, and whether each gives `warning`.
struct WarningCase {
    const char* text;
    bool warns;
};

template <size_t N> void expectWarnings(const WarningCase (&cases)[N], const char* warning)
{
    for (const WarningCase& c : cases) {
        ProgramRun run = compileUnit(c.text);
        EXPECT_TRUE(run.compiled) << c.text << "\n" << run.messages;
        EXPECT_EQ(run.messages.find(warning) != std::string::npos, c.warns) << c.text << "\n" << run.messages;
        forgetUnit("front");
    }
}

// An int or unsigned value made an address without a cast is suspicious;
// a long value, or any value under a cast, is not.
TEST_F(FrontParser, SuspiciousPointerConversions)
{
    const WarningCase cases[] = {
        {"{ int i = 0; char *p = i; }", true},
        {"{ unsigned u = 0; char *p = u; }", true},
        {"{ int i = 0; char *p = (char *)i; }", false},
        {"{ long l = 0; char *p = l; }", false},
        {"{ unsigned long l = 0; char *p = l; }", false},
    };
    expectWarnings(cases, "Suspicious pointer conversion");
}

// An array branch of ?: against a pointer branch becomes a pointer to its
// elements: suspicious when the other branch points to something else.
TEST_F(FrontParser, ConditionalArrayAgainstAPointerOfOtherElementsIsSuspicious)
{
    const WarningCase cases[] = {
        {"{ int c = 1; int a[3]; char *p = 0; c ? a : p; }", true},
        {"{ int c = 1; int a[3]; char *p = 0; c ? a : \"xy\"; }", true},
        {"{ int c = 1; int a[3]; int *p = 0; c ? a : p; }", false},
        {"{ int c = 1; int a[3]; void *p = 0; c ? a : p; }", false},
    };
    expectWarnings(cases, "Suspicious pointer conversion");
}

// A non-zero integer constant that a branch of ?: makes an address warns,
// whichever branch it is.
TEST_F(FrontParser, ConditionalIntegerConstantMadeAnAddressWarns)
{
    const WarningCase cases[] = {
        {"{ int c = 1; char *p = 0; c ? p : 5; }", true},
        {"{ int c = 1; char *p = 0; c ? 5 : p; }", true},
        {"{ int c = 1; char *p = 0; c ? p : 0; }", false},
        {"{ int c = 1; char *p = 0; c ? 0 : p; }", false},
    };
    expectWarnings(cases, "Trying convert from");
}

// A function whose locals need a frame block ends in the block's release;
// whether flow reaches that end decides the warning as it does without one.
TEST_F(FrontParser, FlowReachesTheEndOfAFunctionWithAFrame)
{
    const WarningCase cases[] = {
        {"int f(int x) { int a[4]; if (x) return a[0]; }", true},
        {"int f(int x) { int a[4]; while (x) { return a[0]; } }", true},
        {"int f() { int a[4]; a[0] = 1; }", true},
        {"int f(int x) { int a[4]; a[0] = x; return a[0]; }", false},
        {"int f(int x) { int a[4]; if (x) return 1; else return a[0]; }", false},
        {"void f(int x) { int a[4]; if (x) return; a[0] = 1; }", false},
    };
    expectWarnings(cases, "Flow reaches end of non-void function `f'");
}

// Flow that leaves a switch without a matching case, or a loop by its
// break, at the very end of a function returns from it like any other end.
TEST_F(FrontParser, FlowThatLeavesASwitchOrALoopAtTheEndReturns)
{
    const struct {
        const char* text;
        const char* taken;     // a call that returns inside
        const char* leaving;   // a call whose flow reaches the end
    } cases[] = {
        {"int f(int x) { switch (x) { case 1: return 10; } }", "f(1);", "f(2);"},
        {"int f(int x) { switch (x) { case 1: return 10; case 2: return 20; } }", "f(2);", "f(3);"},
        {"int f(int x) { do { if (x) break; return 10; } while (0); }", "f(0);", "f(1);"},
    };
    for (const auto& c : cases) {
        ProgramRun run = compileUnit(c.text, "unitA");
        ASSERT_TRUE(run.compiled) << c.text << "\n" << run.messages;
        EXPECT_NE(run.messages.find("Flow reaches end of non-void function `f'"), std::string::npos)
            << c.text << "\n" << run.messages;
        EXPECT_EQ(unitInt(c.taken) % 10, 0) << c.text;
        ProgramRun left = compileUnit(std::string(c.leaving) + " 7;");
        EXPECT_TRUE(left.compiled) << c.text;
        EXPECT_EQ(left.messages, "") << c.text;
        EXPECT_EQ(resultInt(), 7) << c.text;
        forgetUnit("unitA");
    }
}

// A const structure at file level is read from its block; neither it, its
// members nor a member reached through a pointer to a const structure may
// be assigned.
TEST_F(FrontParser, ConstStructuresAtFileLevelAreReadButNotWritten)
{
    EXPECT_EQ(unitInt("struct S { int a; int b; }; const struct S cs = {1, 2}; struct S t; t = cs;"
                      " cs.b * 10 + t.a;"),
              21);
    forgetUnit("front");
    EXPECT_EQ(unitInt("typedef struct { int a; } T; const T ct = {4}; const T *p = &ct; ct.a + p->a;"), 8);
    forgetUnit("front");
    const MessageCase cases[] = {
        {"struct S { int a; } s; const struct S *cp = &s; cp->a = 1;", "Illegal assignment operation", true},
        {"struct S { int a; } t; const struct S cs = {1}; cs = t;", "Illegal assignment operation", true},
        {"struct S { int a; }; const struct S cs = {1}; cs.a = 2;", "Illegal assignment operation", true},
    };
    expectMessages(cases);
}

// A name read but never declared has one symbol for all its mentions: a
// member name, a parameter name, a label or an extraneous name in a type
// name that shares it with an outer declarator, expression or read-ahead
// token leaves it to them; a unit that is kept leaves none behind.
TEST_F(FrontParser, ANameSharedByItsMentionsOutlivesEachOfThem)
{
    const MessageCase cases[] = {
        {"o[(int o", "extraneous identifier `o'", true},
        {"o[(int o) 1];", "extraneous identifier `o'", true},
        {"int(int f f", "Expected", true},
        {"int f(struct s { int f; } a);", "", false},
        {"int g(int (*h)(int g));", "", false},
        {"struct T { int o; } t; o[t.o];", "Must have pointer", true},
        {"o[sizeof(struct { int o; })];", "Must have pointer", true},
        {"int k() { l: return l; }", "Undeclared identifier l", true},
        {"int m() { goto n; n: return n; }", "Undeclared identifier n", true},
    };
    expectMessages(cases);
    ASSERT_TRUE(compileUnit("struct U { int member; } u; int p(int parameter); u.member = 1;").compiled);
    for (const char* name : {"member", "parameter"})
        EXPECT_EQ(lookupSymbol(name, kNameSpaceIdentifiers), nullptr) << name;
}

// After every failing unit the environment is as it was: the same tracked
// bytes, no symbol left, and a good unit compiles and runs as before.
TEST_F(FrontParser, EveryFailedUnitRollsBack)
{
    const char* bad[] = {
        "int leaked; int leakedArray[100]; 5 / 0;",
        "int leaked(int a) { return a; } int leaked2() { return undefinedName; }",
        "struct leakedTag { int a; }; struct leakedTag leaked = { 1 }; extern int e;",
        "#define LEAKED 1\nint leaked = LEAKED; #error stop\n",
        "int leaked[3] = {1, 2, 3}; char leakedText[] = \"text\"; int x = ;",
        "int leaked; { int a[10]; a[0] = leaked; } syntax error here",
        "int leaked; 0&&",
        "enum leakedEnum { LEAKED_A, LEAKED_B }; int leaked = LEAKED_B; 1 +;",
        "typedef int leakedType; leakedType leaked; leaked = (leakedType) 2; }",
        "int leaked; int an_identifier_of_seventy_characters_is_longer_than_the_lexer_takes_12345;",
        "int leaked; char *leakedText = \"open",
        "int leaked;\n#if 1\nint leaked2;\n",
        "#define LEAKED 1\n#include \"no/such/file.h\"\n",
        "struct leakedTag { int a : 2; }; int leaked(void) { return 0; }",
        "struct leakedTag { struct Other *o; int (*f)(struct leakedTag *); };"
        " struct Other { struct leakedTag *t; struct { struct Other *up; } in; }; 5 / 0;",
        "int leaked(int a) { static int leakedArray[50]; return a; } int leaked2(void) { return 1 % 0; }",
    };
    Unchanged unchanged("#ifdef LEAKED\nthe macro survived\n#endif\n"
                        "{ int i, t = 0; for (i = 0; i < 5; i++) t += i * i; t; }");
    for (const char* text : bad) {
        ProgramRun run = compileUnit(text);
        EXPECT_FALSE(run.compiled) << text;
        for (const char* name : {"leaked", "leakedArray", "leakedText", "leaked2", "LEAKED_B", "leakedType"}) {
            SymbolEntry* s = lookupSymbol(name, kNameSpaceIdentifiers);
            EXPECT_TRUE(!s || symbolKind(s) == 364) << text << ": " << name;
        }
        EXPECT_EQ(lookupSymbol("leakedTag", kNameSpaceTags), nullptr) << text;
        unchanged.check(text);
    }
}

// Structures and function types that reach one another go with the last
// symbol that names them (the leak checker of the sanitized build sees
// what stays).
TEST_F(FrontParser, TypesThatReachEachOtherGoWithTheirUnit)
{
    ASSERT_TRUE(compileUnit("struct Ring { struct Link *next; }; struct Link { struct Ring *ring;"
                            " struct { struct Link *up; } inner; int (*visit)(struct Ring *); };"
                            "struct Ring r; struct Link l; l.ring = &r; r.next = &l;",
                            "unitA")
                    .compiled);
    forgetUnit("unitA");
    EXPECT_EQ(lookupSymbol("Ring", kNameSpaceTags), nullptr);
}

// A failing unit that changes symbols it did not make (redefines a
// function, defines another unit's prototype, redeclares a variable with
// an initialiser or an array with another size) leaves them as they were.
TEST_F(FrontParser, AFailedUnitLeavesEarlierSymbolsAsTheyWere)
{
    ASSERT_TRUE(compileUnit("int f() { return 1; } int g(int v); int counter = 7;"
                            "int arr[4] = {1, 2, 3, 4};",
                            "unitA")
                    .compiled);
    const std::string probe = "f() * 1000 + counter * 10 + arr[3];";
    Unchanged unchanged(probe, 1074);
    struct Case {
        const char* text;
        const char* unit;
    } bad[] = {
        {"int f() { return 2; } 5 / 0;", "unitA"},
        {"int f(int x) { char s[] = \"lit\"; return x; } 5 / 0;", "unitA"},
        {"int g(int v) { return v; } 5 / 0;", "unitA"},
        {"int g(int v) { return \"two\"[v]; } 5 / 0;", "unitB"},
        {"int counter = 9; 5 / 0;", "unitA"},
        {"int arr[8]; 5 / 0;", "unitA"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(compileUnit(c.text, c.unit).compiled) << c.text;
        unchanged.check(c.text);
        SymbolEntry* g = lookupSymbol("g", kNameSpaceIdentifiers);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(symbolKind(g), 21) << c.text;
        EXPECT_STREQ(g->unit, "unitA") << c.text;
    }
    // Kept units still change them.
    ASSERT_TRUE(compileUnit("int f() { return 3; }", "unitA").compiled);
    EXPECT_EQ(unitInt(probe), 3074);
}

// What a function's code uses (its literals, initialiser images and static
// aggregates) goes with the function; literals outside functions are
// pooled, one copy for every unit.
TEST_F(FrontParser, AFunctionOwnsWhatItsCodeUses)
{
    compileUnit("5 / 0;");
    uint64_t bytes = interp->memory.totals.bytes;
    const char* owner = "int owner(int k) { static int counts[64]; int a[] = {1, 2, 3};"
                        " char *s = \"a literal of the function\"; counts[k]++; return s[k] + a[k] + counts[k]; }";
    ASSERT_TRUE(compileUnit(owner, "unitA").compiled);
    EXPECT_EQ(unitInt("owner(1) + owner(1);"), (' ' + 2 + 1) + (' ' + 2 + 2));
    uint64_t defined = interp->memory.totals.bytes;
    // A redefinition lets go of what the earlier code used.
    ASSERT_TRUE(compileUnit("int owner(int k) { return k; }", "unitA").compiled);
    EXPECT_LT(interp->memory.totals.bytes, defined);
    ASSERT_TRUE(compileUnit(owner, "unitA").compiled);
    EXPECT_EQ(interp->memory.totals.bytes, defined);
    forgetUnit("unitA");
    compileUnit("5 / 0;");
    EXPECT_EQ(interp->memory.totals.bytes, bytes);

    ASSERT_TRUE(compileUnit("char *first = \"pooled text\";", "unitA").compiled);
    ASSERT_TRUE(compileUnit("char *second; second = \"pooled text\";", "unitB").compiled);
    EXPECT_EQ(unitInt("first == second;"), 1);
}

// The temporaries of one declaration's initialiser are given back after
// it: three declarations initialised from structure results share one
// temporary cell and one temporary frame area.
TEST_F(FrontParser, DeclarationsGiveTheirTemporariesBack)
{
    ProgramRun run = compileUnit("struct P { int a[10]; };\n"
                                 "struct P mk(int v) { struct P p; p.a[0] = v; return p; }\n"
                                 "int f() { int a = mk(1).a[0]; int b = mk(2).a[0]; int c = mk(3).a[0];"
                                 " return a * 100 + b * 10 + c; }",
                                 "unitA");
    ASSERT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(unitInt("f();"), 123);
    SymbolEntry* f = lookupSymbol("f", kNameSpaceIdentifiers);
    ASSERT_TRUE(f && f->code && f->code->count > 2);
    // a, b, c, one temporary and the frame block's cell; a frame of one P.
    EXPECT_EQ(f->code->code[0].opcode, op::RESERVE_LOCALS);
    EXPECT_EQ(f->code->code[0].operand.i, 5);
    EXPECT_EQ(f->code->code[1].opcode, op::CONST_I);
    EXPECT_EQ(f->code->code[1].operand.i, 40);
}

// A host built-in that compiles nestedText as part of "unitA" while
// another unit runs.
std::string nestedText;
Value* compileNested(Value* result)
{
    compileTextAs(nestedText.c_str(), "unitA");
    result->i = 0;
    return result;
}

// A unit compiled while another one runs gives back only its own changes
// when it fails.
TEST_F(FrontParser, ANestedFailedUnitGivesBackOnlyItsOwnChanges)
{
    ensureInterpreter();
    nestedText = "int f() { return 3; } 5 / 0;";
    registerBuiltin("compileFailing", compileNested);
    ASSERT_TRUE(compileUnit("int f() { return 1; }", "unitA").compiled);
    ProgramRun outer = compileUnit("int f() { return 2; } compileFailing(); f();", "unitA");
    EXPECT_TRUE(outer.compiled) << outer.messages;
    EXPECT_EQ(resultInt(), 2);
    EXPECT_EQ(unitInt("f();"), 2);
}

// A built-in that redefines the function running it and that function's
// caller: both run their old code to its end (the machine holds it while
// it runs; the sanitizers see any early free), and the next call finds
// the new definitions.
TEST_F(FrontParser, FunctionsRedefinedWhileTheyRunEndTheirCalls)
{
    ensureInterpreter();
    nestedText = "int f() { return 30; } int g() { return 40; }";
    registerBuiltin("redefineRunning", compileNested);
    ASSERT_TRUE(compileUnit("int f() { int k = 1; redefineRunning(); return k + 2; }"
                            " int g() { int r = f(); return r * 10 + 1; }",
                            "unitA")
                    .compiled);
    EXPECT_EQ(unitInt("g();"), 31);
    EXPECT_EQ(unitInt("g();"), 40);
    EXPECT_EQ(unitInt("f();"), 30);
}

// A tag or an enumeration constant declared inside a member list belongs
// to the scope of the structure around it: it outlasts the blocks that
// close after it.
TEST_F(FrontParser, TagsInsideMemberListsBelongToTheEnclosingScope)
{
    EXPECT_EQ(unitInt("struct Outer { struct Inner { int a; } in; enum { RED = 4 } colour; };"
                      "int later() { return 0; } struct Inner y; y.a = RED; y.a + later();"),
              4);
    EXPECT_EQ(unitInt("int f() { struct Box { struct Lid { char c; } lid; } b; struct Lid l;"
                      " { int inner = 1; } l.c = 3; b.lid = l; return b.lid.c; } f();"),
              3);
    EXPECT_EQ(unitInt("struct Later; struct Holder { struct Later { int v; } later; } h = {{5}}; h.later.v;"), 5);
}

// The host publishes a word of the script space with the at sign; reads
// and writes go through that address.
// A pointer inside a global aggregate may be initialised with the address
// of a global, as a global pointer may.
TEST_F(FrontParser, GlobalAggregatesHoldAddressesOfGlobals)
{
    ProgramRun run = compileUnit(
        "int g = 5, h = 7; int ga[3] = {1, 2, 3};\n"
        "int *tab[2] = { &g, &h };\n"
        "struct PS { int *p; int n; int *unsafe u; } ps = { &h, 2, &g };\n"
        "int *rows[1] = { ga };\n");
    ASSERT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(unitInt("*tab[0] * 1000 + *tab[1] * 100 + *ps.p * 10 + *ps.u;"), 5775);
    EXPECT_EQ(unitInt("rows[0][2];"), 3);
    // The address keeps its object's range.
    ProgramRun outside = compileUnit("int k; int *over[1] = { &k }; over[0][1];");
    EXPECT_NE(outside.messages.find("READ attempted beyond allowed access area"), std::string::npos)
        << outside.messages;
}

// A global aggregate defined again at the same level, in its unit or in a
// later compile of that unit, holds what the new initialiser gives it and
// zero elsewhere, not what the earlier definition left.
TEST_F(FrontParser, AnAggregateDefinedAgainHoldsOnlyItsNewInitialiser)
{
    const struct {
        const char* first;
        const char* again;
        const char* probe;
        int result;
    } cases[] = {
        {"int ra[3] = {1, 2, 3};", "int ra[3] = {4};", "ra[0] * 100 + ra[1] * 10 + ra[2];", 400},
        {"struct RS { int x, y; } rs = {1, 2};", "struct RS rs = {5};", "rs.x * 10 + rs.y;", 50},
        {"char rt[8] = \"abcdefg\";", "char rt[8] = \"xy\";", "rt[0] + rt[2] + rt[6];", 'x'},
        {"int rm[2][2] = {{1, 2}, {3, 4}};", "int rm[2][2] = {{5}, {6}};", "rm[0][1] * 10 + rm[1][1];", 0},
    };
    for (const auto& c : cases) {
        ProgramRun one = compileUnit(std::string(c.first) + c.again, "again");
        ASSERT_TRUE(one.compiled) << c.again << one.messages;
        EXPECT_EQ(unitInt(c.probe), c.result) << "in one unit: " << c.again;
        ASSERT_TRUE(compileUnit(c.first, "again").compiled) << c.first;
        ASSERT_TRUE(compileUnit(c.again, "again").compiled) << c.again;
        EXPECT_EQ(unitInt(c.probe), c.result) << "in the unit compiled again: " << c.again;
        forgetUnit("again");
    }
}

TEST_F(FrontParser, AtSignBindsAVariableToAnAddress)
{
    ensureInterpreter();
    uint32_t saved = vekMaxGameMem();
    std::string declaration = "unsigned long limitWord @ " + std::to_string(vekMaxGameMemAddress()) + ";";
    ASSERT_TRUE(compileUnit(declaration).compiled);
    EXPECT_EQ(uint32_t(unitInt("limitWord;")), saved);
    unitInt("limitWord = 12345; 0;");
    EXPECT_EQ(vekMaxGameMem(), 12345u);
    setVekMaxGameMem(saved);
    // A local, in a function or a block, holds the address from its
    // declaration on; a static one in a function holds it from the start.
    const std::string address = std::to_string(vekMaxGameMemAddress());
    for (const std::string& local :
         {"int boundIn() { unsigned long w @ " + address + "; return w; } boundIn();",
          "int boundStatic() { static unsigned long w @ " + address + "; return w; } boundStatic();",
          "{ int before = 1; unsigned long w @ " + address + "; w; }"}) {
        ProgramRun run = compileUnit(local, "unitB");
        EXPECT_TRUE(run.compiled) << local << "\n" << run.messages;
        EXPECT_EQ(run.messages, "") << local;
        EXPECT_EQ(uint32_t(resultInt()), saved) << local;
        forgetUnit("unitB");
    }
    // The address of a global object binds a variable to that object.
    ProgramRun alias = compileUnit("int target7 = 5; int alias7 @ &target7; int targets8[2];"
                                   "int aliases8[2] @ targets8; alias7 = 6; aliases8[1] = 3;"
                                   "target7 * 10 + targets8[1];",
                                   "unitB");
    EXPECT_TRUE(alias.compiled) << alias.messages;
    EXPECT_EQ(alias.messages, "");
    EXPECT_EQ(resultInt(), 63);
    forgetUnit("unitB");
    // A bound array reaches its own elements only.
    std::string array = "unsigned long limitWords[1] @ " + std::to_string(vekMaxGameMemAddress()) + ";";
    ASSERT_TRUE(compileUnit(array, "unitA").compiled);
    EXPECT_EQ(uint32_t(unitInt("limitWords[0];")), saved);
    ProgramRun past = compileUnit("limitWords[1];");
    EXPECT_NE(past.messages.find("READ attempted beyond allowed access area"), std::string::npos) << past.messages;
    // So does a local one, also with frame arrays declared after it.
    ProgramRun local = compileUnit("int boundLocal() { unsigned long w[1] @ " + address +
                                       "; int after[2]; after[0] = 1; return w[1]; }"
                                       "boundLocal();",
                                   "unitB");
    EXPECT_NE(local.messages.find("READ attempted beyond allowed access area"), std::string::npos)
        << local.messages;
}

TEST_F(FrontParser, UnitsShareFunctionsAndHideStatics)
{
    ProgramRun a = compileUnit("static int hidden = 4; int shared(int v) { return v + hidden; }", "unitA");
    ASSERT_TRUE(a.compiled) << a.messages;
    EXPECT_EQ(unitInt("shared(1);"), 5);
    ProgramRun b = compileUnit("hidden;", "unitB");
    EXPECT_FALSE(b.compiled);
    EXPECT_EQ(unitInt("int shared(int v); shared(10);"), 14);
    // The prototype left the function with its unit.
    forgetUnit("front");
    EXPECT_EQ(unitInt("shared(2);"), 6);
    ProgramRun redefinition = compileUnit("int shared(int v) { return 0; }", "unitB");
    EXPECT_FALSE(redefinition.compiled);
    // A prototype in one unit is taken over by the unit that defines it.
    ASSERT_TRUE(compileUnit("int later(int v); int useLater(int v) { return later(v) + 1; }", "unitA").compiled);
    ASSERT_TRUE(compileUnit("int later(int v) { return v * 3; }", "unitB").compiled);
    EXPECT_EQ(unitInt("useLater(4);"), 13);
}

}  // namespace

namespace {

// An end-of-input byte stops the parse before the text ends; the next unit
// must not read the text of the one before, which is gone by then.
TEST_F(FrontParser, AnEndOfInputByteEndsItsUnitOnly)
{
    compileUnit("int early = 1;\xff\xff_0\n*");
    EXPECT_EQ(unitInt("2 + 3;"), 5);
}

}  // namespace
