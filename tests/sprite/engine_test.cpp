/*
 * Runs whole frames of the engine on a memory surface and checks both the pixels left there and
 * the display calls that were logged. A test changes the scene or the engine's settings, calls
 * Draw, then compares. Since the first frame covers the whole window, tests of small changes draw
 * once before making them. The last test leaves drawing aside and follows the resource vault
 * through loading, Init and ResetVault.
 */
#include "engine_fixture.h"
#include "sprite_data.h"
#include "tools/writer/game_writer.h"

TEST_F(EngineTest, FirstFrameShowsTheWindowThenIdleShowsNothing)
{
    engine->Draw();
    ASSERT_EQ(DisplayLog::updates.size(), 1u);
    ASSERT_EQ(DisplayLog::updates[0].size(), 1u);
    SDL_Rect r = DisplayLog::updates[0][0];
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 64);
    EXPECT_EQ(r.h, 48);
    // Nothing changed since the first frame, so the log must still hold one entry.
    engine->Draw();
    EXPECT_EQ(DisplayLog::updates.size(), 1u);
    EXPECT_EQ(DisplayLog::flips, 0);
}

TEST_F(EngineTest, DrawsImagesOverTheFillColour)
{
    // The fill colour has alpha in the top byte, then red, green and blue, so this is blue 0xC0.
    uint32_t blue = 0xFF0000C0;
    engine->FillBackground(&blue);
    SolidImage* img = new SolidImage(4, 4, 0, 0, 200);
    // Positions are fixed point with 2048 units to a pixel. The image covers x 2 to 5 and y 3 to
    // 6, so (5, 6) is its last pixel and (6, 6) is already background.
    img->SetPos(2 * 2048, 3 * 2048);
    Tree()->AddNode(img, nullptr);
    KrRectList shown;
    engine->Draw(&shown);
    EXPECT_EQ(Rgb(0, 0), 0x000000C0u);
    EXPECT_EQ(Rgb(2, 3), 0x00C80000u);
    EXPECT_EQ(Rgb(5, 6), 0x00C80000u);
    EXPECT_EQ(Rgb(6, 6), 0x000000C0u);

    // Moving redraws the old and new areas only.
    img->SetPos(30 * 2048, 3 * 2048);
    engine->Draw(&shown);
    EXPECT_EQ(Rgb(2, 3), 0x000000C0u);
    EXPECT_EQ(Rgb(30, 3), 0x00C80000u);
    // 16 is the area of the 4 x 4 image. The move of 28 pixels keeps the old and new places apart,
    // so a rectangle joining them would exceed it.
    for (const KrRect& r : shown) EXPECT_LE(r.Width() * r.Height(), 16);
    EXPECT_EQ(DisplayLog::updates.back().size(), shown.size());
}

TEST_F(EngineTest, FillOffLeavesStalePixels)
{
    SolidImage* img = new SolidImage(4, 4, 0, 0, 200);
    Tree()->AddNode(img, nullptr);
    engine->Draw();
    engine->FillBackground(nullptr);
    EXPECT_FALSE(engine->FillsBackground());
    EXPECT_EQ(engine->FillColour(), 0xFF000000u);
    // Turning the fill off still redraws the whole window once.
    engine->Draw();
    ASSERT_EQ(DisplayLog::updates.back().size(), 1u);
    EXPECT_EQ(DisplayLog::updates.back()[0].w, 64);
    EXPECT_EQ(DisplayLog::updates.back()[0].h, 48);
    // With no fill, nothing paints over the old place, so the image's colour 200 (0xC8) shows at
    // both x 0 and x 10.
    img->SetPos(10 * 2048, 0);
    engine->Draw();
    EXPECT_EQ(Rgb(0, 0), 0x00C80000u);
    EXPECT_EQ(Rgb(10, 0), 0x00C80000u);
}

TEST_F(EngineTest, WindowIsClippedAndSmallWindowKeepsTheRest)
{
    Make(640, 480, 16, 0xF800, 0x07E0, 0x001F);
    engine->Init(KrRect(100, 50, 739, 529), surface.get());
    // The requested right and bottom edges, 739 and 529, are cut to the last pixel of the 640 x
    // 480 surface.
    EXPECT_EQ(engine->Window(), KrRect(100, 50, 639, 479));
    // Marks every byte, so a pixel the frame did not touch reads 0xABAB and one it filled with
    // black reads 0.
    std::memset(surface->pixels, 0xAB, size_t(surface->pitch) * surface->h);
    engine->Draw();
    EXPECT_EQ(Pixel(0, 0), 0xABABu);  // outside the window
    EXPECT_EQ(Pixel(100, 50), 0u);

    // The whole-surface 16-bit word fill on a window that is the screen.
    engine->Init(KrRect(0, 0, 639, 479), surface.get());
    uint32_t grey = 0xFF808080;
    engine->FillBackground(&grey);
    engine->Draw();
    // In 5-6-5 bits, 0x80 becomes 16 for red and blue and 32 for green: 0x8000 + 0x0400 + 0x0010 =
    // 0x8410.
    EXPECT_EQ(Pixel(0, 0), 0x8410u);
    EXPECT_EQ(Pixel(639, 479), 0x8410u);
}

