// The route search of GeoPathFinder.
//
// Positions are floats, path lengths (g) and estimates (h) doubles; the
// arithmetic between them is done in double and stored back as float. Every
// step takes one node from the open set and adds at most two (two walks, or
// one walk and one goal try), and the search stops after maxSearchSteps
// steps, so no search makes more than 2 × maxSearchSteps + 2 nodes and
// every search ends.
#include "pathfind/geo_path_finder.h"
#include "pathfind/segment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double nodeOffset = 0.01;   // nodes sit this far outside an outline
constexpr double cornerSnap = 0.001;  // a hit this near a corner is at the corner
constexpr double trimStart = 0.001;   // shortcuts start this far along
constexpr double trimEnd = 0.01;      // and end this far short
constexpr double fallbackReach = 100000.0;

Vec2 at(float x, float y)
{
    return {double(x), double(y)};
}
Vec2 at(const PathNode& n)
{
    return at(n.x, n.y);
}
Vec2 centre(const Box& b)
{
    return at(b.cx, b.cy);
}

// Corner k of the box widened by the mover: 0 (-,+), 1 (+,+), 2 (+,-), 3 (-,-).
Vec2 widenedCorner(const Box& b, float moverW, float moverH, int k)
{
    float hw = (b.w + moverW) / 2;
    float hh = (b.h + moverH) / 2;
    float x = (k == 0 || k == 3) ? b.cx - hw : b.cx + hw;
    float y = (k == 0 || k == 1) ? b.cy + hh : b.cy - hh;
    return at(x, y);
}

// p moved `by` away from c along the line from c through p.
Vec2 awayFrom(Vec2 c, Vec2 p, double by)
{
    return p + by * unit(p - c);
}

void place(PathNode& n, Vec2 p)
{
    n.x = float(p.x);
    n.y = float(p.y);
}

// The line of a tested segment, and the mover's half size.
struct SegmentLine {
    Vec2 p, d;
    double halfW, halfH;
    double length;  // |d|
};

// False only when the rectangle, widened by the mover, lies strictly to one
// side of the segment's line with a margin far above float rounding: then no
// box under it can be hit, and skipping it changes no answer.
bool MayMeetSegment(const RTreeRect& r, const void* context)
{
    const SegmentLine& s = *static_cast<const SegmentLine*>(context);
    double cx = (double(r.min[0]) + r.max[0]) / 2, hx = (double(r.max[0]) - r.min[0]) / 2 + s.halfW;
    double cy = (double(r.min[1]) + r.max[1]) / 2, hy = (double(r.max[1]) - r.min[1]) / 2 + s.halfH;
    // |d| × the centre's distance from the line, against |d| × the reach of
    // the rectangle's corners across it.
    double centreSide = s.d.x * (cy - s.p.y) - s.d.y * (cx - s.p.x);
    double reach = std::fabs(s.d.y) * hx + std::fabs(s.d.x) * hy;
    double scale = std::fabs(s.p.x) + std::fabs(s.p.y) + std::fabs(cx) + std::fabs(cy) + hx + hy;
    return std::fabs(centreSide) <= reach + (1e-3 + 1e-6 * scale) * s.length;
}

}  // namespace

