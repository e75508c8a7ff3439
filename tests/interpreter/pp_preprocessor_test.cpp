/*
 * Feeds small source texts to the script preprocessor and checks the lines that come out, the
 * messages reported and the frontFailed flag. Most cases go through preprocess(), which takes a
 * whole text as one unit; a few drive pushText(), getPreprocessedLine() and the macro table
 * directly. Macros, messages and the flag are state shared by successive compiles, so the tables
 * call TearDown() and SetUp() after each row, and cases that compile several times in a row clear
 * messages or flag by hand. The include cases add a temporary game folder on disk, made before
 * each case and removed after it.
 */
#include "tests/interpreter/front_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "interpreter/front/front_state.h"
#include "interpreter/vm/script_paths.h"

namespace {

using Lines = std::vector<std::string>;

class Preprocessor : public FrontTest {};

TEST_F(Preprocessor, MacroExpansionTable)
{
    // Directive lines give no output, so a row expects just the text after its definitions. A
    // macro's own name is not expanded again inside its result: with f(x) as f(x)+1, the argument
    // f(f(1)) becomes f(f(1)+1)+1 and stops there, and the two G calls around it add two pairs of
    // parentheses. A block comment counts as one blank, which is why x and y end up three spaces
    // apart.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#define F( a , b ) a+b\nF(1,2)", "1+2"},
        {"#define G(xy) x\nG(5)", "x"},
        {"#define S(x) #x\nS(say \"hi\")", "\"say \\\"hi\\\"\""},
        {"#define P(a,b) a##b\nP(x,y)", "xy"},
        {"#define P2(a,b) a ## b\nP2(x, y)", "xy"},
        {"#define P3(a,b) a ## b\nP3(x , y) P3( x\t, y )", "xy xy"},
        {"#define f(x) x+1\nf(f(1))", "1+1+1"},
        {"#define r r+1\nr", "r+1"},
        {"#define r r+1\n#define G(x) x\nG(r) G(G(r))", "r+1 r+1"},
        {"#define f(x) f(x)+1\n#define G(x) (x)\nG(f(2)) G(G(f(f(1))))", "(f(2)+1) ((f(f(1)+1)+1))"},
        {"#define ID(x) x\nID(f) (ID(4))", "f (4)"},
        {"#define M(x) N(M(x))\n#define N(y) y\n#define G(x) N\nM(1) G(1) (G(2)(3))", "M(1) 3"},
        {"#define E\n[E]", "[ ]"},
        {"#define Z() 42\nZ()", "42"},
        {"#define K 1\n\"K\" K 'K'", "\"K\" 1 'K'"},
        {"#define L 9\n0x1L 1L 2e5", "0x1L 1L 2e5"},
        {"#define ID(x) x\nID(\n  3)", "3"},
        {"#define M(x) \"Ol\xE1 \" x\nM(\"z\")", "\"Ol\xE1 \" \"z\""},
        // Every byte of a literal stays, whatever the expansion around it.
        {"#define r r+1\n#define S(x) #x\n#define G(x) x\nG(r \"\x01" "b\") S('\x01" "c') \"\x01" "d\"",
         "r+1 \"\x01" "b\" \"'\x01" "c'\" \"\x01" "d\""},
        {"#define OBJ ## \nOBJ", "##"},
        {"a \\\nb", "a b"},
        {"x /* one\ntwo */ y", "x   y"},
        {"// only a comment\nz", "z"},
        {"// continued \\\nstill comment\nw", "w"},
        {"/* open to the end", ""},
        {"\tint\tx;", "int\tx;"},
        {":rm f // keep", ":rm f // keep"},
    };
    for (const Case& c : cases) {
        Lines lines = preprocess(c.text);
        std::string joined;
        // No row expects a bar, so a row that wrongly gives two lines with text fails on the
        // separator instead of passing as one run of text.
        for (const std::string& l : lines) joined += (joined.empty() ? "" : "|") + l;
        EXPECT_EQ(joined, c.expected) << c.text;
        EXPECT_FALSE(frontFailed) << c.text << "\n" << allMessages();
        // Rows reuse names with other bodies, such as f as x+1 and later as f(x)+1. Without a
        // fresh start the second would be a re-declaration error.
        TearDown();
        SetUp();
    }
}

