// The player on games of the test writer whose actors run action scripts:
// a Create Actor script writes a file in the game's folder and ends the game.
#include "player_session.h"

#include "runtime/action_record.h"
#include "tests/support/action_writer.h"
#include "tests/support/actor_writer.h"
#include "tests/support/definition_blobs.h"
#include "tests/support/pack.h"
#include "tests/support/script_writer.h"

#include <gtest/gtest.h>
#include <string>

using namespace testdata;

namespace {

// A packed game without regions of three actors placed at start: the view,
// "writer", whose Create Actor event runs the script, and "paddle" at
// (37, 11).
std::string writeScriptGame(const TempDir& dir, const ScriptDef& script)
{
    Era era;
    GameDefinitionDef def;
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
    g.definition = definitionWith(era, def, {actionTable(era, table), scriptRecord(era, script),
                                             writeActorRecord(era, view), writeActorRecord(era, writer),
                                             writeActorRecord(era, paddle)});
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

}  // namespace
