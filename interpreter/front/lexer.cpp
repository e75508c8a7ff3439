/*
 * Turns preprocessed lines into tokens on demand. nextToken either hands out a token that was
 * pushed back or has readToken skip space, fetch lines as needed and pass control to the reader
 * for the kind of token its first character starts. All state lives in frontState().lexer: the
 * current line and position, the ring of three tokens, and the declaration text being kept. Names
 * and string literals go through interp->frontHooks, so those hooks must be installed before the
 * first token is read, and resetLexer must run before a new unit.
 */
#include "interpreter/front/lexer.h"

#include "interpreter/front/escapes.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// A name of 64 characters is accepted, one of 65 is refused.
const size_t identifierLimit = 64;
const size_t numberTextLimit = 159;  // the token text buffer holds 160 bytes
// Held in 64 bits so that doubling it in readNumber does not wrap.
const uint64_t largestWord = 4294967295u;
const unsigned char endOfInput = 0xFF;

struct Keyword {
    const char* text;
    int code;
};

// readIdentifier searches this table from the start by exact text, so the order of the entries
// does not matter. A word listed here never reaches the symbol table.
const Keyword keywords[] = {
    {"auto", KW_AUTO},         {"break", KW_BREAK},
    {"case", KW_CASE},         {"char", KW_CHAR},
    {"const", KW_CONST},       {"continue", KW_CONTINUE},
    {"default", KW_DEFAULT},   {"do", KW_DO},
    {"double", KW_DOUBLE},     {"__longjmp", KW_LONGJMP},
    {"__setjmp", KW_SETJMP},   {"else", KW_ELSE},
    {"enum", KW_ENUM},         {"extern", KW_EXTERN},
    {"float", KW_FLOAT},       {"for", KW_FOR},
    {"goto", KW_GOTO},         {"if", KW_IF},
    {"int", KW_INT},           {"long", KW_LONG},
    {"register", KW_REGISTER}, {"return", KW_RETURN},
    {"safe", KW_SAFE},         {"short", KW_SHORT},
    {"signed", KW_SIGNED},     {"sizeof", KW_SIZEOF},
    {"static", KW_STATIC},     {"struct", KW_STRUCT},
    {"switch", KW_SWITCH},     {"typedef", KW_TYPEDEF},
    {"union", KW_UNION},       {"unsigned", KW_UNSIGNED},
    {"unsafe", KW_UNSAFE},     {"void", KW_VOID},
    {"volatile", KW_VOLATILE}, {"while", KW_WHILE},
};

// The current preprocessed line and the read position in it.

// The text of a declaration, while the parser keeps one: the lines read
// from the one that holds the declaration's first token, where that token
// starts, and where the current line starts in the text.

// The character at the read position; 0 at the end of the line and at the
// end of input (which is never passed).
int peekChar(size_t ahead = 0)
{
    // Each character on the way is checked, so looking ahead near the end of a line stops at its
    // terminator and never reads beyond it.
    for (size_t i = 0; i <= ahead; i++) {
        unsigned char c = frontState().lexer.line[frontState().lexer.pos + i];
        if (c == 0 || c == endOfInput) return 0;
    }
    // The bytes are unsigned, so the result is never negative and can be given to isdigit and its
    // relatives.
    return frontState().lexer.line[frontState().lexer.pos + ahead];
}

int takeChar()
{
    int c = peekChar();
    // At the end of a line the position stays on the terminator, where skipSpace looks to decide
    // whether to fetch another line.
    if (c) frontState().lexer.pos++;
    return c;
}

