// The prototype collection: the headers of the functions a unit defines,
// collected while the host supplies a collection and the game controller
// allows it.
#include "interpreter/front/prototypes.h"
#include "interpreter/front/front_state.h"
#include "tests/support/front_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compiles small units while a recording collection is installed and compares the headers that
// arrive with the expected texts. The fixture installs the collection and the probe before each
// test and takes both out afterwards, since the interpreter's front state lives outside the
// fixture. The probe reads a file-level flag, so a test switches collecting on or off without
// installing anything again.
struct Headers : PrototypeCollection {
    std::vector<std::string> texts;
    void addPrototype(const char* text) override { texts.push_back(text); }
};

bool allowed = true;
bool probeAllowed()
{
    return allowed;
}

class Prototypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureInterpreter();
        setPrototypeCollection(&headers);
        frontState().prototypesCollectable = probeAllowed;
        allowed = true;
    }
    void TearDown() override
    {
        setPrototypeCollection(nullptr);
        frontState().prototypesCollectable = nullptr;
        forgetUnit("global");
        forgetUnit("again");
    }
    Headers headers;
};

// Three function definitions stand among things that must yield no header: a macro, a plain
// variable, a static local and a prototype declared inside a body.
const char* globalCode = "#define SCALE 3\n"
                         "int add(int a,\n"
                         "        int b)\n"
                         "{ return a + b; }\n"
                         "int plain = 4;\n"
                         "static char *name(void) { static char n[] = \"x\"; return n; }\n"
                         "int scaled(int v) { int inner(int); return v * SCALE; }\n";

TEST_F(Prototypes, DefinitionsLeaveTheirHeaders)
{
    ProgramRun run = compileUnit(globalCode, "global");
    ASSERT_TRUE(run.compiled) << run.messages;
    // The line break between parameters survives but the indentation after it does not, and the
    // body gives way to a semicolon.
    EXPECT_EQ(headers.texts,
              (std::vector<std::string>{"int add(int a,\nint b);", "static char *name(void);", "int scaled(int v);"}));
    // The headers compile again on their own.
    std::string all;
    for (const std::string& text : headers.texts) all += text + "\n";
    forgetUnit("global");
    EXPECT_TRUE(compileUnit(all, "again").compiled);
}

TEST_F(Prototypes, NothingIsCollectedInAGameOrForLongHeaders)
{
    allowed = false;
    ASSERT_TRUE(compileUnit(globalCode, "global").compiled);
    EXPECT_TRUE(headers.texts.empty());
    allowed = true;
    forgetUnit("global");
    std::string parameters = "int p0";
    for (int k = 1; k < 40; k++) parameters += ", int p" + std::to_string(k);
    // The list is 6 + 9 * 8 + 30 * 9 = 348 characters long. Only the long header is dropped; the
    // short f in the same unit still arrives.
    ASSERT_GT(parameters.size(), 255u);
    ASSERT_TRUE(compileUnit("int wide(" + parameters + ") { return 1; } int f(void) { return 2; }", "global").compiled);
    EXPECT_EQ(headers.texts, std::vector<std::string>{"int f(void);"});
    setPrototypeCollection(nullptr);
    headers.texts.clear();
    forgetUnit("global");
    ASSERT_TRUE(compileUnit(globalCode, "global").compiled);
    EXPECT_TRUE(headers.texts.empty());
}

}  // namespace
