/*
 * Checks the decoders behind Compression, which picks one by version: arithmetic for 0 to 18,
 * LZO1X for 19, NRV2B for 20 and 25, and NRV2B regardless of version when the version switch is
 * off. Many tests pack known bytes with the packers, unpack them and compare. Others feed cut,
 * altered or random input into exactly sized buffers and expect a refusal or a stop within bounds.
 * Further tests cover output that grows, decoding in pieces, reading from a stream, and BitStream
 * by itself.
 */
#include "core/compression.h"
#include "core/core_services.h"
#include "platform/stream.h"
#include "tools/writer/arith_encoder.h"
#include "tests/support/largest_allocation.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// Unpacks into a buffer of exactly `size` bytes (so that ASan sees any
// write past it), first filled with 0xAA.
struct Unpacked {
    // The result of Decompress. Tests that compare only the bytes can ignore it, since the 0xAA
    // fill makes unwritten output stand out.
    bool ok;
    Bytes bytes;
};
Unpacked unpack(int32_t version, const Bytes& stored, uint32_t size, bool useVersion = true)
{
    Unpacked u{false, Bytes(size, 0xAA)};
    Compression c(version);
    u.ok = c.Decompress(size, useVersion, uint32_t(stored.size()), stored.data(), u.bytes.data());
    return u;
}

struct Sample {
    const char* name;
    Bytes bytes;
};
// Random bytes hardly shrink and runs shrink a lot, so the LZO formats have to use both literals
// and matches.
std::vector<Sample> samples()
{
    return {{"one byte", Bytes{42}},
            {"action record", randomBytes(672, 1)},
            {"random 64K", randomBytes(65536, 2)},
            {"zero run", Bytes(4096, 0)},
            {"runs 64K", runBytes(65536)}};
}

TEST(Compression, Lzo1xAndNrv2bRoundTripThroughTheRealCompressors)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        Bytes lzo = packLzo1x(s.bytes);
        Bytes nrv = packNrv2b(s.bytes);
        ASSERT_FALSE(lzo.empty());
        ASSERT_FALSE(nrv.empty());
        uint32_t size = uint32_t(s.bytes.size());
        EXPECT_EQ(unpack(19, lzo, size).bytes, s.bytes);
        for (int32_t version : {20, 25}) EXPECT_EQ(unpack(version, nrv, size).bytes, s.bytes);
        // Without the version switch it is always NRV2B.
        EXPECT_EQ(unpack(19, nrv, size, false).bytes, s.bytes);
        EXPECT_EQ(unpack(10, nrv, size, false).bytes, s.bytes);
    }
}

TEST(Compression, VersionPicksTheDecoder)
{
    Bytes plain = runBytes(2000);
    Bytes lzo = packLzo1x(plain);
    Bytes nrv = packNrv2b(plain);
    EXPECT_TRUE(unpack(19, lzo, 2000).ok);
    EXPECT_FALSE(unpack(20, lzo, 2000).ok);
    EXPECT_FALSE(unpack(19, nrv, 2000).ok);
    // Below 19 the arithmetic decoder reads either as its own format.
    Unpacked arith = unpack(18, nrv, 2000);
    // The arithmetic decoder reports success on foreign input as well, so only the bytes show the
    // mismatch.
    EXPECT_TRUE(arith.ok);
    EXPECT_NE(arith.bytes, plain);
}

