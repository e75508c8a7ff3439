// Type checks, conversions and the choice of instructions: loading values,
// storing, converting, binary and unary operators, constant folding.
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <cmath>
#include <cstring>

namespace {

// Instruction families of the binary and unary operators.
enum Family {
    // The first five values index integerOps and familyKinds, so a new integer family must go
    // before FAMILY_DOUBLE and get a row in both tables.
    FAMILY_INT,
    FAMILY_UNSIGNED,
    FAMILY_LONG,
    FAMILY_ULONG,
    FAMILY_LONGLONG,
    FAMILY_DOUBLE,
    FAMILY_POINTER,
    FAMILY_NONE
};

// One row per integer family: the opcodes that share the family layout.
struct IntegerOps {
    // Filled by position from VEK_INTEGER_ROW. The order of the members and of the names in the
    // macro must agree, since a swap would still compile and pick wrong opcodes.
    int32_t addImm, subImm, constant, loadAt, neg, add, sub, div, mul, lt, le, eq, ne, gt, ge, notOp, andOp, orOp,
        xorOp, mod, shl, shr, compl_;
};
#define VEK_INTEGER_ROW(S)                                                                                             \
    {                                                                                                                  \
        op::ADD_IMM_##S, op::SUB_IMM_##S, op::CONST_##S, op::LOAD_AT_##S, op::NEG_##S, op::ADD_##S, op::SUB_##S,       \
            op::DIV_##S, op::MUL_##S, op::LT_##S, op::LE_##S, op::EQ_##S, op::NE_##S, op::GT_##S, op::GE_##S,          \
            op::NOT_##S, op::AND_##S, op::OR_##S, op::XOR_##S, op::MOD_##S, op::SHL_##S, op::SHR_##S, op::COMPL_##S    \
    }
// The rows follow the order of Family.
const IntegerOps integerOps[] = {VEK_INTEGER_ROW(I), VEK_INTEGER_ROW(U), VEK_INTEGER_ROW(L), VEK_INTEGER_ROW(UL),
                                 VEK_INTEGER_ROW(LL)};
#undef VEK_INTEGER_ROW

// Small integers and enum compute with the int or unsigned instructions, and float with those of
// double. Struct, union, function and void kinds end up in FAMILY_NONE, which has no instructions.
Family familyOf(unsigned kind)
{
    switch (kind) {
    case KIND_CHAR:
    case KIND_SHORT:
    case KIND_INT:
    case KIND_ENUM: return FAMILY_INT;
    case KIND_UCHAR:
    case KIND_USHORT:
    case KIND_UINT: return FAMILY_UNSIGNED;
    case KIND_LONG: return FAMILY_LONG;
    case KIND_ULONG: return FAMILY_ULONG;
    case KIND_LONGLONG: return FAMILY_LONGLONG;
    case KIND_FLOAT:
    case KIND_DOUBLE: return FAMILY_DOUBLE;
    case KIND_POINTER:
    case KIND_ARRAY: return FAMILY_POINTER;
    default: return FAMILY_NONE;
    }
}

unsigned kindOf(const Expr& e)
{
    return kindOfType(e.type);
}

Value intValue(int32_t i)
{
    Value v{};
    v.i = i;
    return v;
}

// The type `kind` alone, as a fresh chain.
TypeNode* plainType(uint16_t kind)
{
    return newTypeNode(kind);
}

// Changes a single plain node in place. A longer chain, or a struct or union node, is replaced by
// a fresh node, because a bare kind written over its head would leave the rest of the chain
// hanging on it.
void retype(Expr& e, uint16_t kind)
{
    if (e.type && !e.type->next && e.type->kind != KIND_STRUCT && e.type->kind != KIND_UNION) {
        e.type->kind = kind;
        e.type->flags &= uint8_t(~TYPE_CONSTANT);
    } else {
        setType(e, plainType(kind));
    }
}

// Despite the name it also accepts integer constants, so both 1 and 1.0 count. applyBinaryOperator
// uses it to drop multiplications by one.
bool isDoubleConstantOne(const Expr& e)
{
    if (e.state != EXPR_CONSTANT) return false;
    unsigned k = kindOf(e);
    return (isIntegerKind(k) && e.value.i == 1) || ((k == KIND_FLOAT || k == KIND_DOUBLE) && e.value.d == 1.0);
}

// The sign of the kind decides how the word is read: 0xFFFFFFFF becomes 4294967295.0 from unsigned
// int and -1.0 from int.
double constantAsDouble(const Expr& e)
{
    unsigned k = kindOf(e);
    if (k == KIND_FLOAT || k == KIND_DOUBLE) return e.value.d;
    if (isUnsignedKind(k)) return double(e.value.u);
    return double(e.value.i);
}

// Narrows an integer constant to the width of its kind (kept widened).
int32_t narrowToKind(int64_t v, unsigned kind)
{
    // 300 becomes 44 as unsigned char, and 200 becomes -56 as char. Kinds not listed keep the low
    // 32 bits.
    switch (kind) {
    case KIND_CHAR: return int8_t(v);
    case KIND_UCHAR: return uint8_t(v);
    case KIND_SHORT: return int16_t(v);
    case KIND_USHORT: return uint16_t(v);
    default: return int32_t(uint32_t(uint64_t(v)));
    }
}

// Truncates a double to 32 bits with defined results out of range.
int32_t truncateDouble(double d, bool viaSixtyFour)
{
    if (std::isnan(d)) return int32_t(0x80000000u);
    // Going through 64 bits keeps the low word: 3000000000.0 gives the bits of 3000000000 instead
    // of 0x80000000. The limits lie just inside the int64_t range, because a cast from beyond it
    // is undefined in C++.
    if (viaSixtyFour && d > -9.2e18 && d < 9.2e18) return int32_t(uint32_t(uint64_t(int64_t(d))));
    if (d >= 2147483648.0 || d < -2147483648.0) return int32_t(0x80000000u);
    return int32_t(d);
}

void warnOrError(bool error, const char* format, const TypeNode* from, const TypeNode* to)
{
    if (error)
        frontError(format, typeText(from).c_str(), typeText(to).c_str());
    else
        frontWarning(format, typeText(from).c_str(), typeText(to).c_str());
}

void incompatible(const TypeNode* from, const TypeNode* to)
{
    warnOrError(true, "Incompatible types: cannot convert from '%s' to '%s'", from, to);
}

// Checks a conversion between two pointer types.
void checkPointerConversion(const TypeNode* from, const TypeNode* to, bool explicitCast)
{
    // Reports and does nothing else: the callers go on with the conversion afterwards. A cast
    // silences a mismatch of the targets.
    if (!pointerTargetsCompatible(from, to) && !explicitCast)
        warnOrError(false, "Trying convert from '%s' to '%s'", from, to);
    // A cast may not take const away from the target.
    if (explicitCast && from->next && to->next && (from->next->flags & TYPE_READONLY) &&
        !(to->next->flags & TYPE_READONLY))
        frontError("Cast loses const qualifier");
    // An array as the source is exempt, since the test asks for KIND_POINTER.
    if (!explicitCast && from->kind == KIND_POINTER && !samePointerSafety(from, to))
        frontError("Casting between safe and unsafe address");
}

// A result of 0 tells the caller that the kind has no single store; emitStore deals with struct
// and union before asking. Signed and unsigned kinds share an opcode, as the sign matters on
// loading.
int32_t storeVarOpcode(const TypeNode* type)
{
    switch (type->kind) {
    case KIND_CHAR:
    case KIND_UCHAR: return op::STORE_VAR_C;
    case KIND_SHORT:
    case KIND_USHORT: return op::STORE_VAR_S;
    case KIND_INT:
    case KIND_ENUM:
    case KIND_UINT: return op::STORE_VAR_I;
    case KIND_LONG:
    case KIND_ULONG: return op::STORE_VAR_L;
    case KIND_LONGLONG: return op::STORE_VAR_LL;
    case KIND_FLOAT: return op::STORE_VAR_F;
    case KIND_DOUBLE: return op::STORE_VAR_D;
    case KIND_POINTER: return (type->flags & TYPE_UNSAFE) ? op::STORE_VAR_UP : op::STORE_VAR_P;
    default: return 0;
    }
}

// The counterpart for a store through an address. Here long and unsigned long have opcodes of
// their own, unlike in storeVarOpcode.
int32_t storeAtOpcode(const TypeNode* type)
{
    switch (type->kind) {
    case KIND_CHAR:
    case KIND_UCHAR: return op::STORE_AT_C;
    case KIND_SHORT:
    case KIND_USHORT: return op::STORE_AT_S;
    case KIND_INT:
    case KIND_ENUM:
    case KIND_UINT: return op::STORE_AT_I;
    case KIND_LONG: return op::STORE_AT_L;
    case KIND_ULONG: return op::STORE_AT_UL;
    case KIND_LONGLONG: return op::STORE_AT_LL;
    case KIND_FLOAT: return op::STORE_AT_F;
    case KIND_DOUBLE: return op::STORE_AT_D;
    case KIND_POINTER: return (type->flags & TYPE_UNSAFE) ? op::STORE_AT_UP : op::STORE_AT_P;
    default: return 0;
    }
}

// The load of a value of `type` through the address in the top cell, and
// the kind the value has once loaded (0: the address stays).
int32_t loadAtOpcode(const TypeNode* type, uint16_t& loadedKind)
{
    // Small kinds, unsigned char and unsigned short included, come out as int; float comes out as
    // double.
    loadedKind = KIND_INT;
    switch (type->kind) {
    case KIND_CHAR: return op::LOAD_AT_C;
    case KIND_UCHAR: return op::LOAD_AT_UC;
    case KIND_SHORT: return op::LOAD_AT_S;
    case KIND_USHORT: return op::LOAD_AT_US;
    case KIND_INT:
    case KIND_ENUM: return op::LOAD_AT_I;
    case KIND_UINT: loadedKind = KIND_UINT; return op::LOAD_AT_U;
    case KIND_LONG: loadedKind = KIND_LONG; return op::LOAD_AT_L;
    case KIND_ULONG: loadedKind = KIND_ULONG; return op::LOAD_AT_UL;
    case KIND_LONGLONG: loadedKind = KIND_LONGLONG; return op::LOAD_AT_LL;
    case KIND_FLOAT: loadedKind = KIND_DOUBLE; return op::LOAD_AT_F;
    case KIND_DOUBLE: loadedKind = KIND_DOUBLE; return op::LOAD_AT_D;
    case KIND_POINTER: loadedKind = KIND_POINTER; return (type->flags & TYPE_UNSAFE) ? op::LOAD_AT_UP : op::LOAD_AT_P;
    default: loadedKind = 0; return 0;
    }
}

// Struct, union and array variables are loaded like pointers. A loadedKind of 0 beside a real
// opcode means that the type chain stays as it is; an opcode of 0 means that the kind cannot be
// loaded.
int32_t loadVarOpcode(const TypeNode* type, uint16_t& loadedKind)
{
    loadedKind = KIND_INT;
    switch (type->kind) {
    case KIND_CHAR: return op::LOAD_VAR_C;
    case KIND_UCHAR: return op::LOAD_VAR_UC;
    case KIND_SHORT: return op::LOAD_VAR_S;
    case KIND_USHORT: return op::LOAD_VAR_US;
    case KIND_INT:
    case KIND_ENUM: return op::LOAD_VAR_I;
    case KIND_UINT: loadedKind = KIND_UINT; return op::LOAD_VAR_U;
    case KIND_LONG: loadedKind = KIND_LONG; return op::LOAD_VAR_L;
    case KIND_ULONG: loadedKind = KIND_ULONG; return op::LOAD_VAR_UL;
    case KIND_LONGLONG: loadedKind = KIND_LONGLONG; return op::LOAD_VAR_LL;
    case KIND_FLOAT: loadedKind = KIND_DOUBLE; return op::LOAD_VAR_F;
    case KIND_DOUBLE: loadedKind = KIND_DOUBLE; return op::LOAD_VAR_D;
    case KIND_POINTER:
    case KIND_STRUCT:
    case KIND_UNION:
    case KIND_ARRAY: loadedKind = 0; return (type->flags & TYPE_UNSAFE) ? op::LOAD_VAR_UP : op::LOAD_VAR_P;
    default: loadedKind = 0; return 0;
    }
}

// The callee id a function symbol is called by.
uint32_t calleeId(SymbolEntry* symbol)
{
    // A builtin carries its id in value. A script function is registered at its first use and the
    // id is kept in the symbol, so later uses get the same one.
    if (symbolKind(symbol) == KIND_BUILTIN) return symbol->value.u;
    if (!symbol->functionId) symbol->functionId = registerScriptFunction(symbol);
    return symbol->functionId;
}

// Turns a named variable into a loaded value. The error paths set EXPR_VALUE too, so a later
// loadValue does not report the same name again.
void loadVariable(Expr& e)
{
    unsigned kind = kindOf(e);
    if (isFunctionKind(kind)) {
        // One token of look-ahead finds a bare function name used as a statement; the token goes
        // back either way.
        if (nextToken() == ';')
            frontWarning("Trying access a function without arguments. The function won't execute.\n"
                         "Try use: function();");
        retractToken();
        Value v{};
        // A function's value is a pointer whose address field is the callee id, with the other two
        // fields 0.
        v.p = {calleeId(e.symbol), 0, 0};
        emitValue(e, op::CONST_P, v);
        // The type becomes pointer to function. The old chain is copied because setType replaces
        // it.
        setType(e, newTypeNode(KIND_POINTER, copyTypeList(e.type)));
        e.state = EXPR_VALUE;
        return;
    }
    if (kind == KIND_UNDECLARED || !e.type) {
        frontError("Undeclared identifier %s", e.symbol ? e.symbol->name : "");
        e.state = EXPR_VALUE;
        return;
    }
    uint16_t loadedKind;
    int32_t opcode = loadVarOpcode(e.type, loadedKind);
    if (!opcode) {
        frontError("Unknown type through output");
        e.state = EXPR_VALUE;
        return;
    }
    emit(e, opcode, e.value.i, e.area);
    if (loadedKind) retype(e, loadedKind);
    e.state = EXPR_VALUE;
}

void loadObject(Expr& e)
{
    TypeNode* target = e.type ? e.type->next : nullptr;
    if (!target) {
        e.state = EXPR_VALUE;
        return;
    }
    uint16_t loadedKind;
    int32_t opcode = loadAtOpcode(target, loadedKind);
    // Drops the object node, so that the chain starts with the type of the value itself.
    e.type = dropFirstTypeNode(e.type);
    // Struct, union and array have no load through an address: the address stays as the value.
    if (opcode) {
        emit(e, opcode);
        // A pointer keeps its chain, because retype would lose what it points to.
        if (loadedKind && loadedKind != KIND_POINTER) retype(e, loadedKind);
    }
    e.state = EXPR_VALUE;
}

// Turns a compile-time constant into the instruction that pushes it. Until this is called the
// constant has no code and can still be folded.
void loadConstant(Expr& e)
{
    unsigned kind = kindOf(e);
    switch (familyOf(kind)) {
    case FAMILY_INT:
        emit(e, op::CONST_I, e.value.i);
        retype(e, KIND_INT);
        break;
    case FAMILY_UNSIGNED:
        emit(e, op::CONST_U, e.value.i);
        retype(e, KIND_UINT);
        break;
    // The long kinds already have their final type and need no retype.
    case FAMILY_LONG: emit(e, op::CONST_L, e.value.i); break;
    case FAMILY_ULONG: emit(e, op::CONST_UL, e.value.i); break;
    case FAMILY_LONGLONG: emit(e, op::CONST_LL, e.value.i); break;
    case FAMILY_DOUBLE:
        emitValue(e, op::CONST_D, e.value);
        retype(e, KIND_DOUBLE);
        break;
    case FAMILY_POINTER: emitValue(e, op::CONST_P, e.value); break;
    default:
        if (kind == KIND_STRUCT || kind == KIND_UNION) {
            emitValue(e, op::CONST_P, e.value);
            break;
        }
        frontError("Unknown const type through output");
    }
    // Needed for the branches that did not go through retype; the value is now a run-time one.
    if (e.type) e.type->flags &= uint8_t(~TYPE_CONSTANT);
    e.state = EXPR_VALUE;
}

// Both constants: the operation folded at compile time.
void foldBinaryConstants(Expr& left, Expr& right, int op)
{
    // The result replaces left, and the caller frees right. After an error left keeps its old
    // value.
    unsigned lk = kindOf(left), rk = kindOf(right);
    bool comparison = op == OP_LT || op == OP_LE || op == OP_GT || op == OP_GE || op == OP_EQ || op == OP_NE ||
                      op == OP_LOGICAL_AND || op == OP_LOGICAL_OR;
    // The higher kind number wins, so the order of the KIND_ values ranks the types.
    unsigned kind = lk > rk ? lk : rk;
    // A long against an unsigned int folds as unsigned long, the family the
    // instructions for two such values use.
    if (kind == KIND_LONG && (lk == KIND_UINT || rk == KIND_UINT)) kind = KIND_ULONG;
    if (kind == KIND_LONGLONG) {
        frontError("Illegal constants");
        return;
    }
    // Constant addresses can be compared here but not combined. Sums with a pointer go to
    // pointerArithmetic without coming through this function.
    if (familyOf(kind) == FAMILY_POINTER) {
        if (!comparison) {
            frontError("Illegal constant pointer operation");
            return;
        }
        uint32_t a = left.value.p.address, b = right.value.p.address;
        // An integer operand counts as an address, which is what makes a comparison with 0 a null
        // test.
        if (familyOf(lk) != FAMILY_POINTER) a = left.value.u;
        if (familyOf(rk) != FAMILY_POINTER) b = right.value.u;
        int32_t r = op == OP_LT            ? a < b
                    : op == OP_LE          ? a <= b
                    : op == OP_GT          ? a > b
                    : op == OP_GE          ? a >= b
                    : op == OP_EQ          ? a == b
                    : op == OP_NE          ? a != b
                    : op == OP_LOGICAL_AND ? (a && b)
                                           : (a || b);
        makeIntConstant(left, r);
        return;
    }
    if (familyOf(kind) == FAMILY_DOUBLE) {
        double a = constantAsDouble(left), b = constantAsDouble(right);
        Value v{};
        if (comparison) {
            int32_t r = op == OP_LT            ? a < b
                        : op == OP_LE          ? a <= b
                        : op == OP_GT          ? a > b
                        : op == OP_GE          ? a >= b
                        : op == OP_EQ          ? a == b
                        : op == OP_NE          ? a != b
                        : op == OP_LOGICAL_AND ? (a != 0 && b != 0)
                                               : (a != 0 || b != 0);
            makeIntConstant(left, r);
            return;
        }
        if (op == '/' && b == 0) {
            frontError("Illegal division by zero");
            return;
        }
        // Remainder, shifts and bit operators have no floating form and end in the error.
        switch (op) {
        case '*': v.d = a * b; break;
        case '+': v.d = a + b; break;
        case '-': v.d = a - b; break;
        case '/': v.d = a / b; break;
        default: frontError("illegal binary operation to `%c'", op < 256 ? op : '?'); return;
        }
        makeConstant(left, KIND_DOUBLE, v);
        return;
    }
    // Small kinds are promoted: unsigned ones to unsigned int here, signed ones to int on the next
    // line.
    if (kind == KIND_UINT || kind == KIND_UCHAR || kind == KIND_USHORT) kind = KIND_UINT;
    if (kind < KIND_INT) kind = KIND_INT;
    bool isUnsigned = isUnsignedKind(kind);
    // Both operands are widened to 64 bits, so that a result beyond 32 bits shows up in the range
    // check instead of wrapping: 2147483647 + 1 becomes 2147483648 and is refused.
    int64_t a = isUnsignedKind(lk) ? int64_t(left.value.u) : int64_t(left.value.i);
    int64_t b = isUnsignedKind(rk) ? int64_t(right.value.u) : int64_t(right.value.i);
    if (isUnsigned) {
        // In an unsigned operation a negative operand takes its 32-bit pattern: -1 becomes
        // 4294967295.
        a = int64_t(uint32_t(a));
        b = int64_t(uint32_t(b));
    }
    if ((op == '/' || op == '%') && b == 0) {
        frontError("Illegal division by zero");
        return;
    }
    int64_t r = 0;
    bool checked = true;
    switch (op) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*':
        // Two unsigned words may multiply past the 64-bit range: any product
        // above a word is out of range anyway.
        r = isUnsigned && uint64_t(a) * uint64_t(b) > 0xFFFFFFFFull ? -1 : a * b;
        break;
    // -2147483648 / -1 is 2147483648 in 64 bits and fails the range check, where a 32-bit division
    // would overflow.
    case '/': r = a / b; break;
    case '%': r = a % b; break;
    // Shifts, bit operators and comparisons work on the 32-bit word and skip the range check.
    default: checked = false;
    }
    if (checked) {
        // 1 - 2 in unsigned int gives -1 here and is an error; it does not wrap to 4294967295.
        if (isUnsigned && (r < 0 || r > 0xFFFFFFFFll)) {
            frontError("Ilegal value specified (min=%ld, max=%ld)", 0L, -1L);
            return;
        }
        if (!isUnsigned && (r < -2147483648ll || r > 2147483647ll)) {
            frontError("Ilegal value specified (min=%ld, max=%ld)", -2147483648L, 2147483647L);
            return;
        }
    } else {
        uint32_t ua = uint32_t(a), ub = uint32_t(b);
        int32_t sa = int32_t(ua), sb = int32_t(ub);
        switch (op) {
        // The count is cut to five bits, so a shift by 33 acts as a shift by 1 and stays defined
        // in C++.
        case OP_SHL: r = int64_t(uint32_t(ua << (ub & 31))); break;
        // A signed value shifts its sign in: -8 >> 1 gives -4.
        case OP_SHR: r = isUnsigned ? int64_t(ua >> (ub & 31)) : int64_t(sa >> (ub & 31)); break;
        case OP_BIT_OR: r = ua | ub; break;
        case OP_XOR: r = ua ^ ub; break;
        case OP_BIT_AND: r = ua & ub; break;
        default: {
            // A comparison gives an int 0 or 1 whatever the operand kind. Orderings depend on the
            // sign: -1 < 1 holds for int, while as unsigned words 4294967295 < 1 does not.
            int32_t c = 0;
            switch (op) {
            case OP_LT: c = isUnsigned ? ua < ub : sa < sb; break;
            case OP_LE: c = isUnsigned ? ua <= ub : sa <= sb; break;
            case OP_GT: c = isUnsigned ? ua > ub : sa > sb; break;
            case OP_GE: c = isUnsigned ? ua >= ub : sa >= sb; break;
            case OP_EQ: c = ua == ub; break;
            case OP_NE: c = ua != ub; break;
            case OP_LOGICAL_AND: c = ua && ub; break;
            case OP_LOGICAL_OR: c = ua || ub; break;
            }
            makeIntConstant(left, c);
            return;
        }
        }
    }
    // The low 32 bits are stored for both signs; the kind decides how they are read later.
    makeConstant(left, uint16_t(kind), intValue(int32_t(uint32_t(uint64_t(r)))));
}

