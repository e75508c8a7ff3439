// Scripts on SDL's dummy video driver:
// - a Draw Actor script run on 1,000 actors, as one frame's worth of
//   prepare, run and apply, in time per frame;
// - one call of a built-in against one call of a plain script function.
//   bench_scripts [frames]
#include "bench/timing.h"
#include "binding/binding_host.h"
#include "binding/script.h"
#include "binding/script_api.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame_steps.h"
#include "sprite/engine.h"

#include <SDL.h>
#include "bench/actor_world.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The caller owns the result and deletes it. A text that does not compile is reported on stderr,
// and the script object still comes back.
Script* compiled(const char* text)
{
    Script* s = new Script();
    s->text = vekString(text);
    if (!Script::Compile(s, false)) std::fprintf(stderr, "does not compile: %s\n", text);
    return s;
}

// Takes one sample per frame, each a pass of the same compiled script over all the actors, and
// prints the median.
void drawActorFrames(int actors, int frames)
{
    std::vector<Actor*> made;
    for (int i = 0; i < actors; ++i) {
        Actor* a = new Actor("ball", nullptr, ACTOR_TYPE_CANVAS, 8, 8, nullptr, true, -1);
        a->Register();
        // Rows of 600: actor 599 lands at (599, 0), actor 600 at (0, 1).
        a->SetPos(i % 600, (i / 600) % 400);
        made.push_back(a);
    }
    Script* draw = compiled("x = x + 1; if (x > 600) x = 0; y = y + yvelocity; r = 255 - frame % 255;");
    std::vector<double> perFrame;
    for (int f = 0; f < frames; ++f) {
        const bench::Clock::time_point start = bench::Clock::now();
        for (Actor* a : made) Script::Execute(draw, a, nullptr);
        perFrame.push_back(bench::microsSince(start));
    }
    std::printf("Draw Actor script, %d actors: %8.1f us per frame (median of %d)\n", actors, bench::median(perFrame),
                frames);
    delete draw;
    for (Actor* a : made) delete a;
}

// Runs the same loop with three different bodies and prints the time per turn; subtracting the
// first leaves what the call itself costs.
void callCost(Actor* actor, int calls)
{
    char text[200];
    // Only %d is filled in here; CALL stays in the text as the mark that each kind replaces below.
    std::snprintf(text, sizeof text, "int i; double s = 0; for (i = 0; i < %d; i++) s = s + CALL; textNumber = s;",
                  calls);
    const struct {
        const char* what;
        const char* call;
    } kinds[] = {{"loop alone", "1"}, {"built-in min(i, 2)", "min(i, 2)"}, {"script function", "plainMin(i, 2)"}};
    // Compiled ahead of the loop because the third kind's script calls it by name.
    compileText("double plainMin(double a, double b) { return b <= a ? b : a; }");
    // Zero means not measured yet, so the bare loop has to stay first in kinds to become the
    // baseline.
    double loop = 0;
    for (const auto& k : kinds) {
        std::string body = text;
        body.replace(body.find("CALL"), 4, k.call);
        Script* s = compiled(body.c_str());
        std::vector<double> runs;
        for (int r = 0; r < 5; ++r) {
            const bench::Clock::time_point start = bench::Clock::now();
            Script::Execute(s, actor, nullptr);
            // From microseconds for the whole loop to nanoseconds per turn: 5,000 us over 100,000
            // calls is 50 ns.
            runs.push_back(bench::microsSince(start) * 1000.0 / calls);
        }
        const double each = bench::median(runs);
        if (loop == 0) loop = each;
        std::printf("%-22s %7.1f ns per turn (%+.1f ns over the loop)\n", k.what, each, each - loop);
        delete s;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    FrameSteps steps;
    GameControl* game = bench::startActorWorld(steps);
    if (!game) return 1;
    // Set up before any script is compiled below; a failed registration ends the run with exit
    // code 1.
    installScriptBinding();
    if (!registerScriptApi()) return 1;
    gameState.gameMode = 1;
    drawActorFrames(1000, frames);
    Actor* one = new Actor("counter", nullptr, ACTOR_TYPE_CANVAS, 8, 8, nullptr, true, -1);
    one->Register();
    callCost(one, 100000);
    delete one;
    gameState.gameMode = 0;
    return 0;
}
