#include "tests/support/front_driver.h"

#include <gtest/gtest.h>

namespace {

TEST(FrontProgram, HelloWorld) {
    ProgramRun run = runProgram("int main() { printf(\"hello %d\\n\", 42); return 0; }");
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, "hello 42\n") << run.messages;
}

} // namespace

namespace {

// Whitespace between tokens may be tabs, as in text typed in the editor;
// inside a string a tab stays a tab.
TEST(FrontProgram, TabsSeparateTokens) {
    ProgramRun run = runProgram("int\tmain()\t{\tint\tx\t=\t3;\tprintf(\"%d\t\\n\",\tx);\treturn\t0;\t}");
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, "3\t\n") << run.messages;
}

} // namespace
