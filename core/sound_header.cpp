#include "core/sound_header.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads a header field by field, at positions counted from where the sound
// starts; every read past the end fails.
class HeaderReader {
public:
    explicit HeaderReader(SDL_RWops* stream) : rw(stream), origin(SDL_RWtell(stream))
    {
        const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
        size = origin < 0 || end < origin ? 0 : int64_t(end) - origin;
        seek(0);
    }
    ~HeaderReader() { SDL_RWseek(rw, int(origin), RW_SEEK_SET); }
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;

    int64_t position() const { return at; }
    int64_t total() const { return size; }
    int64_t left() const { return size - at; }
    bool seek(int64_t to)
    {
        if (to < 0 || to > size || SDL_RWseek(rw, int(origin + to), RW_SEEK_SET) < 0) return false;
        at = to;
        return true;
    }
    bool bytes(void* out, int64_t n)
    {
        if (n < 0 || n > left() || (n > 0 && SDL_RWread(rw, out, size_t(n), 1) != 1)) return false;
        at += n;
        return true;
    }
    bool u8(uint32_t& v) { return field(v, 1, false); }
    bool le16(uint32_t& v) { return field(v, 2, false); }
    bool le24(uint32_t& v) { return field(v, 3, false); }
    bool le32(uint32_t& v) { return field(v, 4, false); }
    bool be16(uint32_t& v) { return field(v, 2, true); }
    bool be32(uint32_t& v) { return field(v, 4, true); }

private:
    bool field(uint32_t& v, int n, bool bigEndian)
    {
        uint8_t b[4];
        if (!bytes(b, n)) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(b[bigEndian ? n - 1 - i : i]) << (8 * i);
        return true;
    }

    SDL_RWops* rw;
    int64_t origin;
    int64_t size = 0;
    int64_t at = 0;
};

bool refuse(const char* kind, const char* fault)
{
    SDL_SetError("The %s sound is refused: %s", kind, fault);
    return false;
}

// Why SDL could not convert a sound of this rate and channel count to the
// mixer's; null when it can.
const char* formatFault(uint32_t rate, uint32_t channels, const SoundLimits& limits)
{
    if (channels < 1 || channels > 2) return "it has neither one channel nor two";
    if (rate < SoundLimits::kLowestRate || rate > SoundLimits::kHighestRate) return "its rate is out of range";
    const uint64_t mixer = limits.mixerRate;
    if (mixer && (rate > mixer * SoundLimits::kRateRatio || uint64_t(rate) * SoundLimits::kRateRatio < mixer))
        return "its rate is too far from the mixer's";
    return nullptr;
}

bool is(const char* tag, const uint8_t* bytes)
{
    return std::memcmp(tag, bytes, 4) == 0;
}

// WAVE: "RIFF", length, "WAVE" (or "WAVE" in place of the length), then
// chunks. Only "fact" and "LIST" may come before the format chunk; SDL reads
// every chunk up to the data chunk whole.
bool checkWave(HeaderReader& in, const SoundLimits& limits)
{
    const char* kind = "WAVE";
    uint8_t head[12];
    if (!in.bytes(head, 12)) return refuse(kind, "it is cut short");
    if (is("WAVE", head + 4)) {
        in.seek(8);
    } else if (!is("RIFF", head) || !is("WAVE", head + 8)) {
        return refuse(kind, "it is no WAVE file");
    }
    uint8_t tag[4];
    uint32_t length;
    for (;;) {
        if (!in.bytes(tag, 4) || !in.le32(length)) return refuse(kind, "it has no format chunk");
        if (length > in.left()) return refuse(kind, "a chunk runs past its end");
        if (is("fmt ", tag)) break;
        if (!is("fact", tag) && !is("LIST", tag)) return refuse(kind, "it has no format chunk");
        in.seek(in.position() + length);
    }
    const int64_t formatEnd = in.position() + length;
    uint32_t encoding, channels, rate, byteRate, blockAlign, bits;
    if (length < 16 || !in.le16(encoding) || !in.le16(channels) || !in.le32(rate) || !in.le32(byteRate) ||
        !in.le16(blockAlign) || !in.le16(bits))
        return refuse(kind, "its format chunk is cut short");
    if (const char* fault = formatFault(rate, channels, limits)) return refuse(kind, fault);
    switch (encoding) {
    case 1:  // PCM
        if (bits != 8 && bits != 16) return refuse(kind, "its samples are neither 8 nor 16 bits");
        break;
    case 2:     // Microsoft ADPCM: a header of 7 bytes a channel, then two samples a byte
    case 0x11:  // IMA ADPCM: a header of 4 bytes a channel, then two samples a byte
    {
        const bool microsoft = encoding == 2;
        const uint32_t header = (microsoft ? 7 : 4) * channels;
        uint32_t extraSize, samplesPerBlock, coefficients = 0;
        if (!in.le16(extraSize) || !in.le16(samplesPerBlock) || (microsoft && !in.le16(coefficients)) ||
            in.position() + 4 * int64_t(coefficients) > formatEnd)
            return refuse(kind, "its format chunk is cut short");
        if (bits != 4 || blockAlign <= header || coefficients > 7)
            return refuse(kind, "its ADPCM blocks are malformed");
        // The decoders take whole groups of 4 bytes a channel (IMA) and
        // assume the block holds exactly its samples.
        const uint32_t body = blockAlign - header;
        if ((!microsoft && body % (4 * channels) != 0) || samplesPerBlock != body * 2 / channels + (microsoft ? 2 : 1))
            return refuse(kind, "its ADPCM blocks are malformed");
        break;
    }
    default: return refuse(kind, "its encoding is unknown");
    }
    in.seek(formatEnd);
    for (;;) {
        if (!in.bytes(tag, 4) || !in.le32(length)) return refuse(kind, "it has no data chunk");
        if (length > in.left()) return refuse(kind, "a chunk runs past its end");
        if (is("data", tag)) return true;
        in.seek(in.position() + length);
    }
}