bool allowedPair(int op, unsigned l, unsigned r)
{
    // Pointer plus pointer and integer minus pointer are refused, while pointer minus pointer is
    // accepted. Operators not listed, such as comparisons, take arithmetic or pointer operands on
    // both sides.
    switch (op) {
    case '+':
        return (isArithmeticKind(l) && isArithmeticKind(r)) || (isPointerKind(l) && isIntegerKind(r)) ||
               (isIntegerKind(l) && isPointerKind(r));
    case '-':
        return (isArithmeticKind(l) && isArithmeticKind(r)) ||
               (isPointerKind(l) && (isIntegerKind(r) || isPointerKind(r)));
    case '*':
    case '/': return isArithmeticKind(l) && isArithmeticKind(r);
    case '%':
    case OP_SHL:
    case OP_SHR:
    case OP_BIT_OR:
    case OP_XOR:
    case OP_BIT_AND: return isIntegerKind(l) && isIntegerKind(r);
    default: {
        auto scalar = [](unsigned k) { return isArithmeticKind(k) || isPointerKind(k); };
        return scalar(l) && scalar(r);
    }
    }
}

// The binary instruction of an integer family, 0 for none.
int32_t integerBinaryOpcode(Family family, int op)
{
    // family must be one of the five integer families; another value would index past the table.
    const IntegerOps& o = integerOps[family];
    switch (op) {
    case '%': return o.mod;
    case '*': return o.mul;
    case '+': return o.add;
    case '-': return o.sub;
    case '/': return o.div;
    case OP_SHL: return o.shl;
    case OP_SHR: return o.shr;
    case OP_BIT_OR: return o.orOp;
    case OP_XOR: return o.xorOp;
    case OP_BIT_AND: return o.andOp;
    case OP_LT: return o.lt;
    case OP_LE: return o.le;
    case OP_EQ: return o.eq;
    case OP_NE: return o.ne;
    case OP_GT: return o.gt;
    case OP_GE: return o.ge;
    default: return 0;
    }
}

