/*
 * Checks how a cursor definition is read from a stream and how drawing it changes the sprite tree,
 * the system cursor and the dirty list. The loading tests write a name and fixed bytes to memory
 * and read them back. The drawing tests load a small game whose vault holds three cursor sprites,
 * then call drawCursor directly or send the game a frame event. What was drawn last carries over
 * from call to call, so the drawing set-up first draws no cursor and then clears what that call
 * recorded.
 */
#include "runtime/world/cursor.h"
#include "core/reader_settings.h"
#include "runtime/events/event_dispatch.h"
#include "platform/stream.h"
#include "recording_frame_steps.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include "tests/runtime/game_fixture.h"
#include "tools/writer/sprite_writer.h"

#include <gtest/gtest.h>
#include <vector>

using namespace testdata;

namespace {

// A recent game: names stored scrambled, with their form byte.
struct Cursor : ::testing::Test {
    // These settings are globals that both the writing and the reading of names depend on, so they
    // must be set before a stored cursor is built and put back afterwards for other tests.
    void SetUp() override
    {
        scrambledStrings = true;
        gameDataVersion = 28;
    }
    void TearDown() override
    {
        scrambledStrings = false;
        gameDataVersion = 0;
    }
};

// The stored form of a cursor: the name, frames across and down, the hot
// spot, the animate byte and the spare byte.
std::vector<uint8_t> storedCursor(const char* name)
{
    // The stream starts with no buffer and grows as it is written, so the position after the last
    // write is the size to read back.
    SDL_RWops* rw = vekRWFromMem(nullptr, 0);
    EXPECT_TRUE(vekString(name).Write(rw));
    // The first four values are 16-bit, low byte first: 0x10, 0x01 reads as 0x110. The animate
    // byte 1 and the spare byte follow.
    const uint8_t rest[] = {4, 0, 2, 0, 0x10, 0x01, 7, 0, 1, 0xEE};
    SDL_RWwrite(rw, rest, 1, sizeof rest);
    std::vector<uint8_t> bytes(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    SDL_RWread(rw, bytes.data(), 1, static_cast<int>(bytes.size()));
    SDL_RWclose(rw);
    return bytes;
}

TEST_F(Cursor, LoadsItsStoredForm)
{
    std::vector<uint8_t> bytes = storedCursor("pointer.bmp");
    SDL_RWops* rw = vekRWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    stCursor cursor;
    ASSERT_TRUE(stCursor::Load(rw, cursor));
    EXPECT_STREQ(cursor.imageName.GetCharBuf(), "pointer.bmp");
    EXPECT_EQ(cursor.framesAcross, 4);
    EXPECT_EQ(cursor.framesDown, 2);
    EXPECT_EQ(cursor.hotSpotX, 0x110);
    EXPECT_EQ(cursor.hotSpotY, 7);
    EXPECT_EQ(cursor.animate, 1);
    EXPECT_EQ(SDL_RWtell(rw), static_cast<int>(bytes.size())) << "the spare byte is read too";
    SDL_RWclose(rw);
}

TEST_F(Cursor, AShortStreamFails)
{
    std::vector<uint8_t> bytes = storedCursor("pointer.bmp");
    // The first two cuts end before the fixed fields are reached. The last one drops just the
    // spare byte, and even that must make the load fail.
    for (size_t cut : {size_t(1), size_t(5), bytes.size() - 1}) {
        SDL_RWops* rw = vekRWFromMem(bytes.data(), static_cast<int>(cut));
        stCursor cursor;
        EXPECT_FALSE(stCursor::Load(rw, cursor)) << cut << " bytes";
        SDL_RWclose(rw);
    }
}

}  // namespace

// ---- drawing the mouse pointer ------------------------------------------

namespace {

// Every toggle asked for, in order, so a test can tell no call from a repeated one.
std::vector<int> cursorToggles;
int recordCursorToggle(int toggle)
{
    cursorToggles.push_back(toggle);
    return 0;
}

// A name whose hash has its top bit set.
const char* const longImage = "a_cursor_with_a_very_long_name.bmp";

// A sprite of three 2 x 2 frames.
Bytes threeFrameSprite(const Era& era, const std::string& name)
{
    // The three frames are the same picture, so tests tell them apart by frame index alone.
    SpritePicture picture(2, 2);
    picture.set(0, 0, 10, 20, 30);
    const FrameRecord frame = frameFromPicture(picture);
    SpriteRecord sprite{name, 1, {{"", 1, {frame, frame, frame}}}};
    return writeSpriteBody(sprite, {era.minor(), true});
}

class CursorDrawing : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        Era era;
        ContainerWriter container(era);
        for (const char* name : {"art\\pointer.bmp", "hand.bmp", longImage})
            container.add({name, KR_SPRITE_RESOURCE, threeFrameSprite(era, name), true});
        put("cursor.dat", buildGame(era, container, GameDefinitionDef{}));
        game->setHomeDirectory(dir.path());
        ASSERT_TRUE(game->LoadGame("cursor.dat")) << SDL_GetError();
        engine = krEngine;
        // The recorder goes in before the first drawCursor call, so that no test reaches the real
        // system cursor.
        cursorToggle.put(worldServices().showSystemCursor, recordCursorToggle);
        drawCursor(nullptr, 0, 0);  // forget a cursor of an earlier test
        // Drawing no cursor itself records a toggle and marks a square dirty, which would spoil
        // the counts in the tests.
        cursorToggles.clear();
        engine->DirtyList()->Clear();

