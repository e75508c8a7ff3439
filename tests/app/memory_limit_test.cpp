// The player under a real memory limit: a game whose data asks for more
// memory than the process may have ends with the out-of-memory report and
// exit code 5, never a signal or a hang; a size that the data only claims
// takes no memory.
#include "child_process.h"

#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

using namespace testdata;

namespace {

constexpr uint32_t binaryDataType = 8;
constexpr uint32_t hugeBody = 256u << 20;  // the most a packed record may claim

void putU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// A game whose window icon is a packed record that claims a body of 256 MB;
// the loader reads the icon while it loads the game. The arithmetic decoder
// (definition versions below 19) fills a body up to its size, with zeros
// after an early end; NRV2B fails when the stored bytes unpack to less.
Bytes gameWithAHugeIcon(uint32_t definitionVersion)
{
    Era era;
    era.definitionVersion = definitionVersion;
    const Bytes icon(64, 0x42);
    const Bytes body = binaryDataBody(era, "vek Game Icon", 1, icon);
    const Bytes packed = packForVersion(era.definitionVersion, body);
    ContainerWriter container(era);
    container.addBinaryData("vek Game Icon", 1, icon, true);
    Bytes game = buildGame(era, container, GameDefinitionDef{});

    uint8_t header[12];
    putU32(header, binaryDataType);
    putU32(header + 4, uint32_t(packed.size()));
    putU32(header + 8, uint32_t(body.size()));
    auto at = std::search(game.begin(), game.end(), header, header + sizeof header);
    EXPECT_NE(at, game.end()) << "the icon's record header";
    if (at != game.end()) putU32(&*at + 8, hugeBody);
    return game;
}

// Under a 160 MB limit: the arithmetic-packed icon really becomes 256 MB, so
// the player ends with the out-of-memory report; the NRV2B one unpacks to
// far less than it claims, so the game loads and runs.
TEST(Player, AGameAskingForMoreMemoryThanTheLimitExitsWithFiveOnlyWhenItsDataHoldsIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
    for (uint32_t version : {18u, 49u}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const std::string game = dir.write("huge.dat", gameWithAHugeIcon(version));
        PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, {game},
                             StartOptions{size_t(160) << 20, 0, ""});
        if (version == 49) {
            const ChildResult early = player.waitFor(3000);
            EXPECT_FALSE(early.exited) << early.err;
            const ChildResult result = player.kill();
            EXPECT_EQ(result.err.find("Not Enough Memory"), std::string::npos) << result.err;
            continue;
        }
        const ChildResult result = player.waitFor(kPatienceMs);
        ASSERT_TRUE(result.exited) << "still running";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_EQ(result.err, "Error: Not Enough Memory to execute the game\n");
    }
}

}  // namespace