TEST_F(Preprocessor, ConditionalExpressionTable)
{
    // The rows pin precedence, grouping and integer types. 10 - 2 - 3 must group from the left,
    // (10 - 2) - 3 = 5, since the other way gives 11. In -1 < 0u the -1 turns into the largest
    // unsigned value, so the test is false. '\377' equals -1 because character constants are
    // signed, and an undefined name counts as 0.
    struct Case {
        const char* condition;
        bool taken;
    } cases[] = {
        {"10 - 2 - 3 == 5", true},  {"(6 ^ 3) == 5", true},   {"(6 & 3) == 2", true},  {"'\\n' == 10", true},
        {"UNDEFINED", false},       {"UNDEFINED == 0", true}, {"defined ONE", true},   {"defined(ONE)", true},
        {"defined ( TWO )", false}, {"!defined TWO", true},   {"ONE + 1 == 2", true},  {"2 + 3 * 4 == 14", true},
        {"1 << 4 == 16", true},     {"-1 < 0", true},         {"-1 < 0u", false},      {"0xFFFFFFFF > 0", true},
        {"7 / 2 == 3", true},       {"-7 % 3 == -1", true},   {"1 || 0 && 0", true},   {"~0 == -1", true},
        {"010 == 8", true},         {"'\\x41' == 65", true},  {"'\\101' == 65", true}, {"'\\377' == -1", true},
        {"'\\'' == 39", true},
    };
    for (const Case& c : cases) {
        // Just ONE is defined, so TWO and UNDEFINED are unknown names in each row. Both branches
        // hold text, so exactly one line must come out whichever is taken.
        std::string text = "#define ONE 1\n#if " + std::string(c.condition) + "\nyes\n#else\nno\n#endif";
        Lines lines = preprocess(text);
        // Must stop the test here on failure, as the next check reads lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.condition;
        EXPECT_EQ(lines[0], c.taken ? "yes" : "no") << c.condition;
        EXPECT_FALSE(frontFailed) << c.condition << "\n" << allMessages();
        TearDown();
        SetUp();
    }
}

TEST_F(Preprocessor, ConditionalGroups)
{
    // Directives inside a skipped group are still paired up: the inner #else and #endif belong to
    // #if 1, so c stays skipped and the last #else answers the outer #if 0.
    EXPECT_EQ(preprocess("#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#else\nd\n#endif"), Lines{"d"});
    // Once a branch has been taken, a later #elif is passed over even though its condition is
    // true.
    EXPECT_EQ(preprocess("#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif"), Lines{"b"});
    EXPECT_EQ(preprocess("#ifdef NOPE\na\n#endif\n#ifndef NOPE\nb\n#endif"), Lines{"b"});
    // A group nested in a branch skipped after an earlier branch was taken
    // neither ends nor turns off that skipping.
    EXPECT_EQ(preprocess("#if 1\na\n#elif 1\n#if 0\n#endif\nb\n#else\nc\n#endif\nd"), (Lines{"a", "d"}));
    EXPECT_EQ(preprocess("#if 1\na\n#elif 1\n#if 0\n#else\nb\n#elif 1\nc\n#endif\n#endif"), Lines{"a"});
    // An #elif outside any group has no effect: its text is not evaluated.
    EXPECT_EQ(preprocess("#elif\nx\n#elif 1/0\ny"), (Lines{"x", "y"}));
    EXPECT_FALSE(frontFailed) << allMessages();
}

