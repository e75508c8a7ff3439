/*
 * Pins crc32 to known values, then checks the sums of files read from offset 8. The memory cases
 * cover a whole buffer and one summed in two parts. The file cases take their expected values from
 * crc32 itself, so they mean something only while the memory cases hold.
 */
#include "core/crc32.h"
#include "platform/files.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t crcOf(const char* text)
{
    return crc32(std::strlen(text), reinterpret_cast<const uint8_t*>(text));
}

TEST(Crc32, MatchesTheStandardCheckValues)
{
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf("abc"), 0x352441C2u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(crcOf(""), 0u);
    Bytes ramp;
    // The byte wraps at 256, so the ramp runs from 0 to 255 four times.
    for (int i = 0; i < 1024; ++i) ramp.push_back(uint8_t(i));
    EXPECT_EQ(crc32(ramp.size(), ramp.data()), 0xB70B4C26u);
    // Continuing over a second part gives the CRC of the whole.
    EXPECT_EQ(crc32Update(crc32(300, ramp.data()), ramp.data() + 300, 724), 0xB70B4C26u);
}

TEST(Crc32, FileChecksumCoversTheBytesFromOffset8)
{
    TempDir dir;
    Bytes big = randomBytes(10000, 5);
    // Up to length 8 nothing is left to sum and the result is 0; length 9 sums one byte.
    struct Case {
        size_t length;
        uint32_t expected;
    } cases[] = {
        {0, 0},
        {8, 0},
        {9, crc32(1, big.data() + 8)},
        {1000, crc32(992, big.data() + 8)},
        {10000, crc32(9992, big.data() + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string path = dir.write("vars" + std::to_string(c.length), Bytes(big.begin(), big.begin() + c.length));
        EXPECT_EQ(fileCrc32From8(path.c_str()), c.expected);
    }
    // A file that cannot be opened gives 0 as well.
    EXPECT_EQ(fileCrc32From8((dir.path() + "/missing").c_str()), 0u);
    EXPECT_EQ(fileCrc32From8(""), 0u);
}

}  // namespace
