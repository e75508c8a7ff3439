// How an actor comes and goes: the constructor shared by every kind, clone
// indexes, registration, the copy, the creator, and the destructor.
#include "core/alloc.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/world/game_world.h"
#include "runtime/data/game_state.h"
#include "runtime/world/region.h"
#include "runtime/world/text.h"
#include "runtime/world/tile.h"
#include "runtime/world/canvas_pen.h"
#include "sprite/canvas.h"
#include "sprite/canvas_resource.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

uint32_t serialCounter = 0;

KrResourceVault* vault()
{
    return krEngine ? krEngine->Vault() : nullptr;
}

// A record of the script space; when the space is exhausted, as any
// allocation that fails: a purge, else the out-of-memory exit.
stActorVars* scriptRecord(size_t size)
{
    stActorVars* record = nullptr;
    while (!(record = allocActorRecord(size)))
        if (!freeMemoryOrExit(size)) std::abort();  // only while shutting down
    return record;
}

bool nodeInTree(KrImNode* node)
{
    if (!node || !krEngine) return false;
    KrImNode* top = node;
    while (top->Parent()) top = top->Parent();
    return top == krEngine->Tree()->Root();
}

}  // namespace

Actor::Actor(const vekString& name_, Actor* parent_, int32_t type_, int32_t width, int32_t height, Action* action_,
             bool forceNewCloneIndex, int32_t cloneIndex)
    : serial(++serialCounter), type(type_), name(name_)
{
    ActorRegistry& registry = actorRegistry();
    // 1. The parent: the given one, else the world root (none while the
    //    world root itself and its frames are built).
    SetParentPointer(parent_ && !isActorCode(parent_) ? parent_ : worldRootActor());

    // 2. The records.
    varsSize = actorRecordBlockSize();
    vars = scriptRecord(varsSize);
    varsCopy = scriptRecord(varsSize);
    setRecordName(vars->name, sizeof vars->name, name.GetCharBuf());
    vars->animindex = -1;
    vars->angle = -1.12345;
    vars->x = vars->y = 2147483647.0;
    vars->r = vars->g = vars->b = 255;
    vars->textNumber = 1e-10;

    // 3. The image.
    CreateImage(width, height);

    // 4. Flags, table, paths, mask.
    animationCounter = -1;
    Set(ACTOR_DEFINED, false);
    Set(ACTOR_COLLISION_ENABLED, type != ACTOR_TYPE_VIEW);
    Set(ACTOR_ANIMATION_FORWARD | ACTOR_CREATED_AT_START, true);
    Set(ACTOR_CREATE_FIRED | ACTOR_CREATE_PENDING, false);
    SetTable(action_);
    xPathDirection = yPathDirection = FORWARD;
    cursor.framesAcross = 0;
    followMouseMode = NONE_AXIS;
    Set(ACTOR_IN_VISION | ACTOR_UPDATE_WHEN_STOPPED | ACTOR_COLLISION_CANDIDATE | 0x800 | ACTOR_MOVING |
            ACTOR_ANIMATED_WHEN_STOPPED | ACTOR_ALIVE | ACTOR_IN_SCRIPT | ACTOR_ANTERIOR_SAVED | ACTOR_ACTIVE,
        false);
    eventMask = type == ACTOR_TYPE_VIEW && inGameMode() ? EVENTVIEW : EVENTALL;

    // 5. The clone index.
    ChooseCloneIndex(forceNewCloneIndex, cloneIndex);
    // 6. Known to the registry.
    registry.RegisterActor(this);
    // 7, 8. The record and its copy.
    if (inGameMode()) PrepareScriptVars(-1);
    CopyVarsToCopy();
    Set(ACTOR_IN_SCRIPT, false);
    // 9. The animations of the name.
    sequences = retainSequences(name);
    // 10.
    JoinLoadingRegion();
}

