// Captures the front end's messages and feeds it texts, for the tests of
// the preprocessor, the lexer and the types.
#pragma once
#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <list>
#include <vector>

// Every text the front end sent (errors as "Error: <text>", warnings as
// "Warning: <text>") and whether the unit failed.
extern std::vector<std::string> frontMessages;
extern bool frontFailed;

class FrontTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Preprocesses a text and gives its lines (the end-of-input byte cut).
    std::vector<std::string> preprocess(const std::string& text);
    std::string allMessages() const;
    bool mentions(const std::string& part) const { return allMessages().find(part) != std::string::npos; }
    // Pushes a text as the unit to read (kept alive by the fixture).
    void pushText(const std::string& text);

private:
    int macroCheckpoint_ = 0;
    std::list<std::string> texts_;
};
