// The header check of sounds: what SDL_mixer may be handed, format by
// format, and what it must not.
#include "core/sound_header.h"
#include "tools/writer/byte_writer.h"
#include "tests/support/ogg_writer.h"
#include "tools/writer/sound_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using testdata::ByteWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// The format chunk's fields; extra follows them inside the chunk.
struct WaveFormat {
    // The defaults are 16-bit mono PCM; a block is one sample of 2 bytes.
    uint32_t encoding = 1, channels = 1, rate = 22050, blockAlign = 2, bits = 16;
    Bytes extra;
};

// "RIFF" "WAVE", the chunks given before the format, the format, then a
// data chunk of dataBytes bytes that claims claimedData bytes.
Bytes wave(const WaveFormat& f, const Bytes& before = {}, uint32_t dataBytes = 64, int64_t claimedData = -1)
{
    ByteWriter w;
    w.raw("RIFF", 4);
    // The RIFF length stays 0 even in sounds that must pass, so the check may not rely on it.
    w.u32(0);
    w.raw("WAVE", 4);
    w.raw(before);
    w.raw("fmt ", 4);
    // 16 bytes of fixed fields, then whatever extra holds.
    w.u32(16 + uint32_t(f.extra.size()));
    w.u16(f.encoding);
    w.u16(f.channels);
    w.u32(f.rate);
    w.u32(f.rate * f.blockAlign);
    w.u16(f.blockAlign);
    w.u16(f.bits);
    w.raw(f.extra);
    w.raw("data", 4);
    // A negative claim stands for the true size. The parameter has 64 bits so that every 32-bit
    // length can still be claimed.
    w.u32(claimedData < 0 ? dataBytes : uint32_t(claimedData));
    w.zeros(dataBytes);
    return w.bytes;
}

// A chunk whose header claims length bytes while stored bytes follow, so the two can disagree.
Bytes chunk(const char* tag, uint32_t length, size_t stored)
{
    ByteWriter w;
    w.raw(tag, 4);
    w.u32(length);
    w.zeros(stored);
    return w.bytes;
}

// The fields that follow an ADPCM format. A negative coefficient count leaves only the samples per
// block, as IMA has it. Otherwise the Microsoft layout follows: 7 coefficients make 4 + 28 = 32
// bytes, with each coefficient pair left zero.
Bytes adpcmExtra(uint32_t samplesPerBlock, int coefficients)
{
    ByteWriter w;
    w.u16(coefficients < 0 ? 2 : 4 + 4 * uint32_t(coefficients));
    w.u16(samplesPerBlock);
    if (coefficients >= 0) {
        w.u16(uint32_t(coefficients));
        w.zeros(4 * size_t(coefficients));
    }
    return w.bytes;
}

// AIFF and 8SVX store numbers with the high byte first, the other way round from WAVE.
void be16(ByteWriter& w, uint32_t v)
{
    w.u8(v >> 8);
    w.u8(v);
}

void be32(ByteWriter& w, uint32_t v)
{
    be16(w, v >> 16);
    be16(w, v);
}

// An AIFF common chunk.
void commonChunk(ByteWriter& w, uint32_t channels, uint32_t frames, uint32_t bits, uint32_t rate)
{
    w.raw("COMM", 4);
    // 2 bytes of channels, 4 of frames, 2 of bits and 10 of rate.
    be32(w, 18);
    be16(w, channels);
    be32(w, frames);
    be16(w, bits);
    // The rate as an 80-bit extended number: exponent, then the mantissa
    // with its leading one at the top.
    int exponent = 31;
    while (exponent > 0 && !(rate & (1u << exponent))) --exponent;
    // For 22050 the highest set bit is 14, so the exponent is 0x3FFF + 14 = 0x400D and the
    // mantissa's upper half is 22050 << 17 = 0xAC440000.
    be16(w, 0x3FFF + uint32_t(exponent));
    be32(w, rate << (31 - exponent));
    // The lower half of the 64-bit mantissa; a 32-bit rate fits in the upper half.
    be32(w, 0);
}

