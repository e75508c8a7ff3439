// Escape sequences: what follows the backslash in a character constant or
// a string literal, read the same way by the lexer and by the constant
// expressions of conditional directives.
#pragma once

// Where an escape sequence is read from.
class CharSource {
public:
    // The next character, 0 at the end of the text.
    virtual int peek() const = 0;
    virtual void advance() = 0;

protected:
    ~CharSource() = default;
};

// The value of a hexadecimal digit.
int hexDigitValue(int c);

// Which sequences a reader knows: the lexer also takes "\?".
enum class EscapeSet { literals, directives };

// Reads the sequence after a backslash and gives its character (hexadecimal
// and octal values cut to a byte); an unknown sequence stands for its
// character. Faults are reported through `report`.
int readEscape(CharSource& source, EscapeSet set, void (*report)(const char* format, ...));