// Skips blanks, tabs and newlines, fetching lines as needed; false at the
// end of input.
bool skipSpace()
{
    for (;;) {
        unsigned char c = frontState().lexer.line[frontState().lexer.pos];
        // The position is left on the end mark, so every later call returns false again and no
        // further line is asked for.
        if (c == endOfInput) return false;
        if (c == 0) {
            frontState().lexer.line = reinterpret_cast<const unsigned char*>(getPreprocessedLine());
            frontState().lexer.pos = 0;
            // Fetching a line counts as passing one, so the empty line set by resetLexer makes the
            // first real line number 1.
            frontState().lexer.linesPassed++;
            frontState().lexer.lineStart = 0;
            if (frontState().lexer.keepingText) {
                // The kept text gets a newline between lines, and lineStart is taken after it, so
                // that lineStart plus the read position is the place of a character in the kept
                // text.
                frontState().lexer.keptText += '\n';
                frontState().lexer.lineStart = frontState().lexer.keptText.size();
                frontState().lexer.keptText += reinterpret_cast<const char*>(frontState().lexer.line);
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (c == '\n') frontState().lexer.linesPassed++;
            frontState().lexer.pos++;
        } else {
            return true;
        }
    }
}

// The lexer's line as a source of escape sequences.
class LineSource : public CharSource {
public:
    int peek() const override { return peekChar(); }
    // Moves without checking for the end, so it may be called only after peek has returned a
    // character.
    void advance() override { frontState().lexer.pos++; }
};

int readEscape()
{
    LineSource source;
    return ::readEscape(source, EscapeSet::literals, frontError);
}

void readCharConstant(Token& token)
{
    // The opening quote has already been passed by readToken.
    int c = takeChar();
    if (c == '\\') c = readEscape();
    if (peekChar() == '\'')
        frontState().lexer.pos++;
    else
        frontError("Missing single quote '");
    token.code = TOKEN_CHAR_CONST;
    // The value is that of a signed char: byte 233 gives -23.
    token.intValue = int8_t(c);
}

void readStringLiteral(Token& token)
{
    std::string text;
    for (;;) {
        int c = peekChar();
        // A literal may not run over the end of its line; only the space between two adjacent
        // literals may hold line ends.
        if (c == 0) {
            frontError("String literal error");
            break;
        }
        frontState().lexer.pos++;
        if (c == '"') {
            // Adjacent literals are joined, so "ab" "c" becomes the four bytes of abc and its
            // zero. The search for another quote may fetch lines, which leaves the position and
            // the line count at the next token.
            if (!skipSpace() || frontState().lexer.line[frontState().lexer.pos] != '"') break;
            frontState().lexer.pos++;
            continue;
        }
        text += char(c == '\\' ? readEscape() : c);
    }
    // The zero is added even to an empty literal, so storeLiteral is never given a length of 0
    // from here.
    text += '\0';
    token.code = TOKEN_STRING;
    token.literal = text;
    token.literalAddress = interp->frontHooks.storeLiteral(text.data(), text.size());
}

void readIdentifier(Token& token)
{
    size_t start = frontState().lexer.pos;
    while (isalnum(peekChar()) || peekChar() == '_' || peekChar() == '$') frontState().lexer.pos++;
    size_t length = frontState().lexer.pos - start;
    std::string text(reinterpret_cast<const char*>(frontState().lexer.line + start), length);
    // Keywords are tried before the hook is called, because the hook enters every unknown name as
    // a provisional symbol.
    for (const Keyword& k : keywords) {
        if (text == k.text) {
            token.code = k.code;
            token.text = text;
            return;
        }
    }
    if (length > identifierLimit) {
        frontError("Identifier is too large");
        // The code for the end of input is returned for an overlong name, and no symbol is made
        // for it.
        token.code = TOKEN_END;
        return;
    }
    bool isTypedef = false;
    token.text = text;
    token.symbol = interp->frontHooks.identifier(text.c_str(), frontState().lexer.nameSpace, &isTypedef);
    token.code = isTypedef ? TOKEN_TYPEDEF_NAME : TOKEN_IDENTIFIER;
}

void valueTooLarge()
{
    frontError("Value is too large (max=%lu)", (unsigned long)largestWord);
}

// A float text not above 3.4028235e38 is a float constant: the largest
// float written to eight digits rounds to that float, not past it.
void floatingConstant(Token& token, double value, bool isFloat, bool isLong)
{
    if (isFloat && !isLong && value <= 3.4028235e38) {
        token.code = TOKEN_FLOAT_CONST;
        // Rounded through float so that the constant has the precision of its type: 0.1f is not
        // the same double as 0.1. A value too large for a float stays a double constant, in spite
        // of its suffix.
        token.doubleValue = double(float(value));
    } else {
        token.code = TOKEN_DOUBLE_CONST;
        token.doubleValue = value;
    }
}

void readNumber(Token& token)
{
    size_t start = frontState().lexer.pos;
    uint64_t value = 0;
    bool overflow = false, floating = false, hexOrOctal = false;
    auto accumulate = [&](unsigned base, unsigned digit) {
        value = value * base + digit;
        // The flag stays set once raised. A value that has not raised it is at most 8589934590,
        // and 16 times that fits easily in 64 bits, so the flag is up before the value can wrap.
        // Values from 4294967296 to 8589934590 do not raise it and are caught by the comparison
        // after the suffixes.
        overflow = overflow || value > largestWord * 2;
    };
    // The prefix counts only when a hexadecimal digit follows; otherwise the 0 is read as an octal
    // number and the x starts the next token.
    if (peekChar() == '0' && (peekChar(1) == 'x' || peekChar(1) == 'X') && isxdigit(peekChar(2))) {
        frontState().lexer.pos += 2;
        hexOrOctal = true;
        while (isxdigit(peekChar())) accumulate(16, unsigned(hexDigitValue(takeChar())));
    } else if (peekChar() == '0' && peekChar(1) != '.' && peekChar(1) != 'e' && peekChar(1) != 'E') {
        // A plain 0 also comes this way, with the value 0.
        hexOrOctal = true;
        while (peekChar() >= '0' && peekChar() <= '7') accumulate(8, unsigned(takeChar() - '0'));
    } else {
        while (isdigit(peekChar())) accumulate(10, unsigned(takeChar() - '0'));
        if (peekChar() == '.') {
            floating = true;
            // Digits after the point are only passed over, since strtod works out the value from
            // the text later. A number such as .5 gets here with no digits before the point.
            frontState().lexer.pos++;
            while (isdigit(peekChar())) frontState().lexer.pos++;
        }
        // An exponent is taken only if a digit follows the e and its optional sign. In 2e-3 the
        // sign is 1, so two characters are passed before the digits; in 2e+ followed by no digit,
        // the e is left for the next token.
        size_t sign = (peekChar(1) == '+' || peekChar(1) == '-') ? 1 : 0;
        if ((peekChar() == 'e' || peekChar() == 'E') && isdigit(peekChar(1 + sign))) {
            floating = true;
            frontState().lexer.pos += 1 + sign;
            while (isdigit(peekChar())) frontState().lexer.pos++;
        }
    }
    // Copied before the suffix is read, so strtod and the length check see the number alone.
    std::string text(reinterpret_cast<const char*>(frontState().lexer.line + start), frontState().lexer.pos - start);
    bool isFloat = false, isUnsigned = false, isLong = false;
    if (peekChar() == 'f' || peekChar() == 'F') {
        isFloat = true;
        frontState().lexer.pos++;
    } else if (peekChar() == 'u' || peekChar() == 'U') {
        isUnsigned = true;
        frontState().lexer.pos++;
        if (peekChar() == 'l' || peekChar() == 'L') {
            isLong = true;
            frontState().lexer.pos++;
        }
    } else if (peekChar() == 'l' || peekChar() == 'L') {
        isLong = true;
        frontState().lexer.pos++;
    }
    // Set before the checks, so a return after an error leaves an integer constant of value 0.
    token.code = TOKEN_INT_CONST;
    if (text.size() > numberTextLimit) {
        valueTooLarge();
        return;
    }
    // A hexadecimal constant takes 'f' as a digit, so the float flag here
    // always follows an octal one.
    if ((hexOrOctal && isFloat) || (floating && isUnsigned)) {
        frontError("Declaration syntax error");
        return;
    }
    // A floating constant, or decimal digits with the float suffix, takes
    // the value of its text (digits beyond 64 bits included).
    if (floating || isFloat) {
        floatingConstant(token, std::strtod(text.c_str(), nullptr), isFloat, isLong);
        return;
    }
    if (overflow || value > largestWord) {
        valueTooLarge();
        return;
    }
    // Without a suffix, a value up to 2147483647 is an int. Above that the notation decides:
    // 0x80000000 becomes an unsigned int, while 2147483648 becomes an unsigned long.
    if (isUnsigned)
        token.code = isLong ? TOKEN_ULONG_CONST : TOKEN_UINT_CONST;
    else if (isLong)
        token.code = value <= largestWord - 1 ? TOKEN_LONG_CONST : TOKEN_ULONG_CONST;
    else if (value <= 2147483647u)
        token.code = TOKEN_INT_CONST;
    else
        token.code = hexOrOctal ? TOKEN_UINT_CONST : TOKEN_ULONG_CONST;
    // The low 32 bits are kept as they are, so 4294967295 is stored as -1 and the token code tells
    // how to read it.
    token.intValue = int32_t(uint32_t(value));
}

// An operator whose first character `c` has been read: `doubled` is the
// code when the character repeats, `withEquals` when '=' follows, `alone`
// otherwise.
int operatorToken(int c, int doubled, int withEquals, int alone)
{
    // A zero for doubled or withEquals means that the operator has no such form, and that test is
    // skipped.
    if (doubled && peekChar() == c) {
        frontState().lexer.pos++;
        return doubled;
    }
    if (withEquals && peekChar() == '=') {
        frontState().lexer.pos++;
        return withEquals;
    }
    return alone;
}

void readToken(Token& token)
{
    // The ring slot still holds an older token. Clearing it drops those values and leaves
    // TOKEN_END as the code when no more input is found.
    token = Token();
    if (!skipSpace()) return;
    // While no text is kept, lineStart is 0 and this is the place in the current line, which is
    // what startDeclarationText expects of its first token.
    token.textOffset = frontState().lexer.lineStart + frontState().lexer.pos;
    int c = peekChar();
    if (c == '.' && isdigit(peekChar(1))) {
        readNumber(token);
        return;
    }
    if (isdigit(c)) {
        readNumber(token);
        return;
    }
    if (isalpha(c) || c == '_' || c == '$') {
        readIdentifier(token);
        return;
    }
    // The first character is passed here for all the cases below, so the quote and operator
    // readers start at the second one.
    frontState().lexer.pos++;
    switch (c) {
    case '<':
    case '>': {
        bool less = c == '<';
        if (peekChar() == c) {
            // After the second character only '=' is left to look for: in <<= the call finds it
            // and gives OP_SHL_ASSIGN, and in << it gives OP_SHL.
            frontState().lexer.pos++;
            token.code = operatorToken(0, 0, less ? OP_SHL_ASSIGN : OP_SHR_ASSIGN, less ? OP_SHL : OP_SHR);
        } else {
            token.code = operatorToken(0, 0, less ? OP_LE : OP_GE, less ? OP_LT : OP_GT);
        }
        return;
    }
    case '+': token.code = operatorToken(c, OP_INCREMENT, OP_ADD_ASSIGN, '+'); return;
    case '-':
        if (peekChar() == '>') {
            frontState().lexer.pos++;
            token.code = OP_ARROW;
            return;
        }
        token.code = operatorToken(c, OP_DECREMENT, OP_SUB_ASSIGN, '-');
        return;
    case '|': token.code = operatorToken(c, OP_LOGICAL_OR, OP_OR_ASSIGN, OP_BIT_OR); return;
    case '&': token.code = operatorToken(c, OP_LOGICAL_AND, OP_AND_ASSIGN, OP_BIT_AND); return;
    case '!': token.code = operatorToken(0, 0, OP_NE, OP_NOT); return;
    case '%': token.code = operatorToken(0, 0, OP_MOD_ASSIGN, '%'); return;
    case '*': token.code = operatorToken(0, 0, OP_MUL_ASSIGN, '*'); return;
    case '=': token.code = operatorToken(0, 0, OP_EQ, OP_ASSIGN); return;
    case '^': token.code = operatorToken(0, 0, OP_XOR_ASSIGN, OP_XOR); return;
    case '/':
        if (peekChar() == '/') {
            frontState().lexer.pos++;
            while (peekChar()) token.text += char(takeChar());
            token.code = TOKEN_LINE_COMMENT;
            return;
        }
        token.code = operatorToken(0, 0, OP_DIV_ASSIGN, '/');
        return;
    case '\'': readCharConstant(token); return;
    case '"': readStringLiteral(token); return;
    // Any other character is its own code. Such codes stay below 300, where the keyword codes
    // begin, so the two cannot be confused.
    default: token.code = c;
    }
}

}  // namespace