int GeoPathFinder::CompareNodes(const PathNode& a, const PathNode& b)
{
    double fa = a.g + a.h;
    double fb = b.g + b.h;
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

bool GeoPathFinder::SweepBox(const Box& box, float px, float py, float dx, float dy, Hit& hit) const
{
    Box widened = box;
    widened.w = box.w + moverWidth;
    widened.h = box.h + moverHeight;
    if (!Box::Touches(widened, Box::FromRect(px, py, dx, dy))) return false;
    Vec2 p = at(px, py), d = at(dx, dy);
    Vec2 corner[4];
    for (int k = 0; k < 4; ++k) corner[k] = widenedCorner(box, moverWidth, moverHeight, k);
    double nearest = INFINITY;
    Vec2 best{0, 0};
    int contact = -1;
    for (int k = 0; k < 4; ++k) {
        Vec2 x;
        if (!segmentIntersection(p, d, corner[k], corner[(k + 1) % 4] - corner[k], x)) continue;
        double dist = length(x - p);
        if (dist < nearest) {
            nearest = dist;
            best = x;
            contact = k + 4;
        }
    }
    if (contact < 0) return false;
    for (int k = 0; k < 4; ++k)
        if (length(best - corner[k]) <= cornerSnap) contact = k;
    hit.x = float(best.x);
    hit.y = float(best.y);
    hit.contact = contact;
    return true;
}

// One blocker query. Boxes are swept in tree order as the tree reports
// them; once a hit is known, branches that cannot hold a strictly nearer one
// are skipped (with the same margin as MayMeetSegment), which changes no
// answer. `firstHit` stops at any hit, for tests that only ask "blocked?".
struct GeoPathFinder::BlockerSearch {
    const GeoPathFinder* finder;
    SegmentLine line;
    const Box* skip;
    bool firstHit;
    bool found = false;
    Hit best;
    double nearest = INFINITY;
    RTreeRect reach{};  // where a nearer hit could still lie, widened by the mover
};

bool GeoPathFinder::VisitBlocker(Box* box, void* context)
{
    BlockerSearch& q = *static_cast<BlockerSearch*>(context);
    if (box == q.skip) return true;
    Hit h;
    const SegmentLine& l = q.line;
    if (!q.finder->SweepBox(*box, float(l.p.x), float(l.p.y), float(l.d.x), float(l.d.y), h)) return true;
    double dist = length(at(h.x, h.y) - l.p);
    if (!(dist < q.nearest)) return true;
    q.nearest = dist;
    q.best = h;
    q.best.box = box;
    q.found = true;
    double mx = l.halfW + 1e-3 + 1e-6 * (std::fabs(l.p.x) + std::fabs(h.x));
    double my = l.halfH + 1e-3 + 1e-6 * (std::fabs(l.p.y) + std::fabs(h.y));
    q.reach = {{float(std::fmin(l.p.x, double(h.x)) - mx), float(std::fmin(l.p.y, double(h.y)) - my)},
               {float(std::fmax(l.p.x, double(h.x)) + mx), float(std::fmax(l.p.y, double(h.y)) + my)}};
    return !q.firstHit;
}

bool GeoPathFinder::MayHoldBlocker(const RTreeRect& rect, const void* context)
{
    const BlockerSearch& q = *static_cast<const BlockerSearch*>(context);
    return (!q.found || rectsOverlap(rect, q.reach)) && MayMeetSegment(rect, &q.line);
}

bool GeoPathFinder::FindBlocker(float qx, float qy, float tx, float ty, const Box* skip, Hit& hit, bool firstHit) const
{
    Box span = Box::FromRect(qx, qy, tx - qx, ty - qy);
    span.w += moverWidth;
    span.h += moverHeight;
    BlockerSearch q;
    q.finder = this;
    Vec2 d = at(tx - qx, ty - qy);
    q.line = {at(qx, qy), d, moverWidth / 2.0, moverHeight / 2.0, length(d)};
    q.skip = skip;
    q.firstHit = firstHit;
    tree.SearchWhere(span.Rect(), MayHoldBlocker, &q, VisitBlocker, &q);
    if (q.found) hit = q.best;
    return q.found;
}

bool GeoPathFinder::CheckSegment(float ax, float ay, float bx, float by) const
{
    Vec2 a = at(ax, ay), b = at(bx, by);
    Vec2 from = a + trimStart * unit(b - a);
    Hit hit;
    return FindBlocker(float(from.x), float(from.y), bx, by, nullptr, hit, true);
}

void GeoPathFinder::AddNode(PathNode node)
{
    node.index = nodeCount++;
    nodes.push_back(node);
    openSet.Insert(node);
}

bool GeoPathFinder::ExpandTowardGoal(const PathNode& q)
{
    Vec2 goal = at(goalX, goalY);
    Hit hit;
    if (FindBlocker(q.x, q.y, goalX, goalY, q.mask == 8 ? nullptr : q.box, hit)) {
        PathNode n;
        Vec2 h = at(hit.x, hit.y);
        place(n, awayFrom(centre(*hit.box), h, nodeOffset));
        n.box = hit.box;
        n.contact = uint8_t(hit.contact);
        n.g = q.g + length(h - at(q));
        n.h = length(at(n) - goal);
        n.parent = q.index;
        n.mask = 3;
        AddNode(n);
        return false;
    }
    PathNode n;
    n.x = goalX;
    n.y = goalY;
    n.g = q.g + length(goal - at(q));
    n.h = 0;
    n.parent = q.index;
    n.mask = 8;
    AddNode(n);
    current = nodes.back();
    return true;
}

void GeoPathFinder::WalkCorners(const PathNode& q, bool forward)
{
    if (!q.box) return;
    Box& box = *q.box;
    int k = q.contact;
    int target = k >= 4 ? (forward ? (k - 3) % 4 : k - 4) : (forward ? (k + 1) % 4 : (k + 3) % 4);
    Vec2 c = centre(box);
    Vec2 t = awayFrom(c, widenedCorner(box, moverWidth, moverHeight, target), nodeOffset);
    Vec2 goal = at(goalX, goalY);
    PathNode n;
    n.parent = q.index;
    Hit hit;
    if (FindBlocker(q.x, q.y, float(t.x), float(t.y), &box, hit)) {
        Vec2 h = at(hit.x, hit.y);
        static const Vec2 edgeOut[4] = {{0, nodeOffset}, {nodeOffset, 0}, {0, -nodeOffset}, {-nodeOffset, 0}};
        place(n, hit.contact >= 4 ? h + edgeOut[hit.contact - 4] : awayFrom(centre(*hit.box), h, nodeOffset));
        n.box = hit.box;
        n.contact = uint8_t(hit.contact);
        n.g = q.g + length(h - at(q));
        n.h = length(goal - h);
        n.mask = forward ? 1 : 2;
        AddNode(n);
        return;
    }
    t = at(float(t.x), float(t.y));
    place(n, awayFrom(c, t, nodeOffset));
    n.box = &box;
    n.contact = uint8_t(target);
    n.g = q.g + length(t - at(q));
    n.h = length(goal - at(n));
    n.mask = forward ? 5 : 6;
    int32_t& known = box.cornerNode[target];
    if (known != -1 && nodes[size_t(known)].g <= n.g) return;
    AddNode(n);
    known = nodeCount - 1;
}

void GeoPathFinder::TakeFallback()
{
    Vec2 goal = at(goalX, goalY);
    double best = fallbackReach;
    bool found = false;
    PathNode candidate;
    for (int32_t i = 0; i < nodeCount; ++i) {
        const PathNode& n = nodes[size_t(i)];
        if (n.parent == -1) continue;
        const PathNode& p = nodes[size_t(n.parent)];
        Vec2 seg = at(n) - at(p);
        Vec2 x;
        bool meets = false;
        if (length(seg) > 0) {
            // The perpendicular from the goal toward the segment's line.
            Vec2 normal = unit({-seg.y, seg.x});
            double side = seg.x * (goal.y - p.y) - seg.y * (goal.x - p.x);
            if (side > 0) normal = -1.0 * normal;
            meets = segmentIntersection(goal, fallbackReach * normal, at(p), seg, x);
        }
        if (meets) {
            double dist = length(x - goal);
            if (dist >= best) continue;
            best = dist;
            candidate = PathNode();
            place(candidate, x);
            candidate.index = nodeCount;
            candidate.g = p.g + length(x - at(p));
            candidate.h = dist;
            candidate.parent = p.index;
            candidate.mask = 0;
            found = true;
        } else if (n.h < best) {
            best = n.h;
            candidate = n;
            found = true;
        }
    }
    if (found) current = candidate;
}

bool GeoPathFinder::Search(std::vector<PathPoint>& points, float sx, float sy, float gx, float gy)
{
    if (boxesAltered) MergeBoxes();
    points.clear();
    openSet.Clear();
    nodes.clear();
    nodeCount = 0;
    steps = 0;
    startX = sx;
    startY = sy;
    goalX = gx;
    goalY = gy;

    PathNode start;
    start.x = sx;
    start.y = sy;
    start.h = length(at(gx, gy) - at(sx, sy));
    nodes.push_back(start);
    current = start;
    nodeCount = 1;
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next())
        for (int32_t& corner : (*it)->cornerNode) corner = -1;

    while (!(current.x == goalX && current.y == goalY)) {
        const PathNode q = current;
        bool arrived = false;
        if (q.mask & 8) arrived = ExpandTowardGoal(q);
        if (q.mask & 1) WalkCorners(q, true);
        if (q.mask & 2) WalkCorners(q, false);
        if (!arrived && (q.mask & 4) && q.box) {
            float bx = q.box->cx, by = q.box->cy;
            bool between = (goalY < q.y && q.y < by) || (by < q.y && q.y < goalY) || (bx < q.x && q.x < goalX) ||
                           (goalX < q.x && q.x < bx);
            if (between) arrived = ExpandTowardGoal(q);
        }
        if (arrived) break;
        if (openSet.Empty()) {
            TakeFallback();
            break;
        }
        current = openSet.ExtractMin();
        if (++steps >= maxSearchSteps) break;
    }

    RouteBack(points);
    return true;
}

