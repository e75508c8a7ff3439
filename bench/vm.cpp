// Hand-assembled loops on the virtual machine, in instructions per second:
// the baseline for the script benchmarks of the front end.
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

namespace {

// Assembles instructions into a CodeBlock; the emitters return the object so that calls chain.
// There is no destructor: whoever assembles the code either calls freeCodeBlock() on the block or
// gives it away through defineFunction().
struct Code {
    CodeBlock block;
    int32_t at() const { return block.count; }
    Code& op(int32_t opcode, int32_t operand = 0, int32_t ext = 0)
    {
        emitInstruction(operand, &block, opcode, ext);
        return *this;
    }
    Code& real(int32_t opcode, double d)
    {
        Value v{};
        v.d = d;
        emitInstruction(v, &block, opcode, 0);
        return *this;
    }
    Code& pointer(int32_t opcode, SafePointer p)
    {
        Value v{};
        v.p = p;
        emitInstruction(v, &block, opcode, 0);
        return *this;
    }
    // Jump operands count from the jump's own index. In integerLoop() the head is at 5, the exit
    // jump at 6 and the back jump at 15, so the back jump gets 5 - 15 = -10 and the exit jump 16 -
    // 6 = 10.
    void patch(int32_t from, int32_t to) { block.code[from].operand.i = to - from; }
};

// Lends the block to the interpreter's environment for one run. The struct is copied back
// afterwards, so that the caller's copy matches what the run left, and the environment's former
// block is restored even when the run failed. The clock covers runCode() alone.
double secondsToRun(Code& c)
{
    CodeBlock saved = interp->env->code;
    interp->env->code = c.block;
    interp->env->code.unitName = scriptUnitName();
    auto start = std::chrono::steady_clock::now();
    bool ok = runCode();
    auto end = std::chrono::steady_clock::now();
    c.block = interp->env->code;
    interp->env->code = saved;
    if (!ok) std::printf("  (run failed)\n");
    return std::chrono::duration<double>(end - start).count();
}

// Keeps the fastest of three runs, the one least disturbed by other load. The instruction count is
// not measured: the caller works it out by hand, so a changed loop body needs a changed factor.
// The printed result is that of the last run.
void report(const char* name, Code& c, double instructions)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        double s = secondsToRun(c);
        if (s < best) best = s;
    }
    std::printf("%-28s %8.3f s  %7.1f M instructions/s  %5.2f ns/instruction  result %d\n", name, best,
                instructions / best / 1e6, best * 1e9 / instructions, interp->vm.resultRegister.i);
}

// Locals: cell 0 the counter, 1 and 2 the values.
constexpr int32_t kLocal = 1;

// Reserves the three locals, sets them from `init` and emits
//   for (i = n; i; --i) body;
// whose own instructions are 6 per round.
template <typename Body> void countedLoop(Code& c, int32_t n, std::initializer_list<double> init, Body body)
{
    // The initial values go to cells 1 and up, because cell 0 is the counter; with three cells
    // reserved, `init` may hold two values at most.
    c.op(op::RESERVE_LOCALS, 3);
    int32_t cell = 1;
    for (double v : init) c.real(op::CONST_D, v).op(op::STORE_VAR_D, cell++, kLocal);
    c.op(op::CONST_I, n).op(op::STORE_VAR_I, 0, kLocal);
    int32_t head = c.at();
    c.op(op::LOAD_VAR_I, 0, kLocal);
    int32_t exit = c.at();
    // Emitted without a target, as the length of the body is not known yet; patched below to the
    // first instruction after the loop.
    c.op(op::JUMP_IF_FALSE_I);
    body();
    c.op(op::LOAD_VAR_I, 0, kLocal).op(op::SUB_IMM_I, 1).op(op::STORE_VAR_I, 0, kLocal);
    int32_t back = c.at();
    c.op(op::JUMP);
    c.patch(back, head);
    c.patch(exit, c.at());
}

// for (i = n; i; --i) s += i;
void integerLoop(int32_t n)
{
    Code c;
    // The start value is stored as a double, but 0.0 has all bits zero and so reads as the integer
    // 0 too.
    countedLoop(c, n, {0.0}, [&] {
        c.op(op::LOAD_VAR_I, 1, kLocal).op(op::GROW, 1).op(op::LOAD_VAR_I, 0, kLocal).op(op::ADD_I);
        c.op(op::STORE_VAR_I, 1, kLocal);
    });
    c.op(op::LOAD_VAR_I, 1, kLocal).op(op::HALT);
    // Five instructions in the body and six of the loop itself make 11 per round; the few before
    // and after the loop are left out.
    report("integer loop", c, 11.0 * n);
    freeCodeBlock(&c.block);
}