// The logical operators do not count here, although foldBinaryConstants treats them as
// comparisons.
bool isComparison(int op)
{
    return op == OP_LT || op == OP_LE || op == OP_EQ || op == OP_NE || op == OP_GT || op == OP_GE;
}

void toDouble(Expr& e)
{
    // A constant is converted at once and stays foldable. Other operands are loaded and get an
    // instruction, except for a value that is a double already.
    if (e.state == EXPR_CONSTANT) {
        Value v{};
        v.d = constantAsDouble(e);
        makeConstant(e, KIND_DOUBLE, v);
        return;
    }
    loadValue(e);
    switch (familyOf(kindOf(e))) {
    case FAMILY_INT: emit(e, op::I2D); break;
    case FAMILY_UNSIGNED: emit(e, op::U2D); break;
    case FAMILY_LONG: emit(e, op::L2D); break;
    case FAMILY_ULONG: emit(e, op::UL2D); break;
    case FAMILY_LONGLONG: emit(e, op::LL2D); break;
    default: break;
    }
    retype(e, KIND_DOUBLE);
}

// left := left op right, both already typed for the instruction.
void combine(Expr& left, Expr& right, int32_t opcode, uint16_t resultKind)
{
    // Both operands become loaded values. GROW stands between the two codes so that right's value
    // gets a cell of its own above left's, and the opcode then works on both.
    loadValue(left);
    loadValue(right);
    emit(left, op::GROW, 1);
    joinCode(left, right);
    emit(left, opcode);
    // A resultKind of 0 keeps left's type, which pointer sums need.
    if (resultKind) retype(left, resultKind);
    left.state = EXPR_VALUE;
    left.readOnly = true;
}

