// Control flow, interpreted calls, host calls through the argument cells,
// checked callees, the nesting limit and SETJMP/LONGJMP.
#include "tests/interpreter/assembler.h"
#include "tests/interpreter/disassembler.h"
#include "interpreter/vm/state.h"

namespace {

// Builds functions and calls by hand from single instructions. A call expects the callee in one
// cell and the argument count in the cell above it; the arguments themselves have been moved to
// the local area with PUSH_ARG before that.
class VmCallsTest : public VmTest {
protected:
    // A function symbol whose code is `body`.
    static SymbolEntry* function(const char* name, Assembler& body)
    {
        // The code is moved, not copied: the new CodeBlock takes the instructions over and
        // `body.block` is emptied, so that the assembler and the symbol do not both hold them.
        // After this, `body` cannot be used to add to the function.
        SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, name, kKindFunction);
        s->level = 1;
        auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
        *code = body.block;
        code->unitName = scriptUnitName();
        body.block = CodeBlock{};
        setFunctionCode(s, code);
        return s;
    }
    // Pushes the callee and the argument count, then calls.
    static void call(Assembler& a, uint32_t callee, int32_t argc, int32_t opcode = op::CALL)
    {
        a.pushInt(static_cast<int32_t>(callee)).pushInt(argc).op(opcode, 0, 1);
    }
};

TEST_F(VmCallsTest, HaltWithNothingPushedGivesZero)
{
    // A value left in the result register from before has to be replaced by zero; 5.0 would show
    // if HALT let it stand.
    interp->vm.resultRegister.d = 5.0;
    Assembler a;
    a.op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultDouble(), 0.0);
}

TEST_F(VmCallsTest, ConditionalJumpsKeepANormalisedTop)
{
    // if (5) r = 1 else r = 2, and the tested cell becomes 1.
    Assembler a;
    a.pushInt(5);
    // Forward jumps are emitted with offset 0 and patched once their target's slot is known.
    // here() is therefore read just before the jump is emitted, to remember the jump's own slot.
    int32_t jf = a.here();
    a.op(op::JUMP_IF_FALSE_I, 0).op(op::HALT);
    a.patch(jf, a.here());
    a.op(op::CONST_I, 2).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 1);

    Assembler b;
    // 0.0 counts as false, so the jump passes over CONST_I 7, and the tested double cell now reads
    // as the integer 0.
    b.pushDouble(0.0);
    jf = b.here();
    b.op(op::JUMP_IF_FALSE_D, 0).op(op::CONST_I, 7).op(op::HALT);
    b.patch(jf, b.here());
    b.op(op::HALT);
    EXPECT_TRUE(run(b));
    EXPECT_EQ(resultInt(), 0);
}

TEST_F(VmCallsTest, LoopSumsThroughAGlobal)
{
    int32_t cell = allocDataSlot(1);
    ASSERT_GE(cell, 0);
    // g = 0; for (i = 100; i; --i) g += i;
    int32_t counter = allocDataSlot(1);
    Assembler b;
    // STORE_VAR_I leaves its value in the working cell and the next CONST_I writes over it, so the
    // whole set-up uses one cell.
    b.pushInt(0).op(op::STORE_VAR_I, cell).op(op::CONST_I, 100).op(op::STORE_VAR_I, counter);
    int32_t head = b.here();
    b.op(op::LOAD_VAR_I, counter);
    int32_t out = b.here();
    b.op(op::JUMP_IF_FALSE_I, 0);
    // GROW keeps g as the left operand while the counter is loaded into the cell above. ADD_I
    // folds the two into one, so a pass of the loop ends at the stack height it began with.
    b.op(op::LOAD_VAR_I, cell).op(op::GROW, 1).op(op::LOAD_VAR_I, counter).op(op::ADD_I).op(op::STORE_VAR_I, cell);
    b.op(op::LOAD_VAR_I, counter).op(op::SUB_IMM_I, 1).op(op::STORE_VAR_I, counter);
    int32_t back = b.here();
    b.op(op::JUMP, 0);
    b.patch(back, head);
    b.patch(out, b.here());
    b.op(op::LOAD_VAR_I, cell).op(op::HALT);
    EXPECT_TRUE(run(b));
    EXPECT_EQ(resultInt(), 5050);
}

