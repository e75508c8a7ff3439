// The resource vault over containers made by the test writer: the version
// table, lazy loading with the stream position kept, packed records, and
// containers that lie about their sizes.
#include "core/reader_settings.h"
#include "platform/stream.h"
#include "sprite/binary_data_resource.h"
#include "sprite/sprite_resource.h"
#include "tools/writer/sprite_writer.h"
#include "sprite/text_data_resource.h"
#include "sprite/vault.h"
#include "tools/writer/game_writer.h"
#include "tests/support/largest_allocation.h"
#include "sprite_data.h"
#include <gtest/gtest.h>

using namespace testdata;

namespace {

// A container at a non-zero offset, followed by a few bytes that stand for
// the game definition.
struct ContainerFile {
    std::vector<uint8_t> bytes;
    uint32_t start = 100;

    explicit ContainerFile(const ContainerWriter& writer)
    {
        bytes.assign(start, 0xEE);
        auto c = writer.build(start);
        bytes.insert(bytes.end(), c.begin(), c.end());
        bytes.insert(bytes.end(), {'D', 'E', 'F'});
    }
    SDL_RWops* open()
    {
        SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_RWseek(rw, start, RW_SEEK_SET);
        return rw;
    }
};

std::string text(const KrResource* r)
{
    vekString s = const_cast<KrTextDataResource*>(static_cast<const KrTextDataResource*>(r))->Text();
    return s.GetCharBuf();
}

}  // namespace

struct VersionCase {
    const char* version;
    bool stored;
    bool scrambled;
    int minor;
};

class VaultVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VaultVersions, HeaderSettingsAndIndexNames)
{
    ReaderSettingsScope header;  // the header is read with game-data version 0
    const VersionCase& c = GetParam();
    Era era{c.version, 49};
    ContainerWriter w(era);
    w.addTextData("Greeting", 7, "hello");
    w.addTextData("Other name", 8, "bye");
    ContainerFile file(w);
    SDL_RWops* rw = file.open();

    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(rw));
    EXPECT_EQ(dataStringsStored, c.stored);
    EXPECT_EQ(scrambledStrings, c.scrambled);
    EXPECT_EQ(dataFileMinorVersion, c.minor);
    // The stream is left where the definition begins.
    EXPECT_EQ(SDL_RWtell(rw), static_cast<int>(file.bytes.size() - 3));

    enterDefinitionSettings(era);
    KrResource* r = vault.GetResource("Greeting", KR_TEXTDATA_RESOURCE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(text(r), "hello");
    EXPECT_EQ(r->Id(), 7u);
    EXPECT_EQ(SDL_RWtell(rw), static_cast<int>(file.bytes.size() - 3));
    EXPECT_EQ(vault.GetResource("Greeting", KR_TEXTDATA_RESOURCE), r);
    EXPECT_EQ(vault.GetResource("Missing", KR_TEXTDATA_RESOURCE), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, VaultVersions,
                         ::testing::Values(VersionCase{"2.0.2", false, false, 0}, VersionCase{"2.0.4", false, false, 0},
                                           VersionCase{"2.1.1", true, true, 0}, VersionCase{"2.1.2", true, true, 2},
                                           VersionCase{"2.1.3", true, true, 3}, VersionCase{"2.1.4", true, true, 4},
                                           VersionCase{"2.1.5", true, true, 5}, VersionCase{"9.9.9", true, false, 0}));

TEST(Vault, HeaderOnlyContainerKeepsNoRecords)
{
    Era era;
    ContainerWriter w(era, "VEKH");
    w.addTextData("Greeting", 1, "hello");
    ContainerFile file(w);
    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(file.open()));
    EXPECT_EQ(vault.Stream(), nullptr);
    EXPECT_EQ(vault.GetResource("Greeting", KR_TEXTDATA_RESOURCE), nullptr);
}

TEST(Vault, UnknownMagicIsRefusedAndTheCallerKeepsTheStream)
{
    std::vector<uint8_t> bytes = {'V', 'E', 'K', 'Z', '2', 0, 0, 0};
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    KrResourceVault vault;
    EXPECT_FALSE(vault.LoadDataFile(rw));
    EXPECT_FALSE(vault.LoadDataFile(nullptr));
    SDL_RWclose(rw);
}