TEST_F(EngineTest, FullScreenAlwaysFlips)
{
    surface->flags |= SDL_FULLSCREEN;
    engine->Draw();
    SolidImage* img = new SolidImage(1, 1, 0, 0, 1);
    Tree()->AddNode(img, nullptr);
    engine->Draw();
    // One flip for the full first frame and one for the single changed pixel; neither goes through
    // the rectangle update.
    EXPECT_EQ(DisplayLog::flips, 2);
    EXPECT_TRUE(DisplayLog::updates.empty());
}

// A hardware screen whose lock yields no pixels draws nothing instead of
// writing through a null pointer, and still empties its dirty list.
TEST_F(EngineTest, ScreenWithoutPixelsDrawsNothing)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    surface->flags |= SDL_HWSURFACE;
    // The pointer is kept so it can be put back before TearDown, when SDL_FreeSurface releases the
    // pixel buffer with the surface.
    void* pixels = surface->pixels;
    surface->pixels = nullptr;
    engine->Init(KrRect(0, 0, 63, 47), surface.get());
    Tree()->AddNode(new SolidImage(4, 4, 0, 0, 200), nullptr);
    engine->Draw();
    EXPECT_EQ(engine->DirtyList()->Count(), 0);
    // The frame is still reported to the display although no pixel was written.
    EXPECT_EQ(DisplayLog::updates.size(), 1u);
    surface->pixels = pixels;
    surface->flags &= ~SDL_HWSURFACE;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The engine owns the vault: it outlives Init, frames read their on-demand
// pixels from its container, and ResetVault starts again from nothing.
TEST_F(EngineTest, VaultSurvivesInitAndResetEmptiesIt)
{
    ReaderSettingsScope settings;
    testdata::Era era;
    SpritePicture picture(2, 1);
    picture.set(0, 0, 1, 2, 3, 255);
    FrameRecord frame = frameFromPicture(picture);
    frame.flags = KR_FRAME_PIXELS_ON_DEMAND;
    testdata::ContainerWriter writer(era);
    writer.add({"hero", KR_SPRITE_RESOURCE, writeSpriteBody(oneFrameSprite(frame, "hero"), {era.minor(), true})});
    // The 50 filler bytes put the container in the middle of the stream. Loading must start at the
    // current position, and offsets must hold for a container that does not begin at 0.
    std::vector<uint8_t> file(50, 0xEE);
    std::vector<uint8_t> container = writer.build(50);
    file.insert(file.end(), container.begin(), container.end());
    // SDL reads straight from this memory without copying, so file has to live as long as the
    // stream is in use.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_RWseek(rw, 50, RW_SEEK_SET);

    KrResourceVault* vault = engine->Vault();
    ASSERT_NE(vault, nullptr);
    ASSERT_TRUE(vault->LoadDataFile(rw));
    EXPECT_EQ(dataFileMinorVersion, era.minor());
    testdata::enterDefinitionSettings(era);
    KrResource* hero = vault->GetResource("hero", KR_SPRITE_RESOURCE);
    ASSERT_NE(hero, nullptr);
    KrFrame* f = hero->ToSpriteResource()->ActionAt(0)->GetFrame(0);
    EXPECT_FALSE(f->HasPixels());
    // Only pixel 0 of the 2 x 1 picture was set, so column 0 hits and column 1 misses, though the
    // frame held no pixels a moment ago.
    EXPECT_TRUE(f->HitTestPixel(0, 0));
    EXPECT_FALSE(f->HitTestPixel(1, 0));

    engine->Init(KrRect(0, 0, 31, 31), surface.get());
    EXPECT_EQ(engine->Vault(), vault);
    // The same pointer comes back, so Init neither replaced the vault nor rebuilt its resources.
    EXPECT_EQ(vault->GetResource("hero", KR_SPRITE_RESOURCE), hero);

    engine->ResetVault();
    // The vault is asked for again because the pointers taken before the reset belong to the old
    // one. The global minor version falls back to 0 with it.
    ASSERT_NE(engine->Vault(), nullptr);
    EXPECT_EQ(engine->Vault()->Stream(), nullptr);
    EXPECT_EQ(engine->Vault()->GetResource("hero", KR_SPRITE_RESOURCE), nullptr);
    EXPECT_EQ(dataFileMinorVersion, 0);
}