// An AIFF file: the common chunk and a sound chunk of storedFrames frames.
Bytes aiff(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t rate, uint32_t storedFrames)
{
    ByteWriter w;
    w.raw("FORM", 4);
    be32(w, 0);
    w.raw("AIFF", 4);
    commonChunk(w, channels, frames, bits, rate);
    w.raw("SSND", 4);
    // Counted from the stored frames, not from the frames the common chunk claims, so a test can
    // make them differ. 100 mono frames of 16 bits are 200 bytes.
    const uint32_t bytes = storedFrames * channels * bits / 8;
    // The 8 bytes are the offset and block size fields, both zero, ahead of the samples.
    be32(w, 8 + bytes);
    be32(w, 0);
    be32(w, 0);
    w.zeros(bytes);
    return w.bytes;
}

// An 8SVX file: the voice header and a body that claims claimed bytes,
// with a common chunk of 16-bit stereo between them when asked.
Bytes eightSvx(uint32_t rate, uint32_t stored, uint32_t claimed, bool common = false)
{
    ByteWriter w;
    w.raw("FORM", 4);
    be32(w, 0);
    w.raw("8SVXVHDR", 8);
    // 12 bytes, the 2-byte rate and 6 more make up the voice header's 20.
    be32(w, 20);
    w.zeros(12);
    be16(w, rate);
    w.zeros(6);
    if (common) commonChunk(w, 2, 0, 16, rate);
    w.raw("BODY", 4);
    be32(w, claimed);
    w.zeros(stored);
    return w.bytes;
}

// A VOC file of the given blocks (type, then contents), ended by a block
// of type 0.
Bytes voc(const std::vector<Bytes>& blocks)
{
    ByteWriter w;
    w.raw("Creative Voice File\x1A", 20);
    // The header's own size: 20 bytes of text and three 16-bit fields. The first block therefore
    // starts at offset 26.
    w.u16(26);
    w.u16(0x010A);
    // The check word of the version: the complement of 0x010A plus 0x1234, kept to 16 bits.
    w.u16(0x1129);
    for (const Bytes& b : blocks) {
        w.u8(b[0]);
        // The 24-bit length leaves out the type byte and itself, low byte first.
        const uint32_t length = uint32_t(b.size() - 1);
        w.u8(length);
        w.u8(length >> 8);
        w.u8(length >> 16);
        w.raw(b.data() + 1, b.size() - 1);
    }
    // The end block is a lone type byte without a length.
    w.u8(0);
    return w.bytes;
}

// A FLAC stream-information block of that rate and channel count.
Bytes flac(uint32_t rate, uint32_t channels)
{
    ByteWriter w;
    w.raw("fLaC", 4);
    // The top bit marks the last metadata block; type 0 is the stream information, 34 bytes long:
    // 10 + 3 + 5 + 16.
    w.u8(0x80);
    w.u8(0);
    w.u8(0);
    w.u8(34);
    w.zeros(10);
    // The rate takes 20 bits and the channel count less one the next 3. 44100 Hz in stereo gives
    // the bytes 0x0A, 0xC4 and 0x42.
    w.u8(rate >> 12);
    w.u8(rate >> 4);
    w.u8(((rate & 15) << 4) | ((channels - 1) << 1));
    w.zeros(5 + 16);
    return w.bytes;
}

// One sound and the outcome expected of it. The refusal is compared as a whole text, so a sound
// turned down for another reason fails its case.
struct Case {
    const char* what;
    Bytes sound;
    const char* refusal;  // null when the sound passes
    // 0 stands for a mixer that is not open.
    uint32_t mixerRate = 44100;
};

void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The stream reads the case's own bytes without copying them, so the case has to outlive
        // it.
        SDL_RWops* rw = SDL_RWFromConstMem(c.sound.data(), int(c.sound.size()));
        ASSERT_NE(rw, nullptr);
        // Clears the message of the case before, which could otherwise pass for this one's.
        SDL_ClearError();
        SoundLimits limits;
        limits.mixerRate = c.mixerRate;
        const bool passes = checkSoundHeader(rw, limits);
        EXPECT_EQ(passes, c.refusal == nullptr) << c.what << ": " << SDL_GetError();
        if (c.refusal) {
            EXPECT_EQ(std::string(SDL_GetError()), c.refusal) << c.what;
        }
        // The check reads ahead to judge the sound, and whoever loads it next has to start from
        // the beginning.
        EXPECT_EQ(SDL_RWtell(rw), 0) << c.what << ": the position is given back";
        SDL_RWclose(rw);
    }
}

}  // namespace

