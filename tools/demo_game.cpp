/*
 * Describes a complete small game as data and returns it in one GameSpec. The parts find each
 * other by name: an action table names its actor, its records name events and scripts such as
 * "ex1", and the scripts name sounds, timers, variables and other actors, so a rename has to be
 * made everywhere. Scripts also share state through variables: the global code holds the star
 * count and the seeker's speed, and the stored global "record" holds the best score.
 */
#include "tools/demo_game.h"

#include "runtime/data/action_record.h"
#include "tools/writer/sound_writer.h"

#include <SDL.h>

namespace testdata {

namespace {

// A 32 x 32 24-bit BMP: a blue square with a yellow diagonal.
Bytes iconBmp()
{
    const int size = 32;
    // BMP rows must fill a multiple of four bytes; 32 * 3 = 96 already does, so no padding is
    // written. Another size may need it.
    const uint32_t row = size * 3;
    ByteWriter w;
    w.raw("BM", 2);
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54; the whole
    // file is 54 + 96 * 32 = 3126 bytes.
    w.u32(54 + row * size);
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.s32(size);
    // A positive height means that rows are stored from the bottom up; the picture is the same
    // upside down, so the loop can ignore that.
    w.s32(size);
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(row * size);
    // The rest of the info header: resolution and palette counts, which may all be zero for 24-bit
    // pixels.
    w.zeros(16);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Both diagonals are drawn: row 0 is yellow at x = 0 and x = 31.
            const bool diagonal = x == y || x == size - 1 - y;
            w.u8(diagonal ? 0x00 : 0xC0);  // blue
            w.u8(diagonal ? 0xE0 : 0x40);  // green
            w.u8(diagonal ? 0xF0 : 0x20);  // red
        }
    return w.bytes;
}

// The timer's name goes into the record's event name, which ties the script to that one timer.
RecordImage onTimer(const std::string& timer, const std::string& functionName)
{
    RecordImage r = scriptAction(EVENT_TIMER, functionName);
    r.eventName(timer);
    return r;
}

RecordImage startTimer(const std::string& timer, uint32_t milliseconds)
{
    // The timer starts when the actor that owns the record is created. Its name fills bytes 72 to
    // 103, at most 31 characters and a terminator, and the interval follows at 104.
    RecordImage r = actionRecord(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    r.text(72, 32, timer).u32(104, milliseconds);
    return r;
}

}  // namespace

GameSpec demoGameSpec()
{
    // Blue on the dark background, lighter than pure blue to stand out.
    const Colour lightBlue{255, 112, 64};
    GameSpec game = screenGame(kDemoWidth, kDemoHeight);
    game.era = Era{"2.1.5", 49};
    game.properties.showMouse = 1;
    game.properties.frameRate = 30;
    game.properties.backgroundColour = 0xFF101018;
    game.properties.firstText = "Demo game";
    game.binaryData = {{"vek Game Icon", iconBmp()}};
    game.textData = {{"welcome", "Welcome to the demo game."}};
    // The sound entry depends on the definition version, so the era has to be set before this.
    game.files = {{"beep.wav", soundEntry(game.era.definitionVersion, sineWav(200), true)},
                  {"tune.mod", squareModule()}};

    game.sprites = {{"hero", {{"stand", 20, 20, yellow, true, Shape::ring}}},
                    {"patrol", {{"walk", 12, 12, green, true, Shape::disc}}},
                    {"seeker", {{"seek", 12, 12, white, true, Shape::diamond}}},
                    {"wall", {{"stand", 16, 96, red, true, Shape::bricks}}},
                    {"star", {{"shine", kDemoStarSize, kDemoStarSize, lightBlue, true, Shape::star}}},
                    {"ball", {{"roll", 10, 10, white, true, Shape::disc}}},
                    {"post", {{"stand", 8, 40, red, true}}}};
    game.fonts = {{"digits", green}, {"typed", yellow}, {"letters", white, true}};

    ActorDef patrol = spriteActor("patrol", "walk", -200, -140);
    patrol.xPath = patrol.yPath = "loop";
    ActorDef star = spriteActor("star", "shine", 0, 0);
    // No star exists at the start; spawnStar() in the global code creates them.
    star.createdAtStart = 0;
    ActorDef leftPost = spriteActor("post", "stand", -100, -120), rightPost = spriteActor("post", "stand", 100, -120);
    // Both posts share one name, and the clone index tells the second from the first.
    rightPost.cloneIndex = 1;
    // The panel: a canvas its script frames, under the score and the best.
    ActorDef panel;
    panel.name = "panel";
    panel.type = 1;
    // Script "ex12" draws the frame out to 111, 55, the last column and row of this size, so
    // change the two together.
    panel.width = 112;
    panel.height = 56;
    panel.x = 120;
    panel.y = -176;
    panel.depth = 30000;
    ActorDef score = textActor("score", digitText("digits", "0"), 132, -170, 30500);
    ActorDef best = textActor("best", digitText("digits", "0"), 132, -150, 30500);
    // The seeker's speed, typed in the field (click it first), set by Return.
    ActorDef speedField = textActor("speed", digitText("typed", "3", true), 200, -170, 30500);
    speedField.text.takesFocus = 0;
    // What to do, above and below the play.
    const ActorDef help = textActor("help",
                                    letterText("letters", "ARROWS MOVE THE RING, SPACE BEEPS.\n"
                                                          "CATCH THE STARS. ESCAPE QUITS."),
                                    -236, -178, 30400);
    const ActorDef speedHelp = textActor(
        "speedHelp", letterText("letters", "SEEKER SPEED: CLICK THE YELLOW NUMBER, TYPE, RETURN"), -236, 168, 30400);
    ActorDef spawner, jukebox;
    spawner.name = "spawner";
    jukebox.name = "jukebox";
    game.actors = {panel,
                   help,
                   speedHelp,
                   score,
                   best,
                   speedField,
                   spriteActor("wall", "stand", 0, 0, 30100),
                   spriteActor("seeker", "seek", -120, 0, 30200),
                   spriteActor("hero", "stand", 0, 120, 30300),
                   patrol,
                   leftPost,
                   rightPost,
                   spriteActor("ball", "roll", 0, -120, 30200),
                   star,
                   spawner,
                   jukebox};
    // After the rising first number, each point's other two trace a 160 by 80 rectangle that ends
    // where it began, so the loop closes without a jump.
    game.paths = {straightPath("loop", {{0, 0, 0}, {60, 160, 0}, {90, 160, 80}, {150, 0, 80}, {180, 0, 0}})};
    // Names and intervals appear again in the startTimer() records below; keep them in step.
    game.timers = {TimerDef{"go", 500, 0, 1, 2}, TimerDef{"spawn", 800, 0, uint32_t(-10), 2}};
    // The best score lasts from run to run.
    game.globals = {{"record", 0, 0, "records"}};

    // Star n stands in column n % 6 and row n / 6: star 7 goes to x = -200 + 80 = -120, y = 140 +
    // 20 = 160. The count goes up after placing, so it equals the number of stars made.
    game.globalCode = {{"stars", "int stars = 0;\n"
                                 "int seekerSpeed = 3;\n"
                                 "void spawnStar(void)\n"
                                 "{\n"
                                 "    CreateActor(\"star\", \"shine\", \"\", \"\", -200 + (stars % 6) * 80,\n"
                                 "                140 + (stars / 6) * 20, 1);\n"
                                 "    stars++;\n"
                                 "}\n"}};
    // The list after a script names the actors whose fields it uses directly, such as
    // score.textNumber. The hero starts on multiples of 4 and moves by 4, so it stops exactly at
    // 228 and 168. "ex6" sends the seeker to the side opposite its present x. "ex7" tests the
    // count after spawning, so the twelfth star ends the timer. "ex10" saves only when the record
    // is beaten. In "ex13" a text that is no number gives 0 from atoi and is raised to 1.
    game.scripts = {
        {"ex1", "if (x > -228) x = x - 4;", {}},
        {"ex2", "if (x < 228) x = x + 4;", {}},
        {"ex3", "if (y > -168) y = y - 4;", {}},
        {"ex4", "if (y < 168) y = y + 4;", {}},
        {"ex5", "PlaySound(\"beep.wav\", 0.8, 1);", {}},
        {"ex6", "MoveTo(\"Event Actor\", x < 0 ? 120 : -120, 0, seekerSpeed, \"Game Center\", \"wall\");", {}},
        {"ex7", "spawnStar(); if (stars >= " + std::to_string(kDemoStars) + ") DestroyTimer(\"spawn\");", {}},
        {"ex8", "PlayMusic(\"tune.mod\", 0.3, 0);", {}},
        {"ex9", "xvelocity = 4;", {}},
        {"ex10",
         "DestroyActor(\"Collide Actor\"); PlaySound(\"beep.wav\", 0.5, 1); score.textNumber = score.textNumber + 1; "
         "if (score.textNumber > record) { record = score.textNumber; best.textNumber = record; "
         "saveVars(\"demo.sav\", \"records\"); }",
         {"score", "best"}},
        {"ex11", "loadVars(\"demo.sav\", \"records\"); textNumber = record;", {}},
        {"ex12",
         "erase(32, 48, 96, 0); setpen(160, 200, 255, 0, 1); moveto(0, 0); lineto(111, 0); lineto(111, 55); "
         "lineto(0, 55); lineto(0, 0); moveto(4, 28); lineto(64, 28);",
         {}},
        {"ex13", "seekerSpeed = atoi(speed.text); if (seekerSpeed < 1) seekerSpeed = 1;", {"speed"}},
    };
    RecordImage bounce = actionRecord(ACTION_PHYSICAL_RESPONSE, EVENT_COLLISION);
    // The event name is the actor that is hit; as both posts share it, one record serves for both.
    // The values lie at their stored offsets: two 32-bit numbers at 72 and 76, then four doubles
    // from 80 on.
    bounce.eventName("post").u32(72, 0).u32(76, 4).f64(80, 1).f64(88, 1e6).f64(96, 1).f64(104, 1);
    RecordImage collect = scriptAction(EVENT_COLLISION, "ex10");
    collect.eventName("star");
    // Timer "go" gives the seeker its first move, and each finished move runs "ex6" again for the
    // way back, which keeps it going to and fro. "best" loads the saved record as it is created.
    game.tables = {
        actionTableOf("hero", {keyScript(SDLK_LEFT, "ex1"), keyScript(SDLK_RIGHT, "ex2"), keyScript(SDLK_UP, "ex3"),
                               keyScript(SDLK_DOWN, "ex4"), keyScript(SDLK_SPACE, "ex5", true), collect}),
        actionTableOf("seeker", {startTimer("go", 500), onTimer("go", "ex6"), scriptAction(EVENT_MOVE_FINISH, "ex6")}),
        actionTableOf("spawner", {startTimer("spawn", 800), onTimer("spawn", "ex7")}),
        actionTableOf("jukebox", {scriptAction(EVENT_CREATE_ACTOR, "ex8")}),
        actionTableOf("ball", {scriptAction(EVENT_CREATE_ACTOR, "ex9"), bounce}),
        actionTableOf("best", {scriptAction(EVENT_CREATE_ACTOR, "ex11")}),
        actionTableOf("panel", {scriptAction(EVENT_CREATE_ACTOR, "ex12")}),
        actionTableOf("speed", {keyScript(SDLK_RETURN, "ex13", true)}),
    };
    return game;
}

}  // namespace testdata
