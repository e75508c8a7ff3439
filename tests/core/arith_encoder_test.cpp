#include "tools/writer/arith_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Test oracle: a plain, step-by-step reference decoder over memory buffers,
// written straight from the decoder's description and kept independent of
// the encoder. It is slow and literal on purpose.
// ---------------------------------------------------------------------------
namespace oracle {

constexpr uint64_t HALF = uint64_t(1) << 61;
constexpr uint64_t QUARTER = uint64_t(1) << 60;
constexpr uint64_t THREE_QUARTERS = 3 * (uint64_t(1) << 60);

struct BitStream {
    uint32_t zeroByteFlag = 0;
    uint32_t carry = 0;
    int lookahead = 0;
    int current = 0;
    int mask = 0;
    uint8_t* memory = nullptr;
    size_t memorySize = 0;
    size_t memoryPosition = 0;

    void resetForReading()
    {
        mask = 128;
        current = 0;
        lookahead = 0;
        carry = 0;
        memory = nullptr;
    }
    void resetForWriting()
    {
        mask = 0;
        current = 0;
        memory = nullptr;
    }
    void attach(uint8_t* buffer, size_t size)
    {
        memory = buffer;
        memorySize = size;
        memoryPosition = 0;
    }

    int getByte()
    {
        if (!memory || memoryPosition >= memorySize) return -1;
        return memory[memoryPosition++];
    }
    int putByte(int b)
    {
        if (!memory || memoryPosition >= memorySize) return 0;
        memory[memoryPosition++] = uint8_t(b);
        return memoryPosition == memorySize ? 1 : 0;
    }

    int getBit()
    {
        if (!memory) return -2;
        mask *= 2;
        if (mask == 256) {
            mask = 1;
            int sum = lookahead + int(carry) + 1;
            lookahead = getByte();
            if (sum > 255) {
                current = sum & 0xFF;
                carry = 1;
            } else {
                current = sum;
                carry = 0;
            }
            if (lookahead == -1 && carry == 1) {
                lookahead = 0;
                carry = 0;
            }
        }
        if ((current & mask) == 0) return 0;
        current &= ~mask;
        if (lookahead == -1 && current == 0) {
            resetForReading();
            return -1;
        }
        return 1;
    }

    int putBit(int b)
    {
        if (!memory) return -2;
        if (b == -1) {
            putBit(1);
            putBit(-2);
            return -1;
        }
        if (b == -2) {
            if (current == 128 && zeroByteFlag == 0 && carry == 0) putByte(current);
            if (current == 128 || current == 0) {
                resetForWriting();
                return -2;
            }
        }
        mask /= 2;
        if (mask == 0) mask = 128;
        if (b > 0) current |= mask;
        if (mask == 1 || b < 0) {
            if (current == 0)
                zeroByteFlag = 1;
            else if (current != 128)
                zeroByteFlag = carry = 0;
            else if (zeroByteFlag)
                carry = 1;
            if (b < 0) {
                if (!(current == 128 && (zeroByteFlag || carry))) putByte(current);
                resetForWriting();
                return -2;
            }
            int full = putByte(current);
            current = 0;
            return full ? -3 : 0;
        }
        return 0;
    }
};

struct Node {
    uint32_t ones;
    uint32_t total;
};

struct Decoder {
    int context = 0;
    BitStream input;
    BitStream output;
    int termination = 0;
    int inversion = 0;
    bool inputExhausted = false;
    bool settled = false;
    uint64_t V = 0, L = 0, H = 0;
    std::array<Node, 255> model{};

    uint64_t inputBit()
    {
        int b = input.getBit();
        if (b >= 0) return uint64_t(b);
        inputExhausted = true;
        return b == -1 ? 1 : 0;
    }

    void startDecoding()
    {
        V = 0;
        inputExhausted = false;
        settled = true;
        for (int i = 0; i < 62; ++i) V = 2 * V + inputBit();
    }

