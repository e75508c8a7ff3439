// Scripts end to end on actors: compile, bind, run, apply.
#include "binding/global_code.h"
#include "interpreter/vm/symbols.h"
#include "runtime/events/action_table.h"
#include "runtime/events/actor_tables.h"
#include <SDL_mixer.h>
#include <cstdio>
#include "tools/writer/action_writer.h"
#include "tools/writer/script_writer.h"
#include "sprite/image.h"
#include "tests/binding/script_fixture.h"
#include "runtime/game/frame_tick.h"
#include <cmath>

namespace {

using Scripts = ScriptFixture;

// Bare names in a script are the event actor's own variables. The run must leave them in the
// actor's record and also move its image, so both are checked, and a second script then starts
// from the values the first one left.
TEST_F(Scripts, AScriptChangesItsEventActor)
{
    Actor* ball = actor("ball");
    Script* s = compile("x = 10; y = 20.5; r = 7; textNumber = 3;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    // The last argument is the collide actor; null means the event has none.
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 10);
    EXPECT_EQ(ball->vars->y, 20.5);
    // The image keeps fixed-point coordinates, so the expected values go through toFixed. These
    // two checks show that a run applies the record to the actor and does not merely change its
    // numbers.
    EXPECT_EQ(ball->GetImage()->Transform().x, toFixed(10));
    EXPECT_EQ(ball->GetImage()->Transform().y, toFixed(20.5));
    EXPECT_FALSE(ball->Has(ACTOR_IN_SCRIPT));
    // A second run sees what the first left.
    Script* more = compile("x = x + 1;");
    ASSERT_TRUE(Script::Execute(more, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 11);
}

TEST_F(Scripts, ConditionsAndStatements)
{
    // Each row gives the text, the x the actor has before the run, the verdict expected afterwards
    // and whether the text compiles. Only the text that is one whole comparison can yield 1;
    // statements leave a verdict of 0.
    const struct {
        const char* text;
        double x;
        int result;
        bool clean;
    } cases[] = {
        {"x > 100;", 150, 1, true},
        {"x > 100;", 50, 0, true},
        {"x = 100;", 0, 0, true},
        // Its first ';' is its last character and it holds '>': tried as a
        // condition, it fails and compiles as statements.
        {"if (x > 100) y = 5;", 150, 0, true},
        {"x = ;", 0, 0, false},
    };
    Actor* ball = actor("ball");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool clean = false;
        Script* s = compile(c.text, {}, &clean);
        EXPECT_EQ(clean, c.clean) << scriptState().output;
        EXPECT_EQ(s->compiled, c.clean);
        // One actor serves all rows, so x and y are set afresh. Without the zero in y, a 5 left by
        // another row could pass for the work of the "if" row.
        ball->vars->x = c.x;
        ball->vars->y = 0;
        // Execute gives false for a script that did not compile, so the expected return value is
        // the same flag as for the compile.
        EXPECT_EQ(Script::Execute(s, ball, nullptr), c.clean);
        if (!c.clean) continue;
        EXPECT_EQ(scriptConditionalResult(), c.result);
        // A reverse search that starts at position 0 can match only there, so this asks whether
        // the text begins with "if". With x at 150 the condition holds and the statement must have
        // set y.
        if (std::string(c.text).rfind("if", 0) == 0) {
            EXPECT_EQ(ball->vars->y, 5);
        }
    }
}

// The author's text begins a line: a first line that is a directive works,
// and messages and __LINE__ quote the author's own line numbers.
TEST_F(Scripts, AScriptsLinesAreItsAuthors)
{
    Actor* ball = actor("ball");
    Script* s = compile("#define N 3\nx = N;\ny = __LINE__;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 3);
    EXPECT_EQ(ball->vars->y, 3);

    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"x = ;", "Error line 1: "},
        {"x = 1;\n\ny = ;", "Error line 3: "},
        {"x = 1;\n#if\n#endif", "Error: line 2: empty '#if' directive"},
    };
    for (const auto& c : cases) {
        Script failing;
        failing.text = vekString(c.text);
        EXPECT_FALSE(Script::CompileFunction(&failing, failing.text, false, false));
        EXPECT_NE(scriptState().output.find(c.message), std::string::npos) << c.text << ": " << scriptState().output;
    }
}

TEST_F(Scripts, NamedActorsAreReadAndWritten)
{
    Actor* ball = actor("ball");
    Actor* paddle = actor("paddle");
    paddle->vars->x = 30;
    paddle->vars->xvelocity = 2.5;
    // The values were put in the record by hand, so they are applied to the actor before a script
    // reads them through its name.
    paddle->ApplyScriptVars(-1);
    Script* s = compile("x = paddle.x + paddle.xvelocity; paddle.y = 7;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    // The text mentions paddle three times, but the list holds each name once.
    ASSERT_EQ(s->referencedNames.Count(), 1);
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    // 30 + 2.5: the position and the velocity of the other actor are both read through its name.
    EXPECT_EQ(ball->vars->x, 32.5);
    EXPECT_EQ(paddle->vars->y, 7);
    // The actor a script names is applied after the run just as the event actor is, so its image
    // has moved too.
    EXPECT_EQ(paddle->GetImage()->Transform().y, toFixed(7));
}

TEST_F(Scripts, AMissingActorReadsZeroEveryRun)
{
    Actor* ball = actor("ball");
    // A stored script names an actor that does not exist.
    Script* s = compile("ghost.x = ghost.x + 5; x = ghost.x;", {"ghost"});
    ASSERT_TRUE(s->compiled) << scriptState().output;
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Script::Execute(s, ball, nullptr));
        // Each run must start with ghost.x at 0, giving 0 + 5. If the write of the first run
        // stayed in the placeholder, the second run would give 10.
        EXPECT_EQ(ball->vars->x, 5);
    }
}

