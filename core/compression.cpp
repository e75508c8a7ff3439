/*
 * Unpacks stored data with LZO1X, NRV2B or an adaptive arithmetic coder implemented here.
 * MethodFor picks one from the version; the library decoders finish inside BeginDecompress, while
 * the arithmetic one only starts there and is carried on by DecodeUpTo. Its bits travel from the
 * input BitStream through value_ and DecodeBit, which weighs them by the counts in model_, to the
 * output BitStream. The streams keep raw pointers, so source and destination must outlive the
 * decoding.
 */
#include "core/compression.h"
#include "core/core_services.h"

#include "core/le_read.h"

#include <lzo1x.h>
#include <lzoconf.h>
#include <ucl/ucl.h>

#include <algorithm>
#include <cstring>
#include <vector>

std::atomic<bool> lzoReady{false};

namespace {

// The coder works on 62-bit numbers.
constexpr uint64_t HALF = uint64_t(1) << 61;
constexpr uint64_t QUARTER = uint64_t(1) << 60;
constexpr uint64_t THREE_QUARTERS = 3 * QUARTER;
constexpr uint64_t TOP = (uint64_t(1) << 62) - 1;
constexpr int kValueBits = 62;
constexpr int kNodes = 255;

// Runs the LZO self-test until it has once passed.
bool lzoReadyNow()
{
    if (!lzoReady && coreServices().lzoSelfTest() == 0) lzoReady = true;
    return lzoReady;
}

// What one run of a library decoder into cap bytes of a size-byte output
// came to.
enum class LibraryResult { Done, Failed, NeedsRoom };

LibraryResult libraryResult(bool ok, bool overrun, size_t outLen, uint32_t cap, uint32_t size)
{
    // An overrun below the full size asks for a larger buffer; at the full size the data unpacks
    // to more than announced, which is a failure.
    if (overrun && cap < size) return LibraryResult::NeedsRoom;
    return ok && outLen == size ? LibraryResult::Done : LibraryResult::Failed;
}

// UCL's checked decoder may look at one byte past the end of its input
// before it reports the overrun, so its input always has a spare byte:
// `padded` holds storedSize + 1 bytes.
LibraryResult decodeNrv2bPadded(const uint8_t* padded, uint32_t storedSize, uint8_t* dst, uint32_t cap, uint32_t size)
{
    static const bool uclReady = ucl_init() == UCL_E_OK;
    if (!uclReady) return LibraryResult::Failed;
    ucl_uint outLen = cap;
    int r = ucl_nrv2b_decompress_safe_8(padded, storedSize, dst, &outLen, nullptr);
    return libraryResult(r == UCL_E_OK, r == UCL_E_OUTPUT_OVERRUN, outLen, cap, size);
}

LibraryResult decodeLzo1x(const uint8_t* src, uint32_t storedSize, uint8_t* dst, uint32_t cap, uint32_t size)
{
    lzo_uint outLen = cap;
    int r = lzo1x_decompress_safe(src, storedSize, dst, &outLen, nullptr);
    // Bytes left over after a complete output are padding, not damage.
    return libraryResult(r == LZO_E_OK || r == LZO_E_INPUT_NOT_CONSUMED, r == LZO_E_OUTPUT_OVERRUN, outLen, cap, size);
}

// Unpacks with LZO1X or NRV2B (lzo set: LZO1X) into cap bytes at dst.
LibraryResult decodeWithLibrary(bool lzo, const uint8_t* src, uint32_t storedSize, uint8_t* dst, uint32_t cap,
                                uint32_t size)
{
    if (lzo) return decodeLzo1x(src, storedSize, dst, cap, size);
    std::vector<uint8_t> padded(size_t(storedSize) + 1);
    if (storedSize) std::memcpy(padded.data(), src, storedSize);
    return decodeNrv2bPadded(padded.data(), storedSize, dst, cap, size);
}

// A growing output starts here and doubles: it never holds more than about
// twice what the stored bytes really unpack to.
uint32_t firstCapacity(uint32_t size, uint32_t storedSize)
{
    const uint64_t guess = std::max<uint64_t>(uint64_t(64) << 10, uint64_t(storedSize) * 4);
    return uint32_t(std::min<uint64_t>(size, guess));
}

uint32_t grownCapacity(uint32_t cap, uint32_t size)
{
    // Comparing the remainder avoids doubling past 32 bits. For size 1000000 and 1000 stored bytes
    // the capacities run 65536, 131072, 262144, 524288, 1000000.
    return size - cap <= cap ? size : 2 * cap;
}

}  // namespace

