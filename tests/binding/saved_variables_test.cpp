// The game's global variables as scripts see them, and the saved-variables
// file that saveVars and loadVars keep them in.
#include "binding/global_code.h"
#include "binding/global_variables.h"
#include "binding/saved_variables.h"
#include "core/crc32.h"
#include "core/reader_settings.h"
#include "interpreter/vm/state.h"
#include "tests/binding/script_fixture.h"
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SavedVariables : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        game->homeDirectory = dir.path();
        gameState.gameMode = 1;
        ball = actor("ball");
    }
    void TearDown() override
    {
        gameState.gameMode = 0;
        clearGlobalVariables();
        ScriptFixture::TearDown();
    }
    void declare(const char* name, int32_t type, int32_t arraySize, const char* group)
    {
        ASSERT_TRUE(declareGlobalVariable(vekString(name), type, arraySize, vekString(group))) << name;
    }
    void run(const std::string& text)
    {
        Script* s = compile(text);
        ASSERT_TRUE(s->compiled) << text << ": " << scriptState().output;
        ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << text;
    }
    double value(const std::string& expression)
    {
        run("textNumber = " + expression + ";");
        return ball->vars->textNumber;
    }
    std::vector<uint8_t> fileBytes(const std::string& name)
    {
        std::ifstream in(dir.path() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<stSavedVar> fileRecords(const std::string& name)
    {
        std::vector<stSavedVar> records;
        EXPECT_TRUE(parseVariablesFile(fileBytes(name), records)) << name;
        return records;
    }

    Actor* ball = nullptr;
};

TEST_F(SavedVariables, DeclarationsGiveScriptsTheirVariables)
{
    declare("score", 0, 0, "g");
    declare("speeds", 1, 4, "g");
    declare("names", 2, 3, "g");
    declare("label", 2, 0, "g");
    EXPECT_EQ(findGlobalVariable(vekString("score"))->dataSize, 4u);
    EXPECT_EQ(findGlobalVariable(vekString("speeds"))->dataSize, 32u);
    EXPECT_EQ(findGlobalVariable(vekString("names"))->dataSize, 768u);
    EXPECT_EQ(findGlobalVariable(vekString("label"))->dataSize, 256u);
    run("score = 41; speeds[3] = 2.5; strcpy(names[2], \"ann\"); strcpy(label, \"hi\");");
    EXPECT_EQ(value("score + 1 + speeds[3] + strlen(names[2]) + sizeof(names)"), 42 + 2.5 + 3 + 768);

    // Refused: the actor variables and host-bound globals, names that are no
    // identifier, unknown types, sizes past the limit.
    for (const char* name : {"angle", "frame", "musicvol", "", "a b", "x%n", "1st"})
        EXPECT_FALSE(declareGlobalVariable(vekString(name), 0, 0, vekString("g"))) << name;
    EXPECT_FALSE(declareGlobalVariable(vekString("odd"), 3, 0, vekString("g")));
    EXPECT_FALSE(declareGlobalVariable(vekString("huge"), 2, 1 << 30, vekString("g")));
    EXPECT_EQ(findGlobalVariable(vekString("angle")), nullptr);
    EXPECT_EQ(value("angle"), 0);

    clearGlobalVariableData();
    EXPECT_EQ(value("score + speeds[3] + strlen(label)"), 0);
    clearGlobalVariables();
    Script* gone = compile("score = 1;");
    EXPECT_FALSE(gone->compiled);
}

// A declaration that fails (the name is an actor's, or a built-in's)
// records the variable without memory: saving, loading and the start of
// game mode never reach the storage the name already has.
TEST_F(SavedVariables, AVariableWhoseDeclarationFailsHasNoMemory)
{
    scripted.declareActor(vekString("hero"));
    ASSERT_TRUE(scripted.hasSymbol(vekString("hero")));
    const size_t block = size_t(value("sizeof(Actor)"));
    declare("lives", 0, 0, "g");
    for (const char* name : {"hero", "ExitGame"}) {
        SCOPED_TRACE(name);
        declare(name, 0, 0, "g");
        const stVarInfo* var = findGlobalVariable(vekString(name));
        ASSERT_NE(var, nullptr);
        EXPECT_EQ(var->dataSize, 0u);
    }
    stActorVars* placeholder = scriptState().placeholder;
    run("lives = 3; saveVars(\"game.sav\", \"g\");");
    for (const stSavedVar& r : fileRecords("game.sav"))
        EXPECT_TRUE(r.name != "hero" || r.data.empty());
    // A file that holds a record's worth of bytes under the actor's name.
    stSavedVar forged;
    forged.name = vekString("hero");
    forged.type = 0;
    forged.group = vekString("g");
    forged.data.assign(block, 0xAB);
    const std::vector<uint8_t> bytes = buildVariablesFile({forged});
    std::ofstream(dir.path() + "/forged.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    run("loadVars(\"forged.sav\", \"g\");");
    EXPECT_EQ(placeholder->x, 0);
    clearGlobalVariableData();
    EXPECT_EQ(value("lives"), 0);
}

// A level that loads itself again (a restart, a menu between levels)
// declares its global variables and its global code's arrays anew each
// time: every reset gives their memory back, so that the scripts' memory
// limit is never reached however often the game goes round.
TEST_F(SavedVariables, EachResetGivesBackTheMemoryOfTheGamesArrays)
{
    auto playLevel = [&] {
        declare("names", 2, 400, "records");
        declare("best", 0, 10, "records");
        scripted.loadGlobalCode({{vekString("tables"), vekString("char table[400][256]; double marks[50];")}}, {});
        run("strcpy(names[399], \"ann\"); best[9] = 3; strcpy(table[399], \"bob\"); marks[49] = 1;");
        EXPECT_EQ(value("best[9] + marks[49] + strlen(names[399]) + strlen(table[399])"), 10);
        scripts.clear();  // the reset deletes the game's scripts
        game->ClearGame();
        ball = actor("ball");  // the reset took the actors away
    };
    playLevel();
    const uint64_t afterOne = interp->memory.totals.bytes;
    for (int round = 0; round < 20; ++round) playLevel();
    EXPECT_LE(interp->memory.totals.bytes, afterOne + 4096) << "grew by "
                                                           << (interp->memory.totals.bytes - afterOne) << " bytes";
}

// An extra text of global code is compiled outside any unit, so no reset
// takes its code away: it keeps the blocks of the arrays it names, and after
// a reset it never reads a block given to another variable meanwhile. (In a
// child process: the extra text lives on in the interpreter for good.)
TEST_F(SavedVariables, AnExtraTextOfGlobalCodeNeverReadsAnotherVariablesBlockAfterAReset)
{
    auto play = [&] {
        gameState.packedGame = 1;  // the extra text waits for the first rebuild
        const std::vector<vekString> extras = {vekString("int secondMark(void) { return marks[1]; }")};
        declare("marks", 0, 4, "g");
        scripted.loadGlobalCode({{vekString("u"), vekString("int unused;")}}, extras);
        rebuildGlobalCode();
        run("marks[1] = 3;");
        if (value("secondMark()") != 3) std::_Exit(2);
        scripts.clear();
        game->ClearGame();
        ball = actor("ball");
        declare("other", 0, 4, "g");
        declare("marks", 0, 4, "g");
        scripted.loadGlobalCode({{vekString("u"), vekString("int unused;")}}, extras);
        run("other[1] = 77; marks[1] = 4;");
        std::_Exit(value("secondMark()") == 77 ? 1 : 0);
    };
    EXPECT_EXIT(play(), testing::ExitedWithCode(0), "");
}

// Each load of a level also names its actors to the scripts and gives the
// actor record the game's own variables; the reset takes both back, and
// with them the record-sized blocks each declaration of a name was given
// before the name was bound to its actor. (The record's type declared anew
// keeps a few hundred bytes a load.)
TEST_F(SavedVariables, EachResetGivesBackTheMemoryOfTheActorNamesAndVariables)
{
    const char* names[] = {"knight", "dragon", "gate", "tally"};
    auto playLevel = [&] {
        setUserActorVariables({{"hp", 0}, {"label", 2}});
        for (const char* name : names) scripted.declareActor(vekString(name));
        ASSERT_NE(actor("knight"), nullptr);
        run("hp = 3; strcpy(label, \"abc\"); knight.hp = 4;");
        EXPECT_EQ(value("hp + knight.hp + strlen(label)"), 10);
        scripts.clear();
        game->ClearGame();  // deletes the knight
        for (const char* name : names) scripted.removeSymbol(vekString(name));  // as the reset does
        ball = actor("ball");
    };
    playLevel();
    const uint64_t afterOne = interp->memory.totals.bytes;
    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) playLevel();
    EXPECT_LE(interp->memory.totals.bytes, afterOne + rounds * 1024)
        << "grew by " << (interp->memory.totals.bytes - afterOne) << " bytes";
}

// A failed declaration never named anything: clearing the variables (a
// reset, a reload) and declaring the name again leave the actor, special
// name or built-in it stands for to the scripts of the next game.
TEST_F(SavedVariables, ClearingAVariableWhoseDeclarationFailedKeepsWhatItsNameStandsFor)
{
    scripted.declareActor(vekString("hero"));
    const char* names[] = {"hero", "parent", "ExitGame"};
    const std::string uses = "textNumber = hero.x + parent.cloneindex; if (textNumber > 1e9) ExitGame();";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char* name : names) declare(name, 0, 0, "g");
        declare(names[0], 0, 0, "g");
        clearGlobalVariables();
        Script* s = compile(uses);
        EXPECT_TRUE(s->compiled) << scriptState().output;
    }
}

