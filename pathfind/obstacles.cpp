#include "pathfind/obstacles.h"

#include "core/globals.h"

#include <limits>

double obstacleSignature(double rootX, double rootY, const std::vector<ObstacleActor>& actors)
{
    double sum = 0;
    for (const ObstacleActor& a : actors) sum += (a.x - rootX) + (a.y - rootY);
    return sum;
}

void AddActorObstacles(GeoPathFinder& finder, double rootX, double rootY, const ObstacleActor& actor)
{
    auto add = [&finder](double x, double y, double w, double h) {
        finder.AddBox(Box::Centred(float(x), float(y), float(w), float(h)));
    };
    if (!actor.tiled) {
        add(actor.x - rootX, actor.y - rootY, actor.width, actor.height);
        return;
    }
    for (const ObstacleTile& t : actor.tiles) add(t.x - rootX, t.y - rootY, t.boundsWidth + 1, t.boundsHeight + 1);
}

bool refreshObstacles(const vekString& finderName, double rootX, double rootY, const std::vector<ObstacleActor>& actors)
{
    GeoPathFinder::Lease finder = GeoPathFinder::GetOrCreate(finderName);
    if (!finder) return false;
    // Only this (the main) thread reads or writes the signature.
    // No actors sum to 0, as do actors whose offsets cancel: the empty set
    // takes NaN instead, so that neither ever passes for the other.
    double signature =
        actors.empty() ? std::numeric_limits<double>::quiet_NaN() : obstacleSignature(rootX, rootY, actors);
    if (signature == finder->signature) return true;
    MuteEx hold(finder->Mutex());
    finder->signature = signature;
    finder->RemoveAllBoxes();
    for (const ObstacleActor& a : actors) AddActorObstacles(*finder, rootX, rootY, a);
    return true;
}
