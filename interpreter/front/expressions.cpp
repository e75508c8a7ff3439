// Expressions: recursive descent over C's precedence levels, emitting code
// while it parses.
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/front_state.h"

namespace {

void parseUnary(Expr& e);

// Moves `from`'s result into `into`, keeping both codes (into's first).
void takeResult(Expr& into, Expr& from)
{
    joinCode(into, from);
    freeTypeList(into.type);
    into.type = from.type;
    // The type list now belongs to `into`; clearing the pointer keeps a later freeExpr(from) from
    // freeing it as well.
    from.type = nullptr;
    into.value = from.value;
    into.state = from.state;
    into.area = from.area;
    into.symbol = from.symbol;
    into.storage = from.storage;
    into.isAddress = from.isAddress;
    into.readOnly = from.readOnly;
    into.isLiteral = from.isLiteral;
    into.literalLength = from.literalLength;
    into.hostCall = from.hostCall;
    into.postfixKeep = -1;
    into.foldedOffset = from.foldedOffset;
}

bool isLvalue(const Expr& e)
{
    return e.state == EXPR_VARIABLE || e.state == EXPR_OBJECT;
}

// The type of the object an lvalue designates.
const TypeNode* objectType(const Expr& e)
{
    // An EXPR_OBJECT's list starts with a KIND_OBJECT node that stands for the address on the
    // stack; the object's own type is the node after it. In other states the list describes the
    // operand directly.
    return e.state == EXPR_OBJECT && e.type ? e.type->next : e.type;
}

bool hasReadOnlyMember(const TypeNode* type)
{
    if (!type || (type->kind != KIND_STRUCT && type->kind != KIND_UNION) || !type->structure) return false;
    for (const StructMember& m : type->structure->members)
        if (m.type && (m.type->flags & TYPE_READONLY)) return true;
    return false;
}

// An lvalue's description without its code, to be stored into.
Expr storeTarget(const Expr& target)
{
    // The code stays behind in the target, so an address with side effects, as in `*p++ += 1`, is
    // computed once although it serves both the read and the store. The type list is a copy, which
    // the caller frees with the descriptor.
    Expr store;
    store.type = copyTypeList(target.type);
    store.state = target.state;
    store.value = target.value;
    store.area = target.area;
    store.symbol = target.symbol;
    return store;
}

int binaryOperatorOf(int assignment)
{
    switch (assignment) {
    case OP_ADD_ASSIGN: return '+';
    case OP_SUB_ASSIGN: return '-';
    case OP_MUL_ASSIGN: return '*';
    case OP_DIV_ASSIGN: return '/';
    case OP_MOD_ASSIGN: return '%';
    case OP_SHR_ASSIGN: return OP_SHR;
    case OP_SHL_ASSIGN: return OP_SHL;
    case OP_AND_ASSIGN: return OP_BIT_AND;
    case OP_OR_ASSIGN: return OP_BIT_OR;
    default: return OP_XOR;
    }
}

// Reports and lets the assignment go on. It compares the qualifiers of the pointed types, not
// those of the pointers themselves, and exempts a source that points to void.
void checkPointerAssignment(const TypeNode* target, const TypeNode* value)
{
    if (!target || !value || target->kind != KIND_POINTER || !isPointerKind(value->kind)) return;
    // A pointer declared at file level to const points to a constant type;
    // inside functions and parameter lists the pointed type is read-only.
    if (target->next && value->next && !(target->next->flags & (TYPE_READONLY | TYPE_CONSTANT)) &&
        (value->next->flags & (TYPE_READONLY | TYPE_CONSTANT)) && value->next->kind != KIND_VOID)
        frontError("Assignment loses a const qualifier");
}

// Emits code in the order target address, value, conversion, store, all gathered in target. The
// right side is parsed by parseAssignmentExpression, which may come back here, so `a = b = c`
// stores b first and then a.
void assign(Expr& target, int op)
{
    const TypeNode* object = objectType(target);
    if (!isLvalue(target) || target.isAddress || target.readOnly || !object ||
        (object->flags & (TYPE_READONLY | TYPE_CONSTANT)) || hasReadOnlyMember(object)) {
        frontError("Illegal assignment operation");
    }
    Expr value;
    parseAssignmentExpression(value);
    if (value.state == EXPR_EMPTY) {
        frontError("Invalid assignment");
        freeExpr(value);
        return;
    }
    if (!object) {
        freeExpr(value);
        return;
    }
    // `object` points into target's type list, which setType replaces further down, so a copy is
    // needed. Freed of its qualifiers, it serves as the conversion type and then as the type of
    // the result.
    TypeNode* objectCopy = copyTypeList(object);
    objectCopy->flags &= uint8_t(~(TYPE_CONSTANT | TYPE_READONLY));
    Expr store = storeTarget(target);
    bool aggregate = object->kind == KIND_STRUCT || object->kind == KIND_UNION;
    if (op != OP_ASSIGN) {
        Expr left = storeTarget(target);
        // One copy of the address is used up by reading the old value and the other is left for
        // the store. A plain variable needs neither, since its location is in the descriptor.
        if (target.state == EXPR_OBJECT) emit(target, op::DUP, 1);
        applyBinaryOperator(left, value, binaryOperatorOf(op));
        // applyBinaryOperator leaves the result in left; after the swap the common path below
        // finds it in value, and freeExpr drops the old right operand.
        std::swap(left, value);
        freeExpr(left);
    } else if (aggregate) {
        // A structure copy works from two addresses. A variable has put none on the stack yet, so
        // it is loaded, which gives its address; an EXPR_OBJECT has its address there already.
        // GROW then opens a cell for the source.
        if (target.state == EXPR_VARIABLE) {
            Expr address = storeTarget(target);
            loadValue(address);
            joinCode(target, address);
            freeExpr(address);
        }
        emit(target, op::GROW, 1);
    } else if (target.state == EXPR_OBJECT) {
        emit(target, op::GROW, 1);
    }
    decayArray(value);
    checkPointerAssignment(objectCopy, objectType(value));
    convertTo(value, objectCopy, false);
    loadValue(value);
    joinCode(target, value);
    freeExpr(value);
    if (aggregate) {
        emit(target, op::COPY_STRUCT, int32_t(sizeOfType(objectCopy)));
    } else {
        emitStore(store);
        joinCode(target, store);
    }
    freeExpr(store);
    setType(target, objectCopy);
    // The result's type is promoted: for a char `c`, `c = 1` has type int, and a float target
    // gives double. As an EXPR_VALUE it is no lvalue, so `(a = b) = c` is refused.
    uint16_t kind = target.type->kind;
    if (kind == KIND_CHAR || kind == KIND_UCHAR || kind == KIND_SHORT || kind == KIND_USHORT)
        target.type->kind = KIND_INT;
    else if (kind == KIND_FLOAT)
        target.type->kind = KIND_DOUBLE;
    target.state = EXPR_VALUE;
    target.readOnly = true;
}

// Logical and/or chains: every operand but the last leaves its truth value
// and jumps to the end; the last is normalised to 0 or 1 as well.
void parseLogical(Expr& e, int op, void (*operand)(Expr&));

void parseLogicalAnd(Expr& e);
void parseBinary(Expr& e, int level);

void parseLogicalOr(Expr& e)
{
    parseLogical(e, OP_LOGICAL_OR, parseLogicalAnd);
}
void parseLogicalAnd(Expr& e)
{
    parseLogical(e, OP_LOGICAL_AND, [](Expr& x) { parseBinary(x, 1); });
}

void parseLogical(Expr& e, int op, void (*operand)(Expr&))
{
    operand(e);
    if (nextToken() != op) {
        retractToken();
        return;
    }
    bool whenTrue = op == OP_LOGICAL_OR;
    std::vector<int32_t> jumps;
    for (;;) {
        // A call, an element or an object reached through a pointer is
        // tested by its value.
        decayArray(e);
        loadValue(e);
        if (!e.type || !(isArithmeticKind(e.type->kind) || isPointerKind(e.type->kind)) ||
            e.type->kind == KIND_LONGLONG) {
            frontError(whenTrue ? "syntax error near '||'" : "syntax error associated near '&&'");
            break;
        }
        emitConditionalJump(e, whenTrue, 0x7FFFFFFF);
        jumps.push_back(e.code.count - 1);
        Expr next;
        operand(next);
        decayArray(next);
        loadValue(next);
        takeResult(e, next);
        if (nextToken() != op) {
            retractToken();
            break;
        }
    }
    if (!e.type || !(isArithmeticKind(e.type->kind) || isPointerKind(e.type->kind))) {
        frontError(whenTrue ? "syntax error near '||'" : "syntax error associated near '&&'");
        return;
    }
    // A distance of 1 leads to the next instruction, so both outcomes go on there; the jump is
    // emitted for the truth value it leaves.
    emitConditionalJump(e, whenTrue, 1);
    // Distances count from the jump itself: with a jump at position 3 and 10 instructions in all,
    // the operand becomes 7 and control lands just past the last one. Being relative, they still
    // hold when this code is joined behind other code.
    for (int32_t position : jumps)
        if (Instruction* jump = instructionAt(e.code, position)) jump->operand.i = e.code.count - position;
    setType(e, newTypeNode(KIND_INT));
    e.state = EXPR_VALUE;
    e.readOnly = true;
}

// Binary levels, loosest first: | ^ & equality relational shift additive
// multiplicative.
bool operatorOfLevel(int level, int token)
{
    switch (level) {
    case 1: return token == OP_BIT_OR;
    case 2: return token == OP_XOR;
    case 3: return token == OP_BIT_AND;
    case 4: return token == OP_EQ || token == OP_NE;
    case 5: return token == OP_LT || token == OP_LE || token == OP_GT || token == OP_GE;
    case 6: return token == OP_SHL || token == OP_SHR;
    case 7: return token == '+' || token == '-';
    default: return token == '*' || token == '/' || token == '%';
    }
}

// Recurses one step per level, down to casts beyond level 8. The right operand is parsed one level
// tighter, which makes operators of equal rank group to the left: `8 - 4 - 2` becomes 4, then 2. A
// token of another level is put back for a caller to try.
void parseBinary(Expr& e, int level)
{
    if (level > 8) {
        parseCastExpression(e);
        return;
    }
    parseBinary(e, level + 1);
    for (;;) {
        int token = nextToken();
        if (!operatorOfLevel(level, token)) {
            retractToken();
            return;
        }
        Expr right;
        parseBinary(right, level + 1);
        applyBinaryOperator(e, right, token);
        freeExpr(right);
    }
}

void addressOf(Expr& e)
{
    if (e.storage == STORAGE_REGISTER) {
        frontError("Cannot apply & to a register variable");
        return;
    }
    unsigned kind = kindOfType(e.type);
    if (e.state == EXPR_VARIABLE && isFunctionKind(kind)) {
        loadValue(e);
        e.isAddress = true;
        return;
    }
    if (e.state == EXPR_OBJECT) {
        // The object's address is on the stack already, so no code is emitted: turning the leading
        // KIND_OBJECT node into KIND_POINTER makes that address the value.
        e.type->kind = KIND_POINTER;
        e.type->flags = uint8_t(frontState().preprocessor.defaultPointerSafety ? 0 : TYPE_UNSAFE);
    } else if (e.state == EXPR_VARIABLE && (isArithmeticKind(kind) || kind == KIND_POINTER) && kind != KIND_ENUM &&
               kind != KIND_LONGLONG) {
        Value operand{};
        operand.p = {uint32_t(e.value.i), 0, sizeOfType(e.type)};
        emitValue(e, op::ADDR_VAR, operand, e.area);
        e.type = newTypeNode(KIND_POINTER, e.type);
    } else if (e.state == EXPR_VARIABLE && isAggregateKind(kind)) {
        TypeNode* type = copyTypeList(e.type);
        loadValue(e);
        setType(e, newTypeNode(KIND_POINTER, type));
    } else {
        frontError("Must have lvalue");
        return;
    }
    e.state = EXPR_VALUE;
    e.isAddress = true;
    e.readOnly = true;
}

void parseSizeof(Expr& e)
{
    TypeNode* type = nullptr;
    bool literal = false;
    uint32_t length = 0;
    if (nextToken() == '(') {
        int t = nextToken();
        retractToken();
        if (beginsDeclaration(t) && t != KW_STATIC && t != KW_TYPEDEF) {
            type = parseTypeName();
            expectToken(')', " )");
        }
    }
    if (!type) {
        // When a parenthesis was read but no type follows it, this is the second step back, so
        // parseUnary sees the whole parenthesised operand with its suffixes, as in `sizeof
        // (a)[0]`.
        retractToken();
        Expr operand;
        bool was = frontState().parser.inSizeof;
        frontState().parser.inSizeof = true;
        // The operand's code is thrown away with the operand, so `sizeof(i++)` leaves i unchanged
        // at run time; the type is what counts. The flag is put back to its earlier value rather
        // than cleared, because sizeof can be nested.
        parseUnary(operand);
        frontState().parser.inSizeof = was;
        // The literal itself, not a character of it nor an address inside it.
        literal = operand.isLiteral && operand.type && operand.type->kind == KIND_POINTER &&
                  operand.value.p.address == operand.value.p.start;
        length = operand.literalLength;
        type = operand.type;
        operand.type = nullptr;
        freeExpr(operand);
        if (type && type->kind == KIND_OBJECT) type = dropFirstTypeNode(type);
    }
    // `sizeof "abc"` gives 4: literalLength is 3 and the terminating zero is added.
    uint32_t size = literal ? length + 1 : sizeOfType(type);
    freeTypeList(type);
    if (size == 0) frontError("Invalid argument to sizeof");
    Value v{};
    v.u = size;
    makeConstant(e, KIND_UINT, v);
}

void memberAccess(Expr& e, bool arrow)
{
    if (arrow) {
        decayArray(e);
        if (e.state != EXPR_CONSTANT) loadValue(e);
        if (!e.type || e.type->kind != KIND_POINTER) {
            frontError("Pointer required");
        } else {
            bool readOnly = (e.type->flags & TYPE_READONLY) != 0;
            applyUnaryOperator(e, '*');
            e.readOnly = e.readOnly || readOnly;
        }
    } else if (e.state == EXPR_VARIABLE || e.state == EXPR_VALUE) {
        // A structure value is its address.
        TypeNode* type = copyTypeList(e.type);
        bool readOnly = e.readOnly || (e.type && (e.type->flags & TYPE_READONLY));
        if (e.state == EXPR_VARIABLE) loadValue(e);
        // `s.m` is brought to the same shape as `p->m`, an EXPR_OBJECT with its address on the
        // stack, so the code below handles both.
        setType(e, newTypeNode(KIND_OBJECT, type));
        e.state = EXPR_OBJECT;
        e.readOnly = readOnly;
    }
    const TypeNode* object = objectType(e);
    int token = nextToken();
    if (e.state != EXPR_OBJECT || !object || (object->kind != KIND_STRUCT && object->kind != KIND_UNION) ||
        token != TOKEN_IDENTIFIER) {
        frontError("Illegal structure operation");
        return;
    }
    const StructMember* member = findMember(object->structure, currentToken().text.c_str());
    if (!member) {
        frontError("Illegal structure operation");
        return;
    }
    // A member at offset 0 shares the structure's address and needs no code; one at offset 4 has 4
    // added to that address.
    if (member->offset) {
        emit(e, op::GROW, 1);
        emit(e, op::CONST_I, int32_t(member->offset));
        emit(e, op::ADD_P);
    }
    // Worked out before setType, because `object` points into the list being replaced. A member is
    // read-only if it is const itself or if the object around it is.
    bool readOnly = e.readOnly || (object->flags & (TYPE_READONLY | TYPE_CONSTANT)) ||
                    (member->type && (member->type->flags & TYPE_READONLY));
    setType(e, newTypeNode(KIND_OBJECT, copyTypeList(member->type)));
    e.readOnly = readOnly;
    // The symbol names the structure, not the member; once it is cleared, a later parseCall cannot
    // report the wrong name.
    e.symbol = nullptr;
}

// Runs from just after the opening parenthesis through the closing one. Arguments are parsed from
// left to right, each into an Expr of its own, because the checks follow source order while the
// code is joined in reverse; at run time the last argument is therefore evaluated first.
void compileArguments(Expr& call, const FunctionDescriptor* descriptor, const TypeNode* returnedType, const char* name)
{
    std::vector<Expr> arguments;
    size_t parameter = 0;
    size_t parameters = descriptor ? descriptor->parameters.size() : 0;
    // A void first argument counts as an argument but pushes nothing.
    size_t voidFirst = 0;
    bool unspecified = !hasPrototype(descriptor);
    // A `(void)` list has one parameter entry of void kind, so the count check has to expect 0
    // arguments rather than 1.
    bool voidList = parameters == 1 && descriptor->parameters[0].type->kind == KIND_VOID;
    if (nextToken() != ')') {
        retractToken();
        do {
            Expr argument;
            parseAssignmentExpression(argument);
            const TypeNode* target = nullptr;
            bool variadic = unspecified;
            if (!unspecified && parameter < parameters) {
                target = descriptor->parameters[parameter].type;
                variadic = target->kind == KIND_VARIADIC;
                if (variadic) target = nullptr;
            }
            size_t number = voidFirst + arguments.size() + 1;
            if (argument.type && argument.type->kind == KIND_VOID && argument.state != EXPR_VALUE) {
                if (number > 1)
                    frontError("Illegal void parameter no [%d]", int(number));
                else
                    voidFirst = 1;
                if (!variadic || parameter + 1 < parameters) parameter++;
                freeExpr(argument);
                continue;
            }
            // A call of a void function has no value to pass either.
            const TypeNode* called = argument.state == EXPR_CALL && argument.type ? argument.type->next : nullptr;
            if (number > 1 && called && (!called->next || called->next->kind == KIND_VOID))
                frontError("Illegal void parameter no [%d]", int(number));
            if (target && target->kind == KIND_VOID) frontError("Illegal parameter no. [%d]", int(number));
            decayArray(argument);
            // A structure reached through a pointer, an element or a member
            // is passed by value like a named one.
            const TypeNode* object = argument.state == EXPR_OBJECT && argument.type ? argument.type->next : nullptr;
            if (object && (object->kind == KIND_STRUCT || object->kind == KIND_UNION)) loadValue(argument);
            unsigned kind = kindOfType(argument.type);
            if (kind == KIND_STRUCT || kind == KIND_UNION) {
                if (variadic)
                    frontError(name ? "passing a struct/union to variadic function `%s'"
                                    : "passing a struct/union to variadic function",
                               name ? name : "");
                TypeNode* type = copyTypeList(argument.type);
                // A structure's value is its address, so without the temporary the callee would
                // work on the caller's own object.
                copyToTemporary(argument, type);
                freeTypeList(type);
            } else if (target && target->kind != KIND_VOID) {
                convertTo(argument, target, false);
            }
            loadValue(argument);
            int32_t pushKind = variadic || !target ? int32_t(KIND_VARIADIC) : int32_t(target->kind);
            // The slot number 0 is provisional; it is set below, once the arguments have been
            // collected. A variadic argument has no parameter type to go by, so SET_ARG_TYPE
            // records its own kind.
            emit(argument, op::PUSH_ARG, 0, pushKind == KIND_FLOAT ? KIND_FLOAT : pushKind);
            if (variadic) emit(argument, op::SET_ARG_TYPE, int32_t(kindOfType(argument.type)));
            arguments.push_back(argument);
            // The index stops at a trailing variadic entry: with the parameters (pointer, ...) it
            // goes from 0 to 1 and stays at 1, so further arguments are taken as variadic too.
            if (!variadic || parameter + 1 < parameters) parameter++;
        } while (nextToken() == ',');
        retractToken();
        expectToken(')', " )");
    }
    size_t given = voidFirst + arguments.size();
    bool countOk = unspecified || isVariadic(descriptor) || (voidList ? given == 0 : given == parameters);
    if (!countOk) {
        if (name)
            frontError("Wrong number of arguments for %s", name);
        else
            frontError("Wrong number of arguments");
    }
    // A structure result goes to a temporary whose address is the hidden
    // first argument.
    const TypeNode* result = returnedType;
    if (result && (result->kind == KIND_STRUCT || result->kind == KIND_UNION)) {
        Expr hidden;
        placeTemporary(hidden, result);
        emit(hidden, op::PUSH_ARG, 0, KIND_STRUCT_RESULT);
        arguments.insert(arguments.begin(), hidden);
    }
    int32_t count = int32_t(arguments.size());
    if (count) emit(call, op::RESERVE_LOCALS, count, 1);
    // The first argument is pushed last, so that it lies just below the
    // callee's frame.
    int32_t pushed = 0;
    for (size_t k = arguments.size(); k-- > 0;) {
        Expr& argument = arguments[k];
        // Searched from the end, as the argument's own PUSH_ARG is the last one: those before it
        // belong to calls nested in the argument and are numbered already. For `f(a, b, c)`, c
        // gets 0, b gets 1 and a gets 2.
        for (int32_t i = argument.code.count; i-- > 0;)
            if (argument.code.code[i].opcode == op::PUSH_ARG) {
                argument.code.code[i].operand.i = pushed;
                break;
            }
        pushed++;
        joinCode(call, argument);
        freeExpr(argument);
    }
    // The count, with the hidden argument included, is left on top of the stack behind the
    // arguments when the call is made.
    emit(call, op::CONST_I, count);
}

// Loads the function's address, compiles the arguments above it and marks the expression
// EXPR_CALL. The call itself stays pending, so code that needs the result has to go through
// emitPendingCall or loadValue first.
void parseCall(Expr& e)
{
    if (e.state == EXPR_CONSTANT) {
        frontError("Function names cannot be constants");
        return;
    }
    const char* name = e.symbol ? e.symbol->name : nullptr;
    unsigned kind = kindOfType(e.type);
    bool direct = e.state == EXPR_VARIABLE && isFunctionKind(kind);
    if (!direct) {
        loadValue(e);
        if (e.type && e.type->kind == KIND_POINTER && e.type->next && isFunctionKind(e.type->next->kind))
            e.type = dropFirstTypeNode(e.type);
    } else {
        e.hostCall = kind == KIND_BUILTIN;
        loadValue(e);
        // Loading leaves a pointer node in front of the function's type. It is dropped here as in
        // the branch above, so that both paths go on with the function node at the head of the
        // list.
        e.type = dropFirstTypeNode(e.type);
    }
    if (!e.type || !isFunctionKind(e.type->kind)) {
        if (name)
            frontError("Incorrect function usage: %s", name);
        else
            frontError("Incorrect function usage");
        // Skip the argument list.
        int depth = 1;
        // `depth` starts at 1 for the parenthesis already read; for `f(g(1))` it goes 1, 2, 1, 0.
        // A semicolon or the end of the text stops the skipping when the parentheses do not
        // balance.
        while (depth > 0) {
            int t = nextToken();
            if (t == TOKEN_END || t == ';') break;
            depth += t == '(' ? 1 : t == ')' ? -1 : 0;
        }
        return;
    }
    emit(e, op::GROW, 1);
    TypeNode* function = e.type;
    compileArguments(e, function->function, function->next, name);
    // The function's list is not freed but becomes the tail of the new one: KIND_OBJECT, function,
    // returned type. compileArguments relies on this shape to notice a void call passed as an
    // argument.
    e.type = newTypeNode(KIND_OBJECT, function);
    e.state = EXPR_CALL;
    e.readOnly = true;
}

void parsePostfix(Expr& e)
{
    for (;;) {
        int token = nextToken();
        if (token == '(') {
            parseCall(e);
        } else if (token == '[') {
            Expr index;
            parseExpressionList(index);
            expectToken(']', " ]");
            // The operand and the index are added as by pointer addition,
            // so either of them may be the pointer.
            pointerOperand(e);
            pointerOperand(index);
            if ((!e.type || !isPointerKind(e.type->kind)) && (!index.type || !isPointerKind(index.type->kind))) {
                frontError("Must have pointer");
                freeExpr(index);
                continue;
            }
            applyBinaryOperator(e, index, '+');
            freeExpr(index);
            applyUnaryOperator(e, '*');
        } else if (token == '.' || token == OP_ARROW) {
            emitPendingCall(e);
            memberAccess(e, token == OP_ARROW);
        } else if (token == OP_INCREMENT || token == OP_DECREMENT) {
            applyIncrement(e, token, true);
        } else {
            retractToken();
            return;
        }
    }
}

void parseIdentifier(Expr& e, const Token& token)
{
    SymbolEntry* symbol = static_cast<SymbolEntry*>(token.symbol);
    e.symbol = symbol;
    if (!symbol) {
        // The lexer gives every name a symbol, a provisional one for a name
        // never declared; only a name it had no room for arrives here. It
        // stands as a missing operand does, so every operand has a type.
        frontError("Undeclared identifier %s", token.text.c_str());
        setType(e, newTypeNode(KIND_VOID));
        e.state = EXPR_EMPTY;
        return;
    }
    setType(e, copyTypeList(symbol->typeList));
    e.value = symbol->value;
    e.storage = uint8_t(symbol->flags & 0x0F);
    e.state = EXPR_VARIABLE;
    // A static variable inside a function keeps its value between calls, so it is addressed in the
    // global area whatever its level.
    e.area = symbol->level > 1 && !(symbol->flags & STORAGE_STATIC) ? AREA_LOCAL : AREA_GLOBAL;
    // A const structure, union or array at file level lives in its block
    // like any other: it is read there, and never assigned.
    if (e.type && (e.type->flags & TYPE_CONSTANT)) {
        if (!isAggregateKind(e.type->kind)) e.state = EXPR_CONSTANT;
        e.readOnly = true;
    }
    if (e.type && e.type->kind == KIND_BOUND) {
        // The cell holds a pointer to the object, with the bounds its host
        // gave it (none for a bare "@ address").
        e.type = dropFirstTypeNode(e.type);
        e.type = newTypeNode(KIND_POINTER, e.type);
        // The list must start with a pointer node here, so that loadValue fetches the address kept
        // in the cell. Relabelling the node as KIND_OBJECT afterwards, the reverse of what
        // addressOf does, makes reads and assignments reach the object instead of the cell.
        loadValue(e);
        e.type->kind = KIND_OBJECT;
        e.state = EXPR_OBJECT;
    }
}

void parsePrimary(Expr& e)
{
    int token = nextToken();
    const Token& t = currentToken();
    Value v{};
    switch (token) {
    case TOKEN_STRING: {
        // The literal's size includes the terminating zero: "abc" has size 4 and literalLength 3,
        // and its bounds run from its address to that address plus 4.
        uint32_t length = uint32_t(t.literal.size());
        v.p = {t.literalAddress, t.literalAddress, t.literalAddress + length};
        TypeNode* type = newTypeNode(KIND_POINTER, newTypeNode(KIND_CHAR));
        type->flags |= TYPE_CONSTANT;
        setType(e, type);
        e.value = v;
        e.state = EXPR_CONSTANT;
        e.isLiteral = true;
        e.literalLength = length - 1;
        e.readOnly = true;
        return;
    }
    case TOKEN_CHAR_CONST:
        v.i = t.intValue;
        makeConstant(e, KIND_CHAR, v);
        return;
    case TOKEN_INT_CONST:
        v.i = t.intValue;
        makeConstant(e, KIND_INT, v);
        return;
    case TOKEN_UINT_CONST:
        v.i = t.intValue;
        makeConstant(e, KIND_UINT, v);
        return;
    case TOKEN_LONG_CONST:
        v.i = t.intValue;
        makeConstant(e, KIND_LONG, v);
        return;
    case TOKEN_ULONG_CONST:
        v.i = t.intValue;
        makeConstant(e, KIND_ULONG, v);
        return;
    case TOKEN_FLOAT_CONST:
        v.d = t.doubleValue;
        makeConstant(e, KIND_FLOAT, v);
        return;
    case TOKEN_DOUBLE_CONST:
        v.d = t.doubleValue;
        makeConstant(e, KIND_DOUBLE, v);
        return;
    case TOKEN_IDENTIFIER: parseIdentifier(e, t); return;
    default:
        // A missing operand is not reported here: the token is put back and EXPR_EMPTY tells the
        // caller, as when assign reports a right side that is not there.
        retractToken();
        setType(e, newTypeNode(KIND_VOID));
        e.state = EXPR_EMPTY;
    }
}

void parseUnary(Expr& e)
{
    // Nested parentheses, casts and prefix operators recurse through this function, so the guard
    // here keeps their depth within bounds. When the nesting is too deep, no token is consumed and
    // the operand gets type void.
    NestingGuard guard;
    if (guard.tooDeep()) {
        setType(e, newTypeNode(KIND_VOID));
        return;
    }
    int token = nextToken();
    switch (token) {
    case '*':
    case '+':
    case '-':
    case '~':
    case OP_NOT:
        parseCastExpression(e);
        emitPendingCall(e);
        applyUnaryOperator(e, token);
        return;
    case OP_INCREMENT:
    case OP_DECREMENT:
        parseUnary(e);
        applyIncrement(e, token, false);
        return;
    case OP_BIT_AND:
        parseCastExpression(e);
        addressOf(e);
        return;
    case KW_SIZEOF: parseSizeof(e); return;
    case '(': {
        int next = nextToken();
        retractToken();
        if (beginsDeclaration(next) && next != KW_STATIC && next != KW_TYPEDEF) {
            TypeNode* type = parseTypeName();
            expectToken(')', " )");
            // No parsePostfix follows a cast: in `(char)a[1]` the suffix is read with the operand,
            // so the cast applies to a[1]. After a plain parenthesis it is needed, for `(p)[1]` or
            // `(f)(x)`.
            parseCastExpression(e);
            emitPendingCall(e);
            decayArray(e);
            if (type) convertTo(e, type, true);
            freeTypeList(type);
            e.readOnly = true;
            return;
        }
        parseExpressionList(e);
        expectToken(')', " )");
        parsePostfix(e);
        return;
    }
    default:
        retractToken();
        parsePrimary(e);
        parsePostfix(e);
    }
}

}  // namespace

