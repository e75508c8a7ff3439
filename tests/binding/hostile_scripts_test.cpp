// Hostile scripts through the binding: each must leave the player standing
// and keep to the script space and the game's folder.
#include "tests/binding/script_fixture.h"
#include "binding/global_code.h"
#include "interpreter/interpreter.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class HostileScripts : public ScriptFixture {};

TEST_F(HostileScripts, NeverCrashThePlayer)
{
    Actor* ball = actor("ball");
    Actor* wall = actor("wall");
    gameState.gameMode = 1;
    game->homeDirectory = dir.path();
    const char* scripts[] = {
        // Writes beyond an actor's record and through forged pointers.
        "char *p = (char *)&collide; p[100000] = 1; memset(p, 7, 1000000);",
        "Actor *a = (Actor *)12345; a->x = 1; x = a->y;",
        "int *q = (int *)0; *q = 3;",
        "char *t = text; strcpy(t, \"0123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "01234567890123456789012345678901234567890123456789012345678901234567890123456789\");",
        // Pointers kept after the actor they reached is gone.
        "Actor *w = getclone(\"wall\"); DestroyActor(\"wall\"); w->x = 5;",
        "Actor *n = getclone(\"nobody\"); strcpy(n->text, \"x\"); n->x = 3;",
        // Huge allocations and deep recursion.
        "char *m = malloc(2000000000); if (m) m[0] = 1;",
        "double *d = calloc(100000000, 100); if (d) d[5] = 1;",
        "int f(int n) { return n ? f(n - 1) + 1 : 0; } x = f(100000);",
        // Files outside the game's folder.
        "FILE *h = fopen(\"../escape.txt\", \"w\"); if (h) { fprintf(h, \"out\"); fclose(h); }",
        "FILE *h = fopen(\"/tmp/vek_absolute.txt\", \"w\"); if (h) fclose(h);",
        // Out-arguments that point nowhere.
        "vectoradd((double *)4, (double *)8, 1, 2); screen_to_actor(0, 0);",
        "getAllActorsInCollision(\"ball\", (int *)0);",
        "sprintf((char *)16, \"%d\", 5);",
    };
    for (const char* s : scripts) {
        SCOPED_TRACE(s);
        Script* script = compile(s);
        Script::Execute(script, ball, wall);
        closeScriptFiles();
    }
    gameState.gameMode = 0;
    // Both files stayed in the game's folder, under their own names.
    for (const char* kept : {"/escape.txt", "/vek_absolute.txt"}) {
        FILE* f = std::fopen((dir.path() + kept).c_str(), "r");
        EXPECT_NE(f, nullptr) << kept;
        if (f) std::fclose(f);
    }
    FILE* escaped = std::fopen("/tmp/vek_absolute.txt", "r");
    EXPECT_EQ(escaped, nullptr);
    if (escaped) std::fclose(escaped);
}

// The text global code and action scripts include comes from the game's
// folder, whatever path the name gives, from the first compile on.
TEST_F(HostileScripts, IncludesKeepToTheGamesFolder)
{
    Actor* ball = actor("ball");
    const std::string folder = dir.path() + "/game";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    write(dir.path() + "/helpers.h", "double fromFolder(double a) { return -a; }\n");
    write(folder + "/helpers.h", "double fromFolder(double a) { return a + 1; }\n");
    write(dir.path() + "/step.h", "y = -7;\n");
    write(folder + "/step.h", "y = 7;\n");
    setScriptHomeDirectory("");  // as in a fresh player
    game->homeDirectory = folder;
    ASSERT_TRUE(compileGlobalUnit(vekString("included"), vekString("#include \"../helpers.h\"\n")))
        << scriptState().output;
    Script* s = compile("x = fromFolder(1);\n#include \"" + dir.path() + "/step.h\"\n");
    ASSERT_TRUE(s->compiled) << scriptState().output;
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_EQ(ball->vars->x, 2);
    EXPECT_EQ(ball->vars->y, 7);
    unloadAllGlobalCode();
}

// The address of a bound actor variable reaches its own object and no
// further: a write past it faults and ends the run (y stays 0), and the
// memory beyond is left as it was.
TEST_F(HostileScripts, AddressesOfBoundActorVariablesKeepToTheirObjects)
{
    Actor* ball = actor("ball");
    Actor* paddle = actor("paddle");
    const std::string past = std::to_string(scriptState().blockSize);
    const std::string writes[] = {
        "char *p = (char *)&paddle; p[" + past + "] = 7; y = 1;",
        "char *p = (char *)&collide; p[" + past + " + 8] = 7; y = 1;",
        "double *d = &x; d[1] = 5; y = 1;",
        "int *w = &width; w[-30] = 5; y = 1;",
        "Actor *a = &paddle; a[1].x = 9; y = 1;",
        "int *f = &frame; f[1] = 3; y = 1;",
    };
    for (const std::string& text : writes) {
        SCOPED_TRACE(text);
        Script* s = compile(text, {"paddle"});
        ASSERT_TRUE(s->compiled) << scriptState().output;
        ball->vars->y = 0;
        Script::Execute(s, ball, paddle);
        EXPECT_EQ(ball->vars->y, 0);
    }
    // Within their objects the addresses work as before.
    Script* s =
        compile("Actor *a = &paddle; double *d = &x; a->x = 3; *d = 90; y = 0; vectoradd(&x, &y, 90, 2);", {"paddle"});
    ASSERT_TRUE(Script::Execute(s, ball, nullptr)) << scriptState().output;
    EXPECT_EQ(paddle->vars->x, 3);
    EXPECT_NEAR(ball->vars->x, 90, 1e-9);
    EXPECT_NEAR(ball->vars->y, 2, 1e-9);
}

}  // namespace