TEST_F(SavedVariables, GroupsShareAFileAndTheCurrentGroupDecidesWhatLoads)
{
    declare("lives", 0, 0, "a");
    declare("level", 1, 0, "b");
    run("lives = 3; level = 7.5; saveVars(\"game.sav\", \"a\"); saveVars(\"game.sav\", \"b\");");
    std::vector<stSavedVar> records = fileRecords("game.sav");
    ASSERT_EQ(records.size(), 2u);

    // Saving a group again replaces its records and keeps the others.
    run("lives = 4; saveVars(\"game.sav\", \"a\"); lives = 0; level = 0;");
    run("loadVars(\"game.sav\", \"a\");");
    EXPECT_EQ(value("lives * 100 + level"), 400);
    run("loadVars(\"game.sav\", \"b\");");
    EXPECT_EQ(value("level"), 7.5);

    // The variable's own group counts, not the stored one.
    declare("lives", 0, 0, "b");
    run("lives = 0; loadVars(\"game.sav\", \"a\");");
    EXPECT_EQ(value("lives"), 0);
    run("loadVars(\"game.sav\", \"b\");");
    EXPECT_EQ(value("lives"), 4);

    // A variable whose array size changed keeps its value.
    declare("level", 1, 2, "b");
    run("level[0] = 9; loadVars(\"game.sav\", \"b\");");
    EXPECT_EQ(value("level[0]"), 9);

    // Loading leaves the game's string setting as it was.
    const bool setting = scrambledStrings;
    scrambledStrings = false;
    run("loadVars(\"game.sav\", \"b\"); saveVars(\"game.sav\", \"b\");");
    EXPECT_FALSE(scrambledStrings);
    scrambledStrings = setting;
}

