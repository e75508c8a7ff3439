// Declarations and function definitions: specifiers, declarators, the
// symbols they declare, storage, initialisers, structures, enumerations.
#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/prototypes.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <algorithm>
#include <cstring>

namespace {

struct Specifiers {
    uint8_t storage = STORAGE_NONE;
    bool hasStorage = false;
    TypeNode* base = nullptr;  // owned
    bool isConst = false;
};

struct Declarator {
    TypeNode* type = nullptr;  // owned
    SymbolEntry* symbol = nullptr;
    std::string name;
    bool named = false;
};

void parseSpecifiers(Specifiers& spec, bool allowStorage);
TypeNode* parseDeclarator(TypeNode* base, Declarator& d, bool inParameters);

bool isTypeToken(int token)
{
    switch (token) {
    case KW_CHAR:
    case KW_INT:
    case KW_FLOAT:
    case KW_DOUBLE:
    case KW_VOID:
    case KW_SHORT:
    case KW_LONG:
    case KW_SIGNED:
    case KW_UNSIGNED:
    case KW_CONST:
    case KW_VOLATILE:
    case KW_STRUCT:
    case KW_UNION:
    case KW_ENUM:
    case TOKEN_TYPEDEF_NAME: return true;
    default: return false;
    }
}

// A declared enumeration is an int wherever it stands in the declared
// type: an object, a member, an element of an array, a pointer's target or
// a function's result. So an array of enumerations is laid out and
// initialised as an array of int.
void enumerationBecomesInt(TypeNode* type)
{
    if (type && baseKind(type) == KIND_ENUM) setBaseKind(type, KIND_INT);
}

void markBase(TypeNode* type)
{
    for (TypeNode* t = type; t; t = t->next) t->basePart = 1;
}

SymbolEntry* tokenSymbol()
{
    return static_cast<SymbolEntry*>(currentToken().symbol);
}

// A symbol of the name at the current level and name space, shadowing any
// other.
SymbolEntry* freshSymbol(const std::string& name, int nameSpace, int level)
{
    SymbolEntry* s = insertSymbol(nameSpace, name.c_str(), KIND_UNDECLARED);
    if (s) {
        s->level = uint8_t(level);
        relinkSymbolByLevel(s);
    }
    return s;
}

// ---- structures, unions and enumerations ----

// Tags and enumeration constants declared inside member lists belong to
// the scope around the outermost list, like the structure itself.
int tagLevel()
{
    return frontState().parser.level - int(frontState().parser.openMemberLists.size());
}

// The symbol that a tag or enumeration constant declares at tagLevel():
// the lexer's provisional one, moved to that level, or a fresh one that
// shadows a declared name.
SymbolEntry* declaredHere(SymbolEntry* symbol, const std::string& name, int nameSpace)
{
    if (!symbol || symbolKind(symbol) != KIND_UNDECLARED) return freshSymbol(name, nameSpace, tagLevel());
    symbol->level = uint8_t(tagLevel());
    relinkSymbolByLevel(symbol);
    return symbol;
}

void parseMemberList(StructDescriptor* descriptor)
{
    frontState().parser.level++;
    frontState().parser.openMemberLists.push_back(descriptor);
    bool any = false;
    for (;;) {
        int token = nextToken();
        if (token == '}' || token == TOKEN_END) break;
        if (!isTypeToken(token)) {
            frontError(any ? "Struct/Union member declaration error" : "Struct/Union list declaration error");
            while (token != ';' && token != '}' && token != TOKEN_END) token = nextToken();
            if (token == '}' || token == TOKEN_END) break;
            continue;
        }
        any = true;
        retractToken();
        Specifiers spec;
        parseSpecifiers(spec, false);
        for (;;) {
            Declarator d;
            TypeNode* type = parseDeclarator(copyTypeList(spec.base), d, false);
            if (nextToken() == ':') {
                frontError("Bit fields not supported");
                Expr width;
                parseConditional(width);
                freeExpr(width);
            } else {
                retractToken();
            }
            bool refused = type && (type->kind == KIND_STRUCT || type->kind == KIND_UNION) &&
                           (!type->structure || !type->structure->complete);
            if (refused) {
                frontError("Illegal Struct/Union member");
            } else if (findMember(descriptor, d.name.c_str())) {
                frontError("Duplication of identifier in struct/union");
            } else if (type && sizeOfType(type) == 0) {
                frontError("Incomplete data type for struct/union member %s", d.name.c_str());
            }
            if (type && spec.isConst) type->flags |= TYPE_READONLY;
            enumerationBecomesInt(type);
            // A refused member is left out: an incomplete structure held by
            // value could only be one still being defined around it.
            if (type && !refused)
                addStructMember(descriptor, type, d.name.c_str());
            else
                freeTypeList(type);
            if (nextToken() != ',') {
                retractToken();
                break;
            }
        }
        freeTypeList(spec.base);
        expectToken(';', " ; ");
    }
    if (!any) frontError("Struct/Union list declaration error");
    closeStruct(descriptor);
    frontState().parser.openMemberLists.pop_back();
    frontState().parser.level--;
}

// A member list after a known tag fills its type, unless it stands inside
// that type's own list: filling it there would make the structure one of
// its own members. Such a list is read into a type of its own and dropped.
void fillMemberList(TypeNode* tagType)
{
    const std::vector<const StructDescriptor*>& open = frontState().parser.openMemberLists;
    if (std::find(open.begin(), open.end(), tagType->structure) == open.end()) {
        parseMemberList(tagType->structure);
        return;
    }
    frontError("Illegal Struct/Union member");
    TypeNode* dropped = newTypeNode(tagType->kind);
    dropped->structure = new StructDescriptor;
    parseMemberList(dropped->structure);
    freeTypeList(dropped);
}

TypeNode* parseStructSpecifier(bool isUnion)
{
    setLexerNameSpace(2);
    int token = nextToken();
    setLexerNameSpace(1);
    SymbolEntry* tag = nullptr;
    std::string tagName;
    if (token == TOKEN_IDENTIFIER || token == TOKEN_TYPEDEF_NAME) {
        tag = tokenSymbol();
        tagName = currentToken().text;
        token = nextToken();
    }
    bool hasList = token == '{';
    if (!hasList) retractToken();
    uint16_t kind = isUnion ? KIND_UNION : KIND_STRUCT;
    if (tag && tag->typeList && tag->typeList->kind == kind && !(hasList && tag->level != tagLevel()) &&
        !(hasList && tag->typeList->structure->complete)) {
        TypeNode* type = copyTypeList(tag->typeList);
        if (hasList) fillMemberList(tag->typeList);
        return type;
    }
    if (!tag && !hasList) {
        frontError("Declaration syntax error");
        return newTypeNode(kind);
    }
    TypeNode* owner = newTypeNode(kind);
    owner->structure = new StructDescriptor;
    owner->structure->isUnion = isUnion;
    if (tag) tag = declaredHere(tag, tagName, 2);
    TypeNode* type = copyTypeList(owner);
    if (tag) {
        freeTypeList(tag->typeList);
        tag->typeList = owner;
    }
    if (hasList) parseMemberList(owner->structure);
    if (!tag) {
        // An untagged structure: the type's first link owns it.
        freeTypeList(type);
        return owner;
    }
    return type;
}

TypeNode* parseEnumSpecifier()
{
    setLexerNameSpace(2);
    int token = nextToken();
    setLexerNameSpace(1);
    SymbolEntry* tag = nullptr;
    if (token == TOKEN_IDENTIFIER) {
        tag = tokenSymbol();
        std::string name = currentToken().text;
        token = nextToken();
        if (token != '{') {
            retractToken();
            if (!tag || !tag->typeList || (tag->typeList->kind != KIND_ENUM && symbolKind(tag) != KIND_UNDECLARED))
                frontError("Enumeration declaration error");
            return newTypeNode(KIND_ENUM);
        }
        tag = declaredHere(tag, name, 2);
        if (tag) {
            freeTypeList(tag->typeList);
            tag->typeList = newTypeNode(KIND_ENUM);
        }
    } else if (token != '{') {
        frontError("Enumeration declaration error");
        retractToken();
        return newTypeNode(KIND_ENUM);
    }
    int32_t next = 0;
    for (;;) {
        token = nextToken();
        if (token == '}') break;
        if (token != TOKEN_IDENTIFIER) {
            frontError("Expected identifier in enumeration");
            while (token != '}' && token != TOKEN_END && token != ';') token = nextToken();
            if (token != '}') retractToken();
            return newTypeNode(KIND_ENUM);
        }
        SymbolEntry* symbol = tokenSymbol();
        std::string name = currentToken().text;
        if (nextToken() == OP_ASSIGN) {
            Expr value;
            parseConditional(value);
            if (value.state != EXPR_CONSTANT || !isIntegerKind(value.type->kind))
                frontError("Assignment must be constant");
            else
                next = value.value.i;
            freeExpr(value);
        } else {
            retractToken();
        }
        symbol = declaredHere(symbol, name, 1);
        if (symbol) {
            freeTypeList(symbol->typeList);
            symbol->typeList = newTypeNode(KIND_INT);
            symbol->typeList->flags |= TYPE_CONSTANT;
            symbol->value.i = next;
        }
        next++;
        if (nextToken() != ',') {
            retractToken();
            expectToken('}', " }");
            break;
        }
    }
    return newTypeNode(KIND_ENUM);
}

// ---- specifiers and declarators ----

void parseSpecifiers(Specifiers& spec, bool allowStorage)
{
    int shorts = 0, longs = 0, sign = 0;  // sign: 1 signed, 2 unsigned
    TypeNode* base = nullptr;
    bool baseGiven = false;
    for (;;) {
        int token = nextToken();
        auto twice = [](bool filled) {
            if (filled) frontError("invalid specification");
        };
        switch (token) {
        case KW_AUTO:
        case KW_REGISTER:
        case KW_STATIC:
        case KW_TYPEDEF:
        case KW_EXTERN:
            twice(spec.hasStorage);
            spec.hasStorage = true;
            if (!allowStorage && token != KW_REGISTER) {
                frontError("Illegal storage class for parameter %s", currentToken().text.c_str());
                continue;
            }
            if (token == KW_EXTERN) {
                frontError("The 'extern' modifier it's not allowed.\n   Try define your variable in the "
                           "'Global Code' editor\n   or in the 'Variables' panel, without 'extern' modifier.");
                continue;
            }
            spec.storage = token == KW_AUTO       ? STORAGE_AUTO
                           : token == KW_REGISTER ? STORAGE_REGISTER
                           : token == KW_STATIC   ? STORAGE_STATIC
                                                  : STORAGE_TYPEDEF;
            if ((token == KW_AUTO || token == KW_REGISTER) && frontState().parser.level == 1 &&
                !frontState().parser.inParameters)
                frontError("Illegal storage class usage");
            continue;
        case KW_CHAR:
        case KW_INT:
        case KW_FLOAT:
        case KW_DOUBLE:
        case KW_VOID:
            twice(baseGiven);
            baseGiven = true;
            freeTypeList(base);
            base = newTypeNode(token == KW_CHAR     ? KIND_CHAR
                               : token == KW_INT    ? KIND_INT
                               : token == KW_FLOAT  ? KIND_FLOAT
                               : token == KW_DOUBLE ? KIND_DOUBLE
                                                    : KIND_VOID);
            continue;
        case KW_STRUCT:
        case KW_UNION:
            twice(baseGiven);
            baseGiven = true;
            freeTypeList(base);
            base = parseStructSpecifier(token == KW_UNION);
            continue;
        case KW_ENUM:
            twice(baseGiven);
            baseGiven = true;
            freeTypeList(base);
            base = parseEnumSpecifier();
            continue;
        case TOKEN_TYPEDEF_NAME:
            if (baseGiven) {
                // Read as the declared identifier instead, but a typedef of
                // this level cannot name a function.
                SymbolEntry* name = tokenSymbol();
                bool function = nextToken() == '(';
                retractToken();
                if (name && name->level == frontState().parser.level && function && spec.storage != STORAGE_TYPEDEF)
                    frontError("Illegal use of typedef %s", name->name);
                retractToken();
                break;
            }
            baseGiven = true;
            base = copyTypeList(tokenSymbol()->typeList);
            continue;
        case KW_SHORT:
            twice(shorts > 0 || longs > 0);
            shorts++;
            continue;
        case KW_LONG:
            twice(longs > 1 || shorts > 0);
            longs++;
            continue;
        case KW_SIGNED:
        case KW_UNSIGNED:
            twice(sign != 0);
            sign = token == KW_SIGNED ? 1 : 2;
            continue;
        case KW_CONST:
            twice(spec.isConst);
            spec.isConst = true;
            continue;
        case KW_VOLATILE: continue;
        default: retractToken(); break;
        }
        break;
    }
    if (!base) base = newTypeNode(KIND_INT);
    uint16_t kind = base->kind;
    bool plain = !base->next;
    if ((shorts && kind != KIND_INT) || (longs && kind != KIND_INT && kind != KIND_DOUBLE) ||
        (sign && kind != KIND_INT && kind != KIND_CHAR) || ((shorts || longs || sign) && !plain)) {
        frontError("invalid type specification");
    } else if (kind == KIND_CHAR && sign == 2) {
        base->kind = KIND_UCHAR;
    } else if (shorts) {
        base->kind = sign == 2 ? KIND_USHORT : KIND_SHORT;
    } else if (longs && kind == KIND_DOUBLE) {
        base->kind = KIND_DOUBLE;
    } else if (longs) {
        base->kind = sign == 2 ? KIND_ULONG : KIND_LONG;
    } else if (kind == KIND_INT && sign == 2) {
        base->kind = KIND_UINT;
    }
    if (spec.isConst)
        base->flags |=
            (frontState().parser.inFunction || frontState().parser.inParameters) ? TYPE_READONLY : TYPE_CONSTANT;
    markBase(base);
    spec.base = base;
}

// Reads one parameter list (after '(') into the function link `f`. Its
// parameter names declare nothing here: a definition declares them again
// for its body.
void parseParameterList(TypeNode* f)
{
    FunctionDescriptor* descriptor = f->function;
    int token = nextToken();
    if (token == ')') {
        TypeNode* unspecified = newTypeNode(KIND_VARIADIC);
        addParameter(unspecified, nullptr, descriptor);
        freeTypeList(unspecified);
        return;
    }
    if (token == TOKEN_IDENTIFIER) {
        frontError("Unknown type '%s': possible old C type declaration", currentToken().text.c_str());
    } else if (!beginsDeclaration(token)) {
        frontError("Syntax error");
    }
    retractToken();
    bool wasInParameters = frontState().parser.inParameters;
    frontState().parser.inParameters = true;
    frontState().parser.level++;
    for (;;) {
        token = nextToken();
        if (token == '.') {
            int dots = 1;
            while (dots < 3 && nextToken() == '.') dots++;
            if (dots < 3) {
                frontError("Expected ...");
                retractToken();
            }
            TypeNode* marker = newTypeNode(KIND_VARIADIC);
            addParameter(marker, nullptr, descriptor);
            freeTypeList(marker);
        } else {
            if (token == TOKEN_IDENTIFIER)
                frontError("Unknown type '%s'", currentToken().text.c_str());
            else if (!beginsDeclaration(token))
                frontError("Parameter declaration error");
            retractToken();
            Specifiers spec;
            parseSpecifiers(spec, false);
            Declarator d;
            TypeNode* type = parseDeclarator(spec.base, d, true);
            addParameter(type, d.named ? d.name.c_str() : nullptr, descriptor);
            descriptor->parameters.back().isRegister = spec.storage == STORAGE_REGISTER;
            freeTypeList(type);
        }
        token = nextToken();
        if (token != ',') {
            retractToken();
            break;
        }
    }
    frontState().parser.level--;
    frontState().parser.inParameters = wasInParameters;
    expectToken(')', " )");
}

// The pointer part: one link for each '*' with its qualifiers, put in
// front of `type`. Each level counts as one of nesting, so that the chain
// every use of the declared name copies stays short.
TypeNode* parsePointerPart(TypeNode* type)
{
    if (nextToken() != '*') {
        retractToken();
        return type;
    }
    NestingGuard guard;
    if (guard.tooDeep()) return type;
    type = newTypeNode(KIND_POINTER, type);
    int token = nextToken();
    if (token == KW_CONST)
        type->flags |= TYPE_READONLY;
    else if (token != KW_VOLATILE)
        retractToken();
    token = nextToken();
    if (token == KW_SAFE)
        type->flags &= uint8_t(~TYPE_UNSAFE);
    else if (token == KW_UNSAFE)
        type->flags |= TYPE_UNSAFE;
    else
        retractToken();
    return parsePointerPart(type);
}

// The pointer part, the direct declarator and its suffixes, applied to
// `base` (which the declarator takes over). A null base leaves the chain
// open at its end, for a parenthesised inner declarator.
TypeNode* parseDeclarator(TypeNode* base, Declarator& d, bool inParameters)
{
    NestingGuard guard;
    if (guard.tooDeep()) return base;
    TypeNode* type = parsePointerPart(base);
    TypeNode* inner = nullptr;
    bool hasInner = false;
    int token = nextToken();
    if (token == TOKEN_IDENTIFIER || token == TOKEN_TYPEDEF_NAME) {
        d.symbol = tokenSymbol();
        d.name = currentToken().text;
        d.named = true;
    } else if (token == '(') {
        int next = nextToken();
        retractToken();
        // A parameter list begins with a specifier, ')' or '...'; these
        // begin a parenthesised declarator, abstract or named.
        if (next == '*' || next == '(' || next == '[' || next == TOKEN_IDENTIFIER) {
            hasInner = true;
            inner = parseDeclarator(nullptr, d, inParameters);
            expectToken(')', " )");
        } else {
            retractToken();  // a parameter list of an abstract declarator
        }
    } else {
        retractToken();
    }
    // Suffixes, applied from the last to the first.
    std::vector<TypeNode*> suffixes;
    for (;;) {
        token = nextToken();
        if (token == '[') {
            TypeNode* array = newTypeNode(KIND_ARRAY);
            if (nextToken() != ']') {
                retractToken();
                Expr bound;
                parseAssignmentExpression(bound);
                unsigned kind = kindOfType(bound.type);
                if (bound.state != EXPR_CONSTANT ||
                    (kind != KIND_INT && kind != KIND_UINT && kind != KIND_ULONG))
                    frontError("Constant int expression needed");
                else if (bound.value.i < 0)
                    frontError("Constant int expression needed");
                else
                    array->count = bound.value.u;
                freeExpr(bound);
                expectToken(']', " ] ");
            }
            suffixes.push_back(array);
        } else if (token == '(') {
            TypeNode* f = newFunctionNode(nullptr);
            parseParameterList(f);
            suffixes.push_back(f);
        } else {
            retractToken();
            break;
        }
    }
    for (size_t k = suffixes.size(); k-- > 0;) {
        suffixes[k]->next = type;
        type = suffixes[k];
    }
    if (hasInner) type = appendTypeList(inner, type);
    return type;
}

// ---- declaring symbols ----

bool isAggregate(const TypeNode* type)
{
    return type && isAggregateKind(type->kind);
}

// Gives a global or static aggregate its block.
void allocateGlobalBlock(SymbolEntry* symbol, const TypeNode* type)
{
    uint32_t size = sizeOfType(type);
    StackCell& cell = interp->env->globals.cells()[symbol->value.i];
    if (cell.value.p.start && cell.value.p.end - cell.value.p.start == (size ? size : 1))
        return;  // a repeated declaration keeps the block code may point into
    ScriptAddress block = trackedAlloc(size ? size : 1, kGlobalBlockTag);
    cell.value.p = {block, block, block + (size ? lastSize() < size ? lastSize() : size : 0)};
    if (FunctionDescriptor* owner = definedFunction()) owner->staticBlocks.push_back(symbol->value.i);
}

bool isGlobalStorage(const SymbolEntry* symbol, uint8_t storage)
{
    return symbol->level == 1 || storage == STORAGE_STATIC;
}

// A parameter of the function being defined (parameters live at the level
// of the function's outermost block).
bool isParameterOfCurrentFunction(const SymbolEntry* s)
{
    const SymbolEntry* function = frontState().parser.function;
    if (!frontState().parser.inFunction || !function || s->level != 2 || !function->typeList ||
        !function->typeList->function)
        return false;
    for (const FunctionParameter& p : function->typeList->function->parameters)
        if (p.named && p.name == s->name) return true;
    return false;
}

// Resolves a declared name to the symbol that takes the declaration.
SymbolEntry* resolveDeclaration(Declarator& d, uint8_t storage, int level, bool isFunction, bool definition)
{
    SymbolEntry* s = d.symbol;
    int nameSpace = 1;
    if (!s) return freshSymbol(d.name, nameSpace, level);
    int kind = symbolKind(s);
    if (kind == KIND_UNDECLARED) {
        if (interp->symbols.hiddenNameFlag && storage != STORAGE_STATIC && level == 1) {
            frontError(" Redeclaration of parameter `%s'\n", d.name.c_str());
            return freshSymbol(d.name, nameSpace, level);
        }
        return s;
    }
    if (s->level != level || s->nameSpace != nameSpace) {
        if (isFunction && !frontState().parser.inParameters && isFunctionKind(unsigned(kind))) return s;
        return freshSymbol(d.name, nameSpace, level);
    }
    if (level == 2 && !frontState().parser.inParameters && isParameterOfCurrentFunction(s)) {
        frontError(" Redeclaration of parameter `%s'\n", d.name.c_str());
        return freshSymbol(d.name, nameSpace, level);
    }
    bool sameUnit = s->unit == currentInputUnitName();
    if (kind == KIND_BUILTIN) return s;
    if (isFunction && isFunctionKind(unsigned(kind)) && !sameUnit && storage != STORAGE_STATIC) {
        // A prototype after a definition leaves the function where it is;
        // a definition of another unit's function is refused; another
        // unit's prototype is taken over by the unit that defines it.
        if (kind == KIND_FUNCTION && !definition) return s;
        if (kind == KIND_PROTOTYPE) {
            if (definition) {
                preserveSymbol(s, interp->compile.unitCheckpoint.unitNumber,
                               interp->compile.unitCheckpoint.symbolSerial);
                adoptSymbolForUnit(s);
            }
            return s;
        }
        frontError(" Redeclaration of parameter `%s'\n", d.name.c_str());
        return freshSymbol(d.name, nameSpace, level);
    }
    // A function of another type is taken over only while it has no code.
    if (typesEqual(s->typeList, d.type) || (isFunctionKind(unsigned(kind)) && isFunction && !s->code)) {
        if (!sameUnit) {
            if (storage == STORAGE_STATIC) return freshSymbol(d.name, nameSpace, level);
            frontError(" Redeclaration of parameter `%s'\n", d.name.c_str());
            return freshSymbol(d.name, nameSpace, level);
        }
        return s;
    }
    if (kind == KIND_PROTOTYPE && !s->code) return s;
    if (!sameUnit && storage == STORAGE_STATIC) return freshSymbol(d.name, nameSpace, level);
    frontError(" Redeclaration of parameter `%s'\n", d.name.c_str());
    return freshSymbol(d.name, nameSpace, level);
}

void copyParameters(FunctionDescriptor* into, const FunctionDescriptor* from)
{
    for (FunctionParameter& p : into->parameters) freeTypeList(p.type);
    into->parameters.clear();
    for (const FunctionParameter& p : from->parameters)
        into->parameters.push_back({copyTypeList(p.type), p.name, p.named, p.isRegister});
}

// Enters a declarator into the symbol table and gives it storage.
SymbolEntry* declareSymbol(Declarator& d, uint8_t storage, Expr& code, bool definition)
{
    bool isFunction = d.type && isFunctionKind(d.type->kind);
    int level = isFunction && !frontState().parser.inParameters ? 1 : frontState().parser.level;
    SymbolEntry* s = resolveDeclaration(d, storage, level, isFunction, definition);
    if (!s) return nullptr;
    int oldKind = symbolKind(s);
    if (oldKind == KIND_FUNCTION && isFunction && !definition) {
        freeTypeList(d.type);
        d.type = nullptr;
        return s;
    }
    preserveSymbol(s, interp->compile.unitCheckpoint.unitNumber, interp->compile.unitCheckpoint.symbolSerial);
    if (oldKind == KIND_BUILTIN) {
        if (definition) frontError("Illegal redefinition of builtin function %s", d.name.c_str());
        if (s->typeList && s->typeList->function) frontWarning("2nd prototype for builtin -> %s", d.name.c_str());
        freeTypeList(s->typeList);
        s->typeList = d.type;
        d.type = nullptr;
        if (s->typeList) s->typeList->kind = KIND_BUILTIN;
        return s;
    }
    if (isFunction && d.type->next && (d.type->next->kind == KIND_ARRAY || isFunctionKind(d.type->next->kind)))
        frontError("Illegal return type for %s", d.name.c_str());
    // A declaration without a prototype keeps the earlier parameter list;
    // each definition still gets a descriptor of its own, which owns what
    // its code uses.
    if (isFunctionKind(unsigned(oldKind)) && isFunction && !hasPrototype(d.type->function) && s->typeList &&
        s->typeList->function && hasPrototype(s->typeList->function))
        copyParameters(d.type->function, s->typeList->function);
    if (oldKind == KIND_FUNCTION && isFunction) d.type->kind = KIND_FUNCTION;
    s->level = uint8_t(level);
    relinkSymbolByLevel(s);
    s->flags = uint8_t((s->flags & kSymbolUnitPrivate) | storage);
    if (storage == STORAGE_STATIC && level == 1) s->flags |= kSymbolUnitPrivate;
    // A compile-time constant keeps its value where a variable keeps its
    // cell: it has no cell.
    bool hadNoCell =
        oldKind != KIND_UNDECLARED && s->typeList && (s->typeList->flags & TYPE_CONSTANT) && !isAggregate(s->typeList);
    freeTypeList(s->typeList);
    s->typeList = d.type;
    d.type = nullptr;
    TypeNode* type = s->typeList;
    enumerationBecomesInt(type);
    bool constant = type && (type->flags & TYPE_CONSTANT) && !isAggregate(type);
    bool needsCell = !isFunction && storage != STORAGE_TYPEDEF && !constant && !(type && type->kind == KIND_VOID);
    if (needsCell && hadNoCell) s->value.i = -1;
    if (needsCell && s->value.i < 0) {
        if (isGlobalStorage(s, storage)) {
            s->value.i = allocDataSlot(1);
            if (s->value.i >= 0) interp->env->globals.cells()[s->value.i] = StackCell{};
        } else {
            s->value.i = allocLocalCell();
        }
    }
    if (needsCell && isAggregate(type) && s->value.i >= 0 && sizeOfType(type) > 0) {
        if (isGlobalStorage(s, storage))
            allocateGlobalBlock(s, type);
        else
            placeInFrame(code, s->value.i, type);
    }
    return s;
}

// ---- initialisers ----

// A function's address (its name or '&' and its name) is pushed by one
// CONST_P of its callee id: a constant that needs no code to run. An
// initialiser at file level takes it as the pointer constant it is.
void takeFunctionAddress(Expr& value)
{
    if (value.state == EXPR_VARIABLE && value.type && isFunctionKind(value.type->kind)) loadValue(value);
    const TypeNode* type = value.type;
    if (value.state != EXPR_VALUE || value.code.count != 1 || value.code.code[0].opcode != op::CONST_P || !type ||
        type->kind != KIND_POINTER || !type->next || !isFunctionKind(type->next->kind))
        return;
    value.value = value.code.code[0].operand;
    freeCodeBlock(&value.code);
    value.type->flags |= TYPE_CONSTANT;
    value.state = EXPR_CONSTANT;
}

bool globalAddress(Expr& value, SafePointer& pointer, const TypeNode* target);

// A value that a global or static object cannot take: the address of a
// global is a fine initialiser, but only of a pointer; anything else that
// is no constant is refused as an address operation.
void refuseGlobalInitialiser(Expr& value)
{
    SafePointer pointer;
    frontError(globalAddress(value, pointer, nullptr) ? "Expected constant expression as an initialiser"
                                                      : "Illegal initialization: illegal address operation");
}

// The bytes an initialiser gives an object, kept as the writes themselves:
// what the compiler holds grows with the initialiser's text, not with the
// object, so a short initialiser of a huge object costs no more than the
// object's own block, which the memory limit governs. Bytes no write
// reaches stay zero.
class InitialiserImage {
public:
    // Room for `size` bytes at `offset`, valid until the next write.
    uint8_t* write(size_t offset, size_t size)
    {
        writes_.push_back({offset, size, bytes_.size()});
        bytes_.resize(bytes_.size() + size);
        return bytes_.data() + writes_.back().at;
    }
    bool empty() const { return writes_.empty(); }
    // Applies the writes in order to the `room` bytes at `target`, each
    // clipped to them (a write of a type without size has nothing).
    void copyTo(uint8_t* target, size_t room) const
    {
        for (const Write& w : writes_)
            if (w.size > 0 && w.offset < room)
                std::memcpy(target + w.offset, bytes_.data() + w.at, std::min(w.size, room - w.offset));
    }

private:
    struct Write {
        size_t offset, size, at;
    };
    std::vector<Write> writes_;
    std::vector<uint8_t> bytes_;
};

// Writes a constant of `type` at `offset` of an image; in a global image a
// pointer may also take the address of a global object, with its range.
void writeScalar(InitialiserImage& image, size_t offset, const TypeNode* type, Expr& value)
{
    decayArray(value);
    takeFunctionAddress(value);
    SafePointer address{};
    bool isAddress = value.state != EXPR_CONSTANT && frontState().parser.initialisingGlobal &&
                     type->kind == KIND_POINTER && globalAddress(value, address, type);
    if (value.state != EXPR_CONSTANT && !isAddress) {
        if (frontState().parser.initialisingGlobal)
            refuseGlobalInitialiser(value);
        else
            frontError("Expected constant expression as an initialiser");
        return;
    }
    if (isAddress)
        value.value.p = address;
    else
        convertConstant(value, type, false);
    uint8_t* at = image.write(offset, sizeOfType(type));
    switch (type->kind) {
    case KIND_CHAR:
    case KIND_UCHAR: *at = uint8_t(value.value.i); break;
    case KIND_SHORT:
    case KIND_USHORT: {
        int16_t v = int16_t(value.value.i);
        std::memcpy(at, &v, 2);
        break;
    }
    case KIND_FLOAT: {
        float f = float(value.value.d);
        std::memcpy(at, &f, 4);
        break;
    }
    case KIND_DOUBLE: std::memcpy(at, &value.value.d, 8); break;
    case KIND_POINTER:
        if (type->flags & TYPE_UNSAFE)
            std::memcpy(at, &value.value.p.address, 4);
        else
            std::memcpy(at, &value.value.p, 12);
        break;
    case KIND_INT:
    case KIND_UINT:
    case KIND_LONG:
    case KIND_ULONG: std::memcpy(at, &value.value.i, 4); break;
    default: frontError("Unknown initialiserXXX");
    }
}

void initialiseAggregate(InitialiserImage& image, size_t offset, TypeNode* type, int depth);

// Elements of an array; `braced` when they are inside their own braces.
void initialiseArray(InitialiserImage& image, size_t offset, TypeNode* type, int depth)
{
    TypeNode* element = type->next;
    uint32_t elementSize = sizeOfType(element);
    bool sized = type->count > 0;
    int token = nextToken();
    if (token == TOKEN_STRING && element && (element->kind == KIND_CHAR || element->kind == KIND_UCHAR)) {
        const std::string& literal = currentToken().literal;
        size_t length = literal.size() - 1;
        size_t copy = literal.size();
        if (!sized) {
            type->count = uint32_t(literal.size());
        } else if (length >= type->count) {
            frontWarning("Array of chars is too long");
            copy = type->count;
        }
        std::memcpy(image.write(offset, copy), literal.data(), copy);
        return;
    }
    bool braced = token == '{';
    if (!braced) {
        retractToken();
        if (depth == 0) {
            frontError(token == TOKEN_STRING ? "Illegal initialisation" : "missing { in initialisation of an array");
            Expr skip;
            parseAssignmentExpression(skip);
            freeExpr(skip);
            return;
        }
    }
    if (elementSize == 0) {
        frontError("Illegal domain for initialisation");
        return;
    }
    uint32_t count = 0;
    for (;;) {
        if (braced) {
            token = nextToken();
            retractToken();
            if (token == '}') break;
        }
        if (sized && count >= type->count) {
            if (braced) frontError("Too many initialisers");
            break;
        }
        initialiseAggregate(image, offset + size_t(count) * elementSize, element, depth + 1);
        count++;
        // Without braces, the comma after the last element belongs to the
        // enclosing list.
        if (!braced && sized && count >= type->count) break;
        if (nextToken() != ',') {
            retractToken();
            break;
        }
    }
    if (braced) expectToken('}', " }");
    if (!sized) type->count = count;
}

void initialiseStruct(InitialiserImage& image, size_t offset, TypeNode* type, int depth)
{
    StructDescriptor* descriptor = type->structure;
    int token = nextToken();
    bool braced = token == '{';
    if (!braced) {
        retractToken();
        if (depth == 0) {
            Expr value;
            parseAssignmentExpression(value);
            frontError("Expected constant expression as an initialiser");
            freeExpr(value);
            return;
        }
    }
    // A union takes only its first member (an incomplete one has none).
    size_t members = descriptor ? descriptor->members.size() : 0;
    if (descriptor && descriptor->isUnion && members > 1) members = 1;
    for (size_t k = 0; k < members; k++) {
        if (braced) {
            token = nextToken();
            retractToken();
            if (token == '}') break;
        }
        StructMember& m = descriptor->members[k];
        initialiseAggregate(image, offset + m.offset, m.type, depth + 1);
        if (!braced && k + 1 == members) break;
        if (nextToken() != ',') {
            retractToken();
            break;
        }
    }
    if (braced) expectToken('}', " }");
}

void initialiseAggregate(InitialiserImage& image, size_t offset, TypeNode* type, int depth)
{
    if (type->kind == KIND_ARRAY) {
        initialiseArray(image, offset, type, depth);
    } else if (type->kind == KIND_STRUCT || type->kind == KIND_UNION) {
        initialiseStruct(image, offset, type, depth);
    } else {
        bool braced = nextToken() == '{';
        if (!braced) retractToken();
        Expr value;
        parseAssignmentExpression(value);
        writeScalar(image, offset, type, value);
        freeExpr(value);
        if (braced) expectToken('}', " }");
    }
}

// A non-constant initialiser of a global pointer: the address of a global,
// of one of its elements (a constant address) or of one of its members (the
// object's address and the members' offsets), with the object's range.
// An address of another type than the pointer's is suspicious.
bool globalAddress(Expr& value, SafePointer& pointer, const TypeNode* target)
{
    if (value.state != EXPR_VALUE) return false;
    const Instruction* code = value.code.code;
    int32_t count = value.code.count;
    uint32_t offset = 0;
    while (count >= 4 && code[count - 3].opcode == op::GROW && code[count - 3].operand.i == 1 &&
           code[count - 2].opcode == op::CONST_I && code[count - 1].opcode == op::ADD_P) {
        offset += code[count - 2].operand.u;
        count -= 3;
    }
    if (count != 1) return false;
    const Instruction& insn = code[0];
    DataArea& globals = interp->env->globals;
    if (insn.opcode == op::CONST_P) {
        pointer = insn.operand.p;
    } else if (insn.ext != AREA_GLOBAL) {
        return false;
    } else if (insn.opcode == op::ADDR_VAR) {
        ScriptAddress cell = globals.addressOf(uint32_t(insn.operand.p.address));
        pointer = {cell, cell, cell + insn.operand.p.end};
    } else if (insn.opcode == op::LOAD_VAR_P && insn.operand.i >= 0 && uint32_t(insn.operand.i) < globals.top) {
        pointer = globals.cells()[insn.operand.i].value.p;
    } else {
        return false;
    }
    pointer.address += offset;
    if (target && !pointerTargetsCompatible(target, value.type)) frontWarning("Suspicious pointer conversion");
    return true;
}

void initialiseGlobal(SymbolEntry* s)
{
    TypeNode* type = s->typeList;
    InitialiserImage image;
    if (s->value.i < 0 && !(type->flags & TYPE_CONSTANT)) {
        // No storage (a void object): only the initialiser is checked.
        Expr value;
        parseAssignmentExpression(value);
        writeScalar(image, 0, type, value);
        freeExpr(value);
        return;
    }
    if (isAggregate(type)) {
        bool wasGlobal = frontState().parser.initialisingGlobal;
        frontState().parser.initialisingGlobal = true;
        initialiseAggregate(image, 0, type, 0);
        frontState().parser.initialisingGlobal = wasGlobal;
        if (type->kind == KIND_ARRAY) {
            StackCell& cell = interp->env->globals.cells()[s->value.i];
            if (!cell.value.p.start) allocateGlobalBlock(s, type);
        }
        SafePointer block = interp->env->globals.cells()[s->value.i].value.p;
        // Only storage the scripts own is written: a cell left over from
        // an earlier declaration may name any range.
        if (block.start && block.end > block.start &&
            interp->space.isAccessible(block.start, block.end - block.start)) {
            // A definition repeated at the same level keeps its block: the
            // bytes its initialiser does not reach are zero all the same.
            uint8_t* bytes = interp->space.at<uint8_t>(block.start);
            std::memset(bytes, 0, block.end - block.start);
            image.copyTo(bytes, block.end - block.start);
        }
        return;
    }
    Expr value;
    parseAssignmentExpression(value);
    decayArray(value);
    takeFunctionAddress(value);
    bool constant = type->flags & TYPE_CONSTANT;
    if (constant) {
        if (value.state != EXPR_CONSTANT) {
            frontError("Expected constant expression as an initialiser");
        } else if (!isArithmeticKind(type->kind) && type->kind != KIND_POINTER) {
            frontError("Unknown initialiserXXX");
        } else {
            TypeNode* plain = copyTypeList(type);
            convertConstant(value, plain, false);
            freeTypeList(plain);
            s->value = value.value;
        }
        freeExpr(value);
        return;
    }
    StackCell& cell = interp->env->globals.cells()[s->value.i];
    SafePointer pointer;
    if (value.state != EXPR_CONSTANT && type->kind == KIND_POINTER && globalAddress(value, pointer, type)) {
        cell.value.p = pointer;
    } else if (value.state != EXPR_CONSTANT) {
        refuseGlobalInitialiser(value);
    } else {
        writeScalar(image, 0, type, value);
        if (!image.empty()) {
            uint8_t bytes[16] = {};
            image.copyTo(bytes, sizeof bytes);
            if (type->kind == KIND_FLOAT || type->kind == KIND_DOUBLE) {
                float narrow;
                std::memcpy(&narrow, bytes, sizeof narrow);
                cell.value.d = type->kind == KIND_FLOAT ? double(narrow) : value.value.d;
                if (type->kind == KIND_FLOAT) {
                    float f = float(value.value.d);
                    std::memcpy(&cell.value, &f, 4);
                }
            } else {
                std::memcpy(&cell.value, bytes, std::min<size_t>(sizeOfType(type), sizeof bytes));
            }
        }
    }
    freeExpr(value);
}

// The local cells and frame bytes of the compiler's temporaries (structure
// results and arguments, the old values of postfix steps) that an
// initialiser took are given back after it; the largest frame is already
// recorded.
struct TemporaryMark {
    int32_t cells = frontState().parser.localCells;
    uint32_t frameBytes = frontState().parser.frameBytes;
    void release() const
    {
        frontState().parser.localCells = cells;
        frontState().parser.frameBytes = frameBytes;
    }
};

void initialiseLocal(SymbolEntry* s, Expr& code)
{
    TemporaryMark temporaries;
    TypeNode* type = s->typeList;
    int token = nextToken();
    retractToken();
    bool aggregateImage =
        type->kind == KIND_ARRAY || ((type->kind == KIND_STRUCT || type->kind == KIND_UNION) && token == '{');
    if (aggregateImage) {
        if (!frontState().parser.inFunction) {
            frontError("Initialisation not supported for non scalar local types");
        }
        bool unsized = type->kind == KIND_ARRAY && type->count == 0;
        InitialiserImage image;
        initialiseAggregate(image, 0, type, 0);
        temporaries.release();
        if (unsized && sizeOfType(type) > 0) placeInFrame(code, s->value.i, type);
        uint32_t size = sizeOfType(type);
        if (size == 0) return;
        ScriptAddress block = trackedAlloc(size, 21);
        if (!block || lastSize() < size) return;
        image.copyTo(interp->space.at<uint8_t>(block), size);
        if (FunctionDescriptor* owner = definedFunction()) owner->images.push_back(block);
        Value operand{};
        operand.p = {block, block, block + size};
        emit(code, op::LOAD_VAR_P, s->value.i, AREA_LOCAL);
        emitValue(code, op::COPY_CONST, operand, int32_t(size));
        return;
    }
    Expr target;
    target.type = copyTypeList(type);
    target.value = s->value;
    target.state = EXPR_VARIABLE;
    target.area = AREA_LOCAL;
    target.symbol = s;
    Expr value;
    parseAssignmentExpression(value);
    emitPendingCall(value);
    decayArray(value);
    if (type->kind == KIND_STRUCT || type->kind == KIND_UNION) {
        Expr address;
        address.type = copyTypeList(type);
        address.value = s->value;
        address.state = EXPR_VARIABLE;
        address.area = AREA_LOCAL;
        loadValue(address);
        emit(address, op::GROW, 1);
        convertTo(value, type, false);
        loadValue(value);
        joinCode(address, value);
        emit(address, op::COPY_STRUCT, int32_t(sizeOfType(type)));
        joinCode(code, address);
        freeExpr(address);
    } else {
        TypeNode* plain = copyTypeList(type);
        plain->flags &= uint8_t(~(TYPE_READONLY | TYPE_CONSTANT));
        convertTo(value, plain, false);
        freeTypeList(plain);
        loadValue(value);
        joinCode(code, value);
        emitStore(target);
        joinCode(code, target);
    }
    freeExpr(value);
    freeExpr(target);
    temporaries.release();
}

// ---- function definitions ----

void parseFunctionBody(SymbolEntry* s)
{
    FunctionDescriptor* descriptor = s->typeList->function;
    if (int unnamed = firstUnnamedParameter(descriptor)) frontError("Missing name for Paramater %d", unnamed);
    if (s->code) {
        frontWarning("Function Re-definition of %s", s->name);
        descriptor->comment.clear();
        descriptor->hasComment = false;
    }
    s->typeList->kind = KIND_FUNCTION;
    ParserState saved = frontState().parser;
    Labels labels;
    frontState().parser.function = s;
    frontState().parser.inFunction = true;
    frontState().parser.labels = &labels;
    frontState().parser.localCells = frontState().parser.maxLocalCells = 0;
    frontState().parser.frameBytes = frontState().parser.maxFrameBytes = 0;
    frontState().parser.level = 2;
    frontState().preprocessor.commentFunction = descriptor;
    // The parameters: the first at -1, or -2 when cell -1 holds the result's address.
    int32_t first = returnsStruct(s->typeList) ? 2 : 1;
    int32_t index = 0;
    for (FunctionParameter& p : descriptor->parameters) {
        if (!p.type || p.type->kind == KIND_VARIADIC || p.type->kind == KIND_VOID || !p.named) continue;
        SymbolEntry* param = freshSymbol(p.name, 1, 2);
        if (!param) continue;
        freeTypeList(param->typeList);
        param->typeList = copyTypeList(p.type);
        param->value.i = -(first + index);
        if (p.isRegister) param->flags = uint8_t((param->flags & ~0x0F) | STORAGE_REGISTER);
        index++;
    }
    frontState().parser.level = 1;
    Expr body;
    parseCompoundBody(body);
    frontState().preprocessor.commentFunction = nullptr;
    removeSymbolsFromLevel(2);
    wrapUnitFrame(body, true);
    patchGotos(body.code, labels);
    bool failed = interp->messages.errorFlag != 0;
    if (!failed) checkFlow(body.code, s);
    frontState().parser = saved;
    if (failed) {
        freeExpr(body);
        return;
    }
    CodeBlock* code = static_cast<CodeBlock*>(trackedAllocHost(sizeof(CodeBlock), 22));
    if (!code) {
        freeExpr(body);
        return;
    }
    *code = body.code;
    code->unitName = currentInputUnitName();
    body.code = CodeBlock{};
    freeExpr(body);
    setFunctionCode(s, code);
    descriptor->code = code;
}

// A definition's header, up to the ')' before the '{' just read.
void collectHeader()
{
    if (!collectingPrototypes()) return;
    std::string text = declarationTextBefore(currentToken());
    size_t close = text.rfind(')');
    if (close != std::string::npos) collectPrototype(text.substr(0, close + 1));
    stopDeclarationText();
}

// What a variable bound to host memory at `address` reaches: a bound array
// its own elements, anything else the address without bounds.
SafePointer boundRange(uint32_t address, const TypeNode* type)
{
    if (!type || type->kind != KIND_ARRAY) return {address, 0, 0xFFFFFFFFu};
    uint64_t end = uint64_t(address) + sizeOfType(type);
    return {address, address, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(end)};
}

// The address an at sign gives a variable of `type`, read as the
// initialiser of a pointer to it: an integer constant (a host address), or
// the address of a global object, with that object's range.
bool bindsAddress(Expr& address, const TypeNode* type, SafePointer& bound)
{
    decayArray(address);
    if (address.state == EXPR_CONSTANT && address.type && isIntegerKind(address.type->kind)) {
        bound = boundRange(address.value.u, type);
        return true;
    }
    // An array is reached through a pointer to its elements.
    TypeNode* pointer =
        newTypeNode(KIND_POINTER, copyTypeList(type && type->kind == KIND_ARRAY ? type->next : type));
    bool taken = false;
    if (address.state == EXPR_CONSTANT && address.type && isPointerKind(address.type->kind)) {
        if (!pointerTargetsCompatible(pointer, address.type)) frontWarning("Suspicious pointer conversion");
        bound = address.value.p;
        taken = true;
    } else if (address.state != EXPR_CONSTANT) {
        taken = globalAddress(address, bound, pointer);
        if (!taken) refuseGlobalInitialiser(address);
    } else {
        frontError("Expected constant expression as an initialiser");
    }
    freeTypeList(pointer);
    return taken;
}

// Declarators after the specifiers, up to ';' or one function definition.
// The first declarator takes the specifiers' chain (and with it an untagged
// structure's descriptor); the others take shared copies.
void parseInitDeclarators(Specifiers& spec, Expr& code)
{
    TypeNode* sharedBase = copyTypeList(spec.base);
    TypeNode* base = spec.base;
    spec.base = nullptr;
    for (;;) {
        Declarator d;
        d.type = parseDeclarator(base ? base : copyTypeList(sharedBase), d, false);
        base = nullptr;
        if (!d.named) {
            freeTypeList(d.type);
            frontError("Declarator error");
            break;
        }
        int token = nextToken();
        if (token == '{' && frontState().parser.inFunction) {
            // The body is read as a block: declaring the name could replace
            // the type of the function being defined, and with it what that
            // function's code owns.
            frontError("Illegal function definition in %s",
                       frontState().parser.function ? frontState().parser.function->name : "");
            freeTypeList(d.type);
            Expr body;
            parseCompoundBody(body);
            freeExpr(body);
            break;
        }
        if (token == '{') {
            SymbolEntry* s = declareSymbol(d, spec.storage, code, true);
            freeTypeList(d.type);
            // Only a function declarator has a body (a built-in's bare
            // name given a body has none to hold its parameters).
            if (s && s->typeList && isFunctionKind(s->typeList->kind) && s->typeList->function) {
                collectHeader();
                parseFunctionBody(s);
            }
            break;
        }
        SymbolEntry* s = declareSymbol(d, spec.storage, code, false);
        if (token == '@' && s) {
            s->typeList = newTypeNode(KIND_BOUND, s->typeList);
            if (s->value.i < 0) s->value.i = s->level == 1 ? allocDataSlot(1) : allocLocalCell();
            Expr address;
            parseAssignmentExpression(address);
            Value bound{};
            if (bindsAddress(address, s->typeList->next, bound.p) && s->value.i >= 0) {
                // A variable with a global cell holds its address from now
                // on; a local one from its declaration on, each time it runs.
                if (isGlobalStorage(s, spec.storage)) {
                    // The block the declaration gave a file-level aggregate
                    // is not its storage any more.
                    StackCell& cell = interp->env->globals.cells()[s->value.i];
                    if (s->level == 1 && cell.value.p.start != bound.p.start)
                        noteRemovedGlobalBlock(cell.value.p.start);
                    cell.value.p = bound.p;
                } else {
                    // A bound aggregate lives at its address: it gives up
                    // the frame place its declaration took, so that no
                    // frame array placed after it moves its end.
                    CodeBlock& c = code.code;
                    if (c.count >= 2 && c.code[c.count - 2].opcode == op::ADDR_FRAME &&
                        c.code[c.count - 1].opcode == op::STORE_VAR_P && c.code[c.count - 1].operand.i == s->value.i)
                        c.count -= 2;
                    emitValue(code, op::CONST_P, bound);
                    emit(code, op::STORE_VAR_P, s->value.i, AREA_LOCAL);
                }
            }
            freeExpr(address);
            token = nextToken();
        } else if (token == OP_ASSIGN && s && s->typeList) {
            if (spec.storage == STORAGE_TYPEDEF)
                frontError("Illegal initialization: illegal address operation");
            else if (isGlobalStorage(s, spec.storage) || (s->typeList->flags & TYPE_CONSTANT))
                initialiseGlobal(s);
            else
                initialiseLocal(s, code);
            token = nextToken();
        }
        if (s && s->typeList && s->typeList->kind == KIND_ARRAY && sizeOfType(s->typeList->next) == 0)
            frontError("Ilegal size specified for %s", d.name.c_str());
        freeTypeList(d.type);
        if (token != ',') {
            if (token != ';') {
                retractToken();
                expectToken(';', " ;");
            }
            break;
        }
        int next = nextToken();
        retractToken();
        if (next != '(' && next != '*' && next != TOKEN_IDENTIFIER && next != TOKEN_TYPEDEF_NAME) {
            frontError("Init decl list error");
            break;
        }
    }
    freeTypeList(sharedBase);
}

}  // namespace

