// The operations that change an actor: each keeps the script record, its
// copy and the image node in step.
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/data/game_state.h"
#include "runtime/world/text.h"
#include "runtime/world/tile.h"
#include "sprite/canvas_resource.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include "sprite/text_widget.h"

// Raised by SetPos whenever a position really changes, with or without an image in the tree;
// nothing in these functions lowers it.
uint8_t actorMovedFlag = 0;

namespace {

void addDirty(const KrRect& r)
{
    if (krEngine && !r.IsEmpty()) krEngine->DirtyList()->AddRect(r);
}

// Fixed-point numbers carry 11 fraction bits, so 2048 is one pixel. The shift rounds down, not
// towards zero: 3072 (1.5 pixels) gives 1, and -3072 gives -2.
int32_t wholePixels(int32_t fixed)
{
    return fixed >> 11;
}

}  // namespace

// The actor's image only while it is part of the tree, either under a parent or as the root
// itself. Callers take null to mean that just the record is to be changed.
KrImage* Actor::OwnImage() const
{
    KrImage* image = GetImage();
    return image->Parent() || (krEngine && image == krEngine->Tree()->Root()) ? image : nullptr;
}

// An actor whose own image is outside the tree hands its children to the tree's default parent;
// without an engine the result is null.
KrImNode* Actor::NodeForChildren() const
{
    if (KrImage* image = OwnImage()) return image;
    return krEngine ? krEngine->Tree()->DefaultParent() : nullptr;
}

KrImNode* worldRootNode()
{
    Axis* root = actorRegistry().worldRoot;
    return root ? root->NodeForChildren() : (krEngine ? krEngine->Tree()->DefaultParent() : nullptr);
}

// Moves the image first and then the record, because xscreen and yscreen are read from the
// composite transform that CalcTransform has just refreshed. An unchanged position returns before
// any of this, so the moved flag stays as it was.
void Actor::SetPos(double x, double y)
{
    if (x == vars->x && y == vars->y) return;
    KrImage* image = OwnImage();
    if (image) {
        // The area the image was drawn in goes to the dirty list once a
        // frame: the first move adds it (or the bounds that replaced it,
        // whose change listed it already). The bounds of later moves were
        // computed here since and never drawn; the tree walk lists the
        // final ones. A first move to a place that meets the old one lists
        // both as one area, and the walk finds the new bounds listed.
        const uint64_t generation = krEngine ? krEngine->DirtyList()->Generation() : 0;
        // True for the first move of this image since the dirty list last changed generation; a
        // different image counts as a first move too.
        const bool first = dirtiedImage != image || dirtiedGeneration != generation;
        // A copy, not a reference: the image's bounds change in CalcTransform below, and the old
        // area would be lost.
        const KrRect drawn = BoundsOf(image);
        // Marks the node invalid and the tree for a walk when it moves.
        image->SetPos(toFixed(x), toFixed(y));
        image->CalcTransform();
        if (first && krEngine) {
            KrRect area = drawn;
            const KrRect& now = BoundsOf(image);
            if (!area.IsEmpty() && area.Intersect(now)) unionRect(area, now);
            if (image->Tree())
                image->AddDirtyArea(area);
            else
                addDirty(area);
            dirtiedImage = image;
            dirtiedGeneration = generation;
        }
    }
    vars->x = x;
    vars->y = y;
    actorMovedFlag = 1;
    const KrTransform& composite = (image ? image : GetImage())->CompositeTransform();
    vars->xscreen = krFixedToPixel(composite.x);
    vars->yscreen = krFixedToPixel(composite.y);
}

// Converts the screen point into the parent's space, where SetPos works, and divides by 2048 to
// get back from fixed point to pixels. Without a parent the point is used as it is.
void Actor::SetScreenPos(double x, double y)
{
    KrImage* image = OwnImage();
    KrImNode* parentNode = image ? image->Parent() : nullptr;
    if (parentNode) {
        int32_t ox = 0, oy = 0;
        parentNode->ScreenToObjectFixed(toFixed(x), toFixed(y), &ox, &oy);
        SetPos(ox / 2048.0, oy / 2048.0);
    } else {
        SetPos(x, y);
    }
    // Written after SetPos, which stores whole pixels here or returns early; the record keeps
    // exactly the coordinates asked for.
    vars->xscreen = x;
    vars->yscreen = y;
}