    int decodeBit(uint32_t ones, uint32_t total)
    {
        uint64_t split = H - (H - L + 1) / total * ones;
        int bit;
        if (V >= split) {
            bit = 1;
            L = split;
        } else {
            bit = 0;
            H = split - 1;
        }
        settled = H < HALF || L >= HALF;
        bool shifted = false;
        for (;;) {
            if (H >= HALF && L >= HALF) {
                L -= HALF;
                H -= HALF;
                V -= HALF;
                termination = 0;
            } else if (H >= HALF && L >= QUARTER && H < THREE_QUARTERS) {
                L -= QUARTER;
                H -= QUARTER;
                V -= QUARTER;
                termination = 0;
            } else if (H >= HALF) {
                break;
            }
            L = 2 * L;
            H = 2 * H + 1;
            V = 2 * V + inputBit();
            shifted = true;
        }
        if (settled)
            termination = L == 0 ? (termination == 0 ? 1 : 2) : 0;
        else if (shifted)
            termination = 0;
        return bit;
    }

    // Returns after at most 8 * size + 64 decisions even on a stream that
    // never meets the stop condition, so a broken encoding fails instead of
    // hanging the test.
    void decode(std::vector<uint8_t> src, uint8_t* dst, size_t size)
    {
        input.resetForReading();
        input.attach(src.data(), src.size());
        input.lookahead = input.getByte();
        output.resetForWriting();
        output.attach(dst, size);

        for (Node& n : model) n = Node{1, 2};
        context = 0;
        startDecoding();
        if (!(settled && inputExhausted && V == HALF)) {
            if (V < HALF) {
                V += HALF;
                inversion = 1;
            } else {
                inversion = 0;
            }
            L = HALF - 1;
            H = (uint64_t(1) << 62) - 1;
            model[0] = Node{2, 3};
            termination = 1;
            context = 2;
            int pending = 1;
            for (size_t guard = 0; guard < 8 * size + 64; ++guard) {
                if (inputExhausted && settled && ((V == 0 && termination == 1) || V == HALF)) break;
                if (output.putBit(pending ^ inversion) == -3) break;
                Node& node = model[context];
                pending = decodeBit(node.ones, node.total);
                if (pending == 1) ++node.ones;
                ++node.total;
                context = 2 * context + 1 + (pending ^ inversion);
                if (context >= 255) context = 0;
            }
        }
        if (output.memory) {
            output.putBit(1);
            output.putBit(-2);
        }
    }
};

}  // namespace oracle

struct Decoded {
    std::vector<uint8_t> bytes;
    bool inputExhausted;
    // The next input bit after decoding is the stream's end mark.
    bool endMarkNext;
};

// Decodes into a buffer of `size` bytes that starts out as a fill pattern,
// so bytes the decoder never wrote show up as differences.
Decoded referenceDecode(const std::vector<uint8_t>& packed, size_t size)
{
    oracle::Decoder decoder;
    std::vector<uint8_t> out(size, 0xA5);
    decoder.decode(packed, out.data(), out.size());
    bool exhausted = decoder.inputExhausted;
    return {out, exhausted, decoder.input.getBit() == -1};
}

std::vector<uint8_t> repeated(const std::string& unit, size_t size)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = uint8_t(unit[i % unit.size()]);
    return v;
}

std::vector<uint8_t> pseudoRandom(size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(size);
    for (uint8_t& b : v) b = uint8_t(gen());
    return v;
}

// Expects `data` to pack and decode back to itself through the reference
// decoder, the decoder stopping on the full output one bit before the end
// mark, so it never sees the end of its input and the stream has no byte
// to spare.
void expectRoundTrip(const std::vector<uint8_t>& data, const std::string& label)
{
    SCOPED_TRACE(label);
    auto packed = arithmeticEncode(data.data(), data.size());
    ASSERT_TRUE(packed.has_value());
    Decoded decoded = referenceDecode(*packed, data.size());
    EXPECT_EQ(decoded.bytes, data);
    EXPECT_FALSE(decoded.inputExhausted);
    EXPECT_TRUE(decoded.endMarkNext);
}