TEST_F(Preprocessor, DirectiveErrors)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"#if 0\n#bogus\n#endif", "undefined or invalid # directive"},
        {"#else", "Unmatched #else"},
        {"#endif", "Unmatched #endif"},
        {"#if 1\nx", "Error: line 2: unterminated `#if' conditional"},
        {"#if 1\nx\n", "Error: line 2: unterminated `#if' conditional"},
        {"#define A 1\n#define A 1\n#define A 2", "Re-declaration of macro A"},
        {"#define F(x) x\nF(1,2)", "Macro syntax error"},
        {"#if 1/0\n#endif", "Illegal division by zero"},
        {"#if\n#endif", "empty '#if' directive"},
        {"#define", "empty '#define' directive"},
        {"#include", "empty '#include' directive"},
        {"#include \"no/such/file.h\"", "failed to open include file no/such/file.h"},
        {"#error stop here", "Error: line 1: stop here"},
        {"#define B(x) ## x", "macro definition begins with ##"},
        {"#define C(x) x ##", "macro definition ends with ##"},
        {"#define D(x) \"x", "Missing end \" in macro token sequence"},
        {"#ifdef 9\n#endif", "Illegal macro identifier"},
        {"#if sizeof(int)\n#endif", "Illegal sizeof operator"},
        {"\"open", "unbalanced \""},
        {"#if '\\x100'\n#endif", "Illegal character hex value"},
        {"#if '\\400'\n#endif", "Illegal character octal value"},
        {"#if '\\?'\n#endif", "Illegal character escape sequence `\\?'"},
    };
    for (const Case& c : cases) {
        // The output lines are dropped on purpose: a row is judged by the flag and the message
        // alone.
        preprocess(c.text);
        EXPECT_TRUE(frontFailed) << c.text;
        EXPECT_TRUE(mentions(c.message)) << c.text << "\n" << allMessages();
        TearDown();
        SetUp();
    }
}

TEST_F(Preprocessor, FirstDefinitionStaysInForce)
{
    // The third definition is reported as an error, yet A still expands to 1, so a refused
    // definition must not touch the stored body.
    EXPECT_EQ(preprocess("#define A 1\n#define A 1\n#define A 2\nA"), Lines{"1"});
}

TEST_F(Preprocessor, UndefAndHostDefinitions)
{
    // The text up to the equals sign is the name and the rest the body. A name alone, like FLAG
    // below, gets the body 1.
    defineMacroFromString("true=1");
    defineMacroFromString("FLAG");
    // After #undef the name is ordinary text again and passes through unchanged.
    EXPECT_EQ(preprocess("true FLAG\n#undef true\ntrue"), (Lines{"1 1", "true"}));
}

TEST_F(Preprocessor, SpecialMacros)
{
    // The empty first line gives no output line but is still counted, hence __LINE__ is 2. Text
    // compiled this way goes by the unit name STRING.
    Lines lines = preprocess("\n__LINE__ __FILE__\n__DATE__ __TIME__");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2 \"STRING\"");
    // Date and time change from run to run, so just the length is compared: 13 characters for the
    // quoted date, a space and 10 for the quoted time, 24 in all.
    EXPECT_EQ(lines[1].size(), std::string("\"Dec 15 2026\" \"10:00:00\"").size());
}

TEST_F(Preprocessor, PointerPragmasPersistAcrossCompiles)
{
    preprocess("#pragma push_unsafeptr");
    EXPECT_EQ(frontState().preprocessor.defaultPointerSafety, 0);
    TearDown();
    SetUp();
    // Unlike macros, the pointer setting must survive the end of one compile and the start of the
    // next.
    EXPECT_EQ(frontState().preprocessor.defaultPointerSafety, 0);
    // There is one pop more than there was a push, and the setting must still end at 1. This also
    // leaves the shared setting at 1 for the cases that follow.
    preprocess("#pragma pop_ptr\n#pragma pop_ptr");
    EXPECT_EQ(frontState().preprocessor.defaultPointerSafety, 1);
    preprocess("#pragma something else");
    EXPECT_TRUE(mentions("Warning: Unrecognised pragma (something else): STRING line  1"));
    EXPECT_FALSE(frontFailed);
}