TEST_F(VmCallsTest, SwitchTakesTheMatchingCaseOrTheDefault)
{
    for (int32_t x : {1, 2, 9}) {
        Assembler a;
        CaseTable* t = newCaseTable(2);
        a.pushInt(x);
        int32_t sw = a.here();
        Value v{};
        v.table = t;
        a.value(op::SWITCH, v, 0);
        int32_t c1 = a.here();
        a.op(op::CONST_I, 10).op(op::HALT);
        int32_t c2 = a.here();
        a.op(op::CONST_I, 20).op(op::HALT);
        int32_t def = a.here();
        a.op(op::CONST_I, 30).op(op::HALT);
        // The table begins with the default's offset, followed by pairs of case value and offset.
        // Offsets count from the SWITCH slot, so they can be filled in only after the branches
        // have been emitted. 9 matches neither 1 nor 2 and takes entry 0.
        t->entries[0].i = def - sw;
        t->entries[1].i = 1;
        t->entries[2].i = c1 - sw;
        t->entries[3].i = 2;
        t->entries[4].i = c2 - sw;
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), x == 1 ? 10 : x == 2 ? 20 : 30);
    }
}

TEST_F(VmCallsTest, RecursiveCallsReturnThroughTheSavedCells)
{
    // int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
    // The argument is the local cell at index -1 of the frame. A callee
    // starts with its first working cell as R and returns with its result
    // there.
    Assembler body;
    SymbolEntry* fib = insertSymbol(kNameSpaceIdentifiers, "fib", kKindFunction);
    // The symbol gets its function id before it has code, since the body must contain that id to
    // call itself.
    setFunctionCode(fib, nullptr);
    uint32_t id = fib->functionId;
    body.op(op::LOAD_VAR_I, -1, 1).op(op::GROW, 1).op(op::CONST_I, 2).op(op::LT_I);
    int32_t jf = body.here();
    body.op(op::JUMP_IF_FALSE_I, 0).op(op::LOAD_VAR_I, -1, 1).op(op::RETURN);
    body.patch(jf, body.here());
    auto recurse = [&](int32_t minus) {
        // One local cell is reserved for the argument, n - `minus` is computed in the working
        // cell, and PUSH_ARG moves it into that room, where the callee finds it at index -1.
        body.op(op::RESERVE_LOCALS, 1, 1).op(op::LOAD_VAR_I, -1, 1).op(op::SUB_IMM_I, minus).op(op::PUSH_ARG);
        body.op(op::CONST_I, static_cast<int32_t>(id)).pushInt(1).op(op::CALL);
    };
    recurse(1);
    // A new cell, so that fib(n - 1) survives under the second call as the left operand of ADD_I.
    body.op(op::GROW, 1);
    recurse(2);
    body.op(op::ADD_I).op(op::RETURN);
    auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
    *code = body.block;
    code->unitName = scriptUnitName();
    body.block = CodeBlock{};
    setFunctionCode(fib, code);

    uint32_t top = interp->env->locals.top;
    Assembler a;
    a.op(op::GROW, 1).op(op::CONST_I, 15).op(op::PUSH_ARG);
    call(a, id, 1);
    a.op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 610);
    // The argument cells of all the nested calls must have been given back by their returns; one
    // cell lost in a call would leave top higher.
    EXPECT_EQ(interp->env->locals.top, top);
    EXPECT_EQ(messages(), "");
    dropSymbol(fib);
}

// Reads two int arguments and returns their difference.
Value* subtractWrapper(Value* result)
{
    result->i = hostArgument(1)->value.i - hostArgument(2)->value.i;
    return result;
}
// Counts the entries into reenterWrapper. It outlives a run, so the nesting test sets it to 0
// first.
int hostCalls = 0;