// ---- BitStream ----

void BitStream::ResetForReading()
{
    mask_ = 128;
    current_ = lookahead_ = 0;
    carry_ = 0;
    source_ = nullptr;
}

void BitStream::ResetForWriting()
{
    mask_ = 0;
    current_ = 0;
    target_ = nullptr;
}

void BitStream::SetSource(const uint8_t* bytes, uint32_t size)
{
    source_ = bytes;
    size_ = size;
    position_ = 0;
}

void BitStream::SetTarget(uint8_t* bytes, uint32_t size)
{
    target_ = bytes;
    size_ = size;
    position_ = 0;
}

int BitStream::GetByte()
{
    if (!source_ || position_ >= size_) return -1;
    return source_[position_++];
}

int BitStream::PutByte(int byte)
{
    if (!target_ || position_ >= size_) return 0;
    target_[position_++] = uint8_t(byte);
    return position_ == size_ ? 1 : 0;
}

// Returns a bit, -1 at the end mark or -2 without a source. Bits leave a byte lowest first,
// whereas PutBit fills from the highest.
int BitStream::GetBit()
{
    if (!source_) return -2;
    mask_ <<= 1;
    if (mask_ == 256) {
        mask_ = 1;
        // A stored byte is one less than its meaning: 65 reads as 66, while 255 wraps to 0 and
        // adds one more to the next byte.
        current_ = lookahead_ + carry_ + 1;
        lookahead_ = GetByte();
        if (current_ > 255) {
            current_ &= 255;
            carry_ = 1;
        } else {
            carry_ = 0;
        }
        // A wrap in the last byte still owes a 1: this yields one more byte of value 1, whose only
        // bit is the end mark.
        if (lookahead_ == -1 && carry_ == 1) {
            lookahead_ = 0;
            carry_ = 0;
        }
    }
    if (!(current_ & mask_)) return 0;
    // Clearing the bits already read lets a zero current_ tell that no set bit is left.
    current_ &= ~mask_;
    if (lookahead_ == -1 && current_ == 0) {
        // The end mark: the last set bit of the last byte.
        ResetForReading();
        return -1;
    }
    return 1;
}

// Takes 0 or 1 as data, -2 to flush, and -1 for a bit 1 followed by a flush. The result -3 means
// that the byte just stored filled the target.
int BitStream::PutBit(int b)
{
    if (!target_) return -2;
    if (b == -1) {
        PutBit(1);
        PutBit(-2);
        return -1;
    }
    if (b == -2) {
        // A final 128 is left out after a zero byte, even with further 128 bytes between them;
        // zeroByte_ remembers this.
        if (current_ == 128 && zeroByte_ == 0 && carry_ == 0) PutByte(current_);
        if (current_ == 128 || current_ == 0) {
            ResetForWriting();
            return -2;
        }
    }
    mask_ >>= 1;
    if (mask_ == 0) mask_ = 128;
    if (b > 0) current_ |= mask_;
    if (mask_ != 1 && b >= 0) return 0;

    if (current_ == 0) {
        zeroByte_ = 1;
    } else if (current_ != 128) {
        zeroByte_ = carry_ = 0;
    } else if (zeroByte_) {
        carry_ = 1;
    }
    if (b < 0) {
        if (!(current_ == 128 && (zeroByte_ || carry_))) PutByte(current_);
        ResetForWriting();
        return -2;
    }
    int full = PutByte(current_);
    current_ = 0;
    return full ? -3 : 0;
}

// ---- Compression ----

Compression::Compression(int32_t version) : version_(version)
{
    input_.ResetForReading();
    output_.ResetForWriting();
    lzoReadyNow();
}

