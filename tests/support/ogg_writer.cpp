/*
 * Encodes a generated sine tone into an Ogg Vorbis stream held in memory. sineOgg drives the
 * encoder in a fixed order: check Ready, write the headers, write the samples, then write a count
 * of 0 to end the stream. Samples pass through libvorbis as blocks and packets, libogg gathers the
 * packets into pages, and finished pages are appended to bytes.
 */
#include "tests/support/ogg_writer.h"
#include <vorbis/vorbisenc.h>
#include <cmath>

namespace {

// One encoder's state, torn down in the reverse order of its set-up.
class VorbisEncoder {
public:
    explicit VorbisEncoder(int rate)
    {
        vorbis_info_init(&info);
        // One channel at quality 0.3. When the encoder refuses the rate, only info has been set
        // up, and ready tells the destructor to clear nothing else.
        ready = vorbis_encode_init_vbr(&info, 1, rate, 0.3f) == 0;
        if (!ready) return;
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 1);
    }
    ~VorbisEncoder()
    {
        if (ready) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    bool Ready() const { return ready; }

    // The three header packets, each on a page of its own.
    void WriteHeaders()
    {
        ogg_packet id, comments, codebooks;
        vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
        ogg_stream_packetin(&stream, &id);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &codebooks);
        // Flushing forces out pages that are not yet full, so the audio starts on a fresh page, as
        // the Vorbis mapping for Ogg requires.
        ogg_page page;
        while (ogg_stream_flush(&stream, &page)) Append(page);
    }

    // count samples, then 0 to end the stream.
    void Write(const float* samples, int count)
    {
        if (count > 0) {
            // The buffer belongs to libvorbis; row 0 is the single channel.
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) buffer[0][i] = samples[i];
        }
        vorbis_analysis_wrote(&dsp, count);
        // One write may complete several blocks or none; samples short of a block wait inside dsp
        // for the next write.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here, because the bitrate manager hands packets out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // pageout gives only pages that are due; the remainder stays in the stream until a
                // later write or the closing flush.
                ogg_page page;
                while (ogg_stream_pageout(&stream, &page)) Append(page);
            }
        }
        if (count == 0) {
            ogg_page page;
            while (ogg_stream_flush(&stream, &page)) Append(page);
        }
    }

    std::vector<uint8_t> bytes;

private:
    // The page points into memory owned by the stream, which later calls reuse, so its bytes are
    // copied at once.
    void Append(const ogg_page& page)
    {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    }

    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool ready = false;
};

}  // namespace

std::vector<uint8_t> sineOgg(int milliseconds, int frequency, int rate)
{
    VorbisEncoder encoder(rate);
    if (!encoder.Ready()) return {};
    encoder.WriteHeaders();
    // Multiplied in 64 bits: a minute at 44100 Hz makes 2646000000 before the division, too much
    // for an int. 250 ms gives 11025 samples.
    const int samples = int(int64_t(rate) * milliseconds / 1000);
    // A negative count would become a huge size_t, so it gives an empty tone.
    std::vector<float> tone(size_t(samples > 0 ? samples : 0));
    for (int i = 0; i < samples; ++i) tone[size_t(i)] = 0.6f * float(std::sin(2 * M_PI * frequency * double(i) / rate));
    encoder.Write(tone.data(), samples);
    encoder.Write(nullptr, 0);
    return encoder.bytes;
}
