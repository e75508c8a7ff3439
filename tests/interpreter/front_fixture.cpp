/*
 * Gives each front-end test a fresh interpreter session and gathers its messages. SetUp points the
 * session's hooks at recorders that fill frontMessages and frontFailed, and TearDown undoes the
 * test's macros before it resets the session. Tests push text and read back lines or messages.
 */
#include "tests/interpreter/front_fixture.h"
#include "interpreter/vm/state.h"

std::vector<std::string> frontMessages;
bool frontFailed = false;

namespace {

void recordError(const char* text)
{
    frontFailed = true;
    frontMessages.push_back(std::string("Error: ") + text);
}

void recordWarning(const char* text)
{
    frontMessages.push_back(std::string("Warning: ") + text);
}

void recordFailure()
{
    frontFailed = true;
}

void recordText(const char* text)
{
    frontMessages.push_back(text);
}

}  // namespace

void FrontTest::SetUp()
{
    resetInterpreterSession();
    interp->frontHooks.reportError = recordError;
    interp->frontHooks.reportWarning = recordWarning;
    interp->frontHooks.failUnit = recordFailure;
    interp->frontHooks.sendText = recordText;
    // Cleared before initPreprocessor, so whatever that call reports stays visible to the test.
    frontMessages.clear();
    frontFailed = false;
    initPreprocessor();
    macroCheckpoint_ = macroCount();
}

void FrontTest::TearDown()
{
    rollbackPreprocessor(macroCheckpoint_, 0);
    resetInterpreterSession();
}

void FrontTest::pushText(const std::string& text)
{
    // A std::list never moves its elements, so the pointer passed on stays valid when later texts
    // are pushed.
    texts_.push_back(text);
    pushTextUnit(texts_.back().c_str(), texts_.back().size(), "STRING");
}

std::vector<std::string> FrontTest::preprocess(const std::string& text)
{
    pushText(text);
    std::vector<std::string> lines;
    // The bound ends the loop even if the end-of-input byte never comes.
    for (int guard = 0; guard < 10000; guard++) {
        std::string line = getPreprocessedLine();
        // The end byte may follow text on the last line, which is kept without it; empty lines are
        // dropped, so an index is not a line number.
        bool last = !line.empty() && line.back() == '\xFF';
        if (last) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        if (last) break;
    }
    return lines;
}

std::string FrontTest::allMessages() const
{
    std::string all;
    for (const std::string& m : frontMessages) all += m + "\n";
    return all;
}