bool Compression::Decompress(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src, uint8_t* dst)
{
    if (!BeginDecompress(size, useVersion, storedSize, src, dst)) return false;
    // Does nothing after a library method, which leaves decoding_ false. Arithmetic input that
    // ends early still counts as success.
    DecodeUpTo(size);
    return true;
}

bool Compression::BeginDecompress(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src, uint8_t* dst)
{
    decoding_ = false;
    const Method method = MethodFor(useVersion);
    if (method == Method::Nrv2b && !lzoReady) return false;
    // Nothing to unpack (the arithmetic decoder would never see its output
    // fill up).
    if (size == 0) return true;
    if (!dst || (!src && storedSize != 0)) return false;
    if (method == Method::Arithmetic) {
        StartArithmetic(src, storedSize, dst, size);
        return true;
    }
    return decodeWithLibrary(method == Method::Lzo1x, src, storedSize, dst, size, size) == LibraryResult::Done;
}

bool Compression::Unpack(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src,
                         std::vector<uint8_t>& out)
{
    out.clear();
    const Method method = MethodFor(useVersion);
    // BeginDecompress returns in these cases before it uses the destination, so the empty vector's
    // pointer will do.
    if (size == 0 || (!src && storedSize != 0) || (method == Method::Nrv2b && !lzoReady))
        return BeginDecompress(size, useVersion, storedSize, src, out.data());
    uint32_t cap = firstCapacity(size, storedSize);
    if (method == Method::Arithmetic) {
        out.resize(cap);
        // The stream is told the final size although the buffer holds only cap bytes; the limit
        // given to DecodeUpTo keeps the writes inside it.
        StartArithmetic(src, storedSize, out.data(), size);
        for (;;) {
            DecodeUpTo(cap);
            if (!decoding_ || cap == size) break;
            cap = grownCapacity(cap, size);
            out.resize(cap);
            // The resize may have moved the bytes, leaving the stream with the old address.
            output_.MoveTarget(out.data());
        }
        // What an early end leaves undecoded stays zero.
        out.resize(size);
        return true;
    }
    // The library decoders start over with each larger buffer. The loop ends because an overrun at
    // cap equal to size is Failed.
    for (;;) {
        out.resize(cap);
        switch (decodeWithLibrary(method == Method::Lzo1x, src, storedSize, out.data(), cap, size)) {
        case LibraryResult::Done: return true;
        case LibraryResult::Failed:
            out.clear();
            out.shrink_to_fit();
            return false;
        case LibraryResult::NeedsRoom: cap = grownCapacity(cap, size); break;
        }
    }
}

Compression::Method Compression::MethodFor(bool useVersion) const
{
    if (useVersion && version_ < 19) return Method::Arithmetic;
    return useVersion && version_ == 19 ? Method::Lzo1x : Method::Nrv2b;
}

uint64_t Compression::InputBit()
{
    // The end mark counts as 1 and later requests as 0, so value_ can keep shifting past the end.
    int bit = input_.GetBit();
    if (bit >= 0) return uint64_t(bit);
    exhausted_ = true;
    return bit == -1 ? 1 : 0;
}

void Compression::StartDecoding()
{
    value_ = 0;
    exhausted_ = false;
    settled_ = true;
    for (int i = 0; i < kValueBits; ++i) value_ = 2 * value_ + InputBit();
}

int Compression::DecodeBit(uint32_t ones, uint32_t total)
{
    // The top ones/total share of the interval stands for a 1: over the full range with counts 1
    // and 2 the split is HALF - 1. Dividing first keeps the product within 64 bits.
    uint64_t split = high_ - (high_ - low_ + 1) / total * ones;
    int bit;
    if (value_ >= split) {
        bit = 1;
        low_ = split;
    } else {
        bit = 0;
        high_ = split - 1;
    }
    // Must be taken before the loop below widens the interval again.
    settled_ = high_ < HALF || low_ >= HALF;

    bool shifted = false;
    for (;;) {
        // An interval in the upper or middle half is moved down, then doubled; one in the lower
        // half is just doubled. QUARTER to THREE_QUARTERS - 1 becomes 0 to HALF - 1, then 0 to
        // TOP.
        if (high_ >= HALF && low_ >= HALF) {
            low_ -= HALF;
            high_ -= HALF;
            value_ -= HALF;
            termination_ = 0;
        } else if (high_ >= HALF && low_ >= QUARTER && high_ < THREE_QUARTERS) {
            low_ -= QUARTER;
            high_ -= QUARTER;
            value_ -= QUARTER;
            termination_ = 0;
        } else if (high_ >= HALF) {
            break;
        }
        low_ = 2 * low_;
        high_ = 2 * high_ + 1;
        value_ = 2 * value_ + InputBit();
        shifted = true;
    }

    if (settled_) {
        // 1 marks the first settled step whose interval starts at 0, 2 a repeat; DecodeUpTo
        // accepts value_ 0 as the end only at 1.
        if (low_ == 0)
            termination_ = termination_ == 0 ? 1 : 2;
        else
            termination_ = 0;
    } else if (shifted) {
        termination_ = 0;
    }
    return bit;
}