// A script that names an actor after it is gone reaches the placeholder,
// never the records that actors made later were given in its place: for
// an actor that was alive, and for a template that never came alive.
TEST_F(Scripts, AGoneActorsNameReachesNoRecordOfAnother)
{
    Actor* ball = actor("ball");
    ball->Register();
    gameState.gameMode = 1;
    for (bool alive : {true, false}) {
        SCOPED_TRACE(alive ? "alive" : "template");
        Actor* gone = actor("gone");
        if (alive) gone->Register();
        // The script is compiled while the actor still exists, so the name is first bound to a
        // real record and has to be rebound when the actor is deleted.
        Script* s = compile("gone.x = 77; x = gone.y;");
        ASSERT_TRUE(s->compiled) << scriptState().output;
        delete gone;
        Actor* later = actor("later");
        // The later actor may be given the memory the gone one had. Its y of 5 is a marker: a name
        // still pointing at that memory would bring 5 into the ball's x instead of 0.
        later->vars->y = 5;
        ASSERT_TRUE(Script::Execute(s, ball, nullptr));
        EXPECT_EQ(ball->vars->x, 0);
        // An actor holds two records, vars and varsCopy, and a stray write could land in either,
        // so both are searched for the 77.
        EXPECT_NE(later->vars->x, 77);
        EXPECT_NE(later->varsCopy->x, 77);
        delete later;
    }
    // gameState outlives the test, so the mode is put back for the tests that follow.
    gameState.gameMode = 0;
}

// The names a script mentions are actor names: a clone name in a text
// names no actor, so the bare name stays the actor its name finds (the
// clone made last), never the clone the text names.
TEST_F(Scripts, AScriptReferencesActorNamesNotCloneNames)
{
    // Three actors share the name "ball". They are kept in the order they were made, because the
    // test depends on which one is last.
    std::vector<Actor*> balls;
    for (int i = 0; i < 3; ++i) {
        balls.push_back(actor("ball"));
        balls.back()->Register();
    }
    Actor* hero = actor("hero");
    for (const char* text :
         {"char *n = \"ball.0\"; ball.x = 5;", "char *p = \"ball.1\", *q = \"ball.0\"; ball.x = 5;"}) {
        SCOPED_TRACE(text);
        // All three start each text at 0, so the 5 found below was written by the script of this
        // round.
        for (Actor* b : balls) b->vars->x = 0;
        Script* s = compile(text);
        ASSERT_TRUE(s->compiled) << scriptState().output;
        // The clone names stand in string literals and add nothing to the list; the one entry
        // comes from ball.x.
        ASSERT_EQ(s->referencedNames.Count(), 1);
        EXPECT_STREQ(s->referencedNames.At(0).GetCharBuf(), "ball");
        ASSERT_TRUE(Script::Execute(s, hero, nullptr));
        EXPECT_EQ(balls[0]->vars->x, 0);
        EXPECT_EQ(balls[1]->vars->x, 0);
        EXPECT_EQ(balls[2]->vars->x, 5);
    }
}

// The same compiled script runs with and without a collide actor: the binding of collide is made
// for each run and not at compile time.
TEST_F(Scripts, CollideIsTheCollideActorOrNothing)
{
    Actor* ball = actor("ball");
    Actor* wall = actor("wall");
    wall->vars->x = 40;
    wall->ApplyScriptVars(-1);
    Script* s = compile("x = collide.x; collide.y = 3;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, wall));
    EXPECT_EQ(ball->vars->x, 40);
    EXPECT_EQ(wall->vars->y, 3);
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    // With no collide actor, collide.x reads as 0 and the assignment to collide.y does not stop
    // the run. The 40 of the previous run must not show through.
    EXPECT_EQ(ball->vars->x, 0);
}

TEST_F(Scripts, WidthIsRefreshedOnlyForScriptsThatNameIt)
{
    Actor* ball = actor("ball");
    // A width of 0 is wrong for this 8 by 8 actor on purpose. It stays 0 as long as no script asks
    // for the width, which shows when the refresh happens.
    ball->vars->width = 0;
    Script* other = compile("x = 1;");
    ASSERT_TRUE(Script::Execute(other, ball, nullptr));
    EXPECT_EQ(ball->vars->width, 0);
    Script* s = compile("x = width;");
    // Masking and comparing with the whole constant checks the size flag alone, whatever other
    // flags the compile has set for x.
    EXPECT_EQ(s->variableFlags & kUsesSize, kUsesSize);
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->width, 8);
    EXPECT_EQ(ball->vars->x, 8);
}