bool beginsDeclaration(int token)
{
    switch (token) {
    case KW_AUTO:
    case KW_CHAR:
    case KW_CONST:
    case KW_DOUBLE:
    case KW_ENUM:
    case KW_EXTERN:
    case KW_FLOAT:
    case KW_INT:
    case KW_LONG:
    case KW_REGISTER:
    case KW_SHORT:
    case KW_SIGNED:
    case KW_STATIC:
    case KW_STRUCT:
    case KW_TYPEDEF:
    case KW_UNION:
    case KW_UNSIGNED:
    case KW_VOID:
    case KW_VOLATILE:
    case TOKEN_TYPEDEF_NAME: return true;
    default: return false;
    }
}

bool parseExternalDeclaration(Expr& e)
{
    int token = nextToken();
    // At file level the text is kept for the prototype collection.
    bool keepText = beginsDeclaration(token) && frontState().parser.level == 1 && !frontState().parser.inFunction &&
                    collectingPrototypes();
    if (keepText) startDeclarationText(currentToken());
    retractToken();
    if (!beginsDeclaration(token)) return false;
    Specifiers spec;
    parseSpecifiers(spec, true);
    int next = nextToken();
    if (next == ';') {
        freeTypeList(spec.base);
    } else if (next == '*' || next == '(' || next == TOKEN_IDENTIFIER || next == TOKEN_TYPEDEF_NAME) {
        retractToken();
        parseInitDeclarators(spec, e);
    } else {
        // No declarator follows the specifiers.
        frontError("Declaration error");
        freeTypeList(spec.base);
        retractToken();
    }
    if (keepText) stopDeclarationText();
    return true;
}

TypeNode* parseTypeName()
{
    Specifiers spec;
    parseSpecifiers(spec, false);
    Declarator d;
    TypeNode* type = parseDeclarator(spec.base, d, false);
    if (d.named) {
        frontError("extraneous identifier `%s'", d.name.c_str());
    } else if (nextToken() != ')') {
        frontError("Abstract declaration error");
        retractToken();
    } else {
        retractToken();
    }
    return type;
}
