// Unpacking of the data that the game stores packed: sounds, resource
// records, canvas pixels, action records and sprite-frame pixels.
//
// The game-data version picks the method: below 19 our own adaptive binary
// arithmetic decoder, 19 LZO1X, 20 and later NRV2B (only once LZO's
// self-test has passed). Sprite-frame pixels are always NRV2B.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

// No packed block of the game data unpacks to more than this; callers
// refuse larger sizes before they allocate the output.
constexpr uint32_t kMaxUnpackedSize = 256u << 20;

// Set by the first Compression whose LZO self-test reports the library
// usable (coreServices().lzoSelfTest); NRV2B decoding waits for it.
extern std::atomic<bool> lzoReady;

// One bit stream over a memory buffer: read from the least significant bit
// of each byte up, written from the most significant bit down.
class BitStream {
public:
    void ResetForReading();
    void ResetForWriting();
    void SetSource(const uint8_t* bytes, uint32_t size);
    void SetTarget(uint8_t* bytes, uint32_t size);
    // The target's bytes moved (their buffer grew): writing goes on there.
    void MoveTarget(uint8_t* bytes)
    {
        if (target_) target_ = bytes;
    }
    bool HasTarget() const { return target_ != nullptr; }
    // Bytes stored so far.
    uint32_t Written() const { return position_; }

    // The next stored byte, or -1 at the end (or without a source).
    int GetByte();
    // Stores a byte while there is room; 1 when the buffer has just become
    // full, else 0.
    int PutByte(int byte);
    // 0 or 1; -1 at the end mark; -2 without a source.
    int GetBit();
    // Puts bit b (0 or 1), or with -1 the bit 1 and a flush, with -2 a
    // flush. 0 normally, -3 when the target has just become full, and -1 or
    // -2 after a flush.
    int PutBit(int b);

    // Primes reading with the first stored byte.
    void PrimeLookahead() { lookahead_ = GetByte(); }

private:
    int zeroByte_ = 0;  // writing: the flush state
    int carry_ = 0;     // reading: the carry; writing: the flush state
    int lookahead_ = 0;
    int current_ = 0;
    int mask_ = 0;
    const uint8_t* source_ = nullptr;
    uint8_t* target_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

class Compression {
public:
    // version: the game-data version of the data being unpacked.
    explicit Compression(int32_t version);
    virtual ~Compression() = default;

    // Unpacks storedSize bytes of src into the size bytes of dst; the
    // version picks the method when useVersion is set, else NRV2B. LZO1X and
    // NRV2B fail unless they produce exactly size bytes.
    bool Decompress(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src, uint8_t* dst);

    // The same unpacking into out, which grows as output comes instead of
    // taking size bytes first: a size that the stored bytes do not back
    // fails (LZO1X, NRV2B) having taken about what they really hold. On
    // success out holds size bytes (the arithmetic decoder's early end
    // leaves zeros after what it decoded); on failure it is empty.
    bool Unpack(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src, std::vector<uint8_t>& out);

    // The same unpacking for a caller that takes the output in order: the
    // arithmetic decoder then writes dst only as far as DecodeUpTo asks, and
    // src must stay until it has; LZO1X and NRV2B unpack it all here.
    bool BeginDecompress(uint32_t size, bool useVersion, uint32_t storedSize, const uint8_t* src, uint8_t* dst);
    // Makes the first n bytes of dst final. Once decoding has ended (the
    // output is full, or the input said it was over) all of dst is final.
    void DecodeUpTo(uint32_t n);

private:
    enum class Method { Arithmetic, Lzo1x, Nrv2b };
    struct Node {
        uint32_t ones, total;
    };

    Method MethodFor(bool useVersion) const;
    void StartArithmetic(const uint8_t* src, uint32_t storedSize, uint8_t* dst, uint32_t size);
    void FinishArithmetic();
    void StartDecoding();
    int DecodeBit(uint32_t ones, uint32_t total);
    uint64_t InputBit();

    int32_t version_;
    int context_ = 0;
    BitStream input_;
    BitStream output_;
    int termination_ = 0;
    bool inversion_ = false;
    bool exhausted_ = false;
    bool settled_ = false;
    bool decoding_ = false;  // an arithmetic decode is under way
    int pending_ = 0;        // the decoded bit that is output next
    uint64_t value_ = 0;     // V
    uint64_t low_ = 0;       // L
    uint64_t high_ = 0;      // H
    Node model_[255] = {};
};

// Sprite-frame pixels: reads storedSize bytes from the stream and NRV2B-
// unpacks them into the size bytes of dst. False when storedSize is not
// below size (the bytes are then stored plain, and the stream is not
// read), on a short read, or when unpacking fails.
bool decompressNrv2bFromStream(uint8_t* dst, uint32_t size, SDL_RWops* stream, uint32_t storedSize);
