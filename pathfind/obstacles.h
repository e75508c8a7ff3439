// The obstacle boxes of a request: what the actor code hands over for each
// obstacle actor, and the refill of a finder's boxes when they changed.
//
// Positions are screen positions; the world root's screen position is
// subtracted, so boxes live in the same space as the request's start and
// goal. A box is centred on the position it is given.
#pragma once
#include "core/string.h"
#include "pathfind/geo_path_finder.h"
#include <vector>

struct ObstacleTile {
    double x, y;                       // the tile element's position
    double boundsWidth, boundsHeight;  // its image's bounding box: xmax - xmin, ymax - ymin
};

struct ObstacleActor {
    double x, y;                      // the actor's position
    double width, height;             // the actor's size
    bool tiled = false;               // a tile set: its boxes are its tiles' alone
    std::vector<ObstacleTile> tiles;  // a tile set's elements
};

// Refills the named finder's boxes from `actors` when any box differs from
// the last fill's (an obstacle moved, resized, came or went); an empty set
// always empties them. False when no finder could be had.
bool refreshObstacles(const vekString& finderName, double rootX, double rootY,
                      const std::vector<ObstacleActor>& actors);