TEST(Vault, PackedRecordsLoadAtEveryPackingVersion)
{
    for (uint32_t v : {16u, 19u, 20u, 49u}) {
        Era era{"2.1.5", v};
        ContainerWriter w(era);
        std::string longText(2000, 'a');
        w.addTextData("Packed", 3, longText, true);
        w.addBinaryData("Blob", 4, std::vector<uint8_t>(500, 7), true);
        ContainerFile file(w);
        SDL_RWops* rw = file.open();
        KrResourceVault vault;
        ASSERT_TRUE(vault.LoadDataFile(rw));
        enterDefinitionSettings(era);
        const int before = SDL_RWtell(rw);
        KrResource* r = vault.GetResource("Packed", KR_TEXTDATA_RESOURCE);
        ASSERT_NE(r, nullptr) << v;
        EXPECT_EQ(text(r), longText);
        auto* blob = vault.GetResource("Blob", KR_BINARYDATA_RESOURCE)->ToBinaryDataResource();
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->Length(), 500u);
        EXPECT_EQ(blob->Data()[499], 7);
        EXPECT_EQ(SDL_RWtell(rw), before);
    }
}

TEST(Vault, RecordsAreKeyedByTheirOwnNameAndType)
{
    Era era;
    ContainerWriter w(era);
    w.addTextData("Body name", 1, "x");
    w.addAlias("Alias", 0);
    ContainerFile file(w);
    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(file.open()));
    enterDefinitionSettings(era);
    // The request's type does not decide what is built.
    KrResource* r = vault.GetResource("Alias", KR_BINARYDATA_RESOURCE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type(), KR_TEXTDATA_RESOURCE);
    ASSERT_NE(vault.FindResourceName(r), nullptr);
    EXPECT_TRUE(*vault.FindResourceName(r) == "Body name");
    EXPECT_EQ(vault.GetResource("Body name", KR_TEXTDATA_RESOURCE), r);
    // A second build of the same record gives the registered one back.
    EXPECT_EQ(vault.GetResource("Alias", KR_BINARYDATA_RESOURCE), r);
}

TEST(Vault, ReplacedResourceIsRemovedWithoutTakingItsReplacement)
{
    KrResourceVault vault;
    auto* first = new KrTextDataResource("t", 1, "one");
    auto* second = new KrTextDataResource("t", 2, "two");
    vault.AddResource(first);
    vault.AddResource(second);
    EXPECT_EQ(vault.GetResource("t", KR_TEXTDATA_RESOURCE), second);
    vault.RemoveResource(first);
    EXPECT_EQ(vault.GetResource("t", KR_TEXTDATA_RESOURCE), second);
    vault.RemoveResource(second);
    EXPECT_EQ(vault.GetResource("t", KR_TEXTDATA_RESOURCE), nullptr);
}

// Containers whose counts and sizes point past the file fail cleanly.
TEST(Vault, LyingSizesFailWithoutHugeAllocations)
{
    Era era;
    ContainerWriter w(era);
    w.addBinaryData("Blob", 1, std::vector<uint8_t>(16, 1));
    ContainerFile file(w);
    const uint32_t start = file.start;
    // The index count sits after magic, "2.1.5\0", three words and data end.
    const size_t countAt = start + 4 + 6 + 12 + 4;
    {
        ContainerFile bad = file;
        for (int i = 0; i < 4; ++i) bad.bytes[countAt + i] = 0xFF;
        KrResourceVault vault;
        SDL_RWops* rw = bad.open();
        EXPECT_FALSE(vault.LoadDataFile(rw));
        EXPECT_NE(std::string(SDL_GetError()), "");
        SDL_RWclose(rw);
    }
    // The record's sizes: stored 0xFFFFFFF0, size 0xFFFFFFFF.
    auto findRecord = [&](std::vector<uint8_t>& b) {
        for (size_t i = start; i + 12 < b.size(); ++i)
            if (b[i] == 8 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 0) return i;
        return size_t(0);
    };
    for (uint32_t stored : {0xFFFFFFF0u, 0xFFFFFFFFu}) {
        ContainerFile bad = file;
        size_t at = findRecord(bad.bytes);
        ASSERT_NE(at, 0u);
        for (int i = 0; i < 4; ++i) {
            bad.bytes[at + 4 + i] = static_cast<uint8_t>(stored >> (8 * i));
            bad.bytes[at + 8 + i] = 0xFF;
        }
        KrResourceVault vault;
        ASSERT_TRUE(vault.LoadDataFile(bad.open()));
        enterDefinitionSettings(era);
        EXPECT_EQ(vault.GetResource("Blob", KR_BINARYDATA_RESOURCE), nullptr);
    }
}

