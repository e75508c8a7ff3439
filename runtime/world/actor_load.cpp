// Reading an actor definition of the game data: the header (name, parent,
// type, canvas size and pixels) and the body (animations, position, flags,
// cursor, paths, text, depth, look, tiles, clone index), every field under
// the version gate that stores it. Every sub-record is read whole even where
// the part that shows it comes later, so the stream never shifts.
#include "core/reader_settings.h"
#include "core/le_read.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/data/game_state.h"
#include "runtime/world/text.h"
#include "runtime/world/tile.h"
#include "sprite/sprite_action.h"
#include "sprite/canvas_resource.h"
#include "sprite/engine.h"
#include "sprite/pixel_store.h"
#include <algorithm>

namespace {

// A record that cannot be read, and why.
LoadStatus fail(const char* what)
{
    return LoadStatus::failed(std::string("Actor record: ") + what);
}

bool readString(SDL_RWops* stream, vekString& s)
{
    return s.Read(stream, false);
}

// Raises the loading depth while a definition of version 7 or later is read.
class LoadingDepth {
public:
    // The version test is kept in active, so the destructor lowers the depth only when this object
    // raised it.
    explicit LoadingDepth(uint32_t version) : active(version > 6)
    {
        ActorRegistry& r = actorRegistry();
        // A negative depth counts as zero: from -1 the first load goes to 1, and its end leaves 0
        // rather than -1.
        if (active) r.loadingDepth = std::max(r.loadingDepth, 0) + 1;
    }
    ~LoadingDepth()
    {
        if (active) --actorRegistry().loadingDepth;
    }
    // A copy would lower the depth a second time when it is destroyed.
    LoadingDepth(const LoadingDepth&) = delete;
    LoadingDepth& operator=(const LoadingDepth&) = delete;

private:
    bool active;
};

bool readText(SDL_RWops* stream, uint32_t version, stActorText& t)
{
    // The names and the character range are stored in every version; what follows depends on the
    // version and on the editable byte.
    if (!readString(stream, t.text) || !readString(stream, t.font) || !readU16(stream, t.firstChar) ||
        !readU16(stream, t.charCount))
        return false;
    // Records up to version 30 end here, and the fields below keep the values that stActorText
    // starts with.
    if (version <= 30) return true;
    if (!readU8(stream, t.editable)) return false;
    // A text that is not editable stores none of the next six fields. Reading them anyway would
    // take 15 bytes (three single bytes and three colours of four) from whatever follows.
    if (!t.editable) return true;
    return readU8(stream, t.bordered) && readU8(stream, t.plate) && readU8(stream, t.takesFocus) &&
           readU32(stream, t.borderColour) && readU32(stream, t.cursorColour) && readU32(stream, t.plateColour);
}

// A short read fails with no message of its own.
LoadStatus readTiles(SDL_RWops* stream, stTileRecord& t)
{
    if (!readString(stream, t.name)) return LoadStatus::failed();
    for (uint32_t& p : t.params)
        if (!readU32(stream, p)) return LoadStatus::failed();
    // Both counts are checked against the bytes left before anything is resized, so a damaged
    // count ends in an error and not in a huge allocation. With 100 bytes left, at most 50 images
    // are accepted.
    uint32_t images = 0;
    if (!readU32(stream, images)) return LoadStatus::failed();
    // Each stored string takes at least two bytes, each element fifteen.
    if (images > bytesLeft(stream) / 2) return fail("tile image count beyond the record");
    t.images.resize(images);
    for (vekString& name : t.images)
        if (!readString(stream, name)) return LoadStatus::failed();
    uint32_t elements = 0;
    if (!readU32(stream, elements)) return LoadStatus::failed();
    // An element is 4 + 2 + 1 + 4 + 4 = 15 bytes, so 100 bytes left allow at most 6 elements.
    if (elements > bytesLeft(stream) / 15) return fail("tile count beyond the record");
    t.elements.resize(elements);
    for (stTileRecord::Element& e : t.elements)
        if (!readU32(stream, e.key) || !readU16(stream, e.image) || !readU8(stream, e.frame) || !readS32(stream, e.x) ||
            !readS32(stream, e.y))
            return LoadStatus::failed();
    // The value is not used, but the byte belongs to the record and must be consumed for the next
    // field to line up.
    uint8_t reserved = 0;
    return readU8(stream, reserved) ? LoadStatus::ok() : LoadStatus::failed();
}

// One entry of the animation list.
bool readAnimation(SDL_RWops* stream, Actor* actor, uint32_t version)
{
    // Below version 3 no kind is stored; it stays 0 and the entry is read as a plain animation.
    uint8_t kind = 0;
    if (version >= 3 && !readU8(stream, kind)) return false;
    if (kind != 0) {
        auto sequence = std::make_unique<Sequence>();
        // The kind byte has already been taken from the stream, so it is handed over here before
        // the rest of the sequence is read.
        sequence->kind = kind;
        if (!Sequence::Load(stream, version, *sequence)) return false;
        actor->Sequences()->Add(std::move(sequence));
        return true;
    }
    vekString name, image;
    uint16_t p[6] = {};
    int32_t rate = 0;
    // From version 39 an entry is only a name, and the image, parameters and rate come from the
    // registry's shared animations. Older entries carry all of it themselves.
    if (version >= 39) {
        if (!readString(stream, name)) return false;
        const stSharedAnimation* shared = actorRegistry().FindSharedAnimation(name);
        // An unknown name is no read error: the entry has been consumed whole, so the actor simply
        // goes without this animation.
        if (!shared) return true;
        image = shared->secondName;
        std::copy(shared->params, shared->params + 6, p);
        rate = shared->frameRate;
    } else {
        KrAction extra;
        if (!extra.ReadExtra(stream, int32_t(version))) return false;
        name = extra.Name();
        image = extra.SecondName();
        for (int i = 0; i < 6; ++i) p[i] = extra.Param(i);
        rate = version < 3 ? 0 : extra.FrameRate();
    }
    // From version 3 a rate of 0 means the game's own frame rate. Older records keep the 0.
    if (rate == 0 && version >= 3) rate = gameState.frameRate;
    // Only the first four parameters are passed on. They are stored unsigned and turned back into
    // signed values here, so 65535 becomes -1.
    const auto add = [&] {
        return actor->AddAnimation(name, image, int16_t(p[0]), int16_t(p[1]), int16_t(p[2]), int16_t(p[3]),
                                   uint16_t(rate));
    };
    const bool keepNames = gameState.keepNames;
    // With keepNames set, a failed add is tried once more after its recorded failures are dropped.
    // A second failure is accepted: the function still returns true, because the entry itself was
    // read.
    if (!add() && keepNames) {
        forgetOnDemandFailures();
        add();
    }
    if (keepNames) forgetOnDemandFailures();
    return true;
}

}  // namespace

