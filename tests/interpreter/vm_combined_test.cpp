// Combined instructions run like the plain instructions they cover: whole
// programs and assembled runs give the same results, messages and memory
// with the combined dispatch and with every slot dispatched as itself.
#include "interpreter/vm/optimiser.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/state.h"
#include "tests/interpreter/assembler.h"
#include "tests/interpreter/clib_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Makes every slot of a validated block run as its own opcode.
void dispatchPlainly(CodeBlock* block)
{
    // Validation chooses the combined dispatch numbers, so it has to come first; a validation
    // after this loop would put them back over the plain ones.
    if (!block->validated) validateCode(block);
    // A slot keeps its opcode whichever way it is dispatched, so copying the opcode is enough to
    // undo the combination.
    for (int32_t k = 0; k < block->count; ++k) block->code[k].dispatch = static_cast<uint16_t>(block->code[k].opcode);
}

int32_t combinedSlots(CodeBlock* block)
{
    if (!block->validated) validateCode(block);
    int32_t n = 0;
    // Numbers from kOpcodeTableSize up stand for combined instructions; below it a slot is
    // dispatched as a plain opcode.
    for (int32_t k = 0; k < block->count; ++k) n += block->code[k].dispatch >= kOpcodeTableSize;
    return n;
}

// What one program printed and reported, plus the number of its slots that validation combined.
// The count is taken before plain dispatch is forced, so it does not tell the two modes apart.
struct ProgramOutcome {
    std::string output, messages;
    int32_t combined = 0;
};

// Compiles `program`, optimises `result` (and `fib`, `down`, `up`) as the
// binding does, and calls result() with the chosen or the plain dispatch.
ProgramOutcome runProgramWith(const std::string& program, bool combined)
{
    // A fresh unit name for each run lets forgetUnit() remove just this program, so that the next
    // one can define result() again.
    static int counter = 0;
    std::string unit = "combined" + std::to_string(++counter);
    ProgramRun compiled = compileUnit(program, unit.c_str());
    EXPECT_TRUE(compiled.compiled) << compiled.messages;
    ProgramOutcome out;
    for (const char* name : {"result", "fib", "down", "up"}) {
        // Not every program defines all four functions; a name that is missing or has no code is
        // passed over.
        SymbolEntry* s = lookupSymbol(name, kNameSpaceIdentifiers);
        if (!s || !s->code) continue;
        optimiseCode(s->code);
        out.combined += combinedSlots(s->code);
        if (!combined) dispatchPlainly(s->code);
    }
    // result() is called from a unit of its own, and its value is printed after an equals sign. A
    // run stopped by an error prints what came before it and no "=", which is how the failing
    // programs are told apart.
    ProgramRun r = compileUnit("printf(\"=%d\", result());", "combined_call");
    out.output = r.output;
    out.messages = r.messages;
    forgetUnit(unit.c_str());
    return out;
}

// KnownResults picks programs out of this table by position, so a program put in anywhere but at
// the end shifts the results expected there. A program here must define result() and may also
// define fib(), down() and up(), the other names that runProgramWith() optimises.
const char* const programs[] = {
    // Byte arrays indexed by a variable: stores of constants, loads of
    // char and unsigned char, steps up and down, sums of two variables.
    "char f[50]; unsigned char g[20];\n"
    "int result() { int i, k, n = 0; for (i = 0; i < 50; i++) f[i] = 1;\n"
    "  for (i = 2; i < 50; i++) if (f[i]) { for (k = i + i; k < 50; k += i) f[k] = 0; n++; }\n"
    "  for (i = 19; i >= 0; i--) g[i] = 200 + i; for (i = 0; i < 20; i++) if (g[i] > 210) n += g[i];\n"
    "  for (i = 0; i < 3; i++) n = n * 2 + (f[i] = 3); f[3] = -5; return n * 10 + f[3] + f[4]; }",
    // Byte arrays filled with constants, stepped down by one and by a
    // variable, and a loop that does not test the filled index.
    "char h[30];\n"
    "int result() { int i, j = 4, k, n = 0; for (i = 29; i >= 0; i--) h[i] = 1;\n"
    "  for (k = 29; k > 0; k -= j) h[k] = 7; for (k = 2; k != 30; k += 2) h[k] = 3;\n"
    "  for (i = 0; i < 30; i++) n = (n * 3 + h[i]) % 1000003; return n; }",
    // Tests of unsigned and signed bytes, loops stepped down and up by a
    // variable, a loop whose test reads another variable than its step.
    "unsigned char g[30]; char h[30];\n"
    "int result() { int i, j = 0, k, n = 0; for (i = 0; i < 30; i++) g[i] = i % 3;\n"
    "  for (i = 1; i < 30; i++) if (g[i]) { for (k = 29; k >= 0; k -= i) h[k] = h[k] + 1; n++; }\n"
    "  for (i = 0; i < 30; i++) if (h[i]) n += h[i] * i; else n--;\n"
    "  i = 0; do { n += i; j = j + 2; i = j + 1; } while (i < 20);\n"
    "  for (k = 0; k < 100; k = k + j) n++; return n; }",
    // Every comparison with a constant, both ways of jumping, differences
    // of variables and with constants.
    "int result() { int i, a = 0, b = 100, n = 0;\n"
    "  for (i = -5; i <= 7; i++) { if (i < 0) n++; if (i <= 1) n += 2; if (i > 2) n += 4; if (i >= 3) n += 8;\n"
    "    if (i == 4) n += 16; if (i != 4) n += 32; if (i < 2 || i > 3) n += 64; a = b - i; b = a - 3; n = n + i - 1; "
    "}\n"
    "  while (b >= -200) b = b - 7; return n + a + b; }",
    // Doubles compared with constants and moved by constants.
    "int result() { double x = 0.0, y = 1.0; int i, n = 0;\n"
    "  for (i = 0; i < 100; i++) { x = x + y * 0.5; y = y * 0.99 + 0.01; if (x > 10.0) x = x - 10.0;\n"
    "    if (x < 2.0) n++; if (x <= 3.0) n++; if (x >= 5.0) n++; if (x == 0.5) n++; if (x != 7.0) n++;\n"
    "    if (!(x < 4.0)) n += 100; }\n"
    "  return n + (int)(x * 1000); }",
    // Calls with arguments made from variables and constants.
    "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "int result() { return fib(16); }",
    // Byte arrays scanned for set bytes up and down, by one and by more,
    // ended by a set byte and by the test; a fill after another statement
    // of its loop's body.
    "char f[40]; unsigned char g[40];\n"
    "int result() { int i, n = 0; f[7] = 1; f[30] = -2; g[5] = 255; g[33] = 1;\n"
    "  for (i = 0; i < 40; i++) if (f[i]) n += i; for (i = 39; i >= 0; i--) if (g[i]) n = n * 3 + i;\n"
    "  for (i = 1; i != 40; i += 3) if (f[i]) n += 100; for (i = 0; i < 40; i++) if (g[i]) break;\n"
    "  n = n * 10 + i; for (i = 0; i < 40; i++) { n++; f[i] = 5; } for (i = 0; i < 40; i++) if (f[i]) n++;\n"
    "  return n; }",
    // A store past the end of a byte array stops the run with its message.
    "char f[10];\n"
    "int result() { int i; printf(\"start \"); for (i = 0; i < 20; i++) f[i] = 0; printf(\"never\"); return 1; }",
    // A load before the start of a byte array does the same.
    "char f[10];\n"
    "int result() { int i, n = 0; printf(\"start \"); for (i = 5; i > -5; i--) n += f[i]; printf(\"never\"); return n; "
    "}",
    // Calls of one argument moved up and down by a constant, as a left and
    // a right operand, deep enough that the call records must grow, and a
    // call whose argument room comes with a second argument.
    "int down(int n) { if (n <= 0) return 0; return n + down(n - 1); }\n"
    "int up(int n, int k) { if (n >= 300) return n + k; return up(n + 3, k + 1) - 1; }\n"
    "int result() { return down(200) * 10 + up(0, 5) * 7 + down(3 - 5); }",
    // Results of operators stored into variables: doubles with variables
    // and constants, integer kinds that wrap, results stored and loaded
    // again.
    "int result() { double x = 0.5, y = 2.0; int i, k = 3, n = 7, m = -5; unsigned u = 4000000000u, w = 3;\n"
    "  for (i = 0; i < 40; i++) { x = x + y * 0.5; y = y * 0.75 + 0.125; x = (x - y) * 1.5; y = (x + y) - 0.25;\n"
    "    x = (x * y) * 0.5; y = (y + x) + 0.5; x = (y - x) * (x + 0.5); x = x / 3.0 - y * x;\n"
    "    n = (n + i) * m; m = (m - k) - n; n = (n * m) + k; u = (u + w) * u; w = (w * u) + 1; k = (k - i) - k * i;\n"
    "    n = i + 2; if (n > 4) k++; x = y; if (x > 1.0) m++; if (x < -1.0) m--; }\n"
    "  return n + m + k + (int)u + (int)w + (int)(x * 1000) + (int)(y * 10); }",
    // Doubles scaled and moved by constants, or moved by scaled variables,
    // stored into the same and other variables.
    "int result() { double x = 1.0, y = 3.0, z = 0.0; int i;\n"
    "  for (i = 0; i < 30; i++) { x = x - y * 0.25; y = y * 0.5 - 0.125; z = x * 1.5 + 2.0; x = z + y * 3.0;\n"
    "    z = y - x * 0.75; y = z * 2.0 + 0.5; }\n"
    "  return (int)(x * 1000) + (int)(y * 100) + (int)z; }",
};

