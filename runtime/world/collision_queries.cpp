/*
 * Answers collision questions on demand by testing images. The query about a place moves the
 * actor's own image there, walks the node tree and tests it against a snapshot of the registry's
 * actors. The query about the present lets the tree find the touching images and maps each back to
 * its actor through the image's user data. Both pass over actors that are not alive or have
 * collisions off. Names resolve through the event context or the registry.
 */
#include "runtime/world/collision_queries.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/event_context.h"
#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <climits>

namespace {

bool collides(const Actor* a)
{
    return a->Has(ACTOR_ALIVE) && a->Has(ACTOR_COLLISION_ENABLED);
}

bool tilesTouch(Actor* owner, KrImage* image)
{
    if (!owner->tiles || !owner->tiles->BaseNode()) return false;
    KrImageList found;
    return krEngine->Tree()->CheckChildrenCollision(owner->tiles->BaseNode(), image, &found) != 0;
}

bool touches(Actor* actor, Actor* other)
{
    KrImage* image = actor->GetImage();
    KrImage* otherImage = other->GetImage();
    return KrImage::Collide(otherImage, image) || tilesTouch(actor, otherImage) || tilesTouch(other, image);
}

// Multiplies in 64 bits, then clamps: 3 gives 6144, while 2000000 would give 4096000000 and is
// held at 2147483647.
int32_t pixelToFixed(int x)
{
    return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t(x) * 2048)));
}

// Null, actor codes and pointers the registry does not hold valid all come out as null, so callers
// need one test.
Actor* liveActor(Actor* a)
{
    return a && !isActorCode(a) && actorRegistry().IsActorValid(a) ? a : nullptr;
}

}  // namespace

bool HasCollisionAt(Actor* actor, int x, int y)
{
    KrImage* image = actor ? actor->OwnImage() : nullptr;
    if (!image || !krEngine) return false;
    KrNodeTree* tree = krEngine->Tree();
    const int32_t homeX = image->Transform().x, homeY = image->Transform().y;
    const int32_t fx = pixelToFixed(x), fy = pixelToFixed(y);
    // An actor already at the place skips both the move and the second walk.
    const bool moves = fx != homeX || fy != homeY;
    if (moves) {
        image->SetPos(fx, fy);
        static_cast<KrImNode*>(image)->Invalidate();
    }
    tree->Walk();
    bool hit = false;
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        Actor* other = ref.get();
        if (other && other != actor && collides(other) && touches(actor, other)) {
            hit = true;
            break;
        }
    }
    // Every way out of the loop passes here, so a hit also restores the image.
    if (moves) {
        image->SetPos(homeX, homeY);
        static_cast<KrImNode*>(image)->Invalidate();
        tree->Walk();
    }
    return hit;
}

std::vector<Actor*> actorsInCollision(Actor* actor)
{
    std::vector<Actor*> found;
    KrImage* image = actor ? actor->OwnImage() : nullptr;
    if (!image || !krEngine) return found;
    KrImageList images;
    krEngine->Tree()->CheckAllCollisions(image, &images);
    for (int32_t i = 0; i < images.Count(); ++i) {
        Actor* owner = liveActor(static_cast<Actor*>(images.At(i)->UserData()));
        // Several images may share one owner; the search of found keeps it to one entry.
        if (owner && owner != actor && collides(owner) && std::find(found.begin(), found.end(), owner) == found.end())
            found.push_back(owner);
    }
    return found;
}

Actor* collisionQueryActor(const vekString& name)
{
    Actor* event = liveActor(currentEventActor());
    if (name == "Event Actor") return event;
    if (name == "Collide Actor") return liveActor(currentCollideActor());
    if (name == "Parent Actor") {
        Actor* parent = event ? liveActor(event->Parent()) : nullptr;
        return parent && parent != worldRootActor() ? parent : nullptr;
    }
    if (name == "Creator Actor") return event ? liveActor(event->GetCreator()) : nullptr;
    return name.ContainsDot() ? liveActor(actorRegistry().GetActor(name)) : nullptr;
}