// x = x + y * 0.5; y = y * 0.999999 + 0.000001; if (x > 1000.0) x = x - 1000.0;
void doubleLoop(int32_t n)
{
    Code c;
    countedLoop(c, n, {0.0, 1.0}, [&] {
        c.op(op::LOAD_VAR_D, 1, kLocal).op(op::GROW, 1).op(op::LOAD_VAR_D, 2, kLocal).op(op::GROW, 1);
        c.real(op::CONST_D, 0.5).op(op::MUL_D).op(op::ADD_D).op(op::STORE_VAR_D, 1, kLocal);
        c.op(op::LOAD_VAR_D, 2, kLocal).op(op::GROW, 1).real(op::CONST_D, 0.999999).op(op::MUL_D);
        c.op(op::GROW, 1).real(op::CONST_D, 0.000001).op(op::ADD_D).op(op::STORE_VAR_D, 2, kLocal);
        c.op(op::LOAD_VAR_D, 1, kLocal).op(op::GROW, 1).real(op::CONST_D, 1000.0).op(op::GT_D);
        // The jump passes over the subtraction while x is 1000 or less, landing on the loop's own
        // countdown.
        int32_t skip = c.at();
        c.op(op::JUMP_IF_FALSE_I);
        c.op(op::LOAD_VAR_D, 1, kLocal).op(op::GROW, 1).real(op::CONST_D, 1000.0).op(op::SUB_D);
        c.op(op::STORE_VAR_D, 1, kLocal);
        c.patch(skip, c.at());
    });
    // report() prints the integer member of the result register, so the double is converted first.
    c.op(op::LOAD_VAR_D, 1, kLocal).op(op::D2I).op(op::HALT);
    report("double loop", c, 29.0 * n);  // the branch is rarely taken
    freeCodeBlock(&c.block);
}

// Sums an int array through a safe pointer: checked loads.
void arraySum(int32_t length, int32_t rounds)
{
    ScriptAddress array = trackedAlloc(static_cast<uint32_t>(length) * 4, 0);
    for (int32_t k = 0; k < length; ++k) interp->space.at<int32_t>(array)[k] = k;
    Code c;
    // The counter runs from length * rounds down to 1, and its remainder by length is the index.
    // Each element is thus read `rounds` times and the index stays within 0 to length - 1. The
    // product must fit 32 bits: here 100,000 * 30 = 3,000,000.
    countedLoop(c, length * rounds, {0.0}, [&] {
        c.op(op::LOAD_VAR_I, 1, kLocal).op(op::GROW, 1);
        // The pointer constant carries the array's bounds, which end 4 bytes per element past its
        // start.
        c.pointer(op::CONST_P, {array, array, array + static_cast<uint32_t>(length) * 4});
        c.op(op::GROW, 1).op(op::LOAD_VAR_I, 0, kLocal).op(op::GROW, 1).op(op::CONST_I, length).op(op::MOD_I);
        c.op(op::INDEX, 4).op(op::LOAD_AT_I).op(op::ADD_I).op(op::STORE_VAR_I, 1, kLocal);
    });
    c.op(op::LOAD_VAR_I, 1, kLocal).op(op::HALT);
    // Twelve instructions in the body and six of the loop.
    report("safe-pointer array sum", c, 18.0 * length * rounds);
    freeCodeBlock(&c.block);
    // Freed only after the runs, because the assembled code holds the array's address as a
    // constant.
    trackedFree(array);
}

// A function symbol with a callee id; its body comes later (it may call
// itself).
SymbolEntry* declareFunction(const char* name)
{
    SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, name, kKindFunction);
    setFunctionCode(s, nullptr);
    return s;
}

// Hands the instructions over to the symbol. The caller's block is emptied so that only one owner
// is left, which is why callers do not free the body themselves.
void defineFunction(SymbolEntry* s, Code& body)
{
    auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
    *code = body.block;
    code->unitName = scriptUnitName();
    body.block = CodeBlock{};
    setFunctionCode(s, code);
}

int fibonacci(int n)
{
    return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2);
}

