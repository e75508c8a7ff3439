#include "runtime/world/path_route.h"

#include <algorithm>

std::unique_ptr<Path> pathFromRoute(const PathResult& route)
{
    const size_t points = route.keys.size();
    if (points < 2 || points > kEnvelopeFrameEnd) return nullptr;
    // At least one frame per point, so that every point keeps a key of its own.
    uint32_t frames = std::max<uint32_t>(route.frames > 0 ? uint32_t(route.frames) : 0, uint32_t(points));
    auto path = std::make_unique<Path>(vekString(), uint16_t(points), frames);
    for (const PathResult::Key& k : route.keys) path->AddPoint(k.x, k.y, 0);
    path->SpreadKeysByLength();
    return path;
}