void Actor::CreateImage(int32_t width, int32_t height)
{
    ActorRegistry& registry = actorRegistry();
    KrResourceVault* v = vault();
    switch (type) {
    case ACTOR_TYPE_SPRITE: {
        KrResource* found = v ? v->GetResource(name, KR_SPRITE_RESOURCE) : nullptr;
        spriteResource = found ? found->ToSpriteResource() : nullptr;
        if (!spriteResource) {
            spriteResource = KrSpriteResource::CreateInMemory(name);
            if (v) v->AddResource(spriteResource);
        }
        ++spriteResource->refCount;
        break;
    }
    case ACTOR_TYPE_CANVAS: {
        KrResource* found = v ? v->GetResource(name, KR_CANVAS_RESOURCE) : nullptr;
        canvasResource = found ? found->ToCanvasResource() : nullptr;
        if (!canvasResource) {
            canvasResource = new KrCanvasResource(name, width, height);
            canvasResource->Store().Fill(1);  // the pixels of a new canvas
            if (v) v->AddResource(canvasResource);
        }
        canvas = new KrCanvas(canvasResource, this);
        AddNodeUnderParent(canvas);
        vars->width = canvasResource->Width();
        vars->height = canvasResource->Height();
        outlineColour[0] = 0;
        outlineColour[1] = outlineColour[2] = 255;
        if (!inGameMode() && parent && parent == worldRootActor()) ++registry.rootDepthCounter;
        canvas->SetZDepth(30000 + registry.rootDepthCounter);
        CenterOnScreen();
        ++canvasResource->refCount;
        break;
    }
    default:
        frameImage = new SlowCanvas(this);
        if (type == ACTOR_TYPE_VIEW) {
            frameImage->SetHitTest(true);
            frameImage->SetHitRules(false, false, 2);
        } else if (type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION) {
            // A region is hit near its edges, the other kind anywhere inside
            // and as a box in collisions.
            const bool border = type == ACTOR_TYPE_REGION;
            frameImage->SetHitTest(true);
            frameImage->SetHitRules(!border, false, 3);
            frameImage->SetMinimumSize(15, 15);
            frameImage->SetBoxOnly(!border);
        }
        frameImage->SetSize(width, height);
        AddNodeUnderParent(frameImage);
        if (type == ACTOR_TYPE_VIEW) {
            Set(ACTOR_IS_VIEW, true);
            registry.viewActor = this;
            frameImage->SetZDepth(60000);
            outlineColour[0] = outlineColour[1] = outlineColour[2] = 255;
            SetViewSize(gameState.width, gameState.height, true);
        } else if (type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION) {
            outlineColour[0] = outlineColour[2] = 0;
            outlineColour[1] = 255;
            if (type == ACTOR_TYPE_BORDER_REGION) {
                outlineColour[1] = 0;
                outlineColour[2] = 255;
            }
            SetCursor("tolvcursorMao.bmp", 1, 1, 7, 0);
            cursor.animate = 0;
            CenterOnScreen();
        }
        break;
    }
}

void Actor::AddNodeUnderParent(KrImage* node)
{
    node->SetNodeId(int32_t(serial & 0x7FFFFFFF));
    if (krEngine) krEngine->Tree()->AddNode(node, parent ? parent->NodeForChildren() : nullptr);
}

void Actor::ChooseCloneIndex(bool forceNew, int32_t cloneIndex)
{
    ActorRegistry& registry = actorRegistry();
    int32_t index = 0;
    int32_t* counter = registry.cloneCounters.Find(name);
    if (cloneIndex == -1) {
        if (forceNew || (!inGameMode() && std::max(registry.loadingDepth, 0) == 0)) {
            if (counter)
                index = ++*counter;
            else
                registry.cloneCounters.Add(name, 0);
        }
    } else {
        index = cloneIndex;
        if (counter)
            *counter = std::max(*counter, index);
        else
            registry.cloneCounters.Add(name, index);
    }
    SetCloneIndex(index);
}

void Actor::SetCloneIndex(int32_t index)
{
    const int32_t old = cloneIndex;
    cloneIndex = index;
    vars->cloneindex = index;
    // "name.index", as long as the record's field takes it.
    char text[kCloneNameSize + 16];
    const char* base = name.GetCharBuf();
    size_t n = strnlen(base, sizeof text - 13);  // room for the dot, a sign, 10 digits and the end
    std::memcpy(text, base, n);
    text[n++] = '.';
    *std::to_chars(text + n, text + sizeof text - 1, index).ptr = 0;
    setRecordName(vars->clonename, sizeof vars->clonename, text);
    cloneName = vars->clonename;
    cloneKey = vars->clonename;
    actorRegistry().NoteCloneIndex(this, old);
}

void Actor::SetDefined(bool defined)
{
    actorRegistry().NoteDefined(this, defined);
    Set(ACTOR_DEFINED, defined);
}

