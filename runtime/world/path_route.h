// The path of a MoveTo: the route that path finding found, as a Path the
// actor follows.
#pragma once
#include "pathfind/path_requests.h"
#include "runtime/data/path.h"
#include <memory>

// A path with an empty name, one key per route point (tension 0) spread
// over the route's frames by length along the curve. Null for a route of
// fewer than two points, or of more points than a path has frames for.
std::unique_ptr<Path> pathFromRoute(const PathResult& route);
