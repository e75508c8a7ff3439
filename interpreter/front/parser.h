// The parser's shared state and its expression record. The parser emits
// code while it parses: every construct leaves its instructions in the
// CodeBlock of an Expr, and the blocks are joined as the constructs close.
#pragma once
#include "interpreter/vm/code.h"
#include "interpreter/front/lexer.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/front/types.h"

#include <string>
#include <vector>

// Storage classes as kept in the record and in a symbol's flags byte.
enum StorageClass : uint8_t {
    STORAGE_NONE = 0,
    STORAGE_AUTO = 1,
    STORAGE_STATIC = 2,
    STORAGE_REGISTER = 4,
    STORAGE_TYPEDEF = 8,
};

// Data areas of variable access (the ext of LOAD_VAR and STORE_VAR).
enum DataAreaKind : int32_t { AREA_GLOBAL = 0, AREA_LOCAL = 1 };

// What an expression's code leaves, and what loading it still takes.
enum ExprState : uint8_t {
    EXPR_EMPTY,     // no expression (void, no code)
    EXPR_CONSTANT,  // value known while compiling, no code
    EXPR_VARIABLE,  // a variable's cell, not loaded yet
    EXPR_OBJECT,    // code leaves the object's address; type kind 18
    EXPR_CALL,      // code prepares a call; loading emits it
    EXPR_VALUE,     // code leaves the value in the top cell
};

struct Expr {
    CodeBlock code{};
    TypeNode* type = nullptr;  // owned
    Value value{};             // constant value, or the variable's cell index
    ExprState state = EXPR_EMPTY;
    int32_t area = AREA_GLOBAL;
    SymbolEntry* symbol = nullptr;
    uint8_t storage = STORAGE_NONE;
    bool isAddress = false;  // the value is an address made by '&'
    bool readOnly = false;   // may not be assigned
    bool isLiteral = false;  // a string literal constant
    uint32_t literalLength = 0;
    bool hostCall = false;     // EXPR_CALL: a host built-in
    int32_t postfixKeep = -1;  // a postfix step's saving of the old value
    // A pointer constant: the bytes its last addition of an integer added
    // while compiling (what that addition's code would leave in the cell
    // above the top), 0 when none.
    int32_t foldedOffset = 0;
};

void freeExpr(Expr& e);
// Moves `from`'s code behind `into`'s and frees `from`.
void joinCode(Expr& into, Expr& from);
int32_t emit(Expr& e, int32_t opcode, int32_t operand = 0, int32_t ext = 0);
int32_t emitValue(Expr& e, int32_t opcode, Value operand, int32_t ext = 0);
void setType(Expr& e, TypeNode* type);

// Per-unit parser state.
struct ParserState {
    int level = 1;  // 1 unit level, 2 a function's outermost block
    int statementDepth = 0;
    int breakDepth = 0;  // loops and switches
    int loopDepth = 0;
    int switchDepth = 0;
    struct SwitchCases* cases = nullptr;
    SymbolEntry* function = nullptr;  // the function being defined
    bool inFunction = false;
    bool inParameters = false;
    // The structures whose member lists are being read, one inside another.
    std::vector<const StructDescriptor*> openMemberLists;
    bool inSizeof = false;
    // The image being built is a global or static object's: its pointers
    // may take the addresses of global objects.
    bool initialisingGlobal = false;
    // Local cells and aggregate frame bytes of the current top-level
    // statement: current values and maxima.
    int32_t localCells = 0;
    int32_t maxLocalCells = 0;
    uint32_t frameBytes = 0;
    uint32_t maxFrameBytes = 0;
    struct Labels* labels = nullptr;
    int nesting = 0;  // recursion depth of statements, operands and declarators
};

// The descriptor of the function being defined, which owns the literals,
// static blocks and initialiser images its code uses; null outside one.
FunctionDescriptor* definedFunction();

// Bounds the parser's recursion, which hostile text can make as deep as it
// likes: past the limit the unit fails and the rest of its input is
// skipped, so that every caller sees the end of input.
class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    bool tooDeep() const { return tooDeep_; }

private:
    bool tooDeep_;
};

// Reads the next token and reports "Expected <text>" when it is not `code`.
bool expectToken(int code, const char* text);

// Type checks, conversions and operator choice.
void loadValue(Expr& e);
void decayArray(Expr& e);
// An operand that must be a pointer: a call's result is taken, an array
// decays, and a pointer reached through a pointer is loaded.
void pointerOperand(Expr& e);
// Converts `e` to `type` (a constant at compile time, a value by code).
void convertTo(Expr& e, const TypeNode* type, bool explicitCast);
void convertConstant(Expr& e, const TypeNode* type, bool explicitCast);
void applyBinaryOperator(Expr& left, Expr& right, int op);
void applyUnaryOperator(Expr& e, int op);
void applyIncrement(Expr& e, int op, bool postfix);
// The value of `e` will not be used: a postfix step drops its saving of
// the old value.
void discardValue(Expr& e);
void emitStore(Expr& target);
void balanceConditional(Expr& a, Expr& b);
int32_t conditionalJumpOpcode(unsigned kind, bool whenTrue);
void emitConditionalJump(Expr& e, bool whenTrue, int32_t offset);
void makeConstant(Expr& e, uint16_t kind, Value value);
void makeIntConstant(Expr& e, int32_t value);
// A call's instruction, emitted when its value is used.
void emitPendingCall(Expr& e);

// Expressions.
void parseExpressionList(Expr& e);
void parseAssignmentExpression(Expr& e);
void parseConditional(Expr& e);
void parseCastExpression(Expr& e);

// Statements and the unit loop.
void parseUnit();
void parseStatement(Expr& e);
void parseCompoundBody(Expr& e);
void wrapUnitFrame(Expr& e, bool isFunction);

// Declarations.
bool beginsDeclaration(int token);
bool parseExternalDeclaration(Expr& e);
TypeNode* parseTypeName();

// Case labels and goto labels are found once their construct is complete,
// by markers in the code: a NOP_M1 whose ext carries the tag and whose
// operand the entry's index; a goto's JUMP carries the label tag too.
constexpr int32_t caseMarker = 0x40000000;
constexpr int32_t labelMarker = 0x20000000;

// The local frame (local_frame.cpp). A local cell of the current frame:
int32_t allocLocalCell();
// A local aggregate in the frame block, held by a local cell (a fresh one
// for a temporary); its address is left in the top cell.
void placeInFrame(Expr& e, int32_t cell, const TypeNode* type);
void placeTemporary(Expr& e, const TypeNode* type);
// Gives a structure value its own copy in the frame; the copy's address is
// left in the top cell.
void copyToTemporary(Expr& e, const TypeNode* type);

// Labels and gotos of the function being defined.
struct Labels {
    struct Entry {
        std::string name;
        int32_t position;
        int line;
    };
    std::vector<Entry> labels;
    std::vector<Entry> gotos;
};

// The end of a function (function_end.cpp): every goto's jump gets its
// label's offset ("Missing label" when there is none), then the flow check.
void patchGotos(CodeBlock& code, Labels& labels);
void checkFlow(CodeBlock& code, SymbolEntry* function);