// Handles operands with a pointer on at least one side: difference and comparison of two pointers,
// comparison with an integer, and pointer plus or minus integer. The error paths free right
// themselves.
void pointerArithmetic(Expr& left, Expr& right, int op)
{
    bool leftPointer = isPointerKind(kindOf(left));
    bool rightPointer = isPointerKind(kindOf(right));
    if (leftPointer && rightPointer) {
        if (!pointerTargetsCompatible(left.type, right.type)) {
            frontError("Mixed pointer operation");
            freeExpr(right);
            return;
        }
        uint32_t size = sizeOfType(left.type->next);
        if (op == '-') {
            // SUB_P2 gives the distance in bytes, which is then divided by the element size:
            // addresses 112 and 100 with 4-byte elements give 3. Sizes below 2 need no division.
            combine(left, right, op::SUB_P2, KIND_INT);
            setType(left, plainType(KIND_INT));
            if (size >= 2) {
                emit(left, op::GROW, 1);
                emit(left, op::CONST_I, int32_t(size));
                emit(left, op::DIV_I);
            }
            return;
        }
        // The two tables run in parallel: the position of op in ops picks the opcode.
        static const int32_t comparisons[] = {op::LT_P, op::LE_P, op::EQ_P, op::NE_P, op::GT_P, op::GE_P};
        static const int ops[] = {OP_LT, OP_LE, OP_EQ, OP_NE, OP_GT, OP_GE};
        for (int k = 0; k < 6; k++)
            if (ops[k] == op) {
                combine(left, right, comparisons[k], 0);
                setType(left, plainType(KIND_INT));
                return;
            }
        frontError("Illegal pointer operation");
        freeExpr(right);
        return;
    }
    if (isComparison(op)) {
        // A pointer against an integer (most often 0): the integer becomes
        // a pointer.
        Expr& integer = leftPointer ? right : left;
        const TypeNode* pointerType = leftPointer ? left.type : right.type;
        // Converted as if by a cast, so a non-zero integer draws no warning. Both sides are
        // pointers afterwards, so the recursive call ends in the branch for two pointers.
        convertTo(integer, pointerType, true);
        if (!isPointerKind(kindOf(integer))) {
            // A floating value is no address; the conversion said so.
            frontError("Incompatible types");
            freeExpr(right);
            return;
        }
        pointerArithmetic(left, right, op);
        return;
    }
    // A difference does not get here with the integer first, because allowedPair has refused it;
    // the swap therefore cannot turn a subtraction round.
    if (!leftPointer) {
        // integer + pointer: the pointer goes first.
        std::swap(left, right);
    }
    uint32_t size = left.type && left.type->next ? sizeOfType(left.type->next) : 0;
    // A target without a size gives no distance to step by.
    if (size == 0) {
        frontError("Illegal pointer operation");
        freeExpr(right);
        return;
    }
    bool minus = op == '-';
    if (right.state == EXPR_CONSTANT) {
        // Scaled at compile time, in unsigned arithmetic so that overflow wraps: 3 with 4-byte
        // elements gives 12, or -12 for minus.
        int32_t offset = int32_t(uint32_t(right.value.i) * size);
        if (minus) offset = int32_t(0u - uint32_t(offset));
        if (left.state == EXPR_CONSTANT) {
            // Just the address moves; the other two fields of the pointer stay as they were, and
            // foldedOffset records the step.
            left.value.p.address += uint32_t(offset);
            left.foldedOffset = offset;
            freeExpr(right);
            return;
        }
        makeIntConstant(right, offset);
        combine(left, right, op::ADD_P, 0);
    } else {
        if (familyOf(kindOf(right)) == FAMILY_DOUBLE) {
            loadValue(right);
            emit(right, op::D2I);
        }
        // With 1-byte elements there is nothing to scale and a plain add will do; for minus the
        // index is negated first.
        if (size < 2) {
            loadValue(right);
            if (minus) emit(right, op::NEG_I);
            combine(left, right, op::ADD_P, 0);
        } else {
            loadValue(left);
            loadValue(right);
            emit(left, op::GROW, 1);
            joinCode(left, right);
            // INDEX takes the element size as its operand, and a negative size makes it step
            // backwards.
            emit(left, op::INDEX, minus ? -int32_t(size) : int32_t(size));
            left.state = EXPR_VALUE;
        }
    }
    // decayArray leaves an array with isAddress set alone, so the kind can still be an array here.
    if (left.type->kind == KIND_ARRAY) left.type->kind = KIND_POINTER;
    left.readOnly = true;
}

}  // namespace