// Each channel is held to 0..255, so 300 becomes 255 and -5 becomes 0, and the record receives the
// limited values even when no image is in the tree. The filter is edited as a copy, and its flags
// are updated before it goes back to the image.
void Actor::SetColor(int32_t r, int32_t g, int32_t b)
{
    auto limit = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    r = limit(r);
    g = limit(g);
    b = limit(b);
    if (KrImage* image = OwnImage()) {
        KrColorFilter filter = image->Color();
        filter.m[KR_BLUE] = uint8_t(b);
        filter.m[KR_GREEN] = uint8_t(g);
        filter.m[KR_RED] = uint8_t(r);
        filter.m[3] = 0;
        filter.b[KR_BLUE] = filter.b[KR_GREEN] = filter.b[KR_RED] = 0;
        filter.UpdateFlags();
        image->SetColor(filter);
    }
    vars->r = r;
    vars->g = g;
    vars->b = b;
}

// Transparency runs opposite to alpha: 0 gives alpha 255, 0.5 gives 127 (127.5 cut) and 1 gives 0.
// The limited value is what the record keeps.
void Actor::SetTransparency(double t)
{
    t = limitTransparency(t);
    if (KrImage* image = OwnImage()) {
        KrColorFilter filter = image->Color();
        filter.SetAlpha(uint8_t(truncToInt32(255 - t * 255)));
        filter.UpdateFlags();
        image->SetColor(filter);
    }
    vars->transp = t;
}

// With a sprite the frame is held to the action's range: of 4 frames, 9 becomes 3 and -2 becomes
// 0. An action without frames, or no action, gives -1. Without a sprite the number goes into the
// record unchecked.
void Actor::SetFrame(int32_t frame)
{
    if (sprite) {
        const int32_t count = sprite->GetAction() ? sprite->GetAction()->NumFrames() : 0;
        if (frame > count - 1) frame = count - 1;
        if (frame < 0) frame = count ? 0 : -1;
        sprite->SetFrame(frame);
    }
    vars->animpos = frame;
}

void Actor::SetInfiniteMode(int32_t mode)
{
    if (!sprite) return;
    sprite->SetInfinite(mode);
    static_cast<KrImNode*>(sprite)->Invalidate();
}

int32_t Actor::GetInfiniteMode() const
{
    return sprite ? sprite->Infinite() : 0;
}

// Remembers position, path position and frame, and sets the flag without which
// RestoreAnteriorPosition does nothing.
void Actor::SaveAnteriorPosition()
{
    anteriorX = vars->x;
    anteriorY = vars->y;
    anteriorPathX = vars->pathxpos;
    anteriorPathY = vars->pathypos;
    anteriorFrame = sprite ? sprite->Frame() : 0;
    Set(ACTOR_ANTERIOR_SAVED, true);
}

void Actor::RestoreAnteriorPosition()
{
    // Before the end of its first frame in view an actor has no anterior
    // position (its fields are 0): it stays where it is.
    if (!Has(ACTOR_ANTERIOR_SAVED)) return;
    // Goes through SetPos so that the image, the screen coordinates and the dirty area follow the
    // record back. The saved frame is not put back here.
    SetPos(anteriorX, anteriorY);
    vars->pathxpos = anteriorPathX;
    vars->pathypos = anteriorPathY;
}