// Reads the header, finds the parent, makes the actor, then lets LoadBody fill it in. Each failure
// is reported here and gives null. Finding the parent may read another record from the same
// stream, which LoadActorFromGame allows by putting the position back.
Actor* Actor::Load(SDL_RWops* stream, uint32_t version)
{
    ActorRegistry& registry = actorRegistry();
    vekString name, parentName;
    if (!readString(stream, name) || !readString(stream, parentName)) {
        reportOnDemandFailure(fail("short header").message());
        return nullptr;
    }
    // Lives until the function returns, so the depth also covers the loading of the parent and
    // falls again on each early return.
    LoadingDepth depth(version);
    // Versions up to 13 store neither type nor size and give a sprite of size 0 by 0.
    uint16_t type = ACTOR_TYPE_SPRITE;
    uint32_t width = 0, height = 0;
    if (version > 13) {
        // The chain stops at its first failure, and its third test reads the two sizes as a side
        // effect. Types without a stored size keep 0 by 0 and pass the last test. That limit
        // matters because both sizes are cast to int32_t below.
        LoadStatus header = LoadStatus::ok();
        if (!readU16(stream, type))
            header = fail("short header");
        else if (type > ACTOR_TYPE_BORDER_REGION)
            header = fail("unknown type");
        else if ((type == ACTOR_TYPE_CANVAS || type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION) &&
                 (!readU32(stream, width) || !readU32(stream, height)))
            header = fail("short header");
        else if (type == ACTOR_TYPE_CANVAS ? !KrPixelStore::SizeFits(width, height)
                                           : (width > INT32_MAX || height > INT32_MAX))
            header = fail("size too large");
        if (!header) {
            reportOnDemandFailure(header.message());
            return nullptr;
        }
    }

    // The parent, loaded first when needed. A parent whose record is being
    // read (the actor itself, or a cycle) and a special name give the world
    // root.
    Actor* parent = nullptr;
    // The actor's own name is marked before the parent is looked up, which is what ends a cycle.
    // If A has parent B and B has parent A, reading B finds A marked and gives B no parent, and A
    // then gets B. The result is false when an outer load holds the mark, and then the outer load
    // removes it.
    const bool loading = registry.BeginLoading(name);
    if (parentName != "Axis" && !registry.IsLoading(parentName)) {
        parent = registry.GetActor(parentName);
        // GetActor may return the code of a special name in place of a pointer, and such a code
        // must not reach the constructor as a parent.
        if (isActorCode(parent)) parent = nullptr;
    }
    Actor* actor = new ActorEdit(name, parent, name == "view", type, int32_t(width), int32_t(height));
    LoadStatus read = LoadStatus::ok();
    // Canvas pixels are stored from version 22 on, between the header and the body.
    if (type == ACTOR_TYPE_CANVAS && version > 21) {
        KrCanvasResource* canvas = actor->CanvasResource();
        if (!canvas->Store().Read(stream)) read = fail("canvas pixels");
        if (read) {
            // The actor's size is taken from the canvas once its pixels are in, and not from the
            // header.
            canvas->Refresh();
            actor->vars->width = canvas->Width();
            actor->vars->height = canvas->Height();
        }
    }
    if (read) read = LoadBody(stream, actor, version);
    // Done before the result is tested, so a failed load does not leave its name marked as
    // loading.
    if (loading) registry.EndLoading(name);
    if (!read) {
        // LoadBody may stop halfway with fields already set, so the actor is thrown away whole.
        delete actor;
        reportOnDemandFailure(read.message());
        return nullptr;
    }
    // The origin is part of the body, so the position can only be set now.
    actor->SetPos(actor->originX, actor->originY);
    actor->loadedX = actor->originX;
    actor->loadedY = actor->originY;
    if (!actor->Has(ACTOR_CREATED_AT_START)) actor->RemoveParent();
    worldServices().actorActions->prepareActor(*actor, version);
    // The size of a region's image comes from the header and its place from the body, so both are
    // applied here, and the area is marked for redrawing.
    if ((type == ACTOR_TYPE_REGION || type == ACTOR_TYPE_BORDER_REGION) && actor->FrameImage()) {
        actor->FrameImage()->SetPosSize(actor->originX, actor->originY, int32_t(width), int32_t(height));
        if (krEngine) krEngine->DirtyList()->AddRect(actor->FrameImage()->Bounds());
    }
    return actor;
}