TEST(Compression, DamagedOrLyingBlocksFail)
{
    Bytes plain = randomBytes(3000, 3);
    // The random half packs to about its own size and the run of sevens to a few bytes. Cutting
    // the packed data in half therefore ends inside the literals, while its tail holds the run and
    // the end marker.
    plain.insert(plain.end(), 3000, 7);
    uint32_t size = uint32_t(plain.size());
    for (int32_t version : {19, 20}) {
        SCOPED_TRACE(version);
        Bytes packed = version == 19 ? packLzo1x(plain) : packNrv2b(plain);
        Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
        EXPECT_FALSE(unpack(version, truncated, size).ok);
        // Both formats close with an end marker, so losing even the last byte must be noticed.
        EXPECT_FALSE(unpack(version, Bytes(packed.begin(), packed.end() - 1), size).ok);
        EXPECT_FALSE(unpack(version, packed, size + 1).ok) << "output size larger than stored";
        EXPECT_FALSE(unpack(version, packed, size - 1).ok) << "output size smaller than stored";
        // Damage anywhere never reaches outside the buffers.
        for (size_t at = 0; at < packed.size(); at += 97) {
            Bytes flipped = packed;
            flipped[at] ^= 0x5A;
            // The result is ignored on purpose: a changed literal can still unpack without an
            // error, only to different bytes. What counts is that no access leaves the buffers.
            unpack(version, flipped, size);
        }
    }
    Bytes padded = packLzo1x(plain);
    padded.push_back(0);
    EXPECT_TRUE(unpack(19, padded, size).ok) << "padding after a complete block";
}

TEST(Compression, Nrv2bNeverReadsPastItsInput)
{
    // The stored bytes end right before an unreadable page.
    const long page = sysconf(_SC_PAGESIZE);
    auto* map = static_cast<uint8_t*>(
        mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, size_t(page), PROT_NONE), 0);
    Bytes packed = packNrv2b(runBytes(3000));
    Bytes out(3000);
    for (size_t length : {size_t(0), size_t(1), packed.size() / 3, packed.size() - 1}) {
        SCOPED_TRACE(length);
        // The last byte given sits right before the protected page. With 4096-byte pages and
        // length 1, src is map + 4095 and reading one byte more faults; with length 0, src itself
        // is unreadable.
        uint8_t* src = map + page - length;
        std::copy(packed.begin(), packed.begin() + long(length), src);
        EXPECT_FALSE(Compression(20).Decompress(3000, true, uint32_t(length), src, out.data()));
    }
    munmap(map, size_t(2 * page));
}

TEST(Compression, FailedSelfTestRefusesNrv2bAndIsRetried)
{
    Bytes plain = runBytes(500);
    Bytes nrv = packNrv2b(plain);
    // An earlier test may already have passed the self-test, so the flag is cleared to make the
    // next use run it again.
    lzoReady = false;
    StandIn failing(coreServices().lzoSelfTest, [] { return -1; });
    Unpacked refused = unpack(25, nrv, 500);
    EXPECT_FALSE(refused.ok);
    // A refusal comes before any output is written, so the fill is intact.
    EXPECT_EQ(refused.bytes, Bytes(500, 0xAA));
    SDL_RWops* rw = vekRWFromMem(nrv.data(), int(nrv.size()));
    Bytes frame(500);
    EXPECT_FALSE(decompressNrv2bFromStream(frame.data(), 500, rw, uint32_t(nrv.size())));
    SDL_RWclose(rw);
    // Nothing to unpack is still refused without the library.
    EXPECT_FALSE(Compression(25).Decompress(0, true, 0, nrv.data(), frame.data()));
    Bytes grown{1};
    EXPECT_FALSE(Compression(25).Unpack(0, true, 0, nrv.data(), grown));
    // Versions 19 and 18 do not depend on the self-test, so an empty block succeeds even while it
    // fails.
    EXPECT_TRUE(Compression(19).Decompress(0, true, 0, nrv.data(), frame.data()));
    EXPECT_TRUE(Compression(18).Decompress(0, true, 0, nrv.data(), frame.data()));
    failing.restore();
    // The failure is not remembered: with the real self-test back, the next call runs it again and
    // sets lzoReady.
    EXPECT_EQ(unpack(25, nrv, 500).bytes, plain);
    EXPECT_TRUE(lzoReady);
}