TEST_F(VmCallsTest, HostCallsReadTheirArgumentCells)
{
    uint32_t id = registerHostWrapper(subtractWrapper);
    // A second registration of the same wrapper must give the same number, not a new one.
    EXPECT_EQ(registerHostWrapper(subtractWrapper), id);
    uint32_t top = interp->env->locals.top;
    for (int32_t opcode : {op::HOST_CALL, op::CALL}) {  // CALL through a pointer to a built-in
        SCOPED_TRACE(opcodeName(opcode));
        Assembler a;
        // Arguments are pushed last first: argument 1 is nearest the pointer.
        a.op(op::GROW, 1).op(op::CONST_I, 3).op(op::PUSH_ARG).op(op::CONST_I, 10).op(op::PUSH_ARG);
        call(a, id, 2, opcode);
        a.op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), 7);
        EXPECT_EQ(interp->env->locals.top, top);
    }
}

// Grows the global and the local area by 300 cells each.
Value* growAreasWrapper(Value* result)
{
    InterpreterEnv* env = interp->env;
    // growTo() is given the new total, not the increase, and the sum is made in 64 bits so that it
    // cannot wrap.
    EXPECT_TRUE(env->globals.growTo(uint64_t(env->globals.capacity) + 300));
    EXPECT_TRUE(env->locals.growTo(uint64_t(env->locals.capacity) + 300));
    return result;
}

TEST_F(VmCallsTest, CellsAHostCallMadeAreReachableAfterIt)
{
    // Cells past both areas' old ends: refused before the call, stored and
    // loaded after it.
    const int32_t global = int32_t(interp->env->globals.capacity) + 100;
    const int32_t local = int32_t(interp->env->locals.capacity - interp->env->locals.top) + 100;
    Assembler before;
    before.op(op::CONST_I, 1).op(op::STORE_VAR_I, local, 1).op(op::HALT);
    EXPECT_FALSE(run(before));
    EXPECT_EQ(messages(), "WRITE error in invalid memory area\n");
    messages().clear();
    Assembler a;
    a.op(op::GROW, 1);
    call(a, registerHostWrapper(growAreasWrapper), 0, op::HOST_CALL);
    a.op(op::CONST_I, 5).op(op::STORE_VAR_I, global, 0).op(op::CONST_I, 7).op(op::STORE_VAR_I, local, 1);
    a.op(op::LOAD_VAR_I, global, 0).op(op::GROW, 1).op(op::LOAD_VAR_I, local, 1).op(op::ADD_I).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 12);
    EXPECT_EQ(messages(), "");
}

// Runs down(1000), int down(int n) { return n < 1 ? n : down(n - 1) + 1; },
// as a nested invocation, deep enough to move the call records.
Value* deepRecursionWrapper(Value* result)
{
    SymbolEntry* down = insertSymbol(kNameSpaceIdentifiers, "down", kKindFunction);
    setFunctionCode(down, nullptr);
    const int32_t id = static_cast<int32_t>(down->functionId);
    Assembler body;
    body.op(op::LOAD_VAR_I, -1, 1).op(op::GROW, 1).op(op::CONST_I, 1).op(op::LT_I);
    const int32_t jf = body.here();
    body.op(op::JUMP_IF_FALSE_I, 0).op(op::LOAD_VAR_I, -1, 1).op(op::RETURN);
    body.patch(jf, body.here());
    body.op(op::RESERVE_LOCALS, 1, 1).op(op::LOAD_VAR_I, -1, 1).op(op::SUB_IMM_I, 1).op(op::PUSH_ARG);
    body.op(op::CONST_I, id).pushInt(1).op(op::CALL).op(op::GROW, 1).op(op::CONST_I, 1).op(op::ADD_I).op(op::RETURN);
    auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
    *code = body.block;
    code->unitName = scriptUnitName();
    body.block = CodeBlock{};
    setFunctionCode(down, code);

    // The address of the records before the recursion. That it differs afterwards proves that the
    // records moved while the call around this wrapper was still open, which is the case the test
    // needs.
    const CallFrame* recordsBefore = interp->vm.callFrames.data();
    Assembler a;
    a.op(op::GROW, 1).op(op::CONST_I, 1000).op(op::PUSH_ARG).op(op::CONST_I, id).pushInt(1).op(op::CALL);
    a.op(op::HALT);
    a.block.unitName = scriptUnitName();
    EXPECT_TRUE(runCodeBlock(&a.block));
    EXPECT_NE(interp->vm.callFrames.data(), recordsBefore);
    freeCodeBlock(&a.block);
    dropSymbol(down);
    // The nested run shares the result register with the run around it, so its 1000 is passed on
    // as this wrapper's own result.
    result->i = interp->vm.resultRegister.i;
    return result;
}

