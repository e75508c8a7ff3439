// The string, memory, stdlib and math built-ins through whole programs.
#include "tests/interpreter/clib_fixture.h"

#include <cmath>
#include <cstdlib>

namespace {

using ClibString = ClibTest;

// Each run starts with an empty message log, so a check on messages sees only what the latest
// program reported.
TEST_F(ClibString, MemoryFunctionsKeepToTheirBuffers)
{
    // The bytes start at 7, so one that memset leaves uncleared prints "left" and its index before
    // the "ok".
    EXPECT_EQ(run("int main() { char b[10]; int i; for (i = 0; i < 10; i++) b[i] = 7;\n"
                  "  memset(b, 0, 10); for (i = 0; i < 10; i++) if (b[i]) printf(\"left %d\", i);\n"
                  "  printf(\"ok\"); return 0; }"),
              "ok");
    // A fill of exactly the array's length must not report anything.
    EXPECT_EQ(messages, "");
    // 20 bytes into 16: 16 copied.
    EXPECT_EQ(run("char src[20];\n"
                  "int main() { char *d = malloc(16); int i; for (i = 0; i < 20; i++) src[i] = 'a' + i;\n"
                  "  memcpy(d, src, 20); printf(\"%c\", d[15]); return 0; }"),
              "p");
    // The last byte copied is src[15], 'a' + 15 = 'p'. The cut is reported once for the whole
    // call, not for each of the four bytes left out.
    EXPECT_EQ(messages, "Access beyond array\n");
    // At two bytes 'b' is below 'c', giving -1, and 1 with the arguments swapped; at one byte both
    // are 'a'. A null argument gives 0, as if equal.
    EXPECT_EQ(run("int main() { char a[3] = \"ab\", b[3] = \"ac\";\n"
                  "  printf(\"%d %d %d %d\", memcmp(a, b, 2), memcmp(b, a, 2), memcmp(a, b, 1), memcmp(a, 0, 2));\n"
                  "  return 0; }"),
              "-1 1 0 0");
}

TEST_F(ClibString, CopiesAreAllOrNothingForBoundedDestinations)
{
    // The array holds three characters and a terminator. "hello" needs 6 bytes, so d keeps "xyz";
    // "abc" needs exactly 4 and fits; each later append to "abc" would need 5 and changes nothing.
    // strncpy differs: it is cut to the 4 bytes there are and leaves no terminator, which is why
    // the result is printed character by character.
    EXPECT_EQ(run("int main() { char d[4] = \"xyz\"; strcpy(d, \"hello\"); printf(\"%s|\", d);\n"
                  "  strcpy(d, \"abc\"); printf(\"%s|\", d); strcat(d, \"d\"); printf(\"%s|\", d);\n"
                  "  strcpy(d, \"a\"); strcat(d, \"bc\"); strncat(d, \"zzz\", 1); printf(\"%s|\", d);\n"
                  "  strncpy(d, \"qrstuv\", 9); printf(\"%c%c%c%c\", d[0], d[1], d[2], d[3]); return 0; }"),
              "xyz|abc|abc|abc|qrst");
}

TEST_F(ClibString, TextsOverTheirDestinationCopyAsIfThroughACopy)
{
    // Copying byte by byte in place would read what it has just written: strcpy(a + 1, a) on
    // "cdef" must give "ccdef", not an endless run of c. strcat(b, b) likewise has to fix the
    // source's end before it overwrites the terminator. The strncpy moves x, y, z and the
    // terminator to c[1] to c[4], so c[4] + c[5] is 0.
    EXPECT_EQ(run("int main() { char a[16] = \"abcdef\"; char b[16] = \"abc\"; char c[16] = \"xyz\";\n"
                  "  strcpy(a, a + 2); printf(\"%s|\", a); strcpy(a + 1, a); printf(\"%s|\", a);\n"
                  "  strcat(b, b); printf(\"%s|\", b); strcat(b, b + 4); printf(\"%s|\", b);\n"
                  "  strncpy(c + 1, c, 4); printf(\"%c%c%c%c%d\", c[0], c[1], c[2], c[3], c[4] + c[5]); return 0; }"),
              "cdef|ccdef|abcabc|abcabcbc|xxyz0");
}

TEST_F(ClibString, UnboundedDestinationsTakeAtMost255Characters)
{
    // Passing the address through an int strips the array's bounds from d, so only the general
    // limit is left. 300 characters are cut to 255, and "ab" plus src is cut so that the joined
    // text has 255, not the appended part.
    EXPECT_EQ(run("char big[400]; char src[301];\n"
                  "int main() { char *d; int a = (int)big, i; d = a; for (i = 0; i < 300; i++) src[i] = 'x';\n"
                  "  strcpy(d, src); printf(\"%d \", strlen(big));\n"
                  "  strcpy(d, \"ab\"); strcat(d, src); printf(\"%d\", strlen(big)); return 0; }"),
              "255 255");
    // Searched for rather than compared whole, because the log also holds the compiler's warning
    // about the int assigned to d. The two texts follow each other with no newline.
    EXPECT_NE(messages.find("Too big string in strcpy. Max string length is 255."
                            "Too big string in strcat. Max string length is 255."),
              std::string::npos);
}

// strcpy reports a text of 256 characters; strcat and strncat a joined
// size of 256 bytes with the terminator, that is 255 characters.
TEST_F(ClibString, TheTooBigMessagesStartAtTheirOwnSizes)
{
    // With src cut to 253 characters, "a" plus src is 254 characters or 255 bytes and passes
    // quietly. "ab" plus src is 255 characters or 256 bytes: it is reported, although the whole
    // text still arrives.
    EXPECT_EQ(run("char big[400]; char src[301];\n"
                  "int main() { char *d; int a = (int)big, i; d = a; for (i = 0; i < 255; i++) src[i] = 'x';\n"
                  "  strcpy(d, src); printf(\"%d \", strlen(big)); src[253] = 0;\n"
                  "  strcpy(d, \"a\"); strcat(d, src); printf(\"%d \", strlen(big));\n"
                  "  strcpy(d, \"ab\"); strcat(d, src); printf(\"%d \", strlen(big));\n"
                  "  strcpy(d, \"ab\"); strncat(d, src, 300); printf(\"%d\", strlen(big)); return 0; }"),
              "255 254 255 255");
    // No strcpy message appears here, since 255 characters are one below the size it reports.
    EXPECT_EQ(messages, "Warning line 2: Suspicious pointer conversion\n"
                        "Too big string in strcat. Max string length is 255."
                        "Too big string in strncat. Max string length is 255.");
}

TEST_F(ClibString, NullTextsAndComparisons)
{
    // A null text sorts before a real one and equals another null, and its length is 0. The byte
    // 0xE9 sorts after 'a', so characters compare as unsigned. strncmp gives 0 when one side is
    // null, where strcmp gives -1 or 1.
    EXPECT_EQ(run("int main() { printf(\"%d %d %d %d %d %d\", strcmp(0, \"a\"), strcmp(\"a\", 0), strcmp(0, 0),\n"
                  "  strlen(0), strcmp(\"ab\", \"abc\"), strcmp(\"\\xe9\", \"a\"));\n"
                  "  printf(\" %d %d\", strncmp(\"abcd\", \"abce\", 3), strncmp(\"b\", 0, 3)); return 0; }"),
              "-1 1 0 0 -1 1 0 0");
    // Searching for 0 finds the terminator, at offset 5. p points at t[3], so p[4] is t[7], the
    // last byte of the array and still a legal write.
    EXPECT_EQ(run("int strcspn(char *s, char *r);\n"
                  "int main() { char t[8] = \"a,b;c\"; char *p = strchr(t, ';');\n"
                  "  printf(\"%s %d %d %d\", p, strcspn(t, \";,\"), strchr(t, 'q') == 0, strchr(t, 0) - t);\n"
                  "  p[7 - 3] = 'k'; return 0; }"),
              ";c 1 1 5");
}

TEST_F(ClibString, StringsReadOnlyInsideTheirObjects)
{
    // An unterminated array and an int passed for a text: a message, no crash.
    EXPECT_EQ(run("int main() { char a[4]; char b[8]; a[0] = 'w'; a[1] = 'x'; a[2] = 'y'; a[3] = 'z';\n"
                  "  printf(\"%d\", strlen(a)); strcpy(b, a); return 0; }"),
              "4");
    // One message comes from strlen, which stops after the four bytes, and one from strcpy reading
    // the same array.
    EXPECT_EQ(messages, "READ attempted beyond allowed access area\nREAD attempted beyond allowed access area\n");
    // The number 12345 is no valid address, so the length is 0 and the program still runs to its
    // end.
    EXPECT_EQ(run("int main() { int score = 12345; printf(\"%d\", strlen((char *)score)); return 0; }"), "0");
    EXPECT_EQ(messages, "READ error in invalid memory area\n");
}

TEST_F(ClibString, AllocationIsBoundedAndFreesOnlyItsOwnBlocks)
{
    // s stays 0 because calloc clears its block, and realloc must carry "1234567" over for the
    // append to give "123456789". Freeing a global array or an address inside a block does
    // nothing: a[9] can still be written afterwards.
    EXPECT_EQ(run("int a[10];\n"
                  "int main() { char *p = malloc(8); int *q = calloc(4, 4); int i, s = 0;\n"
                  "  for (i = 0; i < 4; i++) s += q[i];\n"
                  "  strcpy(p, \"1234567\"); p = realloc(p, 100); strcat(p, \"89\");\n"
                  "  printf(\"%s %d \", p, s); free(p); free(a); free(q + 1); free(q);\n"
                  "  a[9] = 5; printf(\"%d\", a[9]); p = malloc(4); p[4] = 1; return 0; }"),
              "123456789 0 5");
    // The write to p[4], one past a 4-byte block, is the only thing reported; the two refused
    // frees are silent.
    EXPECT_EQ(messages, "WRITE attempted beyond allowed access area\n");
    // realloc of null allocates, here just enough for "ab" and its terminator, and a size of 0
    // gives null back.
    EXPECT_EQ(run("int main() { char *p = realloc(0, 3); strcpy(p, \"ab\"); printf(\"%s\", p);\n"
                  "  printf(\"%d\", realloc(p, 0) == 0); return 0; }"),
              "ab1");
}

TEST_F(ClibString, NumberConversionsClampTo32Bits)
{
    // Values out of range stop at the nearest limit instead of wrapping, even with 23 digits.
    // Leading blanks are skipped and the number ends at the first character that is no digit.
    EXPECT_EQ(run("int main() { printf(\"%d %d %d %d %ld\", atoi(\"3000000000\"), atoi(\"-3000000000\"),\n"
                  "  atoi(\"  -42x\"), atoi(\"99999999999999999999999\"), atol(\"17\")); return 0; }"),
              "2147483647 -2147483648 -42 2147483647 17");
    EXPECT_EQ(run("int main() { double d = atof(\"2.5e3\"); printf(\"%d\", (int)d); return 0; }"), "2500");
}

TEST_F(ClibString, EnvironmentCopiesItsTexts)
{
    // The script overwrites t after putenv, yet getenv still gives "one": the variable has its own
    // copy. A text without '=' is refused with -1.
    EXPECT_EQ(
        run("char *getenv(char *name); int putenv(char *text);\n"
            "int main() { char t[20]; strcpy(t, \"VEK_CLIB_T=one\"); printf(\"%d \", putenv(t));\n"
            "  strcpy(t, \"VEK_CLIB_T=two\");\n"
            "  printf(\"%s %d %d\", getenv(\"VEK_CLIB_T\"), getenv(\"VEK_CLIB_MISSING\") == 0, putenv(\"novalue\"));\n"
            "  return 0; }"),
        "0 one 1 -1");
    // The script's putenv changes the environment of the host process itself, so the variable has
    // to be removed again for later tests.
    EXPECT_STREQ(std::getenv("VEK_CLIB_T"), "one");
    unsetenv("VEK_CLIB_T");
}

TEST_F(ClibString, MathMatchesTheSystemLibrary)
{
    // Seven functions share one result, each scaled by its own factor so that an error in one of
    // them shows in the sum.
    ProgramRun r =
        runProgram("double main() { return sin(0.5) + cos(0.25) * 10 + atan2(1.0, 2.0) * 100 + pow(2.0, 0.5) * 1000\n"
                   "  + fmod(7.5, 2.0) * 10000 + floor(-1.5) * 100000 + log10(1000.0) * 1e6; }");
    // Stops here on a failed compile, since the result register would then not hold this program's
    // value.
    ASSERT_TRUE(r.compiled) << r.messages;
    EXPECT_DOUBLE_EQ(resultDouble(), std::sin(0.5) + std::cos(0.25) * 10 + std::atan2(1.0, 2.0) * 100 +
                                         std::pow(2.0, 0.5) * 1000 + std::fmod(7.5, 2.0) * 10000 +
                                         std::floor(-1.5) * 100000 + 3e6);
    // 48 is 0.75 * 2^6, which prints as 75 and 6, and 3.25 splits into 0.25 and 3. HUGE_VAL is a
    // finite number in scripts: divided by 1e37 it truncates to 10.
    EXPECT_EQ(run("int main() { int e = 0; double w; double m = frexp(48.0, &e); double f = modf(3.25, &w);\n"
                  "  printf(\"%d %d %d %d %d\", (int)(m * 100), e, (int)(f * 100), (int)w, (int)(HUGE_VAL / 1e37));\n"
                  "  return 0; }"),
              "75 6 25 3 10");
}

TEST_F(ClibString, DivisionGivesAPairWithTheNumeratorsSign)
{
    // Quotients truncate toward zero, so quot * divisor + rem gives the numerator back: -3 * -2 +
    // 1 = 7. Division by zero gives quotient 0 and the numerator as remainder instead of a trap.
    // The lowest int divided by -1 does not fit in 32 bits and stays the lowest int.
    EXPECT_EQ(run("typedef struct { int quot; int rem; } div_t; div_t div(int, int); div_t ldiv(int, int);\n"
                  "int main() { div_t a = div(7, -2), b = ldiv(-7, 2), c = div(5, 0), d = div(-2147483647 - 1, -1);\n"
                  "  printf(\"%d %d %d %d %d %d %d %d\", a.quot, a.rem, b.quot, b.rem, c.quot, c.rem, d.quot, d.rem);\n"
                  "  return 0; }"),
              "-3 1 -3 -1 0 5 -2147483648 0");
}

}  // namespace
