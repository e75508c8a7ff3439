// What the program frame and the frame tick ask of the parts of the game
// that live elsewhere: the loader and game mode, the sprite engine, the world
// root, path finding, the actor messages, the actors, collisions, regions,
// the cursor and drawing. Each call stands for one step, in the order the
// frame takes them. The actor steps run the actors' own code; the parts
// that own the other steps fill them in, and until then they do nothing.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

struct stCursor;

class FrameCollaborators {
public:
    virtual ~FrameCollaborators() = default;

    // Start-up, loading and shutdown.
    virtual void createSpriteEngine(SDL_Surface*) {}
    // The world root, once the engine exists.
    virtual void createAxis();
    // Finds and loads the game (home directory already set). Finding no game
    // file at all is a success: the player then runs without a game.
    virtual bool loadGame(const std::string&) { return true; }
    virtual bool setGameMode(bool) { return true; }
    virtual void deleteSpriteEngine() {}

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
    virtual void drawFrame() {}
    virtual void restoreLostSurfaces() {}

    // The common end of every handled event: the transform walk of the
    // sprite engine's tree when it needs one.
    virtual void walkTreeIfNeeded() {}
};

// The collaborators in use; a set of do-nothing steps until others are set.
FrameCollaborators& frameCollaborators();
// Null puts the do-nothing steps back.
void setFrameCollaborators(FrameCollaborators* collaborators);
