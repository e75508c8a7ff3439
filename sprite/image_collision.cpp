// Collision between images: overlap counts on the images' collision maps
// (or their boxes), repetitions of repeating sprites, and the normals read
// from counts at neighbouring positions.
//
// Every map's origin is its image's bounds' top-left corner. The counts run
// on 32-bit words of the maps and stay inside each map, so a map smaller
// than its image's bounds counts only the pixels it has.
#include <algorithm>
#include <climits>
#include "sprite/engine.h"
#include "sprite/hit_mask.h"
#include "sprite/image.h"
#include "sprite/resource.h"
#include "sprite/sprite.h"

namespace {

// A sprite, a canvas or a box-only image; sprite is the image as a sprite.
bool canCollide(KrImage* image, KrSprite* sprite)
{
    return sprite || image->IsBoxOnly() || image->ToCanvas();
}

bool repeats(KrSprite* sprite)
{
    return sprite && sprite->Infinite() != KrSprite::INFINITE_NONE;
}

// A sprite's map is read without asking its resource.
KrHitMask* collisionMap(KrImage* image)
{
    if (KrSprite* sprite = image->ToSprite()) return sprite->CollisionMap();
    KrResource* r = image->Resource();
    return r ? r->GetCollisionMap(image) : nullptr;
}

int32_t clamp32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

}  // namespace

// While it lives, each sprite of a pair has its bounds cut to its frame at
// its transform (not widened to the window), and the other image is moved
// by whole frame periods of the repeating sprite so that it lies over the
// sprite's first repetition. Both images get their own bounds back at the end.
class AdjustInfiniteBounds {
public:
    AdjustInfiniteBounds(KrSprite* infinite, KrImage* other)
        : infinite(infinite), other(other), infiniteBounds(infinite->bounds), otherBounds(other->bounds)
    {
        for (KrImage* image : {static_cast<KrImage*>(infinite), other})
            if (KrSprite* s = image->ToSprite()) s->QueryBoundingBox(&image->bounds);
        KrRect& b = other->bounds;
        int32_t ox, oy;
        infinite->ScreenToObject(b.xmin, b.ymin, &ox, &oy);
        const int px = krFixedToPixel(ox), py = krFixedToPixel(oy);
        int wx = px, wy = py;
        infinite->WrapHitPoint(&wx, &wy);
        // The wrap is in object pixels; the move is the same shift on screen.
        int32_t sx0, sy0, sx1, sy1;
        infinite->ObjectToScreen(px, py, &sx0, &sy0);
        infinite->ObjectToScreen(wx, wy, &sx1, &sy1);
        const int64_t dx = krFixedToPixel(sx1) - int64_t(krFixedToPixel(sx0));
        const int64_t dy = krFixedToPixel(sy1) - int64_t(krFixedToPixel(sy0));
        b = KrRect(clamp32(b.xmin + dx), clamp32(b.ymin + dy), clamp32(b.xmax + dx), clamp32(b.ymax + dy));
        // The bounds round the sprite's position where the wrap truncates
        // it: at a fractional position a corner on the first column of a
        // repetition wraps to the last column of the one before, and the
        // image would start just past the first repetition. It goes back by
        // one repetition then, so that counting from the first meets it.
        const bool alongX = infinite->Infinite() == KrSprite::INFINITE_X;
        const KrRect& ib = infinite->bounds;
        int32_t& lo = alongX ? b.xmin : b.ymin;
        int32_t& hi = alongX ? b.xmax : b.ymax;
        const int32_t firstLo = alongX ? ib.xmin : ib.ymin, firstHi = alongX ? ib.xmax : ib.ymax;
        if (lo > firstHi) {
            const int64_t period = int64_t(firstHi) - firstLo + 1;
            lo = clamp32(lo - period);
            hi = clamp32(hi - period);
        }
    }
    ~AdjustInfiniteBounds()
    {
        infinite->bounds = infiniteBounds;
        other->bounds = otherBounds;
    }
    AdjustInfiniteBounds(const AdjustInfiniteBounds&) = delete;
    AdjustInfiniteBounds& operator=(const AdjustInfiniteBounds&) = delete;

