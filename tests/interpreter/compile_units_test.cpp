// Whole units through the compile entry points: kept in full or rolled back
// in full, also when they are compiled while a script runs.
#include <cstring>
#include <string>

#include "tests/interpreter/assembler.h"
#include "tests/interpreter/fake_front_end.h"
#include "interpreter/vm/state.h"

namespace {

// Compiles units written as one command per line, with the fake front end installed for the length
// of each test. Tests look at three things afterwards: the messages, the names that find can still
// see, and a footprint of what the interpreter holds.
class CompileUnitsTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        FakeFrontEnd::install();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the fake front end is gone before the base
        // fixture takes its state down.
        FakeFrontEnd::uninstall();
        VmTest::TearDown();
    }
    // Looks a name up the way a script would, by compiling a unit that uses it, and gives null
    // when that unit cannot see it. Each call is therefore a compile of its own: take footprints
    // and compare messages before calling it.
    static SymbolEntry* find(const char* name)
    {
        compileText((std::string("use ") + name).c_str());
        return FakeFrontEnd::found;
    }

    // A refusal of the memory limit while no unit compiles; gives what it
    // reported.
    static std::string hitTheLimitOutsideACompile()
    {
        messages().clear();
        // The probe answers true only around this one request of 0xF0000000 bytes, about 3.75 GiB,
        // and is cleared at once so that later allocations do not meet it.
        interpreterSettings().gameModeProbe = [] { return true; };
        trackedFree(trackedAlloc(0xF0000000u, 0));
        interpreterSettings().gameModeProbe = nullptr;
        // The text is copied before the log is cleared, so the caller's next check sees only its
        // own messages. It is empty when the refusal was silent.
        std::string reported = messages();
        messages().clear();
        return reported;
    }

    // What a unit may leave behind.
    struct Footprint {
        uint64_t bytes;
        uint32_t liveItems;
        size_t pool;
        int32_t unitNames;
        uint32_t localTop;
        // EXPECT_EQ compares footprints through this. A new field has to be added here as well, or
        // a change in it goes unnoticed.
        bool operator==(const Footprint& o) const
        {
            return bytes == o.bytes && liveItems == o.liveItems && pool == o.pool && unitNames == o.unitNames &&
                   localTop == o.localTop;
        }
    };
    static Footprint footprint()
    {
        // The values are matched to the fields by position, so their order must follow the struct.
        return {interp->memory.totals.bytes, interp->memory.totals.liveItems, interp->env->stringPool.size(),
                unitNameCount(), interp->env->locals.top};
    }
};

TEST_F(CompileUnitsTest, AnEmptyUnitRunsItsHalt)
{
    // A value other than 0 is put in first, so that the 0.0 below can only come from running the
    // empty unit.
    interp->vm.resultRegister.d = 3.0;
    EXPECT_TRUE(compileText(""));
    EXPECT_EQ(resultDouble(), 0.0);
    // With no name declared, the checkpoint's serial is still exactly one past the counter.
    EXPECT_EQ(interp->compile.unitCheckpoint.symbolSerial, interp->symbols.serialCounter + 1);
}

TEST_F(CompileUnitsTest, AFailedUnitLeavesNothingBehind)
{
    compileText("int keep\nstring kept");  // the names and literals a unit may share
    freeVmStacks();                        // a rollback frees the idle stacks too
    Footprint before = footprint();
    uint32_t serialBefore = interp->symbols.serialCounter;
    // The unit takes a name, a literal and a block before it fails, so the rollback has something
    // of each kind to undo. Only the first of its two errors is reported.
    EXPECT_FALSE(compileText("int gone\nstring dropped\nalloc 1000\nerror\nerror"));
    EXPECT_EQ(messages(), "Error line 4: Syntax error\n");
    EXPECT_EQ(interp->messages.errorFlag, 0);
    // Compared before the first find, which compiles a unit and could change the numbers.
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(find("gone"), nullptr);
    EXPECT_NE(find("keep"), nullptr);
    EXPECT_GT(interp->symbols.serialCounter, serialBefore);  // serials only grow
}

TEST_F(CompileUnitsTest, WarningsAfterAnErrorAreStillSent)
{
    // The first error silences later errors but not later warnings, and a warning alone does not
    // fail a unit.
    EXPECT_FALSE(compileText("error\nwarning"));
    EXPECT_EQ(messages(), "Error line 1: Syntax error\nWarning line 2: Careful\n");
    messages().clear();
    EXPECT_TRUE(compileText("warning"));
    EXPECT_EQ(messages(), "Warning line 1: Careful\n");
}