// Unpack grows its output as it comes: the same bytes as Decompress for
// every decoder, and a claimed size that the stored bytes do not back
// fails without taking it.
TEST(Compression, UnpackGrowsItsOutputAsItComes)
{
    const Bytes big = runBytes(3u << 20);
    struct Case {
        const char* name;
        int32_t version;
        Bytes stored;
        uint32_t size;
    };
    const Case cases[] = {
        {"lzo1x", 19, packLzo1x(big), uint32_t(big.size())},
        {"nrv2b", 20, packNrv2b(big), uint32_t(big.size())},
        {"arithmetic", 18, arithmeticEncode(big.data(), 300000).value(), 300000},
        {"arithmetic, early end", 18, Bytes{0}, 200000},
        {"small", 20, packNrv2b(Bytes(10, 3)), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with old contents, which Unpack has to replace rather than append to.
        Bytes grown{9, 9};
        ASSERT_TRUE(Compression(c.version).Unpack(c.size, true, uint32_t(c.stored.size()), c.stored.data(), grown));
        // Filled with 0 instead of 0xAA because of the early end case: the stored byte 0 yields
        // the single byte 128 out of 200000, and Unpack has to return zeros for the other 199999.
        Bytes whole(c.size, 0);
        Compression(c.version).Decompress(c.size, true, uint32_t(c.stored.size()), c.stored.data(), whole.data());
        EXPECT_TRUE(grown == whole);
    }
    const Bytes plain = randomBytes(2000, 5);
    for (int32_t version : {19, 20}) {
        SCOPED_TRACE(version);
        const Bytes packed = version == 19 ? packLzo1x(plain) : packNrv2b(plain);
        Bytes out;
        {
            testdata::LargestAllocation watch;
            EXPECT_FALSE(
                Compression(version).Unpack(kMaxUnpackedSize, true, uint32_t(packed.size()), packed.data(), out));
            // The stored data unpacks to 2000 bytes, so memory has to follow what was really
            // decoded, not the claimed size.
            EXPECT_LT(testdata::LargestAllocation::largest, size_t(1) << 20);
        }
        // A failed Unpack leaves no partial output behind.
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(
            Compression(version).Unpack(uint32_t(plain.size()) + 1, true, uint32_t(packed.size()), packed.data(), out));
        EXPECT_FALSE(
            Compression(version).Unpack(uint32_t(plain.size()) - 1, true, uint32_t(packed.size()), packed.data(), out));
    }
}

TEST(Compression, Nrv2bFromStream)
{
    Bytes plain = runBytes(1500);
    Bytes nrv = packNrv2b(plain);
    Bytes file = nrv;
    // A byte that belongs to whatever follows the block in the file.
    file.push_back(0xEE);
    SDL_RWops* rw = vekRWFromMem(file.data(), int(file.size()));
    Bytes frame(1500);
    ASSERT_TRUE(decompressNrv2bFromStream(frame.data(), 1500, rw, uint32_t(nrv.size())));
    EXPECT_EQ(frame, plain);
    // Exactly the packed bytes are consumed, so the next read would get the 0xEE.
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_CUR), int(nrv.size()));

    SDL_RWseek(rw, 0, SEEK_SET);
    // A packed size equal to the unpacked size marks data stored without compression. The call
    // declines it and leaves the position alone, so the caller can read the bytes itself.
    EXPECT_FALSE(decompressNrv2bFromStream(frame.data(), 1500, rw, 1500)) << "stored plain";
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_CUR), 0) << "the stream is not read";
    SDL_RWclose(rw);

    // The stream holds 10 bytes while the caller announces nrv.size(), so the read comes up short.
    Bytes shortFile(nrv.begin(), nrv.begin() + 10);
    rw = vekRWFromMem(shortFile.data(), int(shortFile.size()));
    EXPECT_FALSE(decompressNrv2bFromStream(frame.data(), 1500, rw, uint32_t(nrv.size())));
    SDL_RWclose(rw);
}

// ---- the arithmetic decoder ----

