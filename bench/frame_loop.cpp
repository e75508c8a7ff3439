// The main loop at a game's frame rate (60 by default) on SDL's dummy video
// driver: how soon the first frame follows the end of loading, the rate
// frames are delivered at against the rate the frame interval sets, and how
// regularly they are handled (interval mean, spread and extremes), with
// nothing to draw, while game timers run beside them. Run it once on an idle
// machine and once with every core busy.
//   bench_frame_loop [seconds] [timers] [frame rate]
#include "platform/timers.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame.h"
#include "runtime/game/program_frame_steps.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class FrameTimes : public FrameSteps {
public:
    std::vector<Clock::time_point> frames;
    void drawFrame() override { frames.push_back(Clock::now()); }
};

long timerCalls = 0;

// Intervals of 5 to 24 ms, so the timers fall due at scattered moments.
Uint32 countCall(Uint32 interval, void*)
{
    ++timerCalls;
    return interval;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int timers = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    const int rate = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    FrameTimes times;
    times.frames.reserve(static_cast<size_t>(seconds) * 200);
    gameServices().frameSteps = &times;
    auto* game = new GameControl();
    gameState.gameMode = 1;
    gameState.frameRate = static_cast<uint16_t>(rate);
    frameInterval = frameIntervalFor(gameState.frameRate);
    for (int i = 0; i < timers; ++i) vekAddTimer(Uint32(5 + i % 20), countCall, nullptr);
    // As in the player: game mode starts the thread while the game loads,
    // and ticks are allowed once the rest of the game is read.
    startFrameTickThread();
    SDL_Delay(10);
    const auto loaded = Clock::now();
    afterLoadSetup();

    const auto end = Clock::now() + std::chrono::seconds(seconds);
    SDL_Event event;
    while (Clock::now() < end && waitEventOrTick(event)) game->HandleEvent(event);
    stopFrameTickThread();

    std::vector<double> intervals;
    for (size_t i = 1; i < times.frames.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(times.frames[i] - times.frames[i - 1]).count());
    if (intervals.empty()) {
        std::printf("no frames\n");
        return 1;
    }
    double sum = 0, squares = 0;
    for (double d : intervals) sum += d;
    const double mean = sum / intervals.size();
    for (double d : intervals) squares += (d - mean) * (d - mean);
    const double span = std::chrono::duration<double>(times.frames.back() - times.frames.front()).count();
    const double delivered = intervals.size() / span;
    const double paced = 1000.0 / frameInterval.load();
    std::printf("first frame %.3f ms after loading\n",
                std::chrono::duration<double, std::milli>(times.frames.front() - loaded).count());
    std::printf(
        "frames %zu in %d s: %.2f per second, paced %.2f (interval %d ms, %+.2f %%), %d timers called %ld times\n",
        times.frames.size(), seconds, delivered, paced, frameInterval.load(), 100.0 * (delivered / paced - 1), timers,
        timerCalls);
    std::printf("handled every %.3f ms, spread %.3f ms, min %.3f ms, max %.3f ms\n", mean,
                std::sqrt(squares / intervals.size()), *std::min_element(intervals.begin(), intervals.end()),
                *std::max_element(intervals.begin(), intervals.end()));
    delete game;
    SDL_Quit();
    return 0;
}