// Frees the code that e held and resets its literal and offset marks, so the operand's
// instructions are gone afterwards.
void makeConstant(Expr& e, uint16_t kind, Value value)
{
    freeCodeBlock(&e.code);
    setType(e, newTypeNode(kind));
    e.type->flags |= TYPE_CONSTANT;
    e.value = value;
    e.state = EXPR_CONSTANT;
    e.isLiteral = false;
    e.readOnly = true;
    e.foldedOffset = 0;
}

void makeIntConstant(Expr& e, int32_t value)
{
    makeConstant(e, KIND_INT, intValue(value));
}

// Does nothing unless a call is waiting, so it can be called more than once. A missing function or
// result type counts as void.
void emitPendingCall(Expr& e)
{
    if (e.state != EXPR_CALL) return;
    // The type is: object -> function -> result.
    TypeNode* function = e.type && e.type->next ? e.type->next : nullptr;
    TypeNode* result = function ? function->next : nullptr;
    bool keep = result && result->kind != KIND_VOID;
    // The last argument is 1 when the call has a result to keep and 0 for void.
    emit(e, e.hostCall ? op::HOST_CALL : op::CALL, 0, keep ? 1 : 0);
    // result points into e.type, so it is copied before setType replaces the chain.
    setType(e, result ? copyTypeList(result) : newTypeNode(KIND_VOID));
    // Small integer results are carried as int and float as double, just as loaded variables are.
    uint16_t kind = e.type->kind;
    if (kind == KIND_CHAR || kind == KIND_UCHAR || kind == KIND_SHORT || kind == KIND_USHORT)
        retype(e, KIND_INT);
    else if (kind == KIND_FLOAT)
        retype(e, KIND_DOUBLE);
    e.state = EXPR_VALUE;
    e.readOnly = true;
}

// Brings e to a loaded value. A value that is loaded already, or an empty expression, passes
// unchanged, so repeated calls emit nothing more.
void loadValue(Expr& e)
{
    switch (e.state) {
    case EXPR_CONSTANT: loadConstant(e); break;
    case EXPR_VARIABLE: loadVariable(e); break;
    case EXPR_OBJECT: loadObject(e); break;
    case EXPR_CALL: emitPendingCall(e); break;
    default: break;
    }
}

// Turns an array into a pointer to its first element, by the cheapest way its state allows: no
// code for an object, a constant for a known global, a load otherwise. Other types pass unchanged.
void decayArray(Expr& e)
{
    if (e.state == EXPR_OBJECT && e.type && e.type->kind == KIND_OBJECT && e.type->next &&
        e.type->next->kind == KIND_ARRAY) {
        // The object's address is the array's first element.
        e.type = dropFirstTypeNode(e.type);
    } else if (!e.type || e.type->kind != KIND_ARRAY || e.isAddress) {
        return;
    } else if (e.state == EXPR_VARIABLE && e.area == AREA_GLOBAL && e.value.i >= 0 &&
               uint32_t(e.value.i) < interp->env->globals.top) {
        // The address of a global array is in its cell already at compile time, so it becomes a
        // constant that can be folded. The cell must exist, hence the check against top.
        e.value.p = interp->env->globals.cells()[e.value.i].value.p;
        e.state = EXPR_CONSTANT;
    } else {
        loadValue(e);
    }
    // The address is the value now; left as an object it would be loaded through once more.
    if (e.state == EXPR_OBJECT) e.state = EXPR_VALUE;
    e.type->kind = KIND_POINTER;
    e.type->count = 0;
    // The safety flag comes from the preprocessor's current default and not from the array's own
    // flag. The constant flag follows the state.
    e.type->flags = uint8_t((e.type->flags & ~(TYPE_UNSAFE | TYPE_CONSTANT)) |
                            (frontState().preprocessor.defaultPointerSafety ? 0 : TYPE_UNSAFE) |
                            (e.state == EXPR_CONSTANT ? TYPE_CONSTANT : 0));
}

// Converts at compile time and emits nothing. The new value is built in v and e is written at the
// end, so an incompatible pair leaves e as it was.
void convertConstant(Expr& e, const TypeNode* type, bool explicitCast)
{
    unsigned from = kindOf(e), to = type->kind;
    Value v = e.value;
    bool fromFloating = from == KIND_FLOAT || from == KIND_DOUBLE;
    if (to == KIND_VOID) {
        setType(e, copyTypeList(type));
        return;
    }
    if (isIntegerKind(to)) {
        if (isPointerKind(from))
            v.i = int32_t(e.value.p.address);
        else if (fromFloating)
            v.i = truncateDouble(e.value.d, to == KIND_ULONG || to == KIND_UINT);
        else if (!isIntegerKind(from)) {
            incompatible(e.type, type);
            return;
        }
        // A pointer or double has been reduced to a word by now, and the word is cut to the
        // target's width: 300 to unsigned char gives 44.
        v.i = narrowToKind(isUnsignedKind(from) ? int64_t(v.u) : int64_t(v.i), to);
    } else if (to == KIND_FLOAT || to == KIND_DOUBLE) {
        if (!isArithmeticKind(from)) {
            incompatible(e.type, type);
            return;
        }
        v.d = constantAsDouble(e);
        // Rounded through float, so that the constant equals what a float variable would hold.
        if (to == KIND_FLOAT) v.d = double(float(v.d));
    } else if (to == KIND_POINTER) {
        if (isIntegerKind(from)) {
            // The second and third pointer fields span one target object, or 4 bytes for void:
            // 4096 made a pointer to a 4-byte type gives 4096, 4096, 4100.
            uint32_t size = type->next && type->next->kind != KIND_VOID ? sizeOfType(type->next) : 4;
            // 0 converts silently, as the null pointer.
            if (e.value.i != 0 && !explicitCast) warnOrError(false, "Trying convert from '%s' to '%s'", e.type, type);
            v.p = {e.value.u, e.value.u, e.value.u + size};
        } else if (isPointerKind(from)) {
            // v keeps the whole old pointer, so a conversion between pointers changes the type
            // alone.
            checkPointerConversion(e.type, type, explicitCast);
        } else {
            incompatible(e.type, type);
            return;
        }
    } else if (to != from || !typesEqual(e.type, type)) {
        incompatible(e.type, type);
        return;
    }
    bool literal = e.isLiteral;
    setType(e, copyTypeList(type));
    e.type->flags |= TYPE_CONSTANT;
    e.value = v;
    // A literal stays marked as one when the target is a pointer, and loses the mark otherwise.
    e.isLiteral = literal && to == KIND_POINTER;
}