void startDeclarationText(const Token& first)
{
    frontState().lexer.keepingText = true;
    // The whole current line is copied, including what stands before the first token, so offsets
    // in the line are also offsets in the kept text.
    frontState().lexer.keptText = reinterpret_cast<const char*>(frontState().lexer.line);
    frontState().lexer.keptFrom = std::min(first.textOffset, frontState().lexer.keptText.size());
    frontState().lexer.lineStart = 0;
}

std::string declarationTextBefore(const Token& token)
{
    const LexerState& lexer = frontState().lexer;
    if (!lexer.keepingText || token.textOffset < lexer.keptFrom) return std::string();
    // For the line "  int a, b;" keptFrom is 2 and the comma is at 7, so the result is "int a".
    // The end is held within the kept text, which never becomes shorter than keptFrom while it is
    // being kept.
    return lexer.keptText.substr(lexer.keptFrom, std::min(token.textOffset, lexer.keptText.size()) - lexer.keptFrom);
}

void stopDeclarationText()
{
    frontState().lexer.keepingText = false;
    frontState().lexer.keptText.clear();
}

void resetLexer()
{
    stopDeclarationText();
    frontState().lexer.lineStart = 0;
    // An empty line makes the next skipSpace fetch one at once.
    frontState().lexer.line = reinterpret_cast<const unsigned char*>("");
    frontState().lexer.pos = 0;
    frontState().lexer.linesPassed = 0;
    frontState().lexer.nameSpace = 1;
    for (Token& t : frontState().lexer.ring) t = Token();
    frontState().lexer.ringIndex = 0;
    frontState().lexer.waiting = 0;
    frontState().lexer.retractable = 0;
}