TEST(VmCombined, ProgramsBehaveTheSameWithPlainDispatch)
{
    ensureScriptLibrary();
    for (const char* program : programs) {
        ProgramOutcome plain = runProgramWith(program, false);
        ProgramOutcome combined = runProgramWith(program, true);
        // Without a combined slot the two runs would be the same run twice, and their agreement
        // would prove nothing.
        EXPECT_GT(combined.combined, 0) << program;
        EXPECT_EQ(combined.output, plain.output) << program;
        EXPECT_EQ(combined.messages, plain.messages) << program;
    }
}

TEST(VmCombined, KnownResults)
{
    ensureScriptLibrary();
    EXPECT_EQ(runProgramWith(programs[1], true).output, "=315741");
    EXPECT_EQ(runProgramWith(programs[2], true).output, "=1705");
    EXPECT_EQ(runProgramWith(programs[5], true).output, "=987");
    // The scans give n = 7 + 30 = 37, then 37 * 3 + 33 = 144 and 144 * 3 + 5 = 437, plus 100 for
    // f[7]. The loop that breaks leaves i = 5, so n = 5375; the last two loops add 40 each, which
    // makes 5455.
    EXPECT_EQ(runProgramWith(programs[6], true).output, "=5455");
    // down(200) is 20100, times 10 gives 201000. up(0, 5) takes 100 steps to n = 300 and k = 105,
    // so it returns 405 - 100 = 305, times 7 gives 2135; down(-2) adds 0.
    EXPECT_EQ(runProgramWith(programs[9], true).output, "=203135");
    // The ten bytes are stored, and the store to f[10] ends the run before either "never" or the
    // "=" is printed.
    ProgramOutcome past = runProgramWith(programs[7], true);
    EXPECT_EQ(past.output, "start ");
    EXPECT_EQ(past.messages, "WRITE attempted beyond allowed access area\n");
    // i counts from 5 down to 0 within the array; f[-1] is the read that stops it.
    ProgramOutcome before = runProgramWith(programs[8], true);
    EXPECT_EQ(before.output, "start ");
    EXPECT_EQ(before.messages, "READ attempted before allowed access area\n");
    // 2147483647 + 1 wraps to the least int, which the product keeps.
    EXPECT_EQ(runProgramWith("int result() { int a = 2147483647, b = 1, c; c = (a + b) * 1; c = (c + b) - b; return "
                             "c == -2147483647 - 1; }",
                             true)
                  .output,
              "=1");
}

SymbolEntry* function(const char* name)
{
    return lookupSymbol(name, kNameSpaceIdentifiers);
}