// Built-ins the next tests call in the middle of a run.
Script* innerScript = nullptr;
// A built-in receives nothing but the value for its result, so the script and actor to run are
// handed over in these globals. A test must set both before a script calls runInner, because the
// objects they point to belong to one test and end with it.
Actor* innerActor = nullptr;

// Runs a second script from within a running one, which is how the tests get a nested Execute. The
// 0 is there because a built-in has to return a value; scripts see the function declared as void.
Value* runInner(Value* r)
{
    Script::Execute(innerScript, innerActor, nullptr);
    return resultInt(r, 0);
}

Value* compileBroken(Value* r)
{
    // A unit that fails rolls back while the outer code runs.
    Script broken;
    // This text has its single ';' at the end and holds a '>', so it is tried as a condition and
    // then as statements, and fails both ways. The unit passed to compileText below adds a failure
    // that does not go through Script.
    broken.text = vekString("if (x > 1) y = ;");
    Script::Compile(&broken, false);
    compileText("int brokenUnit( { }");
    return resultInt(r, 0);
}

TEST_F(Scripts, ANestedRunPutsTheOuterBindingsBack)
{
    // Two steps make a built-in callable: registering gives the implementation, and the prototype
    // compiled next lets script text refer to it.
    registerBuiltin("runInner", runInner);
    compileText("void runInner(void);");
    Actor* ball = actor("ball");
    Actor* wall = actor("wall");
    Actor* other = actor("other");
    innerActor = other;
    innerScript = compile("x = 100; collide.x = 9;");
    // The outer script names the actor whose own script runs inside: what
    // it writes there after the inner run still reaches that actor.
    Script* outer =
        compile("double before = collide.x; x = 1; runInner(); x = x + 1; y = collide.x + before; other.y = 7;");
    ASSERT_TRUE(outer->compiled) << scriptState().output;
    wall->vars->x = 4;
    wall->ApplyScriptVars(-1);
    // Trace: before = 4 and x = 1, then the inner run sets other.x to 100. Back outside, x = 1 + 1
    // = 2 and y = 4 + 4 = 8, which holds only if x and collide mean ball and wall again.
    ASSERT_TRUE(Script::Execute(outer, ball, wall));
    EXPECT_EQ(ball->vars->x, 2);
    EXPECT_EQ(ball->vars->y, 8);
    EXPECT_EQ(other->vars->x, 100);
    EXPECT_EQ(other->GetImage()->Transform().y, toFixed(7));
    // The inner run has no collide actor, so its collide.x = 9 must not reach the wall that the
    // outer run collides with.
    EXPECT_EQ(wall->vars->x, 4);
}

TEST_F(Scripts, TheAuthorIsToldOnceWhyAScriptDoesNotCompileOrFaultsWhileItRuns)
{
    // Messages quote the function name, so these scripts are given one, which compile() does not
    // do. The script is returned uncompiled, letting the test capture what the compile prints; the
    // fixture's list owns it.
    auto named = [&](const char* name, const char* text) {
        scripts.emplace_back(new Script());
        scripts.back()->functionName = vekString(name);
        scripts.back()->text = vekString(text);
        return scripts.back().get();
    };
    registerBuiltin("runInner", runInner);
    compileText("void runInner(void);");
    Actor* ball = actor("ball");
    Script* broken = named("ex7", "x = 1;\ny = ;");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Script::Compile(broken, false));
    // The whole text is compared, so a second message for the same failure would break the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Script ex7 does not compile: Error line 2: Invalid assignment\n");

    // A fault ends the run; the same fault again is not told again. A
    // nested run's fault is its own script's.
    Script* faulty = named("ex8", "char b[4]; int i = 10; b[i] = 1; x = 5;");
    innerScript = named("ex9", "int *p = 0; *p = 1;");
    innerActor = actor("other");
    Script* outer = named("ex10", "runInner(); y = 3;");
    testing::internal::CaptureStderr();
    // The compiles happen inside the capture, so the final comparison also shows that a script
    // that compiles prints nothing.
    for (Script* s : {faulty, innerScript, outer}) ASSERT_TRUE(Script::Compile(s, false)) << s->text.GetCharBuf();
    // Execute still gives true when the script faults: it reports that the script ran, not that it
    // reached its end. The write to b[10] ends the run, so x = 5 is not reached.
    EXPECT_TRUE(Script::Execute(faulty, ball, nullptr));
    EXPECT_TRUE(Script::Execute(faulty, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 0);
    EXPECT_TRUE(Script::Execute(outer, ball, nullptr));
    // The fault in ex9 ends the inner run alone; ex10 goes on after runInner() and sets y.
    EXPECT_EQ(ball->vars->y, 3);
    // One line for two runs of ex8, and the fault inside ex10 is told under the name ex9.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Script ex8: WRITE attempted beyond allowed access area\n"
                                                      "Script ex9: WRITE error in invalid memory area\n");
}

