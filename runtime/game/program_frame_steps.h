// What the program frame and the frame tick ask of the parts of the game
// that live elsewhere: the loader, the world root, path finding, the actor
// messages, the actors, collisions, regions, the cursor and drawing. Each
// call stands for one step, in the order the frame takes them, and does the
// real work (only the walk after a handled event has no owner yet and does
// nothing). The steps stay virtual because tests put stand-ins for them: a
// recording shows the order the frame tick and the memory purge must keep
// (tests/runtime/recording_frame_steps.h), a failing or quitting loader
// drives the exit codes (tests/app/exit_code_test.cpp), and the benchmarks
// time the actor, collision and drawing steps. The steps in use are
// gameServices().frameSteps.
#pragma once
#include "runtime/game/game_services.h"
#include <cstdint>
#include <string>

struct stCursor;

class FrameSteps {
public:
    virtual ~FrameSteps() = default;

    // Start-up and loading.
    // The world root, once the engine exists.
    virtual void createAxis();
    // Finds and loads the game (home directory already set). Finding no game
    // file at all is a success: the player then runs without a game.
    virtual bool loadGame(const std::string& fileName);

    // The game's part of the memory purge (main thread only).
    // Path finders no request holds.
    virtual void destroyPathFinders();
    virtual void releaseMessagePool();
    // Deletes parked destroyed actors that waited long enough; all of them with force.
    virtual void deleteParkedActors(bool force);

    // The frame tick.
    // Applies the deferred actor messages.
    virtual void processActorMessages();
    virtual void fireHeldKeysAll();
    // UpdateActorFrame for every clone of every name.
    virtual void updateActorFrames();
    virtual double worldRootZoom();
    virtual void processCollisions();
    // The view actor's image position in world coordinates, fixed point;
    // false when there is no view actor.
    virtual bool viewPosition(int32_t& x, int32_t& y);
    // Moves the world root's image to (x, y), fixed point.
    virtual void moveWorldRoot(int32_t x, int32_t y);
    virtual void saveAnteriorPositions();
    // The cursor record of the hovered actor when it may receive input,
    // else null (the system cursor).
    virtual const stCursor* hoveredCursor();
    // Regions load and unload their actors as the view moves.
    virtual void updateRegions();
    // Fires the view actor's Create Actor event when it is still pending.
    virtual void fireViewCreateEvent();
    virtual void drawFrame();
    virtual void restoreLostSurfaces();

    // The common end of every handled event: the transform walk of the
    // sprite engine's tree when it needs one.
    virtual void walkTreeIfNeeded();
};