void Compression::StartArithmetic(const uint8_t* src, uint32_t storedSize, uint8_t* dst, uint32_t size)
{
    for (Node& node : model_) node = {1, 2};
    context_ = 0;
    input_ = BitStream();
    // The resets drop source and target, so they must come before SetSource and SetTarget.
    input_.ResetForReading();
    static const uint8_t nothing = 0;
    input_.SetSource(src ? src : &nothing, storedSize);
    input_.PrimeLookahead();
    output_ = BitStream();
    output_.ResetForWriting();
    output_.SetTarget(dst, size);

    StartDecoding();
    // An end mark as the very first bit leaves a 1 followed by zeros, which is HALF.
    if (settled_ && exhausted_ && value_ == HALF) {
        FinishArithmetic();  // nothing is decoded
        return;
    }
    // The first output bit equals the first input bit: pending_ is 1, and inversion_ flips it and
    // the later bits when the input starts with 0.
    inversion_ = value_ < HALF;
    if (inversion_) value_ += HALF;
    // The state after decoding a 1 from the full range with counts 1 and 2: the split was HALF -
    // 1, and node 0 rises to 2 and 3.
    low_ = HALF - 1;
    high_ = TOP;
    model_[0] = {2, 3};
    termination_ = 1;
    context_ = 2;
    pending_ = 1;
    decoding_ = true;
}

void Compression::DecodeUpTo(uint32_t n)
{
    // Output lags one bit behind decoding. The end test comes before PutBit, so a bit still
    // pending when the input ends is dropped.
    while (decoding_ && output_.Written() < n) {
        // The input says it is over, or the output is full.
        if ((exhausted_ && settled_ && ((value_ == 0 && termination_ == 1) || value_ == HALF)) ||
            output_.PutBit(pending_ ^ inversion_) == -3) {
            FinishArithmetic();
            return;
        }
        Node& node = model_[context_];
        pending_ = DecodeBit(node.ones, node.total);
        node.ones += uint32_t(pending_);
        node.total += 1;
        // The nodes form a binary tree of eight levels, 1 + 2 + ... + 128 = 255, so the context is
        // back at 0 after eight bits. Bits 1 and 0 lead from 0 to 2 to 5.
        context_ = 2 * context_ + 1 + (pending_ ^ inversion_);
        if (context_ >= kNodes) context_ = 0;
    }
}

// The bit 1 and a flush end the output (nothing more is stored once it is
// full).
void Compression::FinishArithmetic()
{
    decoding_ = false;
    // Stores at most one byte, so it stays within DecodeUpTo's limit.
    if (output_.HasTarget()) output_.PutBit(-1);
}

bool decompressNrv2bFromStream(uint8_t* dst, uint32_t size, SDL_RWops* stream, uint32_t storedSize)
{
    // Data no smaller than its unpacked size is refused before the stream is read.
    if (storedSize >= size || !dst) return false;
    if (!lzoReadyNow()) return false;
    // The spare byte lets the decoder use this buffer without a second copy.
    std::vector<uint8_t> stored(size_t(storedSize) + 1);
    if (!readBytes(stream, stored.data(), storedSize)) return false;
    return decodeNrv2bPadded(stored.data(), storedSize, dst, size, size) == LibraryResult::Done;
}
