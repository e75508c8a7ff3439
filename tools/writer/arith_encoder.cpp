#include "tools/writer/arith_encoder.h"

#include <array>

namespace {

constexpr uint64_t kHalf = uint64_t(1) << 61;
constexpr uint64_t kQuarter = uint64_t(1) << 60;
constexpr uint64_t kThreeQuarters = 3 * kQuarter;
constexpr uint64_t kTop = (uint64_t(1) << 62) - 1;
// The decoder's code value window, filled before the first decision.
constexpr uint64_t kWindowBits = 62;
constexpr int kNodes = 255;

// One node of the bit model: how often its decision came out 1, of all.
struct Node {
    uint32_t ones;
    uint32_t total;
};

// The code bits in the order the decoder reads them, packed the way it
// takes them out of each byte: least significant bit first.
class CodeBits {
public:
    void push(bool bit)
    {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(1u << (count_ % 8));
        ++count_;
    }
    void setFirst(bool bit) { bytes_[0] = uint8_t((bytes_[0] & ~1u) | (bit ? 1u : 0u)); }
    bool first() const { return bytes_[0] & 1u; }
    uint64_t count() const { return count_; }

    // The bytes to store. The decoder forms each byte it reads as the stored
    // byte plus one, plus the carry out of the byte before, and takes the
    // highest set bit of the last formed byte as the end mark; so subtract
    // one from every byte, borrowing upwards. A borrow out of the top means
    // the top formed byte is the 1 that the final carry makes on its own.
    std::vector<uint8_t> stored() const
    {
        std::vector<uint8_t> out(bytes_);
        int borrow = 0;
        for (uint8_t& b : out) {
            int v = int(b) - 1 - borrow;
            borrow = v < 0;
            b = uint8_t(v & 0xFF);
        }
        if (borrow) out.pop_back();
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t count_ = 0;
};

// Mirrors the decoder's interval arithmetic and model step for step and
// writes out the bits that settle, holding back the ones that straddle the
// midpoint until the interval moves off it.
class Encoder {
public:
    Encoder()
    {
        model_.fill(Node{1, 2});
        model_[0] = Node{2, 3};
    }

    std::optional<std::vector<uint8_t>> encode(const uint8_t* data, size_t size)
    {
        auto outputBit = [data](size_t k) { return (data[k / 8] >> (7 - k % 8)) & 1; };
        // The first output bit is not modelled: it is 1 unless the code
        // value opens in the lower half, which the decoder takes as "invert
        // every decoded bit" and then lifts into the upper half.
        const int inversion = outputBit(0) ^ 1;
        int context = 2;
        for (size_t k = 1; k < size * 8; ++k) {
            const int out = outputBit(k);
            const int decoded = out ^ inversion;
            Node& node = model_[context];
            codeDecision(node, decoded);
            node.ones += uint32_t(decoded);
            node.total += 1;
            context = 2 * context + 1 + out;
            if (context >= kNodes) context = 0;
        }
        finish();
        // A first settled bit of 0 means the interval fell wholly below the
        // midpoint, where the decoder takes every code value as a request to
        // invert: nothing it reads decodes to these bits.
        if (!code_.first()) return std::nullopt;
        code_.setFirst(inversion == 0);
        return code_.stored();
    }

private:
    void codeDecision(const Node& node, int bit)
    {
        const uint64_t split = high_ - (high_ - low_ + 1) / node.total * node.ones;
        if (bit)
            low_ = split;
        else
            high_ = split - 1;
        for (;;) {
            if (high_ >= kHalf && low_ >= kHalf) {
                emit(1);
                low_ -= kHalf;
                high_ -= kHalf;
            } else if (high_ >= kHalf && low_ >= kQuarter && high_ < kThreeQuarters) {
                ++straddling_;
                low_ -= kQuarter;
                high_ -= kQuarter;
            } else if (high_ >= kHalf) {
                return;
            } else {
                emit(0);
            }
            low_ *= 2;
            high_ = 2 * high_ + 1;
            ++shifts_;
        }
    }

    void emit(int bit)
    {
        code_.push(bit);
        for (; straddling_ > 0; --straddling_) code_.push(!bit);
    }

    // The interval now holds the midpoint, so a code value just above it
    // decodes every decision: a 1, then zeros through the last bit the
    // decoder reads, then the end mark. The decoder reads its window plus
    // one bit per shift, so it never reaches the end mark.
    void finish()
    {
        emit(1);
        while (code_.count() < kWindowBits + shifts_) code_.push(false);
        code_.push(true);
    }

    std::array<Node, kNodes> model_;
    // The decoder opens its interval one below the midpoint.
    uint64_t low_ = kHalf - 1;
    uint64_t high_ = kTop;
    uint64_t straddling_ = 0;
    uint64_t shifts_ = 0;
    CodeBits code_;
};

}  // namespace

std::optional<std::vector<uint8_t>> arithmeticEncode(const uint8_t* data, size_t size)
{
    if (size == 0) return std::vector<uint8_t>{0};
    return Encoder().encode(data, size);
}
