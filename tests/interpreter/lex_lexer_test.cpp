/*
 * Feeds short source texts to the lexer and checks the codes, values, texts and messages that come
 * out. The fixture puts its own identifier and literal hooks into the interpreter, so names
 * resolve against a map in this file and string addresses come from a simple counter. Most tests
 * go through lex, which resets the lexer, pushes one text and copies each current token. The
 * retract test drives the lexer by hand, because it has to step backwards between tokens.
 */
#include "interpreter/front/lexer.h"
#include "interpreter/vm/state.h"
#include "tests/interpreter/front_fixture.h"

#include <cfloat>
#include <cstring>
#include <map>

namespace {

// A symbol table of the tests: names map to small records; "T" is a
// typedef name.
struct TestSymbol {
    std::string name;
};
// Map nodes do not move when names are added, so a record pointer handed to the lexer stays valid.
std::map<std::string, TestSymbol> testSymbols;

// Creates the record the first time a name is seen and returns the same one afterwards. Only the
// exact name "T" is reported as a typedef name.
void* testIdentifier(const char* name, int, bool* isTypedef)
{
    *isTypedef = std::strcmp(name, "T") == 0;
    TestSymbol& s = testSymbols[name];
    s.name = name;
    return &s;
}

uint32_t nextLiteralAddress = 0x1000;
// Hands out consecutive ranges and keeps no bytes: a literal of length 7 stored at 0x1000 moves
// the next one to 0x1007. The counter is not reset between tests, so tests should not depend on a
// particular address.
uint32_t testLiteral(const char*, size_t length)
{
    uint32_t address = nextLiteralAddress;
    nextLiteralAddress += uint32_t(length);
    return address;
}

class Lexer : public FrontTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so these hooks replace whatever it put in place.
        FrontTest::SetUp();
        interp->frontHooks.identifier = testIdentifier;
        interp->frontHooks.storeLiteral = testLiteral;
        resetLexer();
    }

    // The end token is not part of the result, so a text that fails at its first token gives an
    // empty vector. The cap of 100 stops the loop if the lexer never reports the end.
    std::vector<Token> lex(const std::string& text)
    {
        resetLexer();
        pushText(text);
        std::vector<Token> tokens;
        while (nextToken() != TOKEN_END && tokens.size() < 100) tokens.push_back(currentToken());
        return tokens;
    }

    std::vector<int> codes(const std::string& text)
    {
        std::vector<int> out;
        for (const Token& t : lex(text)) out.push_back(t.code);
        return out;
    }
};

TEST_F(Lexer, ConstantTable)
{
    struct Case {
        const char* text;
        int code;
        // Integer rows give the value as the signed 32-bit reading of the bits: 4294967295 becomes
        // -1, and 3000000000 becomes 3000000000 - 4294967296 = -1294967296.
        double value;
    } cases[] = {
        {"1f", TOKEN_FLOAT_CONST, 1.0},
        {"1.5", TOKEN_DOUBLE_CONST, 1.5},
        {"1e3", TOKEN_DOUBLE_CONST, 1000.0},
        {"1.5L", TOKEN_DOUBLE_CONST, 1.5},
        {"0.1f", TOKEN_FLOAT_CONST, double(0.1f)},
        {"100000000000000000000f", TOKEN_FLOAT_CONST, double(1e20f)},
        {"3.4028235e38f", TOKEN_FLOAT_CONST, double(FLT_MAX)},
        {"3.40282347e+38F", TOKEN_FLOAT_CONST, double(FLT_MAX)},
        {"3.4028236e38f", TOKEN_DOUBLE_CONST, 3.4028236e38},
        {".5", TOKEN_DOUBLE_CONST, 0.5},
        {"4294967295u", TOKEN_UINT_CONST, -1},
        {"4294967295ul", TOKEN_ULONG_CONST, -1},
        {"0xFFFFFFFF", TOKEN_UINT_CONST, -1},
        {"4294967295", TOKEN_ULONG_CONST, -1},
        {"2147483647", TOKEN_INT_CONST, 2147483647},
        {"2147483648", TOKEN_ULONG_CONST, -2147483648.0},
        {"0x80000000", TOKEN_UINT_CONST, -2147483648.0},
        {"3000000000L", TOKEN_LONG_CONST, -1294967296.0},
        {"4294967295L", TOKEN_ULONG_CONST, -1},
        {"017", TOKEN_INT_CONST, 15},
        {"'A'", TOKEN_CHAR_CONST, 65},
        {"'\\x41'", TOKEN_CHAR_CONST, 65},
        {"'\\n'", TOKEN_CHAR_CONST, 10},
        {"'\\377'", TOKEN_CHAR_CONST, -1},
        {"'\\?'", TOKEN_CHAR_CONST, 63},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = lex(c.text);
        ASSERT_EQ(tokens.size(), 1u) << c.text;
        EXPECT_EQ(tokens[0].code, c.code) << c.text;
        // Floating constants are compared exactly, so float rows expect the value after rounding
        // to float: 0.1f must equal double(0.1f), not 0.1. A number too large for float, such as
        // 3.4028236e38f, is expected as a double constant in spite of its suffix.
        if (c.code == TOKEN_FLOAT_CONST || c.code == TOKEN_DOUBLE_CONST)
            EXPECT_EQ(tokens[0].doubleValue, c.value) << c.text;
        else
            EXPECT_EQ(tokens[0].intValue, int32_t(c.value)) << c.text;
        EXPECT_FALSE(frontFailed) << c.text << allMessages();
    }
}

