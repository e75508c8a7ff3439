// Resource classes and the factory.
#include "sprite/binary_data_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/text_data_resource.h"
#include <gtest/gtest.h>

TEST(Resource, DataResourcesAnswerTheirOwnQueriesOnly)
{
    // The checks run through base class pointers, so they pass only when the calls reach the
    // derived classes' own answers.
    KrTextDataResource text("t", 1, "abc");
    KrBinaryDataResource binary("b", 2, {1, 2, 3});
    KrResource* t = &text;
    KrResource* b = &binary;

    EXPECT_EQ(t->Type(), KR_TEXTDATA_RESOURCE);
    EXPECT_TRUE(t->TypeName() == "TextData");
    EXPECT_EQ(t->ToTextDataResource(), &text);
    EXPECT_EQ(t->ToBinaryDataResource(), nullptr);
    EXPECT_EQ(b->Type(), KR_BINARYDATA_RESOURCE);
    EXPECT_TRUE(b->TypeName() == "BinaryData");
    EXPECT_EQ(b->ToBinaryDataResource(), &binary);
    // Neither resource is any of these four kinds, so the queries must give null, and the scale
    // and collision map questions must give their empty answers.
    for (KrResource* r : {t, b}) {
        EXPECT_EQ(r->ToSpriteResource(), nullptr);
        EXPECT_EQ(r->ToFontResource(), nullptr);
        EXPECT_EQ(r->ToCanvasResource(), nullptr);
        EXPECT_EQ(r->ToBoxResource(), nullptr);
        EXPECT_FALSE(r->IsScaleCached(2048, 2048));
        EXPECT_EQ(r->GetCollisionMap(nullptr), nullptr);
    }
}

TEST(Resource, FactoryReadsNothingForTypesItDoesNotBuild)
{
    uint8_t bytes[16] = {};
    for (uint32_t type : {1u, 3u, 4u, 6u, 9u}) {
        // A new stream for each type starts at position 0, so the SDL_RWtell check below shows
        // that Create consumed none of the 16 bytes it was told it may use.
        SDL_RWops* rw = SDL_RWFromMem(bytes, sizeof bytes);
        EXPECT_EQ(KrResourceFactory::Instance()->Create(type, 16, rw, false), nullptr);
        EXPECT_EQ(SDL_RWtell(rw), 0);
        SDL_RWclose(rw);
    }
}
