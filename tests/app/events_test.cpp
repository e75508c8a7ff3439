// The player as its player sees it: games of the test writer whose actors
// react to a key, a click and a timer, shown on a private X screen, driven
// by xdotool and judged by screenshots. The expected screens are computed
// here from the sprite colours and the positions the games give: the view
// is centred on the world's origin, and a sprite's position is its top-left
// corner.
#include "child_process.h"
#include "x_window.h"

#include "runtime/action_record.h"
#include "sprite/resource.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tests/support/action_writer.h"
#include "tests/support/actor_writer.h"
#include "tests/support/pack.h"
#include "tests/support/script_writer.h"
#include "tests/support/sprite_writer.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testdata;

namespace {

const int W = 160, H = 120;
const int Size = 8; // every sprite frame is Size x Size of one colour

struct Colour {
    uint8_t b, g, r;
    bool operator==(const Colour& o) const { return b == o.b && g == o.g && r == o.r; }
};
const Colour black{0, 0, 0}, red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, yellow{0, 255, 255};

// A square on the screen, in world coordinates.
struct Box {
    int x, y;
    Colour colour;
};

// A sprite whose animations each show one frame of one colour.
struct SpriteDef {
    std::string name;
    std::vector<std::pair<std::string, Colour>> animations;
};

struct Game {
    std::vector<SpriteDef> sprites;
    std::vector<ActorDef> actors;
    std::vector<ActionTableDef> tables;
    std::vector<TimerDef> timers;
    std::vector<ScriptDef> scripts;  // the action scripts the tables run
};

ActorDef spriteActor(const std::string& name, const std::string& animation, int x, int y, uint32_t depth = 30000)
{
    ActorDef d;
    d.name = name;
    AnimationEntryDef entry;
    entry.name = animation;
    d.animations = {entry};
    d.initialAnimation = animation;
    d.x = x;
    d.y = y;
    d.depth = depth;
    return d;
}

RecordImage record(uint16_t type, uint32_t event, const std::string& target = "Event Actor")
{
    RecordImage r;
    r.type(type).target(target).event(event);
    return r;
}

// The game file: the container with the sprites, then the definition, then
// the tables and actor records its indexes point at.
Bytes writeGame(const Game& game)
{
    Era era;
    ContainerWriter container(era);
    GameDefinitionDef def;
    def.properties.width = W;
    def.properties.height = H;
    def.properties.showMouse = 0;
    def.timers = game.timers;
    for (const SpriteDef& s : game.sprites) {
        std::vector<ActionRecord> actions;
        for (const auto& a : s.animations) {
            SpritePicture picture(Size, Size);
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) picture.set(x, y, a.second.b, a.second.g, a.second.r);
            actions.push_back({a.first, 1, {frameFromPicture(picture)}});
            def.sharedAnimations.push_back(SharedAnimationDef{a.first, a.first, "", {1, 1, 0, 0, 0, 0}, 30});
        }
        container.add({s.name, KR_SPRITE_RESOURCE, writeSpriteBody(SpriteRecord{s.name, 1, actions}, {era.minor(), true}), true});
    }
    // The camera: a view actor the size of the screen.
    ActorDef view;
    view.name = "view";
    view.type = 3;
    view.width = W;
    view.height = H;
    view.x = -W / 2;
    view.y = -H / 2;
    std::vector<ActorDef> actors = game.actors;
    actors.push_back(view);
    std::vector<Bytes> blobs;
    for (const ActionTableDef& t : game.tables) {
        def.actions.push_back({t.name, 0});
        blobs.push_back(actionTable(era, t));
    }
    for (const ActorDef& a : actors) {
        def.actors.push_back({a.name + "." + std::to_string(a.cloneIndex), 0});
        blobs.push_back(writeActorRecord(era, a));
    }
    for (const ScriptDef& s : game.scripts) {
        def.scripts.push_back({s.functionName, 0});
        blobs.push_back(scriptRecord(era, s));
    }
    // The offsets are fixed-width: measure once, then place the blobs.
    uint32_t at = uint32_t(writeDefinition(era, def).size());
    size_t i = 0;
    for (IndexEntry& e : def.actions) e.offset = at, at += uint32_t(blobs[i++].size());
    for (IndexEntry& e : def.actors) e.offset = at, at += uint32_t(blobs[i++].size());
    for (IndexEntry& e : def.scripts) e.offset = at, at += uint32_t(blobs[i++].size());
    GameFileDef file;
    file.container = container.build(0);
    file.definition = writeDefinition(era, def);
    for (const Bytes& b : blobs) file.definition.insert(file.definition.end(), b.begin(), b.end());
    return buildGameFile(era, file);
}

bool looksLike(const XvfbServer::Shot& shot, int x, int y, Colour c)
{
    const uint32_t p = shot.Pixel(x, y);
    auto high = [&](uint32_t mask) { return (p & mask) > (mask & (mask >> 1)); }; // the channel's top bit
    return high(shot.redMask) == (c.r > 127) && high(shot.greenMask) == (c.g > 127) &&
           high(shot.blueMask) == (c.b > 127);
}