TEST(SoundHeader, WaveFilesPassOnlyWithAFormatTheLoaderCanTake)
{
    const WaveFormat pcm;
    // Each variant starts from a format that passes and changes as little as it can, so that its
    // refusal has one cause.
    WaveFormat none = pcm, three = pcm, still = pcm, fast = pcm, far = pcm, bits24 = pcm, unknown = pcm;
    none.channels = 0;
    three.channels = 3;
    still.rate = 0;
    fast.rate = 400000;
    far.rate = 4000;
    bits24.bits = 24;
    unknown.encoding = 0x55;
    WaveFormat ima = pcm, imaLie = pcm, imaRagged = pcm, ms = pcm, msLie = pcm, msNoBlock = pcm;
    ima.encoding = imaLie.encoding = imaRagged.encoding = 0x11;
    ms.encoding = msLie.encoding = msNoBlock.encoding = 2;
    ima.bits = imaLie.bits = imaRagged.bits = ms.bits = msLie.bits = msNoBlock.bits = 4;
    ima.blockAlign = imaLie.blockAlign = 512;
    // An IMA mono block of 512 bytes has a 4-byte header that holds one sample, then two samples
    // in each of 508 bytes: 1 + 1016 = 1017.
    ima.extra = adpcmExtra(1017, -1);
    imaLie.extra = adpcmExtra(60000, -1);
    // 514 bytes would hold 1 + 2 * 510 = 1021 samples, so the count agrees and only the size is
    // wrong: the 510 bytes after the header are not a multiple of 4.
    imaRagged.blockAlign = 514;
    imaRagged.extra = adpcmExtra(1021, -1);
    ms.blockAlign = msLie.blockAlign = 512;
    // A Microsoft mono block has a 7-byte header that holds two samples, then two in each of 505
    // bytes: 2 + 1010 = 1012.
    ms.extra = adpcmExtra(1012, 7);
    msLie.extra = adpcmExtra(4000, 7);
    msNoBlock.blockAlign = 0;
    msNoBlock.extra = adpcmExtra(2, 7);
    WaveFormat tooManyCoefficients = ms;
    // Everything but the coefficient count is as in the sound that passes with 7.
    tooManyCoefficients.extra = adpcmExtra(1012, 8);
    Bytes cut = wave(pcm), shortFormat = wave(pcm);
    // The format's fields start at offset 20, so 10 of their 16 bytes remain.
    cut.resize(30);
    // Offset 16 is the low byte of the format chunk's length, after the 12-byte file header and
    // the tag.
    shortFormat[16] = 14;
    const Bytes sine = sineWav(20);

    const char* const channels = "The WAVE sound is refused: it has neither one channel nor two";
    const char* const malformed = "The WAVE sound is refused: its ADPCM blocks are malformed";
    // ADPCM sounds get 512 data bytes, exactly one block. The 4000 Hz sound fails against 44100
    // Hz, some 11 times its rate, and passes at mixer rate 0, where there is nothing to compare
    // with.
    expectCases({
        {"16-bit PCM", sine, nullptr},
        {"a list and a fact chunk first",
         wave(pcm,
              [] {
                  // Other chunks may stand before the format, so the check has to walk over them
                  // rather than expect it first.
                  Bytes b = chunk("LIST", 4, 4), f = chunk("fact", 4, 4);
                  b.insert(b.end(), f.begin(), f.end());
                  return b;
              }()),
         nullptr},
        {"IMA ADPCM", wave(ima, {}, 512), nullptr},
        {"Microsoft ADPCM", wave(ms, {}, 512), nullptr},
        {"0 channels", wave(none), channels},
        {"3 channels", wave(three), channels},
        {"rate 0", wave(still), "The WAVE sound is refused: its rate is out of range"},
        {"rate 400000", wave(fast), "The WAVE sound is refused: its rate is out of range"},
        {"4000 Hz on a 44100 Hz mixer", wave(far), "The WAVE sound is refused: its rate is too far from the mixer's"},
        {"4000 Hz, the mixer closed", wave(far), nullptr, 0},
        {"22050 Hz on a 1 Hz mixer", wave(pcm), "The WAVE sound is refused: its rate is too far from the mixer's", 1},
        {"24-bit PCM", wave(bits24), "The WAVE sound is refused: its samples are neither 8 nor 16 bits"},
        {"an unknown encoding", wave(unknown), "The WAVE sound is refused: its encoding is unknown"},
        {"IMA blocks that claim more samples than they hold", wave(imaLie, {}, 512), malformed},
        {"IMA blocks of a ragged size", wave(imaRagged, {}, 514), malformed},
        {"Microsoft blocks that claim more samples than they hold", wave(msLie, {}, 512), malformed},
        {"Microsoft blocks of size 0", wave(msNoBlock), malformed},
        {"8 ADPCM coefficients", wave(tooManyCoefficients, {}, 512), malformed},
        {"no format chunk, a data chunk of 3.5 GB",
         [] {
             ByteWriter w;
             // The literal contains zero bytes, so its length is given outright.
             w.raw("RIFF\0\0\0\0WAVE", 12);
             // As a signed 32-bit number this length is negative; a position moved by it would go
             // backwards instead of past the end.
             w.raw(chunk("data", 0xE0000000u, 16));
             return w.bytes;
         }(),
         "The WAVE sound is refused: a chunk runs past its end"},
        {"no format chunk",
         [] {
             ByteWriter w;
             w.raw("RIFF\0\0\0\0WAVE", 12);
             // The same file with a true length can be walked to its end, and only then is the
             // missing format the reason.
             w.raw(chunk("data", 16, 16));
             return w.bytes;
         }(),
         "The WAVE sound is refused: it has no format chunk"},
        {"a 3.5 GB chunk before the format", wave(pcm, chunk("LIST", 0xE0000000u, 4)),
         "The WAVE sound is refused: a chunk runs past its end"},
        {"data past the end", wave(pcm, {}, 64, 65), "The WAVE sound is refused: a chunk runs past its end"},
        {"cut inside the format", cut, "The WAVE sound is refused: a chunk runs past its end"},
        {"a format chunk of 14 bytes", shortFormat, "The WAVE sound is refused: its format chunk is cut short"},
        {"no data chunk", Bytes(sine.begin(), sine.begin() + 36), "The WAVE sound is refused: it has no data chunk"},
    });
}

