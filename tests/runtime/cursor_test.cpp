#include "runtime/cursor.h"
#include "core/reader_settings.h"
#include "platform/stream.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A recent game: names stored scrambled, with their form byte.
struct Cursor : ::testing::Test {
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
    SDL_RWops* rw = vekRWFromMem(nullptr, 0);
    EXPECT_TRUE(vekString(name).Write(rw));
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
    for (size_t cut : {size_t(1), size_t(5), bytes.size() - 1}) {
        SDL_RWops* rw = vekRWFromMem(bytes.data(), static_cast<int>(cut));
        stCursor cursor;
        EXPECT_FALSE(stCursor::Load(rw, cursor)) << cut << " bytes";
        SDL_RWclose(rw);
    }
}

}  // namespace