    // Steps the repeating sprite's bounds along its axis, one repetition at a
    // time, while they meet the other image along that axis, and adds the
    // count at each step.
    int64_t CountRepetitions(KrImage* p, KrImage* q, int enough)
    {
        const bool alongX = infinite->Infinite() == KrSprite::INFINITE_X;
        KrRect& b = infinite->bounds;
        int32_t& lo = alongX ? b.xmin : b.ymin;
        int32_t& hi = alongX ? b.xmax : b.ymax;
        const KrRect o = other->bounds;
        const int32_t otherLo = alongX ? o.xmin : o.ymin, otherHi = alongX ? o.xmax : o.ymax;
        const int64_t period = int64_t(hi) - lo + 1;
        int64_t total = 0;
        if (period <= 0) return 0;
        while (total < enough && hi >= otherLo && otherHi >= lo) {
            total += KrImage::CollisionMapOverlap(p, q, int(enough - total));
            if (hi + period > INT32_MAX) break;
            lo = int32_t(lo + period);
            hi = int32_t(hi + period);
        }
        return total;
    }

private:
    KrSprite* infinite;
    KrImage* other;
    KrRect infiniteBounds, otherBounds;
};

// Each test only gives 0 or goes on, so the cheapest (the bounds) comes first.
int KrImage::CollisionCountUpTo(KrImage* p, KrImage* q, int enough)
{
    if (!p || !q) return 0;
    p->CatchUp();
    q->CatchUp();
    if (!p->bounds.Intersect(q->bounds)) return 0;
    KrSprite* ps = p->ToSprite();
    KrSprite* qs = q->ToSprite();
    if (!canCollide(p, ps) || !canCollide(q, qs)) return 0;
    if (!q->IsVisibleInTree() || !p->IsVisibleInTree()) return 0;
    if (p->compositeColor.Alpha() == 0 || q->compositeColor.Alpha() == 0) return 0;
    if (!repeats(ps) && !repeats(qs)) return CollisionMapOverlap(p, q, enough);
    KrSprite* infinite = repeats(qs) ? qs : ps;
    // A sprite repeating along both axes never collides.
    if (infinite->Infinite() == KrSprite::INFINITE_XY) return 0;
    AdjustInfiniteBounds adjust(infinite, infinite == q ? p : q);
    return clamp32(adjust.CountRepetitions(p, q, enough));
}

int KrImage::CollisionMapOverlap(KrImage* a, KrImage* b, int enough)
{
    a->CatchUp();
    b->CatchUp();
    KrImage* left = b->bounds.xmin < a->bounds.xmin ? b : a;
    KrImage* right = left == a ? b : a;
    KrRect overlap = a->bounds;
    intersectRect(overlap, b->bounds);
    if (overlap.IsEmpty()) return 0;
    if (left->IsBoxOnly() && right->IsBoxOnly())
        return clamp32((int64_t(overlap.xmax) - overlap.xmin + 1) * (int64_t(overlap.ymax) - overlap.ymin + 1));
    if (left->IsBoxOnly() || right->IsBoxOnly()) {
        KrImage* mapped = left->IsBoxOnly() ? right : left;
        KrHitMask* map = collisionMap(mapped);
        if (!map) return 0;
        return KrHitMask::CountSet(clamp32(int64_t(overlap.xmin) - mapped->bounds.xmin),
                                   clamp32(int64_t(overlap.ymin) - mapped->bounds.ymin), overlap, map, enough);
    }
    KrHitMask* leftMap = collisionMap(left);
    KrHitMask* rightMap = leftMap ? collisionMap(right) : nullptr;
    if (!rightMap) return 0;
    return KrHitMask::CountOverlap(clamp32(int64_t(right->bounds.xmin) - left->bounds.xmin),
                                   clamp32(int64_t(right->bounds.ymin) - left->bounds.ymin), overlap, leftMap, rightMap,
                                   enough);
}

void KrImage::CollisionNormal(KrImage* image, KrImage* other, int* x, int* y, bool throughChildren)
{
    *x = *y = 0;
    if (!image || !other) return;
    const int32_t homeX = image->local.x, homeY = image->local.y;
    KrNodeTree* tree = image->Tree();
    KrImageList results;
    auto countAt = [&](int64_t dx, int64_t dy) {
        image->SetPos(clamp32(homeX + dx), clamp32(homeY + dy));
        image->CalcTransform();
        int n = CollisionCount(other, image);
        if (n == 0 && throughChildren && tree) n = tree->CheckChildrenCollision(other, image, &results);
        return n;
    };
    const int right = countAt(KR_FIXED_ONE, 0);
    const int left = countAt(-KR_FIXED_ONE, 0);
    const int down = countAt(0, KR_FIXED_ONE);
    const int up = countAt(0, -KR_FIXED_ONE);
    *x = right - left;
    *y = down - up;
    image->SetPos(homeX, homeY);
    image->CalcTransform();
}
