/*
 * Turns arbitrary bytes into a bounded program for the virtual machine and runs it in place of the
 * interpreter's current code block. A fixture, built on the first call, starts the interpreter and
 * supplies what random operands can usefully hit: a host wrapper, a leaf function and a 64-byte
 * block. Each seven input bytes become one instruction, whose operand is drawn according to the
 * kind its opcode expects. The interpreter lives on between calls, so its code block, locals' top
 * and error flags are put back after each run.
 */
#include "tests/support/vm_fuzz.h"

#include <cstring>

#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

namespace {

Value* readArguments(Value* result)
{
    result->i = 0;
    // Sums up to three arguments and skips absent ones; the unsigned addition wraps on overflow,
    // where a signed one would be undefined.
    for (int32_t k = 1; k <= 3; ++k)
        if (StackCell* c = hostArgument(k)) result->i = int32_t(uint32_t(result->i) + uint32_t(c->value.i));
    return result;
}

struct Fixture {
    uint32_t wrapper = 0;
    uint32_t leaf = 0;
    SafePointer block{};
    Fixture()
    {
        initInterpreter();
        interpreterSettings().messageSink = [](const char*) {};
        wrapper = registerHostWrapper(readArguments);
        SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, "fuzzLeaf", kKindFunction);
        auto* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 0));
        emitInstruction(1, code, op::CONST_I, 0);
        emitInstruction(0, code, op::RETURN, 0);
        setFunctionCode(s, code);
        leaf = s->functionId;
        ScriptAddress b = trackedAlloc(64, 0);
        block = {b, b, b + 64};
    }
};

uint32_t read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void fuzzVmOnce(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    constexpr size_t kBytes = 7;  // opcode (2), operand (4), ext (1)
    int32_t count = static_cast<int32_t>(size / kBytes);
    // Leaves before any interpreter state is touched; input under seven bytes gives no
    // instruction, and a trailing partial group is ignored.
    if (count == 0 || count > 4096) return;
    auto* code = static_cast<Instruction*>(trackedAllocHost(count * sizeof(Instruction), 0));
    if (!code) return;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = data + k * kBytes;
        Instruction& insn = code[k];
        uint16_t selector = static_cast<uint16_t>(p[0] | p[1] << 8);
        // Mostly real opcodes (the fused ones too, so that the machine's
        // combined runs come up), sometimes anything at all.
        insn.opcode = selector & 0x8000 ? static_cast<int16_t>(selector)
                                        : kFirstOpcode + selector % (kOpcodeLimit - kFirstOpcode);
        uint32_t raw = read32(p + 2);
        // Either a negative value, -128 to -1, or a small one, 0 to 3.
        insn.ext = p[6] & 0x80 ? static_cast<int8_t>(p[6]) : p[6] % 4;
        const OpcodeInfo& info = opcodeInfo(insn.opcode);
        switch (info.operand) {
        // The distance is 1 to 8, never zero or negative, so no jump can form a loop.
        case OpOperand::Jump: insn.operand.i = 1 + static_cast<int32_t>(raw % 8); break;
        case OpOperand::Pointer: {
            const SafePointer choices[] = {fixture.block,
                                           unboundedPointer(raw),
                                           {raw, raw, raw + 16},
                                           {fixture.block.address + raw % 80, fixture.block.start, fixture.block.end}};
            // The top two bits choose: the whole block, a pointer without bounds, a made-up
            // 16-byte range, or the block's bounds with an address 0 to 79 bytes in, which from 64
            // on lies outside them.
            insn.operand.p = choices[raw >> 30];
            break;
        }
        case OpOperand::Table: insn.opcode = op::NOP_M1; break;
        default: {
            const int32_t choices[] = {static_cast<int32_t>(raw % 16) - 4, static_cast<int32_t>(raw),
                                       static_cast<int32_t>(fixture.wrapper), static_cast<int32_t>(fixture.leaf)};
            // In the same way: a small number from -4 to 11, the raw value, the wrapper's id or
            // the leaf's id.
            insn.operand.i = choices[raw >> 30];
        }
        }
        if (insn.opcode == op::LONGJMP) insn.opcode = op::NOP_M1;  // could loop for ever
        if (insn.opcode == op::COPY_CONST) insn.ext &= 0x3F;
    }
    CodeBlock saved = interp->env->code;
    CodeBlock block{};
    block.code = code;
    block.count = block.capacity = count;
    block.unitName = scriptUnitName();
    interp->env->code = block;
    uint32_t top = interp->env->locals.top;
    runCode();
    interp->env->locals.top = top;
    // Free the block through the environment while it is still installed; restoring first would
    // free the interpreter's own code instead.
    freeCodeBlock(&interp->env->code);
    interp->env->code = saved;
    interp->messages.errorFlag = interp->messages.errorReportedFlag = 0;
}