TEST(ArithmeticDecoder, SingleZeroByteIsTheEndMarkAndFlushesOneByte)
{
    // The stored 0 is formed as 0 + 0 + 1 = 1, whose low bit is the end mark, so no bit is
    // decoded. The closing flush writes a 1 and pads it to 10000000, which is 128.
    Unpacked one = unpack(18, Bytes{0}, 1);
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.bytes, Bytes{128});
    Unpacked four = unpack(18, Bytes{0}, 4);
    EXPECT_EQ(four.bytes, (Bytes{128, 0xAA, 0xAA, 0xAA})) << "the rest is left as it was";
}

TEST(ArithmeticDecoder, ZeroLeadingBitsSetTheInversionSoTheFirstBitIsZero)
{
    // Each byte is formed as stored + carry + 1: 255 and then 254s with the
    // carry give bytes of 0, so the first 62 bits are 0.
    Bytes stored{255, 254, 254, 254, 254, 254, 254, 254, 254, 254, 17, 99};
    Unpacked u = unpack(0, stored, 1);
    // The first 62 bits form the starting code value. When it lies below the midpoint the output
    // is inverted, so the opening 1 is written as 0.
    EXPECT_EQ(u.bytes[0] & 0x80, 0);
    // Leading bits that are not all 0 leave the first bit 1.
    EXPECT_EQ(unpack(0, Bytes{0x80, 3, 77, 200, 9, 1, 2, 3, 4}, 1).bytes[0] & 0x80, 0x80);
}

TEST(ArithmeticDecoder, StaysInsideItsOutputAndStops)
{
    // Size 0 returns at once, even on input that never reaches the end mark.
    EXPECT_TRUE(unpack(18, Bytes(64, 255), 0).ok);
    // Inputs of 0 to 49 bytes, versions 0 to 18 and outputs of 1 to 300 bytes. Results are not
    // compared, as random input has no expected output; each call just has to return and stay
    // within its buffers.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        Bytes stored = randomBytes(seed % 50, seed);
        unpack(int32_t(seed % 19), stored, 1 + seed % 300);
    }
    // An empty input decodes to whatever the model yields, filling the
    // output without reading past either buffer.
    EXPECT_TRUE(unpack(18, Bytes{}, 100).ok);
}

TEST(ArithmeticDecoder, DecodingIsRepeatable)
{
    Bytes stored = randomBytes(200, 9);
    // One object decodes both times, since a new one would hide state left over from the first
    // block.
    Compression c(18);
    Bytes a(800), b(800);
    c.Decompress(800, true, 200, stored.data(), a.data());
    c.Decompress(800, true, 200, stored.data(), b.data());
    EXPECT_EQ(a, b) << "the model starts afresh for every block";
}