// int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
void calls(int32_t n)
{
    SymbolEntry* fib = declareFunction("benchFib");
    // The id is known before the body exists, so the body can hold it as a constant for its own
    // recursive calls.
    int32_t id = static_cast<int32_t>(fib->functionId);
    Code f;
    // Cell -1 is the function's single argument; the locals count up from 0.
    f.op(op::LOAD_VAR_I, -1, kLocal).op(op::GROW, 1).op(op::CONST_I, 2).op(op::LT_I);
    int32_t jf = f.at();
    f.op(op::JUMP_IF_FALSE_I).op(op::LOAD_VAR_I, -1, kLocal).op(op::RETURN);
    f.patch(jf, f.at());
    for (int32_t minus : {1, 2}) {
        // Before the second call the stack grows by one, so that the first result is kept for
        // ADD_I.
        if (minus == 2) f.op(op::GROW, 1);
        f.op(op::RESERVE_LOCALS, 1, 1).op(op::LOAD_VAR_I, -1, kLocal).op(op::SUB_IMM_I, minus).op(op::PUSH_ARG);
        f.op(op::CONST_I, id).op(op::GROW, 1).op(op::CONST_I, 1).op(op::CALL);
    }
    f.op(op::ADD_I).op(op::RETURN);
    defineFunction(fib, f);

    Code c;
    c.op(op::RESERVE_LOCALS, 1, 1).op(op::CONST_I, n).op(op::PUSH_ARG);
    c.op(op::CONST_I, id).op(op::GROW, 1).op(op::CONST_I, 1).op(op::CALL).op(op::HALT);
    // fib(n) makes fib(n + 1) calls that return at once, and one fewer that recurse. For n = 25
    // that is 121,393 leaves of 7 instructions and 121,392 inner calls of 24, or 3,763,159 in all;
    // the caller's own eight are left out.
    double leaves = fibonacci(n + 1);
    report("calls: fib", c, 7 * leaves + 24 * (leaves - 1));
    freeCodeBlock(&c.block);
    dropSymbol(fib);
}

// void f() { char s[100]; }  called n times: a frame block per call.
void frameBlocks(int32_t n)
{
    SymbolEntry* f = declareFunction("benchFrame");
    int32_t id = static_cast<int32_t>(f->functionId);
    Code b;
    b.op(op::RESERVE_LOCALS, 1).op(op::CONST_I, 100).op(op::ALLOC_VAR, 0, kLocal);
    b.op(op::FREE_VAR, 0, kLocal).op(op::RETURN);
    defineFunction(f, b);

    Code c;
    countedLoop(c, n, {0.0}, [&] { c.op(op::CONST_I, id).op(op::GROW, 1).op(op::CONST_I, 0).op(op::CALL); });
    c.op(op::HALT);
    // Six instructions of the loop, four to make the call and five in the function.
    report("calls with a frame block", c, 15.0 * n);
    freeCodeBlock(&c.block);
    // Dropping the symbol lets main() run this case a second time under the same name.
    dropSymbol(f);
}

// Returns its one argument unchanged. As the counter ends at 1, the result printed for the host
// calls should be 1.
Value* nothing(Value* result)
{
    result->i = hostArgument(1)->value.i;
    return result;
}

// for (i = n; i; --i) s = f(i);   with f a host built-in
void hostCalls(int32_t n)
{
    int32_t id = static_cast<int32_t>(registerHostWrapper(nothing));
    Code c;
    countedLoop(c, n, {0.0}, [&] {
        c.op(op::RESERVE_LOCALS, 1, 1).op(op::LOAD_VAR_I, 0, kLocal).op(op::PUSH_ARG);
        c.op(op::CONST_I, id).op(op::GROW, 1).op(op::CONST_I, 1).op(op::HOST_CALL, 0, 1);
        c.op(op::STORE_VAR_I, 1, kLocal);
    });
    c.op(op::LOAD_VAR_I, 1, kLocal).op(op::HALT);
    // Eight instructions in the body and six of the loop; the work inside the host function is not
    // counted.
    report("host calls", c, 14.0 * n);
    freeCodeBlock(&c.block);
}

}  // namespace

int main()
{
    if (!initInterpreter()) {
        std::fprintf(stderr, "the script address space cannot be reserved\n");
        return 1;
    }
    integerLoop(10000000);
    doubleLoop(3000000);
    arraySum(100000, 30);
    calls(25);
    frameBlocks(100000);
    // The same beside the tracked items of a large game.
    std::vector<ScriptAddress> live;
    for (int k = 0; k < 100000; ++k) live.push_back(trackedAlloc(32, 0));
    // The same work as the run before, so a difference between the two times shows what 100,000
    // live items cost a frame block.
    frameBlocks(100000);
    for (ScriptAddress b : live) trackedFree(b);
    hostCalls(3000000);
    return 0;
}