// Constants are converted without code; other values are loaded and get at most one conversion
// instruction. A refused pair reports an error and keeps the type it had after loading.
void convertTo(Expr& e, const TypeNode* type, bool explicitCast)
{
    if (!type || !e.type) return;
    unsigned to = type->kind;
    if (to == KIND_VOID) {
        loadValue(e);
        setType(e, copyTypeList(type));
        return;
    }
    if (to == KIND_POINTER && kindOf(e) == KIND_ARRAY) decayArray(e);
    if (e.state == EXPR_CONSTANT) {
        convertConstant(e, type, explicitCast);
        return;
    }
    loadValue(e);
    // Read after loading, because loading widens the small kinds.
    unsigned from = kindOf(e);
    Family family = familyOf(from);
    int32_t opcode = 0;
    bool ok = true;
    // An unsigned char or short keeps the low byte or half of a value of
    // any of the 32-bit integer families.
    int32_t narrowing = to == KIND_UCHAR ? op::I2UC : to == KIND_USHORT ? op::I2US : 0;
    switch (family) {
    case FAMILY_INT:
    case FAMILY_UNSIGNED:
        // Where no opcode is set, the cell's word is used as it is and just the type changes, as
        // from int to unsigned int.
        if (narrowing)
            opcode = narrowing;
        else if (to == KIND_FLOAT || to == KIND_DOUBLE)
            opcode = family == FAMILY_INT ? op::I2D : op::U2D;
        else if (to == KIND_POINTER) {
            opcode = family == FAMILY_INT ? op::I2P : op::U2P;
            if (!explicitCast) frontWarning("Suspicious pointer conversion");
        } else if (to == KIND_ENUM && from != KIND_ENUM)
            ok = from == KIND_INT;
        else
            ok = isIntegerKind(to);
        break;
    case FAMILY_LONG:
    case FAMILY_ULONG: {
        bool isLong = family == FAMILY_LONG;
        if (narrowing)
            opcode = narrowing;
        else if (to == KIND_LONGLONG)
            opcode = isLong ? op::L2LL : op::UL2LL;
        else if (to == KIND_FLOAT || to == KIND_DOUBLE)
            opcode = isLong ? op::L2D : op::UL2D;
        else if (to == KIND_POINTER)
            opcode = isLong ? op::L2P : op::UL2P;  // without the warning int and unsigned values give
        else
            ok = isIntegerKind(to);
        break;
    }
    case FAMILY_LONGLONG:
        if (to == KIND_POINTER)
            opcode = op::LL2P;
        else if (to == KIND_FLOAT || to == KIND_DOUBLE)
            opcode = op::LL2D;
        else
            ok = isIntegerKind(to);
        break;
    case FAMILY_DOUBLE:
        // An unsigned int takes the 64-bit truncation of D2L, as its
        // constants do, so that values from 2^31 up keep their word.
        if (to == KIND_LONG || to == KIND_ULONG || to == KIND_UINT)
            opcode = op::D2L;
        else if (to == KIND_LONGLONG)
            opcode = op::D2LL;
        else if (isIntegerKind(to))
            opcode = op::D2I;
        else
            ok = to == KIND_FLOAT || to == KIND_DOUBLE;
        break;
    // A pointer turns into an integer without an instruction. KIND_CHAR lies below the accepted
    // kinds and is refused.
    case FAMILY_POINTER:
        if (to == KIND_POINTER)
            checkPointerConversion(e.type, type, explicitCast);
        else
            ok = (to >= KIND_SHORT && to <= KIND_INT) || (to >= KIND_UINT && to <= KIND_ULONG);
        break;
    // A struct or union converts to its own type and to no other.
    default: ok = (from == KIND_STRUCT || from == KIND_UNION) && from == to && typesEqual(e.type, type);
    }
    if (!ok) {
        incompatible(e.type, type);
        return;
    }
    if (opcode) emit(e, opcode);
    // The target type is taken over first; small kinds are then raised to int and float to double,
    // the kinds in which loaded values are held.
    setType(e, copyTypeList(type));
    uint16_t kind = e.type->kind;
    if (kind == KIND_CHAR || kind == KIND_UCHAR || kind == KIND_SHORT || kind == KIND_USHORT || kind == KIND_ENUM)
        retype(e, kind == KIND_UCHAR || kind == KIND_USHORT ? KIND_INT : KIND_INT);
    else if (kind == KIND_FLOAT)
        retype(e, KIND_DOUBLE);
    // The target type may have been copied from a constant, but this value is computed at run
    // time.
    e.type->flags &= uint8_t(~TYPE_CONSTANT);
}

// Leaves the result in left and uses right up. Arrays decay first, then constants are folded, then
// the pair is checked, and what remains is split into pointer, double and integer instructions.
void applyBinaryOperator(Expr& left, Expr& right, int op)
{
    if (!right.type || right.state == EXPR_EMPTY || !left.type || left.state == EXPR_EMPTY) {
        frontError("Illegal operator");
        freeExpr(right);
        return;
    }
    decayArray(left);
    decayArray(right);
    // Constants stay unloaded here so that they can still be folded or scaled.
    if (left.state != EXPR_CONSTANT) loadValue(left);
    if (right.state != EXPR_CONSTANT) loadValue(right);
    // A product with one needs no multiplication. If the one has the higher kind, the other
    // operand is still converted: an int times 1.0 becomes a double by I2D alone.
    if (op == '*' && (isDoubleConstantOne(left) || isDoubleConstantOne(right))) {
        Expr& one = isDoubleConstantOne(right) ? right : left;
        Expr& other = &one == &right ? left : right;
        if (isArithmeticKind(kindOf(other))) {
            // Copied because right, which may own this type, is freed before the conversion uses
            // it.
            TypeNode* oneType = copyTypeList(one.type);
            oneType->flags &= uint8_t(~TYPE_CONSTANT);
            bool higher = kindOf(one) > kindOf(other);
            // The result has to end up in left, for 1 * x as well.
            if (&other == &right) std::swap(left, right);
            freeExpr(right);
            if (higher) convertTo(left, oneType, false);
            freeTypeList(oneType);
            return;
        }
    }
    unsigned lk = kindOf(left), rk = kindOf(right);
    // A sum with a pointer needs the element size, so it goes to pointerArithmetic even when both
    // sides are constant.
    bool pointerSum = (op == '+' || op == '-') && (isPointerKind(lk) || isPointerKind(rk));
    if (left.state == EXPR_CONSTANT && right.state == EXPR_CONSTANT && !pointerSum) {
        foldBinaryConstants(left, right, op);
        freeExpr(right);
        return;
    }
    if (!allowedPair(op, lk, rk)) {
        frontError("Incompatible types");
        freeExpr(right);
        return;
    }
    if (isPointerKind(lk) || isPointerKind(rk)) {
        pointerArithmetic(left, right, op);
        return;
    }
    // unsigned int ranks as unsigned long, so together with int or long it uses the unsigned long
    // instructions, and a sum of them is typed unsigned long.
    unsigned effectiveL = lk == KIND_UINT ? unsigned(KIND_ULONG) : lk;
    unsigned effectiveR = rk == KIND_UINT ? unsigned(KIND_ULONG) : rk;
    unsigned kind = effectiveL > effectiveR ? effectiveL : effectiveR;
    Family family = familyOf(kind);
    // Comparisons give int; 0 stands for the family's own kind.
    uint16_t resultKind = isComparison(op) ? KIND_INT : 0;
    if (family == FAMILY_DOUBLE) {
        toDouble(left);
        toDouble(right);
        int32_t opcode = 0;
        switch (op) {
        case '*': opcode = op::MUL_D; break;
        case '+': opcode = op::ADD_D; break;
        case '-': opcode = op::SUB_D; break;
        case '/': opcode = op::DIV_D; break;
        case OP_LT: opcode = op::LT_D; break;
        case OP_LE: opcode = op::LE_D; break;
        case OP_EQ: opcode = op::EQ_D; break;
        case OP_NE: opcode = op::NE_D; break;
        case OP_GT: opcode = op::GT_D; break;
        case OP_GE: opcode = op::GE_D; break;
        default:
            frontError("illegal binary operation to `%c'", op < 256 ? op : '?');
            freeExpr(right);
            return;
        }
        combine(left, right, opcode, resultKind ? resultKind : uint16_t(KIND_DOUBLE));
        return;
    }
    // unsigned int was raised above, so FAMILY_UNSIGNED here comes from unsigned char or unsigned
    // short, whose values fit an int.
    if (family == FAMILY_UNSIGNED || family == FAMILY_NONE) family = FAMILY_INT;
    // Indexed by Family, like integerOps.
    static const uint16_t familyKinds[] = {KIND_INT, KIND_UINT, KIND_LONG, KIND_ULONG, KIND_LONGLONG};
    int32_t opcode = integerBinaryOpcode(family, op);
    if (!opcode) {
        freeExpr(right);
        return;
    }
    combine(left, right, opcode, resultKind ? resultKind : familyKinds[family]);
}

