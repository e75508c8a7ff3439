/*
 * Writes one path record: the name, the header fields, then the keys in list order and a closing
 * zero byte.
 */
#include "tools/writer/path_writer.h"

#include <algorithm>
#include <cstring>

namespace testdata {

namespace {

void f64(ByteWriter& w, double v)
{
    // The double's bits go out as two 32-bit halves, the low half first.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    w.u32(uint32_t(bits));
    w.u32(uint32_t(bits >> 32));
}

}  // namespace

std::vector<uint8_t> pathRecord(const Era& era, const PathDef& path)
{
    // Keys need not be sorted by frame, so all are scanned; without keys this stays 0.
    uint16_t largest = 0;
    for (const PathKeyDef& k : path.keys) largest = std::max(largest, k.frame);
    ByteWriter w;
    w.vstring(path.name, era.vstringCodec());
    w.u16(path.channels);
    // An override changes only the stored count; the loop below still writes every key.
    w.u16(path.keyCount.value_or(uint16_t(path.keys.size())));
    w.u16(path.lastFrame.value_or(largest));
    f64(w, path.default0);
    f64(w, path.default1);
    w.u16(path.pointCount);
    w.u16(path.nextKeyFrame);
    w.u32(path.totalFrames);
    w.s32(path.originX);
    w.s32(path.originY);
    for (const PathKeyDef& k : path.keys) {
        f64(w, k.x);
        f64(w, k.y);
        f64(w, k.tension);
        f64(w, k.continuity);
        f64(w, k.bias);
        w.u16(k.linear);
        w.u16(k.frame);
        // Fills the key up to 48 bytes: five doubles take 40 and the two 16-bit fields 4.
        w.zeros(4);
    }
    w.u8(0);  // reserved
    return w.bytes;
}

}  // namespace testdata