TEST_F(VmCallsTest, AFunctionKeepsItsFrameWhenAHostCallMovesTheRecords)
{
    // int outer() { int k = 7; return deep() + k; } called from the block.
    const uint32_t deep = registerHostWrapper(deepRecursionWrapper);
    Assembler body;
    // k is frame cell 0 and is read again after deep() has moved the records: 1000 + 7 = 1007. A
    // frame still reached through the records' old address would not give a dependable k.
    body.op(op::RESERVE_LOCALS, 1).op(op::CONST_I, 7).op(op::STORE_VAR_I, 0, 1);
    body.op(op::CONST_I, static_cast<int32_t>(deep)).pushInt(0).op(op::HOST_CALL, 0, 1);
    body.op(op::GROW, 1).op(op::LOAD_VAR_I, 0, 1).op(op::ADD_I).op(op::RETURN);
    SymbolEntry* outer = function("outer", body);
    const uint32_t top = interp->env->locals.top;
    Assembler a;
    a.op(op::GROW, 1);
    call(a, outer->functionId, 0);
    a.op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 1007);
    EXPECT_EQ(interp->env->locals.top, top);
    EXPECT_EQ(messages(), "");
    dropSymbol(outer);
}

TEST_F(VmCallsTest, ForgedCalleesAreRefusedWithTheHostUnharmed)
{
    uint32_t stale;
    {
        // The id is taken while the symbol lives and used after it is gone, so the number is well
        // formed but no longer names a function.
        SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, "gone", kKindFunction);
        setFunctionCode(s, nullptr);
        stale = s->functionId;
        dropSymbol(s);
    }
    SymbolEntry* undefinedFn = insertSymbol(kNameSpaceIdentifiers, "later", kKindPrototype);
    setFunctionCode(undefinedFn, nullptr);
    const char* const unassigned = "Link error: possible usage of a function pointer before assignment.\n";
    // Under any other tag a wrapper's number is refused by HOST_CALL too,
    // and so is number 0.
    const uint32_t wrapper = registerHostWrapper(subtractWrapper) & ~kCalleeTagMask;
    const struct {
        uint32_t callee;
        const char* message;
        // Rows that name no opcode go through CALL; the last five go through HOST_CALL, which has
        // to check both the tag and the number.
        int32_t opcode = op::CALL;
    } cases[] = {
        {0, unassigned},
        {12345, unassigned},
        {kHostCalleeTag | 0xFFFFF, unassigned},
        {stale, unassigned},
        {undefinedFn->functionId, "Link error: undefined function :-> later\n"},
        {kHostCalleeTag, unassigned, op::HOST_CALL},
        {kScriptCalleeTag | wrapper, unassigned, op::HOST_CALL},
        {kHostCalleeTag | kScriptCalleeTag | wrapper, unassigned, op::HOST_CALL},
        {0x10000000u | wrapper, unassigned, op::HOST_CALL},
        {kHostCalleeTag | 0xFFFFF, unassigned, op::HOST_CALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callee);
        messages().clear();
        uint32_t top = interp->env->locals.top;
        Assembler a;
        a.op(op::RESERVE_LOCALS, 3);  // the frame the link error must not take away
        call(a, c.callee, 0, c.opcode);
        a.op(op::HALT);
        EXPECT_FALSE(run(a));
        EXPECT_EQ(messages(), c.message);
        // A refused call ends the run, and the three cells reserved above must still be given
        // back.
        EXPECT_EQ(interp->env->locals.top, top);
    }
    dropSymbol(undefinedFn);
}