// The player on a game, on its own X server, with its window found.
class Session {
public:
    explicit Session(const Game& game)
        : server(W, H, 24), windowClass("vekora-events-" + std::to_string(getpid()) + "-" + std::to_string(++count))
    {
        if (!server.Running()) return;
        path = dir.write("events.dat", writeGame(game));
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        player = std::make_unique<PlayerProcess>(
            Environment{{"DISPLAY", server.Display()},
                        {"SDL_VIDEODRIVER", "x11"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"SDL_VIDEO_X11_WMCLASS", windowClass},
                        {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}},
            std::vector<std::string>{path});
        found = xdotool("windowfocus --sync %1");
    }
    ~Session()
    {
        if (player && !player->waitFor(0).exited) player->kill();
    }

    bool ready() const { return found; }

    // Runs xdotool on the player's window (%1); false when it fails.
    bool xdotool(const std::string& commands) const
    {
        const std::string command = "DISPLAY=" + server.Display() + " timeout 20 xdotool search --sync --class '" +
                                    windowClass + "' " + commands + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Polls the screen for up to ten seconds until `accept` takes it; the
    // description of the last screen seen when it never does.
    std::string waitForScreen(const std::function<std::string(const XvfbServer::Shot&)>& accept) const
    {
        std::string why = "no screenshot";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            XvfbServer::Shot shot;
            if (server.Screenshot(&shot) && shot.width >= W && shot.height >= H) {
                why = accept(shot);
                if (why.empty()) return why;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return why;
    }

    // Closes the window as a window manager would; the player's result.
    ChildResult close()
    {
        const std::string display = server.Display();
        setenv("DISPLAY", display.c_str(), 1);
        if (!askWindowToClose(windowClass)) return player->kill();
        return player->waitFor(10000);
    }

    XvfbServer server;

private:
    static inline int count = 0;
    TempDir dir;
    std::string windowClass, path;
    std::unique_ptr<PlayerProcess> player;
    bool found = false;
};

// "" when the screen shows exactly these boxes (later ones above) on black.
std::string differences(const XvfbServer::Shot& shot, const std::vector<Box>& boxes)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Colour want = black;
            for (const Box& b : boxes)
                if (x >= W / 2 + b.x && x < W / 2 + b.x + Size && y >= H / 2 + b.y && y < H / 2 + b.y + Size)
                    want = b.colour;
            if (!looksLike(shot, x, y, want) && wrong++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(shot.Pixel(x, y));
        }
    // Where anything is lit at all, to tell a misplaced actor from a missing one.
    int lit = 0, minX = W, minY = H, maxX = -1, maxY = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!looksLike(shot, x, y, black)) {
                ++lit;
                minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    if (!wrong) return "";
    return std::to_string(wrong) + " pixels differ, first " + first + "; " + std::to_string(lit) + " lit in " +
           std::to_string(minX) + "," + std::to_string(minY) + ".." + std::to_string(maxX) + "," + std::to_string(maxY);
}

bool canRun()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0 && std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

void expectCleanEnd(Session& session)
{
    const ChildResult result = session.close();
    EXPECT_TRUE(result.exited) << "closing the window did not end the game";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(PlayerEvents, KeyDownChangesAnActorsAnimation)
{
    if (!canRun()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    Game game;
    game.sprites = {{"lamp", {{"off", red}, {"on", green}}}};
    ActorDef lamp = spriteActor("lamp", "off", -20, -4);
    AnimationEntryDef on;
    on.name = "on";
    lamp.animations.push_back(on);
    game.actors = {lamp};
    RecordImage light = record(ACTION_CHANGE_ANIMATION, EVENT_KEY_DOWN);
    light.u32(40, SDLK_a).text(72, 32, "on").u16(104, 4);
    game.tables = {{"lamp", "", kRecordBytes, 0, {{light}}}};

    Session session(game);
    ASSERT_TRUE(session.server.Running()) << "Xvfb did not start";
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why = session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {{-20, -4, red}}); });
    ASSERT_EQ(why, "") << "before the key";
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    why = session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {{-20, -4, green}}); });
    EXPECT_EQ(why, "") << "after the key";
    expectCleanEnd(session);
}

TEST(PlayerEvents, AKeyDownScriptMovesItsActor)
{
    if (!canRun()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    // Each press of "a" runs the script, which moves the ship 30 pixels
    // right and 12 up, and reads the wall's position to do it.
    Game game;
    game.sprites = {{"ship", {{"ship", yellow}}}, {"wall", {{"wall", blue}}}};
    game.actors = {spriteActor("ship", "ship", -40, 10), spriteActor("wall", "wall", 30, -30)};
    game.scripts = {{"ex201", "x = x + 30; y = y - (wall.x - 18);", {"wall"}}};
    // Once per press: a key still held at a frame tick runs no repeat.
    RecordImage run = record(ACTION_SCRIPT, EVENT_KEY_DOWN);
    run.u32(40, SDLK_a).u8(44, 1).text(72, 32, "ex201");
    game.tables = {{"ship", "", kRecordBytes, 0, {{run}}}};

    Session session(game);
    ASSERT_TRUE(session.server.Running()) << "Xvfb did not start";
    ASSERT_TRUE(session.ready()) << "no player window";
    const Box wall{30, -30, blue};
    std::string why =
        session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, {{-40, 10, yellow}, wall}); });
    ASSERT_EQ(why, "") << "before the key";
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    why = session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, {{-10, -2, yellow}, wall}); });
    ASSERT_EQ(why, "") << "after the first key";
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    why = session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, {{20, -14, yellow}, wall}); });
    EXPECT_EQ(why, "") << "after the second key";
    expectCleanEnd(session);
}

