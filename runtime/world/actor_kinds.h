// The kinds of actor besides the plain run-time clone: ActorEdit (every
// actor defined in the game data, and the view), Axis (the world root, under
// which every actor hangs) and the activation-events frame embedded in it.
//
// An ActorEdit takes keys, timers, collisions and mouse enter/leave only in
// a packed game while alive, its mouse releases, animation and path events
// only in game mode, and outside game mode a press drags it. Neither the
// world root nor its frame takes a press. The
// embedded ActivationEventsCanvas is a member of the world root: nothing
// but the world root's destructor may delete it.
#pragma once
#include "runtime/world/actor.h"

class ActorEdit : public Actor {
public:
    ActorEdit(const vekString& name, Actor* parent, bool isView, int32_t type, int32_t width, int32_t height);

    const stCursor* GetCursor() override;
};

class ActivationEventsCanvas : public Actor {
public:
    ActivationEventsCanvas();
    ~ActivationEventsCanvas() override;

    bool HitTest(int32_t x, int32_t y) override;
    const char* GetTip() override;

    uint8_t colours[2][4] = {{0, 255, 0, 255}, {32, 60, 255, 255}};
};

class Axis : public Actor {
public:
    // Needs the sprite engine; registers itself as the world root.
    Axis();
    ~Axis() override;

    const stCursor* GetCursor() override;
    const char* GetTip() override;

    void SetScreenSize(int32_t width, int32_t height);
    void SetZoom(double zoom);
    void SnapToGrid(int32_t& x, int32_t& y) const;
    ActivationEventsCanvas* EventsCanvas() const { return eventsCanvas.get(); }

    double zoom = 1.0;
    uint8_t backgroundColour[4] = {255, 255, 255, 255};
    uint8_t gridColour[4] = {200, 200, 200, 255};
    int32_t windowWidth = 0, gameWidth = 0, windowHeight = 0, gameHeight = 0;
    uint8_t furtherColours[2][4] = {{100, 100, 100, 255}, {150, 150, 150, 255}};
    uint8_t gridShown = 0, snapToGrid = 1;
    int32_t gridWidth = 20, gridHeight = 20;

private:
    std::unique_ptr<ActivationEventsCanvas> eventsCanvas;
};

// The world root as an actor, or null.
Actor* worldRootActor();
