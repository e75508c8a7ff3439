// Stored path records: round trips through the test writer in several
// eras, straight segments, and records whose fields cannot be trusted.
#include "core/reader_settings.h"
#include "runtime/data/path.h"
#include "tools/writer/path_writer.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

using namespace testdata;

namespace {

// Writes path records into memory, loads them and checks either the resulting path or the error
// text. The shorter load() builds the record for a default era and hands it to the longer one,
// which sets the reader up for that era, clears SDL's error and returns the outcome with the
// message. The tests fall into three groups: sound records that must come back unchanged, broken
// records that must fail and leave the path as it was, and records with odd values that must load
// into a path whose keys are in order.
struct Loaded {
    bool ok = false;
    std::string error;
};

// The era must be the one the bytes were written for, since the reader settings are global and the
// record does not set them here. The bytes are taken by value because the memory stream reads
// straight from this buffer and needs it until it is closed.
Loaded load(Path& path, const Era& era, std::vector<uint8_t> bytes)
{
    enterDefinitionSettings(era);
    // Cleared so that the error returned belongs to this load.
    SDL_ClearError();
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Loaded r;
    r.ok = path.Load(rw);
    r.error = SDL_GetError();
    SDL_RWclose(rw);
    return r;
}

Loaded load(Path& path, const PathDef& def)
{
    Era era;
    return load(path, era, pathRecord(era, def));
}

PathDef threeKeys()
{
    PathDef d;
    d.name = "loop";
    // Each key lists x, y, tension, continuity, bias, the linear flag and the frame: the second is
    // at (100, -50), linear, at frame 10.
    d.keys = {{0, 0, 0.1, 0.2, 0.3, 0, 0}, {100, -50, 0, 0, 0, 1, 10}, {40, 60, -0.5, 0, 0.5, 0, 25}};
    return d;
}

}  // namespace

TEST(PathLoad, RoundTripsInEveryStringEra)
{
    PathDef d = threeKeys();
    d.default0 = 1.5;
    d.default1 = -2.5;
    d.pointCount = 3;
    d.nextKeyFrame = 30;
    d.totalFrames = 25;
    d.originX = -7;
    // Too large for 16 bits, as the negative originX tests the sign, so a narrowed or unsigned
    // field would show.
    d.originY = 123456;
    for (const char* container : {"2.0.2", "2.1.3", "2.1.5"}) {
        for (uint32_t version : {8u, 16u, 30u, 49u}) {
            SCOPED_TRACE(std::string(container) + " v" + std::to_string(version));
            Era era{container, version};
            Path path;
            ASSERT_TRUE(load(path, era, pathRecord(era, d)).ok) << SDL_GetError();
            EXPECT_EQ(path.GetName(), "loop");
            EXPECT_EQ(path.GetChannels(), 2);
            EXPECT_EQ(path.GetKeyCount(), 3);
            EXPECT_EQ(path.GetLastFrame(), 25);
            EXPECT_EQ(path.GetPointCount(), 3);
            EXPECT_EQ(path.GetNextKeyFrame(), 30);
            EXPECT_EQ(path.GetTotalFrames(), 25u);
            EXPECT_EQ(path.GetOriginX(), -7);
            EXPECT_EQ(path.GetOriginY(), 123456);
            const EnvelopeKey& k = path.GetKey(0);
            // Compared exactly: the doubles must come back bit for bit, and a trip through float
            // would already change 0.1.
            EXPECT_EQ(k.tension, 0.1);
            EXPECT_EQ(k.continuity, 0.2);
            EXPECT_EQ(k.bias, 0.3);
            EXPECT_EQ(path.GetKey(1).linear, 1);
            EXPECT_EQ(path.GetX(10), 100);
            EXPECT_EQ(path.GetY(25), 60);
        }
    }
}

TEST(PathLoad, StraightSegmentsEndAtTheirLinearKey)
{
    PathDef d;
    // The flag belongs to the segment that ends at the key. From key 0 to key 10 the line is
    // straight, so frame 5 gives x = 100 * 5 / 10 = 50 and y = -15.
    d.keys = {{0, 0, 0, 0, 0, 1, 0}, {100, -30, 0, 0, 0, 1, 10}, {0, 0, 0, 0, 0, 0, 20}};
    Path path;
    ASSERT_TRUE(load(path, d).ok);
    EXPECT_EQ(path.GetX(5), 50);
    EXPECT_EQ(path.GetY(5), -15);
    EXPECT_DOUBLE_EQ(path.GetPoint(2.5).x, 25);
    // The segment from 10 to 20 ends at a key without the flag: a curve,
    // leaving key 10 along the tangent its neighbours give.
    PathPosition mid = path.GetPoint(15);
    // 50 is the midpoint of a straight line from 100 to 0, so a curve has to miss it while staying
    // near.
    EXPECT_NE(mid.x, 50);
    EXPECT_NEAR(mid.x, 50, 20);
}