// Prepares the operand of a dereference. The address must be the value itself, so a waiting call
// is emitted, an array decays, and a pointer kept in an object is loaded.
void pointerOperand(Expr& e)
{
    emitPendingCall(e);
    decayArray(e);
    if (e.state == EXPR_OBJECT && e.type && e.type->kind == KIND_OBJECT && e.type->next &&
        e.type->next->kind == KIND_POINTER)
        loadValue(e);
}

// Constants are computed at compile time and other operands get an instruction. '*' is handled
// first because it makes an object out of its operand and not a value.
void applyUnaryOperator(Expr& e, int op)
{
    if (op == '+') return;
    if (op == '*') pointerOperand(e);
    decayArray(e);
    unsigned kind = kindOf(e);
    if (op == '*') {
        if (e.state == EXPR_CONSTANT && kind == KIND_POINTER) {
            emitValue(e, op::CONST_P, e.value);
        } else if (e.state == EXPR_CONSTANT) {
            // Only a constant address is reached through.
            frontError("Unknown const in derefConst");
            return;
        } else if (!isPointerKind(kind)) {
            frontError("Must have pointer");
            return;
        } else {
            loadValue(e);
        }
        // The pointer node becomes the object node: pointer to int turns into object of int.
        // Nothing is loaded yet, so the result can be read by loadObject or written by emitStore.
        e.type->kind = KIND_OBJECT;
        e.type->flags &= uint8_t(~(TYPE_CONSTANT | TYPE_UNSAFE));
        e.state = EXPR_OBJECT;
        // A const target makes the object read-only, which applyIncrement checks.
        e.readOnly = e.type->next && (e.type->next->flags & TYPE_READONLY);
        e.isAddress = false;
        return;
    }
    if (e.state == EXPR_CONSTANT) {
        Value v = e.value;
        uint16_t resultKind = uint16_t(kind);
        if (op == '-' && isIntegerKind(kind)) {
            // Subtracting from an unsigned 0 keeps the negation of -2147483648 defined; it gives
            // the same word again.
            v.i = int32_t(0u - e.value.u);
            // Char and short negate to an int, as their values do.
            if (kind < KIND_INT) resultKind = KIND_INT;
        } else if (op == '-' && (kind == KIND_FLOAT || kind == KIND_DOUBLE)) {
            v.d = -e.value.d;
        } else if (op == '~' && isIntegerKind(kind)) {
            v.i = ~e.value.i;
            // The complement fills the whole word, so an unsigned char no longer fits: ~1 is
            // 0xFFFFFFFE, typed unsigned int.
            if (kind == KIND_UCHAR || kind == KIND_USHORT || kind == KIND_UINT) resultKind = KIND_UINT;
        } else if (op == OP_NOT && isArithmeticKind(kind)) {
            v.i = (kind == KIND_FLOAT || kind == KIND_DOUBLE) ? e.value.d == 0.0 : e.value.i == 0;
            resultKind = KIND_INT;
        } else if (op == OP_NOT && kind == KIND_POINTER) {
            v.i = e.value.p.address == 0;
            resultKind = KIND_INT;
        } else {
            frontError("Illegal operand");
            return;
        }
        makeConstant(e, resultKind, v);
        return;
    }
    loadValue(e);
    // Read again, since loading can widen the kind.
    kind = kindOf(e);
    Family family = familyOf(kind);
    switch (op) {
    case '-':
        if (family == FAMILY_DOUBLE)
            emit(e, op::NEG_D);
        else if (family == FAMILY_POINTER || family == FAMILY_NONE) {
            frontError("Illegal operand");
            return;
        } else
            emit(e, integerOps[family].neg);
        break;
    case '~':
        // The complement comes out unsigned: kinds up to unsigned int give unsigned int, the
        // longer ones unsigned long.
        if (kind >= KIND_CHAR && kind <= KIND_UINT) {
            emit(e, op::COMPL_I);
            retype(e, KIND_UINT);
        } else if (kind == KIND_LONG || kind == KIND_ULONG || kind == KIND_LONGLONG) {
            emit(e, op::COMPL_UL);
            retype(e, KIND_ULONG);
        } else {
            frontError("Illegal operand");
        }
        return;
    case OP_NOT:
        if (family == FAMILY_DOUBLE)
            emit(e, op::NOT_D);
        else if (family == FAMILY_POINTER)
            emit(e, op::NOT_P);
        else if (family == FAMILY_LONG || family == FAMILY_ULONG || family == FAMILY_LONGLONG)
            emit(e, op::NOT_L);
        else if (family == FAMILY_INT || family == FAMILY_UNSIGNED)
            emit(e, op::NOT_I);
        else {
            frontError("Illegal operand");
            return;
        }
        // The result is an int whatever the operand was. A pointer's whole chain has to go, so the
        // type is replaced.
        setType(e, plainType(KIND_INT));
        break;
    default: frontError("Illegal unary opertion"); return;
    }
    e.readOnly = true;
}

// Appends the store to target's own code. A variable is reached by cell and area, an object
// through the address below the value. Struct and union go by COPY_STRUCT with their size in
// bytes.
void emitStore(Expr& target)
{
    if (target.state == EXPR_VARIABLE) {
        if (target.type->kind == KIND_STRUCT || target.type->kind == KIND_UNION) {
            emit(target, op::COPY_STRUCT, int32_t(sizeOfType(target.type)));
            return;
        }
        int32_t opcode = storeVarOpcode(target.type);
        if (!opcode) {
            frontError("Illegal lvalue");
            return;
        }
        emit(target, opcode, target.value.i, target.area);
        return;
    }
    if (target.state == EXPR_OBJECT && target.type && target.type->next) {
        const TypeNode* object = target.type->next;
        if (object->kind == KIND_STRUCT || object->kind == KIND_UNION) {
            emit(target, op::COPY_STRUCT, int32_t(sizeOfType(object)));
            return;
        }
        int32_t opcode = storeAtOpcode(object);
        if (!opcode) {
            frontError(" Invalid assignment");
            return;
        }
        emit(target, opcode);
        return;
    }
    frontError("Illegal lvalue");
}