// Adds the action to the sprite resource if it is missing, makes sure a sequence of that name
// exists, and makes it the current name. The sprite itself is created by the first successful call
// only; later calls reuse it. Actors of other types, or without a sprite resource, get false and
// no change.
bool Actor::AddAnimation(const vekString& animationName_, const vekString& imageName, int16_t nFramesH,
                         int16_t nFramesV, int16_t hotSpotX, int16_t hotSpotY, uint16_t frameRate)
{
    if (type != ACTOR_TYPE_SPRITE || !spriteResource) return false;
    // The action keeps its rate signed: above 32767 it is a slow rate.
    const int16_t rate = int16_t(frameRate);
    KrAction* existing = spriteResource->GetAction(animationName_);
    if (!existing) {
        spriteResource->AddAction(KrAction::CreateInMemory(animationName_, imageName, uint16_t(nFramesH),
                                                           uint16_t(nFramesV), uint16_t(hotSpotX), uint16_t(hotSpotY),
                                                           rate));
    } else if (existing->SecondName().GetLength() == 0) {
        // An animation without an image name came from the container: the
        // actor's own settings (layout and rate) go to it.
        existing->SetParams(animationName_, imageName, uint16_t(nFramesH), uint16_t(nFramesV), uint16_t(hotSpotX),
                            uint16_t(hotSpotY), rate);
    }
    // SetAnimation looks names up among the sequences, not the actions, so each new action needs a
    // sequence that carries its name.
    if (!sequences->Find(animationName_)) {
        auto plain = std::make_unique<Sequence>();
        plain->name = animationName_;
        plain->animationName = animationName_;
        sequences->Add(std::move(plain));
    }
    SetAnimationName(animationName_);
    if (!sprite) {
        sprite = new KrSprite(spriteResource, this);
        // The mask clears the top bit, which keeps the node id from turning negative.
        sprite->SetNodeId(int32_t(serial & 0x7FFFFFFF));
        ActorRegistry& registry = actorRegistry();
        // Outside game mode each new child of the world root raises the counter and so gets a
        // greater depth than the one before: 30001, then 30002, if it starts at 0. Other actors
        // take the counter's present value.
        if (!inGameMode() && parent && parent == worldRootActor()) ++registry.rootDepthCounter;
        sprite->SetZDepth(30000 + registry.rootDepthCounter);
        if (krEngine) krEngine->Tree()->AddNode(sprite, parent ? parent->NodeForChildren() : worldRootNode());
        SetPos(0, 0);
    }
    return true;
}

// Switches the sprite to the sequence's action, lists the changed areas, picks the starting frame
// and then refreshes the record. An unknown name, or an actor without a sprite, leaves everything
// as it was.
void Actor::SetAnimation(const vekString& name_, bool keepFrame)
{
    Sequence* sequence = sprite ? sequences->Find(name_) : nullptr;
    if (!sequence) return;
    // Both are taken before SetAction, which replaces the action they describe.
    const KrRect oldBounds = GetBounds();
    const int32_t oldFrame = sprite->Frame();
    SetAnimationName(name_);
    sprite->SetAction(sequence->animationName);
    // The bounds belong to the new action only after this, so it must come before the second
    // GetBounds.
    sprite->CalcTransform();
    const KrRect newBounds = GetBounds();
    // The new area is listed even when the bounds are equal, since the pixels inside may differ;
    // the old area is added only when it is not the same rectangle.
    addDirty(newBounds);
    if (!(oldBounds.xmin == newBounds.xmin && oldBounds.ymin == newBounds.ymin && oldBounds.xmax == newBounds.xmax &&
          oldBounds.ymax == newBounds.ymax))
        addDirty(oldBounds);
    // A sequence with a nonzero kind has its own frame list, so a position must be translated by
    // GetFrame; otherwise the position is the action's frame number. SetFrame then limits the
    // result: keeping frame 7 in a plain action of 4 frames shows frame 3.
    const bool listed = sequence->kind != 0;
    if (keepFrame && oldFrame >= 0) {
        if (listed)
            SetFrame(sequence->GetFrame(oldFrame));
        else
            SetFrame(oldFrame);
    } else if (listed) {
        SetFrame(sequence->GetFrame(0));
    } else {
        // An action without frames starts at -1, the same value SetFrame gives it.
        const int32_t start = sprite->GetAction() && sprite->GetAction()->NumFrames() ? 0 : -1;
        sprite->SetFrame(start);
        vars->animpos = start;
    }
    vars->animindex = GetAnimIndex(name_);
    vars->nframes = sprite->GetAction() ? sprite->GetAction()->NumFrames() : 0;
    vars->width = GetWidth();
    vars->height = GetHeight();
}