TEST(ArithmeticDecoder, DecodesAsFarAsAskedAndInPiecesAsAtOnce)
{
    Bytes plain = runBytes(20000);
    Bytes packed = arithmeticEncode(plain.data(), plain.size()).value();
    struct Case {
        const char* name;
        Bytes stored;
        uint32_t size;
    } cases[] = {
        {"packed", packed, uint32_t(plain.size())},
        {"random", randomBytes(300, 4), 5000},
        {"empty", {}, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes whole = unpack(18, c.stored, c.size).bytes;
        Bytes pieces(c.size, 0xAA);
        Compression compression(18);
        ASSERT_TRUE(
            compression.BeginDecompress(c.size, true, uint32_t(c.stored.size()), c.stored.data(), pieces.data()));
        compression.DecodeUpTo(10);
        EXPECT_EQ(pieces[c.size - 1], 0xAA) << "nothing far past what was asked";
        // The first request, 1, is below the 10 already asked for and must do no harm; later ones
        // go up in steps of 997.
        for (uint32_t n = 1; n < c.size; n += 997) compression.DecodeUpTo(n);
        // Asking for more than the output holds has to stop at its end.
        compression.DecodeUpTo(c.size + 1000);
        EXPECT_EQ(pieces, whole);
    }
    EXPECT_EQ(unpack(18, packed, uint32_t(plain.size())).bytes, plain);
}

// The bit streams on their own.

TEST(BitStream, ReadsFromTheLowBitWithCarryAndEndMark)
{
    // 0x02 is formed as 0x03: bits 1, 1, then 0s; the last byte 0x00
    // becomes 0x01, whose only bit is the end mark.
    Bytes stored{0x02, 0x00};
    BitStream in;
    in.ResetForReading();
    in.SetSource(stored.data(), 2);
    // Bytes are formed from the one read ahead, so the first must be loaded before the first
    // GetBit.
    in.PrimeLookahead();
    std::string bits;
    // Eight bits come from 0x03, then -1 for the end mark. Reading the mark also drops the source,
    // so the tenth call returns -2.
    for (int i = 0; i < 10; ++i) bits += std::to_string(in.GetBit()) + " ";
    EXPECT_EQ(bits, "1 1 0 0 0 0 0 0 -1 -2 ");
}

TEST(BitStream, WritesFromTheHighBitAndFlushes)
{
    Bytes out(3, 0xAA);
    BitStream w;
    w.ResetForWriting();
    w.SetTarget(out.data(), 3);
    for (int b : {1, 0, 1, 0, 0, 0, 0, 1}) w.PutBit(b);
    EXPECT_EQ(out[0], 0xA1);
    w.PutBit(1);
    w.PutBit(1);
    // Two 1 bits are pending. Ending the stream adds a closing 1 and pads with zeros, giving
    // 11100000 = 0xE0, then lets go of the target, so the third byte stays untouched.
    EXPECT_EQ(w.PutBit(-1), -1);
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_FALSE(w.HasTarget());

    Bytes full(1);
    BitStream f;
    f.ResetForWriting();
    f.SetTarget(full.data(), 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.PutBit(1), 0);
    // The eighth bit completes the last byte: it is stored first, and -3 then says that the buffer
    // is full.
    EXPECT_EQ(f.PutBit(1), -3);
    EXPECT_EQ(full[0], 0xFF);
}

// ---- round trips through the independently written encoder ----

namespace arith {

Unpacked roundTrip(const Bytes& plain)
{
    std::optional<Bytes> packed = arithmeticEncode(plain.data(), plain.size());
    // When the encoder refuses the input, ok is false, so the caller's check fails instead of
    // reading an empty optional.
    if (!packed) return {false, {}};
    return unpack(18, *packed, uint32_t(plain.size()));
}

TEST(ArithmeticDecoder, RoundTripsThroughTheEncoder)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        Unpacked u = roundTrip(s.bytes);
        EXPECT_TRUE(u.ok);
        EXPECT_EQ(u.bytes, s.bytes);
    }
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        // Two seeds in three give 1 to 97 random bytes; the rest give runs of up to 298 bytes.
        Bytes plain = seed % 3 ? randomBytes(1 + seed % 97, seed) : runBytes(1 + seed);
        std::optional<Bytes> packed = arithmeticEncode(plain.data(), plain.size());
        if (!packed) continue;  // the few inputs no stream decodes to
        EXPECT_EQ(unpack(int32_t(seed % 19), *packed, uint32_t(plain.size())).bytes, plain);
    }
}

TEST(ArithmeticDecoder, ReencodingWhatItDecodedGivesTheSameBytes)
{
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        // Random input is not a stream the encoder made, so packing the 64 decoded bytes may give
        // a different stream. The comparison is therefore between decoded bytes, not between
        // packed ones.
        Bytes decoded = unpack(18, randomBytes(40, seed + 1000), 64).bytes;
        std::optional<Bytes> packed = arithmeticEncode(decoded.data(), decoded.size());
        if (!packed) continue;
        EXPECT_EQ(unpack(18, *packed, 64).bytes, decoded);
    }
}

}  // namespace arith

}  // namespace