// Emits load, step and store in one run. The postfix form also saves the old value in a local cell
// and reloads it at the end as the result.
void applyIncrement(Expr& e, int op, bool postfix)
{
    bool up = op == OP_INCREMENT;
    // A constant (a literal, or a const object at file level) is read-only
    // like a const variable.
    if (e.state != EXPR_VARIABLE && e.state != EXPR_OBJECT && e.state != EXPR_CONSTANT) {
        frontError("Cannot apply inc\\dec");
        return;
    }
    if (e.state == EXPR_CONSTANT || e.readOnly || (e.type && (e.type->flags & (TYPE_READONLY | TYPE_CONSTANT)))) {
        const char* name = e.symbol ? e.symbol->name : nullptr;
        if (name)
            frontError(up ? "increment of read-only variable %s" : "decrement of read-only variable %s", name);
        else
            frontError(up ? "increment of read-only variable" : "decrement of read-only variable");
        return;
    }
    // An object is stepped by the type behind its object node, a variable by its own type.
    const TypeNode* object = e.state == EXPR_OBJECT ? e.type->next : e.type;
    if (!object || !(isArithmeticKind(object->kind) || object->kind == KIND_POINTER)) {
        frontError("Cannot apply inc\\dec");
        return;
    }
    Family family = familyOf(object->kind);
    unsigned objectKind = object->kind;
    int32_t step = 1, opcode;
    if (family == FAMILY_POINTER) {
        // A pointer moves by the size of its target: 4 for a pointer to a 4-byte type.
        step = int32_t(sizeOfType(object->next));
        opcode = up ? op::ADD_IMM_P : op::SUB_IMM_P;
    } else if (family == FAMILY_DOUBLE) {
        opcode = up ? op::ADD_IMM_D : op::SUB_IMM_D;
    } else {
        // Unsigned char and unsigned short would fall in FAMILY_UNSIGNED, but they are loaded as
        // int, so they are stepped as int.
        if (object->kind == KIND_CHAR || object->kind == KIND_UCHAR || object->kind == KIND_SHORT ||
            object->kind == KIND_USHORT)
            family = FAMILY_INT;
        opcode = up ? integerOps[family].addImm : integerOps[family].subImm;
    }
    // The target stays described by `store` while `e` becomes its value.
    Expr store;
    store.type = copyTypeList(e.type);
    store.state = e.state;
    store.value = e.value;
    store.area = e.area;
    // The address is needed twice, by the load and by the store after it.
    if (e.state == EXPR_OBJECT) emit(e, op::DUP, 1);
    if (e.state == EXPR_OBJECT) {
        loadObject(e);
    } else {
        loadVariable(e);
    }
    int32_t saved = -1;
    int32_t keepStore = 0, keepLoad = 0;
    if (postfix) {
        // For an int, i++ becomes: load i, save it in the cell, add 1, store i, load the cell.
        saved = allocLocalCell();
        keepStore = family == FAMILY_DOUBLE    ? op::STORE_VAR_D
                    : family == FAMILY_POINTER ? op::STORE_VAR_P
                                               : op::STORE_VAR_I;
        keepLoad = family == FAMILY_DOUBLE    ? op::LOAD_VAR_D
                   : family == FAMILY_POINTER ? op::LOAD_VAR_P
                                              : op::LOAD_VAR_I;
        // Remembered so that discardValue can take out the save and the reload when the old value
        // is not used.
        e.postfixKeep = emit(e, keepStore, saved, AREA_LOCAL);
    }
    emit(e, opcode, step);
    // The stepped value of an unsigned char or short is kept within its
    // type, so that it is the value the target now holds.
    if (objectKind == KIND_UCHAR) emit(e, op::I2UC);
    // 65535 in an unsigned short steps up to 65536 and is cut to 0; a step down from 0 gives
    // 65535.
    if (objectKind == KIND_USHORT) emit(e, op::I2US);
    // store has a code block of its own, which receives the store instruction and is then joined
    // behind e's code.
    emitStore(store);
    joinCode(e, store);
    freeExpr(store);
    if (postfix) emit(e, keepLoad, saved, AREA_LOCAL);
    e.state = EXPR_VALUE;
    e.readOnly = true;
}

// Brings the two branches of a conditional to one type. Conversions are appended to a branch's own
// code, so this must run before the branches are joined.
void balanceConditional(Expr& a, Expr& b)
{
    unsigned ka = kindOf(a), kb = kindOf(b);
    // A constant first branch takes the type of a second branch of a kind
    // not below its own (0 against a pointer is the null pointer).
    if (a.state == EXPR_CONSTANT && kb >= ka && (isArithmeticKind(kb) || kb == KIND_POINTER)) {
        TypeNode* t = copyTypeList(b.type);
        convertTo(a, t, false);
        freeTypeList(t);
        return;
    }
    if (isArithmeticKind(ka)) {
        if (isPointerKind(kb)) {
            frontError("Illegal cast operation");
            return;
        }
        // The lower kind is converted to the higher one: int against double converts the int
        // branch. With equal kinds a takes b's type.
        TypeNode* t = copyTypeList(kb < ka ? a.type : b.type);
        t->flags &= uint8_t(~TYPE_CONSTANT);
        convertTo(kb < ka ? b : a, t, false);
        freeTypeList(t);
        return;
    }
    // ka still holds the kind from before the decay, which is how an array branch is recognised
    // below.
    if (isPointerKind(ka)) {
        decayArray(a);
        decayArray(b);
        // An array branch becomes a pointer to its elements; against a
        // pointer to other elements that is suspicious.
        if (ka == KIND_ARRAY && isPointerKind(kindOf(b)) && !pointerTargetsCompatible(a.type, b.type))
            frontWarning("Suspicious pointer conversion");
        if (!typesEqual(a.type, b.type) && b.state == EXPR_CONSTANT) {
            // A non-zero integer made an address warns, as it does in the
            // first branch; a constant address converts as under a cast.
            TypeNode* t = copyTypeList(a.type);
            convertTo(b, t, !isIntegerKind(kindOf(b)));
            freeTypeList(t);
        } else if (!isPointerKind(kindOf(b))) {
            frontError("Illegal cast operation");
        }
        return;
    }
    // What is left, such as struct and union branches, must have equal types.
    if (!typesEqual(a.type, b.type)) frontError("Illegal cast operation");
}

// An unusable kind is reported but still yields a jump opcode, so that the callers have an
// instruction to emit and patch.
int32_t conditionalJumpOpcode(unsigned kind, bool whenTrue)
{
    switch (kind) {
    case KIND_CHAR:
    case KIND_UCHAR:
    case KIND_SHORT:
    case KIND_USHORT:
    case KIND_INT:
    case KIND_ENUM:
    case KIND_UINT: return whenTrue ? op::JUMP_IF_TRUE_I : op::JUMP_IF_FALSE_I;
    case KIND_LONG:
    case KIND_ULONG: return whenTrue ? op::JUMP_IF_TRUE_L : op::JUMP_IF_FALSE_L;
    case KIND_FLOAT:
    case KIND_DOUBLE: return whenTrue ? op::JUMP_IF_TRUE_D : op::JUMP_IF_FALSE_D;
    case KIND_POINTER:
    case KIND_ARRAY: return whenTrue ? op::JUMP_IF_TRUE_P : op::JUMP_IF_FALSE_P;
    case KIND_LONGLONG: return whenTrue ? op::JUMP_IF_NONZERO : op::JUMP_IF_ZERO;
    default:
        frontError("Undefined type for relational operation");
        return whenTrue ? op::JUMP_IF_TRUE_I : op::JUMP_IF_FALSE_I;
    }
}

// The jump is the last instruction of e afterwards; parseIf relies on this to find and patch it.
// The kind is read after loading, which may have widened it.
void emitConditionalJump(Expr& e, bool whenTrue, int32_t offset)
{
    decayArray(e);
    loadValue(e);
    emit(e, conditionalJumpOpcode(kindOf(e), whenTrue), offset);
}

// Cuts the save and the reload out of a postfix step whose old value is not used. Code without
// such a pair stays as it is.
void discardValue(Expr& e)
{
    int32_t keep = e.postfixKeep;
    // The mark is dropped first, since its index would no longer fit once instructions have moved.
    e.postfixKeep = -1;
    if (keep < 0 || keep >= e.code.count - 1) return;
    const Instruction& saving = e.code.code[keep];
    const Instruction& restoring = e.code.code[e.code.count - 1];
    // The last instruction must still reload the very cell that was saved. If other code follows
    // the reload, the old value may be in use and nothing is removed.
    if (restoring.ext != AREA_LOCAL || restoring.operand.i != saving.operand.i ||
        (restoring.opcode != op::LOAD_VAR_I && restoring.opcode != op::LOAD_VAR_D &&
         restoring.opcode != op::LOAD_VAR_P))
        return;
    // The reload goes first, then the gap of the save is closed. For load, save, add, store,
    // reload with keep at 1, the count drops to 4, two instructions move down, and load, add,
    // store remain.
    e.code.count--;
    std::memmove(e.code.code + keep, e.code.code + keep + 1, size_t(e.code.count - keep - 1) * sizeof(Instruction));
    e.code.count--;
}
