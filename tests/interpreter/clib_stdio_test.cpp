// Script files: names placed in the game's directory, the handle table,
// reads and writes, formatted file input and output.
#include "tests/interpreter/clib_fixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/compile.h"

namespace {

// Gives each test a fresh temporary directory, with the scripts' directory as its "game" folder.
// The level above belongs to the test too, so a file that escaped would be seen there.
class ClibStdio : public ClibTest {
protected:
    void SetUp() override
    {
        ClibTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vek_clib_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        ASSERT_EQ(mkdir((home + "/game").c_str(), 0700), 0);
        setScriptHomeDirectory(home + "/game");
    }
    void TearDown() override
    {
        // Closes what a script left open before its directory is removed.
        closeScriptFiles();
        setScriptHomeDirectory("");
        std::system(("rm -rf " + home).c_str());
    }
    // Names here are relative to the temporary directory, not to the scripts' one, hence the
    // "game/" in most calls.
    void write(const std::string& name, const std::string& text) { std::ofstream(home + "/" + name) << text; }
    std::string read(const std::string& name)
    {
        // A missing file reads as the empty text, so a test that must tell the two apart also uses
        // exists().
        std::ifstream in(home + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) { return std::ifstream(home + "/" + name).good(); }
    std::string home;
};

TEST(ClibPath, FileNamePartCutsAtEitherSeparator)
{
    EXPECT_EQ(fileNamePart("a/b\\c.txt"), "c.txt");
    EXPECT_EQ(fileNamePart("..\\x"), "x");
    EXPECT_EQ(fileNamePart("plain"), "plain");
    EXPECT_EQ(fileNamePart("dir/"), "");
}

TEST_F(ClibStdio, NamesNeverLeaveTheGamesDirectory)
{
    // The file that "../x" would overwrite if the name were followed as written.
    write("x", "outside");
    const char* escapes[] = {"../x", "/etc/passwd", "a/../../b", "..\\x", "..", ".", "", "dir/..", "c:\\..\\x"};
    for (const char* name : escapes) {
        std::string literal;
        // Doubles each backslash, since the name is pasted into a string literal of the script's
        // source.
        for (const char* c = name; *c; ++c) literal += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        std::string program =
            "int main() { FILE *f = fopen(\"" + literal +
            "\", \"w\");\n"
            "  if (f) { fputs(\"in\", f); fclose(f); printf(\"open\"); } else printf(\"null\"); return 0; }";
        std::string out = run(program);
        // What remains after the last separator decides the outcome: "a/../../b" must write
        // game/b, while "dir/.." leaves ".." and must give a null FILE.
        std::string part = fileNamePart(name);
        if (part.empty() || part == "." || part == "..")
            EXPECT_EQ(out, "null") << name;
        else
            EXPECT_EQ(read("game/" + part), "in") << name;
    }
    EXPECT_EQ(read("x"), "outside");
    // Following "a/../../b" from the game folder would have created this file.
    EXPECT_FALSE(exists("b"));
    // "../x" names the game's own x.
    EXPECT_EQ(run("int main() { printf(\"%d \", rename(\"../x\", \"y\")); printf(\"%d\", rename(\"y\", \"..\")); "
                  "return 0; }"),
              "0 -1");
    EXPECT_EQ(read("x"), "outside");
    EXPECT_TRUE(exists("game/y"));
}

TEST_F(ClibStdio, TheTableHoldsNineteenFilesAndRefusesOtherHandles)
{
    // With twenty opens, index 18 is the last that succeeds and index 19 is null. Closing f[3]
    // twice gives 0, then -1, and the next open gets the freed handle back. The last loop
    // therefore closes that handle twice, which is harmless because the second close just fails.
    EXPECT_EQ(run("int main() { FILE *f[20]; char name[8]; int i;\n"
                  "  for (i = 0; i < 20; i++) { sprintf(name, \"f%d\", i); f[i] = fopen(name, \"w\"); }\n"
                  "  printf(\"%d %d \", f[18] != 0, f[19] == 0);\n"
                  "  printf(\"%d \", fclose(f[3])); printf(\"%d \", fclose(f[3]));\n"
                  "  f[19] = fopen(\"again\", \"w\"); printf(\"%d \", f[19] == f[3]);\n"
                  "  for (i = 0; i < 20; i++) fclose(f[i]); return 0; }"),
              "1 1 0 -1 1 ");
    EXPECT_TRUE(exists("game/f18"));
    // The twentieth open's file was closed again; it exists but is empty.
    EXPECT_EQ(read("game/f19"), "");
    // A forged handle, and a handle's block written by the script.
    EXPECT_EQ(run("int main() { FILE *f = fopen(\"h\", \"w\"); FILE fake; char b[4];\n"
                  "  f->dummy[0] = 'x';\n"
                  "  printf(\"%d %d %d %d %d %d \", fputs(\"a\", &fake), fgetc(&fake), fclose(&fake), feof(&fake), "
                  "ftell(&fake),\n"
                  "    fgets(b, 4, &fake) == 0);\n"
                  "  printf(\"%d \", fprintf((FILE *)1234, \"x\")); printf(\"%d \", fputs(\"ok\", f)); printf(\"%d\", "
                  "fclose(f));\n"
                  "  return 0; }"),
              "-1 -1 -1 1 -1 1 0 1 0");
    // The real handle still writes after the script changed its block, so the file is not found
    // through the block's contents.
    EXPECT_EQ(read("game/h"), "ok");
}

TEST_F(ClibStdio, TheSameNameGivesTheSameHandle)
{
    // The second open returns the first handle although its mode differs. "n.txt" leads to the
    // same file in the game folder but gets its own handle, because the names are compared as
    // given. One fclose of a therefore covers b.
    EXPECT_EQ(run("int main() { FILE *a = fopen(\"sub/n.txt\", \"w\"), *b = fopen(\"sub/n.txt\", \"r\"), *c = "
                  "fopen(\"n.txt\", \"r\");\n"
                  "  printf(\"%d %d\", a == b, a != c && c != 0); fclose(a); fclose(c); return 0; }"),
              "1 1");
}

// The table keeps 255 characters of a name; the file is placed by the
// whole name.
TEST_F(ClibStdio, ALongNameOpensTheFileOfItsWholeName)
{
    // The 250 letters and "/save" make exactly 255 characters, so both names are equal in the part
    // the table keeps and differ only in their extensions. They must still give two handles.
    EXPECT_EQ(run("char n[300]; int main() { FILE *a, *b; memset(n, 'd', 250);\n"
                  "  strcpy(n + 250, \"/save.txt\"); a = fopen(n, \"w\");\n"
                  "  strcpy(n + 250, \"/save.dat\"); b = fopen(n, \"w\"); printf(\"%d\", a != b && b != 0);\n"
                  "  fputs(\"t\", a); fputs(\"d\", b); fclose(a); fclose(b); return 0; }"),
              "1");
    EXPECT_EQ(read("game/save.txt"), "t");
    EXPECT_EQ(read("game/save.dat"), "d");
    // This is where a name cut at 255 characters would have put the file.
    EXPECT_FALSE(exists("game/save"));
}

TEST_F(ClibStdio, TextModeReadsDropTheCarriageReturn)
{
    // The last line holds a carriage return with no line feed after it; text mode keeps that one,
    // so its length is 3. Binary mode keeps the first line's pair, which gives 5.
    write("game/lines.txt", "one\r\ntwo\r\nx\ry");
    EXPECT_EQ(
        run("int main() { char b[16]; FILE *f = fopen(\"lines.txt\", \"r\"); fgets(b, 16, f);\n"
            "  printf(\"[%s]\", b); printf(\"%d \", strcmp(fgets(b, 16, f), \"two\\n\"));\n"
            "  fgets(b, 16, f); printf(\"%d %d\", strlen(b), fgets(b, 16, f) == 0); fclose(f);\n"
            "  f = fopen(\"lines.txt\", \"rb\"); fgets(b, 16, f); printf(\" %d\", strlen(b)); fclose(f); return 0; }"),
        "[one\n]0 3 1 5");
}

TEST_F(ClibStdio, FgetsAndFreadStayInsideTheBuffer)
{
    write("game/data", "abcdefghij");
    // fgets may use 4 bytes, not 100, so it stores "abc". fread then asks for 15 bytes and finds
    // 7: it returns 2 whole items, yet the seventh byte is stored too, so w[6] becomes 'j' and the
    // position is 10. feof turns true after a read fails, not after the seek to the end.
    EXPECT_EQ(
        run("int main() { char b[4]; char w[10]; FILE *f = fopen(\"data\", \"rb\"); fgets(b, 100, f);\n"
            "  w[6] = '-'; printf(\"%s %d \", b, fread(w, 3, 5, f)); printf(\"%c %d \", w[6], ftell(f));\n"
            "  fseek(f, 1, SEEK_SET); printf(\"%c \", fgetc(f)); printf(\"%d \", feof(f));\n"
            "  fseek(f, 0, SEEK_END); printf(\"%d \", fgetc(f)); printf(\"%d\", feof(f)); fclose(f); return 0; }"),
        "abc 2 j 10 b 0 -1 1");
    // One message, although both requests are larger than their buffers. It is checked here
    // because the next run replaces the messages.
    EXPECT_EQ(messages, "Access beyond array\n");
    // The array has 8 of the 12 bytes asked for, so two whole items of 3 are written and, unlike
    // in fread, the partial third is left out.
    EXPECT_EQ(run("int main() { int v[2]; FILE *f = fopen(\"out\", \"wb\"); v[0] = 0x64636261; v[1] = 0x68676665;\n"
                  "  printf(\"%d\", fwrite(v, 3, 4, f)); fclose(f); return 0; }"),
              "2");
    EXPECT_EQ(read("game/out"), "abcdef");
}

// fscanf gives back what a conversion did not use; a seek from the current
// place counts from where reading stands, and a seek that fails leaves
// what was given back.
TEST_F(ClibStdio, SeeksCountFromWhatFscanfGaveBack)
{
    write("game/nums", "12,34 5678");
    // Reading 12 gives back the comma, so the place is 2 and a seek by 1 lands on the '3' (51).
    // The next fscanf reads 4 and gives back the space; after the failed seek the place is still 5
    // and fgetc returns that space (32).
    EXPECT_EQ(run("int main() { int a = 0; FILE *f = fopen(\"nums\", \"rb\");\n"
                  "  printf(\"%d \", fscanf(f, \"%d\", &a)); printf(\"%d \", a); printf(\"%d \", fseek(f, 1, SEEK_CUR));\n"
                  "  printf(\"%d \", fgetc(f)); printf(\"%d \", ftell(f)); fscanf(f, \"%d\", &a); printf(\"%d \", a);\n"
                  "  printf(\"%d \", fseek(f, -10, SEEK_SET)); printf(\"%d \", ftell(f)); printf(\"%d\", fgetc(f));\n"
                  "  fclose(f); return 0; }"),
              "1 12 0 51 4 4 -1 5 32");
}

// A size of one leaves room for the terminator alone: the empty text, and
// nothing read.
TEST_F(ClibStdio, FgetsOfSizeOneGivesTheEmptyText)
{
    write("game/one", "xy");
    // The 'q' shows that the terminator is really stored, and the 'x' that no input was used up.
    EXPECT_EQ(run("int main() { char b[4]; FILE *f = fopen(\"one\", \"rb\"); b[0] = 'q';\n"
                  "  printf(\"%d \", fgets(b, 1, f) == b); printf(\"%d %c\", b[0], fgetc(f)); fclose(f); return 0; }"),
              "1 0 x");
}

TEST_F(ClibStdio, FormattedFilesAndReopening)
{
    // Reopening for reading must first save the written text, 13 characters with the line feed.
    // After the three conversions just that line feed is left, so the next %d meets the end and
    // gives -1.
    EXPECT_EQ(
        run("int main() { FILE *f = fopen(\"save\", \"w\"); int a = 0, n; char name[8]; double d;\n"
            "  printf(\"%d \", fprintf(f, \"%d %s %.2f\\n\", 42, \"hero\", 2.5)); f = freopen(\"save\", \"r\", f);\n"
            "  n = fscanf(f, \"%d %s %lf\", &a, name, &d); printf(\"%d %d %s %d \", n, a, name, (int)(d * 2));\n"
            "  printf(\"%d\", fscanf(f, \"%d\", &a)); fclose(f);\n"
            "  printf(\" %d\", freopen(\"../bad\", \"r\", f) == 0); return 0; }"),
        "13 3 42 hero 5 -1 1");
    EXPECT_EQ(read("game/save"), "42 hero 2.50\n");
    // The mode "w+x" is refused, while "a+b" creates the file. A freopen that fails still closes
    // the old file, so the fclose after it gives -1.
    EXPECT_EQ(run("int main() { FILE *f = fopen(\"m\", \"w+x\"); FILE *g = fopen(\"m\", \"a+b\"); FILE *h;\n"
                  "  printf(\"%d %d \", f == 0, g != 0); h = freopen(\"m2\", \"rb\", g);\n"
                  "  printf(\"%d %d\", h == 0, fclose(g)); return 0; }"),
              "1 1 1 -1");
}

// Only a regular file opens: a folder or a FIFO of that name in the game's
// directory gives a null FILE at once, in every mode, and is never waited
// on (the test holds both ends of the FIFO, so nothing would wait; a folder
// would open for reading and never reach its end).
TEST_F(ClibStdio, OnlyARegularFileOpens)
{
    ASSERT_EQ(mkdir((home + "/game/saves").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((home + "/game/pipe").c_str(), 0600), 0);
    const int bothEnds = ::open((home + "/game/pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(bothEnds, 0);
    for (const char* name : {"saves", "pipe"})
        for (const char* mode : {"r", "rb", "r+", "w", "a", "a+b"}) {
            // The good file "ok" gives freopen a valid handle, so its null result comes from the
            // name and not from the handle.
            const std::string program = std::string("int main() { FILE *f = fopen(\"") + name + "\", \"" + mode +
                                        "\"); FILE *g = fopen(\"ok\", \"w\");\n"
                                        "  printf(\"%d \", f == 0); printf(\"%d\", freopen(\"" +
                                        name + "\", \"" + mode + "\", g) == 0); return 0; }";
            EXPECT_EQ(run(program), "1 1") << name << " " << mode;
            // Each of the twelve programs starts with an empty handle table.
            closeScriptFiles();
        }
    ::close(bothEnds);
}

TEST_F(ClibStdio, ThePlusAndTheBinaryLetterComeInEitherOrder)
{
    write("game/rec", "abc");
    // The seek between fgetc and fputc is needed: C requires a reposition when an update stream
    // turns from reading to writing. A repeated plus, or a letter after the binary one that is not
    // a plus, is refused.
    EXPECT_EQ(run("int main() { FILE *f = fopen(\"rec\", \"rb+\"); FILE *g = fopen(\"new\", \"wb+\");\n"
                  "  printf(\"%d \", fgetc(f)); fseek(f, 1, SEEK_SET); fputc('z', f); fputs(\"x\", g); fclose(f); fclose(g);\n"
                  "  printf(\"%d %d\", fopen(\"m1\", \"r++\") == 0, fopen(\"m2\", \"wbt\") == 0); return 0; }"),
              "97 1 1");
    // One byte replaced in place shows that "rb+" neither empties the file nor appends to it.
    EXPECT_EQ(read("game/rec"), "azc");
    EXPECT_EQ(read("game/new"), "x");
}

}  // namespace