TEST(ArithmeticEncoder, ReferenceDecoderReproducesHandWorkedVectors)
{
    // The single stored byte 0 holds only its end mark: nothing is decoded,
    // and the closing flush stores the one byte 128.
    EXPECT_EQ(referenceDecode({0x00}, 1).bytes, std::vector<uint8_t>{128});

    // 0xFF then 0xFE bytes form zero bytes through the carry, so the first
    // 62 input bits are 0: the inversion is set and the first output bit 0.
    std::vector<uint8_t> zeroBits{0xFF, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x00};
    EXPECT_EQ(referenceDecode(zeroBits, 1).bytes[0] & 0x80, 0);
}

TEST(ArithmeticEncoder, EmptyInputPacksToTheStreamThatDecodesNothing)
{
    auto packed = arithmeticEncode(nullptr, 0);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(*packed, std::vector<uint8_t>{0x00});
    EXPECT_EQ(referenceDecode(*packed, 0).bytes, std::vector<uint8_t>{});
}

TEST(ArithmeticEncoder, RoundTripsThroughTheReferenceDecoder)
{
    std::vector<uint8_t> sparse(20000, 0);
    for (size_t i = 0; i < sparse.size(); i += 997) sparse[i] = 0x01;

    const struct {
        const char* label;
        std::vector<uint8_t> data;
    } cases[] = {
        {"0x00", {0x00}},
        {"0x80", {0x80}},
        {"0x7F", {0x7F}},
        {"0xFF", {0xFF}},
        {"0x5A", {0x5A}},
        {"all zeros", std::vector<uint8_t>(4096, 0x00)},
        {"all 0xFF", std::vector<uint8_t>(4096, 0xFF)},
        {"repeating pattern", repeated(std::string("ABCD\0\xFF\x80z", 8), 5000)},
        {"sparse set bits", sparse},
        {"record of 672 random bytes", pseudoRandom(672, 7)},
        {"64 KiB pseudo-random", pseudoRandom(65536, 1)},
    };
    for (const auto& c : cases) expectRoundTrip(c.data, c.label);
}

TEST(ArithmeticEncoder, EveryOneAndTwoByteInputRoundTrips)
{
    for (int a = 0; a < 256; ++a) {
        expectRoundTrip({uint8_t(a)}, "byte " + std::to_string(a));
        for (int b = 0; b < 256; ++b) {
            auto data = std::vector<uint8_t>{uint8_t(a), uint8_t(b)};
            auto packed = arithmeticEncode(data.data(), data.size());
            ASSERT_TRUE(packed.has_value()) << a << ' ' << b;
            Decoded decoded = referenceDecode(*packed, 2);
            ASSERT_EQ(decoded.bytes, data) << a << ' ' << b;
            ASSERT_FALSE(decoded.inputExhausted) << a << ' ' << b;
            ASSERT_TRUE(decoded.endMarkNext) << a << ' ' << b;
        }
    }
}

// An input that opens with 0x80 and then only 0x00 (or 0x7F and then only
// 0xFF) decodes from the very bottom of the opening interval; once the run
// is long enough that sliver lies wholly below the midpoint, where no code
// value is read as such. Every shorter run must still round-trip.
TEST(ArithmeticEncoder, RefusesOnlyTheRunsNoStreamCanProduce)
{
    const struct {
        uint8_t head, run;
    } cases[] = {{0x80, 0x00}, {0x7F, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.head));
        std::vector<uint8_t> data{c.head};
        while (arithmeticEncode(data.data(), data.size())) {
            expectRoundTrip(data, "run of " + std::to_string(data.size() - 1));
            data.push_back(c.run);
            ASSERT_LT(data.size(), 4096u) << "no run was refused";
        }
        ASSERT_GT(data.size(), 8u) << "a short run was refused";

        for (size_t extra = 0; extra < 64; ++extra, data.push_back(c.run))
            EXPECT_FALSE(arithmeticEncode(data.data(), data.size())) << data.size();

        data.resize(data.size() - 64 - 1);
        expectRoundTrip(data, "longest run that packs");
        data.push_back(uint8_t(~c.run));
        expectRoundTrip(data, "the run broken just before it is refused");
    }
}

}  // namespace