// The rate of an AIFF common chunk as SDL_mixer reads the 80-bit extended
// number: exact for whole rates up to 2^29.
uint32_t saneRate(const uint8_t* sane)
{
    if (sane[0] & 0x80) return 0;
    if (sane[0] <= 0x3F) return 1;
    if (sane[0] > 0x40) return 0x4000000;
    if (sane[1] > 0x1C) return 800000000;
    return ((uint32_t(sane[2]) << 23) | (uint32_t(sane[3]) << 15) | (uint32_t(sane[4]) << 7) | (sane[5] >> 1)) >>
           (29 - sane[1]);
}

// AIFF and 8SVX: "FORM", length, "AIFF" or "8SVX", then chunks, each
// padded to an even length. SDL_mixer takes every chunk kind it knows in
// either form (a sound chunk in an 8SVX file moves where its samples
// start, a common chunk changes its format), the last of a kind winning,
// until it has the two its form needs; it then reads the samples it counts
// from where they start.
bool checkAiff(HeaderReader& in, const SoundLimits& limits)
{
    const char* kind = "AIFF";
    uint8_t head[12];
    if (!in.bytes(head, 12)) return refuse(kind, "it is cut short");
    bool aiff = true;
    if (is("AIFF", head + 4)) {
        in.seek(8);
    } else if (is("AIFF", head + 8) || is("8SVX", head + 8)) {
        aiff = is("AIFF", head + 8);
    } else {
        return refuse(kind, "it is neither AIFF nor 8SVX");
    }
    bool ssnd = false, comm = false, vhdr = false, body = false;
    auto complete = [&] { return aiff ? ssnd && comm : vhdr && body; };
    uint32_t channels = 0, frames = 0, bits = 0, rate = 0;
    int64_t start = 0;
    while (!complete()) {
        uint8_t tag[4];
        uint32_t length;
        if (!in.bytes(tag, 4) || !in.be32(length) || length == 0) break;
        if (length > in.left()) return refuse(kind, "a chunk runs past its end");
        const int64_t next = in.position() + length + (length & 1);
        if (is("SSND", tag)) {
            uint32_t offset, blockSize;
            if (!in.be32(offset) || !in.be32(blockSize)) return refuse(kind, "its sound chunk is cut short");
            start = in.position() + offset;
            ssnd = true;
        } else if (is("COMM", tag)) {
            uint8_t sane[10];
            if (!in.be16(channels) || !in.be32(frames) || !in.be16(bits) || !in.bytes(sane, 10))
                return refuse(kind, "its common chunk is cut short");
            rate = saneRate(sane);
            comm = true;
        } else if (is("VHDR", tag)) {
            uint8_t skipped[12];
            if (!in.bytes(skipped, 12) || !in.be16(rate)) return refuse(kind, "its header chunk is cut short");
            channels = 1;
            bits = 8;
            vhdr = true;
        } else if (is("BODY", tag)) {
            frames = length;
            start = in.position();
            body = true;
        }
        if (!in.seek(next)) break;
    }
    if (!complete()) return refuse(kind, "its format or its samples are missing");
    if (const char* fault = formatFault(rate, channels, limits)) return refuse(kind, fault);
    if (bits != 8 && bits != 16) return refuse(kind, "its samples are neither 8 nor 16 bits");
    const uint64_t bytes = uint64_t(channels) * frames * (bits / 8);
    if (start > in.total() || bytes > uint64_t(in.total() - start)) return refuse(kind, "its samples run past its end");
    return true;
}