void Actor::JoinLoadingRegion()
{
    ActorRegistry& registry = actorRegistry();
    if (!inGameMode() || !registry.loadingRegion || Has(ACTOR_IS_VIEW) || Has(ACTOR_IS_REGION) ||
        type == ACTOR_TYPE_REGION)
        return;
    if (std::find(regions.begin(), regions.end(), registry.loadingRegion) != regions.end()) return;
    registry.loadingRegion->AddActor(this);
    if (!registry.regionActorsLoading) Set(ACTOR_CREATE_PENDING, true);
}

void Actor::Register()
{
    ActorRegistry& registry = actorRegistry();
    Set(ACTOR_ALIVE, true);
    Set(ACTOR_IN_SCRIPT, false);
    worldServices().gameWorld->bindActor(name, actorRecordAddress(vars));
    registry.ActorBecameAlive(this);
    Set(ACTOR_ACTIVE, true);
    worldServices().actorActions->postMessage(*this, ACTOR_MSG_ENTER_VISION);
    if (action && worldServices().actorActions->hasCollisionEvents(action) && Has(ACTOR_COLLISION_ENABLED) &&
        (eventMask & EVENTCOLLISION)) {
        registry.AddCollisionActor(this);
        Set(ACTOR_COLLISION_CANDIDATE, true);
    }
    int32_t* counter = registry.cloneCounters.Find(name);
    if (counter)
        *counter = std::max(*counter, CloneIndex());
    else
        registry.cloneCounters.Add(name, CloneIndex());
    if (Has(ACTOR_DEFINED) && Has(ACTOR_CREATE_PENDING) && action && gameState.packedGame) FireCreateEvent();
}

void Actor::FireCreateEvent()
{
    if (Has(ACTOR_CREATE_FIRED)) return;
    Set(ACTOR_CREATE_FIRED, true);
    fireEvent(*this, ActorEvent::Create);
}

Actor* Actor::GetCreator()
{
    if (creatorName.GetLength() == 0) return nullptr;
    Actor* creator = actorRegistry().GetActor(creatorName);
    if (creator && !isActorCode(creator) && creator->Has(ACTOR_ALIVE)) return creator;
    creatorName.Clear();
    return nullptr;
}