        pointer.imageName = "art\\pointer.bmp";
        hand.imageName = "hand.bmp";
    }
    void TearDown() override
    {
        cursorToggle.restore();
        GameFixture::TearDown();
    }

    // Node ids are signed, so the unsigned hash is converted here, and a hash with its top bit set
    // becomes a negative id.
    KrImNode* node(const char* fileName) { return engine->Tree()->FindNodeById(int32_t(hashCString(fileName))); }
    // The nodes of the game's layer that lie above everything else.
    int cursorNodes()
    {
        // Hidden nodes are counted too, since a cursor that is replaced stays in the tree.
        int n = 0;
        for (KrImNode* c = engine->Tree()->DefaultParent()->FirstChild(); c; c = c->NextSibling())
            n += c->ZDepth() == 0xFFFF;
        return n;
    }

    KrSpriteEngine* engine = nullptr;
    stCursor pointer, hand;
    StandIn<int (*)(int)> cursorToggle;
};

TEST_F(CursorDrawing, WithoutACursorTheSystemCursorShowsOverADirtySquare)
{
    drawCursor(nullptr, 20, 30);
    EXPECT_EQ(cursorToggles, std::vector<int>{SDL_ENABLE});
    ASSERT_EQ(engine->DirtyList()->Count(), 1);
    // The square reaches 8 pixels each way from the mouse: 20 - 8 = 12 and 30 + 8 = 38.
    const KrRect& r = engine->DirtyList()->Rect(0);
    EXPECT_EQ(r.xmin, 12);
    EXPECT_EQ(r.ymin, 22);
    EXPECT_EQ(r.xmax, 28);
    EXPECT_EQ(r.ymax, 38);
    EXPECT_EQ(cursorNodes(), 0);
}

TEST_F(CursorDrawing, ACursorSpriteIsMadeOnceAboveEverythingAndFollowsTheMouse)
{
    drawCursor(&pointer, 20, 30);
    EXPECT_EQ(cursorToggles, std::vector<int>{SDL_DISABLE});
    KrImNode* n = node("pointer.bmp");
    ASSERT_NE(n, nullptr) << "keyed by the hash of the file-name part";
    ASSERT_NE(n->ToSprite(), nullptr);
    EXPECT_EQ(n->ToSprite()->Resource(), engine->Vault()->GetResource("art\\pointer.bmp", KR_SPRITE_RESOURCE));
    EXPECT_EQ(n->ZDepth(), 0xFFFF);
    EXPECT_EQ(n->Visible(), KR_VISIBLE);
    // Transforms are fixed point with 2048 units to a pixel, so x 20 is stored as 40960.
    EXPECT_EQ(n->Transform().x, 20 * 2048);
    EXPECT_EQ(n->Transform().y, 30 * 2048);

    drawCursor(&pointer, 25, 31);
    EXPECT_EQ(node("pointer.bmp"), n);
    EXPECT_EQ(n->Transform().x, 25 * 2048);
    EXPECT_EQ(n->Transform().y, 31 * 2048);
    EXPECT_EQ(n->ToSprite()->Frame(), 0) << "a cursor that does not animate keeps its frame";
    EXPECT_EQ(cursorNodes(), 1);
}