TEST(PlayerEvents, AClickReachesOnlyTheTopOfTwoOverlappingActors)
{
    if (!canRun()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    // Both destroy themselves when clicked; "high" lies above "low", and
    // the click falls where they overlap.
    Game game;
    game.sprites = {{"low", {{"low", blue}}}, {"high", {{"high", yellow}}}};
    game.actors = {spriteActor("low", "low", -10, -10, 30000), spriteActor("high", "high", -6, -6, 30500)};
    for (const char* name : {"low", "high"}) {
        RecordImage vanish = record(ACTION_DESTROY_ACTOR, EVENT_MOUSE_BUTTON_DOWN);
        vanish.u8(48, 1).text(72, 32, "Event Actor");
        game.tables.push_back({name, "", kRecordBytes, 0, {{vanish}}});
    }

    Session session(game);
    ASSERT_TRUE(session.server.Running()) << "Xvfb did not start";
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why = session.waitForScreen(
        [](const XvfbServer::Shot& s) { return differences(s, {{-10, -10, blue}, {-6, -6, yellow}}); });
    ASSERT_EQ(why, "") << "before the click";
    const int x = W / 2 - 4, y = H / 2 - 4; // inside both
    ASSERT_TRUE(session.xdotool("mousemove --sync --window %1 " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1"));
    why = session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {{-10, -10, blue}}); });
    EXPECT_EQ(why, "") << "after the click";
    expectCleanEnd(session);
}

// A chain that a key starts: the first brick's Key Down starts its timer;
// each Timer event creates a brick Step pixels right of the one whose
// timer fired, and each created brick's Create Actor event starts its own
// timer, which fires once. The first brick is an actor of its own: had it
// the bricks' table, its own Create Actor at start-up would start the chain
// before the key.
TEST(PlayerEvents, ATimerEventCreatesAnActorAtItsInterval)
{
    if (!canRun()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    const int interval = 250, Step = 12, firstX = -76, y = 20;
    Game game;
    game.sprites = {{"first", {{"brick", blue}}}, {"brick", {{"brick", blue}}}};
    ActorDef brick = spriteActor("brick", "brick", firstX, y);
    brick.createdAtStart = 0;
    game.actors = {spriteActor("first", "brick", firstX, y), brick};
    game.timers = {TimerDef{"tick", interval, 0, 1, 2}};
    RecordImage start = record(ACTION_CREATE_TIMER, EVENT_KEY_DOWN);
    start.u32(40, SDLK_a).text(72, 32, "tick").u32(104, interval);
    RecordImage again = record(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    again.text(72, 32, "tick").u32(104, interval);
    RecordImage next = record(ACTION_CREATE_ACTOR, EVENT_TIMER);
    next.eventName("tick").text(72, 32, "brick").text(104, 32, "brick").u32(596, Step).u32(600, 0);
    game.tables = {{"first", "", kRecordBytes, 0, {{start}, {next}}},
                   {"brick", "", kRecordBytes, 0, {{again}, {next}}}};

    auto bricks = [&](int n) {
        std::vector<Box> boxes;
        for (int k = 0; k < n; ++k) boxes.push_back({firstX + Step * k, y, blue});
        return boxes;
    };
    Session session(game);
    ASSERT_TRUE(session.server.Running()) << "Xvfb did not start";
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why = session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, bricks(1)); });
    ASSERT_EQ(why, "") << "before the key";

    // Every screen shows a row of bricks; the k-th new brick cannot show
    // before k intervals have passed since the key (50 ms allowed for the
    // clocks' granularity), and the fifth shows within the poll's limit.
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    std::string early;
    why = session.waitForScreen([&](const XvfbServer::Shot& s) {
        int n = 0;
        while (n < 12 && looksLike(s, W / 2 + firstX + Step * n + Size / 2, H / 2 + y + Size / 2, blue)) ++n;
        const long elapsed =
            long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count());
        if (early.empty() && (n - 1) * interval > elapsed + 50)
            early = std::to_string(n) + " bricks after " + std::to_string(elapsed) + " ms";
        const std::string wrong = differences(s, bricks(n));
        if (!wrong.empty()) return std::to_string(n) + " bricks: " + wrong;
        return n >= 6 ? std::string() : std::to_string(n) + " bricks";
    });
    EXPECT_EQ(why, "");
    EXPECT_EQ(early, "") << "bricks came faster than the timer's interval";
    expectCleanEnd(session);
}

}  // namespace