Actor* Actor::Clone(Actor* source, bool asDefined, bool atGivenPosition, int32_t x, int32_t y, bool hidden,
                    bool keepCloneIndex)
{
    ActorRegistry& registry = actorRegistry();
    if (!source || !source->parent) return nullptr;
    if (!hidden && gameState.packedGame) {
        source->Register();
        source->GetImage()->SetVisible(KR_VISIBLE);
        source->SetDefined(false);
        // A parked copy's field comes back to the player's keys.
        if (Text* text = source->CurrentText()) text->TakeInput();
        return source;
    }
    int32_t width = 0, height = 0;
    if (hidden) {
        if (source->type == ACTOR_TYPE_CANVAS || source->type == ACTOR_TYPE_REGION ||
            source->type == ACTOR_TYPE_BORDER_REGION || source->type == ACTOR_TYPE_VIEW)
            return nullptr;
    } else {
        width = source->GetWidth();
        height = source->GetHeight();
    }
    Actor* sourceParent = source->parent;
    const vekString parentName =
        registry.CloneCount(sourceParent->name) > 1 ? vekString(sourceParent->CloneName()) : sourceParent->name;
    Actor* copy = nullptr;
    if (asDefined) {
        Actor* newParent = sourceParent;
        if (hidden) {
            // Only actors that exist: a copy parked from a destructor must
            // not load or register others while the registry is changing.
            newParent = parentName == "Axis" ? nullptr : registry.GetActor(parentName, false, false, false);
            if (isActorCode(newParent)) newParent = nullptr;
        }
        copy = new ActorEdit(source->name, newParent, false, source->type, width, height);
        copy->SetTable(source->action);
    } else {
        Actor* newParent = registry.GetActor(parentName);
        if (isActorCode(newParent)) newParent = nullptr;
        copy = new Actor(source->name, newParent, source->type, width, height, source->action, false,
                         keepCloneIndex ? source->CloneIndex() : -1);
        copy->Register();
    }
    copy->AddAnimation("icon", "tolviconActor.gif", 0, 0, -1, -1, 0);
    // A hidden copy's field stays out of the key focus while it is parked.
    if (Text* text = source->CurrentText()) copy->SetText(copy->AddText(text->Settings(), !hidden));
    copy->numberWidth = source->numberWidth;
    if (source->type == ACTOR_TYPE_SPRITE && source->sequences->Count() > 2)
        copy->SetAnimation(source->AnimationName(), false);

    // A hidden copy (a parked actor) stands where the game data placed its
    // source, so that a name revived from it comes back there.
    double px = hidden ? source->loadedX : 0, py = hidden ? source->loadedY : 0;
    if (!hidden) {
        px = source->GetImage()->Transform().x / 2048.0;
        py = source->GetImage()->Transform().y / 2048.0;
        if (asDefined) {
            if (atGivenPosition) {
                px = x;
                py = y;
            } else {
                px += 10;
                py += 10;
            }
        }
    }
    copy->SetPos(px, py);
    if (source->Has(ACTOR_RANDOM_PATH)) {
        copy->SetPath("random path", BOTH_AXIS);
    } else {
        copy->originX = truncToInt32(px);
        copy->originY = truncToInt32(py);
        copy->vars->pathxpos = copy->vars->pathypos = 0;
        // The stored paths are shared; a MoveTo's route is the source's
        // own and is deleted with it, so the copy does not follow it.
        copy->xPath = source->xPath == source->movePath ? nullptr : source->xPath;
        copy->yPath = source->yPath == source->movePath ? nullptr : source->yPath;
    }
    if ((copy->type == ACTOR_TYPE_REGION || copy->type == ACTOR_TYPE_BORDER_REGION) && copy->frameImage)
        copy->frameImage->SetPosSize(copy->originX, copy->originY, width, height);

    KrImage* image = copy->OwnImage();
    if (asDefined && !hidden) {
        if (image) image->SetZDepth(source->GetImage()->ZDepth() + registry.rootDepthCounter);
        copy->SetTransparency((255 - source->GetImage()->Color().Alpha()) / 255.0);
        copy->SetColor(truncToInt32(source->vars->r), truncToInt32(source->vars->g), truncToInt32(source->vars->b));
    } else {
        if (image) image->SetZDepth(source->loadedDepth);
        copy->SetTransparency(source->loadedTransparency);
        if (source->loadedColour != 0xFFFFFFFFu)
            copy->SetColor((source->loadedColour >> 16) & 0xFF, (source->loadedColour >> 8) & 0xFF,
                           source->loadedColour & 0xFF);
        copy->CopyLoadedValues(*source);
    }
    if (source->tiles && copy->SpriteResource()) {
        copy->tiles = std::make_unique<Tile>(copy);
        copy->tiles->CopyFrom(*source->tiles);
    }
    if (source->GetInfiniteMode()) copy->SetInfiniteMode(source->GetInfiniteMode());
    if (!asDefined) {
        copy->SetCloneIndex(source->CloneIndex());
        copy->expectedSenders = source->expectedSenders;
        if (inGameMode() && source->Has(ACTOR_CREATED_AT_START)) {
            int32_t* counter = registry.cloneCounters.Find(copy->name);
            if (counter) *counter = std::max(*counter, copy->CloneIndex());
        }
    }
    if (!hidden && copy->Has(ACTOR_CREATE_PENDING) && copy->action) copy->FireCreateEvent();
    copy->Set(ACTOR_STORED_FLAG, source->Has(ACTOR_STORED_FLAG));
    if (hidden) copy->GetImage()->SetVisible(0);
    return copy;
}