// Resetting the stamp makes ShownSequence look the new name up, which relies on Changes() not
// being 0.
void Actor::SetAnimationName(const vekString& name_)
{
    animationName = name_;
    shownSequenceStamp = 0;
}

// Caches the lookup by name. The pointer is renewed whenever the sequence list's change count
// moves on, so a pointer from before a change to the list is not reused. A failed lookup is cached
// as null as well.
Sequence* Actor::ShownSequence()
{
    if (!sequences) return nullptr;
    if (shownSequenceStamp != sequences->Changes()) {
        shownSequence = sequences->Find(animationName);
        shownSequenceStamp = sequences->Changes();
    }
    return shownSequence;
}

// Both directions set the counter to -1, and stopping sets it to 0 but leaves the direction flag,
// so the last direction stays known. Other values change nothing.
void Actor::SetAnimationDirection(int32_t state)
{
    switch (state) {
    case FORWARD:
        animationCounter = -1;
        Set(ACTOR_ANIMATION_FORWARD, true);
        break;
    case BACKWARD:
        animationCounter = -1;
        Set(ACTOR_ANIMATION_FORWARD, false);
        break;
    case STOPPED: animationCounter = 0; break;
    default: break;
    }
}

// The index is the plain position in the sequence list, unlike that of GetAnimIndex, which is 2
// lower. Out of range gives an empty string.
vekString Actor::GetAnimName(int32_t index) const
{
    if (type != ACTOR_TYPE_SPRITE || index < 0 || index >= sequences->Count()) return vekString();
    return sequences->list[size_t(index)]->name;
}

// The first two entries of the list are not counted: the entry at position 2 has index 0, and the
// name of an entry before it gives -1, as does an unknown name.
int32_t Actor::GetAnimIndex(const vekString& name_) const
{
    if (type != ACTOR_TYPE_SPRITE || !sprite) return -1;
    for (int32_t i = 2; i < sequences->Count(); ++i)
        if (sequences->list[size_t(i)]->name == name_) return i - 2;
    return -1;
}

void Actor::SetPath(const vekString& pathName, int32_t axis)
{
    Path* path = nullptr;
    // The range test needs the three axis constants to be ordered with BOTH_AXIS lowest and Y_AXIS
    // highest.
    if (axis >= BOTH_AXIS && axis <= Y_AXIS) path = worldServices().actorPaths->get(pathName);
    switch (axis) {
    case BOTH_AXIS: xPath = yPath = path; break;
    case X_AXIS:
        xPath = path;
        yPath = nullptr;
        break;
    case Y_AXIS:
        xPath = nullptr;
        yPath = path;
        break;
    default: break;
    }
    Set(ACTOR_RANDOM_PATH, pathName == "random path");
    // The path starts from where the node stands now, so its origin is taken from the transform
    // and the path position begins at 0.
    originX = wholePixels(GetImage()->Transform().x);
    originY = wholePixels(GetImage()->Transform().y);
    vars->pathxpos = vars->pathypos = 0;
    // Comes after the new paths are set, and ends a running move even when the axis value was not
    // recognised.
    EndMovePath();
}

// The move path may also be in use as the path of either axis, so those pointers are cleared with
// it; otherwise they would point to a destroyed path.
void Actor::EndMovePath()
{
    if (movePath) worldServices().actorPaths->destroyMovePath(movePath);
    if (xPath == movePath) xPath = nullptr;
    if (yPath == movePath) yPath = nullptr;
    movePath = nullptr;
    Set(ACTOR_MOVING, false);
}

