// Measures the action paths taken every frame and on every key press: one
// key press dispatched once per clone (5,000 clones, one built-in action
// each, run on bodies that do nothing), Draw Actor for 500 actors with two
// records each, and a pass over 1,000 actor timers of 10 ms that are all
// due. Actor-name resolution and the bodies themselves are not in these
// figures.
#include "core/reader_settings.h"
#include "platform/clock.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_definition.h"
#include "runtime/events/game_timers.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <class F> void measure(const char* what, int rounds, int perRound, F&& body)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) body();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %8.1f ns\n", what, ns / (double(rounds) * perRound));
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A table of version 9 (plain strings, raw records): one record per event.
Action* tableOf(const char* name, const std::vector<uint32_t>& events)
{
    std::vector<uint8_t> bytes;
    put16(bytes, uint32_t(std::strlen(name)));
    bytes.insert(bytes.end(), name, name + std::strlen(name));
    put16(bytes, uint32_t(events.size()));
    put16(bytes, 672);
    for (uint32_t event : events) {
        std::vector<uint8_t> record(672, 0);
        record[0] = ACTION_CHANGE_ANIMATION;
        record[36] = uint8_t(event);
        record[40] = 273 & 0xFF;
        record[41] = 273 >> 8;
        record[604] = 2;
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.push_back(0);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, 9);
    SDL_RWclose(rw);
    return table;
}

Uint32 rawNow = 0;
Uint32 fakeRaw()
{
    return rawNow;
}

struct QuietOwner : GameTimerOwner {
    bool IsActive(uint32_t) override { return true; }
    uint32_t OnTimer(uint32_t, VekTimerID) override { return 10; }
    void TimerEnded(uint32_t, VekTimerID) override {}
};

}  // namespace

int main()
{
    gameDataVersion = 9;
    dataFileMinorVersion = 0;
    dataStringsStored = false;
    scrambledStrings = false;

    Action* keys = tableOf("Hero", {EVENT_KEY_DOWN});
    GlMap<SDLKey, char, GlNumberHash<SDLKey>> held;
    std::vector<uint16_t> recent(12, 0);
    const stKeyboardState keyboard{&held, &recent};
    uint32_t serials = 0;
    measure("key press, per clone (one action)", 200, 5000, [&] {
        const uint32_t serial = ++serials;
        for (int clone = 0; clone < 5000; ++clone) Action::OnKeyDown(keys, nullptr, 273, 0, serial, keyboard);
    });

    Action* draw = tableOf("Drawn", {EVENT_DRAW_ACTOR, EVENT_DRAW_ACTOR});
    measure("Draw Actor, per actor (two actions)", 2000, 500, [&] {
        for (int actor = 0; actor < 500; ++actor) Action::OnAnimation(draw, nullptr, ++serials);
    });

    QuietOwner owner;
    eventServices().gameTimerOwner = &owner;
    setRawClock(fakeRaw);
    gameState.realFrameRate = 1000;
    std::vector<VekTimerID> timers;
    for (uint32_t actor = 1; actor <= 1000; ++actor) timers.push_back(addGameTimer(actor, 10, kTimerForever, 2, 0));
    measure("timer pass, per due timer (1,000 due)", 200, 1000, [&] {
        rawNow += 10;
        // A pass stops early only when the list changes; none does here.
        vekRunDueTimers();
    });
    for (VekTimerID id : timers) removeGameTimer(id);
    setRawClock(nullptr);
    Action::DeleteAll();
    return 0;
}
