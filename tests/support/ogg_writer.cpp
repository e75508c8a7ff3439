#include "tests/support/ogg_writer.h"
#include <dlfcn.h>
#include <vorbis/vorbisenc.h>
#include <cmath>

namespace {

// The encoder's calls into libvorbis and libogg. The test support is linked
// with libvorbisenc alone (its vorbis_encode_init_vbr is called directly),
// which loads both libraries; their functions are looked up by name in the
// process.
#define VEK_VORBIS_CALLS(X)                                                                                      \
    X(vorbis_info_init) X(vorbis_info_clear) X(vorbis_comment_init) X(vorbis_comment_clear)                     \
    X(vorbis_analysis_init) X(vorbis_block_init) X(vorbis_block_clear) X(vorbis_dsp_clear)                      \
    X(vorbis_analysis_headerout) X(vorbis_analysis_buffer) X(vorbis_analysis_wrote) X(vorbis_analysis_blockout) \
    X(vorbis_analysis) X(vorbis_bitrate_addblock) X(vorbis_bitrate_flushpacket) X(ogg_stream_init)             \
    X(ogg_stream_clear) X(ogg_stream_packetin) X(ogg_stream_flush) X(ogg_stream_pageout)

struct VorbisCalls {
#define VEK_DECLARE(name) decltype(&::name) name = nullptr;
    VEK_VORBIS_CALLS(VEK_DECLARE)
#undef VEK_DECLARE
    bool found = true;

    VorbisCalls()
    {
#define VEK_FIND(name)                                                                                           \
    name = reinterpret_cast<decltype(name)>(dlsym(RTLD_DEFAULT, #name));                                        \
    found = found && name;
        VEK_VORBIS_CALLS(VEK_FIND)
#undef VEK_FIND
    }
};

const VorbisCalls& vorbis()
{
    static const VorbisCalls calls;
    return calls;
}

// One encoder's state, torn down in the reverse order of its set-up.
class VorbisEncoder {
public:
    explicit VorbisEncoder(int rate)
    {
        if (!v.found) return;
        v.vorbis_info_init(&info);
        infoMade = true;
        ready = vorbis_encode_init_vbr(&info, 1, rate, 0.3f) == 0;
        if (!ready) return;
        v.vorbis_comment_init(&comment);
        v.vorbis_analysis_init(&dsp, &info);
        v.vorbis_block_init(&dsp, &block);
        v.ogg_stream_init(&stream, 1);
    }
    ~VorbisEncoder()
    {
        if (ready) {
            v.ogg_stream_clear(&stream);
            v.vorbis_block_clear(&block);
            v.vorbis_dsp_clear(&dsp);
            v.vorbis_comment_clear(&comment);
        }
        if (infoMade) v.vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    bool Ready() const { return ready; }

    // The three header packets, each on a page of its own.
    void WriteHeaders()
    {
        ogg_packet id, comments, codebooks;
        v.vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
        v.ogg_stream_packetin(&stream, &id);
        v.ogg_stream_packetin(&stream, &comments);
        v.ogg_stream_packetin(&stream, &codebooks);
        ogg_page page;
        while (v.ogg_stream_flush(&stream, &page)) Append(page);
    }

    // count samples, then 0 to end the stream.
    void Write(const float* samples, int count)
    {
        if (count > 0) {
            float** buffer = v.vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) buffer[0][i] = samples[i];
        }
        v.vorbis_analysis_wrote(&dsp, count);
        while (v.vorbis_analysis_blockout(&dsp, &block) == 1) {
            v.vorbis_analysis(&block, nullptr);
            v.vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (v.vorbis_bitrate_flushpacket(&dsp, &packet)) {
                v.ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                while (v.ogg_stream_pageout(&stream, &page)) Append(page);
            }
        }
        if (count == 0) {
            ogg_page page;
            while (v.ogg_stream_flush(&stream, &page)) Append(page);
        }
    }

    std::vector<uint8_t> bytes;

private:
    void Append(const ogg_page& page)
    {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    }

    const VorbisCalls& v = vorbis();
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool infoMade = false;
    bool ready = false;
};

} // namespace

std::vector<uint8_t> sineOgg(int milliseconds, int frequency, int rate)
{
    VorbisEncoder encoder(rate);
    if (!encoder.Ready()) return {};
    encoder.WriteHeaders();
    const int samples = int(int64_t(rate) * milliseconds / 1000);
    std::vector<float> tone(size_t(samples > 0 ? samples : 0));
    for (int i = 0; i < samples; ++i) tone[size_t(i)] = 0.6f * float(std::sin(2 * M_PI * frequency * double(i) / rate));
    encoder.Write(tone.data(), samples);
    encoder.Write(nullptr, 0);
    return encoder.bytes;
}