void parseCastExpression(Expr& e)
{
    // Casts are recognised in parseUnary's parenthesis case, so the two levels of the grammar
    // share one function.
    parseUnary(e);
}

void parseConditional(Expr& e)
{
    parseLogicalOr(e);
    if (nextToken() != '?') {
        retractToken();
        return;
    }
    emitConditionalJump(e, false, 0);
    int32_t overFirst = e.code.count - 1;
    Expr first, second;
    parseExpressionList(first);
    expectToken(':', " :");
    parseConditional(second);
    emitPendingCall(first);
    emitPendingCall(second);
    // A first branch that is an array is balanced as one (it decays there).
    decayArray(second);
    // An element or a member is balanced by the type of its value.
    if (first.state == EXPR_OBJECT) loadValue(first);
    if (second.state == EXPR_OBJECT) loadValue(second);
    // Balancing and loading may append code to either branch, so they have to come before the
    // instruction counts are taken for the jumps.
    balanceConditional(first, second);
    loadValue(first);
    loadValue(second);
    emit(first, op::JUMP, second.code.count + 1);
    // With 4 instructions in first, its closing jump included, and 3 in second, this jump gets 5
    // and lands on second's start, while the closing jump has 4 and lands just past second's end.
    if (Instruction* jump = instructionAt(e.code, overFirst)) jump->operand.i = first.code.count + 1;
    takeResult(e, first);
    Expr rest;
    // The result's type has been taken from first, balanced by now with second; `rest` serves to
    // bring over second's code, and its type is dropped.
    takeResult(rest, second);
    joinCode(e, rest);
    freeExpr(rest);
    freeExpr(second);
    e.state = EXPR_VALUE;
    e.readOnly = true;
}