TEST(SoundHeader, AiffVocAndOggPassOnlyWithSaneHeadersAndFlacNever)
{
    const Bytes ogg = sineOgg(50, 440, 22050);
    // The rate is patched at fixed offsets below, so the file must be long enough to hold them.
    ASSERT_GT(ogg.size(), 40u);
    Bytes slowOgg = ogg;
    // The identification packet follows the page header and its one-byte
    // segment table: type, "vorbis", version, channels, rate.
    const size_t packet = 27 + ogg[26];
    // The rate sits after 1 byte of type, 6 of "vorbis", 4 of version and 1 of channels, low byte
    // first. The page's checksum is not redone, and the refusal expected is still the one about
    // the rate.
    slowOgg[packet + 12] = 1;
    slowOgg[packet + 13] = slowOgg[packet + 14] = slowOgg[packet + 15] = 0;

    // 2^31 stereo frames of 16 bits take 2^33 bytes, which is 0 in 32 bits, so the size has to be
    // worked out in a wider type to be refused. A VOC block of type 1 starts with a rate code and
    // a codec byte: code 1 means 1000000 / (256 - 1) = 3921 Hz, and code 165 means 10989 Hz. Type
    // 9 has 12 bytes of header before its samples, type 2 has none, and type 3 is silence: a
    // 16-bit length and a rate code.
    expectCases({
        {"AIFF", aiff(1, 100, 16, 22050, 100), nullptr},
        {"AIFF of 0 channels", aiff(0, 100, 16, 22050, 100),
         "The AIFF sound is refused: it has neither one channel nor two"},
        {"AIFF at 1 Hz", aiff(2, 100, 16, 1, 100), "The AIFF sound is refused: its rate is out of range"},
        {"AIFF of 12-bit samples", aiff(1, 100, 12, 22050, 100),
         "The AIFF sound is refused: its samples are neither 8 nor 16 bits"},
        {"AIFF claiming 2^31 frames", aiff(2, 0x80000000u, 16, 22050, 100),
         "The AIFF sound is refused: its samples run past its end"},
        {"8SVX", eightSvx(8363, 100, 100), nullptr},
        {"8SVX whose body runs past the end", eightSvx(8363, 100, 0x7FFFFFFF),
         "The AIFF sound is refused: a chunk runs past its end"},
        // The mixer takes a common chunk in an 8SVX file too: its body is then
        // read as 16-bit stereo, four times what it holds.
        {"8SVX whose common chunk makes its body 16-bit stereo", eightSvx(8363, 100, 100, true),
         "The AIFF sound is refused: its samples run past its end"},

        {"VOC of 8-bit data", voc({{1, 165, 0, 1, 2, 3}}), nullptr},
        {"VOC of 16-bit stereo data", voc({{9, 0x44, 0xAC, 0, 0, 16, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}}), nullptr},
        {"VOC whose block is shorter than its header", voc({{1, 165}}),
         "The VOC sound is refused: a sound block is damaged"},
        {"VOC of 0 channels", voc({{9, 0x44, 0xAC, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}}),
         "The VOC sound is refused: it has neither one channel nor two"},
        {"VOC at 3921 Hz", voc({{1, 1, 0, 1}}), "The VOC sound is refused: its rate is too far from the mixer's"},
        {"VOC silence after rate code 256", voc({{8, 0, 1, 0, 1}, {1, 0, 0, 1}, {3, 10, 0, 165}}),
         "The VOC sound is refused: a silence block is damaged", 22050},
        {"VOC without sound", voc({{5, 'h', 'i', 0}}), "The VOC sound is refused: it holds no sound"},
        // SDL_mixer divides by the channels of a mono extended block, 0.
        {"VOC of an extended stereo block", voc({{8, 0xA6, 0xD2, 0, 1}, {1, 165, 0, 1, 2, 3}}), nullptr},
        {"VOC of an extended mono block", voc({{8, 0xA6, 0xD2, 0, 0}, {1, 165, 0, 1, 2, 3}}),
         "The VOC sound is refused: an extended block is of one channel"},
        // The loader grows its buffer by each block after the first; a block
        // that holds nothing makes it read the next one into no room.
        {"VOC whose blocks' rate codes differ", voc({{1, 165, 0, 1, 2}, {1, 166, 0, 3, 4}}),
         "The VOC sound is refused: its blocks' rate codes differ"},
        {"VOC of silence alone", voc({{3, 10, 0, 165}, {2, 3, 4}}), "The VOC sound is refused: it holds no sound"},
        {"VOC of data, silence and more data", voc({{1, 165, 0, 1, 2}, {3, 10, 0, 165}, {2, 3, 4}}), nullptr},
        {"VOC whose samples go on after its end block",
         [] {
             Bytes b = voc({{1, 165, 0, 1, 2, 3}});
             // A whole sound block placed after the end block: type 1, length 4, then the rate
             // code, the codec and two samples. The end block counts as the one that holds no
             // samples.
             b.insert(b.end(), {1, 4, 0, 0, 165, 0, 9, 9});
             return b;
         }(),
         "The VOC sound is refused: a block follows one that holds no samples"},
        {"VOC whose first block holds no samples", voc({{1, 165, 0}, {1, 165, 0, 1, 2}}),
         "The VOC sound is refused: a block follows one that holds no samples"},
        {"VOC silence scaled to nothing after 16-bit data",
         voc({{9, 0x44, 0xAC, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 1, 2}, {3, 10, 0, 165}, {2, 3, 4, 5}}),
         "The VOC sound is refused: a block follows one that holds no samples", 22050},
        {"VOC whose block runs past the end",
         [] {
             Bytes b = voc({{1, 165, 0, 1}});
             // Offset 26 is the block's type and 27 the low byte of its length, so a block of 3
             // bytes now claims 255.
             b[27] = 0xFF;
             return b;
         }(),
         "The VOC sound is refused: a block runs past its end"},

        {"Ogg Vorbis", ogg, nullptr},
        {"Ogg Vorbis at 1 Hz", slowOgg, "The Ogg Vorbis sound is refused: its rate is out of range"},
        // SDL_mixer's sound loader fails every FLAC and leaks as it does.
        {"FLAC", flac(44100, 2), "The FLAC sound is refused: the mixer cannot load a FLAC sound"},

        {"bytes of no known kind", Bytes{'M', 'T', 'h', 'd', 0, 0}, nullptr},
        {"three bytes", Bytes{'R', 'I', 'F'}, nullptr},
    });
}
