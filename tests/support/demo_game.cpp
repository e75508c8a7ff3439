/*
 * Fills one GameSpec in memory with sprites, actors, a path, timers, scripts and the action tables
 * that tie events to those scripts. The parts find each other by name: a table names its actor,
 * its records name a script such as ex1, and script texts quote actors, sound files and timers. A
 * renamed part therefore has to be renamed inside the quoted script code too, where the C++
 * compiler cannot notice a mismatch. The helpers before demoGameSpec only make the icon's bytes
 * and the timer records.
 */
#include "tests/support/demo_game.h"

#include "runtime/action_record.h"
#include "tests/support/sound_writer.h"

#include <SDL.h>

namespace testdata {

namespace {

// A 32 x 32 24-bit BMP: a blue square with a yellow diagonal.
Bytes iconBmp()
{
    const int size = 32;
    // 32 * 3 gives 96 bytes, already a multiple of four, so the rows need none of the padding BMP
    // asks for; a size such as 30 would need it.
    const uint32_t row = size * 3;
    ByteWriter w;
    w.raw("BM", 2);
    // The pixels start after 14 + 40 header bytes, so the file is 54 + 96 * 32 = 3126 bytes long.
    w.u32(54 + row * size);
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.s32(size);
    w.s32(size);
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(row * size);
    w.zeros(16);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Both diagonals are drawn: row 0 colours columns 0 and 31. The figure is the same
            // upside down, so BMP's bottom-up row order does not show.
            const bool diagonal = x == y || x == size - 1 - y;
            w.u8(diagonal ? 0x00 : 0xC0); // blue
            w.u8(diagonal ? 0xE0 : 0x40); // green
            w.u8(diagonal ? 0xF0 : 0x20); // red
        }
    return w.bytes;
}

RecordImage onTimer(const std::string& timer, const std::string& functionName)
{
    RecordImage r = scriptAction(EVENT_TIMER, functionName);
    r.eventName(timer);
    return r;
}

// The name fills the 32 bytes from offset 72, and the interval follows directly at 104.
RecordImage startTimer(const std::string& timer, uint32_t milliseconds)
{
    RecordImage r = actionRecord(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    r.text(72, 32, timer).u32(104, milliseconds);
    return r;
}

} // namespace

GameSpec demoGameSpec()
{
    GameSpec game = screenGame(kDemoWidth, kDemoHeight);
    game.era = Era{"2.1.5", 49};
    // screenGame switches the pointer off, so this has to come after that call.
    game.properties.showMouse = 1;
    game.properties.frameRate = 30;
    game.properties.backgroundColour = 0xFF203050;
    game.properties.firstText = "Demo game";
    game.binaryData = {{"vek Game Icon", iconBmp()}};
    game.textData = {{"welcome", "Welcome to the demo game."}};
    // The sound entry is made for the era's definition version, so the era must be set before this
    // line.
    game.files = {{"beep.wav", soundEntry(game.era.definitionVersion, sineWav(200), true)},
                  {"tune.mod", squareModule()}};

    game.sprites = {{"hero", {{"stand", 16, 16, yellow, true}}},  {"patrol", {{"walk", 12, 12, green, true}}},
                    {"seeker", {{"seek", 12, 12, white, true}}},  {"wall", {{"stand", 16, 96, red, true}}},
                    {"star", {{"shine", 8, 8, blue, true}}}};
    ActorDef patrol = spriteActor("patrol", "walk", -200, -150);
    patrol.xPath = patrol.yPath = "loop";
    ActorDef star = spriteActor("star", "shine", 0, 0);
    // No star exists at the start; spawnStar creates them by this actor's name.
    star.createdAtStart = 0;
    // These two have no animation and serve only as owners of their action tables.
    ActorDef spawner, jukebox;
    spawner.name = "spawner";
    jukebox.name = "jukebox";
    game.actors = {spriteActor("wall", "stand", 0, 0, 30100),
                   spriteActor("seeker", "seek", -120, 0, 30200),
                   spriteActor("hero", "stand", 0, 120, 30300),
                   patrol,
                   star,
                   spawner,
                   jukebox};
    // The last key returns to the first key's position, so the path closes on itself.
    game.paths = {straightPath("loop", {{0, 0, 0}, {60, 160, 0}, {90, 160, 80}, {150, 0, 80}, {180, 0, 0}})};
    // The names and the intervals 500 and 800 are repeated in the startTimer records below; change
    // both together.
    game.timers = {TimerDef{"go", 500, 0, 1, 2}, TimerDef{"spawn", 800, 0, uint32_t(-10), 2}};

    // Stars fill rows of six: star 7 has column 1 and row 1, so it is created at x = -200 + 80 =
    // -120, y = 140 + 20 = 160.
    game.globalCode = {{"stars", "int stars = 0;\n"
                                 "void spawnStar(void)\n"
                                 "{\n"
                                 "    CreateActor(\"star\", \"shine\", \"\", \"\", -200 + (stars % 6) * 80,\n"
                                 "                140 + (stars / 6) * 20, 1);\n"
                                 "    stars++;\n"
                                 "}\n"}};
    game.scripts = {
        {"ex1", "if (x > -228) x = x - 4;", {}},
        {"ex2", "if (x < 228) x = x + 4;", {}},
        {"ex3", "if (y > -168) y = y - 4;", {}},
        {"ex4", "if (y < 168) y = y + 4;", {}},
        {"ex5", "PlaySound(\"beep.wav\", 0.8, 1);", {}},
        {"ex6", "MoveTo(\"Event Actor\", x < 0 ? 120 : -120, 0, 3, \"Game Center\", \"wall\");", {}},
        {"ex7", "spawnStar(); if (stars >= " + std::to_string(kDemoStars) + ") DestroyTimer(\"spawn\");", {}},
        {"ex8", "PlayMusic(\"tune.mod\", 0.3, 0);", {}},
    };
    // The seeker's timer starts its first move, and each finished move runs ex6 again. As ex6
    // picks the target from the sign of x, the seeker goes from -120 to 120 and back.
    game.tables = {
        actionTableOf("hero", {keyScript(SDLK_LEFT, "ex1"), keyScript(SDLK_RIGHT, "ex2"), keyScript(SDLK_UP, "ex3"),
                       keyScript(SDLK_DOWN, "ex4"), keyScript(SDLK_SPACE, "ex5")}),
        actionTableOf("seeker", {startTimer("go", 500), onTimer("go", "ex6"), scriptAction(EVENT_MOVE_FINISH, "ex6")}),
        actionTableOf("spawner", {startTimer("spawn", 800), onTimer("spawn", "ex7")}),
        actionTableOf("jukebox", {scriptAction(EVENT_CREATE_ACTOR, "ex8")}),
    };
    return game;
}

} // namespace testdata