// VOC: a 20-byte signature, the offset of the first block, then blocks of
// a type byte and a 24-bit length; a block of type 0 ends the sound.
//
// SDL_mixer's loader does not always step over a block by its length: it
// reads 3 bytes of a silence block, 4 of an extended block, 2 more than
// the length of a marker, and only the type byte of an end block, and goes
// on reading blocks after an end block while it still asks for one. Each
// block it asks for after the first grows its sample buffer by what that
// block holds (its length less its header, or the silence's length); but
// when one holds nothing, the loader at once asks for the next and writes
// that one's samples with no room made for them. VocWalk reads the blocks
// as the loader does and refuses that, and the rates and channels SDL
// could not convert.
class VocWalk {
public:
    VocWalk(HeaderReader& reader, const SoundLimits& soundLimits) : in(reader), limits(soundLimits) {}

    bool Check()
    {
        uint8_t signature[20];
        uint32_t first;
        if (!in.bytes(signature, 20) || std::memcmp(signature, "Creative Voice File\x1A", 20) != 0 ||
            !in.le16(first) || !in.seek(first))
            return refuse(kind, "its header is damaged");
        if (!NextBlock()) return Verdict();
        if (rateCode < 0) return refuse(kind, "it holds no sound");
        for (;;) {
            // A block read with nothing left of the last one is written
            // where the buffer ends.
            if (rest == 0) {
                if (NextBlock() && rest != 0) return refuse(kind, "a block follows one that holds no samples");
                return Verdict();
            }
            int64_t done = rest;
            if (!silent) {
                done = std::min<int64_t>(rest, in.left());
                in.seek(in.position() + done);
            }
            rest -= uint32_t(done);
            if (wide) done >>= 1;
            if (done <= 0 || !NextBlock()) return Verdict();
        }
    }

private:
    // The next block the loader takes samples from, with what it holds in
    // `rest` (nothing at the end of the blocks or of the file); false when
    // the loader would stop there, with `fault` set when the check refuses
    // the sound for it. With something left of the last block, that one.
    bool NextBlock()
    {
        silent = false;
        while (rest == 0) {
            uint32_t type, length;
            if (!in.u8(type) || type == 0 || !in.le24(length)) return true;
            if (length > in.left()) return Refuse("a block runs past its end");
            const int64_t contents = in.position();
            uint32_t rate = 0, channels = 0, a = 0, b = 0;
            switch (type) {
            case 1:  // sound data: a rate code, the codec, the samples
                if (length < 2 || !in.u8(a) || !in.u8(b) || b != 0) return Refuse("a sound block is damaged");
                if (!extended) {
                    if (a == 0) return Refuse("a sound block has no rate");
                    if (!SameRateCode(a)) return Refuse(kRatesDiffer);
                    rate = uint16_t(1000000 / (256 - a));
                    channels = 1;
                    rateCode = a;
                }
                extended = false;
                wide = false;
                sound = true;
                rest = length - 2;
                break;
            case 2:  // more samples
                rest = length;
                break;
            case 3:  // silence: its length, a rate code
                if (length < 3 || !in.le16(a) || !in.u8(b) || b == 0 || rateCode == 256)
                    return Refuse("a silence block is damaged");
                // Another rate code scales the length, in the loader's
                // unsigned arithmetic: after a code above 256 it comes to 0.
                if (rateCode >= 0 && b != rateCode)
                    a = uint16_t(a * (256 - b) / (256 - uint32_t(rateCode)));
                else
                    rateCode = b;
                rest = a;
                silent = true;
                break;
            case 4:  // marker: 2 bytes, then as many as the length says
                if (!in.seek(contents + 2 + length)) return Refuse("a block runs past its end");
                break;
            case 8:  // extended: a 16-bit rate code, the codec, the mode
                if (length < 4 || !in.le16(a) || !in.u8(b) || b != 0 || a == 0 || !in.u8(channels))
                    return Refuse("an extended block is damaged");
                // The loader takes mode 0, one channel, for no channels at
                // all, and divides by them.
                if (channels == 0) return Refuse("an extended block is of one channel");
                if (!SameRateCode(a)) return Refuse(kRatesDiffer);
                channels = 2;
                rate = 256000000 / (65536 - a);
                rateCode = a;
                extended = true;
                break;
            case 9:  // sound data: a 32-bit rate, the sample size, the channels, 6 bytes, the samples
                if (length < 12 || !in.le32(rate) || !in.u8(a) || !in.u8(channels) || (a != 8 && a != 16))
                    return Refuse("a sound block is damaged");
                if (!SameRateCode(rate)) return Refuse(kRatesDiffer);
                rateCode = rate;
                wide = a == 16;
                sound = true;
                rest = length - 12;
                in.seek(contents + 12);
                break;
            default:  // loops, text and the rest: skipped by their length
                in.seek(contents + length);
                break;
            }
            if (rate || channels) {
                if (const char* f = formatFault(rate, channels, limits)) return Refuse(f);
            }
            // A block of samples or silence is the one taken, even when it
            // holds nothing.
            if (type == 1 || type == 2 || type == 3 || type == 9) return true;
        }
        return true;
    }

