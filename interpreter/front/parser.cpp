// The expression record's helpers and the resynchronising token check.
#include "interpreter/front/parser.h"

#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

// Bookkeeping for the expression record while the parser emits: instructions are appended to the
// record's own block, blocks are joined by moving them, and the record owns its type until it is
// replaced or freed. Two further parts deal with bad input: the token check, and a scope guard
// that counts recursion in the shared parser state.
void freeExpr(Expr& e)
{
    freeCodeBlock(&e.code);
    freeTypeList(e.type);
    e.type = nullptr;
}

void joinCode(Expr& into, Expr& from)
{
    appendAndFreeCode(&into.code, &from.code);
}

int32_t emit(Expr& e, int32_t opcode, int32_t operand, int32_t ext)
{
    return emitInstruction(operand, &e.code, opcode, ext);
}

int32_t emitValue(Expr& e, int32_t opcode, Value operand, int32_t ext)
{
    return emitInstruction(operand, &e.code, opcode, ext);
}

void setType(Expr& e, TypeNode* type)
{
    // Setting the type the record already holds must not free it, or `e.type` would dangle.
    if (e.type != type) freeTypeList(e.type);
    e.type = type;
}

bool expectToken(int code, const char* text)
{
    int token = nextToken();
    if (token == code) return true;
    // With an error already flagged no second message is given; tokens are skipped up to `code`, a
    // ';' or the end of input.
    if (!interp->messages.errorReportedFlag) {
        frontError("Expected %.70s", text);
        retractToken();
        return false;
    }
    while (token != code && token != TOKEN_END && token != ';') token = nextToken();
    interp->messages.errorReportedFlag = 0;
    if (token != code) retractToken();
    return token == code;
}

FunctionDescriptor* definedFunction()
{
    if (!frontState().parser.inFunction || !frontState().parser.function || !frontState().parser.function->typeList)
        return nullptr;
    return frontState().parser.function->typeList->function;
}

namespace {
const int nestingLimit = 256;
}

NestingGuard::NestingGuard() : tooDeep_(++frontState().parser.nesting > nestingLimit)
{
    // The count rises before the test, so the 257th nested guard is the first to fail.
    if (!tooDeep_) return;
    frontError("Nesting too deep");
    while (nextToken() != TOKEN_END) {
    }
}

NestingGuard::~NestingGuard()
{
    frontState().parser.nesting--;
}