// The step comes with the first draw too, so a new node already shows frame 1 after one call. With
// three frames, the index wraps from 2 to 0 on the third.
TEST_F(CursorDrawing, AnAnimatedCursorStepsOneFramePerCall)
{
    pointer.animate = 1;
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        drawCursor(&pointer, 5, 5);
        frames.push_back(node("pointer.bmp")->ToSprite()->Frame());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(CursorDrawing, AnotherImageHidesTheOldNodeAndNoCursorHidesTheLast)
{
    drawCursor(&pointer, 5, 5);
    drawCursor(&hand, 6, 6);
    ASSERT_NE(node("hand.bmp"), nullptr);
    EXPECT_EQ(node("pointer.bmp")->Visible(), 0);
    EXPECT_EQ(node("hand.bmp")->Visible(), KR_VISIBLE);

    drawCursor(&pointer, 7, 7);
    EXPECT_EQ(node("pointer.bmp")->Visible(), KR_VISIBLE) << "the old node is shown again, not made anew";
    EXPECT_EQ(node("hand.bmp")->Visible(), 0);
    EXPECT_EQ(cursorNodes(), 2);

    cursorToggles.clear();
    drawCursor(nullptr, 7, 7);
    EXPECT_EQ(node("pointer.bmp")->Visible(), 0);
    EXPECT_EQ(cursorToggles, std::vector<int>{SDL_ENABLE});
    // A second call without a cursor has nothing left to hide and must not bring the old node
    // back.
    drawCursor(nullptr, 7, 7);
    EXPECT_EQ(node("pointer.bmp")->Visible(), 0);
}

// The image is looked up before anything is touched: the previous cursor stays visible at its old
// place, and the system cursor is not toggled.
TEST_F(CursorDrawing, AnImageTheVaultLacksChangesNothing)
{
    drawCursor(&pointer, 5, 5);
    stCursor missing;
    missing.imageName = "nowhere.bmp";
    cursorToggles.clear();
    drawCursor(&missing, 9, 9);
    EXPECT_TRUE(cursorToggles.empty());
    EXPECT_EQ(node("pointer.bmp")->Visible(), KR_VISIBLE);
    EXPECT_EQ(node("pointer.bmp")->Transform().x, 5 * 2048);
    EXPECT_EQ(cursorNodes(), 1);
}

TEST_F(CursorDrawing, ALongNameWhoseHashIsNegativeStillFindsItsNode)
{
    // Guards the test's own premise: with a smaller hash the id would be positive and the case
    // would go untested.
    ASSERT_GE(hashCString(longImage), 0x80000000u);
    stCursor cursor;
    cursor.imageName = longImage;
    drawCursor(&cursor, 5, 5);
    drawCursor(&cursor, 6, 6);
    // If the id were stored and looked up with different signedness, the second draw would miss
    // the node and add another.
    EXPECT_EQ(cursorNodes(), 1);
}

// The cursor images come from the vault, which a reload replaces: their
// nodes go with it, and the reloaded game's cursor is made anew from the
// new vault.
TEST_F(CursorDrawing, AReloadTakesTheCursorImagesAwayWithTheirVault)
{
    drawCursor(&hand, 5, 5);
    drawCursor(&pointer, 6, 6);
    // One of the two nodes is hidden by now, so the reload has to remove hidden nodes as well as
    // the visible one.
    ASSERT_EQ(cursorNodes(), 2);
    gameState.reloadPath = "cursor.dat";
    SDL_Event reload{};
    reload.type = kReloadEvent;
    ASSERT_TRUE(game->HandleEvent(reload));
    EXPECT_EQ(cursorNodes(), 0);

    cursorToggles.clear();
    // This is the same cursor that was drawn last before the reload, so a remembered node or image
    // must not be taken for the current one.
    drawCursor(&pointer, 7, 7);
    ASSERT_NE(node("pointer.bmp"), nullptr);
    EXPECT_EQ(node("pointer.bmp")->ToSprite()->Resource(),
              engine->Vault()->GetResource("art\\pointer.bmp", KR_SPRITE_RESOURCE));
    EXPECT_EQ(cursorToggles, std::vector<int>{SDL_DISABLE});
    EXPECT_EQ(cursorNodes(), 1);
}

// The frame draws the hovered actor's cursor, unless the game hides the mouse.
TEST_F(CursorDrawing, TheFrameDrawsTheHoveredCursor)
{
    struct Hovering : RecordingFrameSteps {
        const stCursor* cursor = nullptr;
        const stCursor* hoveredCursor() override { return cursor; }
    } parts;
    parts.cursor = &pointer;
    StandIn hovering(gameServices().frameSteps, &parts);
    SDL_Event tick{};
    tick.type = SDL_USEREVENT;

    // The hidden case runs first, while no node exists yet, so a null lookup proves that the frame
    // drew no cursor at all.
    game->showMouse = 0;
    game->HandleEvent(tick);
    EXPECT_EQ(node("pointer.bmp"), nullptr);

    game->showMouse = 1;
    game->HandleEvent(tick);
    ASSERT_NE(node("pointer.bmp"), nullptr);
    EXPECT_EQ(node("pointer.bmp")->Visible(), KR_VISIBLE);
}

}  // namespace
