// The actor record: the declaration scripts are given, compiled by the
// interpreter, lays every member where the host's record has it.
#include "binding/actor_record.h"
#include "tests/support/front_driver.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Checks the declaration by its length, both ends and its member count. It stops after the last
// member, since the closing brace and type name are a text of their own, which the next test
// appends to get a complete typedef.
TEST(ActorRecord, PreludeTexts)
{
    vekString actorVars = scriptPrelude().actorVarsDeclaration;
    EXPECT_EQ(actorVars.GetLength(), 634);
    std::string text = actorVars.GetCharBuf();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("typedef struct stActorVars\t\t\t\t\t\t{\t\t\t\t\t\t\tdouble x;", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 22), "const long cloneindex;");
    int members = 0;
    // Each comparison adds 0 or 1, so this counts semicolons, one for each member; the 26 equals
    // the rows of the table in the next test.
    for (char c : text) members += c == ';';
    EXPECT_EQ(members, 26);
    EXPECT_TRUE(scriptPrelude().actorVarsClosing == "} Actor;");
    vekString timeText = scriptPrelude().timeDeclaration;
    std::string time = timeText.GetCharBuf();
    EXPECT_EQ(time.rfind("typedef struct st_Time\t\t{\t\t\tint sec;\t\t\tint min;", 0), 0u);
    EXPECT_EQ(time.substr(time.size() - 36), "\t\t\tunsigned long sec_utc;\t\t} stTime;");
}

// Builds a C program that prints each member's offset, runs it in the interpreter and compares the
// output with the compiler's offsetof values. A difference would make a script read or write
// another place in the record than the host does.
TEST(ActorRecord, InterpreterLaysOutTheRecordAsTheHostDoes)
{
    // A member added to the record needs a row here, or its offset goes unchecked.
    const struct {
        const char* member;
        size_t offset;
    } members[] = {
        {"x", offsetof(stActorVars, x)},
        {"y", offsetof(stActorVars, y)},
        {"xprevious", offsetof(stActorVars, xprevious)},
        {"yprevious", offsetof(stActorVars, yprevious)},
        {"xscreen", offsetof(stActorVars, xscreen)},
        {"yscreen", offsetof(stActorVars, yscreen)},
        {"r", offsetof(stActorVars, r)},
        {"g", offsetof(stActorVars, g)},
        {"b", offsetof(stActorVars, b)},
        {"transp", offsetof(stActorVars, transp)},
        {"pathxpos", offsetof(stActorVars, pathxpos)},
        {"pathypos", offsetof(stActorVars, pathypos)},
        {"animpos", offsetof(stActorVars, animpos)},
        {"animindex", offsetof(stActorVars, animindex)},
        {"nframes", offsetof(stActorVars, nframes)},
        {"angle", offsetof(stActorVars, angle)},
        {"xvelocity", offsetof(stActorVars, xvelocity)},
        {"yvelocity", offsetof(stActorVars, yvelocity)},
        {"directional_velocity", offsetof(stActorVars, directional_velocity)},
        {"width", offsetof(stActorVars, width)},
        {"height", offsetof(stActorVars, height)},
        {"textNumber", offsetof(stActorVars, textNumber)},
        {"text", offsetof(stActorVars, text)},
        {"name", offsetof(stActorVars, name)},
        {"clonename", offsetof(stActorVars, clonename)},
        {"cloneindex", offsetof(stActorVars, cloneindex)},
    };
    vekString declaration = scriptPrelude().actorVarsDeclaration;
    vekString closing = scriptPrelude().actorVarsClosing;
    std::ostringstream program;
    program << "#define MAX_SCRIPTTEXT 256\n#define ACTOR_NAME 33\n#define CLONE_NAME 42\n"
            << declaration.GetCharBuf() << closing.GetCharBuf() << "\n"
            << "struct align { Actor a; char b; };\nint main() {\n  Actor a;\n  struct align t;\n";
    std::string expected;
    for (const auto& m : members) {
        // Subtracting char pointers gives the distance in bytes, and the cast to int matches the
        // %d of the printed format.
        program << "  printf(\"" << m.member << " %d\\n\", (int)((const char *)&a." << m.member
                << " - (const char *)&a));\n";
        expected += std::string(m.member) + " " + std::to_string(m.offset) + "\n";
    }
    // A char needs no alignment, so b lies directly behind the Actor, and its offset is the
    // record's full size, with any padding at the end.
    program << "  printf(\"size %d\\n\", (int)((char *)&t.b - (char *)&t.a));\n  return 0;\n}\n";
    expected += "size " + std::to_string(kActorRecordSize) + "\n";

    ProgramRun run = runProgram(program.str());
    // Stops here when the program does not compile, since its output would then say nothing about
    // the layout.
    ASSERT_TRUE(run.compiled) << run.messages;
    EXPECT_EQ(run.output, expected) << run.messages;
}

TEST(ActorRecord, NamesAreCutToTheirFields)
{
    stActorVars record{};
    // Fills the record with nonzero bytes, so that a terminator found later must have been written
    // by setRecordName, and a write past name would show in clonename.
    std::memset(&record, 'x', sizeof record);
    const std::string longName(80, 'n');
    setRecordName(record.name, sizeof record.name, longName.c_str());
    // The field holds 33 bytes, so of the 80 characters 32 remain, followed by the terminator.
    EXPECT_EQ(std::string(record.name), std::string(32, 'n'));
    EXPECT_EQ(record.clonename[0], 'x');  // the next field is untouched
    setRecordName(record.clonename, sizeof record.clonename, "ball.3");
    EXPECT_STREQ(record.clonename, "ball.3");
    EXPECT_EQ(recordTextLength(record), sizeof record.text);  // no terminator: the field's size
}

}  // namespace
