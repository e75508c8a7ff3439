#include "pathfind/obstacles.h"

#include "core/globals.h"

namespace {

// One box for an actor, or one per tile of a tile set (the bounding box's
// extent + 1 each way: as many pixels as the box spans; none for a set
// without tiles).
void appendActorBoxes(std::vector<Box>& boxes, double rootX, double rootY, const ObstacleActor& actor)
{
    auto add = [&boxes](double x, double y, double w, double h) {
        boxes.push_back(Box::Centred(float(x), float(y), float(w), float(h)));
    };
    if (!actor.tiled) {
        add(actor.x - rootX, actor.y - rootY, actor.width, actor.height);
        return;
    }
    for (const ObstacleTile& t : actor.tiles) add(t.x - rootX, t.y - rootY, t.boundsWidth + 1, t.boundsHeight + 1);
}

bool sameShapes(const std::vector<Box>& a, const std::vector<Box>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].cx != b[i].cx || a[i].cy != b[i].cy || a[i].w != b[i].w || a[i].h != b[i].h) return false;
    return true;
}

}  // namespace

bool refreshObstacles(const vekString& finderName, double rootX, double rootY, const std::vector<ObstacleActor>& actors)
{
    GeoPathFinder::Lease finder = GeoPathFinder::GetOrCreate(finderName);
    if (!finder) return false;
    // Only this (the main) thread reads or writes the last fill. The boxes
    // are current only when every box would be the same: an obstacle gone,
    // come or resized refills them, whatever its offsets add up to.
    std::vector<Box> boxes;
    for (const ObstacleActor& a : actors) appendActorBoxes(boxes, rootX, rootY, a);
    if (finder->filled && sameShapes(boxes, finder->lastFill)) return true;
    MuteEx hold(finder->Mutex());
    finder->filled = true;
    finder->lastFill = boxes;
    finder->RemoveAllBoxes();
    for (const Box& b : boxes) finder->AddBox(b);
    return true;
}
