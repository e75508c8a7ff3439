/*
 * Synthesises two small sounds in memory, a sine tone as a WAV file and a tracker module holding
 * one looped square wave. Both are written front to back in one pass, so the sizes in their
 * headers are worked out before any sample is written.
 */
#include "tools/writer/sound_writer.h"
#include "tools/writer/byte_writer.h"
#include <cmath>
#include <cstring>

using testdata::ByteWriter;

std::vector<uint8_t> sineWav(int milliseconds, int frequency, int rate)
{
    // The product needs 64 bits: 44100 * 60000 ms is 2646000000, beyond a 32-bit int.
    const uint32_t samples = static_cast<uint32_t>(int64_t(rate) * milliseconds / 1000);
    ByteWriter w;
    w.raw("RIFF", 4);
    w.u32(36 + samples * 2);
    w.raw("WAVEfmt ", 8);
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(rate);
    w.u32(rate * 2);
    w.u16(2);
    w.u16(16);
    w.raw("data", 4);
    w.u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        w.u16(static_cast<uint16_t>(int16_t(20000 * std::sin(2 * M_PI * frequency * double(i) / rate))));
    return w.bytes;
}

namespace {

// The module format stores its 16-bit numbers high byte first, unlike the WAV fields.
void bigEndian16(ByteWriter& w, uint32_t v)
{
    w.u8(v >> 8);
    w.u8(v);
}

}  // namespace

std::vector<uint8_t> squareModule()
{
    const uint32_t sampleWords = 32;  // 64 bytes, looped whole
    ByteWriter w;
    // The array is the full 20 bytes, zero-filled after the text, so the fixed-length write stays
    // inside it.
    char title[20] = "vek test";
    w.raw(title, 20);
    // The format has 31 sample headers of 30 bytes whether used or not; only the first describes a
    // sound here.
    for (int s = 0; s < 31; ++s) {
        char name[22] = {};
        w.raw(name, 22);
        bigEndian16(w, s == 0 ? sampleWords : 0);  // length in words
        w.u8(0);                                   // finetune
        w.u8(s == 0 ? 64 : 0);                     // volume
        bigEndian16(w, 0);                         // loop start
        bigEndian16(w, s == 0 ? sampleWords : 1);  // loop length
    }
    w.u8(1);    // song length
    w.u8(127);  // restart
    // The order table: all zeros, so the single song position plays pattern 0.
    w.zeros(128);
    w.raw("M.K.", 4);
    // One pattern: row 0, channel 0 plays sample 1 at period 428 (C-2).
    for (int row = 0; row < 64; ++row) {
        for (int channel = 0; channel < 4; ++channel) {
            if (row == 0 && channel == 0) {
                w.u8(0x01);  // sample high nibble 0, period 428 = 0x1AC
                w.u8(0xAC);
                w.u8(0x10);  // sample low nibble 1, no effect
                w.u8(0x00);
            } else {
                w.u32(0);
            }
        }
    }
    // Samples are signed bytes: 32 of 100, then 32 of 156, which reads as -100, make one full
    // wave.
    for (uint32_t i = 0; i < sampleWords * 2; ++i) w.u8(i < sampleWords ? 100 : 256 - 100);
    return w.bytes;
}
