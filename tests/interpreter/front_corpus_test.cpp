// Whole programs of the corpus, one per feature family, run through the
// test driver; each program's output is compared with its .out file.
#include "tests/support/front_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string corpusPath(const std::string& name)
{
    return std::string(VEK_CORPUS_DIR) + "/" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Corpus : public ::testing::TestWithParam<const char*> {};

TEST_P(Corpus, ProgramPrintsExpectedOutput)
{
    std::string name = GetParam();
    std::string source = readFile(corpusPath(name + ".c"));
    ASSERT_FALSE(source.empty()) << name;
    ProgramRun run = runProgram(source);
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, readFile(corpusPath(name + ".out"))) << run.messages;
}

INSTANTIATE_TEST_SUITE_P(Families, Corpus,
                         ::testing::Values("preprocessor", "declarations", "expressions", "control_flow",
                                           "structs_unions", "pointers_arrays", "function_pointers", "recursion",
                                           "nonlocal_jumps"));

}  // namespace