// A combined call keeps its callee's checks until the code changes: each
// step below changes what the call reaches after the call site has run,
// and the run after it follows, as the plain dispatch does.
TEST(VmCombined, CallSitesFollowTheChangesOfTheirCallee)
{
    ensureScriptLibrary();
    // The steps build on one another and must run in this order. With step(n) = n * 2 the loop
    // adds step(19) = 38 twice and the return adds step(21) * 2 = 84, which makes 160; with n +
    // 1000 it is 2 * 1019 + 2 * 1021 = 4080. Where the callee cannot be run, nothing is printed.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* output;
        const char* messages;
    } steps[] = {
        {"declared only", [] {}, "", "Link error: undefined function :-> step\n"},
        {"defined", [] { compileUnit("int step(int n) { return n * 2; }", "step_a"); }, "=160", ""},
        {"optimised", [] { optimiseCode(function("step")->code); }, "=160", ""},
        {"its code freed", [] { freeCodeBlock(function("step")->code); }, "",
         "Link error: undefined function :-> step\n"},
        {"given other code",
         [] {
             compileUnit("int other(int n) { return n + 1000; }", "step_b");
             SymbolEntry* other = function("other");
             // The code is handed from `other` to `step`. Clearing the pointer and the ownership
             // flag first leaves `step` as its one holder, so that removing the two units does not
             // free the same instructions twice.
             CodeBlock* code = other->code;
             other->code = nullptr;
             other->ownsCode = false;
             setFunctionCode(function("step"), code);
         },
         "=4080", ""},
        {"its unit removed", [] { forgetUnit("step_a"); }, "",
         "Link error: possible usage of a function pointer before assignment.\n"},
        {"defined anew, perhaps in the same slot", [] { compileUnit("int step(int n) { return -n; }", "step_c"); }, "",
         "Link error: possible usage of a function pointer before assignment.\n"},
    };
    // The whole table is run once with combined and once with plain dispatch against the same
    // expected texts, so the two are compared through them. In the last step the call sites still
    // hold the id of the removed function; a new function of the same name does not bring that id
    // back to life.
    for (bool combined : {true, false}) {
        SCOPED_TRACE(combined ? "combined" : "plain");
        // The declaration gives step() an id to be called by before it has code, so the caller can
        // be compiled first and stay unchanged through all the steps.
        compileUnit("int step(int n);", "step_proto");
        // Two call sites, each met twice in a run: the second meeting
        // finds the checks of the first.
        compileUnit("int result() { int i, t = 0, n = 20;\n"
                    "  for (i = 0; i < 2; i++) t = t + step(n - 1); return t + step(n + 1) * 2; }",
                    "step_caller");
        CodeBlock* caller = function("result")->code;
        optimiseCode(caller);
        validateCode(caller);
        int32_t calls = 0;
        // Counts the numbers from CALL_VAR_ADD_K up. This gives the two call sites only as long as
        // no other combination found in result() is numbered that high, which matters when
        // combined instructions are added.
        for (int32_t k = 0; k < caller->count; ++k) calls += caller->code[k].dispatch >= combined::CALL_VAR_ADD_K;
        EXPECT_EQ(calls, 2);
        if (!combined) dispatchPlainly(caller);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            ProgramRun r = compileUnit("printf(\"=%d\", result());", "step_call");
            EXPECT_EQ(r.output, step.output);
            EXPECT_EQ(r.messages, step.messages);
        }
        // step_a is missing here because a step above has removed it already. The clean-up lets
        // the second pass begin again with a function that is only declared.
        forgetUnit("step_c");
        forgetUnit("step_b");
        forgetUnit("step_caller");
        forgetUnit("step_proto");
    }
}

// Assembled runs whose checks fail inside a combined instruction, or whose
// stack must grow there.
class VmCombinedRun : public VmTest {
protected:
    // The three things that both dispatches must agree on: whether the run succeeded, its int
    // result and its messages.
    struct Outcome {
        bool ok;
        int32_t result;
        std::string messages;
        bool operator==(const Outcome& o) const { return ok == o.ok && result == o.result && messages == o.messages; }
    };
    // Builds the code, checks that slot `at` is combined (as `dispatch`
    // when that is given), and runs it.
    Outcome runBuilt(const std::function<void(Assembler&)>& build, int32_t at, uint16_t dispatch, bool combined)
    {
        Assembler a;
        build(a);
        // Validated by hand so that the chosen number can be checked before run() is called. The
        // check comes before dispatchPlainly(), so it is made for the plain run too, where the
        // number is then overwritten.
        validateCode(&a.block);
        EXPECT_GE(a.block.code[at].dispatch, kOpcodeTableSize) << at;
        if (dispatch) {
            EXPECT_EQ(a.block.code[at].dispatch, dispatch) << at;
        }
        if (!combined) dispatchPlainly(&a.block);
        messages().clear();
        // Cleared so that a failed run cannot show the result of the run before it; the failing
        // rows expect 0.
        interp->vm.resultRegister = Value{};
        bool ok = run(a);
        return {ok, resultInt(), messages()};
    }
    // Makes a new global cell holding `value` and returns its index, which is what the LOAD_VAR
    // and STORE_VAR instructions take.
    static int32_t global(int32_t value)
    {
        int32_t cell = allocDataSlot(1);
        interp->env->globals.cells()[cell].value.i = value;
        return cell;
    }
};

// The first argument plus one.
Value* incrementWrapper(Value* result)
{
    result->i = hostArgument(1)->value.i + 1;
    return result;
}

