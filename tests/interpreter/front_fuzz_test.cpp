// A short deterministic fuzzing run of the front end: the corpus programs
// mutated byte by byte and token by token, and random token soup, never
// hurt the host.
#include "tests/support/front_fuzz.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, not a failure, and the mutation loop then
// leaves that seed empty.
std::string corpusText(const char* name)
{
    std::ifstream in(std::string(VEK_CORPUS_DIR) + "/" + name + ".c", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Passes the length with the bytes, so zero bytes made by a mutation do not cut the text short.
void fuzz(const std::string& text)
{
    fuzzScriptOnce(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Picks are taken modulo the number of entries, so adding or removing one changes the texts that
// the fixed seed produces. Some entries carry their own line end, because a directive runs to the
// end of its line.
const char* const pieces[] = {
    "int",     "char",       "struct",
    "union",   "enum",       "{",
    "}",       "(",          ")",
    "[",       "]",          ";",
    ",",       "*",          "&",
    "=",       "+=",         "++",
    "--",      "->",         ".",
    "?",       ":",          "x",
    "y",       "f",          "0",
    "1",       "2147483647", "1.5",
    "'a'",     "\"s\"",      "#define M(a) a##a\n",
    "#if 1\n", "#endif\n",   "return",
    "if",      "else",       "switch",
    "case",    "default",    "break",
    "sizeof",  "typedef",    "static",
    "unsafe",  "safe",       "...",
    "@",       "0x10",       "/*",
    "*/",      "//",         "\\\n",
    "#",       "##",         "__setjmp",
    "\n",      " ",          "\t",
    "\xE1",
};

TEST(FrontFuzz, MutatedProgramsAndTokenSoupNeverHurtTheHost)
{
    // A fixed seed makes a build produce the same texts on each run, so a failure can be repeated.
    std::mt19937 random(8);
    std::vector<std::string> seeds;
    for (const char* name : {"preprocessor", "declarations", "expressions", "control_flow", "structs_unions",
                             "pointers_arrays", "function_pointers", "recursion"})
        seeds.push_back(corpusText(name));
    for (int round = 0; round < 240; round++) {
        // 240 rounds over eight seeds give 30 mutated copies of each program, each starting from
        // the unchanged text.
        std::string text = seeds[size_t(round) % seeds.size()];
        int edits = 1 + int(random() % 6);
        // Edits build on one another, and an erase can empty the text; the check then stops the
        // loop before the modulo by size would divide by zero.
        for (int k = 0; k < edits && !text.empty(); k++) {
            size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = char(random() % 256); break;
            // Removes one to eight bytes; erase stops at the end of the text by itself.
            case 1: text.erase(at, 1 + random() % 8); break;
            case 2: text.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]); break;
            // Repeats up to 39 bytes of the text at another place. The start is below the size, so
            // substr cannot throw, and it returns a copy, so the insert does not read what it is
            // changing.
            default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
            }
        }
        fuzz(text);
    }
    for (int round = 0; round < 200; round++) {
        std::string text;
        int length = 1 + int(random() % 60);
        // The space keeps neighbouring pieces apart: two "=" pieces stay two tokens, while an
        // insert in the loop above may join its neighbours.
        for (int k = 0; k < length; k++)
            text += std::string(pieces[random() % (sizeof pieces / sizeof pieces[0])]) + " ";
        fuzz(text);
    }
    // Reaching this line is the check; a crash or a hang on the way is the failure.
    SUCCEED();
}

TEST(FrontFuzz, DeepNestingIsRefusedNotOverflowed)
{
    // Each opener is repeated 20000 times, enough to exhaust the host's stack if every level cost
    // a recursive call without a limit. The nest is tried as program text and again as an #if
    // condition.
    for (const std::string& open : {std::string("("), std::string("{"), std::string("!"), std::string("-"),
                                    std::string("*"), std::string("int (")}) {
        std::string text;
        for (int k = 0; k < 20000; k++) text += open;
        fuzz(text + "1;");
        fuzz("#if " + text + "1\n#endif\n");
    }
    SUCCEED();
}

TEST(FrontFuzz, EdgeTexts)
{
    // Inputs cut off in the middle of a construct, and declarations at the limits. With four-byte
    // ints, int a[2147483647][2] would need 17179869176 bytes, more than 32 bits can hold.
    for (const char* text : {"",
                             "\xFF",
                             "int",
                             "int x",
                             "struct",
                             "{",
                             "}",
                             "(((((",
                             "#if",
                             "#define",
                             "\"",
                             "'",
                             "/*",
                             "a = = = ;",
                             "int f(",
                             "int f() {",
                             "x[",
                             "sizeof(",
                             "struct A { struct A *n; }; struct B { struct B *n; }; struct A a; struct B b; a = b;",
                             "int a[2147483647][2];",
                             "char c[0x7fffffff];",
                             "int f(int,...);f(1,2,3,4);",
                             "int (*(*p)[3])(int);",
                             "enum { A = 1 / 0 };",
                             "int x = sizeof(struct Q);",
                             "int g(int \nint g(int m, int n) { return 0; }",
                             "int h(int (*q)(int h));",
                             "int printf { return 0; }",
                             "union { union (; int; } u = {\""})
        fuzz(text);
    SUCCEED();
}

}  // namespace
