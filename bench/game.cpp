// The demo game played headless on SDL's dummy drivers, frame after frame
// with no frame cap and no retrace wait: frames per second, peak memory,
// and the share of a frame each part takes (actor updates without their
// scripts, scripts wherever they run, collisions, drawing; the rest is the
// frame's other steps and the event loop).
//   bench_game [frames]
#include "binding/binding_host.h"
#include "platform/timers.h"
#include "runtime/data/game_file_choice.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/game/program_frame.h"
#include "runtime/events/script_host.h"
#include "tools/demo_game.h"
#include "bench/timing.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using bench::Clock;
using bench::microsSince;

namespace {

// Puts timing wrappers around the script host and the frame steps, then plays the game by sending
// frame events straight to the game controller. The timed calls forward to the real code and add
// the microseconds taken to one of these totals, which main turns into shares of the whole run.
// The actor step also reads the script total before and after its work, to keep the two apart.
// main installs both wrappers before the game is loaded.
double scriptMicros = 0, actorMicros = 0, collisionMicros = 0, drawMicros = 0;

// Times the script host's runs; everything else goes to the real host.
class TimedScripts : public ScriptHost {
public:
    explicit TimedScripts(ScriptHost& host) : host(host) {}
    bool declareActor(const vekString& name) override { return host.declareActor(name); }
    void removeActor(const vekString& name) override { host.removeActor(name); }
    void compileGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras) override
    {
        host.compileGlobalCode(units, extras);
    }
    void compileAllScripts() override { host.compileAllScripts(); }
    bool runEventScript(Script* script, Actor* eventActor, Actor* collideActor) override
    {
        const auto start = Clock::now();
        const bool ran = host.runEventScript(script, eventActor, collideActor);
        scriptMicros += microsSince(start);
        return ran;
    }
    int32_t runCondition(const vekString& name, Actor* eventActor, Actor* collideActor) override
    {
        const auto start = Clock::now();
        const int32_t verdict = host.runCondition(name, eventActor, collideActor);
        scriptMicros += microsSince(start);
        return verdict;
    }
    void closeScriptFiles() override { host.closeScriptFiles(); }

private:
    // Not owned: the real host has to outlive this wrapper.
    ScriptHost& host;
};

// The player's steps, with the frame's parts timed.
class TimedSteps : public FrameSteps {
public:
    void updateActorFrames() override
    {
        const double scriptsBefore = scriptMicros;
        const auto start = Clock::now();
        FrameSteps::updateActorFrames();
        // Scripts run inside the actor step add to scriptMicros, so their growth is taken off: a
        // step of 900 us in which scripts took 300 adds 600 here.
        actorMicros += microsSince(start) - (scriptMicros - scriptsBefore);
    }
    void processCollisions() override
    {
        const auto start = Clock::now();
        FrameSteps::processCollisions();
        collisionMicros += microsSince(start);
    }
    void drawFrame() override
    {
        const auto start = Clock::now();
        FrameSteps::drawFrame();
        drawMicros += microsSince(start);
    }
};

int noRetraceWait()
{
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // At least one frame, since the figures divide by this count; an argument that isn't a number
    // also gives 1.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    // SDL reads these when its subsystems start, so they are set before appInit. The last
    // argument, 0, keeps a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static TimedSteps steps;
    gameServices().frameSteps = &steps;
    installScriptBinding();
    // installScriptBinding comes first, as the wrapper takes the host found here. The wrapper is
    // built before the pointer is changed to it; the other way round it would forward to itself.
    static TimedScripts scripts(*eventServices().scriptHost);
    eventServices().scriptHost = &scripts;
    gameServices().verticalRetraceWait = noRetraceWait;

    TempDir dir;
    const std::string game = dir.write("demo.dat", testdata::writeGameSpec(testdata::demoGameSpec()));
    appInit();
    const GameFileChoice choice = splitGamePath(game);
    gameControl->setHomeDirectory(choice.directory);
    if (!steps.loadGame(choice.fileName) || !gameState.gameMode) {
        std::printf("the demo game did not load: %s\n", SDL_GetError());
        return 1;
    }
    afterLoadSetup();

    const auto start = Clock::now();
    SDL_Event event;
    for (int frame = 0; frame < frames; ++frame) {
        while (SDL_PollEvent(&event)) gameControl->HandleEvent(event);
        vekRunDueTimers();
        // Wipes what the poll loop left behind, so the frame event carries no old fields. It is
        // handed over directly, one per pass, so no tick paces the loop.
        event = SDL_Event{};
        event.type = SDL_USEREVENT;
        gameControl->HandleEvent(event);
    }
    const double total = microsSince(start);

    // On Linux ru_maxrss is in kilobytes and covers the process's whole life, loading included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto share = [&](double part) { return 100 * part / total; };
    std::printf("%d frames of the demo game in %.0f ms: %.0f frames per second, peak memory %ld KB\n", frames,
                total / 1000, frames / (total / 1e6), usage.ru_maxrss);
    std::printf("per frame %.1f us: actors %.1f%%, scripts %.1f%%, collisions %.1f%%, drawing %.1f%%, other %.1f%%\n",
                total / frames, share(actorMicros), share(scriptMicros), share(collisionMicros), share(drawMicros),
                share(total - actorMicros - scriptMicros - collisionMicros - drawMicros));
    appShutdown();
    return 0;
}