// A script that faults on every run, as a Draw Actor script does each
// frame, leaves the interpreter's output as it found it.
TEST_F(Scripts, ARunsMessagesDoNotPileUpFromRunToRun)
{
    Actor* ball = actor("ball");
    // The script has two different faults in each run, a division by zero and a write outside b.
    Script* s = compile("int zero = 0; x = 7 / zero; { char b[2]; int i = 5; b[i] = 1; }");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    testing::internal::CaptureStderr();
    for (int run = 0; run < 50; ++run) ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    // Fifty runs give one line, about the first fault. The function name is read back from the
    // script because compile() sets none.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Script " + std::string(s->functionName.GetCharBuf()) +
                                                          ": Illegal division by zero\n");
    // A division by zero does not end the run: it leaves the left operand, 7, and the assignment
    // is still carried out.
    EXPECT_EQ(ball->vars->x, 7);
    EXPECT_EQ(scriptState().output, "");
}

TEST_F(Scripts, ACompileThatFailsMidRunLeavesTheRunningCodeWhole)
{
    registerBuiltin("compileBroken", compileBroken);
    compileText("void compileBroken(void);");
    Actor* ball = actor("ball");
    // The failing compiles happen in each pass of the loop, while the outer script's locals and
    // loop are live. If rolling back disturbed its code or variables the sum would be off: n = 0 +
    // 1 + 2 = 3, and x = 1.5 + 3 = 4.5.
    Script* s = compile("double a = 1.5; int i; int n = 0; for (i = 0; i < 3; i++) { compileBroken(); n = n + i; }"
                        " x = a + n;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 4.5);
}

TEST_F(Scripts, StoredScriptsOfEveryLayout)
{
    // Numbers in the stored layout are 16 bits, low byte first.
    auto u16 = [](std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    // A stored string is its 16-bit length followed by its characters, with no terminator.
    auto bytes = [&](std::vector<uint8_t>& b, const std::string& s) {
        u16(b, uint16_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    // A record of layout 1, built by hand: the name, a counted list of text lines, two further
    // counted lists whose contents do not show up in the script, and closing bytes. It comes to 56
    // bytes.
    std::vector<uint8_t> old;
    bytes(old, "12");
    u16(old, 2);
    bytes(old, "ball_x = 3");
    bytes(old, "y = 1");
    u16(old, 1);
    bytes(old, "ignored");
    old.insert(old.end(), {1, 2, 3, 4});
    u16(old, 1);
    bytes(old, "ignored");
    old.insert(old.end(), {0, 0, 0, 0, 0});
    // The record is offered cut at each length from 0 to 56 bytes. Load must fail for the first 56
    // of these and succeed only with the full record, so no field can be missing unnoticed.
    for (size_t cut = 0; cut <= old.size(); ++cut) {
        SDL_RWops* rw = SDL_RWFromConstMem(old.data(), int(cut));
        Script s;
        const bool ok = Script::Load(1, &s, rw);
        SDL_RWclose(rw);
        EXPECT_EQ(ok, cut == old.size()) << cut;
        if (!ok) continue;
        // The stored "12" gets the prefix "ex". In the text, ball_x becomes ball.x, and each
        // stored line is ended with ";" and a newline.
        EXPECT_STREQ(s.functionName.GetCharBuf(), "ex12");
        EXPECT_STREQ(s.text.GetCharBuf(), "ball.x = 3;\ny = 1;\n");
    }
}

TEST_F(Scripts, GlobalCodeUnitsCompileReplaceAndUnload)
{
    Actor* ball = actor("ball");
    ASSERT_TRUE(compileGlobalUnit(vekString("helpers"), vekString("double twice(double a) { return 2 * a; }")));
    Script* s = compile("x = twice(4);");
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_EQ(ball->vars->x, 8);
    // The unit again under its name: its function is replaced.
    ASSERT_TRUE(compileGlobalUnit(vekString("helpers"), vekString("double twice(double a) { return 3 * a; }")));
    // A new script is compiled after the replacement, and its call reaches the new body: 3 * 4 =
    // 12 where the old one gave 8.
    Script* again = compile("x = twice(4);");
    ASSERT_TRUE(Script::Execute(again, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 12);
    EXPECT_FALSE(compileGlobalUnit(vekString("bad"), vekString("int broken( {")));
    // A failed unit is remembered under its name, so the failure can be asked for after the
    // compile.
    EXPECT_TRUE(globalUnitFailed(vekString("bad")));
    // After unloading, twice is no longer known, so the same text that compiled before must now
    // fail.
    unloadAllGlobalCode();
    bool clean = true;
    compile("x = twice(4);", {}, &clean);
    EXPECT_FALSE(clean);
}

// The fused instructions in a function's code.
int fusedSlots(const char* function)
{
    // A name without a symbol or without code counts as 0, so a caller expecting 0 must first make
    // sure that the function compiled.
    const SymbolEntry* s = lookupSymbol(function, kNameSpaceIdentifiers);
    // The fused opcodes are numbered from LOAD_VAR_UP_GROW upwards, so one comparison per
    // instruction is enough to recognise them.
    int fused = 0;
    if (s && s->code)
        for (int32_t k = 0; k < s->code->count; ++k) fused += s->code->code[k].opcode >= op::LOAD_VAR_UP_GROW;
    return fused;
}

TEST_F(Scripts, GlobalCodeFunctionsAreOptimisedAndTheHostsOtherTextsAreNot)
{
    Actor* ball = actor("ball");
    ASSERT_TRUE(compileGlobalUnit(vekString("helpers"), vekString("int plusFive(int a) { return a + 5; }")));
    EXPECT_GT(fusedSlots("plusFive"), 0);
    Script* s = compile("x = plusFive(4);");
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_EQ(ball->vars->x, 9);
    // The same body as plusFive but compiled directly with compileText, so a difference in the
    // count comes from the way it was compiled and not from the code.
    ASSERT_TRUE(compileText("int plainFive(int a) { return a + 5; }"));
    EXPECT_EQ(fusedSlots("plainFive"), 0);
    // This function was not compiled as a named unit, so it is removed by its own name.
    removeSymbolIfDefined("plainFive");
    unloadAllGlobalCode();
}

TEST_F(Scripts, UserActorVariablesBelongToEachActor)
{
    // The number after each name is its type: 0 is a whole number, 1 a real number and 2 a text.
    setUserActorVariables({{"score", 0}, {"label", 2}, {"speed", 1}});
    Actor* ball = actor("ball");
    Actor* paddle = actor("paddle");
    EXPECT_GT(scriptState().blockSize, kActorRecordSize);
    // The assignment to paddle.score stores the size scripts see for an Actor, which has to agree
    // with the block size the host uses, extra variables included.
    Script* s = compile("score = score + 5; speed = 1.25; strcpy(label, \"hi\"); paddle.score = sizeof(Actor);");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    Script* read = compile("x = score; y = speed; textNumber = strlen(label);");
    ASSERT_TRUE(Script::Execute(read, ball, nullptr)) << scriptState().output;
    // Two runs add 5 each to the ball's score. The paddle's score is checked separately below and
    // must hold the size alone, untouched by those additions.
    EXPECT_EQ(ball->vars->x, 10);
    EXPECT_EQ(ball->vars->y, 1.25);
    EXPECT_EQ(ball->vars->textNumber, 2);
    ASSERT_TRUE(Script::Execute(read, paddle, nullptr));
    EXPECT_EQ(paddle->vars->x, double(scriptState().blockSize));
    // An empty list takes the extra variables away, and the record returns to its fixed size.
    setUserActorVariables({});
    EXPECT_EQ(scriptState().blockSize, kActorRecordSize);
}

// A name bound to the placeholder before the record changes size still
// reaches a placeholder after it, never a record an actor was given.
TEST_F(Scripts, ANameOfNoActorStaysAPlaceholderWhenTheRecordChangesSize)
{
    Actor* ball = actor("ball");
    Script* s = compile("ghost.x = 77; x = ghost.y;", {"ghost"});
    ASSERT_TRUE(s->compiled) << scriptState().output;
    // A game with a text variable, then one without: the record grows past
    // its block and shrinks back.
    setUserActorVariables({{"label", 2}});
    setUserActorVariables({});
    std::vector<Actor*> later;
    // Several actors are made so that memory given up by the resizing is likely to be handed to
    // one of them. Their y of 5 would show up in the ball's x if ghost still pointed there.
    for (int i = 0; i < 8; ++i) {
        later.push_back(actor("later"));
        later.back()->vars->y = 5;
    }
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 0);
    for (Actor* a : later) {
        EXPECT_NE(a->vars->x, 77);
        EXPECT_NE(a->varsCopy->x, 77);
    }
}

// A reset takes the game's actor variables away with the game.
TEST_F(Scripts, ResettingTheGameRemovesItsActorVariables)
{
    setUserActorVariables({{"score", 0}, {"label", 2}});
    // ClearGame must both undeclare the names and shrink the record; the checks below take the two
    // apart.
    game->ClearGame();
    EXPECT_FALSE(isGlobalDeclared("score"));
    EXPECT_FALSE(isGlobalDeclared("label"));
    EXPECT_EQ(scriptState().blockSize, kActorRecordSize);
    Actor* ball = actor("ball");
    // Declaring a local called score compiles now that the actor variable is gone, and
    // sizeof(Actor) shows that scripts see the fixed size again.
    Script* s = compile("double score = sizeof(Actor); x = score;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, double(kActorRecordSize));
}

// A name given twice is one variable, of the later type. Names the record
// or the language already holds are left out, each told on stderr: a field
// of the record, a keyword, a constant, and names scripts know (a host
// global, a built-in), which stay what they were.
TEST_F(Scripts, UserActorVariablesTakeOnlyNamesTheRecordCanHold)
{
    const std::vector<std::string> leftOut = {"x", "text", "while", "ENABLE", "frame", "strlen"};
    std::vector<stUserActorVar> vars = {{"hp", 0}, {"lives", 0}};
    for (const std::string& name : leftOut) vars.push_back({name, 1});
    // hp was listed first as type 0; this second entry turns it into type 1, which the additions
    // of 1.5 below depend on.
    vars.push_back({"hp", 1});
    testing::internal::CaptureStderr();
    setUserActorVariables(vars);
    const std::string told = testing::internal::GetCapturedStderr();
    for (const std::string& name : leftOut)
        EXPECT_NE(told.find("\"" + name + "\" left out: "), std::string::npos) << told;
    EXPECT_EQ(told.find("\"hp\""), std::string::npos) << told;
    EXPECT_EQ(told.find("\"lives\""), std::string::npos) << told;
    // 496 + 8 + 8 = 512: hp takes one place although it is listed twice, and the names left out
    // take none.
    EXPECT_EQ(scriptState().blockSize, 512u) << "the fixed 496 bytes, a double and a long";

    Actor* ball = actor("ball");
    gameState.frameCounter = 77;
    // A local of type Actor has the extra variables too, so copy.hp compiles and sizeof(copy) is
    // the full 512.
    Script* add = compile("Actor copy; hp = hp + 1.5; lives = lives + 1; copy.hp = hp; x = sizeof(copy);");
    ASSERT_TRUE(add->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(add, ball, nullptr));
    ASSERT_TRUE(Script::Execute(add, ball, nullptr));
    Script* read = compile("y = hp * 10 + lives; textNumber = frame + strlen(\"ab\");");
    ASSERT_TRUE(read->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(read, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 512);
    // After two runs hp = 3 and lives = 2, so 3 * 10 + 2 = 32. Were hp still a whole number, the
    // halves would be lost.
    EXPECT_EQ(ball->vars->y, 32);
    // The frame counter of 77 plus the length 2 of "ab": both names that were refused as actor
    // variables still have their old meaning.
    EXPECT_EQ(ball->vars->textNumber, 79);

    setUserActorVariables({});
    Script* after = compile("textNumber = frame + strlen(\"abc\");");
    ASSERT_TRUE(after->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(after, ball, nullptr));
    // Taking the actor variables away must not take frame or strlen along: 77 + 3 = 80.
    EXPECT_EQ(ball->vars->textNumber, 80);
    gameState.frameCounter = 0;
}

}  // namespace

namespace {

// Scripts stored in the game data, read on demand by name.
class StoredScripts : public ScriptFixture {
protected:
    // The base set-up comes first. The scripted world is put in place again after
    // installScriptBinding, so that it is the one in use when a test begins.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        testdata::enterDefinitionSettings(era);
        gameData.dataVersion = era.definitionVersion;
        installScriptBinding();
        worldStandIn.put(worldServices().gameWorld, &scripted);
    }
    // The stored scripts and the stream go before the base tears down the game. The stream pointer
    // is cleared once closed, so nothing later can use it.
    void TearDown() override
    {
        deleteScripts();
        if (gameData.gameStream) SDL_RWclose(gameData.gameStream);
        gameData.gameStream = nullptr;
        ScriptFixture::TearDown();
    }
    // Writes the records one after another and indexes each by the offset at which it starts,
    // which is the size of the data before it is added. The stream is opened last, because it
    // reads the vector's own memory and growing the vector can move that. Call it once in a test,
    // with all its scripts.
    void store(const std::vector<testdata::ScriptDef>& defs)
    {
        for (const auto& d : defs) {
            gameData.scriptIndex.Add(vekString(d.functionName.c_str()), uint32_t(data.size()));
            std::vector<uint8_t> bytes = testdata::scriptRecord(era, d);
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        gameData.gameStream = SDL_RWFromMem(data.data(), int(data.size()));
    }
    testdata::Era era{"2.1.5", 49};
    // Backs gameStream without a copy, so it must stay unchanged while the stream is open.
    std::vector<uint8_t> data;
};

TEST_F(StoredScripts, AStoredScriptLoadsCompilesAndMovesItsActor)
{
    Actor* ball = actor("ball");
    Actor* wall = actor("wall");
    wall->vars->x = 7;
    wall->ApplyScriptVars(-1);
    store({{"ex101", "x = wall.x * 2; y = 3; animindex = 0;", {"wall"}}, {"ex102", "x = ;", {}}});
    // The first load reads the record through the index. After that, find and a repeated load must
    // both give the same object, not a second copy.
    Script* s = eventServices().actionScripts.load(vekString("ex101"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(eventServices().actionScripts.find(vekString("ex101")), s);
    EXPECT_EQ(eventServices().actionScripts.load(vekString("ex101")), s);
    ASSERT_TRUE(eventServices().scriptHost->runEventScript(s, ball, nullptr));
    // wall.x is 7, so x = 7 * 2 = 14.
    EXPECT_EQ(ball->vars->x, 14);
    EXPECT_EQ(ball->vars->y, 3);
    // One that does not compile is kept, and runs nothing.
    Script* broken = eventServices().actionScripts.load(vekString("ex102"));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(eventServices().scriptHost->runEventScript(broken, ball, nullptr));
    // A name missing from the index gives null, unlike a script that is there but does not
    // compile.
    EXPECT_EQ(eventServices().actionScripts.load(vekString("ex999")), nullptr);
    // Forgetting a script also removes the function it was compiled to, hence the check that ex101
    // is no longer declared.
    eventServices().actionScripts.forget(vekString("ex101"));
    EXPECT_EQ(eventServices().actionScripts.find(vekString("ex101")), nullptr);
    EXPECT_FALSE(isGlobalDeclared("ex101"));
}

// A record of the oldest layout names its script by the tail of the
// function name.
TEST_F(StoredScripts, AScriptOfTheOldestLayoutIsFoundByTheTailOfItsName)
{
    Actor* ball = actor("ball");
    std::vector<uint8_t> old;
    // The length is written as a low byte and a zero, which holds for texts shorter than 256
    // characters.
    auto bytes = [&](const std::string& text) {
        old.push_back(uint8_t(text.size()));
        old.push_back(0);
        old.insert(old.end(), text.begin(), text.end());
    };
    bytes("12");
    old.insert(old.end(), {1, 0});
    bytes("x = 3");
    // Both lists after the text are empty, which leaves two zero counts and the five closing
    // bytes, nine zeros in all.
    old.insert(old.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    SDL_RWops* rw = SDL_RWFromConstMem(old.data(), int(old.size()));
    ASSERT_TRUE(oldDefinitionLoaders.script(rw, 1));
    SDL_RWclose(rw);
    eventServices().scriptHost->compileAllScripts();

    Script* s = eventServices().actionScripts.find(vekString("12"));
    ASSERT_NE(s, nullptr);
    // The short and the full name must lead to the same script, while a different tail finds
    // nothing.
    EXPECT_EQ(eventServices().actionScripts.find(vekString("ex12")), s);
    EXPECT_EQ(eventServices().actionScripts.find(vekString("13")), nullptr);
    ASSERT_TRUE(eventServices().scriptHost->runEventScript(s, ball, nullptr));
    EXPECT_EQ(ball->vars->x, 3);
    // Forgetting by the tail removes the script under its full name as well.
    eventServices().actionScripts.forget(vekString("12"));
    EXPECT_EQ(eventServices().actionScripts.find(vekString("ex12")), nullptr);
}

// The conditional chain asks the host for a stored condition's verdict.
TEST_F(StoredScripts, AStoredConditionGivesItsVerdict)
{
    Actor* ball = actor("ball");
    store({{"ex201", "x > 100;", {}}, {"ex202", "x = ;", {}}});
    for (double x : {150.0, 50.0}) {
        ball->vars->x = x;
        ball->ApplyScriptVars(-1);
        // runCondition takes a name and fetches the script itself: x = 150 gives 1 and x = 50
        // gives 0.
        EXPECT_EQ(eventServices().scriptHost->runCondition(vekString("ex201"), ball, nullptr), x > 100 ? 1 : 0) << x;
    }
    // With x at 150 the working condition would give 1, so the zeros below come from the script
    // that does not compile and from the name that is not stored.
    ball->vars->x = 150;
    ball->ApplyScriptVars(-1);
    EXPECT_EQ(eventServices().scriptHost->runCondition(vekString("ex202"), ball, nullptr), 0);
    EXPECT_EQ(eventServices().scriptHost->runCondition(vekString("ex999"), ball, nullptr), 0);
}

TEST_F(StoredScripts, ScriptHostDeclaresNamesOnce)
{
    // The result tells whether the name was new, so declaring it again gives false and leaves the
    // symbol in place.
    EXPECT_TRUE(eventServices().scriptHost->declareActor(vekString("spaceship")));
    EXPECT_FALSE(eventServices().scriptHost->declareActor(vekString("spaceship")));
    EXPECT_TRUE(worldServices().gameWorld->hasSymbol(vekString("spaceship")));
    // Names that are no identifiers are never formatted into source.
    EXPECT_FALSE(eventServices().scriptHost->declareActor(vekString("x; int evil")));
    // Had the text been pasted into a declaration, "evil" would now exist as a variable of its
    // own.
    EXPECT_FALSE(worldServices().gameWorld->hasSymbol(vekString("evil")));
    eventServices().scriptHost->removeActor(vekString("spaceship"));
    EXPECT_FALSE(worldServices().gameWorld->hasSymbol(vekString("spaceship")));
}

}  // namespace

namespace {

TEST_F(Scripts, AScriptWritesAnotherActorsVariablesToAFileInTheGamesFolder)
{
    Actor* ball = actor("ball");
    Actor* paddle = actor("paddle");
    paddle->vars->x = 12.5;
    paddle->vars->xvelocity = 0;
    paddle->vars->yvelocity = -3;
    setRecordName(paddle->vars->text, sizeof paddle->vars->text, "hello");
    paddle->ApplyScriptVars(-1);
    // The home directory is the test's temporary folder, and the script's path "../out.txt" ends
    // up directly in it.
    game->homeDirectory = dir.path();
    Script* s = compile("FILE *f = fopen(\"../out.txt\", \"w\"); fprintf(f, \"%g %g %g %s\\n\", paddle.x, "
                        "paddle.yvelocity, paddle.angle, paddle.text); fclose(f);");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    FILE* f = std::fopen((dir.path() + "/out.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[100] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    // The angle is not set anywhere: 90 is the direction of the velocity (0, -3), straight up, as
    // y grows downwards.
    EXPECT_STREQ(line, "12.5 -3 90 hello\n");
}

}  // namespace

namespace {

TEST_F(Scripts, MusicVolumeFollowsTheScript)
{
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 512), 0) << Mix_GetError();
    // The test opens the mixer itself, so it also sets the flag that tells the game sound is
    // available.
    gameSound.audioOpen = 1;
    Mix_VolumeMusic(128);
    Actor* ball = actor("ball");
    Script* read = compile("x = musicvol;");
    ASSERT_TRUE(Script::Execute(read, ball, nullptr));
    // Scripts see the volume as a fraction of the mixer's maximum of 128, so 128 reads as 1 and
    // 0.5 becomes 64.
    EXPECT_EQ(ball->vars->x, 1);
    Script* s = compile("musicvol = 0.5;");
    ASSERT_TRUE(Script::Execute(s, ball, nullptr));
    // SDL_mixer returns the current volume for -1 and changes nothing.
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    gameSound.audioOpen = 0;
}

}  // namespace

namespace {

// An actor a script reaches by two ways (its name and collide, or its name
// and parent) is prepared once: the movement of the last frame it sees as
// its velocity is not kept as a velocity after the run.
TEST_F(Scripts, AnActorReachedTwiceIsPreparedOnce)
{
    gameState.packedGame = 1;  // names find the alive actors
    for (const char* way : {"collide", "parent"}) {
        SCOPED_TRACE(way);
        Actor* ball = actor("ball");
        Actor* wall = actor("wall");
        for (Actor* a : {ball, wall}) a->Register();
        wall->vars->x = 40;
        wall->ApplyScriptVars(-1);
        // Saving the position at 40 and then moving to 43 gives the wall a movement of 3 in the
        // last frame while its own xvelocity stays 0.
        wall->SaveAnteriorPosition();
        wall->vars->x = 43;
        wall->ApplyScriptVars(-1);
        const bool collide = std::string(way) == "collide";
        if (!collide) ball->SetParent(wall);
        Script* s = compile(std::string("x = ") + way + ".xvelocity + wall.xvelocity;");
        ASSERT_TRUE(s->compiled) << scriptState().output;
        ASSERT_TRUE(Script::Execute(s, ball, collide ? wall : nullptr));
        // Both ways to the wall read the movement of 3, and 3 + 3 = 6. The velocity must then be
        // back at 0: a second preparation would take the 3 for the wall's real velocity and
        // restore that.
        EXPECT_EQ(ball->vars->x, 6);
        EXPECT_EQ(wall->vars->xvelocity, 0);
        EXPECT_FALSE(wall->Has(ACTOR_IN_SCRIPT));
        // The tie to the parent is undone before either actor is deleted, and both go so that the
        // next round's names find new actors.
        if (!collide) ball->RemoveParent();
        delete ball;
        delete wall;
    }
    gameState.packedGame = 0;
}

}  // namespace

namespace {

// Leaving game mode deletes the actors, and a table that goes takes its
// scripts along, each with its actors' names; collide, parent and creator
// are the binding's own and stay: scripts of a later run still reach the
// actors through them.
TEST_F(StoredScripts, CollideParentAndCreatorOutliveTheScriptsGoneWithGameMode)
{
    installActorTables();
    // The stored script lists the three special names among its actor names, so dropping the
    // script has to spare them.
    store({{"ex301", "x = collide.x + parent.x + creator.x;", {"collide", "parent", "creator"}}});
    testdata::ActionTableDef def;
    def.name = "ball";
    testdata::RecordImage record;
    record.type(ACTION_SCRIPT).target("Event Actor").event(EVENT_DRAW_ACTOR).text(72, 32, "ex301");
    def.records.push_back({record, testdata::Packing::Raw});
    std::vector<uint8_t> bytes = testdata::actionTable(era, def);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, int32_t(era.definitionVersion));
    SDL_RWclose(rw);
    ASSERT_NE(table, nullptr);
    Actor* first = actor("ball");
    first->SetTable(table);
    first->Register();
    ASSERT_TRUE(game->SetGameMode(true));
    // The script is loaded while the game runs, since the point is what happens to its names when
    // it goes.
    ASSERT_NE(eventServices().actionScripts.load(vekString("ex301")), nullptr);
    // This deletes the actors, so the pointer first must not be used from here on.
    ASSERT_TRUE(game->SetGameMode(false));
    ASSERT_EQ(eventServices().actionScripts.find(vekString("ex301")), nullptr);

    gameState.packedGame = 1;  // the creator's name finds the alive actor
    Actor* ball = actor("ball");
    Actor* holder = actor("holder");
    Actor* maker = actor("maker");
    Actor* wall = actor("wall");
    for (Actor* a : {ball, holder, maker, wall}) a->Register();
    const struct {
        Actor* actor;
        double x;
    } placed[] = {{holder, 30}, {maker, 4}, {wall, 200}};
    for (const auto& p : placed) {
        p.actor->vars->x = p.x;
        p.actor->ApplyScriptVars(-1);
    }
    ball->SetParent(holder);
    // The creator is found by its name, unlike the parent, which is set as a pointer.
    ball->creatorName = vekString("maker");
    Script* s = compile("x = collide.x + parent.x + creator.x; collide.y = 1; parent.y = 2; creator.y = 3;");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, wall));
    // 200 + 30 + 4 = 234. The three values differ so that a mix-up or a missing actor changes the
    // sum, and the distinct y values below check the writes in the same way.
    EXPECT_EQ(ball->vars->x, 234);
    EXPECT_EQ(wall->vars->y, 1);
    EXPECT_EQ(holder->vars->y, 2);
    EXPECT_EQ(maker->vars->y, 3);
    ball->RemoveParent();
    gameState.packedGame = 0;
    removeActorTables();
}

}  // namespace