// Returns 1 when the actor was sent back to the root, 2 when the new parent was refused, and 3
// when it is the parent now or was already.
int32_t Actor::SetParent(Actor* newParent)
{
    // Some pointer values are codes rather than actors, so this test must come before newParent is
    // used.
    if (!newParent || isActorCode(newParent)) {
        RemoveParent();
        return 1;
    }
    if (newParent == parent) return 3;
    KrImage* image = OwnImage();
    KrImNode* target = newParent->NodeForChildren();
    if (image && krEngine) {
        // Copied before the reparenting, after which the composite would be that of the new
        // parent. Converting it into the target's space keeps the actor at the same place on the
        // screen.
        const KrTransform screen = image->CompositeTransform();
        if (!krEngine->Tree()->ReparentNode(image, target)) return 2;
        int32_t ox = 0, oy = 0;
        target->ScreenToObjectFixed(screen.x, screen.y, &ox, &oy);
        SetPos(ox / 2048.0, oy / 2048.0);
    } else {
        // Without a node the tree cannot refuse a loop, so the chain of parents is walked: an
        // actor may not become the child of itself or of its descendant.
        for (Actor* a = newParent; a; a = a->parent)
            if (a == this) return 2;
    }
    originX = truncToInt32(vars->x);
    originY = truncToInt32(vars->y);
    vars->pathxpos = vars->pathypos = 0;
    // The anterior position and the record's copy take the new coordinates too, so the change of
    // coordinate space does not look like a movement or a script's write.
    anteriorX = varsCopy->x = vars->x;
    anteriorY = varsCopy->y = vars->y;
    SetParentPointer(newParent);
    return 3;
}

// Makes the world root the parent. Nothing happens when it already is, or when there is no root.
void Actor::RemoveParent()
{
    Actor* root = worldRootActor();
    if (parent == root || !root) return;
    KrImage* image = OwnImage();
    KrImNode* rootNode = root->NodeForChildren();
    if (image && krEngine) {
        // In game mode the position is converted into the root's space, before the node leaves its
        // old parent; outside it, the actor keeps its coordinates as numbers.
        if (inGameMode()) {
            int32_t ox = 0, oy = 0;
            rootNode->ScreenToObjectFixed(image->CompositeTransform().x, image->CompositeTransform().y, &ox, &oy);
            SetPos(ox / 2048.0, oy / 2048.0);
            anteriorX = vars->x;
            anteriorY = vars->y;
        }
        krEngine->Tree()->ReparentNode(image, rootNode);
    }
    SetParentPointer(root);
}

void Actor::SetCursor(const vekString& imageName, uint16_t nFramesH, uint16_t nFramesV, uint16_t hotSpotX,
                      uint16_t hotSpotY)
{
    cursor.imageName = imageName;
    cursor.framesAcross = nFramesH;
    cursor.framesDown = nFramesV;
    cursor.hotSpotX = hotSpotX;
    cursor.hotSpotY = hotSpotY;
    cursor.animate = 1;
}

// An actor becomes a collision candidate only when three things hold: collisions are enabled, its
// action has collision events, and the event mask lets them through. SetEventMask tests the same
// three, so the two may be called in either order.
void Actor::SetCollisionState(bool enable)
{
    if (enable) {
        Set(ACTOR_COLLISION_ENABLED, true);
        if (action && worldServices().actorActions->hasCollisionEvents(action) && (eventMask & EVENTCOLLISION)) {
            actorRegistry().AddCollisionActor(this);
            Set(ACTOR_COLLISION_CANDIDATE, true);
        }
    } else {
        Set(ACTOR_COLLISION_ENABLED, false);
        worldServices().actorActions->postMessage(*this, ACTOR_MSG_FORGET);
        Set(ACTOR_COLLISION_CANDIDATE, false);
    }
}

void Actor::SetEventMask(uint32_t bits, bool enable)
{
    eventMask = enable ? eventMask | bits : eventMask & ~bits;
    // Only a change to the collision bit affects the candidate state; other bits are done once the
    // mask is stored.
    if (!(bits & EVENTCOLLISION)) return;
    if (enable) {
        if (action && worldServices().actorActions->hasCollisionEvents(action) && Has(ACTOR_COLLISION_ENABLED)) {
            actorRegistry().AddCollisionActor(this);
            Set(ACTOR_COLLISION_CANDIDATE, true);
        }
    } else {
        worldServices().actorActions->postMessage(*this, ACTOR_MSG_FORGET);
        Set(ACTOR_COLLISION_CANDIDATE, false);
    }
}

