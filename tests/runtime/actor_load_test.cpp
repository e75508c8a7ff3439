// Reading actor records: every version gate of the record, the sub-records
// the reader must pass over whole, and records that are bad.
#include "runtime/world/actor_sequences.h"
#include "runtime/world/tile.h"
#include "sprite/canvas_resource.h"
#include "sprite/sprite.h"
#include "tests/runtime/actor_fixture.h"
#include <algorithm>

using namespace testdata;

namespace {

// Put after a record's last byte. A reader that runs past the end swallows it, and the count of
// consumed bytes then comes out one too high.
constexpr uint8_t kSentinel = 0xA5;

// A record that uses every sub-record its version stores.
ActorDef fullRecord(uint32_t version, uint16_t type)
{
    // Apart from the sequence, which needs version 3, fields are set whatever the version. The
    // loader test expects a default where a version is too old to hold one.
    ActorDef d;
    d.name = type == 1 ? "board" : type == 4 ? "zone" : "ball";
    d.type = type;
    if (type != 0) {
        d.width = 3;
        d.height = 2;
    }
    if (type == 1) {
        // Four bytes a pixel, so 3 * 2 * 4 = 24 in all. Everything beyond the first pixel stays
        // zero.
        d.pixels.assign(3 * 2 * 4, 0);
        d.pixels[0] = 0x11;  // blue of the first pixel
        d.pixels[3] = 0xFF;
    }
    if (type == 0) {
        AnimationEntryDef walk;
        walk.name = "walk";
        walk.image = "walk.bmp";
        walk.params[0] = 4;
        d.animations.push_back(walk);
        if (version >= 3) {
            AnimationEntryDef seq;
            seq.kind = 1;
            // The same name as the animation above, so a lookup of "walk" meets two entries.
            seq.name = "walk";
            seq.sequenceName = "hop";
            seq.frames = {2, 0, 1};
            d.animations.push_back(seq);
        }
        d.initialAnimation = "walk";
    }
    d.x = -12;
    d.y = 34;
    d.cursor = {"hand.bmp", 2, 1, 3, 4, 1};
    d.hasText = true;
    d.text.text = "000";
    d.text.font = "font.bmp";
    d.text.editable = 1;
    d.text.borderColour = 0x01020304;
    d.depth = 7;
    d.opacity = 128;
    d.colour = 0x102030;
    d.hasTiles = true;
    d.tiles.name = "bricks";
    d.tiles.images = {"a", "bc"};
    d.tiles.elements = {{1, 0, 2, 10, 20}, {2, 1, 0, -5, 6}};
    d.infinite = 1;
    d.cloneIndex = 3;
    d.expectedSenders = 2;
    d.storedFlag = 1;
    return d;
}

TEST_F(ActorFixture, LoaderStopsExactlyAtTheRecordsEndAtEveryVersionGate)
{
    actorRegistry().sharedAnimations.push_back(stSharedAnimation{"walk", "walk", "walk.bmp", {4, 1, 0, 0, 0, 0}, 30});
    // The versions stand on both sides of each gate checked below: 5 and 6 for the infinite mode,
    // 6 and 7 for the clone index, 42 and 43 for the colour. A new gate needs its own pair here.
    const uint32_t versions[] = {2, 3, 5, 6, 7, 8, 9, 10, 13, 14, 21, 22, 23, 30, 31, 38, 39, 42, 43, 49};
    for (uint32_t v : versions) {
        for (uint16_t type : {0, 1, 4}) {
            if (type != 0 && v <= 13) continue;
            SCOPED_TRACE("version " + std::to_string(v) + " type " + std::to_string(type));
            std::vector<uint8_t> bytes = record(v, fullRecord(v, type));
            bytes.push_back(kSentinel);
            // Starts at a value no successful read can give, so a loader that leaves it unset
            // fails the check.
            int64_t consumed = -1;
            Actor* actor = load(bytes, v, &consumed);
            ASSERT_NE(actor, nullptr) << SDL_GetError();
            // The size includes the sentinel: a record of 200 bytes makes 201, of which exactly
            // 200 may be read.
            EXPECT_EQ(consumed, int64_t(bytes.size()) - 1);
            EXPECT_EQ(actor->originX, -12);
            EXPECT_EQ(actor->originY, 34);
            EXPECT_EQ(actor->cursor.framesAcross, 2);
            EXPECT_EQ(actor->CloneIndex(), v > 6 ? 3 : 0);
            EXPECT_EQ(actor->expectedSenders, v > 9 ? 2u : 0u);
            EXPECT_EQ(actor->Has(ACTOR_STORED_FLAG), v > 22);
            EXPECT_EQ(actor->loadedColour, v > 42 ? 0x102030u : 0xFFFFFFFFu);
            // Red is the top byte of 0x102030. Versions up to 42 give no colour, and red stays at
            // its full 255.
            EXPECT_EQ(actor->vars->r, v > 42 ? 0x10 : 255);
            EXPECT_EQ(actor->loadedDepth, 7);
            // Transparency is the reverse of the stored opacity: 255 - 128 = 127, scaled to the
            // range 0 to 1.
            EXPECT_NEAR(actor->vars->transp, 127 / 255.0, 1e-12);
            // No vault holds "font.bmp": the actor shows no text.
            EXPECT_EQ(actor->CurrentText(), nullptr);
            EXPECT_EQ(actor->numberWidth, 0);
            // Only sprite actors carry tiles; the others skip the record.
            ASSERT_EQ(actor->tiles != nullptr, type == 0);
            if (type == 0) {
                EXPECT_EQ(actor->tiles->Count(), 2);
            }
            if (type == 0) {
                // "icon" and "text" come first; the sequence only from v 3.
                EXPECT_EQ(actor->Sequences()->Count(), v >= 3 ? 4 : 3);
                // The two built-in entries do not count here: "walk" is 0, not 2.
                EXPECT_EQ(actor->GetAnimIndex("walk"), 0);
                EXPECT_EQ(actor->GetInfiniteMode(), v > 5 ? 1 : 0);
            }
            if (type == 1) {
                EXPECT_EQ(actor->GetWidth(), 3);
                // Versions 14 to 21 still give a canvas of the right size, but its first byte is 0
                // instead of the stored blue.
                EXPECT_EQ(actor->CanvasResource()->Store().Row(0)[0], v > 21 ? 0x11 : 0);
            }
            // Has to go before the next pass. Version 8 would otherwise meet version 7's clone 3
            // under the same name and renumber its own, and the index check would fail.
            delete actor;
        }
    }
}

TEST_F(ActorFixture, OldRecordsRenumberCollidingClonesAndPlaceDepth5000OnTheRoot)
{
    for (uint32_t v : {7u, 8u}) {
        SCOPED_TRACE(v);
        ActorDef d;
        d.cloneIndex = 1;
        d.depth = 5000;
        // Set again in each pass, because the loads move it on and the depths below are worked out
        // from 40.
        actorRegistry().rootDepthCounter = 40;
        Actor* first = load(record(v, d), v);
        Actor* second = load(record(v, d), v);
        ASSERT_TRUE(first && second) << SDL_GetError();
        EXPECT_EQ(first->CloneIndex(), 1);
        // Both records store 1; the second finds it taken and gets the next index.
        EXPECT_EQ(second->CloneIndex(), 2);
        EXPECT_STREQ(second->CloneName(), "ball.2");
        // Outside game mode each new sprite on the root takes a step of the
        // counter first (40 -> 41), then the stored 5000 takes the next.
        EXPECT_EQ(first->loadedDepth, 5041);
        // The first load left the counter at 42. The second sprite steps it to 43, its depth
        // becomes 5000 + 43, and that takes one more step to 44.
        EXPECT_EQ(second->loadedDepth, 5043);
        EXPECT_EQ(actorRegistry().rootDepthCounter, 44);
        delete first;
        delete second;
    }
    // From version 9 on the index stays and depth 5000 is 5000.
    ActorDef d;
    d.cloneIndex = 1;
    d.depth = 5000;
    Actor* a = load(record(9, d), 9);
    Actor* b = load(record(9, d), 9);
    // Both clones are alive with index 1 at the same time, so from this version on an index alone
    // does not identify an actor.
    EXPECT_EQ(b->CloneIndex(), 1);
    EXPECT_EQ(a->loadedDepth, 5000);
    delete a;
    delete b;
}

// A later clone's record is read as clone 0 until its own index comes: the
// ".0" name stays with the clone that is 0.
TEST_F(ActorFixture, ALaterCloneLeavesTheFirstClonesNameToIt)
{
    ActorDef d;
    Actor* first = load(record(49, d), 49);
    d.cloneIndex = 2;
    Actor* later = load(record(49, d), 49);
    ASSERT_TRUE(first && later) << SDL_GetError();
    // Looked up by full clone name: had the later clone claimed "ball.0" while being read, this
    // would not give first.
    EXPECT_EQ(actorRegistry().GetActor("ball.0", false, false, false), first);
    EXPECT_EQ(actorRegistry().GetActor("ball.2", false, false, false), later);
    delete later;
    delete first;
}

TEST_F(ActorFixture, EveryTruncationFailsCleanly)
{
    for (uint16_t type : {0, 1}) {
        const std::vector<uint8_t> bytes = record(49, fullRecord(49, type));
        // Stops one short of the full size, so each part lacks at least one byte and has to fail.
        // Type 0 puts the cuts through animations and tiles, type 1 through canvas pixels.
        for (size_t n = 0; n < bytes.size(); ++n) {
            const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(n));
            Actor* actor = load(part, 49);
            EXPECT_EQ(actor, nullptr) << "type " << type << " cut at " << n;
            EXPECT_STRNE(SDL_GetError(), "") << n;
            delete actor;
        }
    }
    // Every load above must have failed, so a higher count means a half-read actor was left
    // behind.
    EXPECT_EQ(actorRegistry().LiveCount(), 2u);
}

