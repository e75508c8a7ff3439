// The constant expressions of #if and #elif: 32-bit values with a
// signedness, ten binary levels, no conditional operator.
#include "interpreter/front/escapes.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/front/preprocessor_internal.h"

#include <cctype>

namespace {

// Computes the value of a condition in passes over its text: `defined` is resolved, macros are
// expanded, leftover identifiers become 0, and IfParser evaluates what remains. The parser climbs
// precedence levels: expression() takes operands and applies operators, and operand() calls back
// into it for parentheses. Both move one shared cursor. A value is 32 raw bits plus a signedness,
// and the operators choose between signed and unsigned arithmetic from the two operands.
struct IfValue {
    uint32_t bits = 0;
    bool isUnsigned = false;
};

const size_t wordLimit = 50;

// Replaces each "defined NAME" and "defined(NAME)" outside character
// constants by 1 or 0.
std::string replaceDefinedOperators(const std::string& text)
{
    std::string out;
    bool inChar = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\'') {
            inChar = !inChar;
            out += text[i++];
            continue;
        }
        if (inChar || !isIdentifierStart(c)) {
            // A backslash is copied together with the character after it, so the quote in '\''
            // does not end the constant.
            if (inChar && c == '\\' && i + 1 < text.size()) out += text[i++];
            out += text[i++];
            continue;
        }
        // The whole word is gathered before the comparison, so a longer name that contains
        // "defined" is left alone.
        size_t start = i;
        while (i < text.size() && isIdentifierChar(text[i])) i++;
        std::string word = text.substr(start, i - start);
        if (word != "defined") {
            out += word;
            continue;
        }
        while (i < text.size() && isBlank(text[i])) i++;
        bool parenthesised = i < text.size() && text[i] == '(';
        if (parenthesised) {
            i++;
            while (i < text.size() && isBlank(text[i])) i++;
        }
        size_t nameStart = i;
        while (i < text.size() && isIdentifierChar(text[i]) && i - nameStart < wordLimit) i++;
        std::string name = text.substr(nameStart, i - nameStart);
        if (name.empty()) {
            preprocessorError("Missing identifier");
            continue;
        }
        if (parenthesised) {
            while (i < text.size() && isBlank(text[i])) i++;
            // A missing ')' is reported, but the operator is still replaced by its result.
            if (i < text.size() && text[i] == ')')
                i++;
            else
                preprocessorError("Missing ')'");
        }
        // With only A defined, "defined(A) && !defined B" becomes "1 && !0".
        out += macroDefined(name) ? '1' : '0';
    }
    return out;
}

// Every identifier left becomes 0; numbers keep their letters.
std::string zeroIdentifiers(const std::string& text)
{
    std::string out;
    bool inChar = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\'') inChar = !inChar;
        if (inChar || !isIdentifierChar(c)) {
            if (inChar && c == '\\' && i + 1 < text.size()) out += text[i++];
            out += text[i++];
            continue;
        }
        size_t start = i;
        while (i < text.size() && isIdentifierChar(text[i])) i++;
        std::string word = text.substr(start, i - start);
        // Words are gathered from any identifier character, digits included, so 0x1F arrives whole
        // and is kept. Starting only at letters would turn its x1F into 0 and leave "00".
        if (!isIdentifierStart(c))
            out += word;
        else if (word == "sizeof")
            preprocessorError("Illegal sizeof operator");
        else
            out += '0';
    }
    return out;
}

// Keeps a reference to the text, not a copy, so the string must outlive the parser.
class IfParser {
public:
    explicit IfParser(const std::string& text) : text_(text) {}

    IfValue expression(int minLevel)
    {
        IfValue left = operand();
        // Levels run from the tightest binding to the loosest. In 2+3*4 the '+' is found at level
        // 9, its right side is read from level 10 up as 12, and the result is 14.
        for (int level = 10; level >= minLevel; level--) {
            int op;
            while ((op = scanOperator(level)) != 0) {
                // Reading the right side one level tighter makes operators group to the left:
                // 8-3-2 takes 3, then 2, and gives 3. At level 10 the call asks for level 11,
                // whose loop does not run, so it reads one operand.
                IfValue right = expression(level + 1);
                left = apply(op, left, right);
            }
        }
        return left;
    }

private:
    static const int depthLimit = 256;
    const std::string& text_;
    size_t pos_ = 0;
    int depth_ = 0;