// Width (horizontal) or height: of the text's box while a text is shown,
// of the frame for frames and regions, of the resource for canvases, else
// of the bounds at the node's own scale.
int32_t Actor::Extent(bool horizontal)
{
    if (shownText) {
        const KrTextWidget* box = shownText->Widget();
        return box ? (horizontal ? box->Settings().width : box->Settings().height) : 0;
    }
    if (type == ACTOR_TYPE_FRAME || type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION)
        return frameImage ? (horizontal ? frameImage->Width() : frameImage->Height()) : 0;
    if (type == ACTOR_TYPE_CANVAS)
        return canvasResource ? (horizontal ? canvasResource->Width() : canvasResource->Height()) : 0;
    if (tiles) return horizontal ? tiles->Width() : tiles->Height();
    const KrRect& b = GetImage()->Bounds();
    if (b.IsEmpty()) return 0;
    const KrTransform& t = GetImage()->Transform();
    // Scale 2048 is full size: a width of 100 at scale 1024 gives 50. The product is made in 64
    // bits so that large bounds do not overflow before the division.
    return horizontal ? int32_t(int64_t(b.Width()) * t.xScale / 2048) : int32_t(int64_t(b.Height()) * t.yScale / 2048);
}

int32_t Actor::GetWidth()
{
    return Extent(true);
}

int32_t Actor::GetHeight()
{
    return Extent(false);
}

// Rectangular kinds count their whole rectangle and tiled actors the number of tiles; the rest
// count the opaque pixels of the frame now shown.
int32_t Actor::GetArea()
{
    if (type == ACTOR_TYPE_CANVAS || type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION)
        return GetWidth() * GetHeight();
    if (tiles) return tiles->Count();
    return opaquePixelCount(sprite ? sprite->CurrentFrame() : nullptr);
}

KrRect Actor::GetBounds()
{
    KrImage* image = OwnImage();
    return image ? BoundsOf(image) : KrRect(0, 0, 0, 0);
}

// Tiles and texts are measured with the nodes below the actor's own, the others by their own node
// alone. The image must not be null.
const KrRect& Actor::BoundsOf(const KrImage* own) const
{
    return tiles || shownText ? own->SubtreeBounds() : own->Bounds();
}

// An image that is shown can still be invisible when its alpha, combined with that of its parents,
// comes to 0.
bool Actor::IsVisible()
{
    KrImage* image = GetImage();
    return image->IsVisibleInTree() && image->CompositeColor().Alpha() != 0;
}

void Actor::CenterOnScreen()
{
    Axis* root = actorRegistry().worldRoot;
    if (!root) return;
    int32_t x = root->windowWidth / 2, y = root->windowHeight / 2;
    // These kinds are positioned by their corner, so half their size is taken off: a 100 x 50
    // region in a 640 x 480 window goes to (270, 215). Other kinds have their position itself put
    // at the middle.
    if (type == ACTOR_TYPE_CANVAS || type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION) {
        x -= GetWidth() / 2;
        y -= GetHeight() / 2;
    }
    SetScreenPos(x, y);
    // Read back from the record, since SetScreenPos may have converted the point into the parent's
    // space.
    originX = truncToInt32(vars->x);
    originY = truncToInt32(vars->y);
    vars->pathxpos = vars->pathypos = 0;
}

void Actor::SetViewSize(int32_t width, int32_t height, bool centre)
{
    if (type != ACTOR_TYPE_VIEW || !frameImage) return;
    frameImage->SetSize(width, height);
    if (!centre) return;
    // Half the size to the left and above puts the middle of the view at its parent's origin: 640
    // x 480 gives (-320, -240). Odd sizes round towards zero, so 641 also gives -320.
    SetPos(width / -2, height / -2);
    originX = width / -2;
    originY = height / -2;
    vars->pathxpos = vars->pathypos = 0;
}