// A folder with the game's folder inside: "<root>/game".
class PreprocessorIncludes : public Preprocessor {
protected:
    void SetUp() override
    {
        Preprocessor::SetUp();
        // A folder of this process's own: ctest runs the cases side by side.
        root = ::testing::TempDir() + "pp_include." + std::to_string(getpid());
        // Clears what an earlier process with the same id may have left behind, then makes both
        // folders in one go.
        ASSERT_EQ(std::system(("rm -rf " + root + " && mkdir -p " + root + "/game").c_str()), 0);
        setScriptHomeDirectory(root + "/game");
    }
    void TearDown() override
    {
        setScriptHomeDirectory("");
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not stop the rest of the teardown.
        std::filesystem::remove_all(root, ignored);
        Preprocessor::TearDown();
    }
    // The parent of the game's folder: a file written straight into it lies outside the game, one
    // under /game inside.
    std::string root;
};

TEST_F(PreprocessorIncludes, AngleBracketsNeedADirectoryAndConditionalsCarryOver)
{
    // The header leaves its #if open on purpose; the including text has to close it.
    std::ofstream(root + "/game/inner.h") << "#define INNER 7\n#if 1\ninside\n";
    preprocess("#include <inner.h>");
    EXPECT_TRUE(mentions("failed to open include file inner.h")) << allMessages();
    // The failure above was expected and would otherwise still be set at the check after the
    // second compile.
    frontFailed = false;
    // The header lies in the game's folder itself and not in a folder called headers: angle
    // brackets need some directory to be listed, but the file is still found by its name in the
    // game's folder.
    addIncludeDirectory("headers");
    Lines lines = preprocess("#include <inner.h>\nINNER\n#endif\nafter");
    EXPECT_EQ(lines, (Lines{"inside", "7", "after"}));
    EXPECT_FALSE(frontFailed) << allMessages();
    // Returns 1 when the directory was listed and 0 when it was not, so the second call shows that
    // it is gone.
    EXPECT_EQ(removeIncludeDirectory("headers"), 1);
    EXPECT_EQ(removeIncludeDirectory("headers"), 0);
}

// Only a regular file is included: a folder of that name does not open
// (a FIFO would hold the compile for ever).
TEST_F(PreprocessorIncludes, AFolderIsNoIncludeFile)
{
    // On Linux a folder can be opened for reading and fails only when it is read, so a successful
    // open alone does not prove that there is a file.
    ASSERT_EQ(mkdir((root + "/game/parts.h").c_str(), 0700), 0);
    preprocess("#include \"parts.h\"\nafter");
    EXPECT_TRUE(mentions("failed to open include file parts.h")) << allMessages();
}

// Every name an include gives leads to its file-name part in the game's
// folder, never to a file outside it.
TEST_F(PreprocessorIncludes, NamesNeverLeaveTheGamesFolder)
{
    // x.h exists in both places with different text, so the output tells which one was read. y.h
    // exists only outside, so including it must fail.
    std::ofstream(root + "/x.h") << "outside\n";
    std::ofstream(root + "/y.h") << "outside\n";
    std::ofstream(root + "/game/x.h") << "inside\n";
    // Even listing the outer folder as an include directory must not make its files reachable.
    addIncludeDirectory(root.c_str());
    const struct {
        std::string directive;
        const char* line;  // null: the include fails
    } cases[] = {
        {"#include \"../x.h\"", "inside"},
        {"#include \"" + root + "/x.h\"", "inside"},
        {"#include <../x.h>", "inside"},
        {"#include <x.h>", "inside"},
        {"#define OUTSIDE " + root + "/x.h\n#include OUTSIDE", "inside"},
        {"#include \"../y.h\"", nullptr},
        {"#include \"" + root + "/y.h\"", nullptr},
        {"#include <y.h>", nullptr},
        {"#include \"..\"", nullptr},
        {"#include \"" + root + "/game/\"", nullptr},
    };
    for (const auto& c : cases) {
        // Cleared by hand, because a TearDown() here would delete the files that the next rows
        // need.
        frontMessages.clear();
        frontFailed = false;
        Lines lines = preprocess(c.directive);
        if (c.line) {
            EXPECT_EQ(lines, Lines{c.line}) << c.directive;
            EXPECT_FALSE(frontFailed) << c.directive << allMessages();
        } else {
            EXPECT_TRUE(mentions("failed to open include file")) << c.directive << allMessages();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "outside"), 0) << c.directive;
        }
    }
    removeIncludeDirectory(root.c_str());
}

