// The player on games of the test writer whose actors run action scripts:
// a Create Actor script writes a file in the game's folder and ends the game.
#include "player_session.h"

#include "runtime/data/action_record.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/pack.h"
#include "tools/writer/script_writer.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace testdata;

namespace {

// A packed game without regions of three actors placed at start: the view,
// "writer", whose Create Actor event runs the script, and "paddle" at
// (37, 11); with the global variables given.
std::string writeScriptGame(const TempDir& dir, const ScriptDef& script, const std::vector<GlobalVarDef>& globals = {})
{
    Era era;
    GameDefinitionDef def;
    def.globals = globals;
    def.properties.width = 160;
    def.properties.height = 120;
    def.actions = {{"writer", 0}};
    def.scripts = {{script.functionName, 0}};
    def.actors = {{"view.0", 0}, {"writer.0", 0}, {"paddle.0", 0}};

    RecordImage run;
    run.type(ACTION_SCRIPT).target("Event Actor").event(EVENT_CREATE_ACTOR).text(72, 32, script.functionName);
    ActionTableDef table;
    table.name = "writer";
    table.records = {{run}};

    ActorDef writer;
    writer.name = "writer";
    writer.x = 5;
    writer.y = 5;
    ActorDef paddle;
    paddle.name = "paddle";
    paddle.x = 37;
    paddle.y = 11;

    ActorDef view;
    view.name = "view";
    view.type = 3;
    view.width = 160;
    view.height = 120;

    GameFileDef g;
    ContainerWriter c(era);
    g.container = c.build(0);
    g.definition = definitionWith(era, def,
                                  {actionTable(era, table), scriptRecord(era, script), writeActorRecord(era, view),
                                   writeActorRecord(era, writer), writeActorRecord(era, paddle)});
    return dir.write("scripts.dat", buildGameFile(era, g));
}

TEST(PlayerScripts, CreateActorScriptsWriteIntoTheGamesFolderAndExitGameEndsIt)
{
    struct Case {
        const char* what;
        ScriptDef script;
        const char* written;
    } cases[] = {
        {"fixed text",
         {"ex101", "FILE *f = fopen(\"out.txt\", \"w\"); fprintf(f, \"made %d\\n\", 42); fclose(f); ExitGame();", {}},
         "made 42\n"},
        {"another actor's variables",
         {"ex102",
          "FILE *f = fopen(\"out.txt\", \"w\"); fprintf(f, \"%g %g %g\\n\", paddle.x, paddle.xvelocity, "
          "paddle.angle); fclose(f); ExitGame();",
          {"paddle"}},
         "37 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ChildResult result = playHeadless(writeScriptGame(dir, c.script));
        ASSERT_TRUE(result.exited) << "the game did not end\n" << result.err;
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readTextFile(dir.path() + "/out.txt"), c.written) << result.err;
    }
}

// saveVars in one run, loadVars in the next. With VEK_SAVED_VARS_OUT set,
// the file is copied there for the independent reader
// (tests/saved_vars_reader.py).
TEST(PlayerScripts, SavedVariablesCarryOverToTheNextRun)
{
    TempDir dir;
    const ScriptDef script{"ex103",
                           "FILE *f; loadVars(\"../saves/game.sav\", \"progress\"); f = fopen(\"out.txt\", \"w\"); "
                           "fprintf(f, \"%d %s\", score, player); fclose(f); score = score + 5; "
                           "strcpy(player, \"ann\"); saveVars(\"../saves/game.sav\", \"progress\"); ExitGame();",
                           {}};
    const std::string game =
        writeScriptGame(dir, script, {{"score", 0, 0, "progress"}, {"player", 2, 0, "progress"}, {"other", 1, 0, "x"}});
    const char* written[] = {"0 ", "5 ann", "10 ann"};
    for (const char* expected : written) {
        const ChildResult result = playHeadless(game);
        ASSERT_TRUE(result.exited) << "the game did not end\n" << result.err;
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readTextFile(dir.path() + "/out.txt"), expected) << result.err;
    }
    const std::string saved = readTextFile(dir.path() + "/game.sav");
    EXPECT_FALSE(saved.empty());
    if (const char* out = std::getenv("VEK_SAVED_VARS_OUT")) std::ofstream(out, std::ios::binary) << saved;
}

}  // namespace