// A wrapper that runs the current code again: host-to-script nesting.
Value* reenterWrapper(Value* result)
{
    ++hostCalls;
    runCode();
    return result;
}

TEST_F(VmCallsTest, NestingStopsAtTwoHundredInvocations)
{
    hostCalls = 0;
    uint32_t id = registerHostWrapper(reenterWrapper);
    Assembler a;
    call(a, id, 0, op::HOST_CALL);
    a.op(op::HALT);
    EXPECT_TRUE(run(a));
    // Invocations 1..200 run (each makes one host call); the 201st is refused.
    EXPECT_EQ(hostCalls, kMaxNestingDepth);
    // The refused invocation leaves the message and the error flag behind, while the outermost run
    // still returns true and the depth counts back to 0.
    EXPECT_EQ(messages(), "Error line 0: Some thing in your code can be caused a loop and game can't execute right\n");
    EXPECT_EQ(interp->messages.errorFlag, 1);
    EXPECT_EQ(interp->vm.nestingDepth, 0);
}

TEST_F(VmCallsTest, LongjmpReturnsToALiveSetjmp)
{
    SafePointer buffer = block(28);
    int32_t cell = allocDataSlot(1);
    // n = setjmp(b); if (n) halt(n); longjmp(b, 42);
    Assembler a;
    // SETJMP leaves 0 the first time and the value given to LONGJMP when control comes back here,
    // so STORE_VAR_I runs twice.
    a.pushPointer(buffer).op(op::SETJMP).op(op::STORE_VAR_I, cell);
    int32_t jf = a.here();
    a.op(op::JUMP_IF_FALSE_I, 0).op(op::LOAD_VAR_I, cell).op(op::HALT);
    a.patch(jf, a.here());
    // The cell above R holds the value, which is also subtracted from R's
    // address to find the buffer.
    a.pointer(op::CONST_P, {buffer.address + 42, buffer.start, buffer.end}).op(op::GROW, 1).op(op::CONST_I, 42);
    // R moves back down to the pointer while the 42 stays in the cell above it, which is where
    // LONGJMP reads it.
    a.op(op::GROW, -1).op(op::LONGJMP);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 42);
    trackedFree(buffer.address);
}

TEST_F(VmCallsTest, LongjmpUnwindsCallsBackToTheSetjmp)
{
    SafePointer buffer = block(28);
    // void thrower() { longjmp(b, 9); }
    Assembler body;
    body.pointer(op::CONST_P, {buffer.address + 9, buffer.start, buffer.end}).op(op::GROW, 1).op(op::CONST_I, 9);
    body.op(op::GROW, -1).op(op::LONGJMP);
    SymbolEntry* thrower = function("thrower", body);
    uint32_t top = interp->env->locals.top;
    // if ((n = setjmp(b))) halt(n); thrower(); halt(-1);
    int32_t n = allocDataSlot(1);
    Assembler a;
    a.op(op::RESERVE_LOCALS, 2).pushPointer(buffer).op(op::SETJMP).op(op::STORE_VAR_I, n);
    int32_t jf = a.here();
    a.op(op::JUMP_IF_FALSE_I, 0).op(op::LOAD_VAR_I, n).op(op::HALT);
    a.patch(jf, a.here());
    // Reserved after the setjmp: these four cells and the frame of thrower() have to go with the
    // longjmp, and the two reserved before it by the end of the run.
    a.op(op::RESERVE_LOCALS, 4);
    call(a, thrower->functionId, 0);
    a.op(op::CONST_I, -1).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 9);
    EXPECT_EQ(interp->env->locals.top, top);
    dropSymbol(thrower);
    trackedFree(buffer.address);
}