TEST_F(CompileUnitsTest, StaticNamesAreHiddenFromOtherUnits)
{
    // The same unit finds its static name; a unit under another name does not. The hidden flag
    // tells this case apart from a name that does not exist.
    ASSERT_TRUE(compileTextAs("static secret\nuse secret", "A"));
    EXPECT_NE(FakeFrontEnd::found, nullptr);
    EXPECT_EQ(find("secret"), nullptr);
    EXPECT_TRUE(FakeFrontEnd::hidden);
    removeUnitSymbols("A");
}

TEST_F(CompileUnitsTest, LiteralsAreSharedAcrossUnits)
{
    compileText("string shared");
    ScriptAddress first = FakeFrontEnd::lastString;
    compileTextAs("string shared", "other");
    // Both units have different names, yet the second gets the address of the first one's literal,
    // not a copy.
    EXPECT_EQ(FakeFrontEnd::lastString, first);
    EXPECT_STREQ(interp->space.at<char>(first), "shared");
}

TEST_F(CompileUnitsTest, ABuiltinRedeclaredByAFailedUnitSurvivesBare)
{
    SymbolEntry* b = registerBuiltin("hostThing", [](Value* r) { return r; });
    // The failed unit touched an entry it did not create, so the rollback must keep that entry and
    // only take the redeclaration off: same pointer, host kind and script unit name as after
    // registration.
    EXPECT_FALSE(compileText("redeclare hostThing\nerror"));
    EXPECT_EQ(find("hostThing"), b);
    EXPECT_EQ(symbolKind(b), kKindHostBuiltin);
    EXPECT_EQ(b->unit, scriptUnitName());
}

TEST_F(CompileUnitsTest, TheUnitAfterARunTimeLimitErrorIsRolledBack)
{
    // The refusal leaves an error pending that no compile has dealt with. The next unit pays for
    // it, although its own text is fine, and with that the error is used up: the same text
    // compiles the second time.
    hitTheLimitOutsideACompile();
    EXPECT_FALSE(compileText("int innocent"));
    EXPECT_EQ(find("innocent"), nullptr);
    EXPECT_TRUE(compileText("int innocent"));
    EXPECT_NE(find("innocent"), nullptr);
}

TEST_F(CompileUnitsTest, AUnitAfterARunTimeLimitErrorStillReportsItsOwnError)
{
    EXPECT_NE(hitTheLimitOutsideACompile(), "");
    EXPECT_FALSE(compileText("int innocent\nerror\nerror"));
    EXPECT_EQ(messages(), "Error line 2: Syntax error\n");
    // That error stays the last one reported until the next compile: a
    // refusal now is silent and fails nothing.
    EXPECT_EQ(hitTheLimitOutsideACompile(), "");
    EXPECT_TRUE(compileText("int innocent"));
}

TEST_F(CompileUnitsTest, RemovedUnitsGiveTheirCellsBack)
{
    ASSERT_TRUE(compileTextAs("int g1", "globals"));
    int32_t cell = find("g1")->value.i;
    removeUnitSymbols("globals");
    EXPECT_EQ(find("g1"), nullptr);
    ASSERT_TRUE(compileText("int g2"));
    // g2 gets the very cell g1 had, so repeated loading and removing of units does not use up the
    // space for globals.
    EXPECT_EQ(find("g2")->value.i, cell);
}

TEST_F(CompileUnitsTest, AnArrayOutlivesItsNameButNotAFailedUnit)
{
    // Code of other units may still point into a removed array.
    ASSERT_TRUE(compileTextAs("array table 64", "globals"));
    ScriptAddress kept = FakeFrontEnd::lastArray;
    removeUnitSymbols("globals");
    EXPECT_TRUE(isTrackedScriptBlock(kept));

    // A rollback, unlike the removal of a unit, frees the array together with its name.
    EXPECT_FALSE(compileText("array scratch 64\nerror"));
    EXPECT_FALSE(isTrackedScriptBlock(FakeFrontEnd::lastArray));
}