TEST_F(SavedVariables, AnInvalidFileRestoresNothingAndIsReplacedWhole)
{
    declare("coins", 0, 0, "a");
    declare("gems", 0, 0, "b");
    run("coins = 5; gems = 6; saveVars(\"s.sav\", \"a\"); saveVars(\"s.sav\", \"b\"); coins = 0;");
    std::vector<uint8_t> bytes = fileBytes("s.sav");
    std::vector<stSavedVar> records;
    struct {
        const char* what;
        size_t at;
        uint8_t flip;
    } spoilt[] = {{"a data byte", bytes.size() - 1, 0x01}, {"the version", 0, 0x02}, {"the count", 8, 0x01}};
    for (const auto& c : spoilt) {
        std::vector<uint8_t> bad = bytes;
        bad[c.at] ^= c.flip;
        EXPECT_FALSE(parseVariablesFile(bad, records)) << c.what;
        dir.write("s.sav", bad);
        run("loadVars(\"s.sav\", \"a\");");
        EXPECT_EQ(value("coins"), 0) << c.what;
    }
    // The next save drops every old record.
    run("coins = 8; saveVars(\"s.sav\", \"a\");");
    records = fileRecords("s.sav");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].name == "coins");

    // A file of 8 bytes or less has the CRC 0; a 9-byte one that of its last byte.
    EXPECT_TRUE(parseVariablesFile({49, 0, 0, 0, 0, 0, 0, 0}, records));
    EXPECT_TRUE(records.empty());
    std::vector<uint8_t> nine = buildVariablesFile({});
    nine.pop_back();
    const uint32_t crc = crc32(1, nine.data() + 8);
    for (int i = 0; i < 4; ++i) nine[4 + i] = uint8_t(crc >> (8 * i));
    EXPECT_TRUE(parseVariablesFile(nine, records));
}