    // The loader stops at a rate code other than the one it keeps, and
    // keeps the samples it read so far for good.
    static constexpr const char* kRatesDiffer = "its blocks' rate codes differ";
    bool SameRateCode(uint32_t code) const { return rateCode < 0 || code == rateCode; }

    bool Refuse(const char* why)
    {
        fault = why;
        return false;
    }

    // Once the loader stops: it divides by the sample size that only a
    // sound data block gives.
    bool Verdict() const
    {
        if (fault) return refuse(kind, fault);
        return sound || refuse(kind, "it holds no sound");
    }

    static constexpr const char* kind = "VOC";
    HeaderReader& in;
    const SoundLimits& limits;
    const char* fault = nullptr;
    int64_t rateCode = -1;  // the rate code the loader keeps; a silence block divides by 256 minus it
    uint32_t rest = 0;      // what the block being read holds still
    bool silent = false, extended = false, wide = false;
    bool sound = false;  // a sound data block was taken
};

bool checkVoc(HeaderReader& in, const SoundLimits& limits)
{
    return VocWalk(in, limits).Check();
}

// Ogg Vorbis: the first page's first packet is the identification header.
bool checkOgg(HeaderReader& in, const SoundLimits& limits)
{
    const char* kind = "Ogg Vorbis";
    uint8_t page[27];
    if (!in.bytes(page, 27)) return refuse(kind, "it is cut short");
    uint8_t segments[255];
    uint8_t packet[16];
    uint32_t channels, rate;
    if (!in.bytes(segments, page[26]) || !in.bytes(packet, 11) || packet[0] != 1 ||
        std::memcmp(packet + 1, "vorbis", 6) != 0 || !in.u8(channels) || !in.le32(rate))
        return refuse(kind, "its identification header is damaged");
    if (const char* fault = formatFault(rate, channels, limits)) return refuse(kind, fault);
    return true;
}

// FLAC: SDL_mixer's sound loader fails every FLAC here, a sane one as
// much as a damaged one, and leaks its decoder's state each time; so a
// FLAC sound is refused before it. (FLAC music loads through another path.)
bool checkFlac()
{
    return refuse("FLAC", "the mixer cannot load a FLAC sound");
}

}  // namespace

bool checkSoundHeader(SDL_RWops* stream, const SoundLimits& limits)
{
    HeaderReader in(stream);
    uint8_t magic[4];
    if (!in.bytes(magic, 4)) return true;
    in.seek(0);
    if (is("RIFF", magic) || is("WAVE", magic)) return checkWave(in, limits);
    if (is("FORM", magic)) return checkAiff(in, limits);
    if (is("Crea", magic)) return checkVoc(in, limits);
    if (is("OggS", magic)) return checkOgg(in, limits);
    if (is("fLaC", magic)) return checkFlac();
    return true;
}
