// The expression record's helpers and the resynchronising token check.
#include "interpreter/front/parser.h"

#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

void freeExpr(Expr &e) {
    freeCodeBlock(&e.code);
    freeTypeList(e.type);
    e.type = nullptr;
}

void joinCode(Expr &into, Expr &from) { appendAndFreeCode(&into.code, &from.code); }

int32_t emit(Expr &e, int32_t opcode, int32_t operand, int32_t ext) {
    return emitInstruction(operand, &e.code, opcode, ext);
}

int32_t emitValue(Expr &e, int32_t opcode, Value operand, int32_t ext) {
    return emitInstruction(operand, &e.code, opcode, ext);
}

void setType(Expr &e, TypeNode *type) {
    if (e.type != type)
        freeTypeList(e.type);
    e.type = type;
}

bool expectToken(int code, const char *text) {
    int token = nextToken();
    if (token == code)
        return true;
    if (!interp->messages.errorReportedFlag) {
        frontError("Expected %.70s", text);
        retractToken();
        return false;
    }
    while (token != code && token != TOKEN_END && token != ';')
        token = nextToken();
    interp->messages.errorReportedFlag = 0;
    if (token != code)
        retractToken();
    return token == code;
}

FunctionDescriptor *definedFunction() {
    if (!parser.inFunction || !parser.function || !parser.function->typeList)
        return nullptr;
    return parser.function->typeList->function;
}

namespace {
const int nestingLimit = 256;
}

NestingGuard::NestingGuard() : tooDeep_(++parser.nesting > nestingLimit) {
    if (!tooDeep_)
        return;
    frontError("Nesting too deep");
    while (nextToken() != TOKEN_END) {
    }
}