TEST_F(ActorFixture, BadSizesAndCountsFailWithAMessage)
{
    const struct {
        const char* what;
        ActorDef def;
        const char* message;
    } cases[] = {
        {"canvas of 2^32 pixels",
         [] {
             ActorDef d;
             d.type = 1;
             // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; a size check on such a product
             // would let it through.
             d.width = 65536;
             d.height = 65536;
             return d;
         }(),
         "Actor record: size too large"},
        {"canvas of gigabytes",
         [] {
             ActorDef d;
             d.type = 1;
             // 900 million pixels still fit in 32 bits, but at four bytes each they need 3.6 GB,
             // so the limit must be on the memory and not just on overflow.
             d.width = 30000;
             d.height = 30000;
             return d;
         }(),
         "Actor record: size too large"},
        {"unknown type",
         [] {
             ActorDef d;
             d.type = 9;
             return d;
         }(),
         "Actor record: unknown type"},
        {"tile images beyond the record",
         [] {
             ActorDef d;
             d.hasTiles = true;
             // The count claims images that the record does not hold, so it must be checked
             // against the bytes left before anything is allocated or read by it.
             d.tiles.imageCountOverride = 0xFFFFFFFF;
             return d;
         }(),
         "Actor record: tile image count beyond the record"},
        {"tile elements beyond the record",
         [] {
             ActorDef d;
             d.hasTiles = true;
             // The largest positive int, which a check for negative counts alone would not stop.
             d.tiles.elementCountOverride = 0x7FFFFFFF;
             return d;
         }(),
         "Actor record: tile count beyond the record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActorDef def = c.def;
        if (def.type == 1 && def.width > 1000) {
            // The header alone: the reader must refuse before the pixels.
            std::vector<uint8_t> bytes = record(14, def);
            EXPECT_EQ(load(bytes, 14), nullptr);
        } else {
            EXPECT_EQ(load(record(49, def), 49), nullptr);
        }
        // The exact message shows that the load failed for the reason under test and not at some
        // other field.
        EXPECT_STREQ(SDL_GetError(), c.message);
    }
    // Tiles cut short inside their name: the flag that says they follow is
    // where the records with and without them first differ.
    ActorDef tiled;
    tiled.hasTiles = true;
    const std::vector<uint8_t> plain = record(49, ActorDef()), withTiles = record(49, tiled);
    const size_t flag = size_t(std::mismatch(plain.begin(), plain.end(), withTiles.begin()).first - plain.begin());
    // Keeps the flag and one byte after it, so the reader knows tiles follow but runs out inside
    // them.
    EXPECT_EQ(load(std::vector<uint8_t>(withTiles.begin(), withTiles.begin() + long(flag + 2)), 49), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Actor record: short tiles");
    EXPECT_EQ(actorRegistry().LiveCount(), 2u);
}

TEST_F(ActorFixture, CanvasPixelsThatDoNotUnpackFailTheLoad)
{
    ActorDef d = fullRecord(49, 1);
    std::vector<uint8_t> bytes = record(49, d);
    // The packed size field follows name, parent, type, width, height, flags,
    // width, height; make it claim a byte less.
    Era era;
    // Name and parent vary in length, so they are encoded again just to learn how many bytes they
    // take.
    ByteWriter head;
    head.vstring(d.name, era.vstringCodec());
    head.vstring(d.parent, era.vstringCodec());
    // 2 bytes of type, 8 of width and height, then 12 of flags, width and height: the size field
    // starts 22 bytes after the parent.
    const size_t sizeAt = head.size() + 2 + 8 + 12;
    // Lowest byte first: 34 12 00 00 in hex reads as 0x1234. The top byte is widened before the
    // shift so that it cannot run into an int's sign bit.
    uint32_t packed =
        bytes[sizeAt] | bytes[sizeAt + 1] << 8 | bytes[sizeAt + 2] << 16 | uint32_t(bytes[sizeAt + 3]) << 24;
    bytes[sizeAt] = uint8_t(packed - 1);
    // Takes out the first packed byte to match the smaller size. The fields after the pixels still
    // line up, which leaves the unpacking as the thing that fails.
    bytes.erase(bytes.begin() + long(sizeAt + 4));
    EXPECT_EQ(load(bytes, 49), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace

namespace {

TEST_F(ActorFixture, OldDefinitionsHoldTheirActorsInPlace)
{
    // The loaders are global, so the program's own are kept here and put back at the end.
    const stOldDefinitionLoaders programReaders = oldDefinitionLoaders;
    oldDefinitionLoaders.actor = loadOldActorRecord;
    for (uint32_t v : {5u, 8u}) {
        SCOPED_TRACE(v);
        Era era;
        era.definitionVersion = v;
        GameDefinitionDef def;
        ActorDef ball;
        ball.x = 40;
        ActorDef rock;
        rock.name = "rock";
        rock.parent = "ball";
        // rock comes after the balls because it names one as its parent. Both balls store the same
        // index, which makes them collide.
        def.oldActors = {writeActorRecord(era, ball), writeActorRecord(era, ball), writeActorRecord(era, rock)};
        enterDefinitionSettings(era);  // as the container before it would
        ASSERT_TRUE(game->Load(put("old.dat", writeDefinition(era, def)))) << SDL_GetError();
        ActorRegistry& r = actorRegistry();
        const GlDynArray<Actor*>* balls = r.Clones("ball");
        ASSERT_NE(balls, nullptr);
        // Exactly two in the second pass as well, so the actors of the first must be gone by then.
        ASSERT_EQ(balls->Count(), 2);
        // Version 7 and 8 renumber a colliding index; older ones number
        // clones as they are made.
        EXPECT_STREQ(balls->At(1)->CloneName(), "ball.1");
        EXPECT_EQ(balls->At(0)->vars->x, 40);
        ASSERT_NE(r.Clones("rock"), nullptr);
        // The parent is stored as "ball" without an index, so it has to lead to the same clone
        // that GetActor gives for the bare name.
        EXPECT_EQ(r.Clones("rock")->At(0)->Parent(), r.GetActor("ball"));
    }
    oldDefinitionLoaders = programReaders;
}

}  // namespace