// Fields are read strictly in stream order and many go straight into the actor. On failure it is
// left partly filled, and Load deletes it.
LoadStatus Actor::LoadBody(SDL_RWops* stream, Actor* actor, uint32_t version)
{
    ActorRegistry& registry = actorRegistry();
    const bool gameMode = inGameMode();
    uint16_t count = 0;
    if (!readU16(stream, count)) return fail("short body");
    for (uint16_t i = 0; i < count; ++i)
        if (!readAnimation(stream, actor, version)) return fail("short animation");
    // The name of the initial animation is stored only when the list has entries.
    if (count > 0) {
        vekString initial;
        if (!readString(stream, initial)) return fail("short body");
        if (initial.GetLength()) actor->SetAnimation(initial, false);
    }
    uint8_t reserved = 0, forward = 0, createdAtStart = 0;
    if (!readU8(stream, actor->xPathDirection) || !readU8(stream, actor->yPathDirection) ||
        !readS32(stream, actor->originX) || !readS32(stream, actor->originY) || !readU8(stream, reserved) ||
        !readU8(stream, forward) || !readU8(stream, createdAtStart) || !stCursor::Load(stream, actor->cursor))
        return fail("short body");
    actor->Set(ACTOR_ANIMATION_FORWARD, forward != 0);
    actor->Set(ACTOR_CREATED_AT_START, createdAtStart != 0);
    vekString xPathName, yPathName;
    if (!readString(stream, xPathName) || !readString(stream, yPathName)) return fail("short body");
    if (xPathName.GetLength()) actor->xPath = worldServices().actorPaths->get(xPathName);
    if (yPathName.GetLength()) actor->yPath = worldServices().actorPaths->get(yPathName);

    uint8_t hasText = 0;
    if (!readU8(stream, hasText)) return fail("short body");
    if (hasText) {
        stActorText record;
        if (!readText(stream, version, record)) return fail("short text");
        // In a packed game a loaded field waits for its actor to come alive
        // (AdoptLoadedActor): a hidden template takes none of the keys.
        const bool takeInput = !gameState.packedGame;
        std::unique_ptr<Text> text = actor->AddText(record, takeInput);
        // When the text cannot be made with its own font, the record is changed to a stock font
        // and tried once more. If that fails too, SetText receives null and loading goes on.
        if (!text && gameState.keepNames) {
            forgetOnDemandFailures();
            record.font = "tolvfont.bmp";
            record.firstChar = 32;
            record.charCount = 94;
            text = actor->AddText(record, takeInput);
        }
        // The width for numbers is the length of the stored text, so "007" gives 3.
        actor->numberWidth = record.text.GetLength();
        actor->SetText(std::move(text));
    }

    uint32_t depth = 0;
    uint8_t opacity = 0;
    if (!readU32(stream, depth) || !readU8(stream, opacity)) return fail("short body");
    // Old records share the depth 5000. Adding a running counter gives each a depth of its own in
    // reading order: 5000, 5001, 5002 when the counter starts at 0.
    if (version <= 8 && depth == 5000) depth = uint32_t(5000 + registry.rootDepthCounter++);
    actor->loadedDepth = int32_t(depth);
    if (KrImage* image = actor->OwnImage()) image->SetZDepth(int32_t(depth));
    // The file stores opacity and the actor transparency: 255 becomes 0.0, 0 becomes 1.0, and 55
    // becomes 200 / 255, about 0.78.
    actor->loadedTransparency = (255 - opacity) / 255.0;
    actor->SetTransparency(actor->loadedTransparency);
    if (version > 42) {
        uint32_t colour = 0;
        if (!readU32(stream, colour)) return fail("short body");
        // Red is in the third byte, so 0x00FF8000 gives 255, 128, 0.
        actor->SetColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        actor->loadedColour = colour;
    }
    uint8_t hasTiles = 0;
    if (!readU8(stream, hasTiles)) return fail("short body");
    if (hasTiles) {
        stTileRecord record;
        // readTiles may fail without a message, and the general one is supplied here.
        if (LoadStatus tiles = readTiles(stream, record); !tiles) return tiles.orMessage(fail("short tiles").message());
        // Only a sprite actor has a resource for its tiles; others read the
        // record and let it go.
        if (actor->Type() == ACTOR_TYPE_SPRITE && actor->SpriteResource()) {
            actor->tiles = std::make_unique<Tile>(actor);
            actor->tiles->Load(record);
        }
    }
    if (version > 5) {
        uint8_t infinite = 0;
        if (!readU8(stream, infinite)) return fail("short body");
        if (infinite) actor->SetInfiniteMode(infinite);
    }
    if (version > 6) {
        uint32_t index = 0;
        if (!readU32(stream, index)) return fail("short body");
        actor->SetCloneIndex(int32_t(index));
        // Versions 7 and 8 may repeat an index within a name. The name's counter is advanced until
        // it gives a free one: with 0 taken and the counter at 2, the actor becomes 3.
        if (version <= 8) {
            while (registry.HasOtherClone(actor, actor->CloneIndex())) {
                int32_t& counter = *registry.cloneCounters.FindOrAdd(actor->Name());
                actor->SetCloneIndex(++counter);
            }
        }
        // The counter only ever rises here, to at least this index. In game mode, an actor not
        // created at the start leaves it alone.
        if (!gameMode || actor->Has(ACTOR_CREATED_AT_START)) {
            int32_t& counter = *registry.cloneCounters.FindOrAdd(actor->Name());
            counter = std::max(counter, actor->CloneIndex());
        }
    }
    if (version > 9 && !readU32(stream, actor->expectedSenders)) return fail("short body");
    if (version > 22) {
        uint8_t flag = 0;
        if (!readU8(stream, flag)) return fail("short body");
        actor->Set(ACTOR_STORED_FLAG, flag != 0);
    }
    if (!readU8(stream, reserved)) return fail("short body");
    // The copy is taken after the last field, so that it holds the values as loaded.
    actor->CopyVarsToCopy();
    // The actor was made and registered before its index was known. Any index but 0 means the name
    // maps must be put right.
    if (actor->CloneIndex() != 0) registry.RepairNames(actor);
    return LoadStatus::ok();
}