TEST_F(VmCombinedRun, FailedChecksAndStackGrowthComeFromThePlainRun)
{
    // `outside` is an index far beyond the global area, so that a load or store through it has to
    // fail its check. `three` and `ten` are read by several rows and have to keep their values.
    const int32_t three = global(3), ten = global(10), outside = 1 << 30;
    const uint32_t incremented = registerHostWrapper(incrementWrapper);
    const int32_t counter = global(0);
    // Eight zero bytes that the rows aim pointers at. They must still be zero after a combined
    // run, which is how a store past a bound would be seen.
    const SafePointer bytes = block(8);
    // Two cells short of the stack's end, wherever earlier runs left it.
    auto nearTheEnd = [] { return int32_t(std::max(interp->vm.stackCapacity[0], kStackCellsStep)) - 2; };
    // One run to compare. `build` is called twice, for the combined and then the plain run, so it
    // must set up again any variable that its own code changes. `at` is the slot where the
    // combined instruction should start, and a `dispatch` of 0 accepts any combination there.
    struct Case {
        const char* what;
        std::function<void(Assembler&)> build;
        int32_t at;
        Outcome expected;
        uint16_t dispatch = 0;
    };
    // A loop stepped by the variable `step` from 0 while below 10 (ADD) or
    // from 10 while above 0 (SUB), then the loop variable.
    const int32_t loopVariable = global(0);
    auto steppedLoop = [&](Assembler& a, int32_t step, bool add) {
        // Set here and not once for the table, because a run leaves the variable at its final
        // value.
        interp->env->globals.cells()[loopVariable].value.i = add ? 0 : 10;
        a.op(op::LOAD_VAR_I, loopVariable).op(op::GROW, 1).op(op::LOAD_VAR_I, step).op(add ? op::ADD_I : op::SUB_I);
        a.op(op::STORE_VAR_I, loopVariable)
            .op(op::LOAD_VAR_I, loopVariable)
            .op(add ? op::LT_I_K : op::GT_I_K, add ? 10 : 0);
        // The comparisons with a constant take three slots, the last two written as 0, so the jump
        // is slot 9 of the sequence and -9 leads back to its first LOAD_VAR_I.
        a.op(0).op(0).op(op::JUMP_IF_TRUE_I, -9).op(op::LOAD_VAR_I, loopVariable).op(op::HALT);
    };
    // A byte loaded through `p` moved by 3 and tested: 5 when it is set,
    // else 0.
    auto testedByte = [&](Assembler& a, SafePointer p, int32_t load) {
        a.pointer(op::CONST_P, p).op(op::GROW, 1).op(op::LOAD_VAR_I, three).op(op::ADD_P).op(load);
        // A clear byte jumps two slots on, over CONST_I, to HALT with the tested 0 still in the
        // cell.
        a.op(op::JUMP_IF_FALSE_I, 2).op(op::CONST_I, 5).op(op::HALT);
    };
    // `byte` stored through `p` at the loop variable, from 0 while below 4
    // (ADD) or from 3 while not below 0 (SUB), stepped by one or by the
    // variable `step`; then the loop variable.
    auto filledLoop = [&](Assembler& a, SafePointer p, int32_t step, bool add, int32_t byte = 0) {
        interp->env->globals.cells()[loopVariable].value.i = add ? 0 : 3;
        // The jump back is worked out from this slot, so the loop can follow a GROW or stand first
        // in the block.
        const int32_t start = a.here();
        a.pointer(op::CONST_P, p).op(op::GROW, 1).op(op::LOAD_VAR_I, loopVariable).op(op::ADD_P);
        a.op(op::STORE_AT_C_K, byte).op(0).op(0).op(op::LOAD_VAR_I, loopVariable);
        // `step` is a cell index, and 0 means a step by the constant one, so a variable that
        // happens to be cell 0 cannot be used as the step.
        if (step)
            a.op(op::GROW, 1).op(op::LOAD_VAR_I, step).op(add ? op::ADD_I : op::SUB_I);
        else
            a.op(add ? op::ADD_IMM_I : op::SUB_IMM_I, 1);
        a.op(op::STORE_VAR_I, loopVariable)
            .op(op::LOAD_VAR_I, loopVariable)
            .op(add ? op::LT_I_K : op::GE_I_K, add ? 4 : 0);
        // The offset needs the slot of the jump itself. here() gives it only if the two op(0)
        // before it in the chain have been run, an order that C++ guarantees from C++17 on.
        a.op(0).op(0).op(op::JUMP_IF_TRUE_I, start - a.here()).op(op::LOAD_VAR_I, loopVariable).op(op::HALT);
    };
    // The byte at `p` moved by `variable` tested, from 0 while below 8
    // (ADD) or from 7 while not below 0 (SUB): the variable where a set
    // byte stops the loop, else 100 more than it.
    auto scannedLoop = [&](Assembler& a, SafePointer p, int32_t variable, bool add, int32_t load) {
        interp->env->globals.cells()[loopVariable].value.i = add ? 0 : 7;
        const int32_t start = a.here();
        a.pointer(op::CONST_P, p).op(op::GROW, 1).op(op::LOAD_VAR_I, variable).op(op::ADD_P).op(load);
        // A set byte falls through to load the variable and halt; a clear one jumps three slots
        // on, to the step.
        a.op(op::JUMP_IF_FALSE_I, 3).op(op::LOAD_VAR_I, variable).op(op::HALT);
        a.op(op::LOAD_VAR_I, variable).op(add ? op::ADD_IMM_I : op::SUB_IMM_I, 1).op(op::STORE_VAR_I, variable);
        a.op(op::LOAD_VAR_I, variable).op(add ? op::LT_I_K : op::GE_I_K, add ? 8 : 0).op(0).op(0);
        a.op(op::JUMP_IF_TRUE_I, start - a.here()).op(op::LOAD_VAR_I, variable).op(op::ADD_IMM_I, 100).op(op::HALT);
    };
    const SafePointer marked = block(8);
    // Byte 5 is the one the scan has to stop at, so its result is the index 5.
    interp->space.at<char>(marked.start)[5] = 1;
    // A byte pointer whose index `from` lies `before` bytes ahead of the
    // variable `cell`: stores through it reach the variable.
    auto atVariable = [](int32_t cell, uint32_t before) {
        // A global cell takes 24 bytes here, and the range ends with the variable's cell, so the
        // stores pass the bounds check and the order of store and step is what gets tested. With
        // `before` 1 and the byte 7, the store at index 1 turns the loop variable itself into 7,
        // and the step makes it 8.
        const ScriptAddress a = interp->env->globals.region->base + uint32_t(cell) * 24 - before;
        return SafePointer{a, a, a + 24 + before};
    };
    const int32_t one = global(1), aliasedStep = global(1), doubleCell = global(0);
    // What damaged code that pops below the stack's first cell gets.
    auto stackFault = [](int32_t opcode) {
        return "Compilation error (" + std::to_string(opcode) + "). Please, contact " + kCompilationErrorContact;
    };
    // A call of `callee` with three moved by a constant (CALL_VAR_ADD_K or
    // _SUB_K), after `before` and with room for `room` arguments; twice
    // the argument is returned, plus 100 for the call's result.
    SymbolEntry* twice = insertSymbol(kNameSpaceIdentifiers, "twice", kKindFunction);
    twice->level = 1;
    {
        Assembler body;
        body.op(op::LOAD_VAR_I, -1, 1).op(op::GROW, 1).op(op::LOAD_VAR_I, -1, 1).op(op::ADD_I).op(op::RETURN);
        auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
        *code = body.block;
        code->unitName = scriptUnitName();
        body.block = CodeBlock{};
        setFunctionCode(twice, code);
    }
    SymbolEntry* undefinedFn = insertSymbol(kNameSpaceIdentifiers, "undefinedFn", kKindPrototype);
    // Has an id but no code, so the call site is built like the others and the link error comes
    // when it runs.
    setFunctionCode(undefinedFn, nullptr);
    auto oneArgumentCall = [&](Assembler& a, uint32_t callee, int32_t opcode, int32_t variable, int32_t room,
                               int32_t count = 1) {
        // The callee goes in through CONST_P, with its id as the address, and its cell later holds
        // the call's result. With `three`, SUB_I_K and twice(): 3 - 1 = 2, doubled 4, plus 100
        // makes 104; ADD_I_K gives 4, 8 and 108.
        a.pointer(op::CONST_P, {callee, 0, 0}).op(op::GROW, 1).op(op::RESERVE_LOCALS, room, 1);
        a.op(op::LOAD_VAR_I, variable).op(opcode, 1).op(0).op(0).op(op::PUSH_ARG);
        a.op(op::CONST_I, count).op(op::CALL, 0, 1);
        a.op(op::ADD_IMM_I, 100).op(op::HALT);
    };
    const uint32_t freeLocals = interp->env->locals.capacity - interp->env->locals.top;
    // With index 0 at start + 1 and the end at start + 4, the indexes 0 to 2 are allowed and 3 is
    // the first byte beyond. arrayBefore is the mirror of this: index 3 falls on start - 1.
    const SafePointer arrayPastEnd{bytes.address + 1, bytes.start, bytes.start + 4};
    const SafePointer arrayBefore{bytes.address - 4, bytes.start, bytes.end};
    const Case cases[] = {
        {"a compared variable outside its area",
         [&](Assembler& a) {
             // The load is the first part of the combination, so the run ends with a READ error
             // and nothing is compared.
             a.op(op::LOAD_VAR_I, outside).op(op::LT_I_K, 5).op(0).op(0).op(op::JUMP_IF_TRUE_I, 1).op(op::HALT);
         },
         0,
         {false, 0, "READ error in invalid memory area\n"}},
        {"a stepped variable stored outside its area",
         [&](Assembler& a) {
             // Load and addition succeed and the store alone fails, so the message has to be the
             // one for a WRITE; `three` itself must stay 3 for the rows below.
             a.op(op::LOAD_VAR_I, three).op(op::ADD_IMM_I, 1).op(op::STORE_VAR_I, outside).op(op::HALT);
         },
         0,
         {false, 0, "WRITE error in invalid memory area\n"}},
        {"a constant stored one byte past an array",
         [&](Assembler& a) {
             a.pointer(op::CONST_P, {bytes.address + 1, bytes.start, bytes.start + 4})
                 .op(op::GROW, 1)
                 .op(op::LOAD_VAR_I, three);
             a.op(op::ADD_P).op(op::STORE_AT_C_K, 7).op(0).op(0).op(op::HALT);
         },
         0,
         {false, 0, "WRITE attempted beyond allowed access area\n"}},
        {"a byte read before an array",
         [&](Assembler& a) {
             a.pointer(op::CONST_P, {bytes.address - 3 - 1, bytes.start, bytes.end})
                 .op(op::GROW, 1)
                 .op(op::LOAD_VAR_I, three);
             a.op(op::ADD_P).op(op::LOAD_AT_C).op(op::HALT);
         },
         0,
         {false, 0, "READ attempted before allowed access area\n"}},
        {"a sum of variables where the stack must grow",
         [&](Assembler& a) {
             // nearTheEnd() is asked while the block is built, because the combined run enlarges
             // the stack and the plain run must again start close to its new end. The GROW is slot
             // 0, so the combination starts at slot 1.
             a.op(op::GROW, nearTheEnd()).op(op::LOAD_VAR_I, three).op(op::GROW, 1).op(op::LOAD_VAR_I, ten);
             a.op(op::ADD_I).op(op::HALT);
         },
         1,
         {true, 13, ""}},
        {"a comparison where the stack must grow",
         [&](Assembler& a) {
             // 10 >= 10 gives 1, so the jump is not taken and 1 + 5 = 6 is returned.
             a.op(op::GROW, nearTheEnd()).op(op::LOAD_VAR_I, ten).op(op::GE_I_K, 10).op(0).op(0);
             a.op(op::JUMP_IF_FALSE_I, 2).op(op::ADD_IMM_I, 5).op(op::HALT);
         },
         1,
         {true, 6, ""}},
        {"a loop variable stored outside its area",
         [&](Assembler& a) {
             // The same outside index is stored and then loaded; the store comes first and so
             // decides the message.
             a.op(op::CONST_I, 4).op(op::STORE_VAR_I, outside).op(op::LOAD_VAR_I, outside);
             a.op(op::LT_I_K, 5).op(0).op(0).op(op::JUMP_IF_TRUE_I, 1).op(op::HALT);
         },
         1,
         {false, 0, "WRITE error in invalid memory area\n"}},
        {"a loop counted up where the stack must grow",
         [&](Assembler& a) {
             interp->env->globals.cells()[counter].value.i = 0;
             a.op(op::GROW, nearTheEnd()).op(op::LOAD_VAR_I, counter).op(op::ADD_IMM_I, 1);
             a.op(op::STORE_VAR_I, counter).op(op::LOAD_VAR_I, counter).op(op::LT_I_K, 10).op(0).op(0);
             // -7 leads from slot 8 back to slot 1, past the GROW in slot 0, which would otherwise
             // raise the stack again on each pass.
             a.op(op::JUMP_IF_TRUE_I, -7).op(op::LOAD_VAR_I, counter).op(op::HALT);
         },
         1,
         {true, 10, ""}},
        {"a returned variable outside its area",
         [&](Assembler& a) { a.op(op::CONST_I, 1).op(op::LOAD_VAR_I, outside).op(op::RETURN); },
         1,
         {false, 0, "READ error in invalid memory area\n"}},
        {"a callee pushed where the stack must grow",
         [&](Assembler& a) {
             // The callee here is no function: ADD_I reads the pointer {5, 0, 8} as the int 5, and
             // 5 + 7 = 12 shows that the cell kept its value when the stack grew.
             a.op(op::GROW, nearTheEnd()).pointer(op::CONST_P, {5, 0, 8}).op(op::GROW, 1).op(op::RESERVE_LOCALS, 2, 1);
             a.op(op::CONST_I, 7).op(op::ADD_I).op(op::HALT);
         },
         1,
         {true, 12, ""}},
        {"a callee as a right operand where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd()).op(op::GROW, 1).pointer(op::CONST_P, {5, 0, 8}).op(op::GROW, 1);
             a.op(op::RESERVE_LOCALS, 2, 1).op(op::CONST_I, 7).op(op::ADD_I).op(op::HALT);
         },
         1,
         {true, 12, ""}},
        {"a callee whose arguments need a larger local area",
         [&](Assembler& a) {
             // Read at build time, since the combined run leaves the area larger than it found it;
             // the request is three cells more than are free.
             const uint32_t free = interp->env->locals.capacity - interp->env->locals.top;
             a.pointer(op::CONST_P, {5, 0, 8}).op(op::GROW, 1).op(op::RESERVE_LOCALS, int32_t(free) + 3, 1);
             a.op(op::CONST_I, 7).op(op::ADD_I).op(op::HALT);
         },
         0,
         {true, 12, ""}},
        {"an argument pushed into a full local area",
         [&](Assembler& a) {
             // All free local cells are taken first, so PUSH_ARG finds no room and has to enlarge
             // the area; the wrapper then adds one to 41.
             const uint32_t free = interp->env->locals.capacity - interp->env->locals.top;
             a.op(op::RESERVE_LOCALS, int32_t(free)).pushInt(int32_t(incremented)).pushInt(41);
             a.op(op::PUSH_ARG).op(op::CONST_I, 1).op(op::HOST_CALL, 0, 1).op(op::HALT);
         },
         5,
         {true, 42, ""}},
        {"a loop stepped by a variable outside its area",
         [&](Assembler& a) { steppedLoop(a, outside, true); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::VARS_ADD_LT_K_IF_TRUE},
        {"a loop stepped down by a variable where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd());
             // From 10 in steps of 3: 7, 4, 1, -2. The last is not above 0 and ends the loop.
             steppedLoop(a, three, false);
         },
         1,
         {true, -2, ""},
         combined::VARS_SUB_GT_K_IF_TRUE},
        {"a step into another variable than the one it loads",
         [&](Assembler& a) {
             // 3 + 1 = 4 goes to `counter`, not back to `three`, so the form for a loop on one
             // variable would be wrong here and VAR_STEP_ADD is expected. The jump has offset 1,
             // so taken or not it goes on to the same slot.
             a.op(op::LOAD_VAR_I, three).op(op::ADD_IMM_I, 1).op(op::STORE_VAR_I, counter).op(op::LOAD_VAR_I, counter);
             a.op(op::LT_I_K, 5).op(0).op(0).op(op::JUMP_IF_TRUE_I, 1).op(op::LOAD_VAR_I, counter).op(op::HALT);
         },
         0,
         {true, 4, ""},
         combined::VAR_STEP_ADD},
        {"a byte array filled past its end",
         [&](Assembler& a) { filledLoop(a, arrayPastEnd, 0, true); },
         0,
         {false, 0, "WRITE attempted beyond allowed access area\n"},
         combined::FILL_STEP_ADD_LT_K_IF_TRUE},
        {"a byte array filled down past its start by a variable",
         [&](Assembler& a) {
             // Counting down from 3, the stores go to start + 1, start and then start - 1, which
             // is refused.
             filledLoop(a, {bytes.address - 2, bytes.start, bytes.end}, one, false);
         },
         0,
         {false, 0, "WRITE attempted before allowed access area\n"},
         combined::FILL_VARS_SUB_GE_K_IF_TRUE},
        {"a byte array filled through a null pointer",
         [&](Assembler& a) { filledLoop(a, unboundedPointer(0), 0, true); },
         0,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::FILL_STEP_ADD_LT_K_IF_TRUE},
        {"a fill stepped by a variable outside its area",
         [&](Assembler& a) { filledLoop(a, bytes, outside, true); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::FILL_VARS_ADD_LT_K_IF_TRUE},
        {"a fill whose index is outside its area",
         [&](Assembler& a) {
             // Written out because filledLoop() fixes the index to the loop variable. The index is
             // loaded before the byte is stored, so the READ check fails and no byte is written.
             a.pointer(op::CONST_P, bytes).op(op::GROW, 1).op(op::LOAD_VAR_I, outside).op(op::ADD_P);
             a.op(op::STORE_AT_C_K, 0).op(0).op(0).op(op::LOAD_VAR_I, outside).op(op::ADD_IMM_I, 1);
             a.op(op::STORE_VAR_I, outside).op(op::LOAD_VAR_I, outside).op(op::LT_I_K, 4).op(0).op(0);
             a.op(op::JUMP_IF_TRUE_I, -14).op(op::HALT);
         },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::FILL_STEP_ADD_LT_K_IF_TRUE},
        {"a fill counted down where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd());
             filledLoop(a, bytes, 0, false);
         },
         1,
         {true, -1, ""},
         combined::FILL_STEP_SUB_GE_K_IF_TRUE},
        {"a fill stepped by a variable where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd());
             filledLoop(a, bytes, one, true);
         },
         1,
         {true, 4, ""},
         combined::FILL_VARS_ADD_LT_K_IF_TRUE},
        {"a tested byte past an array",
         [&](Assembler& a) { testedByte(a, arrayPastEnd, op::LOAD_AT_C); },
         0,
         {false, 0, "READ attempted beyond allowed access area\n"},
         combined::INDEX_CONST_P_LOAD_C_IF_FALSE},
        {"a tested unsigned byte before an array",
         [&](Assembler& a) { testedByte(a, arrayBefore, op::LOAD_AT_UC); },
         0,
         {false, 0, "READ attempted before allowed access area\n"},
         combined::INDEX_CONST_P_LOAD_UC_IF_FALSE},
        {"a tested byte through a null pointer",
         [&](Assembler& a) { testedByte(a, unboundedPointer(0), op::LOAD_AT_C); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::INDEX_CONST_P_LOAD_C_IF_FALSE},
        {"a tested byte in memory that is not committed",
         [&](Assembler& a) { testedByte(a, unboundedPointer(0xFFFFFFF0u), op::LOAD_AT_UC); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::INDEX_CONST_P_LOAD_UC_IF_FALSE},
        {"a fill that stores into its own loop variable",
         [&](Assembler& a) { filledLoop(a, atVariable(loopVariable, 1), 0, true, 7); },
         0,
         {true, 8, ""},
         combined::FILL_STEP_ADD_LT_K_IF_TRUE},
        {"a fill that stores into the variable that steps it",
         [&](Assembler& a) {
             // The run overwrites the step, so it is set back to 1. The third store, at index 2,
             // lands on the step and makes it 7; the loop then goes from 2 to 9 and ends. A step
             // read once before the loop would end at 4.
             interp->env->globals.cells()[aliasedStep].value.i = 1;
             filledLoop(a, atVariable(aliasedStep, 2), aliasedStep, true, 7);
         },
         0,
         {true, 9, ""},
         combined::FILL_VARS_ADD_LT_K_IF_TRUE},
        {"a byte array scanned past its end",
         [&](Assembler& a) { scannedLoop(a, arrayPastEnd, loopVariable, true, op::LOAD_AT_C); },
         0,
         {false, 0, "READ attempted beyond allowed access area\n"},
         combined::SKIP_STEP_ADD_LT_K_IF_TRUE},
        {"a byte array scanned down before its start",
         [&](Assembler& a) {
             // Index 7 is start + 3, index 4 is start, and index 3 is the read that is refused.
             scannedLoop(a, {bytes.address - 4, bytes.start, bytes.end}, loopVariable, false, op::LOAD_AT_UC);
         },
         0,
         {false, 0, "READ attempted before allowed access area\n"},
         combined::SKIP_STEP_SUB_GE_K_IF_TRUE},
        {"a scan through a null pointer",
         [&](Assembler& a) { scannedLoop(a, unboundedPointer(0), loopVariable, true, op::LOAD_AT_C); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::SKIP_STEP_ADD_LT_K_IF_TRUE},
        {"a scan whose index is outside its area",
         [&](Assembler& a) { scannedLoop(a, bytes, outside, true, op::LOAD_AT_C); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::SKIP_STEP_ADD_LT_K_IF_TRUE},
        {"a scan stopped by a set byte",
         [&](Assembler& a) { scannedLoop(a, marked, loopVariable, true, op::LOAD_AT_UC); },
         0,
         {true, 5, ""},
         combined::SKIP_STEP_ADD_LT_K_IF_TRUE},
        {"a scan ended by its test where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd());
             // No byte is set, so the scan runs from 7 down to -1 and returns -1 + 100 = 99.
             scannedLoop(a, bytes, loopVariable, false, op::LOAD_AT_C);
         },
         1,
         {true, 99, ""},
         combined::SKIP_STEP_SUB_GE_K_IF_TRUE},
        {"a tested byte that is clear",
         [&](Assembler& a) { testedByte(a, bytes, op::LOAD_AT_C); },
         0,
         {true, 0, ""},
         combined::INDEX_CONST_P_LOAD_C_IF_FALSE},
        {"a sum stored outside its area",
         [&](Assembler& a) { a.pushInt(3).pushInt(4).op(op::ADD_I).op(op::STORE_VAR_I, outside).op(op::HALT); },
         4,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::ADD_STORE},
        {"a product stored with nothing under it",
         [&](Assembler& a) { a.op(op::CONST_I, 6).op(op::MUL_I).op(op::STORE_VAR_I, counter).op(op::HALT); },
         1,
         {false, 0, stackFault(op::MUL_I)},
         combined::MUL_STORE},
        {"a double product stored with nothing under it",
         [&](Assembler& a) { a.real(op::CONST_D, 2.0).op(op::MUL_D).op(op::STORE_VAR_D, counter).op(op::HALT); },
         1,
         {false, 0, stackFault(op::MUL_D)},
         combined::MUL_D_STORE},
        {"a double difference stored outside its area",
         [&](Assembler& a) {
             a.pushDouble(1.5).pushDouble(0.5).op(op::SUB_D).op(op::STORE_VAR_D, outside).op(op::HALT);
         },
         4,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::SUB_D_STORE},
        {"a double moved by a constant and stored outside its area",
         [&](Assembler& a) {
             a.pushDouble(1.5).real(op::ADD_D_K, 2.0).op(0).op(0).op(op::STORE_VAR_D, outside).op(op::HALT);
         },
         2,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::ADD_D_K_STORE},
        {"a double moved by a constant and stored where the stack must grow",
         [&](Assembler& a) {
             // 1.5 * 3.0 = 4.5 is stored and stays in the working cell, where D2I cuts it to 4.
             a.op(op::GROW, nearTheEnd()).real(op::CONST_D, 1.5).real(op::MUL_D_K, 3.0).op(0).op(0);
             a.op(op::STORE_VAR_D, doubleCell).op(op::D2I).op(op::HALT);
         },
         2,
         {true, 4, ""},
         combined::MUL_D_K_STORE},
        {"a double scaled, moved and stored outside its area",
         [&](Assembler& a) {
             a.op(op::LOAD_VAR_D, doubleCell).real(op::MUL_D_K, 2.0).op(0).op(0).real(op::ADD_D_K, 1.0).op(0).op(0);
             a.op(op::STORE_VAR_D, outside).op(op::HALT);
         },
         0,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::VAR_MUL_K_ADD_K_D_STORE},
        {"a double moved by a scaled one where the stack must grow",
         [&](Assembler& a) {
             // Set for each run, because the row stores over it: 1.5 - 1.5 * 2.0 = -1.5, cut to
             // -1. Without this the plain run would start from -1.5 and give 1.
             interp->env->globals.cells()[doubleCell].value.d = 1.5;
             a.op(op::GROW, nearTheEnd()).op(op::LOAD_VAR_D, doubleCell).op(op::GROW, 1).op(op::LOAD_VAR_D, doubleCell);
             a.real(op::MUL_D_K, 2.0)
                 .op(0)
                 .op(0)
                 .op(op::SUB_D)
                 .op(op::STORE_VAR_D, doubleCell)
                 .op(op::D2I)
                 .op(op::HALT);
         },
         1,
         {true, -1, ""},
         combined::VARS_SUB_MUL_K_D_STORE},
        {"a double loaded as a left operand where the stack must grow",
         [&](Assembler& a) {
             interp->env->globals.cells()[doubleCell].value.d = 1.5;
             // 1.5 + 2.0 = 3.5, cut to 3; the loaded double has to stay whole under the cell that
             // the second GROW adds.
             a.op(op::GROW, nearTheEnd()).op(op::LOAD_VAR_D, doubleCell).op(op::GROW, 1).real(op::CONST_D, 2.0);
             a.op(op::ADD_D).op(op::D2I).op(op::HALT);
         },
         1,
         {true, 3, ""},
         combined::VAR_GROW_D},
        {"a double loaded as a left operand from outside its area",
         [&](Assembler& a) {
             a.op(op::LOAD_VAR_D, outside).op(op::GROW, 1).real(op::CONST_D, 2.0).op(op::ADD_D).op(op::HALT);
         },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::VAR_GROW_D},
        {"a variable stored and loaded again outside its area",
         [&](Assembler& a) { a.pushInt(5).op(op::STORE_VAR_I, outside).op(op::LOAD_VAR_I, outside).op(op::HALT); },
         2,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::STORE_LOAD},
        {"a double stored and loaded again outside its area",
         [&](Assembler& a) {
             a.pushDouble(2.5).op(op::STORE_VAR_D, outside).op(op::LOAD_VAR_D, outside).op(op::D2I).op(op::HALT);
         },
         2,
         {false, 0, "WRITE error in invalid memory area\n"},
         combined::STORE_LOAD_D},
        {"a double stored and loaded again",
         [&](Assembler& a) {
             a.pushDouble(2.5).op(op::STORE_VAR_D, doubleCell).op(op::LOAD_VAR_D, doubleCell).op(op::D2I);
             a.op(op::HALT);
         },
         2,
         {true, 2, ""},
         combined::STORE_LOAD_D},
        {"a difference returned that wraps",
         [&](Assembler& a) { a.op(op::CONST_I, INT32_MIN).pushInt(1).op(op::SUB_I).op(op::RETURN); },
         3,
         {true, INT32_MAX, ""},
         combined::SUB_RETURN},
        {"a sum returned with nothing under it",
         [&](Assembler& a) { a.op(op::CONST_I, 6).op(op::ADD_I).op(op::RETURN); },
         1,
         {false, 0, stackFault(op::ADD_I)},
         combined::ADD_RETURN},
        {"a call of one argument",
         [&](Assembler& a) { oneArgumentCall(a, twice->functionId, op::SUB_I_K, three, 1); },
         0,
         {true, 104, ""},
         combined::CALL_VAR_SUB_K},
        {"a call of one argument that counts two, which only the room combines",
         [&](Assembler& a) { oneArgumentCall(a, twice->functionId, op::SUB_I_K, three, 1, 2); },
         0,
         {true, 104, ""},
         combined::CALLEE_ROOM},
        {"a call of one argument where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd() - 8);
             oneArgumentCall(a, twice->functionId, op::ADD_I_K, three, 1);
         },
         1,
         {true, 108, ""},
         combined::CALL_VAR_ADD_K},
        {"a call of one argument as a right operand",
         [&](Assembler& a) {
             // The 5 waits below as a left operand. It takes no part in the result, which is the
             // call's own cell: 104.
             a.op(op::CONST_I, 5).op(op::GROW, 1);
             oneArgumentCall(a, twice->functionId, op::SUB_I_K, three, 1);
         },
         1,
         {true, 104, ""},
         combined::GROW_CALL_VAR_SUB_K},
        {"a call of one argument as a right operand where the stack must grow",
         [&](Assembler& a) {
             a.op(op::GROW, nearTheEnd() - 8).op(op::GROW, 1);
             oneArgumentCall(a, twice->functionId, op::ADD_I_K, three, 1);
         },
         1,
         {true, 108, ""},
         combined::GROW_CALL_VAR_ADD_K},
        {"a call of one argument whose room needs a larger local area",
         [&](Assembler& a) { oneArgumentCall(a, twice->functionId, op::ADD_I_K, ten, int32_t(freeLocals) + 2); },
         0,
         {true, 122, ""},
         combined::CALL_VAR_ADD_K},
        {"a call of one argument made of a variable outside its area",
         [&](Assembler& a) { oneArgumentCall(a, twice->functionId, op::ADD_I_K, outside, 1); },
         0,
         {false, 0, "READ error in invalid memory area\n"},
         combined::CALL_VAR_ADD_K},
        {"a call of one argument to an undefined function",
         [&](Assembler& a) { oneArgumentCall(a, undefinedFn->functionId, op::SUB_I_K, three, 1); },
         0,
         {false, 0, "Link error: undefined function :-> undefinedFn\n"},
         combined::CALL_VAR_SUB_K},
        {"a call of one argument to a built-in",
         [&](Assembler& a) { oneArgumentCall(a, incremented, op::ADD_I_K, three, 1); },
         0,
         {true, 105, ""},
         combined::CALL_VAR_ADD_K},
        {"a call of one argument through a forged callee",
         [&](Assembler& a) {
             // Flips the lowest bit above the slot part of the id, so the id still points at the
             // slot of twice() but is no longer its id; a check of the slot alone would accept it.
             oneArgumentCall(a, twice->functionId ^ (1u << script_functions::kSlotBits), op::ADD_I_K, three, 1);
         },
         0,
         {false, 0, "Link error: possible usage of a function pointer before assignment.\n"},
         combined::CALL_VAR_ADD_K},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The combined run goes first, so it is the one that meets a stack or local area not yet
        // enlarged by this row.
        Outcome combined = runBuilt(c.build, c.at, c.dispatch, true);
        // A bounds check that came too late would leave a stored 7 here, even if the message was
        // right.
        EXPECT_EQ(std::string(interp->space.at<char>(bytes.start), 8), std::string(8, '\0')) << c.what;
        Outcome plain = runBuilt(c.build, c.at, c.dispatch, false);
        EXPECT_TRUE(combined == plain) << c.what << ": " << combined.messages << " / " << plain.messages;
        // Agreement is not enough, since both runs could be wrong in the same way; the expected
        // outcome pins down the plain run as well.
        EXPECT_TRUE(combined == c.expected)
            << c.what << ": " << combined.ok << " " << combined.result << " " << combined.messages;
    }
    dropSymbol(twice);
    dropSymbol(undefinedFn);
}