TEST_F(VmCallsTest, LongjmpReturnsIntoACallerThatIsItselfCalled)
{
    SafePointer buffer = block(28);
    int32_t n = allocDataSlot(1);
    // void thrower() { longjmp(b, 9); }
    Assembler throwing;
    throwing.pointer(op::CONST_P, {buffer.address + 9, buffer.start, buffer.end}).op(op::GROW, 1).op(op::CONST_I, 9);
    throwing.op(op::GROW, -1).op(op::LONGJMP);
    SymbolEntry* thrower = function("thrower", throwing);
    // int catcher() { if ((n = setjmp(b))) return n + 100; thrower(); }
    Assembler catching;
    catching.pointer(op::CONST_P, buffer).op(op::SETJMP).op(op::STORE_VAR_I, n);
    int32_t jf = catching.here();
    catching.op(op::JUMP_IF_FALSE_I, 0).op(op::LOAD_VAR_I, n).op(op::ADD_IMM_I, 100).op(op::RETURN);
    catching.patch(jf, catching.here());
    call(catching, thrower->functionId, 0);
    catching.op(op::RETURN);
    SymbolEntry* catcher = function("catcher", catching);
    uint32_t top = interp->env->locals.top;
    // catcher() + 1000, twice: the second run finds no stale record.
    Assembler a;
    // The first call gives 9 + 100 = 109 and becomes 1109; the second leaves its 109 in the cell
    // above, and the sum is 1218. The 1109 has to survive the second longjmp underneath.
    call(a, catcher->functionId, 0);
    a.op(op::ADD_IMM_I, 1000);
    call(a, catcher->functionId, 0);
    a.op(op::ADD_I).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 1218);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(interp->env->locals.top, top);
    dropSymbol(catcher);
    dropSymbol(thrower);
    trackedFree(buffer.address);
}

TEST_F(VmCallsTest, LongjmpRefusesTheBufferOfACallThatReturned)
{
    SafePointer buffer = block(28);
    // void keep() { setjmp(b); } keep(); longjmp(b, 5);
    Assembler keeping;
    // The buffer keeps what SETJMP wrote into it after keep() has returned, so the refusal has to
    // come from the setjmp no longer being live, not from the buffer's bytes.
    keeping.pointer(op::CONST_P, buffer).op(op::SETJMP).op(op::RETURN);
    SymbolEntry* keep = function("keep", keeping);
    Assembler a;
    call(a, keep->functionId, 0);
    a.pointer(op::CONST_P, {buffer.address + 5, buffer.start, buffer.end}).op(op::GROW, 1).op(op::CONST_I, 5);
    a.op(op::GROW, -1).op(op::LONGJMP).op(op::HALT);
    EXPECT_FALSE(run(a));
    EXPECT_EQ(messages(), "longjmp refused: its buffer holds no live setjmp\n");
    dropSymbol(keep);
    trackedFree(buffer.address);
}

TEST_F(VmCallsTest, LongjmpRefusesABufferWithoutALiveSetjmp)
{
    SafePointer buffer = block(28);
    at<uint32_t>(buffer.address) = 0xDEAD;  // a forged record id
    Assembler a;
    // With the value 0 nothing is subtracted, so the buffer's own address is used as it stands.
    a.pushPointer(buffer).op(op::GROW, 1).op(op::CONST_I, 0).op(op::GROW, -1).op(op::LONGJMP).op(op::HALT);
    EXPECT_FALSE(run(a));
    EXPECT_EQ(messages(), "longjmp refused: its buffer holds no live setjmp\n");
    trackedFree(buffer.address);
}

TEST_F(VmCallsTest, AStackThatCannotGrowStopsTheRun)
{
    Assembler a;
    a.op(op::GROW, 5000000).op(op::HALT);
    EXPECT_FALSE(run(a));
    EXPECT_EQ(messages(), "Stack overflow: the value stack cannot grow any further\n");
}