TEST_F(Preprocessor, RollbackDropsUnitMacrosAndInput)
{
    int before = macroCount();
    pushText("#define ROLLED 1\nROLLED\nmore\n");
    // Asking for one line runs the #define before it, so the macro is in the table while the line
    // with "more" is still unread.
    getPreprocessedLine();
    EXPECT_EQ(macroCount(), before + 1);
    rollbackPreprocessor(before, 0);
    EXPECT_EQ(macroCount(), before);
    // The unread rest of the pushed text must go as well, or the next compile would begin with it.
    EXPECT_TRUE(atBottomUnit());
    EXPECT_EQ(lookupMacro("ROLLED"), -1);
}

TEST_F(Preprocessor, RemoveUnitMacros)
{
    preprocess("#define UNIT_ONE 1\n#define UNIT_TWO 2");
    removeUnitMacros("STRING");
    EXPECT_EQ(lookupMacro("UNIT_ONE"), -1);
    EXPECT_EQ(lookupMacro("UNIT_TWO"), -1);
    // Built-in macros do not belong to the unit and must stay. lookupMacro() gives -1 for an
    // unknown name, otherwise a value from 0 up.
    EXPECT_GE(lookupMacro("__STDC__"), 0);
}

TEST_F(Preprocessor, HostileInputStaysBounded)
{
    // Calls nested 300 deep. Nothing is checked on the result: the point is that the compile comes
    // back.
    std::string deep = "#define I(x) x\n";
    for (int i = 0; i < 300; i++) deep += "I(";
    deep += "1";
    for (int i = 0; i < 300; i++) deep += ")";
    preprocess(deep);
    // A macro with 200 parameters must be refused with a message.
    std::string many = "#define M(";
    for (int i = 0; i < 200; i++) many += (i ? ",p" : "p") + std::to_string(i);
    preprocess(many + ") p0");
    EXPECT_TRUE(mentions("Illegal macro definition"));
    // An overlong directive name, parentheses never closed and an open character constant, then a
    // call without its end: these too need only return.
    preprocess("#" + std::string(100, 'd') + "\n#if ((((((1\n#endif\n#if 'x\n#endif");
    preprocess("#define U(x) x\nU(1");
    std::string doubling;
    // Each name turns into two of the next, so D0 would grow to 2 to the power of 40 copies of D40
    // if nothing stopped it.
    for (int i = 0; i < 40; i++)
        doubling +=
            "#define D" + std::to_string(i) + " D" + std::to_string(i + 1) + " D" + std::to_string(i + 1) + "\n";
    frontMessages.clear();
    Lines lines = preprocess(doubling + "D0");
    ASSERT_EQ(lines.size(), 1u);
    // The bound is 2097152 characters, twice the limit named in the message, which leaves room for
    // text present before the limit was hit.
    EXPECT_LE(lines[0].size(), size_t(2 << 20));
    EXPECT_TRUE(mentions("Macro expansion too long: more than 1048576 characters added to one line"));

    // Half a million characters passed along a chain of macros, on line
    // after line: every link reads them again, twice.
    std::string chain;
    // Eighteen doublings make H0 stand for 262144 copies of H18, which is then handed through the
    // macros C0 to C24.
    for (int i = 0; i < 18; i++)
        chain += "#define H" + std::to_string(i) + " H" + std::to_string(i + 1) + " H" + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 24; i++) chain += "#define C" + std::to_string(i) + "(x) C" + std::to_string(i + 1) + "(x)\n";
    frontMessages.clear();
    preprocess(chain + "#define C24(x) x\nC0(H0)\nC0(H0)\nC0(H0)\nC0(H0)");
    EXPECT_TRUE(mentions("Macro expansion too deep: macros read more than"));
    // The next unit starts with its own allowance.
    frontMessages.clear();
    // Each W doubles its argument, so three of them make 1 into eight ones. A limit still used up
    // by the compile before would cut this short.
    lines = preprocess("#define W(x) x x\nW(W(W(1)))");
    EXPECT_EQ(lines, Lines{"1 1 1 1 1 1 1 1"}) << allMessages();
}

}  // namespace