TEST(PathLoad, RecordsThatFailWithAMessage)
{
    PathDef tooManyKeys = threeKeys();
    // The header claims 60000 keys while the record holds three; the loader must notice this and
    // not read on past the end.
    tooManyKeys.keyCount = 60000;
    PathDef endMarker = threeKeys();
    endMarker.keys[2].frame = kEnvelopeFrameEnd;
    Era era;
    std::vector<uint8_t> whole = pathRecord(era, threeKeys());
    // The cuts are measured on a sound record: 20 bytes end inside the header, 30 bytes off the
    // end break a key, and a single byte off the end removes only the closing reserved byte, which
    // still counts as a missing part of the keys.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "truncated"},
        {"cut in the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 20), "truncated"},
        {"cut in a key", std::vector<uint8_t>(whole.begin(), whole.end() - 30), "more keys"},
        {"no reserved byte", std::vector<uint8_t>(whole.begin(), whole.end() - 1), "more keys"},
        {"key count beyond the record", pathRecord(era, tooManyKeys), "more keys"},
        {"a key at the end marker", pathRecord(era, endMarker), "key frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path already has a name and one key before the load, so a load that changed it
        // before failing would show in the checks below.
        Path path(vekString("kept"), 2, 8);
        path.AddPoint(3, 4, 0);
        Loaded r = load(path, era, c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("path record"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(path.GetName(), "kept");
        EXPECT_EQ(path.GetKeyCount(), 1);
        EXPECT_EQ(path.GetX(0), 3);
    }
}

TEST(PathLoad, UntrustedFieldsLoadIntoAPathThatStaysInside)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PathDef def;
        int lastFrame;
        // May be empty: for the infinite position no x is expected, and only the key order and the
        // calls themselves are tested.
        std::vector<std::pair<double, int>> xAt;  // frame, x
    };
    // Builds a record from keys alone; without a last argument the lastFrame field stays unset.
    auto with = [](std::vector<PathKeyDef> keys, uint16_t channels = 2, std::optional<uint16_t> last = {}) {
        PathDef d;
        d.keys = std::move(keys);
        d.channels = channels;
        d.lastFrame = last;
        return d;
    };
    // Unsorted keys are put in order of frame: 0 at 0, 100 at 10, 50 at 20, so frame 15 gives 75.
    // Before the first key its value holds, and frame 11 between 30 at 6 and 60 at 16 gives 45. Of
    // two keys at frame 0 the later one counts, so x starts at 9. Of two at frame 10 the first
    // ends its segment at 10 and the second starts the next at -10, which gives 10 at frame 15.
    const Case cases[] = {
        {"no keys", with({}), 0, {{0, 0}, {5, 0}}},
        {"one key", with({{7, 8, 0, 0, 0, 0, 3}}), 3, {{0, 7}, {9, 7}}},
        {"unsorted keys",
         with({{100, 0, 0, 0, 0, 1, 10}, {0, 0, 0, 0, 0, 0, 0}, {50, 0, 0, 0, 0, 1, 20}}),
         20,
         {{5, 50}, {15, 75}}},
        {"first key after frame 0",
         with({{30, 0, 0, 0, 0, 0, 6}, {60, 0, 0, 0, 0, 1, 16}}),
         16,
         {{0, 30}, {6, 30}, {11, 45}}},
        {"last frame beyond the keys", with({{0, 0}, {10, 0, 0, 0, 0, 1, 10}}, 2, 500), 10, {{400, 10}}},
        {"last frame before the last key", with({{0, 0}, {10, 0, 0, 0, 0, 1, 10}}, 2, 3), 10, {{10, 10}}},
        {"two keys at frame 0", with({{5, 0}, {9, 0}, {19, 0, 0, 0, 0, 1, 10}}), 10, {{0, 9}, {5, 14}}},
        {"two keys at one later frame",
         with({{0, 0}, {10, 0, 0, 0, 0, 1, 10}, {-10, 0, 0, 0, 0, 0, 10}, {30, 0, 0, 0, 0, 1, 20}}),
         20,
         {{5, 5}, {10, 10}, {15, 10}}},
        {"many channels", with({{0, 0}, {10, 20, 0, 0, 0, 1, 10}}, 40), 10, {{5, 5}}},
        {"a NaN position", with({{nan, 0}, {10, 0, 0, 0, 0, 0, 10}}), 10, {{0, 0}, {5, 0}}},
        {"a NaN tension", with({{0, 0, nan}, {10, 0, 0, 0, 0, 0, 10}}), 10, {{0, 0}, {5, 0}}},
        {"an infinite position",
         with({{-std::numeric_limits<double>::infinity(), 0}, {10, 0, 0, 0, 0, 0, 10}}),
         10,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path path;
        Loaded r = load(path, c.def);
        ASSERT_TRUE(r.ok) << r.error;
        // A record may claim 40 channels, but the path keeps no more than two.
        EXPECT_LE(path.GetChannels(), 2);
        EXPECT_EQ(path.GetLastFrame(), c.lastFrame);
        // Equal frames are allowed, because two keys may share one.
        for (int i = 1; i < path.GetKeyCount(); ++i) EXPECT_LE(path.GetKey(i - 1).frame, path.GetKey(i).frame);
        for (auto [frame, x] : c.xAt) EXPECT_EQ(path.GetX(frame), x) << "at " << frame;
        // Goes one frame beyond either end. The answers are not compared; the calls only have to
        // return for such frames and values.
        for (int f = -1; f <= c.lastFrame + 1; ++f) {
            path.GetY(f);
            path.GetAngle(f);
        }
        // Keys may get new frames here, so the order is checked again, also for paths with NaN or
        // infinite positions.
        path.SpreadKeysByLength();
        for (int i = 1; i < path.GetKeyCount(); ++i) EXPECT_LE(path.GetKey(i - 1).frame, path.GetKey(i).frame);
    }
}