void parseAssignmentExpression(Expr& e)
{
    int token = nextToken();
    if (token == KW_SETJMP || token == KW_LONGJMP) {
        emit(e, token == KW_SETJMP ? op::SETJMP : op::LONGJMP);
        setType(e, newTypeNode(token == KW_SETJMP ? KIND_INT : KIND_VOID));
        e.state = EXPR_VALUE;
        return;
    }
    retractToken();
    parseConditional(e);
    token = nextToken();
    if (isAssignmentToken(token)) {
        emitPendingCall(e);
        assign(e, token);
    } else {
        retractToken();
    }
}

// __longjmp finds its buffer at the top cell's address less the int in
// the cell above it, which the code of the pointer addition before it
// leaves there. An address whose addition was folded while compiling has
// no such code: the folded offset is put in that cell instead.
void placeFoldedOffset(Expr& e, int32_t offset)
{
    if (nextToken() == KW_LONGJMP) {
        emit(e, op::GROW, 1);
        emit(e, op::CONST_I, offset);
        emit(e, op::GROW, -1);
    }
    retractToken();
}

void parseExpressionList(Expr& e)
{
    parseAssignmentExpression(e);
    while (nextToken() == ',') {
        emitPendingCall(e);
        decayArray(e);
        const bool constantAddress = e.state == EXPR_CONSTANT && e.type && isPointerKind(e.type->kind);
        loadValue(e);
        discardValue(e);
        if (constantAddress) placeFoldedOffset(e, e.foldedOffset);
        Expr next;
        parseAssignmentExpression(next);
        takeResult(e, next);
        freeExpr(next);
        // A lone expression skips the loop and keeps its lvalue state, so `(a) = 1` is accepted
        // while `(a, b) = 1` is refused.
        e.readOnly = true;
    }
    retractToken();
}
