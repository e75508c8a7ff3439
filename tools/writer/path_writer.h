// Writes path records for tests, field by field: the name, the curve's
// header, the build bookkeeping and the 48-byte keys.
#pragma once
#include "tools/writer/game_writer.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testdata {

struct PathKeyDef {
    double x = 0, y = 0;
    double tension = 0, continuity = 0, bias = 0;
    uint16_t linear = 0;
    uint16_t frame = 0;
};

struct PathDef {
    std::string name;
    uint16_t channels = 2;
    std::vector<PathKeyDef> keys;
    // Stored as written when set; otherwise the key count and the largest
    // key frame.
    std::optional<uint16_t> keyCount, lastFrame;
    double default0 = 0, default1 = 0;
    uint16_t pointCount = 0, nextKeyFrame = 0;
    uint32_t totalFrames = 0;
    int32_t originX = 0, originY = 0;
};

// The record as the era stores it (the name in the definition's string form).
std::vector<uint8_t> pathRecord(const Era& era, const PathDef& path);

}  // namespace testdata