TEST_F(Lexer, ErrorTable)
{
    // Both character rows with numeric escapes sit one past the largest byte: octal 400 and hex
    // 100 are 256, while octal 377, which is 255, passes in the constant table.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"4294967296", "Value is too large (max=4294967295)"},
        {"4294967296u", "Value is too large (max=4294967295)"},
        {"123456789012345678901234567890", "Value is too large (max=4294967295)"},
        {"01f", "Declaration syntax error"},
        {"1.5u", "Declaration syntax error"},
        {"'\\400'", "Illegal character octal value"},
        {"'\\x100'", "Illegal character hex value"},
        {"'\\q'", "Illegal character escape sequence `\\q'"},
        {"'ab'", "Missing single quote '"},
        {"\"open", "String literal error"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that a message left by an earlier row cannot satisfy the check.
        frontMessages.clear();
        frontFailed = false;
        lex(c.text);
        EXPECT_TRUE(mentions(c.message)) << c.text << "\n" << allMessages();
    }
    std::string longNumber(200, '1');
    lex(longNumber);
    EXPECT_TRUE(mentions("Value is too large"));
}

TEST_F(Lexer, IdentifiersAndTypedefNames)
{
    std::vector<Token> tokens = lex("a$b T while __setjmp");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].code, TOKEN_IDENTIFIER);
    EXPECT_EQ(tokens[0].text, "a$b");
    EXPECT_EQ(tokens[1].code, TOKEN_TYPEDEF_NAME);
    EXPECT_EQ(tokens[2].code, KW_WHILE);
    EXPECT_EQ(tokens[3].code, KW_SETJMP);

    // 64 characters is the longest accepted name. With 65 the lexer reports the error and delivers
    // nothing, not even the word that follows.
    EXPECT_EQ(lex(std::string(64, 'n')).size(), 1u);
    EXPECT_FALSE(frontFailed);
    EXPECT_TRUE(lex(std::string(65, 'n') + " more").empty());
    EXPECT_TRUE(mentions("Identifier is too large"));
}

TEST_F(Lexer, OperatorTable)
{
    // The longest operator wins from the left, so three plus signs read as an increment and then
    // an add.
    EXPECT_EQ(codes("x+++y"), (std::vector<int>{TOKEN_IDENTIFIER, OP_INCREMENT, '+', TOKEN_IDENTIFIER}));
    EXPECT_EQ(codes("a->b"), (std::vector<int>{TOKEN_IDENTIFIER, OP_ARROW, TOKEN_IDENTIFIER}));
    EXPECT_EQ(codes("<<= >>= << >> <= >= < > == != ! ="),
              (std::vector<int>{OP_SHL_ASSIGN, OP_SHR_ASSIGN, OP_SHL, OP_SHR, OP_LE, OP_GE, OP_LT, OP_GT, OP_EQ, OP_NE,
                                OP_NOT, OP_ASSIGN}));
    EXPECT_EQ(codes("|| | |= && & &= ^ ^= += -= *= /= %= -- ..."),
              (std::vector<int>{OP_LOGICAL_OR, OP_BIT_OR, OP_OR_ASSIGN, OP_LOGICAL_AND, OP_BIT_AND, OP_AND_ASSIGN,
                                OP_XOR, OP_XOR_ASSIGN, OP_ADD_ASSIGN, OP_SUB_ASSIGN, OP_MUL_ASSIGN, OP_DIV_ASSIGN,
                                OP_MOD_ASSIGN, OP_DECREMENT, '.', '.', '.'}));
    // 8 is no octal digit, so the constant 0 ends before it and 8 starts a second constant.
    EXPECT_EQ(codes("08"), (std::vector<int>{TOKEN_INT_CONST, TOKEN_INT_CONST}));
    EXPECT_EQ(codes("int\tx;"), (std::vector<int>{KW_INT, TOKEN_IDENTIFIER, ';'}));
}

TEST_F(Lexer, AdjacentLiteralsJoinAcrossLines)
{
    std::vector<Token> tokens = lex("\"ab\"  \"c\\0d\"\n\"e\" ;");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].code, TOKEN_STRING);
    // The explicit length is needed because of the embedded zero. The joined literal has one
    // terminator at its very end: a, b, c, 0, d, e, 0 makes 7 bytes.
    EXPECT_EQ(tokens[0].literal, std::string("abc\0de\0", 7));
    EXPECT_EQ(tokens[1].code, ';');
}

TEST_F(Lexer, RetractDeliversTokensAgain)
{
    resetLexer();
    pushText("a b c d");
    nextToken();
    nextToken();
    nextToken();
    EXPECT_EQ(currentToken().text, "c");
    // Two steps back from c make a current again; b and c are then delivered a second time before
    // d is read.
    retractToken();
    retractToken();
    EXPECT_EQ(currentToken().text, "a");
    nextToken();
    EXPECT_EQ(currentToken().text, "b");
    nextToken();
    EXPECT_EQ(currentToken().text, "c");
    nextToken();
    EXPECT_EQ(currentToken().text, "d");
    EXPECT_EQ(nextToken(), TOKEN_END);
    EXPECT_EQ(nextToken(), TOKEN_END);
}

TEST_F(Lexer, CommandLineKeepsItsComment)
{
    std::vector<Token> tokens = lex(":rm f // why");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].code, ':');
    EXPECT_EQ(tokens[3].code, TOKEN_LINE_COMMENT);
    // The text begins right after the slashes, so the leading space is kept.
    EXPECT_EQ(tokens[3].text, " why");
}

}  // namespace
