#include "tests/interpreter/front_driver.h"

#include <gtest/gtest.h>

namespace {

TEST(FrontProgram, HelloWorld) {
    ProgramRun run = runProgram("int main() { printf(\"hello %d\\n\", 42); return 0; }");
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, "hello 42\n") << run.messages;
}

} // namespace