Actor::~Actor()
{
    // From here on the actor is a plain actor, its kind's part gone.
    SetRules(kPlainActorRules);
    ActorRegistry& registry = actorRegistry();
    const bool gameMode = inGameMode();
    // 1. Destroy Actor runs while the actor still exists. A parked copy
    // never took part in the game: the actor it was made from fired it.
    if (gameMode && action && !(gameState.clearingActors) && !registry.IsParked(this))
        fireEvent(*this, ActorEvent::Destroy);
    // 2. The registry forgets it (it may park a copy).
    registry.UnregisterActor(this);
    // The actor leaves its regions.
    while (!regions.empty()) regions.back()->RemoveActor(this);
    // 3. The move path.
    EndMovePath();
    // 4. The name's script variable lets go of the record, which goes
    //    below and may be handed to another actor: always for an actor that
    //    was alive, and for any other while the name still reaches it.
    if (Has(ACTOR_ALIVE) || Has(ACTOR_DEFINED))
        worldServices().gameWorld->unbindActor(name, Has(ACTOR_ALIVE) ? 0 : actorRecordAddress(vars));
    //    Messages about it.
    if (Has(ACTOR_ALIVE)) worldServices().actorActions->postMessage(*this, ACTOR_MSG_FORGET);
    if (Has(ACTOR_ACTIVE)) worldServices().actorActions->postMessage(*this, ACTOR_MSG_LEAVE_VISION);
    // 5. The name leaves the interpreter with its last actor.
    if ((Has(ACTOR_ALIVE) || Has(ACTOR_DEFINED)) && registry.CloneCount(name) == 0 && !gameMode &&
        worldServices().gameWorld->hasSymbol(name))
        worldServices().gameWorld->removeSymbol(name);
    // 6. Tiles.
    tiles.reset();
    // 7. Timers and queued actions.
    worldServices().actorActions->forgetActor(*this);
    // 8, 9. The shared table and animations.
    SetTable(nullptr);
    releaseSequences(name);
    sequences = nullptr;
    // 10. Children of other live actors move to the world root before the
    //     image and its subtree go.
    ReleaseChildren();
    // 11. The image.
    DeleteImage();
    // 12. The clone counter of the name: the largest index of those that
    //     count (in game mode the alive ones, else the defined ones).
    if (int32_t* counter = registry.cloneCounters.Find(name)) {
        int32_t highest = 0;
        if (registry.HighestIndex(name, gameMode, highest))
            *counter = highest;
        else
            registry.cloneCounters.Remove(name);
    }
    SetParentPointer(nullptr);
    // 13. The text (its widget went with the image) and the records.
    shownText.reset();
    freeActorRecord(vars, varsSize);
    freeActorRecord(varsCopy, varsSize);
}

void Actor::SetParentPointer(Actor* newParent)
{
    if (parent) --parent->childActors;
    parent = newParent;
    if (parent) ++parent->childActors;
}

void Actor::ReleaseChildren()
{
    ActorRegistry& registry = actorRegistry();
    if (childActors > 0)
        for (const ActorRef& ref : registry.Snapshot())
            if (Actor* child = ref.get())
                if (child != this && child->parent == this) child->LeaveDyingParent(this);
    // Nodes of live actors under the image whose parent is another actor
    // (a parked copy under the live actor it was parked for).
    KrImage* image = OwnImage();
    for (KrImNode* child = image ? image->FirstChild() : nullptr; child;) {
        Actor* owner = static_cast<Actor*>(child->UserData());
        KrImNode* next = child->NextSibling();
        if (owner && owner != this && registry.IsActorValid(owner) && owner->OwnImage() == child) {
            owner->LeaveDyingParent(this);
            if (child->Parent() == image) break;  // could not move: the subtree goes with the image
            next = image->FirstChild();
        }
        child = next;
    }
}

void Actor::LeaveDyingParent(Actor* dying)
{
    Actor* root = worldRootActor();
    if (root && root != dying && parent != root) RemoveParent();
    KrImage* image = OwnImage();
    if (image && krEngine && image->Parent() == dying->OwnImage()) {
        KrImNode* target = root && root != dying ? root->NodeForChildren() : krEngine->Tree()->DefaultParent();
        if (target != dying->OwnImage()) krEngine->Tree()->ReparentNode(image, target);
    }
    if (parent == dying) SetParentPointer(root != dying ? root : nullptr);
}

void Actor::DeleteImage()
{
    KrResourceVault* v = vault();
    KrNodeTree* tree = krEngine ? krEngine->Tree() : nullptr;
    if (sprite && nodeInTree(sprite)) tree->DeleteNode(sprite);
    sprite = nullptr;
    if (canvas && nodeInTree(canvas)) tree->DeleteNode(canvas);
    canvas = nullptr;
    if (frameImage && nodeInTree(frameImage)) tree->DeleteNode(frameImage);
    frameImage = nullptr;
    if (spriteResource && v && v->FindResourceName(spriteResource) && --spriteResource->refCount <= 0)
        v->RemoveResource(spriteResource);
    spriteResource = nullptr;
    if (canvasResource && v && v->FindResourceName(canvasResource) && --canvasResource->refCount <= 0)
        v->RemoveResource(canvasResource);
    canvasResource = nullptr;
}
