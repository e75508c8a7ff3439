// Frame steps that write down every step the frame asks of them.
#pragma once
#include "runtime/game/program_frame_steps.h"

#include <functional>
#include <string>
#include <vector>

// Most overrides append their own name to steps, so a test can check the order in which a frame
// runs them. The zoom and view queries add no entry and answer from fields the test sets
// beforehand. Moving the world root also keeps the coordinates, where a later move overwrites an
// earlier one.
class RecordingFrameSteps : public FrameSteps {
public:
    std::vector<std::string> steps;
    bool hasView = false;
    int32_t viewX = 0, viewY = 0;
    int32_t rootX = 0, rootY = 0;
    double zoom = 1.0;
    std::function<void()> onDraw;

    void destroyPathFinders() override { steps.push_back("destroyPathFinders"); }
    void releaseMessagePool() override { steps.push_back("releaseMessagePool"); }
    void deleteParkedActors(bool force) override
    {
        // The forced call gets its own text, so a test can tell the two apart.
        steps.push_back(force ? "deleteParkedActors(force)" : "deleteParkedActors");
    }
    void processActorMessages() override { steps.push_back("processActorMessages"); }
    void fireHeldKeysAll() override { steps.push_back("fireHeldKeysAll"); }
    void updateActorFrames() override { steps.push_back("updateActorFrames"); }
    double worldRootZoom() override { return zoom; }
    void processCollisions() override { steps.push_back("processCollisions"); }
    bool viewPosition(int32_t& x, int32_t& y) override
    {
        // The coordinates are written even when hasView is false, so a caller has to go by the
        // result.
        x = viewX;
        y = viewY;
        return hasView;
    }
    void moveWorldRoot(int32_t x, int32_t y) override
    {
        steps.push_back("moveWorldRoot");
        rootX = x;
        rootY = y;
    }
    void saveAnteriorPositions() override { steps.push_back("saveAnteriorPositions"); }
    const stCursor* hoveredCursor() override
    {
        steps.push_back("hoveredCursor");
        return nullptr;
    }
    void updateRegions() override { steps.push_back("updateRegions"); }
    void fireViewCreateEvent() override { steps.push_back("fireViewCreateEvent"); }
    void drawFrame() override
    {
        steps.push_back("drawFrame");
        // The hook runs once "drawFrame" is listed, so steps it causes come after that entry.
        if (onDraw) onDraw();
    }
    void restoreLostSurfaces() override { steps.push_back("restoreLostSurfaces"); }
    void walkTreeIfNeeded() override { steps.push_back("walkTreeIfNeeded"); }
};