int nextToken()
{
    frontState().lexer.ringIndex = (frontState().lexer.ringIndex + 1) % 3;
    // A token pushed back is still in its slot, so stepping the index is enough. Otherwise the
    // step lands on the oldest slot, which the new token overwrites.
    if (frontState().lexer.waiting > 0) {
        frontState().lexer.waiting--;
    } else {
        readToken(frontState().lexer.ring[frontState().lexer.ringIndex]);
    }
    // Capped at 3 because the ring remembers no more tokens than that.
    if (frontState().lexer.retractable < 3) frontState().lexer.retractable++;
    return frontState().lexer.ring[frontState().lexer.ringIndex].code;
}

void retractToken()
{
    // With nothing left to push back, the call is ignored.
    if (frontState().lexer.retractable == 0) return;
    // Adding 2 modulo 3 steps back one slot without going negative: from slot 0 to slot 2.
    frontState().lexer.ringIndex = (frontState().lexer.ringIndex + 2) % 3;
    frontState().lexer.waiting++;
    frontState().lexer.retractable--;
}

const Token& currentToken()
{
    // The reference is to a ring slot, which the third newly read token after this one overwrites;
    // copy the token to keep it longer.
    return frontState().lexer.ring[frontState().lexer.ringIndex];
}
void setLexerNameSpace(int space)
{
    // Takes effect for names read from now on. A token pushed back keeps the symbol it was given,
    // so the name space must be set before the name is first read.
    frontState().lexer.nameSpace = space;
}
int lexerLine()
{
    // This is how far reading has come, which can be past the current token when tokens were
    // pushed back or a string literal looked for a neighbour on later lines.
    return frontState().lexer.linesPassed;
}

std::string lexerRestOfLine()
{
    // Starts at the read position, not at the current token: a token that was pushed back is not
    // part of the result, and nextToken will still return it. The line's terminator is left for
    // skipSpace.
    std::string rest;
    while (peekChar()) rest += char(takeChar());
    return rest;
}
