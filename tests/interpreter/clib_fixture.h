// Whole C programs run with the script C library registered and declared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/front_driver.h"

// Registers the library and compiles its declarations (once per process).
void ensureScriptLibrary();

class ClibTest : public ::testing::Test {
protected:
    void SetUp() override { ensureScriptLibrary(); }
    // Runs a program (the library declared) and gives its printf output;
    // the sink's texts go to `messages`.
    std::string run(const std::string& program)
    {
        ProgramRun r = runProgram(program);
        EXPECT_TRUE(r.compiled) << r.messages;
        messages = r.messages;
        return r.output;
    }
    std::string messages;
};
