// A small assembler for hand-made code blocks, and the fixture that runs
// them on the interpreter with the message sink captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

class Assembler {
public:
    Assembler& op(int32_t opcode, int32_t operand = 0, int32_t ext = 0)
    {
        Value v{};
        v.i = operand;
        return value(opcode, v, ext);
    }
    Assembler& real(int32_t opcode, double d)
    {
        Value v{};
        v.d = d;
        return value(opcode, v, 0);
    }
    Assembler& pointer(int32_t opcode, SafePointer p, int32_t ext = 0)
    {
        Value v{};
        v.p = p;
        return value(opcode, v, ext);
    }
    // ADDR_VAR of a cell with `size` bytes.
    Assembler& addrVar(int32_t cell, uint32_t size, int32_t ext = 0)
    {
        return pointer(op::ADDR_VAR, SafePointer{static_cast<ScriptAddress>(cell), 0, size}, ext);
    }
    Assembler& value(int32_t opcode, Value v, int32_t ext)
    {
        emitInstruction(v, &block, opcode, ext);
        return *this;
    }
    // Pushes an int constant as a new top cell.
    Assembler& pushInt(int32_t v) { return op(op::GROW, 1).op(op::CONST_I, v); }
    Assembler& pushDouble(double d) { return op(op::GROW, 1).real(op::CONST_D, d); }
    Assembler& pushPointer(SafePointer p) { return op(op::GROW, 1).pointer(op::CONST_P, p); }
    int32_t here() const { return block.count; }
    // Points the jump at `from` to `to`.
    void patch(int32_t from, int32_t to) { block.code[from].operand.i = to - from; }

    CodeBlock block;
};

// Runs assembled blocks as the environment's current code.
class VmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(initInterpreter()); }

    void SetUp() override
    {
        resetInterpreterSession();
        messages().clear();
        interpreterSettings().messageSink = [](const char* text) { messages() += text; };
    }
    void TearDown() override { resetInterpreterSession(); }

    // Runs `a` as the current block; the block is freed afterwards.
    bool run(Assembler& a)
    {
        CodeBlock saved = interp->env->code;
        interp->env->code = a.block;
        interp->env->code.unitName = scriptUnitName();
        bool ok = runCode();
        a.block = interp->env->code;
        interp->env->code = saved;
        freeCodeBlock(&a.block);
        return ok;
    }
    int32_t resultInt() const { return interp->vm.resultRegister.i; }
    double resultDouble() const { return interp->vm.resultRegister.d; }

    // A fresh tracked script block of `size` bytes.
    static SafePointer block(uint32_t size)
    {
        ScriptAddress b = trackedAlloc(size, 0);
        return {b, b, b + lastSize()};
    }
    template <typename T> static T& at(ScriptAddress a) { return *interp->space.at<T>(a); }

    static std::string& messages()
    {
        static std::string text;
        return text;
    }
};
