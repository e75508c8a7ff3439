// printf and scanf conversions through sprintf and sscanf in programs.
#include "tests/interpreter/clib_fixture.h"

#include <cstdio>

namespace {

class ClibFormat : public ClibTest {
protected:
    // sprintf(b, <call>) into a 64-byte buffer; "<text>#<result>".
    std::string sprintfOf(const std::string& call)
    {
        return run("char b[64]; int main() { int n = sprintf(b, " + call + "); printf(\"%s#%d\", b, n); return 0; }");
    }
};

struct Case {
    const char* call;
    const char* expected;
};

TEST_F(ClibFormat, OutputConversions)
{
    const Case cases[] = {
        {"\"%5.2s|\", \"abc\"", "   ab|#6"},
        {"\"%|7d|\", 42", "  42   |#8"},
        {"\"a%y rest %d\", 5", "ay rest %d#10"},
        {"\"%lld\", 5", "ld#2"},
        {"\"%hd\", 70000", "70000#5"},
        {"\"%d %i %u\", -5, -5, -5", "-5 -5 4294967291#16"},
        {"\"%b %o %#o %x %#X %p\", 5, 8, 8, 255, 255, 0", "101 10 010 ff 0XFF 0#20"},
        {"\"%+05d|%05d|%+d|%-4d|\", 42, -42, 0, 7", "+0042|-0042|+0|7   |#20"},
        {"\"%.3d|%5.3d|%*d|%-*d|\", 7, 7, 4, 7, 3, 1", "007|00007|   7|1  |#19"},
        {"\"%+2.3d|%+3.3d|%+4.3d|\", 5, 5, 5", "+005|+05|+005|#14"},  // the sign counts in the width
        // Padding after the text is spaces: zeros there would change the number.
        {"\"%-05d|%-5.3d|%|07d|%-08.2f|%-#6x|\", 7, 7, 42, 3.5, 10", "7    |7    |0042   |3.50    |0xa   |#36"},
        {"\"%c%c%%\", 'o', 'k'", "ok%#3"},
        {"\"%s|%.1s\", 0, \"xyz\"", "|x#2"},
        {"\"ab%ncd\", b + 40", "abcd#4"},
        {"\"ab%s.\", b", "abab.#5"},  // what is written so far, terminated, is read back
    };
    for (const Case& c : cases) EXPECT_EQ(sprintfOf(c.call), c.expected) << c.call;
}

TEST_F(ClibFormat, IntegerConversionsAgreeWithTheSystemPrintf)
{
    const char* formats[] = {"%d", "%5d", "%-6d|", "%+d", "%x", "%#x", "%X", "%o", "%#o", "%u", "%08d", "%.4x"};
    for (const char* f : formats)
        for (int v : {0, 1, -1, 42, 123, 1000, -123456, 2147483647}) {
            char expected[64];
            int n = std::snprintf(expected, sizeof expected, f, v);
            std::string call = std::string("\"") + f + "\", " + std::to_string(v);
            EXPECT_EQ(sprintfOf(call), std::string(expected) + "#" + std::to_string(n)) << f << " " << v;
        }
}

TEST_F(ClibFormat, FloatingConversions)
{
    const Case cases[] = {
        {"\"%f\", 3.14159", "3.141590#8"},
        {"\"%.2f\", 0.125", "0.13#4"},
        {"\"%.0f|%.1f\", 2.5, 0.05", "3|0.1#5"},
        {"\"%.2f\", 9.999", "10.00#5"},
        {"\"%e\", 12345.678", "1.234568e+04#12"},
        {"\"%.1E\", 0.000999", "1.0E-03#7"},
        {"\"%g %g %g %g\", 0.0001, 0.00001, 123456789.0, 100.0", "0.0001 1e-05 1.23457e+08 100#28"},
        {"\"%g|%.1g|%#g\", 0.0, 0.0, 1.5", "0|0e+00|1.50000#15"},
        {"\"%!9.2f|\", 3.14159", "   3.14  |#10"},
        {"\"%+.1f %08.2f\", 1.25, -3.5", "+1.3 -0003.50#13"},
        {"\"%f %e %G\", 1e308 * 10.0, -1e308 * 10.0, (1e308 * 10.0) - (1e308 * 10.0)", "inf -inf NAN#12"},
        {"\"%.3f\", 0.3", "0.300#5"},
        // Digits stop early just below a whole digit: that digit rounds up, the rest are zeros.
        {"\"%f|%.4f\", 0.011, 0.012", "0.011000|0.0120#15"},
        {"\"%f\", 1e20", "100000000000000000000.000000#28"},
        // A value of 1 or more rounds its exponent form from its own digits: a tie rounds up.
        {"\"%.1e|%.4e|%.6e|%.2e\", 99.5, 4765.75, 88728.875, 123456.0", "1.0e+02|4.7658e+03|8.872888e+04|1.23e+05#40"},
        {"\"%.16e|%.1e|%.0e\", 65536.0, 9.96, 950.0", "6.5536000000000000e+04|1.0e+01|1e+03#36"},
        // %g chooses its form by the exponent the rounded value has.
        {"\"%g|%.0g|%#.1G|%.2g|%.3g\", 999999.5, 9.5, 0.9999999, 99.5, 0.99996", "1e+06|1e+01|1.|1e+02|1#22"},
        // Below the normal range: the smallest value, and one whose power of ten has lost digits.
        {"\"%e|%g\", 4.9406564584124654e-324, 1.234567e-320", "4.940656e-324|1.23467e-320#26"},
    };
    for (const Case& c : cases) EXPECT_EQ(sprintfOf(c.call), c.expected) << c.call;
}

TEST_F(ClibFormat, SprintfStaysInsideItsDestination)
{
    EXPECT_EQ(
        run("int main() { char b[4]; int n = sprintf(b, \"%s\", \"hello\"); printf(\"%s#%d\", b, n); return 0; }"),
        "hel#3");
    EXPECT_EQ(run("int main() { char b[4]; int n = sprintf(b, \"\"); printf(\"%d\", n); return 0; }"), "0");
    EXPECT_EQ(messages, "sprintf creating an empty string");
    // An int passed for %s, and a destination past its end.
    EXPECT_EQ(run("char b[8]; int main() { int score = 99; sprintf(b, \"%s!\", score); printf(\"%s \", b);\n"
                  "  printf(\"%d\", sprintf(b + 8, \"x\")); return 0; }"),
              "! 0");
    EXPECT_EQ(messages, "READ error in invalid memory area\nsprintf creating an empty string");
    EXPECT_EQ(run("char big[300]; int main() { char *d; int a = (int)big; d = a;\n"
                  "  printf(\"%d\", sprintf(d, \"%300d\", 1)); return 0; }"),
              "254");
}

// The format is read as it was when the call began, whatever the call
// writes over it: its text written into the destination, or a %n's count.
// The destination's first byte is cleared before the format is read.
TEST_F(ClibFormat, SprintfReadsTheFormatAsItWasBeforeItsWrites)
{
    EXPECT_EQ(run("char b[64]; int main() { int n; strcpy(b + 2, \"%s-%d\"); n = sprintf(b, b + 2, \"abcdef\", 5);\n"
                  "  printf(\"%s#%d\", b, n); return 0; }"),
              "abcdef-5#8");
    EXPECT_EQ(run("char b[64]; char f[16]; int main() { int n; strcpy(f, \"a%n%d|\"); n = sprintf(b, f, f + 3, 7);\n"
                  "  printf(\"%s#%d\", b, n); return 0; }"),
              "a7|#3");
    EXPECT_EQ(run("char b[64]; int main() { int n; strcpy(b, \"x%dy\"); n = sprintf(b + 1, b, 7);\n"
                  "  printf(\"%s#%d\", b, n); return 0; }"),
              "xx#1");
}

TEST_F(ClibFormat, InputConversions)
{
    EXPECT_EQ(run("int main() { int a, b, c, d, n; int r = sscanf(\"010 ff 17 101\", \"%d %x %o %b%n\", &a, &b, &c, "
                  "&d, &n);\n"
                  "  printf(\"%d: %d %d %d %d %d\", r, a, b, c, d, n); return 0; }"),
              "4: 8 255 15 5 13");
    EXPECT_EQ(run("int main() { float f; double d; int k; int r = sscanf(\"2.5 -1e3 3000000000\", \"%f %lf %d\", &f, "
                  "&d, &k);\n"
                  "  printf(\"%d %d %d %d\", r, (int)(f * 2), (int)d, k); return 0; }"),
              "3 5 -1000 2147483647");
    EXPECT_EQ(run("int main() { char s[4], c[3], t[8]; int k = 0; short h[2]; int r; h[1] = 7;\n"
                  "  r = sscanf(\"abcdefg xyz ]]a-b 12 70000\", \"%s %3c %[]a] %*s %d %hd\", s, c, t, &k, h);\n"
                  "  printf(\"%d %s %c%c%c %s %d %d %d\", r, s, c[0], c[1], c[2], t, k, h[0], h[1]); return 0; }"),
              "5 abc xyz ]]a 12 4464 7");
    EXPECT_EQ(
        run("int main() { int a = 5; printf(\"%d %d %d %d\", sscanf(\"\", \"%d\", &a), sscanf(\"  \", \"%d\", &a),\n"
            "  sscanf(\"x\", \"%d\", &a), sscanf(0, \"%d\", &a)); printf(\" %d\", a); return 0; }"),
        "-1 -1 0 -1 5");
    EXPECT_EQ(run("int main() { int a = 0, b = 0; int r = sscanf(\"7,8\", \"%d,%d\", &a, &b); printf(\"%d %d %d\", r, "
                  "a, b);\n"
                  "  r = sscanf(\"7;8\", \"%d,%d\", &a, &b); printf(\" %d\", r); return 0; }"),
              "2 7 8 1");
}

// A scanset that takes no character is a matching failure while input
// remains (the count so far) and an input failure at its end (-1).
TEST_F(ClibFormat, AScansetThatTakesNothing)
{
    EXPECT_EQ(run("int main() { char t[8]; int a = 0; t[0] = 'q';\n"
                  "  printf(\"%d %c \", sscanf(\"abc\", \"%[xyz]\", t), t[0]);\n"
                  "  printf(\"%d \", sscanf(\"5abc\", \"%d%[xyz]\", &a, t)); printf(\"%d \", a);\n"
                  "  printf(\"%d\", sscanf(\"\", \"%[xyz]\", t)); return 0; }"),
              "0 q 1 5 -1");
}

}  // namespace