TEST_F(VmCallsTest, UnassignedOpcodesAreReportedAndSkipped)
{
    Assembler a;
    // Each of the two unassigned numbers adds one message and leaves the stack alone, so 4 is
    // still on top at HALT.
    a.pushInt(4).op(417).op(5000).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 4);
    EXPECT_EQ(messages(), std::string("Compilation error (417). Please, contact ") + kCompilationErrorContact +
                              "Compilation error (5000). Please, contact " + kCompilationErrorContact);
}

TEST_F(VmCallsTest, ValidationClosesTheBlockAndMarksWhatCannotRun)
{
    Assembler a;
    // Slot 1 jumps to 1 - 5 = -4, outside the block, so validation replaces it with the unassigned
    // number 411. The 7 in the load's last field comes out as 3, 1000 stays as it is, and a HALT
    // is appended.
    a.op(op::CONST_I, 1).op(op::JUMP_IF_TRUE_I, -5).op(1000).op(op::LOAD_VAR_I, 2, 7);
    validateCode(&a.block);
    EXPECT_EQ(disassemble(a.block), "CONST_I 1\n? 411\n? 1000\nLOAD_VAR_I 2 ext 3\nHALT 0\n");
    freeCodeBlock(&a.block);
}

TEST_F(VmCallsTest, CodeThatFallsOffItsEndOrJumpsOutsideStops)
{
    Assembler a;
    // The jump is replaced like the one in the test before and is reported as 405; the run then
    // goes on to the appended HALT and returns 3.
    a.pushInt(3).op(op::JUMP, 1000);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 3);
    EXPECT_EQ(messages(), std::string("Compilation error (405). Please, contact ") + kCompilationErrorContact);
}

// The host's stop probe for the test: no at its first question (asking
// to be asked again), yes at its second.
int stopQuestions = 0;
bool stopAtSecondQuestion()
{
    if (++stopQuestions >= 2) return true;
    requestScriptAttention();
    return false;
}

TEST_F(VmCallsTest, ARaisedAttentionFlagLetsTheHostEndARunThatNeverEnds)
{
    SafePointer buffer = block(28);
    // for (;;) {}
    Assembler jump;
    // Offset 0 counts from the jump itself, so it jumps to its own slot.
    jump.op(op::JUMP, 0);
    // void f() { f(); } f();
    Assembler body;
    SymbolEntry* f = insertSymbol(kNameSpaceIdentifiers, "f", kKindFunction);
    setFunctionCode(f, nullptr);
    call(body, f->functionId, 0);
    body.op(op::RETURN);
    auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
    *code = body.block;
    code->unitName = scriptUnitName();
    body.block = CodeBlock{};
    setFunctionCode(f, code);
    Assembler recursion;
    call(recursion, f->functionId, 0);
    recursion.op(op::HALT);
    // setjmp(b); longjmp(b, 1);
    Assembler longjmps;
    longjmps.pushPointer(buffer).op(op::SETJMP);
    longjmps.pointer(op::CONST_P, {buffer.address + 1, buffer.start, buffer.end}).op(op::GROW, 1).op(op::CONST_I, 1);
    longjmps.op(op::GROW, -1).op(op::LONGJMP);

    interpreterSettings().stopProbe = stopAtSecondQuestion;
    // The three endless runs go by jumps, by calls and by longjmps, so the flag has to be looked
    // at on all three paths.
    for (Assembler* a : {&jump, &recursion, &longjmps}) {
        stopQuestions = 0;
        // The first question comes because the flag is raised here, the second because the probe
        // raises it again. The run then fails without a message.
        requestScriptAttention();
        EXPECT_FALSE(run(*a));
        EXPECT_EQ(stopQuestions, 2);
        EXPECT_EQ(messages(), "");
        // Raised still, so that the runs outside this one end as well.
        EXPECT_EQ(interp->vm.attention.load(), 1u);
        EXPECT_EQ(interp->vm.nestingDepth, 0);
    }
    trackedFree(buffer.address);
}

}  // namespace