TEST_F(SavedVariables, FileNamesStayInTheHomeDirectory)
{
    declare("coins", 0, 0, "a");
    run("coins = 2; saveVars(\"dir/x.sav\", \"a\"); saveVars(\"../../y.sav\", \"a\"); saveVars(\"/tmp/z.sav\", "
        "\"a\"); saveVars(\"..\", \"a\"); saveVars(\"sub\\\\w.sav\", \"a\");");
    for (const char* name : {"x.sav", "y.sav", "z.sav", "w.sav"}) EXPECT_EQ(fileRecords(name).size(), 1u) << name;
    EXPECT_EQ(variablesFilePath(".."), "");
    EXPECT_EQ(variablesFilePath("a/"), "");
    // Without a home directory nothing is written anywhere.
    game->homeDirectory.clear();
    EXPECT_EQ(variablesFilePath("x.sav"), "");
    // Nothing in the group and no file: nothing is written.
    game->homeDirectory = dir.path();
    run("saveVars(\"none.sav\", \"nobody\");");
    EXPECT_TRUE(fileBytes("none.sav").empty());
    // Outside game mode the built-ins do nothing.
    gameState.gameMode = 0;
    run("saveVars(\"off.sav\", \"a\");");
    EXPECT_TRUE(fileBytes("off.sav").empty());
}

// A save that fails tells the author which file and why; the script goes
// on and an older file stays as it was.
TEST_F(SavedVariables, ASaveThatFailsIsReportedWithTheFileAndTheReason)
{
    declare("coins", 0, 0, "a");
    const std::string home = dir.path();
    ASSERT_EQ(mkdir((home + "/folder.sav").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/busy.sav.tmp").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    run("coins = 3; saveVars(\"folder.sav\", \"a\"); saveVars(\"busy.sav\", \"a\"); x = coins;");
    // The folder is refused as the old file to keep records from, and then
    // as the place to write.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), home +
                                                          "/folder.sav: not a regular file\n"
                                                          "saveVars cannot write " +
                                                          home +
                                                          "/folder.sav: Is a directory\n"
                                                          "saveVars cannot write " +
                                                          home + "/busy.sav: Is a directory\n");
    EXPECT_EQ(ball->vars->x, 3);

    // No descriptor left: the soft limit at the lowest free one.
    run("saveVars(\"kept.sav\", \"a\");");
    const std::vector<uint8_t> kept = fileBytes("kept.sav");
    Script* s = compile("coins = 4; saveVars(\"kept.sav\", \"a\");");
    testing::internal::CaptureStderr();
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit none = limit;
    none.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool ran = Script::Execute(s, ball, nullptr);
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_TRUE(ran);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "saveVars cannot write " + home + "/kept.sav: Too many open files\n");
    EXPECT_EQ(fileBytes("kept.sav"), kept);
}

}  // namespace