    // Gives 0 past the end, so callers can look ahead without a length test. The cast keeps bytes
    // above 127 non-negative, as isdigit and isxdigit need.
    int peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? (unsigned char)text_[pos_ + ahead] : 0; }
    void skipBlanks()
    {
        while (isBlank(peek())) pos_++;
    }

    // Operators are coded as their characters; two-character ones as
    // first * 256 + second.
    int scanOperator(int level)
    {
        skipBlanks();
        int a = peek(), b = peek(1);
        int op = 0, length = 1;
        switch (level) {
        case 1:
            if (a == '|' && b == '|') op = a * 256 + b, length = 2;
            break;
        case 2:
            if (a == '&' && b == '&') op = a * 256 + b, length = 2;
            break;
        case 3:
            // The second character is checked so that the first half of '||' is not taken here,
            // before level 1 sees it; level 5 does the same for '&&'.
            if (a == '|' && b != '|') op = a;
            break;
        case 4:
            if (a == '^') op = a;
            break;
        case 5:
            if (a == '&' && b != '&') op = a;
            break;
        case 6:
            if ((a == '=' || a == '!') && b == '=') op = a * 256 + b, length = 2;
            break;
        case 7:
            // A doubled character is a shift and belongs to level 8. With '=' behind it the code
            // takes both characters, so '<=' is 60 * 256 + 61 = 15421.
            if ((a == '<' || a == '>') && b != a) {
                op = b == '=' ? a * 256 + b : a;
                length = b == '=' ? 2 : 1;
            }
            break;
        case 8:
            if ((a == '<' || a == '>') && b == a) op = a * 256 + b, length = 2;
            break;
        case 9:
            if (a == '+' || a == '-') op = a;
            break;
        case 10:
            if (a == '*' || a == '/' || a == '%') op = a;
            break;
        }
        // The cursor moves only on a match, leaving the operator for a looser level to find.
        if (op) pos_ += size_t(length);
        return op;
    }

    static IfValue apply(int op, IfValue l, IfValue r)
    {
        IfValue v;
        // One unsigned operand makes the operation unsigned: -1 < 1u compares 0xFFFFFFFF with 1
        // and gives 0.
        v.isUnsigned = l.isUnsigned || r.isUnsigned;
        int32_t sl = int32_t(l.bits), sr = int32_t(r.bits);
        switch (op) {
        case '|' * 256 + '|': v.bits = (l.bits || r.bits); break;
        case '&' * 256 + '&': v.bits = (l.bits && r.bits); break;
        case '|': v.bits = l.bits | r.bits; break;
        case '^': v.bits = l.bits ^ r.bits; break;
        case '&': v.bits = l.bits & r.bits; break;
        case '=' * 256 + '=': v.bits = l.bits == r.bits; break;
        case '!' * 256 + '=': v.bits = l.bits != r.bits; break;
        case '<': v.bits = v.isUnsigned ? l.bits < r.bits : sl < sr; break;
        case '<' * 256 + '=': v.bits = v.isUnsigned ? l.bits <= r.bits : sl <= sr; break;
        case '>': v.bits = v.isUnsigned ? l.bits > r.bits : sl > sr; break;
        case '>' * 256 + '=': v.bits = v.isUnsigned ? l.bits >= r.bits : sl >= sr; break;
        // The count is taken modulo 32, which keeps the C++ shift defined: 1 << 33 gives 2.
        case '<' * 256 + '<': v.bits = l.bits << (r.bits & 31); break;
        case '>' * 256 + '>': v.bits = v.isUnsigned ? l.bits >> (r.bits & 31) : uint32_t(sl >> (r.bits & 31)); break;
        // Working on unsigned bits makes overflow wrap: 0x7FFFFFFF + 1 gives 0x80000000.
        case '+': v.bits = l.bits + r.bits; break;
        case '-': v.bits = l.bits - r.bits; break;
        case '*': v.bits = l.bits * r.bits; break;
        case '/':
        case '%':
            // Tested before both divisions, since a zero divisor is undefined in C++; the result
            // is then 0.
            if (r.bits == 0) {
                preprocessorError("Illegal division by zero");
                v.bits = 0;
            } else if (v.isUnsigned) {
                v.bits = op == '/' ? l.bits / r.bits : l.bits % r.bits;
            } else {
                // The 64-bit step covers -2147483648 / -1, which does not fit in 32 signed bits;
                // the quotient 2147483648 is then stored as 0x80000000.
                int64_t q = op == '/' ? int64_t(sl) / sr : int64_t(sl) % sr;
                v.bits = uint32_t(q);
            }
            break;
        }
        return v;
    }

    // The directive's text as a source of escape sequences.
    class TextSource : public CharSource {
    public:
        explicit TextSource(IfParser& parser) : parser_(parser) {}
        int peek() const override { return parser_.peek(); }
        // Moves the parser's own cursor, so number and operator reading resume right behind the
        // escape.
        void advance() override { parser_.pos_++; }

    private:
        IfParser& parser_;
    };

    uint32_t escape()
    {
        TextSource source(*this);
        return uint32_t(readEscape(source, EscapeSet::directives, preprocessorError));
    }

    IfValue number()
    {
        IfValue v;
        uint32_t base = 10;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            base = 16;
            pos_ += 2;
        } else if (peek() == '0') {
            // The leading 0 is not skipped but read as a digit, so a plain 0 needs no special case
            // and 010 gives 8.
            base = 8;
        }
        for (;;) {
            int d = peek();
            uint32_t digit;
            if (isdigit(d) || (base == 16 && isxdigit(d)))
                digit = uint32_t(hexDigitValue(d));
            else
                break;
            if (digit >= base) break;
            // For 0x1F the steps are 1, then 1 * 16 + 15 = 31. A number too large wraps modulo
            // 2^32.
            v.bits = v.bits * base + digit;
            pos_++;
        }
        if (peek() == 'u' || peek() == 'U') {
            v.isUnsigned = true;
            pos_++;
        }
        // A constant with the top bit set would read as negative, so it becomes unsigned even
        // without a suffix.
        if (v.bits & 0x80000000u) v.isUnsigned = true;
        if (peek() == 'l' || peek() == 'L') pos_++;
        return v;
    }

    // Raises the counter for one operand() call and lowers it on every way out, including the
    // early returns.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    };

    IfValue operand()
    {
        Depth nested(depth_);
        // Unary operators and parentheses both recurse through operand(), so counting here bounds
        // the whole parser's stack use.
        if (depth_ > depthLimit) {
            // Nested without end: refused, the rest of the text passed over.
            if (pos_ < text_.size()) preprocessorError("Illegal constant expression");
            // At the end, peek() gives 0 and the outer levels find no more operators; the position
            // test above then keeps this message from being repeated.
            pos_ = text_.size();
            return IfValue();
        }
        skipBlanks();
        int c = peek();
        IfValue v;
        if (isdigit(c)) return number();
        // At the end of the text this steps past its size, which peek() still answers with 0.
        pos_++;
        switch (c) {
        case '!':
            v = operand();
            v.bits = !v.bits;
            return v;
        case '\'':
            if (peek() == '\\') {
                pos_++;
                v.bits = uint32_t(int32_t(int8_t(escape())));
            } else {
                // The character is sign-extended from 8 bits: a byte 0xE9 gives -23, not 233.
                v.bits = uint32_t(int32_t(int8_t(peek())));
                pos_++;
            }
            if (peek() == '\'')
                pos_++;
            else
                preprocessorError("Missing closing single quote '");
            return v;
        case '(':
            v = expression(1);
            skipBlanks();
            if (peek() != ')') preprocessorError("Unbalanced parenthesis");
            if (peek()) pos_++;
            return v;
        case '+':
            if (peek() == '+') preprocessorError("++ not allowed in operand of #if");
            return operand();
        case '-':
            if (peek() == '-') preprocessorError("-- not allowed in operand of #if");
            // The sign binds to one operand only, so -2+3 is (-2)+3 and gives 1.
            v = operand();
            v.bits = 0u - v.bits;
            // The result counts as signed, so -1 < 0 holds although its bits are 0xFFFFFFFF.
            v.isUnsigned = false;
            return v;
        case '~':
            v = operand();
            v.bits = ~v.bits;
            return v;
        }
        preprocessorError("Illegal constant expression");
        return IfValue();
    }
};

}  // namespace

int32_t evaluateIfExpression(const std::string& text)
{
    // `defined` must be resolved before expansion: with A defined as 5, "defined A" would
    // otherwise become "defined 5". Identifiers are zeroed last, once the macros have had their
    // turn.
    std::string prepared = zeroIdentifiers(expandText(replaceDefinedOperators(text)));
    IfParser parser(prepared);
    return int32_t(parser.expression(1).bits);
}