TEST_F(CompileUnitsTest, CodeRunsAndGlobalsKeepTheirValues)
{
    ASSERT_TRUE(compileText("int counter\nset counter 41"));
    ASSERT_TRUE(compileText("result counter"));
    EXPECT_EQ(resultInt(), 41);
    // With this off a unit is compiled but not run: the call succeeds and counter keeps 41. It
    // must be on again before the next unit, which has to run to deliver its result.
    interpreterSettings().runImmediately = 0;
    EXPECT_TRUE(compileText("set counter 1"));
    interpreterSettings().runImmediately = 1;
    compileText("result counter");
    EXPECT_EQ(resultInt(), 41);
}

TEST_F(CompileUnitsTest, FormattedTextsAreCompiledWhole)
{
    // The last name stands behind 5000 blanks and ends in a formatted number, so last7 exists only
    // if the text was neither cut nor left unformatted.
    std::string padding(5000, ' ');
    ASSERT_TRUE(compileFormatted("int first\n%s\nint last%d", padding.c_str(), 7));
    EXPECT_NE(find("last7"), nullptr);
}

// Compiled from inside a running script: a unit that fails and one that
// runs code of its own.
std::string nestedText;
// Runs as a builtin, so this compile starts while the calling script is still in the middle of its
// own run. The answer, 1 or 0, goes back as the call's value.
Value* compileWrapper(Value* result)
{
    result->i = compileText(nestedText.c_str()) ? 1 : 0;
    return result;
}

TEST_F(CompileUnitsTest, ACompileDuringARunLeavesTheRunIntact)
{
    registerBuiltin("compileNow", compileWrapper);
    ASSERT_TRUE(compileText("int inner\nint outer"));
    for (const char* text : {"int extra\nerror", "set inner 3\nresult inner"}) {
        SCOPED_TRACE(text);
        nestedText = text;
        uint32_t top = interp->env->locals.top;
        // outer = 5 in a local, compile, then outer = local + compile's answer.
        Assembler a;
        // The 5 waits in a local across the call. If the nested compile or its run disturbed the
        // caller's locals or stack, the sum at the end would be wrong.
        a.op(op::RESERVE_LOCALS, 2).op(op::CONST_I, 5).op(op::STORE_VAR_I, 0, 1);
        a.op(op::GROW, 1).op(op::CONST_I, static_cast<int32_t>(find("compileNow")->value.u));
        a.pushInt(0).op(op::HOST_CALL, 0, 1);
        a.op(op::GROW, 1).op(op::LOAD_VAR_I, 0, 1).op(op::ADD_I).op(op::HALT);
        EXPECT_TRUE(run(a));
        bool compiled = text[0] == 's';
        // The unit with the error answers 0, giving 5 + 0; the one starting with "set" answers 1,
        // giving 5 + 1.
        EXPECT_EQ(resultInt(), compiled ? 6 : 5);
        EXPECT_EQ(interp->env->locals.top, top);
        // A rollback frees idle stacks, but those of the run around the nested unit are in use and
        // have to stay.
        EXPECT_NE(interp->vm.stacks[0], nullptr);
    }
}

// Compiles a good unit, then fails the run that called it.
Value* compileThenFail(Value* result)
{
    // The nested unit succeeds and is kept for the moment; the error comes only after it, and so
    // belongs to the unit outside.
    compileText("int nested");
    reportError("Run failed");
    return result;
}

TEST_F(CompileUnitsTest, AFailedUnitAroundANestedOneRollsBackToItsOwnCheckpoint)
{
    registerBuiltin("compileInside", compileThenFail);
    // Both names must go. If the nested compile left its own, later checkpoint in place, the
    // rollback would start from there and outerName would survive.
    EXPECT_FALSE(compileText("int outerName\ncall compileInside"));
    EXPECT_EQ(messages(), "Error line 0: Run failed\n");
    EXPECT_EQ(find("outerName"), nullptr);
    EXPECT_EQ(find("nested"), nullptr);
}

TEST_F(CompileUnitsTest, CapturedCodeHasOneOwner)
{
    // Declared before the capture starts, so that the captured code holds only the two commands of
    // the next unit.
    ASSERT_TRUE(compileText("int target"));
    startCodeCapture();
    // Captured code is not run here, so the 12 at the end can only come from running the taken
    // block.
    interpreterSettings().runImmediately = 0;
    ASSERT_TRUE(compileText("set target 12\nresult target"));
    interpreterSettings().runImmediately = 1;
    stopCodeCapture();
    CodeBlock taken;
    ASSERT_TRUE(takeCapturedCode(&taken));
    CodeBlock again;
    EXPECT_FALSE(takeCapturedCode(&again));  // nothing left to take
    ASSERT_GT(taken.count, 0);
    // The block ends in its own HALT and can therefore be run as it stands.
    EXPECT_EQ(taken.code[taken.count - 1].opcode, op::HALT);
    Assembler a;
    a.block = taken;
    EXPECT_TRUE(run(a));  // runs and frees it: the only owner
    EXPECT_EQ(resultInt(), 12);
}

