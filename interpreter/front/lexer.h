// The lexer: preprocessed lines to tokens, with a ring of the last three
// tokens so that the parser can push tokens back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum TokenCode : int {
    TOKEN_END = 0,
    // Keywords.
    KW_AUTO = 300,
    KW_BREAK,
    KW_CASE,
    KW_CHAR,
    KW_CONST,
    KW_CONTINUE,
    KW_DEFAULT,
    KW_DO,
    KW_DOUBLE,
    KW_LONGJMP,
    KW_SETJMP,
    KW_ELSE,
    KW_ENUM,
    KW_EXTERN,
    KW_FLOAT,
    KW_FOR,
    KW_GOTO,
    KW_IF = 318,
    KW_INT,
    KW_LONG,
    KW_REGISTER,
    KW_RETURN,
    KW_SAFE,
    KW_SHORT,
    KW_SIGNED,
    KW_SIZEOF,
    KW_STATIC,
    KW_STRUCT,
    KW_SWITCH,
    KW_TYPEDEF,
    KW_UNION,
    KW_UNSIGNED,
    KW_UNSAFE,
    KW_VOID,
    KW_VOLATILE,
    KW_WHILE,
    // Constants and names.
    TOKEN_STRING = 353,
    TOKEN_CHAR_CONST = 354,
    TOKEN_INT_CONST = 358,
    TOKEN_UINT_CONST = 359,
    TOKEN_LONG_CONST = 360,
    TOKEN_ULONG_CONST = 361,
    TOKEN_FLOAT_CONST = 362,
    TOKEN_DOUBLE_CONST = 363,
    TOKEN_IDENTIFIER = 364,
    TOKEN_TYPEDEF_NAME = 365,
    // Operators.
    OP_INCREMENT = 367,
    OP_DECREMENT,
    OP_ARROW,
    OP_SHL,
    OP_SHR,
    OP_LT = 374,
    OP_LE,
    OP_EQ,
    OP_NE,
    OP_GT,
    OP_GE,
    OP_LOGICAL_OR,
    OP_BIT_OR,
    OP_XOR,
    OP_LOGICAL_AND,
    OP_BIT_AND,
    OP_NOT = 386,
    OP_ASSIGN = 388,
    OP_ADD_ASSIGN,
    OP_SUB_ASSIGN,
    OP_MUL_ASSIGN,
    OP_DIV_ASSIGN,
    OP_MOD_ASSIGN,
    OP_SHR_ASSIGN,
    OP_SHL_ASSIGN,
    OP_AND_ASSIGN,
    OP_OR_ASSIGN,
    OP_XOR_ASSIGN,
    TOKEN_LINE_COMMENT = 399,
};

inline bool isAssignmentToken(int code)
{
    return code >= OP_ASSIGN && code <= OP_XOR_ASSIGN;
}

struct Token {
    int code = TOKEN_END;
    int32_t intValue = 0;    // integer and character constants
    double doubleValue = 0;  // floating constants (floats already rounded)
    void* symbol = nullptr;  // identifiers and typedef names
    // String literals: the joined bytes with their zero, and where they are
    // stored for scripts ({address, start = address, end = one past the zero}).
    std::string literal;
    uint32_t literalAddress = 0;
    std::string text;       // identifiers and keywords: the word; line comments: the text
    size_t textOffset = 0;  // where it starts in the declaration text being kept
};

// Starts a new unit: no line read yet, nothing to push back.
void resetLexer();
int nextToken();
void retractToken();
const Token& currentToken();
// The name space identifiers are looked up in (1, or 0 for command names).
void setLexerNameSpace(int nameSpace);
// Keeping a declaration's text: from `first`, a token of the current line,
// every line read is kept until it is stopped.
void startDeclarationText(const Token& first);
// The text kept before `token` (empty while none is kept).
std::string declarationTextBefore(const Token& token);
void stopDeclarationText();
// The rest of the current line, consumed (command switches read paths).
std::string lexerRestOfLine();
// The number of newlines the lexer has passed.
int lexerLine();
