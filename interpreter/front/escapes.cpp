/*
 * Turns the characters after a backslash into one character value. Simple sequences return at once
 * from the switch; otherwise readDigits gathers hexadecimal or octal digits through the caller's
 * CharSource, one peek at a time, so the first character that does not belong stays unread.
 */
#include "interpreter/front/escapes.h"

#include <cctype>
#include <cstdint>

namespace {

// As many digits of the base as follow, after the first one's value.
uint32_t readDigits(CharSource& source, uint32_t value, uint32_t base, bool& tooLarge)
{
    for (;;) {
        int c = source.peek();
        bool digit = base == 16 ? isxdigit(c) != 0 : c >= '0' && c <= '7';
        if (!digit) return value;
        source.advance();
        value = value * base + uint32_t(hexDigitValue(c));
        // The flag is sticky because value can wrap: the nine hex digits 100000000 end as 0 in 32
        // bits, yet the third digit already made it 256.
        tooLarge = tooLarge || value > 255;
    }
}

}  // namespace

int hexDigitValue(int c)
{
    return isdigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

int readEscape(CharSource& source, EscapeSet set, void (*report)(const char* format, ...))
{
    int c = source.peek();
    if (c) source.advance();
    switch (c) {
    case 'n': return 10;
    case 't': return 9;
    case 'v': return 11;
    case 'b': return 8;
    case 'r': return 13;
    case 'f': return 12;
    case 'a': return 7;
    case '\\':
    case '\'':
    case '"': return c;
    case '?':
        if (set == EscapeSet::literals) return c;
        break;
    }
    bool tooLarge = false;
    if (c == 'x' || c == 'X') {
        uint32_t value = readDigits(source, 0, 16, tooLarge);
        if (tooLarge) report("Illegal character hex value");
        return int(value & 0xFF);
    }
    if (c >= '0' && c <= '7') {
        uint32_t value = readDigits(source, uint32_t(c - '0'), 8, tooLarge);
        if (tooLarge) report("Illegal character octal value");
        return int(value & 0xFF);
    }
    report("Illegal character escape sequence `\\%c'", c);
    return c;
}