// A combined instruction runs its frame form, without checking its cells,
// only where every variable it names is a cell that the block's first
// instruction made room for at the frame; elsewhere the checks stay, and a
// cell outside the local area stops the run as the plain run does.
TEST_F(VmCombinedRun, FrameCellsGoUncheckedOnlyWhereTheEntryMadeRoomForThem)
{
    DataArea& locals = interp->env->locals;
    // After two slots of `entry`, frame cell `cell` counted from 0 up to
    // 10, then the cell: its step and test are slot 4 on.
    auto countedLoop = [](Assembler& a, int32_t cell, const std::function<void(Assembler&)>& entry) {
        // `entry` has to fill exactly two slots: CONST_I and STORE_VAR_I are then slots 2 and 3,
        // and the -7 of the jump in slot 11 leads back to slot 4.
        entry(a);
        a.op(op::CONST_I, 0).op(op::STORE_VAR_I, cell, 1);
        a.op(op::LOAD_VAR_I, cell, 1).op(op::ADD_IMM_I, 1).op(op::STORE_VAR_I, cell, 1).op(op::LOAD_VAR_I, cell, 1);
        a.op(op::LT_I_K, 10).op(0).op(0).op(op::JUMP_IF_TRUE_I, -7).op(op::LOAD_VAR_I, cell, 1).op(op::HALT);
    };
    // RESERVE_LOCALS has to be the block's first instruction to count as its entry; the NOP_I1
    // just pads to two slots.
    auto room = [](int32_t cells) { return [cells](Assembler& a) { a.op(op::RESERVE_LOCALS, cells).op(op::NOP_I1); }; };
    const auto noRoom = [](Assembler& a) { a.op(op::NOP_I1).op(op::NOP_I1); };
    // The frame form of a combined instruction has the number of the checked form plus
    // kFrameFormShift.
    const uint16_t checkedStep = combined::STEP_ADD_LT_K_IF_TRUE, frameStep = checkedStep + kFrameFormShift;
    // Here `dispatch` has no default: which of the two forms validation chose is checked in each
    // row, next to the outcome.
    struct Case {
        const char* what;
        uint32_t freeLocals;  // local cells left above the frame
        std::function<void(Assembler&)> build;
        Outcome expected;
        int32_t at;
        uint16_t dispatch;
    };
    // Room for n cells covers the indexes 0 to n - 1: cell 1 of room(2) and cell 2 of room(3) get
    // the frame form, and cell 1 of room(1) does not. Nor does cell -1, though it is a real cell
    // and its loop runs to 10. In the second row one free cell is too few for three, so the entry
    // has to enlarge the area first.
    const Case cases[] = {
        {"a loop on a cell the entry made room for",
         5,
         [&](Assembler& a) { countedLoop(a, 1, room(2)); },
         {true, 10, ""},
         4,
         frameStep},
        {"a loop on such a cell where the local area must grow for it",
         1,
         [&](Assembler& a) { countedLoop(a, 2, room(3)); },
         {true, 10, ""},
         4,
         frameStep},
        {"a loop on the cell past the room made, at the local area's end",
         1,
         [&](Assembler& a) { countedLoop(a, 1, room(1)); },
         {false, 0, "WRITE error in invalid memory area\n"},
         4,
         checkedStep},
        {"a loop on a frame cell of a block that makes no room, at the local area's end",
         0,
         [&](Assembler& a) { countedLoop(a, 0, noRoom); },
         {false, 0, "WRITE error in invalid memory area\n"},
         4,
         checkedStep},
        {"a loop on a cell below the frame",
         5,
         [&](Assembler& a) { countedLoop(a, -1, room(2)); },
         {true, 10, ""},
         4,
         checkedStep},
        {"a double moved by a scaled one, on cells the entry made room for",
         5,
         [&](Assembler& a) {
             // 1.5 + 4.0 * 0.5 = 3.5, cut to 3. Cells 0 and 1 are both inside the two reserved, so
             // the frame form is expected.
             a.op(op::RESERVE_LOCALS, 2).real(op::CONST_D, 1.5).op(op::STORE_VAR_D, 0, 1).real(op::CONST_D, 4.0);
             a.op(op::STORE_VAR_D, 1, 1).op(op::LOAD_VAR_D, 0, 1).op(op::GROW, 1).op(op::LOAD_VAR_D, 1, 1);
             a.real(op::MUL_D_K, 0.5).op(0).op(0).op(op::ADD_D).op(op::STORE_VAR_D, 0, 1).op(op::D2I).op(op::HALT);
         },
         {true, 3, ""},
         5,
         uint16_t(combined::VARS_ADD_MUL_K_D_STORE + kFrameFormShift)},
    };
    const uint32_t top = locals.top;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto build = [&](Assembler& a) {
            // Puts the frame `freeLocals` cells before the end of the area. This is worked out for
            // each build, since a row that enlarges the area changes its capacity.
            locals.top = locals.capacity - c.freeLocals;
            c.build(a);
        };
        Outcome combined = runBuilt(build, c.at, c.dispatch, true);
        Outcome plain = runBuilt(build, c.at, c.dispatch, false);
        locals.top = top;
        EXPECT_TRUE(combined == plain) << combined.messages << " / " << plain.messages;
        EXPECT_TRUE(combined == c.expected) << combined.ok << " " << combined.result << " " << combined.messages;
    }
}

}  // namespace