TEST_F(CompileUnitsTest, RmReportsWhatItCannotRemove)
{
    compileText("int removable");
    rmName("removable");
    EXPECT_EQ(find("removable"), nullptr);
    rmName("neverDeclared");
    EXPECT_EQ(messages(), "Error line 0: Unknown identifier neverDeclared\n");
    // Both flags are cleared by hand, because an error that follows a reported one would be silent
    // and the next check would find no message.
    interp->messages.errorReportedFlag = interp->messages.errorFlag = 0;
    messages().clear();
    rmNumber(12);
    EXPECT_EQ(messages(), "Error line 0: Memory item 12 is not a leak\n\n");
}

TEST(StripControlCharsTest, OnlyPrintableBytesStayOutsideQuotes)
{
    // Outside quotes a tab becomes a blank, other control bytes and 0xE9 are dropped, and line
    // ends and 0xFF stay; inside quotes everything stays. In the last case the quote after the
    // backslash closes the text and the third opens another, so 0xE9 counts as quoted. The second
    // literal is split because the b would otherwise be read as part of the hex escape.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"int\tx;", "int x;"},
        {"a\x01\x7F"
         "b\r\n",
         "ab\r\n"},
        {"x = 1; // caf\xE9", "x = 1; // caf"},
        {"s = \"caf\xE9\t\";", "s = \"caf\xE9\t\";"},
        {"\xFF tail", "\xFF tail"},
        {"\"\\\"\" \xE9", "\"\\\"\" \xE9"},  // a backslash does not protect the quote
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        // The text is shortened in place and only the new length is returned; the string keeps its
        // old size, so just the first n bytes are compared.
        uint32_t n = stripControlChars(text.data(), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(std::string(text.data(), n), c.out);
    }
}

}  // namespace

namespace {

std::string includeLog;

// Replaces the include directory hooks with ones that write each call to includeLog, as "+path;",
// "-path;" or "list;". The log thus shows both that a switch reached its hook and the exact path
// it passed on.
class CommandSwitchTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        includeLog.clear();
        interp->frontEnd.addIncludeDirectory = [](const char* p) {
            includeLog += std::string("+") + p + ";";
            // The path "refused" plays a directory that cannot be added, which leads to the
            // warning.
            return std::strcmp(p, "refused") != 0;
        };
        interp->frontEnd.removeIncludeDirectory = [](const char* p) {
            includeLog += std::string("-") + p + ";";
            return true;
        };
        interp->frontEnd.listIncludeDirectories = [] { includeLog += "list;"; };
    }
    void TearDown() override
    {
        // Puts default hooks back, so that no later test writes to this log.
        interp->frontEnd = FrontEndHooks{};
        VmTest::TearDown();
    }
};

TEST_F(CommandSwitchTest, SwitchesReachTheIncludeDirectories)
{
    // A backslash keeps the character after it, a blank or another backslash, and the first bare
    // blank ends the path, so "rest" is dropped. An R without a path warns without calling the
    // hook. A missing or unknown switch letter is an error, not a warning.
    const struct {
        const char* text;
        const char* log;
        const char* message;
    } cases[] = {
        {"I /games/inc", "+/games/inc;", ""},
        {"I my\\ dir\\\\x rest", "+my dir\\x;", ""},
        {"R old", "-old;", ""},
        {"L", "list;", ""},
        {"I refused", "+refused;", "Warning line 0: Failed to add path\n"},
        {"R", "", "Warning line 0: Failed to remove path\n"},
        {"", "", "Error line 0: Expected command switch\n"},
        {"X path", "", "Error line 0: Unknown command switch\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        includeLog.clear();
        messages().clear();
        // Without this the error of one case would silence that of the next.
        interp->messages.errorReportedFlag = interp->messages.errorFlag = 0;
        commandSwitch(c.text);
        EXPECT_EQ(includeLog, c.log);
        EXPECT_EQ(messages(), c.message);
    }
}

}  // namespace