// A packed record that claims a body of 256 MB which its stored bytes do not
// unpack to fails having taken about what they really hold.
TEST(Vault, PackedRecordClaimingAHugeBodyTakesOnlyWhatItHolds)
{
    Era era;
    ContainerWriter w(era);
    w.addBinaryData("Icon", 1, std::vector<uint8_t>(64, 0x42), true);
    ContainerFile file(w);
    size_t at = 0;
    for (size_t i = file.start; i + 12 < file.bytes.size() && !at; ++i)
        if (file.bytes[i] == 8 && file.bytes[i + 1] == 0 && file.bytes[i + 2] == 0 && file.bytes[i + 3] == 0) at = i;
    ASSERT_NE(at, 0u);
    for (int i = 0; i < 4; ++i) file.bytes[at + 8 + i] = uint8_t((256u << 20) >> (8 * i));
    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(file.open()));
    enterDefinitionSettings(era);
    LargestAllocation watch;
    EXPECT_EQ(vault.GetResource("Icon", KR_BINARYDATA_RESOURCE), nullptr);
    EXPECT_LT(LargestAllocation::largest, size_t(1) << 20);
}

TEST(Vault, BinaryLengthBeyondItsRecordIsRefused)
{
    Era era;
    ByteWriter body;
    body.dstring("Blob", era.recordCodec());
    body.u32(1);
    body.u32(1000000);
    body.zeros(8);
    ContainerWriter w(era);
    w.add({"Blob", KR_BINARYDATA_RESOURCE, body.bytes, false});
    ContainerFile file(w);
    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(file.open()));
    enterDefinitionSettings(era);
    EXPECT_EQ(vault.GetResource("Blob", KR_BINARYDATA_RESOURCE), nullptr);
}

// A stored string whose scrambled last character is 0 reads as if that 0
// were a stored terminator, because the check comes before unscrambling:
// the text comes back one character short. The writer guards such names
// with a terminator of its own, which the reader then drops.
TEST(Vault, ScrambledLastCharacterZeroNeedsAGuardTerminator)
{
    for (bool guard : {false, true}) {
        Era era{"2.1.5", 49};
        StringCodec codec = era.recordCodec();
        codec.guardTerminator = guard;
        ByteWriter body;
        body.dstring("abY", codec);  // a ^ b ^ Y equals the scramble start
        body.u32(1);
        body.dstring("text", era.recordCodec());
        ContainerWriter w(era);
        w.add({"entry", KR_TEXTDATA_RESOURCE, body.bytes, false});
        ContainerFile file(w);
        KrResourceVault vault;
        ASSERT_TRUE(vault.LoadDataFile(file.open()));
        enterDefinitionSettings(era);
        KrResource* r = vault.GetResource("entry", KR_TEXTDATA_RESOURCE);
        ASSERT_NE(r, nullptr);
        vekString name = r->Name();
        EXPECT_STREQ(name.GetCharBuf(), guard ? "abY" : "ab");
    }
}

// A font request that meets a sprite record finds the sprite, registered
// under its own type; a later sprite request reads nothing more.
TEST(Vault, FontRequestForASpriteRecordRegistersTheSprite)
{
    Era era;
    SpriteRecord sprite{"hero", 9, {{"walk", 1, {FrameRecord{}}}}};
    ContainerWriter w(era);
    w.add({"hero", KR_SPRITE_RESOURCE, writeSpriteBody(sprite, {era.minor(), true}), true});
    ContainerFile file(w);
    KrResourceVault vault;
    ASSERT_TRUE(vault.LoadDataFile(file.open()));
    enterDefinitionSettings(era);
    KrResource* r = vault.GetResource("hero", KR_FONT_RESOURCE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type(), KR_SPRITE_RESOURCE);
    ASSERT_NE(r->ToSpriteResource(), nullptr);
    EXPECT_EQ(r->ToSpriteResource()->NumActions(), 1);
    EXPECT_EQ(vault.GetResource("hero", KR_SPRITE_RESOURCE), r);
}