void GeoPathFinder::RouteBack(std::vector<PathPoint>& points) const
{
    // Parents always have smaller indexes, so the walk ends at the start.
    PathNode n = current;
    for (;;) {
        points.push_back({n.x, n.y});
        if (n.parent < 0 || n.parent >= nodeCount) break;
        n = nodes[size_t(n.parent)];
    }
}

void GeoPathFinder::GetPath(std::vector<PathPoint>& points)
{
    std::vector<PathPoint> f;
    RouteBack(f);
    std::reverse(f.begin(), f.end());

    points.clear();
    auto append = [&points](const PathPoint& p) {
        if (points.empty() || !(points.back() == p)) points.push_back(p);
    };
    size_t last = f.size() - 1;
    size_t pos = 0;
    while (pos < last) {
        append(f[pos]);
        size_t next = pos + 1;
        for (size_t s = last; s >= pos + 2; --s) {
            Vec2 a = at(f[pos].x, f[pos].y), b = at(f[s].x, f[s].y);
            Vec2 u = unit(b - a);
            Vec2 from = a + trimStart * u, to = b - trimEnd * u;
            if (!CheckSegment(float(from.x), float(from.y), float(to.x), float(to.y))) {
                append(f[s]);
                next = s;
                break;
            }
        }
        pos = next;
    }
    append(f[last]);
}
